#!/usr/bin/env bash
# Runs the disk scanner beside du, ncdu and gdu on generated trees and on real folders (/usr by
# default), warm cache. First runs of ours give the counts, the peak memory (with the given
# workers, and with one), the bytes our finished tree keeps per entry and whether our total agrees
# with du's once the folders' own blocks are added. Then whole processes are timed in alternating
# pairs after a warm-up, both sides pinned to the same CPUs (bench/compare_pairs.sh): one worker
# on one CPU against du and ncdu (single-threaded) and gdu with GOMAXPROCS=1, and --workers
# workers on that many CPUs against gdu with GOMAXPROCS equal to our worker count. gdu may keep
# more threads busy than GOMAXPROCS (threads in system calls do not count against it), but taskset
# holds them all to the same CPUs as ours. "hardlinks" and "plain" have the same shape (the first
# with links where the second has files), so they show what the hard-link bookkeeping costs.
#
# --generated runs only the rows of one worker against du -s, on trees of two shapes at 10 k, 100 k
# and 1 M entries: small files (make_disk_tree small with 400 x 25, 4000 x 25 and 10000 x 100) and
# mixed (make_disk_tree mixed: chains 40 folders deep, folders of 2,500 entries, a quarter of the
# names 120-200 bytes of non-ASCII), plus any --folder given. Each tree is timed on three sets of
# CPUs, both sides alike: unpinned (every CPU), one CPU (--cpu, the last one by default) and two
# CPUs (--two-cpus, the last two by default). --trees FOLDER keeps the trees there and reuses them
# on later runs (making the 1 M trees takes minutes).
# Rows marked "busy" have a busy task come, --busy-after milliseconds (100 by default) into each run
# of either side, to the processor that run's busiest thread is on (bench/run_measured): a scan
# holding its thread to one processor must let go of it then, as du is free to move.
# "photos" is a camera's photo library (make_disk_tree photos: 3,500 pictures in dated folders,
# about 6,000 entries), timed with --generated on every set of CPUs like the others; "photo-days"
# is one of evenly filled days (make_disk_tree days: 600 dated folders of six pictures each);
# "photo-months" one kept by year and month (make_disk_tree months: 29,759 photos in 243 months).
# --shapes LIST (with --generated) times only the named trees, for example --shapes photos or
# --shapes "10k photos photo-days"; making the 1 M trees takes minutes, and a shape alone answers quickly.
# --status forces how our scan asks for file status (ring or direct; automatic measures both on the
# first folders of every run and keeps the cheaper); own, the default with --generated, is the
# application's own choice on the tree at hand: every timed run measures on that tree as the
# application's first scan of it does, and the row names the path the runs settled on. kept (the
# default without --generated) is what the application does once a path is kept with its settings:
# on each set of CPUs one run measures, and the timed runs there use what it settled on.
# --cache cold (with --generated) drops the file system's caches before every timed run of either
# side: the trees are then made on an ext4 image of their own (--image-mib, 4096 by default) read
# through a loop device that bypasses the page cache, and dropping means unmounting and mounting
# it again, so nothing else on the machine loses its caches. Needs root.
#
#   bench/disk_scan_compare.sh [--workers N] [--pairs N] [--folder PATH]... [--base FOLDER]
#                              [--bin FOLDER] [--keep] [--generated [--trees FOLDER]] [--cpu N]
#                              [--two-cpus LIST] [--status kept|automatic|ring|direct]
#                              [--busy-after MS] [--shapes LIST] [--cache warm|cold] [--image-mib N]
#
# Needs the release build (cmake --preset release && cmake --build --preset release) and the
# reference tools (scripts/bootstrap --bench).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$repo/build/release/bench"
pairs=7
keep=0
folders=()
base=""
generated=0
trees=""
status=""
cache=warm
image_mib=4096
busy_after=100
shapes=""
cores=$(nproc)
one_cpu=$((cores - 1))
two_cpus="$((cores > 1 ? cores - 2 : 0))-$((cores - 1))"
if ((cores < 4)); then workers=2; else workers=$((cores / 2 > 6 ? 6 : cores / 2)); fi

