#!/usr/bin/env bash
# Generates a duplicate corpus (or copies a folder, such as /usr/share, into one) and runs our
# duplicate finder beside jdupes, rdfind and rmlint --hidden with the same minimum size. First it
# checks that every tool found the same duplicate groups as we did, with one worker and with
# several; groups are compared as sets of physical files (device and inode), so tools that list
# several hard links of one file, or another link than we do, still compare equal. Then it times
# whole processes, ours against each tool, pinned to the same CPUs, one warm-up each and then
# alternating runs (bench/compare_pairs.sh), once on one CPU with one worker and once on
# --concurrency CPUs with that many workers, and prints the median of the pair ratios.
#
#   bench/duplicate_compare.sh [--pairs N] [--min-size N] [--concurrency N] [--cache warm|cold|both]
#                              [--scale N] [--copy-of FOLDER] [--base FOLDER] [--bin FOLDER]
#                              [--keep] [--corpus FOLDER] [--status kept|automatic|ring|direct]
#                              [--peers "jdupes rdfind rmlint"]
#
# The generated corpus holds files of every size from one byte to 8 MiB: many small files of one
# length with one byte differing, copies at every size, same edges with different middles, large
# copies and hard links. --copy-of adds a copy of the folder to it instead (all sizes, as found).
# --corpus reuses a corpus kept by an earlier run (--keep) instead of generating one. warm: every
# file is read into the file cache before each run; cold: every file is dropped from it before
# each run. --status forces how our scan asks for file status (automatic: measured on the first
# folders of every run, the faster kept; kept, the default, is what the application does once the
# path is kept with its settings: one run measures, the timed runs use what it settled on). The corpus's page cache residency (fincore) is shown before and after one of our runs:
# our hasher gives back only the pages it read in, so a warm corpus stays warm for the next tool.
# Needs the release build (cmake --preset release && cmake --build --preset release), python3,
# fincore (util-linux) and the reference tools (scripts/bootstrap --bench).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$repo/build/release/bench"
pairs=7
min_size=1
concurrency=4
cache=warm
copy_of=""
scale=1
keep=0
base="${TMPDIR:-/tmp}"
existing=""
status=kept
peers="jdupes rdfind rmlint"

while (($#)); do
  case "$1" in
    --pairs) pairs="$2"; shift 2 ;;
    --copy-of) copy_of="$2"; shift 2 ;;
    --min-size) min_size="$2"; shift 2 ;;
    --concurrency) concurrency="$2"; shift 2 ;;
    --cache) cache="$2"; shift 2 ;;
    --scale) scale="$2"; shift 2 ;;
    --base) base="$2"; shift 2 ;;
    --bin) bin="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    --corpus) existing="$2"; shift 2 ;;
    --status) status="$2"; shift 2 ;;
    --peers) peers="$2"; shift 2 ;;
    *) echo "usage: $0 [--pairs N] [--min-size N] [--concurrency N] [--cache warm|cold|both] [--scale N] [--copy-of FOLDER] [--base FOLDER] [--bin FOLDER] [--keep] [--corpus FOLDER] [--status kept|automatic|ring|direct] [--peers \"jdupes rdfind rmlint\"]" >&2; exit 2 ;;
  esac
done

[[ -x "$bin/duplicate_find" ]] || { echo "missing $bin/duplicate_find: build the release preset first" >&2; exit 1; }
for tool in jdupes rdfind rmlint python3 fincore taskset; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/bootstrap --bench" >&2; exit 1; }
done

work="$(mktemp -d "$base/daziru-dupes-XXXXXX")"
corpus="${existing:-$work/corpus}"
out="$work/out"
mkdir -p "$out"
cleanup() {
  if ((keep == 0)); then rm -rf "$work"; else echo "corpus kept in $corpus"; rm -rf "$out"; fi
}
trap cleanup EXIT

