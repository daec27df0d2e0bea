#!/usr/bin/env bash
# What the open monitor panel costs: the application with the panel open in its test window over
# the synthetic thermal source (DAZIRU_THERMAL_FAKE=1, DAZIRU_MONITOR_WINDOW=1), beside the same
# application showing only the Cleanup screen at rest, both offscreen on one small fixture home
# and measured together as processor time (utime + stime from /proc/<pid>/stat) over the same
# window of wall time once their launch has settled. The panel's own share is the difference;
# it should stay under what the Cleanup screen costs at rest.
# Usage: bench/monitor_panel.sh [path to VuzavoVuzeraz, default the release build] [seconds, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."

app="${1:-build/release/VuzavoVuzeraz/VuzavoVuzeraz}"
seconds="${2:-10}"
settle="${MONITOR_PANEL_SETTLE:-8}"
[[ -x "$app" ]] || { echo "monitor_panel: no executable at $app (cmake --preset release && cmake --build --preset release)" >&2; exit 1; }
app="$(cd "$(dirname "$app")" && pwd)/$(basename "$app")"

work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

home="$work/home"
mkdir -p "$home/Library/Caches/com.example.app" "$home/.Trash" "$work/config" "$work/state" "$work/data" "$work/runtime"
head -c 200000 /dev/zero > "$home/Library/Caches/com.example.app/blob"
chmod 700 "$work/runtime"

ticks_per_second="$(getconf CLK_TCK)"
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

start() {
    local log="$1"
    shift
    env -i PATH="$PATH" HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
        XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen \
        DAZIRU_HOME="$home" DAZIRU_MODULE=cleanup DAZIRU_BOOT=0 DAZIRU_MUTE=1 "$@" "$app" >/dev/null 2>"$log" &
    pid=$!
    pids+=("$pid")
}

start "$work/rest.log"
rest_pid=$pid
start "$work/panel.log" DAZIRU_THERMAL_FAKE=1 DAZIRU_MONITOR_WINDOW=1
panel_pid=$pid
sleep "$settle"

rest_before="$(cpu_ticks "$rest_pid")"
panel_before="$(cpu_ticks "$panel_pid")"
sleep "$seconds"
rest_after="$(cpu_ticks "$rest_pid")"
panel_after="$(cpu_ticks "$panel_pid")"

awk -v rb="$rest_before" -v ra="$rest_after" -v pb="$panel_before" -v pa="$panel_after" -v hz="$ticks_per_second" \
    -v s="$seconds" 'BEGIN {
    rest = (ra - rb) / hz; both = (pa - pb) / hz; panel = both - rest
    printf "| case                                  | CPU in %s s | of a core\n", s
    printf "|---------------------------------------|-----------|---------\n"
    printf "| Cleanup screen at rest                | %7.2f s | %5.1f %%\n", rest, 100 * rest / s
    printf "| Cleanup at rest + monitor panel open  | %7.2f s | %5.1f %%\n", both, 100 * both / s
    printf "| the open panel alone (difference)     | %7.2f s | %5.1f %%\n", panel, 100 * panel / s
    printf "verdict: %s\n", panel < rest ? "the open panel costs less than the Cleanup screen at rest" : "the open panel costs MORE than the Cleanup screen at rest"
}'
