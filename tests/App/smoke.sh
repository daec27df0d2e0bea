#!/usr/bin/env bash
# Starts the real application on a fixture home, lets it scan, select, confirm and clean by
# itself, and checks what it logged and what landed in the fixture Trash, in both fixture
# layouts. The error stream goes to /dev/null, as from a desktop launcher, so the log file is
# checked as well. Each layout is a part of its own.
# Usage: smoke.sh <path to the VuzavoVuzeraz executable>
set -euo pipefail
script=smoke
source "$(dirname "$0")/lib.sh" "$@"

# clean <layout>: a scripted clean of a fixture home laid out as macOS (~/Library/Caches, the
# fixture Trash ~/.Trash) or as Linux (~/.cache, the freedesktop Trash in ~/.local/share/Trash).
clean() {
    local layout="$1" caches trash
    home="$work/home-$layout"
    if [[ "$layout" == linux ]]; then
        caches=".cache" trash=".local/share/Trash/files"
        mkdir -p "$home/.daziru-fixture" && echo linux > "$home/.daziru-fixture/layout"
    else
        caches="Library/Caches" trash=".Trash"
    fi
    blob "$home/$caches/com.example.junk/cache.db" 200000
    blob "$home/$caches/com.example.keep/cache.db" 50000
    blob "$home/.cache/huggingface/hub/models--tiny/weights.bin" 80000
    sandbox "$work"
    rm -f "$work/state/VuzavoVuzeraz/VuzavoVuzeraz.log"
    home="$(cd "$home" && pwd -P)"

    status=0
    "${sandbox[@]}" DAZIRU_HOME="$home" DAZIRU_AUTOSCAN=1 DAZIRU_AUTOCLEAN=1 DAZIRU_SELECT="caches=junk,huggingface" \
        DAZIRU_AUTOQUIT=0.2 DAZIRU_BOOT=0 \
        timeout 60 "$app" 2>/dev/null || status=$?

    log="$work/state/VuzavoVuzeraz/VuzavoVuzeraz.log"
    [[ -f "$log" ]] || fail "no log file at $log (exit status $status)"
    [[ $status -eq 0 ]] || fail "exit status $status"
    no_sanitizer_report

    expect_like '---- [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z VuzavoVuzeraz started'
    if [[ "$layout" == linux ]]; then
        expect "sandbox: fixture home $home (Linux layout)"
    else
        expect "sandbox: fixture home $home"
    fi
    expect "phase: scanning"
    expect "phase: done"
    expect "phase: cleaning"
    expect "clean: trashed $home/$caches/com.example.junk -> $home/$trash/com.example.junk"
    expect "clean: trashed $home/.cache/huggingface/hub/models--tiny -> $home/$trash/models--tiny"
    expect_like 'clean: 2 items removed, 0 failed; moved [0-9]+ bytes to the Trash, freed 0 bytes for good'
    expect "phase: clean"
    # Every line of the flow finds its clips (this machine may have no output device to play them on).
    clip() { expect_like "voice: $1 -> $2_[0-9]+\.wav( did not start)?"; }
    expect_like 'voice: launch -> (boot_[0-9]+\.wav( did not start)?|skipped, still speaking)'
    clip "scan started" scan
    clip "scan finished" found
    clip "cleaning started" clean
    clip "cleaning finished" done
    clip "quit" goodbye
    grep -q 'no clip in group' "$log" && fail "a line without clips"
    # Every text the screens ask for has an entry (an empty key too).
    grep -q '^ui: no text for key' "$log" && fail "a text without an entry"

    # The phases come in order, once each.
    order="$(grep -E '^phase: ' "$log" | tr '\n' ' ')"
    [[ "$order" == "phase: scanning phase: done phase: cleaning phase: clean " ]] || fail "phases: $order"

    [[ -f "$home/$trash/com.example.junk/cache.db" ]] || fail "the selected cache is not in the fixture Trash"
    [[ -f "$home/$trash/models--tiny/weights.bin" ]] || fail "the selected model is not in the fixture Trash"
    [[ -f "$home/$caches/com.example.keep/cache.db" ]] || fail "an unselected cache was removed"
    [[ ! -e "$home/$caches/com.example.junk" ]] || fail "the selected cache is still in place"
    [[ "$(ls -A "$home/$trash" | wc -l)" -eq 2 ]] || fail "the fixture Trash holds more than the two selected items"
    if [[ "$layout" == linux ]]; then
        [[ -f "$home/.local/share/Trash/info/com.example.junk.trashinfo" ]] || fail "the cache has no info file"
        [[ ! -e "$home/.Trash" ]] || fail "the Linux layout made a macOS Trash"
        [[ ! -e "$work/data/Trash" ]] || fail "something went to the real Trash"
    fi
}

if part macos; then clean macos; fi
if part linux; then clean linux; fi
echo "smoke: ok"
