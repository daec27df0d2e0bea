# What the scripts that start the real application share. Each sources it right after
# `set -euo pipefail`, with `script` set to the word its lines begin with:
#     script=clutter; source "$(dirname "$0")/lib.sh" "$@"
# The first argument is the executable (`app`). `work` is a private folder, removed at exit with
# the application (`pid`) still running then. `log` names the log that fail, expect, expect_like
# and refuse read unless they are given another as their second argument.

app="$1"
work="$(mktemp -d)"
pid=""
log=""
trap '[[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null; chmod -R u+rwX "$work" 2>/dev/null; rm -rf "$work"' EXIT

# fail <message> [log]: the message, the log indented below it, exit status 1.
fail() {
    echo "$script: $1" >&2
    local file="${2:-$log}"
    if [[ -n "$file" && -f "$file" ]]; then sed 's/^/    /' "$file" >&2; fi
    exit 1
}
expect() { grep -qxF -- "$1" "${2:-$log}" || fail "missing line: $1" "${2:-$log}"; }
expect_like() { grep -qxE -- "$1" "${2:-$log}" || fail "missing line like: $1" "${2:-$log}"; }
refuse() { ! grep -qxF -- "$1" "${2:-$log}" || fail "unexpected line: $1" "${2:-$log}"; }
no_sanitizer_report() { ! grep -q 'Sanitizer' "${1:-$log}" || fail "sanitizer report" "${1:-$log}"; }

# blob <file> <bytes>: a file of zeros, its folders made.
blob() { mkdir -p "$(dirname "$1")"; head -c "$2" /dev/zero > "$1"; }

# sandbox [home] [folder]: sets `sandbox` to the start of a command line that runs a program in
# a clean environment: PATH, HOME (default $work/home-live), the XDG folders below the folder
# (default $work, made here; the runtime folder private), Qt offscreen and the sanitizer options.
# Variables and the program follow: "${sandbox[@]}" DAZIRU_BOOT=0 "$app".
sandbox() {
    local home="${1:-$work/home-live}" folder="${2:-$work}"
    mkdir -p "$folder/config" "$folder/state" "$folder/data" "$folder/cache" "$folder/runtime"
    chmod 700 "$folder/runtime"
    sandbox=(env -i PATH="$PATH" HOME="$home"
        XDG_CONFIG_HOME="$folder/config" XDG_STATE_HOME="$folder/state" XDG_DATA_HOME="$folder/data"
        XDG_CACHE_HOME="$folder/cache" XDG_RUNTIME_DIR="$folder/runtime" QT_QPA_PLATFORM=offscreen
        ASAN_OPTIONS="${ASAN_OPTIONS:-}" LSAN_OPTIONS="${LSAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}")
}

# await <line> [tries]: waits until $log holds the line, the application (pid) has ended, or the
# tries (0.1 s each, 400 by default) are used up. await_like does the same for a pattern.
await() { wait_for -qxF "$1" "${2:-400}"; }
await_like() { wait_for -qE "$1" "${2:-400}"; }
wait_for() {
    for _ in $(seq 1 "$3"); do
        grep "$1" -- "$2" "$log" 2>/dev/null && return 0
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
}

# finish [linger]: lets the application go on for the seconds, ends it (SIGTERM; a background
# job ignores SIGINT) and fails on a sanitizer report in $log.
finish() {
    sleep "${1:-0}"
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
    no_sanitizer_report
}
