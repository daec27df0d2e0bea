#!/usr/bin/env bash
# Makes a folder of large groups of one picture each, as a burst or a folder of near-identical
# shots gives them: per scene (a mate-backgrounds nature photo cut to 1200 x 900) the scene saved
# at several JPEG qualities, resized to 50 .. 95 %, cropped, as a PNG, and frames shifted by a few
# pixels with light grain, as a hand-held burst's are. Every scene's pictures form one group.
#
#   bench/make_photo_bursts.sh FOLDER [--scenes 3] [--per-scene 92]
#
# Needs imagemagick (scripts/bootstrap --bench) and mate-backgrounds (scripts/bootstrap).
set -euo pipefail
(($#)) || { echo "usage: $0 FOLDER [--scenes N] [--per-scene N]" >&2; exit 2; }
folder="$1"; shift
scenes=3
per_scene=92
while (($#)); do
  case "$1" in
    --scenes) scenes="$2"; shift 2 ;;
    --per-scene) per_scene="$2"; shift 2 ;;
    *) echo "usage: $0 FOLDER [--scenes N] [--per-scene N]" >&2; exit 2 ;;
  esac
done
convert=/usr/bin/convert # ImageMagick's own, whatever else is first on the path
[[ -x "$convert" ]] || { echo "missing ImageMagick: run scripts/bootstrap --bench" >&2; exit 1; }
mkdir -p "$folder"
jobs="$folder/.jobs"
: >"$jobs"
number=0
for source in /usr/share/backgrounds/mate/nature/*.jpg; do
  ((number < scenes)) || break
  number=$((number + 1))
  scene="$folder/scene$number"
  mkdir -p "$scene"
  base="$folder/.base$number.png"
  "$convert" "$source" -resize '1200x900^' -gravity center -extent 1200x900 "$base"
  made=0
  add() { ((made < per_scene)) || return 0; made=$((made + 1)); printf '%s\0' "$*" >>"$jobs"; }
  add "$base -quality 90 $scene/original.jpg"
  for q in 60 70 75 80 85 95; do add "$base -quality $q $scene/q$q.jpg"; done
  for p in 50 60 70 80 90 95; do add "$base -resize $p% -quality 85 $scene/resize$p.jpg"; done
  for c in 90 95 98; do add "$base -gravity center -crop ${c}%x${c}%+0+0 +repage -quality 85 $scene/crop$c.jpg"; done
  add "$base $scene/copy.png"
  frame=0
  while ((made < per_scene)); do
    frame=$((frame + 1))
    dx=$(((frame * 7) % 9 - 4)); dy=$(((frame * 5) % 9 - 4))
    add "$base -roll $(printf %+d%+d $dx $dy) -attenuate 0.3 +noise Gaussian -quality 88 $scene/frame$(printf %03d $frame).jpg"
  done
done
# Three at a time; each job's words are ImageMagick's arguments (the paths hold no blanks).
xargs -0 -P3 -n1 sh -c "$convert \$0" <"$jobs"
rm -f "$jobs" "$folder"/.base*.png
