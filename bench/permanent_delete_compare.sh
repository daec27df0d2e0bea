#!/usr/bin/env bash
# Permanent deletion of about 1,000,000 entries (9,900 folders of 100 files) beside
# `rm -rf --one-file-system` of the same tree, warm cache: whole processes pinned to the same CPU,
# alternating after a warm-up (bench/compare_pairs.sh), each on a tree made afresh outside the
# timing; both sides delete with one thread, so there is no many-thread row. Both must leave
# nothing. Then a Trash of ten such entries emptied and stopped halfway, checked for consistency
# (every entry left keeps its info file).
#
#   bench/permanent_delete_compare.sh [--pairs N] [--base FOLDER] [--bin FOLDER]
#
# Needs the release build (cmake --preset release && cmake --build --preset release).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$repo/build/release/bench"
pairs=7
base="${TMPDIR:-/tmp}"
while (($#)); do
  case "$1" in
    --pairs) pairs="$2"; shift 2 ;;
    --base) base="$2"; shift 2 ;;
    --bin) bin="$2"; shift 2 ;;
    *) echo "usage: $0 [--pairs N] [--base FOLDER] [--bin FOLDER]" >&2; exit 2 ;;
  esac
done
for tool in "$bin/permanent_delete" "$bin/make_disk_tree"; do
  [[ -x "$tool" ]] || { echo "missing $tool: build the release preset first" >&2; exit 1; }
done

root="$(mktemp -d "$base/daziru-delete-bench-XXXXXX")"
trap 'rm -rf "$root"' EXIT

tree() { "$bin/make_disk_tree" small "$1" 9900 100 >/dev/null; sync; }

source "$repo/bench/compare_pairs.sh"
# Before every run: both trees there (each run removes one).
trees() {
  [[ -d "$root/a" ]] || tree "$root/a"
  [[ -d "$root/b" ]] || tree "$root/b"
}
trees
entries=$(find "$root/a" | wc -l)
ours=("$bin/permanent_delete" delete "$root/a")
theirs=(rm -rf --one-file-system "$root/b")
echo "$entries entries a tree; $pairs pairs"
pair_load
pair_header
compare_pairs "delete vs rm -rf" "$(($(nproc) - 1))" "$pairs" ours theirs trees
trees
taskset -c "$(($(nproc) - 1))" "${ours[@]}" >/dev/null
taskset -c "$(($(nproc) - 1))" "${theirs[@]}"
left_ours=$( [[ -e "$root/a" ]] && find "$root/a" | wc -l || echo 0)
left_rm=$( [[ -e "$root/b" ]] && find "$root/b" | wc -l || echo 0)
echo "entries left: ours $left_ours, rm $left_rm"

# A Trash of ten entries, emptied and stopped halfway.
mkdir -p "$root/data/Trash/files" "$root/data/Trash/info"
for ((e = 0; e < 10; e++)); do
  "$bin/make_disk_tree" small "$root/data/Trash/files/entry$e" 990 100 >/dev/null
  printf '[Trash Info]\nPath=/tmp/entry%d\nDeletionDate=2026-01-01T00:00:00\n' "$e" > "$root/data/Trash/info/entry$e.trashinfo"
done
sync
read -r seconds removed left verdict < <("$bin/permanent_delete" empty-half "$root/data")
echo "stopped halfway: ${seconds}s, $removed entries removed whole, $left left, $verdict"
