#!/usr/bin/env bash
# The Drives module over its sample drives, driven by its launch hooks in the real application:
# a speed test staged on the SanDisk runs to its result (with a fixture home and without one;
# neither run stores the result: a staged demo never does, and without a fixture home no hook
# run writes the settings), and a staged erase of the SD card reaches its result.
set -euo pipefail

app="$1"
work="$(mktemp -d)"
pid=""
trap '[[ -n "$pid" ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

fail() {
    echo "drives-fake: $1" >&2
    [[ -f "$work/run.log" ]] && sed 's/^/    /' "$work/run.log" >&2
    exit 1
}

# run <pattern to wait for> <home or ""> VAR=value...: starts the application, waits for a line
# matching the pattern (at most 60 s), stops it.
run() {
    local pattern="$1" home="$2"
    shift 2
    rm -rf "$work/config" "$work/state" "$work/data" "$work/runtime"
    mkdir -p "$work/home" "$work/config" "$work/state" "$work/data" "$work/runtime"
    chmod 700 "$work/runtime"
    local fixture=()
    [[ -n "$home" ]] && fixture=(DAZIRU_HOME="$home")
    env -i PATH="$PATH" HOME="$work/home" \
        XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data" \
        XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen DAZIRU_MUTE=1 \
        ASAN_OPTIONS="${ASAN_OPTIONS:-}" LSAN_OPTIONS="${LSAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
        DAZIRU_BOOT=0 DAZIRU_MODULE=drives DAZIRU_DRIVES_FAKE=1 "${fixture[@]}" "$@" "$app" 2> "$work/run.log" &
    pid=$!
    for _ in $(seq 1 600); do
        grep -qE "$pattern" "$work/run.log" 2>/dev/null && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
    grep -q 'Sanitizer' "$work/run.log" && fail "sanitizer report"
    grep -qE "$pattern" "$work/run.log" || fail "no line matching: $pattern"
    return 0
}

speed='^drives: speed test of "Extreme Pro" finished: write 388 MB/s, read 421 MB/s \(not stored\)$'
for home in "$work/home" ""; do
    run "$speed" "$home" DAZIRU_DRIVES_DEMO=result DAZIRU_DRIVES_SELECT=disk5s2
    grep -q '^voice: drives: speed test started' "$work/run.log" || fail "the test did not start"
    grep -q '^voice: drives: speed test finished' "$work/run.log" || fail "no finish line"
    grep -q '^drives: disk5s2 "Extreme Pro" usb erasable$' "$work/run.log" || fail "the sample drives were not listed"
    if grep -rqs drivesSpeedResults "$work/config"; then fail "a scripted run stored its speed result"; fi
done
echo "drives-fake: speed test on the sample drive, nothing stored"

run '^drives: erased "EOS_DIGITAL" as "EOS_DIGITAL" \(ExFAT\)$' "$work/home" \
    DAZIRU_DRIVES_DEMO=formatdone DAZIRU_DRIVES_SELECT=disk4s1
grep -q '^voice: drives: format confirmation' "$work/run.log" || fail "no confirmation step"
grep -q '^voice: drives: format finished' "$work/run.log" || fail "no finish line"
echo "drives-fake: staged erase reached its result"
