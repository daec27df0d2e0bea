#!/usr/bin/env bash
# `cmake --install` of the build folder into a temporary prefix: the program, a desktop entry that
# names it and its icon, the AppStream description that launches that entry, the icon in the sizes
# the desktop's icon theme looks up, and the voice clips (part files); --help and --version answer
# without a display (part options). Each part makes its own install.
# Usage: install.sh <build folder>
set -euo pipefail
script=install
source "$(dirname "$0")/lib.sh" "$@"

build="$1"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null 2>"$work/err" || fail "cmake --install failed" "$work/err"
[[ -x "$prefix/bin/VuzavoVuzeraz" ]] || fail "no bin/VuzavoVuzeraz"

if part files; then
entry="$prefix/share/applications/VuzavoVuzeraz.desktop"
[[ -f "$entry" ]] || fail "no desktop entry"
grep -qx 'Exec=VuzavoVuzeraz' "$entry" || fail "the desktop entry does not start VuzavoVuzeraz"
grep -qx 'Icon=VuzavoVuzeraz' "$entry" || fail "the desktop entry names another icon"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry"; fi
metainfo="$prefix/share/metainfo/org.vuzavo.VuzavoVuzeraz.metainfo.xml"
[[ -f "$metainfo" ]] || fail "no AppStream metainfo"
grep -q '<launchable type="desktop-id">VuzavoVuzeraz.desktop</launchable>' "$metainfo" || fail "the metainfo launches another entry"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$metainfo" >"$work/err" 2>&1 || fail "the metainfo does not validate" "$work/err"
fi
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
fi

if part options; then
# Both answer on standard output and end, with no display and no session to reach.
help="$(env -i PATH="$PATH" "$prefix/bin/VuzavoVuzeraz" --help)" || fail "--help failed"
[[ "$help" == "Usage: VuzavoVuzeraz "* ]] || fail "--help printed: $help"
version="$(env -i PATH="$PATH" "$prefix/bin/VuzavoVuzeraz" --version)" || fail "--version failed"
[[ "$version" =~ ^VuzavoVuzeraz\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed: $version"
fi
echo "install: ok"
