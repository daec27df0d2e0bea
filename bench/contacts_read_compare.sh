#!/usr/bin/env bash
# Reads one generated folder of vCard files (one card a file) with our store and with khard's
# `list`, whole processes pinned to the same CPU, alternating after a warm-up
# (bench/compare_pairs.sh). Checks first that both saw the same cards: ours counted, khard's listed
# plus the cards khard skipped as unparsable (it is told to skip them rather than stop).
#
#   bench/contacts_read_compare.sh [--cards N] [--pairs N] [--folder FOLDER] [--bin FOLDER]
#
# Needs the release build (cmake --preset release && cmake --build --preset release) and khard
# (scripts/bootstrap).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$repo/build/release/bench"
cards=10000
pairs=7
folder=""
while (($#)); do
  case "$1" in
    --cards) cards="$2"; shift 2 ;;
    --pairs) pairs="$2"; shift 2 ;;
    --folder) folder="$2"; shift 2 ;;
    --bin) bin="$2"; shift 2 ;;
    *) echo "usage: $0 [--cards N] [--pairs N] [--folder FOLDER] [--bin FOLDER]" >&2; exit 2 ;;
  esac
done
[[ -x "$bin/contacts_read" ]] || { echo "missing $bin/contacts_read: build the release preset first" >&2; exit 1; }
for tool in khard taskset; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/bootstrap --bench" >&2; exit 1; }
done
source "$repo/bench/compare_pairs.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/daziru-contacts-XXXXXX")"
trap 'rm -rf "$work"' EXIT
folder="${folder:-$work/cards}"
config="$work/khard.conf"
printf '[addressbooks]\n[[bench]]\npath = %s\n[general]\ndefault_action = list\n[vcard]\nskip_unparsable = yes\n' \
  "$folder" >"$config"

ours_line=$("$bin/contacts_read" "$folder" --cards "$cards") # generates the folder when it is empty
ours_cards=$(sed -n 's/.*cards=\([0-9]*\).*/\1/p' <<<"$ours_line")
files=$(find "$folder" -maxdepth 1 -type f -name '*.vcf' | wc -l)
listed=$(khard -c "$config" list --parsable 2>/dev/null | grep -c . || true)
skipped=$((files - listed))
if ((ours_cards == listed + skipped)); then verdict="same cards"; else verdict="DIFFER"; fi
printf 'cards: %s files; ours %s; khard %s listed + %s skipped as unparsable: %s\n\n' \
  "$files" "$ours_cards" "$listed" "$skipped" "$verdict"

cpu=$(($(nproc) - 1))
ours=("$bin/contacts_read" "$folder" --cards "$cards")
khard_cmd=(khard -c "$config" list --parsable)
pair_load
pair_header
compare_pairs "read $files cards vs khard list" "$cpu" "$pairs" ours khard_cmd
