# What the scripts that start the real application share. Each sources it right after
# `set -euo pipefail`, with `script` set to the word its lines begin with:
#     script=clutter; source "$(dirname "$0")/lib.sh" "$@"
# The first argument is the executable (`app`). `work` is a private folder, removed at exit with
# the application (`pid`) and the processes listed in `also_kill` ended if still running then.
# `log` names the log that fail, expect, expect_like and refuse read unless they are given
# another as their second argument.
#
# A run ends as soon as the line it waits for is written: launch, await (or await_like), finish;
# run_until does the three. The waits' limits are generous on purpose: a sanitizer build on two
# busy cores is slow, and a limit only matters for a run that fails anyway.

app="$1"
work="$(mktemp -d)"
# part <name>: whether the script runs the part of that name. A script of several independent
# parts runs them all, or only the one DAZIRU_TEST_PART names, so that CTest can run each as an
# entry of its own.
part() {
    [[ -z "${DAZIRU_TEST_PART:-}" || "$DAZIRU_TEST_PART" == "$1" ]] || return 1
    part_found=1
}
part_found=""
pid=""
log=""
also_kill=()
# Under `set -e` a failing command here would turn a passed run into a failed one: a process may
# have gone already, a file vanish while the folder is removed.
at_exit() {
    local status=$?
    if [[ -n "$pid" ]]; then kill -KILL "$pid" 2>/dev/null || true; fi
    local other
    for other in "${also_kill[@]}"; do kill "$other" 2>/dev/null || true; done
    chmod -R u+rwX "$work" 2>/dev/null || true
    rm -rf "$work" 2>/dev/null || true
    # An entry whose part the script does not have would pass having checked nothing.
    if [[ $status -eq 0 && -n "${DAZIRU_TEST_PART:-}" && -z "$part_found" ]]; then
        echo "$script: no part named $DAZIRU_TEST_PART" >&2
        exit 1
    fi
}
trap at_exit EXIT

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
# elf <file> <bytes>: a program or library as a linker leaves it: an ELF header, zeros after it.
elf() { mkdir -p "$(dirname "$1")"; { printf '\177ELF\002\001\001\000'; head -c "$2" /dev/zero; } > "$1"; }
# appimage <file> <bytes> [type]: an AppImage of type 2 (or 1): an ELF header carrying "AI" and the
# type at byte 8, zeros after it.
appimage() { mkdir -p "$(dirname "$1")"; { printf '\177ELF\002\001\001\000AI\00'"${3:-2}"; head -c "$2" /dev/zero; } > "$1"; }

# contents: every file and link below $home (a link by where it leads, a file by a digest of its
# bytes), the Trash and the fixture marker left out. One md5sum reads every file: a process per
# file is slow on a loaded machine.
contents() { (cd "$home" && {
    find . -path ./.local/share/Trash -prune -o -path ./.daziru-fixture -prune -o -type l -printf '%p -> %l\n'
    find . -path ./.local/share/Trash -prune -o -path ./.daziru-fixture -prune -o -type f -print0 |
        xargs -0r md5sum | sed -E 's/^([0-9a-f]{32})  (.*)$/\2 \1/'
} | LC_ALL=C sort); }
# check_gone <expected list>: against $before, the home lost exactly these and changed nothing else.
check_gone() {
    local after
    after="$(contents)"
    [[ "$(diff <(echo "$before") <(echo "$after") | sed -n 's/^< \([^ ]*\) .*/\1/p')" == "$1" ]] ||
        fail "the home changed otherwise:
$(diff <(echo "$before") <(echo "$after"))" "$log"
    [[ -z "$(diff <(echo "$before") <(echo "$after") | grep "^>")" ]] || fail "the run changed files it kept: $(diff <(echo "$before") <(echo "$after") | grep "^>")" "$log"
}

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

# launch VAR=value...: starts "${sandbox[@]}" VAR=value... "$app" in the background (`pid`), after
# the words of the array `as` if set (another user); its error stream goes to $log. With `stamped`
# set, $log.timed receives the same lines, each after the seconds since the start.
stamper=""
launch() {
    : > "$log"
    if [[ -n "${stamped:-}" ]]; then
        : > "$log.timed"
        local to
        exec {to}> >(
            begin=${EPOCHREALTIME//[.,]/}
            while IFS= read -r line; do
                now=${EPOCHREALTIME//[.,]/}
                printf '%s\n' "$line" >> "$log"
                printf '%d.%06d %s\n' $(((now - begin) / 1000000)) $(((now - begin) % 1000000)) "$line" >> "$log.timed"
            done)
        stamper=$!
        "${as[@]}" "${sandbox[@]}" "$@" "$app" 2>&"$to" &
        pid=$!
        exec {to}>&-
    else
        "${as[@]}" "${sandbox[@]}" "$@" "$app" 2> "$log" &
        pid=$!
    fi
}

# wait_until <seconds> <command...>: runs the command every 0.1 s until it succeeds (status 0),
# the application (if `pid` names one) has ended or the seconds have passed; the command's status
# is returned.
wait_until() {
    local limit=$((SECONDS + $1))
    shift
    until "$@" 2>/dev/null; do
        if [[ -n "$pid" ]] && ! kill -0 "$pid" 2>/dev/null; then
            # Its last lines may still be on their way through the stamper.
            if [[ -n "$stamper" ]]; then wait "$stamper" || true; stamper=""; fi
            "$@" 2>/dev/null
            return
        fi
        ((SECONDS < limit)) || return 1
        sleep 0.1
    done
}

# await <line> [seconds] / await_like <pattern> [seconds]: waits until $log holds the line (a line
# matching the pattern); fails if the application ends or the seconds (60 by default) pass first.
await() { wait_until "${2:-60}" grep -qxF -- "$1" "$log" || fail "no line \"$1\" ($(ended_or_waited "${2:-60}"))"; }
await_like() { wait_until "${2:-60}" grep -qE -- "$1" "$log" || fail "no line like \"$1\" ($(ended_or_waited "${2:-60}"))"; }
ended_or_waited() { if kill -0 "$pid" 2>/dev/null; then echo "waited $1 s"; else echo "the application ended"; fi; }

# finish [linger]: lets the application go on for the seconds, ends it (SIGTERM; a background
# job ignores SIGINT) and fails on a status other than that of the signal or of a quit by itself,
# and on a sanitizer report in $log.
finish() {
    sleep "${1:-0}"
    kill -TERM "$pid" 2>/dev/null || true
    local status=0
    wait "$pid" 2>/dev/null || status=$?
    pid=""
    if [[ -n "$stamper" ]]; then
        wait "$stamper" || true
        stamper=""
    fi
    no_sanitizer_report
    [[ $status -eq 0 || $status -eq 143 ]] || fail "exit status $status"
}

# run_until <seconds> <line> VAR=value...: launch, await the line, finish: a run that ends as soon
# as its last line is written.
run_until() {
    local seconds="$1" line="$2"
    shift 2
    launch "$@"
    await "$line" "$seconds"
    finish
}
