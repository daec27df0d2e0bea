#!/usr/bin/env bash
# Builds a labelled set of photos from Debian's mate-backgrounds (the nature photos and the
# elephants, cut into tiles that stand for different photos, plus the elephants in their three
# sizes) and copies a person would call the same photo, made with ImageMagick (resized, JPEG
# quality 60 to 90, cropped by up to 5 %, brightened or darkened by a third of a stop, PNG, WebP).
# Tiles whose coarse grey shape matches a tile already taken (sky, water, sand) are left out.
# Then runs our photo finder and findimagedupes -R on the same set, each with one thread and with
# --threads (findimagedupes's GraphicsMagick through OMP_NUM_THREADS), pinned to as many CPUs,
# and prints per tool the groups, pair precision and recall, wall time and peak memory of one run;
# then times whole processes in alternating pairs after a warm-up (bench/compare_pairs.sh).
#
#   bench/photo_compare.sh [--sizes "1000 3001"] [--threads N] [--pairs N] [--base FOLDER]
#                          [--bin FOLDER] [--keep]
#
# With --best-shot "75 80" it instead counts how often our finder suggests removing an original in
# favour of a copy saved again at a lower JPEG quality (--copy-quality, 60 unless given): the
# nature photos cut to 1600 x 1200 landscapes and saved at each quality named, each beside such a
# copy of itself (as a messenger or a web page makes one); every group whose best shot is the copy
# counts. One line per original quality; findimagedupes is not needed for it.
#
# With --originals FOLDER it counts, row by row, how often our finder suggests removing an
# original (or a burst's sharp, clean frame) beside what people make of a photograph: a re-save at
# a higher setting with and without EXIF, at the same setting in full colour (4:4:4) or again (with
# the EXIF kept, also with the copy's file born before the original's), a 92 % crop, a sharpened
# and an unsharp-masked re-save, enlargements to 110, 125, 150, 175, 200, 250 and 300 % with the
# point, triangle, Catmull-Rom and Lanczos filters, copies shrunk to 80 and 50 % (where the larger
# picture is the original), a PNG conversion, a lower-setting messenger copy, a blurred frame saved
# at a higher setting and frames with grain and light grain, all in the same second. Every
# photograph in FOLDER (JPEG or PNG) is first resized to 95 % (so no stored JPEG grid survives) and
# saved at the row's setting with camera EXIF; each pair sits in a folder of its row. Needs
# imagemagick and exiftool (scripts/bootstrap --bench). With --rows "crop sharpen" only rows whose
# name begins with one of the words are made.
#
# With --bursts N it instead times our finder on one core over large groups: N scenes (92 unless
# --per-scene says otherwise) of near-identical pictures each (bench/make_photo_bursts.sh: saves
# at several qualities, resizes, crops and a burst's shifted, grainy frames), every pair of which
# a group's comparison meets. One line: groups, photos in them, seconds, peak memory.
#
# Needs the release build (cmake --preset release && cmake --build --preset release), python3,
# mate-backgrounds (scripts/bootstrap) and imagemagick and findimagedupes (scripts/bootstrap --bench).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$repo/build/release/bench"
sizes="1000 3001"
threads=4
pairs=7
base="${TMPDIR:-/tmp}"
keep=0
best_shot=""
originals=""
bursts=""
per_scene=92
rows_wanted=""
copy_quality=60
while (($#)); do
  case "$1" in
    --best-shot) best_shot="$2"; shift 2 ;;
    --originals) originals="$2"; shift 2 ;;
    --bursts) bursts="$2"; shift 2 ;;
    --per-scene) per_scene="$2"; shift 2 ;;
    --rows) rows_wanted="$2"; shift 2 ;;
    --copy-quality) copy_quality="$2"; shift 2 ;;
    --sizes) sizes="$2"; shift 2 ;;
    --threads) threads="$2"; shift 2 ;;
    --pairs) pairs="$2"; shift 2 ;;
    --base) base="$2"; shift 2 ;;
    --bin) bin="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "usage: $0 [--sizes \"1000 3001\"] [--threads N] [--pairs N] [--base FOLDER] [--bin FOLDER] [--keep]" >&2
       echo "       $0 --best-shot \"75 80\" [--copy-quality 60] [--base FOLDER] [--bin FOLDER] [--keep]" >&2
       echo "       $0 --originals FOLDER [--rows \"crop upscale\"] [--base FOLDER] [--bin FOLDER] [--keep]" >&2
       echo "       $0 --bursts 3 [--per-scene 92] [--base FOLDER] [--bin FOLDER] [--keep]" >&2; exit 2 ;;
  esac
done

convert=/usr/bin/convert # ImageMagick's own, whatever else is first on the path
[[ -x "$bin/photo_find" ]] || { echo "missing $bin/photo_find: build the release preset first" >&2; exit 1; }
[[ -x "$convert" ]] || { echo "missing ImageMagick: run scripts/bootstrap --bench" >&2; exit 1; }
tools="findimagedupes python3 /usr/bin/time taskset"
[[ -z "$best_shot$originals$bursts" ]] || tools="/usr/bin/time taskset"
[[ -z "$originals" ]] || command -v exiftool >/dev/null || { echo "missing exiftool" >&2; exit 1; }
for tool in $tools; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/bootstrap --bench" >&2; exit 1; }
done
[[ -n "$originals" || -d /usr/share/backgrounds/mate/nature ]] || { echo "missing mate-backgrounds: run scripts/bootstrap" >&2; exit 1; }

work="$(mktemp -d "$base/daziru-photos-XXXXXX")"
cleanup() { if ((keep == 0)); then rm -rf "$work"; else echo "sets kept in $work"; fi; }
trap cleanup EXIT

if [[ -n "$bursts" ]]; then
  "$repo/bench/make_photo_bursts.sh" "$work/bursts" --scenes "$bursts" --per-scene "$per_scene"
  /usr/bin/time -f "%e %M" -o "$work/time.txt" taskset -c "$(($(nproc) - 1))" \
    "$bin/photo_find" --concurrency 1 --min-size 0 "$work/bursts" >"$work/ours.txt"
  read -r seconds kib <"$work/time.txt"
  printf 'bursts scenes=%s per_scene=%s %s wall_seconds=%s peak_mib=%s\n' "$bursts" "$per_scene" \
    "$(grep -o 'groups=[0-9]* photos_in_groups=[0-9]*' "$work/ours.txt")" "$seconds" "$((kib / 1024))"
  exit 0
fi

if [[ -n "$originals" ]]; then
  camera() { exiftool -m -q -q -overwrite_original -Make=Canon -Model="Canon EOS 80D" -DateTimeOriginal="$2" "$1"; }
  # The folder and name stem of a row's pair; nothing when the row is not wanted.
  row() {
    local word
    if [[ -n "$rows_wanted" ]]; then
      for word in $rows_wanted; do [[ "$1" == "$word"* ]] && break; word=""; done
      [[ -n "$word" ]] || return 0
    fi
    mkdir -p "$work/rows/$1"; echo "$work/rows/$1/$2"
  }
  # The original's file born again after its copy's, as when the original was copied back later.
  reborn() { cp -p "$1" "$1.tmp"; rm "$1"; mv "$1.tmp" "$1"; }
  number=0
  for source in "$originals"/*.jpg "$originals"/*.jpeg "$originals"/*.png; do
    [[ -f "$source" ]] || continue
    number=$((number + 1))
    name="photo$number"
    taken="2024:06:01 10:$((number % 60)):17"
    base="$work/base-$name.png"
    "$convert" "$source" -resize 95% -resize '1600x1600>' "$base"
    o="$(row resave-up "$name")"
    if [[ -n "$o" ]]; then "$convert" "$base" -quality 75 "${o}_orig.jpg"; camera "${o}_orig.jpg" "$taken"
      "$convert" "${o}_orig.jpg" -quality 95 "${o}_copy.jpg"; fi
    o="$(row resave-up-noexif "$name")"
    if [[ -n "$o" ]]; then "$convert" "$base" -quality 75 "${o}_orig.jpg"; camera "${o}_orig.jpg" "$taken"
      "$convert" "${o}_orig.jpg" -strip -quality 95 "${o}_copy.jpg"; fi
    for older in "" -copy-older; do
      o="$(row same-444$older "$name")"
      if [[ -n "$o" ]]; then "$convert" "$base" -quality 75 "${o}_orig.jpg"; camera "${o}_orig.jpg" "$taken"
        "$convert" "${o}_orig.jpg" -sampling-factor 1x1 -quality 75 "${o}_copy.jpg"
        [[ -z "$older" ]] || reborn "${o}_orig.jpg"; fi
      o="$(row same-setting-exif$older "$name")"
      if [[ -n "$o" ]]; then "$convert" "$base" -quality 80 "${o}_orig.jpg"; camera "${o}_orig.jpg" "$taken"
        "$convert" "${o}_orig.jpg" -quality 80 "${o}_copy.jpg"
        [[ -z "$older" ]] || reborn "${o}_orig.jpg"; fi
    done
    o="$(row same-setting "$name")"
    if [[ -n "$o" ]]; then "$convert" "$base" -quality 75 "${o}_orig.jpg"
      "$convert" "${o}_orig.jpg" -quality 75 "${o}_copy.jpg"; fi
    o="$(row crop-92 "$name")"
    if [[ -n "$o" ]]; then "$convert" "$base" -quality 90 "${o}_orig.jpg"; camera "${o}_orig.jpg" "$taken"
      "$convert" "${o}_orig.jpg" -gravity center -crop 92%x92%+0+0 +repage -quality 92 "${o}_copy.jpg"; fi
    o="$(row crop-corner-80 "$name")"
    if [[ -n "$o" ]]; then "$convert" "$base" -quality 90 "${o}_orig.jpg"; camera "${o}_orig.jpg" "$taken"
      "$convert" "${o}_orig.jpg" -gravity NorthWest -crop 80%x85%+0+0 +repage -quality 85 "${o}_copy.jpg"; fi
    o="$(row sharpen "$name")"
    if [[ -n "$o" ]]; then "$convert" "$base" -quality 90 "${o}_orig.jpg"; camera "${o}_orig.jpg" "$taken"
      "$convert" "${o}_orig.jpg" -sharpen 0x1 -quality 90 "${o}_copy.jpg"; fi
    o="$(row unsharp "$name")"
    if [[ -n "$o" ]]; then "$convert" "$base" -quality 90 "${o}_orig.jpg"; camera "${o}_orig.jpg" "$taken"
      "$convert" "${o}_orig.jpg" -unsharp 0x1.5+1+0 -quality 92 "${o}_copy.jpg"; fi
    for filter in point triangle catrom lanczos; do
      for percent in 110 125 150 175 200 250 300; do
        o="$(row upscale-$filter-$percent "$name")"
        [[ -n "$o" ]] || continue
        "$convert" "$base" -quality 90 "${o}_orig.jpg"; camera "${o}_orig.jpg" "$taken"
        "$convert" "${o}_orig.jpg" -filter $filter -resize $percent% -quality 90 "${o}_copy.jpg"
      done
    done
    for percent in 80 50; do
      o="$(row downscale-$percent "$name")"
      if [[ -n "$o" ]]; then "$convert" "$base" -quality 90 "${o}_orig.jpg"; camera "${o}_orig.jpg" "$taken"
        "$convert" "${o}_orig.jpg" -resize $percent% -quality 90 "${o}_copy.jpg"; fi
    done
    o="$(row png "$name")"
    if [[ -n "$o" ]]; then "$convert" "$base" -quality 85 "${o}_orig.jpg"; "$convert" "${o}_orig.jpg" "${o}_copy.png"; fi
    o="$(row resave-down "$name")"
    if [[ -n "$o" ]]; then "$convert" "$base" -quality 92 "${o}_orig.jpg"; camera "${o}_orig.jpg" "$taken"
      "$convert" "${o}_orig.jpg" -strip -quality 70 "${o}_copy.jpg"; fi
    o="$(row burst-blur "$name")"
    if [[ -n "$o" ]]; then "$convert" "$base" -quality 80 "${o}_orig.jpg"
      "$convert" "$base" -blur 0x1.5 -quality 95 "${o}_copy.jpg"; camera "${o}_orig.jpg" "$taken"; camera "${o}_copy.jpg" "$taken"; fi
    for grain in 0.4 0.25; do
      o="$(row burst-grain-$grain "$name")"
      if [[ -n "$o" ]]; then "$convert" "$base" -quality 85 "${o}_orig.jpg"
        "$convert" "$base" -attenuate $grain +noise Gaussian -quality 85 "${o}_copy.jpg"
        camera "${o}_orig.jpg" "$taken"; camera "${o}_copy.jpg" "$taken"; fi
    done
  done 2> >(grep -v ParseError >&2)
  # A group's first path is its best shot; every original after it is suggested for removal.
  for folder in "$work"/rows/*/; do
    "$bin/photo_find" --concurrency 2 --min-size 1 --groups "$work/groups.txt" "$folder" >/dev/null
    awk -F'\t' -v row="$(basename "$folder")" -v photos="$number" '
      { for (i = 1; i <= NF; i++) if ($i ~ /_orig\./) { seen++; if (i > 1) suggested++ } }
      END { printf "row=%s photos=%d originals_in_groups=%d originals_suggested_for_removal=%d\n",
                   row, photos, seen, suggested }' "$work/groups.txt"
  done
  exit 0
fi

if [[ -n "$best_shot" ]]; then
  for quality in $best_shot; do
    set_dir="$work/q$quality"
    mkdir -p "$set_dir"
    for source in /usr/share/backgrounds/mate/nature/*.jpg; do
      name="$(basename "$source" .jpg)"
      "$convert" "$source" -resize '1600x1200^' -gravity center -extent 1600x1200 -quality "$quality" "$set_dir/$name.jpg"
      "$convert" "$set_dir/$name.jpg" -quality "$copy_quality" "$set_dir/${name}_copy.jpg"
    done
    "$bin/photo_find" --concurrency 2 --groups "$work/groups$quality.txt" "$set_dir" >/dev/null
    # A group's first path is its best shot; the others are suggested for removal.
    awk -F'\t' -v quality="$quality" -v copy="$copy_quality" -v photos="$(find "$set_dir" -name '*.jpg' ! -name '*_copy.jpg' | wc -l)" '
      { groups++; if ($1 ~ /_copy\.jpg$/) removed++ }
      END { printf "original_quality=%d copy_quality=%d photos=%d groups=%d originals_suggested_for_removal=%d\n",
                   quality, copy, photos, groups, removed }' "$work/groups$quality.txt"
  done
  exit 0
fi

largest=$(printf '%s\n' $sizes | sort -n | tail -n 1)
echo "making $largest photos in $work ..."
python3 - "$work" "$largest" "$convert" $sizes <<'PY'
import concurrent.futures, glob, os, random, shutil, subprocess, sys

work, largest, convert, sizes = sys.argv[1], int(sys.argv[2]), sys.argv[3], [int(s) for s in sys.argv[4:]]
mate = "/usr/share/backgrounds/mate"
tiles_dir = os.path.join(work, "tiles")
os.makedirs(tiles_dir)
sources = sorted(glob.glob(f"{mate}/nature/*.jpg")) + [f"{mate}/abstract/Elephants_5640x3172.jpg"]
grid = 8

def run(args):
    subprocess.run([convert] + args, check=True)

# Tiles of one photo stand for different photos; each is enlarged to a photo-like size.
with concurrent.futures.ThreadPoolExecutor(3) as pool:
    list(pool.map(lambda src: run([src, "-crop", f"{grid}x{grid}@", "+repage", "+adjoin", "-resize", "200%",
                                   "-quality", "95", os.path.join(tiles_dir, os.path.basename(src)[:-4] + "_%02d.jpg")]),
                  sources))
by_source = [sorted(glob.glob(os.path.join(tiles_dir, os.path.basename(s)[:-4] + "_*.jpg"))) for s in sources]
ordered = [tiles[i] for i in range(grid * grid) for tiles in by_source if i < len(tiles)]  # round robin

# Tiles of sky, water or sand are one picture to any eye. A tile counts as a photo of its own only
# when its 8 x 8 grey shape (a check neither tool under test uses) differs from every tile kept.
def shape(tile):
    grey = subprocess.run([convert, tile, "-resize", "8x8!", "-colorspace", "gray", "-depth", "8", "gray:-"],
                          check=True, capture_output=True).stdout
    mean = sum(grey) / len(grey)
    spread = (sum((g - mean) ** 2 for g in grey) / len(grey)) ** 0.5
    return [(g - mean) / spread for g in grey] if spread >= 4 else None
with concurrent.futures.ThreadPoolExecutor(3) as pool:
    shapes = list(pool.map(shape, ordered))
originals, kept = [], []
for tile, vector in zip(ordered, shapes):
    if vector is None:
        continue
    if any(sum(a * b for a, b in zip(vector, other)) / len(vector) > 0.8 for other in kept):
        continue
    kept.append(vector)
    originals.append(tile)

variants = {
    "resized": (["-resize", "60%", "-quality", "85"], "jpg"),
    "q60": (["-quality", "60"], "jpg"),
    "q75": (["-quality", "75"], "jpg"),
    "q90": (["-quality", "90"], "jpg"),
    "crop": (["-gravity", "NorthWest", "-crop", "95%x95%+0+0", "+repage", "-quality", "85"], "jpg"),
    "crop-edges": (["-gravity", "center", "-crop", "96%x96%+0+0", "+repage", "-quality", "85"], "jpg"),
    "brighter": (["-colorspace", "RGB", "-evaluate", "multiply", "1.26", "-colorspace", "sRGB", "-quality", "85"], "jpg"),
    "darker": (["-colorspace", "RGB", "-evaluate", "multiply", "0.794", "-colorspace", "sRGB", "-quality", "85"], "jpg"),
    "png": ([], "png"),
    "webp": (["-quality", "80"], "webp"),
}
kinds = sorted(variants)

# Groups in order: the elephants in three sizes, then each tile with its copies.
plan = [("Elephants", [("copy", p) for p in sorted(glob.glob(f"{mate}/abstract/Elephants*.jpg"))])]
# As many copies per photo (1 to 9, varying) as the largest set needs.
copies = max(1.0, (largest - 3) / len(originals) - 1)
for index, tile in enumerate(originals):
    count = min(len(kinds) - 1, max(1, round(copies + (index % 3) - 1)))
    chosen = random.Random(index).sample(kinds, count)
    plan.append((os.path.basename(tile)[:-4], [("copy", tile)] + [(kind, tile) for kind in chosen]))

all_dir = os.path.join(work, f"set-{largest}")
jobs, labels, count = [], [], 0
for label, members in plan:
    for number, (kind, source) in enumerate(members):
        if count == largest:
            break
        if kind == "copy":
            target = os.path.join(all_dir, label, f"{label}-{number}-{os.path.basename(source)}")
        else:
            args, extension = variants[kind]
            target = os.path.join(all_dir, label, f"{label}-{number}-{kind}.{extension}")
        jobs.append((kind, source, target))
        labels.append((label, target))
        count += 1
for _, _, target in jobs:
    os.makedirs(os.path.dirname(target), exist_ok=True)

def make(group):
    for kind, source, target in group:
        if kind == "copy":
            shutil.copyfile(source, target)
        else:
            run([source] + variants[kind][0] + [target])

# A photo's copies are made one after another, so their creation times (their capture dates, as
# they carry no EXIF date) lie together, as when a person makes them.
groups = {}
for job in jobs:
    groups.setdefault(os.path.dirname(job[2]), []).append(job)
with concurrent.futures.ThreadPoolExecutor(3) as pool:
    list(pool.map(make, groups.values()))

# Smaller sets are the first photos of the largest, linked rather than copied.
for size in sizes:
    folder = os.path.join(work, f"set-{size}")
    with open(os.path.join(work, f"labels-{size}.tsv"), "w") as out:
        for label, target in labels[:size]:
            path = target if size == largest else target.replace(all_dir, folder, 1)
            if size != largest:
                os.makedirs(os.path.dirname(path), exist_ok=True)
                os.link(target, path)
            out.write(f"{label}\t{path}\n")
shutil.rmtree(tiles_dir)
PY

source "$repo/bench/compare_pairs.sh"
cores=$(nproc)
((threads <= cores)) || threads=$cores
one_cpu=$((cores - 1))
many_cpus="$((cores - threads))-$((cores - 1))"

# Seconds and peak memory of one command, after the groups it prints are stored.
timed() {
  local out="$1" cpus="$2"
  shift 2
  /usr/bin/time -f "%e %M" -o "$work/time.txt" taskset -c "$cpus" "$@" >"$out" 2>/dev/null || true
  read -r seconds kib <"$work/time.txt"
  echo "$seconds $((kib / 1024))"
}

value() { sed -n "s/.*\b$1=\([0-9.]*\).*/\1/p" <<<"$2"; }

printf '\n%-6s %-22s %7s %7s %9s %9s %9s %9s\n' photos tool groups pairs precision recall seconds "peak MiB"
for size in $sizes; do
  set_dir="$work/set-$size"
  labels="$work/labels-$size.tsv"
  for t in 1 "$threads"; do
    cpus=$one_cpu
    ((t == 1)) || cpus=$many_cpus
    read -r s_fid m_fid < <(timed "$work/fid.txt" "$cpus" env OMP_NUM_THREADS="$t" findimagedupes -R -q "$set_dir")
    # findimagedupes prints one group a line, paths separated by blanks (our names have none).
    tr ' ' '\t' <"$work/fid.txt" >"$work/fid.tsv"
    fid=$("$bin/photo_find" --labels "$labels" --score "$work/fid.tsv")
    printf '%-6s %-22s %7s %7s %9s %9s %9s %9s\n' "$size" "findimagedupes t=$t" "$(value groups "$fid")" \
      "$(value pairs_found "$fid")" "$(value pair_precision "$fid")" "$(value pair_recall "$fid")" "$s_fid" "$m_fid"
    read -r s_ours m_ours < <(timed "$work/ours.txt" "$cpus" "$bin/photo_find" --concurrency "$t" --min-size 0 --labels "$labels" "$set_dir")
    line=$(cat "$work/ours.txt")
    printf '%-6s %-22s %7s %7s %9s %9s %9s %9s\n' "$size" "ours c=$t" "$(value groups "$line")" \
      "$(value pairs_found "$line")" "$(value pair_precision "$line")" "$(value pair_recall "$line")" "$s_ours" "$m_ours"
  done
done

echo
pair_load
pair_header
for size in $sizes; do
  set_dir="$work/set-$size"
  ours_one=("$bin/photo_find" --concurrency 1 --min-size 0 "$set_dir")
  ours_many=("$bin/photo_find" --concurrency "$threads" --min-size 0 "$set_dir")
  fid_one=(env OMP_NUM_THREADS=1 findimagedupes -R -q "$set_dir")
  fid_many=(env OMP_NUM_THREADS="$threads" findimagedupes -R -q "$set_dir")
  compare_pairs "$size photos, 1 thread" "$one_cpu" "$pairs" ours_one fid_one
  compare_pairs "$size photos, $threads threads" "$many_cpus" "$pairs" ours_many fid_many
done
