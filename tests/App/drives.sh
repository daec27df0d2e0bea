#!/usr/bin/env bash
# Starts the real application on the Drives module and checks the lines of its listing.
#   drives.sh <app>        with a fixture home: only internal entries and test images, each line
#                          well formed, the listing finished
#   drives.sh <app> live   without a fixture home, through UDisks2 on the system bus; exits 77
#                          (skipped) when the bus or the service does not answer
#   drives.sh <app> fake   the sample drives: a speed test staged on one, with and without a
#                          fixture home (neither run stores its result), and a staged erase that
#                          reaches its result
set -euo pipefail

app="$1"
mode="${2:-fixture}"
if [[ "$mode" == fake ]]; then
    exec "$(dirname "$0")/drives-fake.sh" "$app"
fi
if [[ "$mode" == live ]]; then
    if ! /usr/bin/busctl --system --timeout=5 call org.freedesktop.UDisks2 /org/freedesktop/UDisks2 \
        org.freedesktop.DBus.Peer Ping >/dev/null 2>&1; then
        echo "drives: no UDisks2 on the system bus, skipped"
        exit 77
    fi
fi

work="$(mktemp -d)"
pid=""
trap '[[ -n "$pid" ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config" "$work/state" "$work/data" "$work/runtime"
chmod 700 "$work/runtime"
fixture=()
[[ "$mode" == fixture ]] && fixture=(DAZIRU_HOME="$work/home")
log="$work/drives.log"
env -i PATH="$PATH" HOME="$work/home" \
    XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data" \
    XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}" LSAN_OPTIONS="${LSAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
    DAZIRU_BOOT=0 DAZIRU_MODULE=drives "${fixture[@]}" "$app" 2> "$log" &
pid=$!
for _ in $(seq 1 600); do
    grep -qE '^drives: (listed [0-9]+|listing failed: )' "$log" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=""

fail() {
    echo "drives: $1" >&2
    sed 's/^/    /' "$log" >&2
    exit 1
}
grep -q 'Sanitizer' "$log" && fail "sanitizer report"
if ! grep -qE '^drives: listed [0-9]+$' "$log"; then
    # A machine without lsblk or sysfs (a bare container) cannot list; that is said, not hidden.
    grep -qE '^drives: listing failed: .+' "$log" || fail "the listing did not finish"
    [[ "$mode" == live ]] && fail "the live listing failed"
    echo "drives: $(grep '^drives: listing failed' "$log")"
    exit 0
fi
reasons='internal|boot|network|workspaceImage|unmountedImage|hostsDiskImage|timeMachine|checkFailed|erasable'
connections='builtIn|usb|thunderbolt|sdCard|diskImage|network|other'
lines="$(grep '^drives: ' "$log" | grep -v -e '^drives: listed ' -e '^drives: no UDisks2 ' || true)"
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