while (($#)); do
  case "$1" in
    --workers) workers="$2"; shift 2 ;;
    --pairs) pairs="$2"; shift 2 ;;
    --folder) folders+=("$2"); shift 2 ;;
    --base) base="$2"; shift 2 ;;
    --bin) bin="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    --generated) generated=1; shift ;;
    --trees) trees="$2"; shift 2 ;;
    --cpu) one_cpu="$2"; shift 2 ;;
    --two-cpus) two_cpus="$2"; shift 2 ;;
    --status) status="$2"; shift 2 ;;
    --busy-after) busy_after="$2"; shift 2 ;;
    --shapes) shapes=" $2 "; shift 2 ;;
    --cache) cache="$2"; shift 2 ;;
    --image-mib) image_mib="$2"; shift 2 ;;
    *) echo "usage: $0 [--workers N] [--pairs N] [--folder PATH]... [--base FOLDER] [--bin FOLDER] [--keep]" \
         "[--generated [--trees FOLDER]] [--cpu N] [--two-cpus LIST] [--status kept|automatic|ring|direct]" \
         "[--busy-after MS] [--shapes LIST] [--cache warm|cold] [--image-mib N]" >&2; exit 2 ;;
  esac
done
if [[ -z "$status" ]]; then ((generated)) && status=own || status=kept; fi

for tool in "$bin/disk_scan" "$bin/make_disk_tree"; do
  [[ -x "$tool" ]] || { echo "missing $tool: build the release preset first" >&2; exit 1; }
done
((workers <= cores)) || workers=$cores
source "$repo/bench/compare_pairs.sh"

# kept: one measuring run on FOLDER settles the path the timed runs then use.
settle_status() {
  [[ "$status" == kept ]] || return 0
  status="$("$bin/disk_scan" --status automatic --workers 1 "$1" | sed -n 's/.*status_path=\([a-z]*\).*/\1/p')"
  echo "status path kept: measured $status on $1"
}

# The path our scan takes on CPUS: the forced one, or with kept the one a measuring run there
# settles on (as the application keeps it per set of processors). own: automatic, each run
# measuring for itself.
path_on() {
  if [[ "$status" == own ]]; then echo automatic; return; fi
  if [[ "$status" != kept ]]; then echo "$status"; return; fi
  taskset -c "$1" "$bin/disk_scan" --status automatic --workers 1 "$2" | sed -n 's/.*status_path=\([a-z]*\).*/\1/p'
}

# The path a run settles on by itself on CPUS and the tree (own), for the row's label.
settled_on() {
  taskset -c "$1" "$bin/disk_scan" --status automatic --workers 1 "$2" | sed -n 's/.*status_path=\([a-z]*\).*/\1/p'
}

