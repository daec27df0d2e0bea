#!/usr/bin/env bash
# Generates a HOME with a Chromium and a Firefox profile (history, cookie and form databases of
# --rows rows, caches of --cache-files files), copies it twice and, on the identical copies, runs
# our scan and clean beside BleachBit's --preview and --clean of chromium.{history,cookies,cache,
# form_history} and firefox.{url_history,cookies,cache,forms}, with HOME and the XDG folders at
# each copy. Prints the wall times and the rows left in the cleared tables of both copies (a
# database BleachBit deletes whole counts as 0 rows).
#
#   bench/privacy_compare.sh [--rows N] [--cache-files N] [--base FOLDER] [--bin FOLDER]
#
# Needs the release build (cmake --preset release && cmake --build --preset release), python3,
# sqlite3 and bleachbit (scripts/bootstrap --bench).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$repo/build/release/bench"
rows=100000
cache_files=20000
base="${TMPDIR:-/tmp}"

while (($#)); do
  case "$1" in
    --rows) rows="$2"; shift 2 ;;
    --cache-files) cache_files="$2"; shift 2 ;;
    --base) base="$2"; shift 2 ;;
    --bin) bin="$2"; shift 2 ;;
    *) echo "usage: $0 [--rows N] [--cache-files N] [--base FOLDER] [--bin FOLDER]" >&2; exit 2 ;;
  esac
done

[[ -x "$bin/privacy_clean" ]] || { echo "missing $bin/privacy_clean: build the release preset first" >&2; exit 1; }
for tool in bleachbit python3 sqlite3; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/bootstrap --bench" >&2; exit 1; }
done

work="$(mktemp -d "$base/daziru-privacy-XXXXXX")"
trap 'rm -rf "$work"' EXIT
python3 "$repo/bench/make_browser_profiles.py" "$work/original" --rows "$rows" --cache-files "$cache_files"
cp -a "$work/original" "$work/ours"
cp -a "$work/original" "$work/bleachbit"
rm -rf "$work/original"

seconds() { python3 -c 'import time; print(time.monotonic())'; }
at() { # runs a command with HOME and the XDG folders at a copy
  local home="$1"; shift
  env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
      XDG_DATA_HOME="$home/.local/share" "$@"
}
timed() { # label, command...: prints the wall time
  local label="$1"; shift
  local start end
  start=$(seconds)
  "$@" >"$work/$label.out" 2>&1 || { echo "$label failed:"; tail -5 "$work/$label.out"; }
  end=$(seconds)
  python3 -c "print(f'%-18s %8.3f s' % ('$label', $end - $start))"
  echo "$end - $start" | python3 -c 'import sys; a, b = sys.stdin.read().split(" - "); print(float(a) - float(b))' >"$work/$label.time"
}

options=(chromium.history chromium.cookies chromium.cache chromium.form_history
         firefox.url_history firefox.cookies firefox.cache firefox.forms)
echo "rows $rows, cache files $cache_files per browser"
timed ours-scan at "$work/ours" "$bin/privacy_clean" "$work/ours" scan
timed bleachbit-preview at "$work/bleachbit" bleachbit --preview "${options[@]}"
timed ours-clean at "$work/ours" "$bin/privacy_clean" "$work/ours" clean
timed bleachbit-clean at "$work/bleachbit" bleachbit --clean "${options[@]}"

ratio() { python3 -c "print(f'%.2f' % ($(cat "$work/$1.time") / $(cat "$work/$2.time")))"; }
echo "scan ratio (ours / BleachBit preview): $(ratio ours-scan bleachbit-preview)"
echo "clean ratio (ours / BleachBit clean):  $(ratio ours-clean bleachbit-clean)"

rows_left() { # copy, database, table
  local file="$1/$2"
  if [[ -f "$file" ]]; then sqlite3 "$file" "SELECT COUNT(*) FROM $3" 2>/dev/null || echo "?"; else echo 0; fi
}
printf '%-58s %10s %10s\n' "rows left" ours bleachbit
same=1
for entry in ".config/chromium/Default/History urls" ".config/chromium/Default/History visits" \
             ".config/chromium/Default/History downloads" ".config/chromium/Default/Cookies cookies" \
             ".config/chromium/Default/Web Data autofill" \
             ".mozilla/firefox/bench0.default-release/places.sqlite moz_places" \
             ".mozilla/firefox/bench0.default-release/places.sqlite moz_historyvisits" \
             ".mozilla/firefox/bench0.default-release/cookies.sqlite moz_cookies" \
             ".mozilla/firefox/bench0.default-release/formhistory.sqlite moz_formhistory"; do
  table="${entry##* }"
  database="${entry% *}"
  ours=$(rows_left "$work/ours" "$database" "$table")
  theirs=$(rows_left "$work/bleachbit" "$database" "$table")
  [[ "$ours" == "$theirs" ]] || same=0
  printf '%-58s %10s %10s\n' "$database $table" "$ours" "$theirs"
done
cache_left() { find "$1/.cache/chromium" "$1/.cache/mozilla" -type f 2>/dev/null | wc -l; }
printf '%-58s %10s %10s\n' "cache files left" "$(cache_left "$work/ours")" "$(cache_left "$work/bleachbit")"
if ((same)); then echo "rows left: equal"; else echo "rows left: DIFFERENT"; fi