helper() { python3 - "$@" <<'PY'
import os, sys

def files(root):
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                yield path

def make(root, scale):
    import random
    rand = os.urandom
    mib = 1 << 20
    def write(path, parts):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            for part in parts:
                f.write(part)
    # Every size: lengths spread evenly on a log scale from 1 byte to 2 MiB, one in eight copied,
    # one in eight with a twin of its length that differs in the last byte.
    pick = random.Random(57)
    for i in range(6000 * scale):
        size = max(1, int(2 ** pick.uniform(0, 21)))
        data = rand(size)
        write(f"{root}/sizes/{i % 50}/z{i}", [data])
        if i % 8 == 0:
            write(f"{root}/sizes/copies/{i % 7}/z{i}", [data])
        if i % 8 == 4:
            write(f"{root}/sizes/twins/z{i}", [data[:-1], bytes([data[-1] ^ 1])])
    # Many small files of one length that differ in the last byte only.
    base = rand(4000)
    for i in range(4000 * scale):
        write(f"{root}/ends/{i % 40}/n{i}", [base[:-3], i.to_bytes(3, "little")])
    # Same length, equal first and last 64 KiB, different middles; every fifth middle twice.
    head, tail = rand(65536), rand(65536)
    for i in range(200 * scale):
        middle = rand(8 * mib - 2 * 65536)
        write(f"{root}/edges/{i % 10}/e{i}.bin", [head, middle, tail])
        if i % 5 == 0:
            write(f"{root}/edges/copies/e{i}.bin", [head, middle, tail])
    # Many small files of one length; one in forty has a copy.
    for i in range(20000 * scale):
        data = rand(32768)
        write(f"{root}/small/{i % 100}/s{i}.dat", [data])
        if i % 40 == 0:
            write(f"{root}/small/copies/s{i}.dat", [data])
    # A few large identical pairs.
    for i in range(3):
        block = rand(mib)
        parts = [block[:mib - 8] + i.to_bytes(4, "little") + j.to_bytes(4, "little") for j in range(256 * scale)]
        write(f"{root}/large/a/big{i}.iso", parts)
        write(f"{root}/large/b/big{i}.iso", parts)
    # Hard-linked copies: two more links each, and a real copy of every fourth.
    for i in range(40 * scale):
        data = rand(4 * mib)
        path = f"{root}/linked/l{i}.pdf"
        write(path, [data])
        os.makedirs(f"{root}/linked/links", exist_ok=True)
        os.link(path, f"{root}/linked/links/l{i}-a.pdf")
        os.link(path, f"{root}/linked/links/l{i}-b.pdf")
        if i % 4 == 0:
            write(f"{root}/linked/copies/l{i}.pdf", [data])

def cache(root, mode):
    for path in files(root):
        fd = os.open(path, os.O_RDONLY)
        try:
            if mode == "warm":
                while os.read(fd, 1 << 20):
                    pass
            else:
                os.fsync(fd)
                os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)

def groups(kind, path):
    """Groups of paths from a tool's output file."""
    found, current = [], []
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        lines = f.read().split("\n")
    if kind == "rdfind":
        by_id = {}
        for line in lines:
            if not line or line.startswith("#"):
                continue
            fields = line.split(" ", 7)
            by_id.setdefault(abs(int(fields[1])), []).append(fields[7])
        return list(by_id.values())
    for line in lines + [""]:
        if not line:
            if current:
                found.append(current)
            current = []
        elif not line.endswith(" bytes each:"):
            current.append(line)
    return found

def canonical(kind, path, base):
    result = set()
    for group in groups(kind, path):
        inodes = set()
        for member in group:
            status = os.lstat(os.path.join(base, member))
            inodes.add((status.st_dev, status.st_ino))
        if len(inodes) >= 2:
            result.add(frozenset(inodes))
    return result

command = sys.argv[1]
if command == "make":
    make(sys.argv[2], int(sys.argv[3]))
elif command == "cache":
    cache(sys.argv[2], sys.argv[3])
elif command == "compare":
    # compare BASE OURS KIND FILE: "equal" or what differs, in groups.
    base, ours = sys.argv[2], canonical("fdupes", sys.argv[3], sys.argv[2])
    theirs = canonical(sys.argv[4], sys.argv[5], base)
    if ours == theirs:
        print(f"equal ({len(ours)})")
    else:
        print(f"DIFFER (only ours {len(ours - theirs)}, only theirs {len(theirs - ours)})")
PY
}

source "$repo/bench/compare_pairs.sh"

if [[ -z "$existing" ]]; then
  if [[ -n "$copy_of" ]]; then
    echo "copying $copy_of into $corpus ..."
    mkdir -p "$corpus"
    cp -a "$copy_of/." "$corpus/" 2>/dev/null || true
  else
    echo "generating the corpus in $corpus ..."
    helper make "$corpus" "$scale"
  fi
  sync
fi
files=$(find "$corpus" -type f | wc -l)
bytes=$(du -sb "$corpus" | cut -f1)