if ((generated)); then
  command -v du >/dev/null || { echo "missing du" >&2; exit 1; }
  prepare=""
  if [[ "$cache" == cold ]]; then
    # The trees on an image of their own, read around the page cache: unmounting it drops every
    # cache of its file system and of nothing else.
    image_dir="$(mktemp -d "${base:-${TMPDIR:-/tmp}}/daziru-disk-cold-XXXXXX")"
    truncate -s "${image_mib}M" "$image_dir/image"
    mkfs.ext4 -q -F "$image_dir/image"
    loop="$(losetup --find --show --direct-io=on "$image_dir/image")"
    mkdir -p "$image_dir/mount"
    mount "$loop" "$image_dir/mount"
    trees="$image_dir/mount"
    cold_cleanup() { umount "$image_dir/mount" 2>/dev/null || true; losetup -d "$loop" 2>/dev/null || true; rm -rf "$image_dir"; }
    trap cold_cleanup EXIT
    drop_cold() { sync; umount "$image_dir/mount" && mount "$loop" "$image_dir/mount"; }
    prepare=drop_cold
  elif [[ -z "$trees" ]]; then
    trees="$(mktemp -d "${base:-${TMPDIR:-/tmp}}/daziru-disk-bench-XXXXXX")"
    ((keep)) && echo "trees kept in $trees" || trap 'rm -rf "$trees"' EXIT
  fi
  made=0
  for shape in "10k small 400 25" "100k small 4000 25" "1m small 10000 100" \
               "mixed-10k mixed 10000" "mixed-100k mixed 100000" "mixed-1m mixed 1000000" "photos photos 3500" \
               "photo-days days 600 6" "photo-months months 243 29759"; do
    read -r name kind counts <<<"$shape"
    [[ -z "$shapes" || "$shapes" == *" $name "* ]] || continue
    # shellcheck disable=SC2086
    [[ -d "$trees/$name" ]] || { echo "generating $trees/$name ..."; "$bin/make_disk_tree" "$kind" "$trees/$name" $counts; made=1; }
  done
  ((made == 0)) || sync
  all_cpus="0-$((cores - 1))"
  declare -A paths=()
  # The path is settled on the mixed tree, or on the first tree timed when that one is not.
  settle_on="$trees/mixed-100k"
  [[ -d "$settle_on" ]] || settle_on="$(find "$trees" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
  for cpus in "$all_cpus" "$one_cpu" "$two_cpus"; do paths[$cpus]="$(path_on "$cpus" "$settle_on")"; done
  printf '\none worker against du -sx, %s pairs each, unpinned (CPUs %s), on CPU %s and on CPUs %s; kernel %s, status %s, %s cache\n' \
    "$pairs" "$all_cpus" "$one_cpu" "$two_cpus" "$(uname -r)" "$status" "$cache"
  pair_load
  pair_header
  for path in "$trees/10k" "$trees/100k" "$trees/1m" "$trees/mixed-10k" "$trees/mixed-100k" "$trees/mixed-1m" \
              "$trees/photos" "$trees/photo-days" "$trees/photo-months" "${folders[@]}"; do
    [[ -d "$path" ]] || continue
    [[ -z "$shapes" || "$shapes" == *" $(basename "$path") "* || " ${folders[*]} " == *" $path "* ]] || continue
    du_cmd=(du -sx -B1 "$path")
    for cpus in "$all_cpus" "$one_cpu" "$two_cpus"; do
      case "$cpus" in "$all_cpus") where=unpinned ;; "$one_cpu") where="CPU $cpus" ;; *) where="CPUs $cpus" ;; esac
      ours_one=("$bin/disk_scan" --status "${paths[$cpus]}" --workers 1 "$path")
      chose="${paths[$cpus]}"
      if [[ "$status" == own ]]; then [[ -z "$prepare" ]] || $prepare; chose="own: $(settled_on "$cpus" "$path")"; fi
      compare_pairs "$(basename "$path"), $where, $chose" "$cpus" "$pairs" ours_one du_cmd $prepare
    done
  done
  # A busy task on the scan's processor: only the trees that take longer than it waits.
  for path in "$trees/1m" "$trees/mixed-100k" "$trees/mixed-1m" "${folders[@]}"; do
    [[ -d "$path" ]] || continue
    [[ -z "$shapes" || "$shapes" == *" $(basename "$path") "* || " ${folders[*]} " == *" $path "* ]] || continue
    du_cmd=(du -sx -B1 "$path")
    for cpus in "$all_cpus" "$two_cpus"; do
      case "$cpus" in "$all_cpus") where=unpinned ;; *) where="CPUs $cpus" ;; esac
      ours_one=("$bin/disk_scan" --status "${paths[$cpus]}" --workers 1 "$path")
      pair_busy_after=$busy_after compare_pairs "$(basename "$path"), $where, busy" "$cpus" "$pairs" ours_one du_cmd
    done
  done
  pair_load
  exit 0
