#!/usr/bin/env bash
# Starts the real application on the Disk Lens module with a fixture home: the launch hook scans
# the home, the tree hooks mark Films and confirm its removal; the log and the fixture Trash are
# checked, in both fixture layouts (macOS: ~/.Trash; Linux: the freedesktop Trash in
# ~/.local/share/Trash). Films stands in for a folder the user made: the standard home folders
# (Movies, Documents, ...) are protected and never removed whole.
# Usage: lens-smoke.sh <path to the VuzavoVuzeraz executable>
set -euo pipefail
script=lens-smoke
source "$(dirname "$0")/lib.sh" "$@"

removal() {
    local layout="$1" trash
    home="$work/home-$layout"
    mkdir -p "$home/Films" "$home/Documents" "$home/.daziru-fixture/volumes/Stick"
    head -c 300000 /dev/zero > "$home/Films/a.mov"
    head -c 50000 /dev/zero > "$home/Documents/d.txt"
    head -c 9000 /dev/zero > "$home/.daziru-fixture/volumes/Stick/s.bin"
    if [[ "$layout" == linux ]]; then
        echo linux > "$home/.daziru-fixture/layout"
        trash=".local/share/Trash/files"
    else
        mkdir -p "$home/.Trash"
        trash=".Trash"
    fi
    home="$(cd "$home" && pwd -P)"
    log="$work/lens-$layout.log"
    sandbox
    launch DAZIRU_BOOT=0 DAZIRU_HOME="$home" DAZIRU_MODULE=diskLens DAZIRU_LENS_SCAN=1 \
        DAZIRU_LENS_SELECT=Films DAZIRU_LENS_ACTION=run
    await_like '^lens: removal done'
    finish # the moves and their info files are done before that line
    order="$(grep -E '^lens: (scan started|scan finished|sunburst with|confirm|removing|trashed|removal done)' "$log" |
        sed -E 's/scan finished .*/scan finished/; s/sunburst with [0-9]+ segments/sunburst with N segments/; s/[0-9]+ bytes/N bytes/g')"
    expected="lens: scan started $home crossVolumes=false
lens: scan finished
lens: sunburst with N segments
lens: confirm 1 items, N bytes
lens: removing 1 items, root $home
lens: trashed $home/Films -> $home/$trash/Films
lens: removal done, 1 trashed, N bytes, 0 kept"
    [[ "$order" == "$expected" ]] || fail "lines out of order or missing ($layout layout):
$order"
    [[ -f "$home/$trash/Films/a.mov" ]] || fail "Films is not in the fixture Trash"
    [[ -f "$home/Documents/d.txt" ]] || fail "Documents went too"
    if [[ "$layout" == linux ]]; then
        grep -qxF "Path=$home/Films" "$home/.local/share/Trash/info/Films.trashinfo" || fail "Films has no info file"
    fi
}
# Each layout is a part of its own (its own home and application), so that CTest runs them as
# two entries.
for layout in macos linux; do
    if part "$layout"; then removal "$layout"; fi
done
echo "lens-smoke: passed"
