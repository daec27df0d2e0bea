#!/usr/bin/env bash
# The drives engine's speed test beside fio on the same file system and size: sequential write of
# 8 MiB blocks without the cache, synced at the end, then the read of the same file. fio writes
# without preallocating (fallocate=none), as ours appends. The two take turns, the order swapped
# every run (ours first, then fio first, ...); prints the median throughputs of each and the
# median of the per-run ratios, ours / fio.
#
#   bench/drive_speed_compare.sh [--runs N] [--base FOLDER] [--sizes "1G 8G"] [--bin FOLDER]
#
# Needs the release build (cmake --preset release -DDAZIRU_BUILD_BENCH=ON && cmake --build
# --preset release) and fio (scripts/bootstrap --bench). The folder needs room for the largest
# size.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$repo/build/release/bench"
runs=5
base="${TMPDIR:-/tmp}"
sizes="1G 8G"
while (($#)); do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --base) base="$2"; shift 2 ;;
    --sizes) sizes="$2"; shift 2 ;;
    --bin) bin="$2"; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--base FOLDER] [--sizes \"1G 8G\"] [--bin FOLDER]" >&2; exit 2 ;;
  esac
done
[[ -x "$bin/drive_speed" ]] || { echo "missing $bin/drive_speed: build the release preset first" >&2; exit 1; }
command -v fio >/dev/null || { echo "missing fio: scripts/bootstrap --bench" >&2; exit 1; }

work="$(mktemp -d "$base/daziru-speed-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

bytes() {
  case "$1" in
    *G) echo $(( ${1%G} * 1024 * 1024 * 1024 )) ;;
    *M) echo $(( ${1%M} * 1024 * 1024 )) ;;
    *) echo "$1" ;;
  esac
}
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
# fio's bandwidth of its one job in bytes per second, from its JSON report.
fio_bw() {
  python3 -c 'import json,sys; j=json.load(sys.stdin)["jobs"][0]; print(j[sys.argv[1]]["bw_bytes"])' "$1"
}

echo "folder: $work ($(df -T "$work" | awk 'NR==2 {print $2}'))"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.4f", a / b; else print 0 }'; }
run_ours() { read -r w r < <("$bin/drive_speed" "$work" "$n"); ours_w+=("$w") ours_r+=("$r"); }
run_fio() {
  local file="$work/fio.dat"
  fio_w+=("$(fio --name=w --filename="$file" --rw=write --bs=8M --direct=1 --end_fsync=1 --fallocate=none \
    --size="$n" --output-format=json | fio_bw write)")
  fio_r+=("$(fio --name=r --filename="$file" --rw=read --bs=8M --direct=1 --size="$n" \
    --output-format=json | fio_bw read)")
  rm -f "$file"
}
echo "load average $(cut -d' ' -f1-3 /proc/loadavg); $runs runs each, alternating"
for size in $sizes; do
  n=$(bytes "$size")
  ours_w=() ours_r=() fio_w=() fio_r=() ratio_w=() ratio_r=()
  for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then run_ours; run_fio; else run_fio; run_ours; fi
    ratio_w+=("$(ratio "${ours_w[$i]}" "${fio_w[$i]}")")
    ratio_r+=("$(ratio "${ours_r[$i]}" "${fio_r[$i]}")")
  done
  mw=$(median "${ours_w[@]}") mr=$(median "${ours_r[@]}")
  fw=$(median "${fio_w[@]}") fr=$(median "${fio_r[@]}")
  rw=$(median "${ratio_w[@]}") rr=$(median "${ratio_r[@]}")
  awk -v s="$size" -v mw="$mw" -v mr="$mr" -v fw="$fw" -v fr="$fr" -v rw="$rw" -v rr="$rr" 'BEGIN {
    printf "%s  write: ours %.0f MB/s, fio %.0f MB/s, median ratio %.2f\n", s, mw / 1e6, fw / 1e6, rw
    printf "%s  read:  ours %.0f MB/s, fio %.0f MB/s, median ratio %.2f\n", s, mr / 1e6, fr / 1e6, rr
  }'
done