fi

((${#folders[@]})) || folders=(/usr)
for tool in du ncdu gdu taskset; do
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

many_cpus="$((cores - workers))-$((cores - 1))"
settle_status "${folders[-1]}"

printf '\none worker on CPU %s; %s workers on CPUs %s (gdu GOMAXPROCS=%s); %s pairs each; kernel %s, status path %s\n' \
  "$one_cpu" "$workers" "$many_cpus" "$workers" "$pairs" "$(uname -r)" "$status"
printf '%-10s %9s %9s %9s %9s %9s %-7s %s\n' tree entries "peak MiB" "B/entry" "tree B/e" "B/e 1 w." chose totals
for path in "$root/small" "$root/wide" "$root/deep" "$root/hardlinks" "$root/plain" "${folders[@]}"; do
  one="$("$bin/disk_scan" --status "$status" --workers 1 "$path")"
  line="$("$bin/disk_scan" --status "$status" --workers "$workers" "$path")"
  value() { sed -n "s/.*\b$1=\([0-9.]*\).*/\1/p" <<<"${2:-$line}"; }
  entries=$(value entries)
  du_bytes=$(du -sx -B1 "$path" 2>/dev/null | cut -f1)
  folder_bytes=$(find "$path" -xdev -type d -printf '%b\n' 2>/dev/null | awk '{ s += $1 } END { printf "%d", s * 512 }')
  ours_bytes=$(value allocated_bytes)
  if ((ours_bytes + folder_bytes == du_bytes)); then totals="agree with du"; else totals="DIFFER (ours $ours_bytes + folders $folder_bytes, du $du_bytes)"; fi
  printf '%-10s %9s %9.1f %9.1f %9s %9.1f %-7s %s\n' "$(basename "$path")" "$entries" "$(awk -v k="$(value peak_rss_kib)" 'BEGIN { print k / 1024 }')" \
    "$(awk -v k="$(value peak_rss_kib)" -v e="$entries" 'BEGIN { print k * 1024 / e }')" "$(value tree_bytes_per_entry)" \
    "$(awk -v k="$(value peak_rss_kib "$one")" -v e="$entries" 'BEGIN { print k * 1024 / e }')" \
    "$(sed -n 's/.*status_path=\([a-z]*\).*/\1/p' <<<"$one")" "$totals"
done
echo
pair_load
pair_header
for path in "$root/small" "$root/wide" "$root/deep" "$root/hardlinks" "$root/plain" "${folders[@]}"; do
  name=$(basename "$path")
  ours_one=("$bin/disk_scan" --status "$status" --workers 1 "$path")
  ours_many=("$bin/disk_scan" --status "$status" --workers "$workers" "$path")
  du_cmd=(du -sx -B1 "$path")
  ncdu_cmd=(ncdu -o /dev/null -x "$path")
  gdu_one=(env GOMAXPROCS=1 gdu -n -x "$path")
  gdu_many=(env GOMAXPROCS="$workers" gdu -n -x "$path")
  compare_pairs "$name, 1 worker vs du" "$one_cpu" "$pairs" ours_one du_cmd
  compare_pairs "$name, 1 worker vs ncdu" "$one_cpu" "$pairs" ours_one ncdu_cmd
  compare_pairs "$name, 1 worker vs gdu" "$one_cpu" "$pairs" ours_one gdu_one
  compare_pairs "$name, $workers workers vs gdu" "$many_cpus" "$pairs" ours_many gdu_many
done
for path in "${folders[@]}"; do
  ours_one=("$bin/disk_scan" --status "$status" --workers 1 "$path")
  du_cmd=(du -sx -B1 "$path")
  pair_busy_after=$busy_after compare_pairs "$(basename "$path"), 1 worker vs du, unpinned, busy" "0-$((cores - 1))" \
    "$pairs" ours_one du_cmd
done
pair_load
