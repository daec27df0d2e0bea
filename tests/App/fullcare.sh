#!/usr/bin/env bash
# Starts the real application on Full Care over a fixture home whose Cleanup junk is preselected,
# lets the hooks scan, confirm and run, and checks the log lines in order and the junk in the
# fixture Trash; then the same hook without a fixture home, on a throwaway real home: the run is
# refused and every file stays where it was.
# Usage: fullcare.sh <path to the VuzavoVuzeraz executable>
set -euo pipefail

app="$1"
work="$(mktemp -d)"
pid=""
trap '[[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT

blob() { mkdir -p "$(dirname "$1")"; head -c "$2" /dev/zero > "$1"; }

fail() {
    echo "fullcare: $2" >&2
    sed 's/^/    /' "$1" >&2
    exit 1
}

# Runs the application until the log holds the line (or 90 seconds pass), then `linger` seconds
# more, and stops it.
run() {
    local log="$1" until="$2" linger="$3"
    shift 3
    mkdir -p "$work/config" "$work/state" "$work/data" "$work/cache" "$work/runtime"
    chmod 700 "$work/runtime"
    env -i PATH="$PATH" HOME="${RUN_HOME:-$work}" \
        XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data" \
        XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen \
        ASAN_OPTIONS="${ASAN_OPTIONS:-}" LSAN_OPTIONS="${LSAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
        DAZIRU_BOOT=0 DAZIRU_FULLCARE=run "$@" "$app" 2>"$log" &
    pid=$!
    for _ in $(seq 1 180); do
        grep -qxF -- "$until" "$log" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.5
    done
    sleep "$linger"
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" || true
    pid=""
    grep -q 'Sanitizer' "$log" && fail "$log" "sanitizer report"
    grep -qxF -- "$until" "$log" || fail "$log" "missing line: $until"
}

# A run on a fixture home: the preselected caches and logs go to the fixture Trash.
home="$work/home"
blob "$home/Library/Caches/com.example.junk/cache.db" 200000
blob "$home/Library/Logs/old.log" 30000
blob "$home/Documents/keep.txt" 1000
home="$(cd "$home" && pwd -P)"
log="$work/fixture.log"
run "$log" "fullcare: done" 0.5 DAZIRU_HOME="$home"

story="$(grep -E '^fullcare: ' "$log" | grep -v -- ' -> ' | tr '\n' '|')"
# Sizes are the allocated bytes, as the Cleanup scan counts them.
expected='^fullcare: scanning\|fullcare: result\|fullcare: confirm\|fullcare: running\|'
expected+='fullcare: cleanup freed [1-9][0-9]+ bytes, 0 failed\|fullcare: done\|$'
[[ "$story" =~ $expected ]] || fail "$log" "lines out of order: $story"
# One finding per contributor, between the scanning and the result lines.
findings="$(sed -n '/^fullcare: scanning$/,/^fullcare: result$/p' "$log" | grep -cE '^fullcare: [a-zA-Z]+ -> ')"
[[ "$findings" == 6 ]] || fail "$log" "$findings findings instead of 6"
grep -qxE 'fullcare: cleanup -> bytes\([1-9][0-9]+\)' "$log" || fail "$log" "no cleanup finding"
[[ -f "$home/.Trash/com.example.junk/cache.db" ]] || fail "$log" "the cache is not in the fixture Trash"
[[ -f "$home/.Trash/old.log" ]] || fail "$log" "the log is not in the fixture Trash"
[[ -f "$home/Documents/keep.txt" ]] || fail "$log" "a document was removed"

# The run hook on the (throwaway) real home: refused, nothing moves.
home="$work/live"
blob "$home/.cache/com.example.junk/cache.db" 200000
blob "$home/.xsession-errors" 30000
home="$(cd "$home" && pwd -P)"
log="$work/live.log"
RUN_HOME="$home" run "$log" "test: DAZIRU_FULLCARE=run ignored, it only works together with DAZIRU_HOME" 3
grep -qxF "fullcare: confirm" "$log" || fail "$log" "the confirmation did not open"
grep -qxF "fullcare: running" "$log" && fail "$log" "the run started"
for file in .cache/com.example.junk/cache.db .xsession-errors; do
    [[ -f "$home/$file" ]] || fail "$log" "$file was removed"
done
echo "fullcare: ok"
