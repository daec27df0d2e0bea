# Sourced by the benchmarks that measure the running application's processor time
# (bench/effects_cpu.sh, bench/monitor_panel.sh, bench/rest_after_action.sh): the executable, a
# work folder removed at exit together with every process started, and the helpers that launch
# and measure.
# Before sourcing, set `app_cpu_name` (the benchmark's name for its messages); afterwards `app`
# is the executable (the first argument, default the release build), `seconds` the measuring
# window (the second argument, default 10 s) and `work` the work folder.

app="${1:-build/release/VuzavoVuzeraz/VuzavoVuzeraz}"
seconds="${2:-10}"
[[ -x "$app" ]] || { echo "$app_cpu_name: no executable at $app (cmake --preset release && cmake --build --preset release)" >&2; exit 1; }
app="$(cd "$(dirname "$app")" && pwd)/$(basename "$app")"

work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/config" "$work/state" "$work/data" "$work/runtime"
chmod 700 "$work/runtime"

# cache_home <folder>: a fixture home with a few hundred files in the places the Cleanup scan
# looks at (40 applications' caches and logs).
cache_home() {
    local i j
    for i in $(seq 1 40); do
        mkdir -p "$1/Library/Caches/com.example.app$i" "$1/Library/Logs/app$i"
        for j in 1 2 3 4 5; do
            head -c $((i * 1000 + j)) /dev/zero > "$1/Library/Caches/com.example.app$i/blob$j"
            head -c $((j * 300)) /dev/zero > "$1/Library/Logs/app$i/log$j.log"
        done
    done
}

ticks_per_second="$(getconf CLK_TCK)"
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# start <log file> <extra environment...>: starts the application on the fixture home $home with
# the Cleanup screen and nothing else of the caller's environment; its pid lands in $pid. With
# `app_cpu_pin` set (a taskset list), the application runs pinned to those CPUs. With
# `app_cpu_home_inside` set, the fixture home is also the process's home, with the XDG folders in
# their usual places inside it, as a user's are (so the icon theme reads the home's
# ~/.local/share/icons, for one); otherwise the home and XDG folders are the work folder's.
start() {
    local log="$1"
    shift
    : >"$log"
    local pin=()
    [[ -n "${app_cpu_pin:-}" ]] && pin=(taskset -c "$app_cpu_pin")
    local homes=(HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data")
    [[ -n "${app_cpu_home_inside:-}" ]] &&
        homes=(HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
            XDG_STATE_HOME="$home/.local/state" XDG_DATA_HOME="$home/.local/share")
    env -i PATH="$PATH" "${homes[@]}" XDG_RUNTIME_DIR="$work/runtime" \
        DAZIRU_HOME="$home" DAZIRU_MODULE=cleanup DAZIRU_BOOT=0 "$@" "${pin[@]}" "$app" >/dev/null 2>"$log" &
    pid=$!
    pids+=("$pid")
}

# measure <pid> <seconds>: processor seconds used over that many seconds of wall time.
measure() {
    local before after
    before="$(cpu_ticks "$1")"
    sleep "$2"
    after="$(cpu_ticks "$1")"
    awk -v a="$before" -v b="$after" -v hz="$ticks_per_second" 'BEGIN { printf "%.2f", (b - a) / hz }'
}

stop() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# measure_all <pid...>: processor seconds of each over the same $seconds of wall time, one a line.
measure_all() {
    local before=() pid i=0
    for pid in "$@"; do before+=("$(cpu_ticks "$pid")"); done
    sleep "$seconds"
    for pid in "$@"; do
        awk -v a="${before[$i]}" -v b="$(cpu_ticks "$pid")" -v hz="$ticks_per_second" 'BEGIN { printf "%.2f\n", (b - a) / hz }'
        i=$((i + 1))
    done
}

# median <values...>: the middle value, or the mean of the two middle ones to as many figures as
# the values have (a millisecond's worth is not rounded to nothing).
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4g\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# add_pair <other seconds> <Cleanup seconds>: records one pair of a screen measured beside a fresh
# Cleanup start in the caller's `pair_others`, `pair_cleanups`, `pair_ratios` and `pair_text`.
add_pair() {
    pair_others+=("$1")
    pair_cleanups+=("$2")
    pair_ratios+=("$(awk -v o="$1" -v c="$2" 'BEGIN { printf "%.3f", (c > 0 ? o / c : 0) }')")
    pair_text+=" $1/$2"
}
