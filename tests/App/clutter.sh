#!/usr/bin/env bash
# Starts the real application on the Clutter module over a fixture home with the same 2 MB content
# in Documents and Downloads and a photo beside a resized copy of it in Pictures, lets the test
# hooks select the suggestions and run the removal, and checks the log lines in their order and
# the fixture Trash, in both fixture layouts (parts macos and linux). Without DAZIRU_HOME the run
# hook is refused and nothing is removed (part live).
# Usage: clutter.sh <path to the VuzavoVuzeraz executable>
set -euo pipefail
script=clutter
source "$(dirname "$0")/lib.sh" "$@"

# Two PNG pictures of one scene, the second at half the size (stored uncompressed, so both pass
# the photo search's 50 kB floor).
make_photos() {
    python3 - "$1" <<'PY'
import math, struct, sys, zlib

def png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x / width, y / height))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(bytes(rows), 0)))
        out.write(chunk(b"IEND", b""))

def scene(u, v):
    r = 128 + 100 * math.sin(6 * u + 2 * v)
    g = 128 + 90 * math.cos(5 * v - 3 * u)
    b = 255 * (1 - v) * (0.5 + 0.5 * math.sin(9 * u))
    return bytes(int(max(0, min(255, c))) for c in (r, g, b))

folder = sys.argv[1]
png(folder + "/harbour.png", 480, 320, scene)
png(folder + "/harbour-small.png", 240, 160, scene)
PY
}

make_home() {
    local home="$1"
    mkdir -p "$home/Documents" "$home/Downloads" "$home/Pictures"
    head -c 2000000 /dev/urandom > "$home/Documents/report.bin"
    cp "$home/Documents/report.bin" "$home/Downloads/report.bin"
    make_photos "$home/Pictures"
}

# run <log> <line> <linger> VAR=value...: the application until the log holds the line, and the
# seconds of linger more.
run() {
    log="$1"
    local until="$2" linger="$3"
    shift 3
    sandbox "${RUN_HOME:-$work}" "$work"
    launch DAZIRU_MODULE=clutter DAZIRU_BOOT=0 DAZIRU_CLUTTER_SELECT=suggested DAZIRU_CLUTTER_ACTION=run "$@"
    await "$until"
    finish "$linger"
}

# The lines of a run that the check follows, in the order they were written.
story() {
    grep -E '^(clutter: (scan started|photo search started|[0-9]+ groups of similar|[0-9]+ items (selected|trashed)|plan |trashed )|ui: clutter|phase: clutter|test: DAZIRU_CLUTTER)' "$1"
}

