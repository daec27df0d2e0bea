#!/usr/bin/env bash
# Generates a HOME with a Chromium and a Firefox profile (history, cookie and form databases of
# --rows rows, caches of --cache-files files) and, on identical copies of it, runs our scan and
# clean beside BleachBit's --preview and --clean of chromium.{history,cookies,cache,form_history}
# and firefox.{url_history,cookies,cache,forms}, with HOME and the XDG folders at each copy. The
# same work on both sides: BleachBit deletes the caches, so our clean run also empties the Trash
# it moved them to, in the one timed process. Whole processes are timed pinned to the same CPU,
# alternating after a warm-up (bench/compare_pairs.sh), each clean on a fresh copy made outside
# the timing. Then prints the rows left in the cleared tables and the cache files left (the Trash
# included) of both copies (a database BleachBit deletes whole counts as 0 rows).
#
#   bench/privacy_compare.sh [--rows N] [--cache-files N] [--pairs N] [--base FOLDER] [--bin FOLDER]
#
# Needs the release build (cmake --preset release && cmake --build --preset release), python3,
# sqlite3 and bleachbit (scripts/bootstrap --bench).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$repo/build/release/bench"
rows=100000
cache_files=20000
pairs=7
base="${TMPDIR:-/tmp}"

while (($#)); do
  case "$1" in
    --rows) rows="$2"; shift 2 ;;
    --cache-files) cache_files="$2"; shift 2 ;;
    --pairs) pairs="$2"; shift 2 ;;
    --base) base="$2"; shift 2 ;;
    --bin) bin="$2"; shift 2 ;;
    *) echo "usage: $0 [--rows N] [--cache-files N] [--pairs N] [--base FOLDER] [--bin FOLDER]" >&2; exit 2 ;;
  esac
done

[[ -x "$bin/privacy_clean" ]] || { echo "missing $bin/privacy_clean: build the release preset first" >&2; exit 1; }
for tool in bleachbit python3 sqlite3 taskset; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/bootstrap --bench" >&2; exit 1; }
done

work="$(mktemp -d "$base/daziru-privacy-XXXXXX")"
trap 'rm -rf "$work"' EXIT
python3 "$repo/bench/make_browser_profiles.py" "$work/original" --rows "$rows" --cache-files "$cache_files"
source "$repo/bench/compare_pairs.sh"
fresh() { # fresh copies of the original for both sides
  rm -rf "$work/ours" "$work/bleachbit"
  cp -a "$work/original" "$work/ours"
  cp -a "$work/original" "$work/bleachbit"
}
fresh

options=(chromium.history chromium.cookies chromium.cache chromium.form_history
         firefox.url_history firefox.cookies firefox.cache firefox.forms)
ours_scan=(env HOME="$work/ours" XDG_CONFIG_HOME="$work/ours/.config" XDG_CACHE_HOME="$work/ours/.cache"
           XDG_DATA_HOME="$work/ours/.local/share" "$bin/privacy_clean" "$work/ours" scan)
bleachbit_preview=(env HOME="$work/bleachbit" XDG_CONFIG_HOME="$work/bleachbit/.config"
                   XDG_CACHE_HOME="$work/bleachbit/.cache" XDG_DATA_HOME="$work/bleachbit/.local/share"
                   bleachbit --preview "${options[@]}")
ours_clean=(sh -c 'env HOME="$1" XDG_CONFIG_HOME="$1/.config" XDG_CACHE_HOME="$1/.cache" \
                   XDG_DATA_HOME="$1/.local/share" "$2" "$1" clean && rm -rf "$1/.local/share/Trash"' sh
            "$work/ours" "$bin/privacy_clean")
bleachbit_clean=(env HOME="$work/bleachbit" XDG_CONFIG_HOME="$work/bleachbit/.config"
                 XDG_CACHE_HOME="$work/bleachbit/.cache" XDG_DATA_HOME="$work/bleachbit/.local/share"
                 bleachbit --clean "${options[@]}")

cpu=$(($(nproc) - 1))
echo "rows $rows, cache files $cache_files per browser; $pairs pairs"
pair_load
pair_header
compare_pairs "scan vs BleachBit --preview" "$cpu" "$pairs" ours_scan bleachbit_preview
compare_pairs "clean, Trash emptied, vs --clean" "$cpu" "$pairs" ours_clean bleachbit_clean fresh
# One more clean of fresh copies on each side, for the results below.
fresh
taskset -c "$cpu" "${ours_clean[@]}" >/dev/null 2>&1 || true
taskset -c "$cpu" "${bleachbit_clean[@]}" >/dev/null 2>&1 || true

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
cache_left() { find "$1/.cache/chromium" "$1/.cache/mozilla" "$1/.local/share/Trash" -type f 2>/dev/null | wc -l; }
printf '%-58s %10s %10s\n' "cache files left, Trash included" "$(cache_left "$work/ours")" "$(cache_left "$work/bleachbit")"
if ((same)); then echo "rows left: equal"; else echo "rows left: DIFFERENT"; fi