# Bytes of the corpus in the page cache, each file once however many links it has.
resident() {
  find "$corpus" -type f -printf '%i\t%p\n' | sort -u -k1,1 | cut -f2- | tr '\n' '\0' |
    xargs -0 fincore -b -n -o RES | awk '{ sum += $1 } END { printf "%d\n", sum }'
}
warm() { helper cache "$corpus" warm; }
cold() { helper cache "$corpus" cold; }

cores=$(nproc)
((concurrency <= cores)) || concurrency=$cores
one_cpu=$((cores - 1))
many_cpus="$((cores - concurrency))-$((cores - 1))"

if [[ "$status" == kept ]]; then
  status="$("$bin/duplicate_find" --status automatic --min-size "$min_size" --concurrency 1 --workers 1 "$corpus" |
    sed -n 's/.*status_path=\([a-z]*\).*/\1/p')"
  echo "status path kept: measured $status"
fi
ours_one=("$bin/duplicate_find" --status "$status" --min-size "$min_size" --concurrency 1 --workers 1 --groups "$out/ours1.txt" "$corpus")
ours_many=("$bin/duplicate_find" --status "$status" --min-size "$min_size" --concurrency "$concurrency" --workers "$concurrency" --groups "$out/ours.txt" "$corpus")
jdupes_cmd=(sh -c 'jdupes -r -q -X "size+=:$1" "$2" > "$3"' sh "$min_size" "$corpus" "$out/jdupes.txt")
rdfind_cmd=(rdfind -dryrun true -minsize "$min_size" -outputname "$out/rdfind.txt" "$corpus")
rmlint_cmd=(rmlint --hidden -T df -o "fdupes:$out/rmlint.txt" --size "$min_size" "$corpus")

summary="$("${ours_many[@]}")"
"${ours_one[@]}" >/dev/null
value() { sed -n "s/.*\b$1=\([0-9.]*\).*/\1/p" <<<"$summary"; }
"${jdupes_cmd[@]}"
"${rdfind_cmd[@]}" >/dev/null
"${rmlint_cmd[@]}" >/dev/null
printf '\ncorpus: %s files, %s MiB; minimum size %s bytes; %s pairs each; one worker on CPU %s, %s workers on CPUs %s\n' \
  "$files" "$((bytes / 1048576))" "$min_size" "$pairs" "$one_cpu" "$concurrency" "$many_cpus"
printf 'ours: %s groups, %s files in them, %s MiB reclaimable, %s MiB read; kernel %s, status path %s (chose %s)\n' \
  "$(value groups)" "$(value files)" "$(($(value reclaimable_bytes) / 1048576))" "$(($(value bytes_read) / 1048576))" \
  "$(uname -r)" "$status" "$(sed -n 's/.*status_path=\([a-z]*\).*/\1/p' <<<"$summary")"
printf 'same groups as ours: one worker %s, jdupes %s, rdfind %s, rmlint %s\n\n' \
  "$(helper compare "$corpus" "$out/ours.txt" fdupes "$out/ours1.txt")" \
  "$(helper compare "$corpus" "$out/ours.txt" fdupes "$out/jdupes.txt")" \
  "$(helper compare "$corpus" "$out/ours.txt" rdfind "$out/rdfind.txt")" \
  "$(helper compare "$corpus" "$out/ours.txt" fdupes "$out/rmlint.txt")"

warm
resident_before=$(resident)
"${ours_many[@]}" >/dev/null
resident_after=$(resident)
cold
"${ours_many[@]}" >/dev/null
resident_cold=$(resident)
printf 'page cache: warm corpus %s MiB resident before our run, %s MiB after; cold corpus %s MiB after our run\n\n' \
  "$((resident_before / 1048576))" "$((resident_after / 1048576))" "$((resident_cold / 1048576))"

case "$cache" in
  both) modes=(warm cold) ;;
  warm | cold) modes=("$cache") ;;
  *) echo "unknown cache mode $cache" >&2; exit 2 ;;
esac
pair_load
pair_header
for mode in "${modes[@]}"; do
  for tool in $peers; do
    declare -n theirs="${tool}_cmd"
    compare_pairs "$mode, 1 worker vs $tool" "$one_cpu" "$pairs" ours_one theirs "$mode"
    compare_pairs "$mode, $concurrency workers vs $tool" "$many_cpus" "$pairs" ours_many theirs "$mode"
    unset -n theirs
  done
done
pair_load
