#!/usr/bin/env bash
# Runs the disk scanner beside du, ncdu and gdu on generated trees, warm cache, and prints each
# tool's wall time (seconds), the CPU time we and gdu used, our ratio to the fastest and to gdu
# and du, our peak memory, the bytes our finished tree keeps per entry, and whether our total
# agrees with du once the folders' own blocks are added. "hardlinks" and "plain" have the same
# shape (the first with links where the second has files), so they show what the hard-link
# bookkeeping costs. gdu may keep more threads busy than GOMAXPROCS (threads in system calls do not count
# against it), which the CPU columns show.
#
#   bench/disk_scan_compare.sh [--workers N] [--runs N] [--base FOLDER] [--bin FOLDER] [--keep]
#
# Needs the release build (cmake --preset release && cmake --build --preset release) and the
# reference tools (scripts/bootstrap --bench). gdu gets GOMAXPROCS equal to our worker count.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$repo/build/release/bench"
runs=5
keep=0
base=""
cores=$(nproc)
if ((cores < 4)); then workers=2; else workers=$((cores / 2 > 6 ? 6 : cores / 2)); fi

while (($#)); do
  case "$1" in
    --workers) workers="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --base) base="$2"; shift 2 ;;
    --bin) bin="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "usage: $0 [--workers N] [--runs N] [--base FOLDER] [--bin FOLDER] [--keep]" >&2; exit 2 ;;
  esac
done

for tool in "$bin/disk_scan" "$bin/make_disk_tree"; do
  [[ -x "$tool" ]] || { echo "missing $tool: build the release preset first" >&2; exit 1; }
done
for tool in du ncdu gdu; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/bootstrap --bench" >&2; exit 1; }
done

if [[ -z "$base" ]]; then
  if [[ -d /work/tmp-bench ]]; then base=/work/tmp-bench; else base="${TMPDIR:-/tmp}"; fi
fi
root="$(mktemp -d "$base/daziru-disk-bench-XXXXXX")"
cleanup() { if ((keep == 0)); then rm -rf "$root"; else echo "trees kept in $root"; fi; }
trap cleanup EXIT

echo "generating trees in $root ..."
"$bin/make_disk_tree" small "$root/small"
"$bin/make_disk_tree" wide "$root/wide"
"$bin/make_disk_tree" deep "$root/deep"
"$bin/make_disk_tree" hardlinks "$root/hardlinks"
"$bin/make_disk_tree" plain "$root/plain"
sync

# Wall and CPU seconds (user plus system) of the run with the median wall time, each the whole
# process from start to exit, after one run that warms the cache.
measure() {
  local -a runs_seen=()
  local TIMEFORMAT='%R %U %S'
  "$@" >/dev/null 2>&1 || true
  for ((i = 0; i < runs; i++)); do
    local timing
    timing="$( { time "$@" >/dev/null 2>&1; } 2>&1 )" || true
    runs_seen+=("$(awk '{ printf "%.4f %.3f", $1, $2 + $3 }' <<<"$timing")")
  done
  printf '%s\n' "${runs_seen[@]}" | sort -n | awk '{ v[NR] = $0 } END { print v[int((NR + 1) / 2)] }'
}

printf '\nworkers: %s for disk_scan, GOMAXPROCS=%s for gdu; du and ncdu are single-threaded; %s runs each, median; %s cores\n\n' \
  "$workers" "$workers" "$runs" "$cores"
printf '%-10s %8s %8s %8s %8s %8s %8s %8s %7s %7s %7s %8s %10s %s\n' \
  tree entries ours gdu du ncdu "ours cpu" "gdu cpu" /fastest /gdu /du "ours MiB" "B/entry" totals
for tree in small wide deep hardlinks plain; do
  path="$root/$tree"
  read -r ours ours_cpu < <(measure "$bin/disk_scan" --workers "$workers" "$path")
  read -r gdu gdu_cpu < <(measure env GOMAXPROCS="$workers" gdu -n -x "$path")
  read -r du _ < <(measure du -sx -B1 "$path")
  read -r ncdu _ < <(measure ncdu -o /dev/null -x "$path")
  # Our counts and peak memory (the scanner reports its own) from one more warm run.
  line="$("$bin/disk_scan" --workers "$workers" "$path")"
  value() { sed -n "s/.*\b$1=\([0-9.]*\).*/\1/p" <<<"$line"; }
  entries=$(value entries)
  ours_bytes=$(value allocated_bytes)
  ours_kib=$(value peak_rss_kib)

  du_bytes=$(du -sx -B1 "$path" | cut -f1)
  folder_bytes=$(find "$path" -xdev -type d -printf '%b\n' | awk '{ s += $1 } END { printf "%d", s * 512 }')
  if ((ours_bytes + folder_bytes == du_bytes)); then totals="agree"; else totals="DIFFER (ours $ours_bytes + folders $folder_bytes, du $du_bytes)"; fi

  fastest=$(printf '%s\n' "$ours" "$gdu" "$du" "$ncdu" | sort -n | head -n 1)
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
  mib=$(awk -v k="$ours_kib" 'BEGIN { printf "%.1f", k / 1024 }')
  per_entry=$(value tree_bytes_per_entry)
  printf '%-10s %8s %8s %8s %8s %8s %8s %8s %7s %7s %7s %8s %10s %s\n' \
    "$tree" "$entries" "$ours" "$gdu" "$du" "$ncdu" "$ours_cpu" "$gdu_cpu" "$(ratio "$ours" "$fastest")" \
    "$(ratio "$ours" "$gdu")" "$(ratio "$ours" "$du")" "$mib" "$per_entry" "$totals"
done
