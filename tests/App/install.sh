#!/usr/bin/env bash
# `cmake --install` of the build folder into a temporary prefix: the program, a desktop entry that
# names it and its icon, the icon in the sizes the desktop's icon theme looks up, and the voice
# clips.
# Usage: install.sh <build folder>
set -euo pipefail

build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install: $1" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null 2>"$prefix.err" || { cat "$prefix.err" >&2; fail "cmake --install failed"; }
rm -f "$prefix.err"
[[ -x "$prefix/bin/VuzavoVuzeraz" ]] || fail "no bin/VuzavoVuzeraz"
entry="$prefix/share/applications/VuzavoVuzeraz.desktop"
[[ -f "$entry" ]] || fail "no desktop entry"
grep -qx 'Exec=VuzavoVuzeraz' "$entry" || fail "the desktop entry does not start VuzavoVuzeraz"
grep -qx 'Icon=VuzavoVuzeraz' "$entry" || fail "the desktop entry names another icon"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry"; fi
for size in 16 32 128 256 512; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/VuzavoVuzeraz.png"
  [[ -s "$icon" ]] || fail "no ${size}x${size} icon"
  # The PNG header's width field.
  width=$(od -An -tu1 -j16 -N4 "$icon" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
  [[ "$width" == "$size" ]] || fail "the ${size}x${size} icon is $width pixels wide"
done
# The spoken clips, a few of every group, as WAV files where the program looks for them.
voice="$prefix/share/VuzavoVuzeraz/Voice"
for clip in boot_1 scan_1 found_1 done_1 goodbye_1 drives_eject_2; do
  [[ "$(head -c 4 "$voice/$clip.wav" 2>/dev/null)" == RIFF ]] || fail "no clip $clip.wav in $voice"
done
echo "install: ok"
