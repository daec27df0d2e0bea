#!/usr/bin/env bash
# Permanent deletion of about 1,000,000 entries (9,900 folders of 100 files) beside
# `rm -rf --one-file-system` of the same tree, warm cache, then a Trash of ten such entries
# emptied and stopped halfway, checked for consistency (every entry left keeps its info file).
#
#   bench/permanent_delete_compare.sh [--runs N] [--base FOLDER] [--bin FOLDER]
#
# Needs the release build (cmake --preset release && cmake --build --preset release).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$repo/build/release/bench"
runs=3
base="${TMPDIR:-/tmp}"
while (($#)); do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --base) base="$2"; shift 2 ;;
    --bin) bin="$2"; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--base FOLDER] [--bin FOLDER]" >&2; exit 2 ;;
  esac
done
for tool in "$bin/permanent_delete" "$bin/make_disk_tree"; do
  [[ -x "$tool" ]] || { echo "missing $tool: build the release preset first" >&2; exit 1; }
done

root="$(mktemp -d "$base/daziru-delete-bench-XXXXXX")"
trap 'rm -rf "$root"' EXIT

tree() { "$bin/make_disk_tree" small "$1" 9900 100 >/dev/null; sync; }

ours=() theirs=()
for ((i = 0; i < runs; i++)); do
  tree "$root/a"
  entries=$(find "$root/a" | wc -l)
  read -r seconds removed < <("$bin/permanent_delete" delete "$root/a")
  ours+=("$seconds")
  tree "$root/b"
  start=$(date +%s.%N)
  rm -rf --one-file-system "$root/b"
  theirs+=("$(echo "$(date +%s.%N) - $start" | bc)")
  echo "run $((i + 1)): $entries entries; ours ${seconds}s ($removed removed), rm ${theirs[-1]}s"
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
m_ours=$(median "${ours[@]}")
m_rm=$(median "${theirs[@]}")
echo "median: ours ${m_ours}s, rm -rf --one-file-system ${m_rm}s, ratio $(echo "scale=2; $m_ours / $m_rm" | bc)"

# A Trash of ten entries, emptied and stopped halfway.
mkdir -p "$root/data/Trash/files" "$root/data/Trash/info"
for ((e = 0; e < 10; e++)); do
  "$bin/make_disk_tree" small "$root/data/Trash/files/entry$e" 990 100 >/dev/null
  printf '[Trash Info]\nPath=/tmp/entry%d\nDeletionDate=2026-01-01T00:00:00\n' "$e" > "$root/data/Trash/info/entry$e.trashinfo"
done
sync
read -r seconds removed left verdict < <("$bin/permanent_delete" empty-half "$root/data")
echo "stopped halfway: ${seconds}s, $removed entries removed whole, $left left, $verdict"