# A removal on a fixture home, in the macOS layout (the fixture Trash is ~/.Trash) or in the
# Linux layout (the freedesktop Trash in ~/.local/share/Trash, with an info file per item).
removal() {
    local layout="$1" trash trash_pattern
    home="$work/home-$layout"
    make_home "$home"
    if [[ "$layout" == linux ]]; then
        mkdir -p "$home/.daziru-fixture" && echo linux > "$home/.daziru-fixture/layout"
        trash=".local/share/Trash/files" trash_pattern="\\.local/share/Trash/files"
    else
        trash=".Trash" trash_pattern="\\.Trash"
    fi
    home="$(cd "$home" && pwd -P)"
    log="$work/fixture-$layout.log"
    run "$log" "phase: clutter result" 0 DAZIRU_HOME="$home"
    patterns=(
        "clutter: scan started in $home"
        "clutter: photo search started, Photos library not included"
        "clutter: 1 groups of similar photos, 0 photos inside the Photos library \\(view only\\)"
        "clutter: 2 items selected, [0-9]+ bytes"
        "ui: clutter confirm"
        "clutter: plan \\[(duplicates|photos)\\] ~/.+ [0-9]+ bytes"
        "clutter: plan \\[(duplicates|photos)\\] ~/.+ [0-9]+ bytes"
        "phase: clutter removing 2 items"
        "clutter: trashed ~/.+ -> ~/$trash_pattern/.+"
        "clutter: trashed ~/.+ -> ~/$trash_pattern/.+"
        "clutter: 2 items trashed, 0 refused, 0 failed; moved [0-9]+ bytes to the Trash, freed 0 bytes for good"
        "phase: clutter result"
    )
    index=0
    while IFS= read -r line; do
        [[ $index -lt ${#patterns[@]} ]] || fail "an extra line: $line"
        [[ "$line" =~ ^${patterns[$index]}$ ]] || fail "line $((index + 1)) is \"$line\", not like \"${patterns[$index]}\""
        index=$((index + 1))
    done < <(story "$log" | awk '!/^clutter: [0-9]+ groups of similar/ || !seen++')
    [[ $index -eq ${#patterns[@]} ]] || fail "only $index of the ${#patterns[@]} lines"
    # (A re-check of the photo groups after the removal may report them once more.)
    # The scan's own result lines come between the start and the photo result.
    grep -qE '^clutter: .*(duplicate|large|download)' "$log" || fail "no result line of the scan"
    selected="$(grep -oE '^clutter: 2 items selected, [0-9]+' "$log" | grep -oE '[0-9]+$')"
    trashedBytes="$(grep -oE '^clutter: [0-9]+ items trashed, .*; moved [0-9]+' "$log" | grep -oE '[0-9]+$')"
    [[ "$selected" == "$trashedBytes" ]] || fail "selected $selected bytes but moved $trashedBytes to the Trash"
    trashed="$(find "$home/$trash" -mindepth 1 -maxdepth 1 | wc -l)"
    [[ "$trashed" == 2 ]] || fail "the fixture Trash holds $trashed items, not 2"
    [[ -e "$home/$trash/harbour-small.png" ]] || fail "the smaller photo is not in the Trash"
    [[ -e "$home/$trash/report.bin" ]] || fail "no copy of the report is in the Trash"
    [[ -e "$home/Pictures/harbour.png" ]] || fail "the best shot was removed"
    [[ -e "$home/Documents/report.bin" || -e "$home/Downloads/report.bin" ]] || fail "both copies were removed"
    if [[ "$layout" == linux ]]; then
        grep -qxF "Path=$home/Pictures/harbour-small.png" "$home/.local/share/Trash/info/harbour-small.png.trashinfo" ||
            fail "the smaller photo has no info file naming where it came from"
        [[ ! -e "$home/.Trash" ]] || fail "the Linux layout made a macOS Trash"
    fi
}
if part macos; then removal macos; fi
if part linux; then removal linux; fi

# The kept copy of the report is removed while the confirmation is open: the copy that was to go
# beside it stays, and the result says why; the photo still goes.
if part race; then
home="$work/home-race"
make_home "$home"
home="$(cd "$home" && pwd -P)"
log="$work/race.log"
sandbox "$home" "$work"
launch DAZIRU_MODULE=clutter DAZIRU_BOOT=0 DAZIRU_CLUTTER_SELECT=suggested DAZIRU_CLUTTER_ACTION=run DAZIRU_HOME="$home"
await "ui: clutter confirm"
rm "$home/Documents/report.bin"
await "phase: clutter result"
finish 0
expect_like "clutter: plan \\[duplicates\\] ~/Downloads/report.bin [0-9]+ bytes"
expect "clutter: REFUSED (keptCopyGone) ~/Downloads/report.bin: The copy it was kept beside is gone"
expect_like "clutter: trashed ~/Pictures/harbour-small.png -> ~/\\.Trash/.+"
expect_like "clutter: 1 items trashed, 1 refused, 0 failed; .*"
[[ -f "$home/Downloads/report.bin" ]] || fail "the last copy of the report was removed"
[[ ! -e "$home/.Trash/report.bin" ]] || fail "a copy of the report is in the Trash"
fi

if part live; then
# The same hooks on the (throwaway) real home: the run is refused and nothing moves.
home="$work/live"
make_home "$home"
home="$(cd "$home" && pwd -P)"
log="$work/live.log"
# The confirmation would be pressed 2.2 s after the refusal's line: the run goes on past that.
RUN_HOME="$home" run "$log" "test: DAZIRU_CLUTTER_ACTION=run ignored, it only works together with DAZIRU_HOME" 2.7
grep -qxF "test: DAZIRU_CLUTTER_ACTION=run ignored, it only works together with DAZIRU_HOME" "$log" ||
    fail "no ignored line"
grep -qxF "ui: clutter confirm" "$log" || fail "the confirmation did not open"
grep -q '^phase: clutter removing' "$log" && fail "a removal ran"
for file in Documents/report.bin Downloads/report.bin Pictures/harbour.png Pictures/harbour-small.png; do
    [[ -e "$home/$file" ]] || fail "$file was removed"
done
fi
echo "clutter: ok"
