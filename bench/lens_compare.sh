#!/usr/bin/env bash
# Builds a tree of about 1,000,000 entries on tmpfs (10,000 leaf folders of 100 files) with one
# folder of 100,000 children beside it, times our scan, layout and sunburst frames (lens_frame),
# then draws the same tree with duc (index, then a five-ring graph) and prints both times and
# our share of duc's.
# Usage: bench/lens_compare.sh [build folder, default build/release]
set -euo pipefail

bin="${1:-build/release}/bench"
for tool in "$bin/lens_frame" "$bin/make_disk_tree"; do
    [[ -x "$tool" ]] || { echo "lens_compare: $tool missing (cmake --build --preset release)" >&2; exit 1; }
done
command -v duc > /dev/null || { echo "lens_compare: duc missing (scripts/bootstrap --bench)" >&2; exit 1; }

work="$(mktemp -d /dev/shm/lens-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree"
"$bin/make_disk_tree" small "$work/tree/small" 10000 100 > /dev/null
"$bin/make_disk_tree" wide "$work/tree/wide" 100000 > /dev/null

ours_start=$(date +%s.%N)
"$bin/lens_frame" "$work/tree"
ours=$(echo "$(date +%s.%N) - $ours_start" | bc)

duc_start=$(date +%s.%N)
duc index -q -d "$work/duc.db" "$work/tree"
duc graph -d "$work/duc.db" -l 5 -s 740 -o "$work/duc.png" "$work/tree"
duc_time=$(echo "$(date +%s.%N) - $duc_start" | bc)

printf 'ours (scan, layouts, frames): %.2f s\nduc (index, graph -l 5):      %.2f s\nratio ours/duc: %.2f\n' \
    "$ours" "$duc_time" "$(echo "$ours / $duc_time" | bc -l)"
