#!/usr/bin/env bash
# Counts how often the photo finder suggests removing an original in favour of a copy saved again
# at a lower JPEG quality: Debian's mate-backgrounds nature photos, cut to 1600 x 1200 landscapes
# and saved at each original quality, each beside a copy of itself saved again at the copy
# quality (as a messenger or a web page does), are searched by photo_find, and every group whose
# best shot is the copy counts. Prints one line per original quality.
#
#   bench/photo_best_shot.sh [--qualities "75 80"] [--copy 60] [--bin FOLDER] [--base FOLDER] [--keep]
#
# Needs the release build (cmake --preset release && cmake --build --preset release --target
# photo_find), mate-backgrounds (scripts/bootstrap) and imagemagick (scripts/bootstrap --bench).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$repo/build/release/bench"
qualities="75 80"
copy=60
base="${TMPDIR:-/tmp}"
keep=0
while (($#)); do
  case "$1" in
    --qualities) qualities="$2"; shift 2 ;;
    --copy) copy="$2"; shift 2 ;;
    --bin) bin="$2"; shift 2 ;;
    --base) base="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "usage: $0 [--qualities \"75 80\"] [--copy 60] [--bin FOLDER] [--base FOLDER] [--keep]" >&2; exit 2 ;;
  esac
done

convert=/usr/bin/convert # ImageMagick's own, whatever else is first on the path
[[ -x "$bin/photo_find" ]] || { echo "missing $bin/photo_find: build the release preset first" >&2; exit 1; }
[[ -x "$convert" ]] || { echo "missing ImageMagick: run scripts/bootstrap --bench" >&2; exit 1; }
sources=(/usr/share/backgrounds/mate/nature/*.jpg)
[[ -f "${sources[0]}" ]] || { echo "missing mate-backgrounds: run scripts/bootstrap" >&2; exit 1; }

work="$(mktemp -d "$base/daziru-best-shot-XXXXXX")"
cleanup() { if ((keep == 0)); then rm -rf "$work"; else echo "sets kept in $work"; fi; }
trap cleanup EXIT

for quality in $qualities; do
  set_dir="$work/q$quality"
  mkdir -p "$set_dir"
  for source in "${sources[@]}"; do
    name="$(basename "$source" .jpg)"
    "$convert" "$source" -resize '1600x1200^' -gravity center -extent 1600x1200 -quality "$quality" "$set_dir/$name.jpg"
    "$convert" "$set_dir/$name.jpg" -quality "$copy" "$set_dir/${name}_copy$copy.jpg"
  done
  "$bin/photo_find" --concurrency 2 --groups "$work/groups$quality.txt" "$set_dir" >/dev/null
  # A group's first path is its best shot; the others are suggested for removal.
  awk -F'\t' -v quality="$quality" -v copy="$copy" -v photos="${#sources[@]}" '
    { groups++; if ($1 ~ "_copy" copy "\\.jpg$") removed++ }
    END { printf "original_quality=%d copy_quality=%d photos=%d groups=%d originals_suggested_for_removal=%d\n",
                 quality, copy, photos, groups, removed }' "$work/groups$quality.txt"
done
