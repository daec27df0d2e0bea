#!/usr/bin/env bash
# Starts the real application on the Drives module and checks the lines of its listing.
#   drives.sh <app>        with a fixture home: only internal entries and test images, each line
#                          well formed, the listing finished
#   drives.sh <app> live   without a fixture home, through UDisks2 on the system bus; exits 77
#                          (skipped) when the bus or the service does not answer or the service
#                          knows no block device, fails when the service answers but the listing
#                          fell back to lsblk or the watcher to the mount table
#   drives.sh <app> fake   the sample drives: a speed test staged on one, with and without a
#                          fixture home (neither run stores its result), and a staged erase that
#                          reaches its result
set -euo pipefail

mode="${2:-fixture}"
if [[ "$mode" == live ]]; then
    if ! /usr/bin/busctl --system --timeout=5 call org.freedesktop.UDisks2 /org/freedesktop/UDisks2 \
        org.freedesktop.DBus.Peer Ping >/dev/null 2>&1; then
        echo "drives: no UDisks2 on the system bus, skipped"
        exit 77
    fi
    # A service without the udev database (udisksd in a container without udevd) knows no block
    # device: the listing would be empty and check nothing.
    if ! /usr/bin/busctl --system --timeout=5 call org.freedesktop.UDisks2 /org/freedesktop/UDisks2 \
        org.freedesktop.DBus.ObjectManager GetManagedObjects 2>/dev/null | grep -q 'org\.freedesktop\.UDisks2\.Block'; then
        echo "drives: UDisks2 on the system bus knows no block device (no udev?), skipped"
        exit 77
    fi
fi

script=drives
source "$(dirname "$0")/lib.sh" "$@"
log="$work/drives.log"

# run <pattern> <fixture home or ""> [VAR=value...]: starts the application on the Drives module
# in fresh settings folders, waits for a line matching the pattern, stops it.
run() {
    local pattern="$1" home="$2"
    shift 2
    rm -rf "$work/config" "$work/state" "$work/data" "$work/runtime"
    mkdir -p "$work/home"
    sandbox "$work/home"
    local fixture=()
    [[ -n "$home" ]] && fixture=(DAZIRU_HOME="$home")
    launch DAZIRU_MUTE=1 DAZIRU_BOOT=0 DAZIRU_MODULE=drives "${fixture[@]}" "$@"
    await_like "$pattern"
    finish
}

if [[ "$mode" == fake ]]; then
    # A staged demo never stores its result, and without a fixture home no scripted run does.
    speed='^drives: speed test of "Extreme Pro" finished: write 388 MB/s, read 421 MB/s \(not stored\)$'
    for home in "$work/home" ""; do
        run "$speed" "$home" DAZIRU_DRIVES_FAKE=1 DAZIRU_DRIVES_DEMO=result DAZIRU_DRIVES_SELECT=disk5s2
        grep -qE "$speed" "$log" || fail "the staged speed test did not finish"
        grep -q '^voice: drives: speed test started' "$log" || fail "the test did not start"
        grep -q '^voice: drives: speed test finished' "$log" || fail "no finish line"
        grep -q '^drives: disk5s2 "Extreme Pro" usb erasable$' "$log" || fail "the sample drives were not listed"
        if grep -rqs drivesSpeedResults "$work/config"; then fail "a scripted run stored its speed result"; fi
    done
    erased='^drives: erased "EOS_DIGITAL" as "EOS_DIGITAL" \(ExFAT\)$'
    run "$erased" "$work/home" DAZIRU_DRIVES_FAKE=1 DAZIRU_DRIVES_DEMO=formatdone DAZIRU_DRIVES_SELECT=disk4s1
    grep -qE "$erased" "$log" || fail "the staged erase did not reach its result"
    grep -q '^voice: drives: format confirmation' "$log" || fail "no confirmation step"
    grep -q '^voice: drives: format finished' "$log" || fail "no finish line"
    # A named drive that is not listed stops the whole scripted run: nothing else is staged.
    refused='^drives: DAZIRU_DRIVES_SELECT names no listed drive \("disk9s9"\), so the scripted run does nothing$'
    run "$refused" "$work/home" DAZIRU_DRIVES_FAKE=1 DAZIRU_DRIVES_DEMO=formatdone DAZIRU_DRIVES_SELECT=disk9s9
    grep -qE "$refused" "$log" || fail "an unknown DAZIRU_DRIVES_SELECT was not refused"
    if grep -q -e '^drives: erased ' -e '^voice: drives: format confirmation' "$log"; then
        fail "an erase was staged on a drive nobody named"
    fi
    echo "drives: staged speed test and erase on the sample drives, unknown selection refused"
    exit 0
fi

home=""
[[ "$mode" == fixture ]] && home="$work/home"
run '^drives: (listed [0-9]+|listing failed: )' "$home"
if ! grep -qE '^drives: listed [0-9]+$' "$log"; then
    # A machine without lsblk or sysfs (a bare container) cannot list; that is said, not hidden.
    grep -qE '^drives: listing failed: .+' "$log" || fail "the listing did not finish"
    [[ "$mode" == live ]] && fail "the live listing failed"
    echo "drives: $(grep '^drives: listing failed' "$log")"
    exit 0
fi
reasons='internal|boot|systemMount|network|workspaceImage|unmountedImage|hostsDiskImage|timeMachine|noService|checkFailed|erasable|not-erasable'
connections='builtIn|usb|thunderbolt|sdCard|diskImage|network|other'
# UDisks2 answered above: a listing that fell back to lsblk did not check what it names, and a
# watcher on the mount table misses what the service changes.
if [[ "$mode" == live ]] && grep -q '^drives: no UDisks2' "$log"; then
    fail "UDisks2 is on the system bus but the module did not use it: $(grep '^drives: no UDisks2' "$log")"
fi
lines="$(grep '^drives: ' "$log" | grep -v -e '^drives: listed ' -e '^drives: no UDisks2' || true)"
count=0
while IFS= read -r line; do
    [[ -z "$line" ]] && continue
    count=$((count + 1))
    [[ "$line" =~ ^drives:\ [A-Za-z0-9_.-]+\ \".*\"\ ($connections)\ ($reasons)$ ]] || fail "malformed line: $line"
    if [[ "$mode" == fixture ]]; then
        # A fixture home shows internal entries and test images only.
        [[ "$line" =~ \ builtIn\ ($reasons)$ || "$line" =~ ZIVURIZEDO.*\ diskImage\  ]] ||
            fail "an external drive listed under a fixture home: $line"
    fi
done <<< "$lines"
grep -qE "^drives: listed $count$" "$log" || fail "the count does not match the lines"
echo "drives: $count lines checked ($mode)"
