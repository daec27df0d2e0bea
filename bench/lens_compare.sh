#!/usr/bin/env bash
# Builds a tree of about 1,000,000 entries on tmpfs (10,000 leaf folders of 100 files) with one
# folder of 100,000 children beside it, then times our scan, layouts and sunburst frames
# (lens_frame) against duc drawing the same tree (index, then a five-ring graph, one process
# running both), whole processes pinned to the same CPUs, alternating after a warm-up
# (bench/compare_pairs.sh): one scan worker on one CPU, then --workers workers on that many CPUs.
# duc indexes with one thread either way. Both sides must count the same files.
#
#   bench/lens_compare.sh [--workers N] [--pairs N] [--bin FOLDER]
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$repo/build/release/bench"
pairs=7
workers=4
while (($#)); do
  case "$1" in
    --workers) workers="$2"; shift 2 ;;
    --pairs) pairs="$2"; shift 2 ;;
    --bin) bin="$2"; shift 2 ;;
    *) echo "usage: $0 [--workers N] [--pairs N] [--bin FOLDER]" >&2; exit 2 ;;
  esac
done
for tool in "$bin/lens_frame" "$bin/make_disk_tree"; do
  [[ -x "$tool" ]] || { echo "lens_compare: $tool missing (cmake --build --preset release)" >&2; exit 1; }
done
for tool in duc taskset; do
  command -v "$tool" >/dev/null || { echo "lens_compare: $tool missing (scripts/bootstrap --bench)" >&2; exit 1; }
done
source "$repo/bench/compare_pairs.sh"

work="$(mktemp -d /dev/shm/lens-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree"
"$bin/make_disk_tree" small "$work/tree/small" 10000 100 > /dev/null
"$bin/make_disk_tree" wide "$work/tree/wide" 100000 > /dev/null

ours_files=$("$bin/lens_frame" "$work/tree" | sed -n 's/^tree: \([0-9]*\) files.*/\1/p')
duc index -q -d "$work/duc.db" "$work/tree"
duc_files=$(duc info -b -d "$work/duc.db" 2>/dev/null | awk 'NR == 2 { print $3 }')
printf 'files: ours %s, duc %s (duc counts links and other non-folders as files)\n\n' "$ours_files" "${duc_files:-?}"

cores=$(nproc)
((workers <= cores)) || workers=$cores
ours_one=("$bin/lens_frame" "$work/tree" --workers 1)
ours_many=("$bin/lens_frame" "$work/tree" --workers "$workers")
duc_cmd=(sh -c 'rm -f "$1/duc.db" && duc index -q -d "$1/duc.db" "$1/tree" && duc graph -d "$1/duc.db" -l 5 -s 740 -o "$1/duc.png" "$1/tree"' sh "$work")
pair_load
pair_header
compare_pairs "scan, layouts, frames; 1 worker" "$((cores - 1))" "$pairs" ours_one duc_cmd
compare_pairs "the same, $workers workers" "$((cores - workers))-$((cores - 1))" "$pairs" ours_many duc_cmd
