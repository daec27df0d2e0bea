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

settle="${MONITOR_PANEL_SETTLE:-8}"
app_cpu_name=monitor_panel
source bench/app_cpu.sh

home="$work/home"
mkdir -p "$home/Library/Caches/com.example.app" "$home/.Trash"
head -c 200000 /dev/zero > "$home/Library/Caches/com.example.app/blob"

start "$work/rest.log" QT_QPA_PLATFORM=offscreen DAZIRU_MUTE=1
rest_pid=$pid
start "$work/panel.log" QT_QPA_PLATFORM=offscreen DAZIRU_MUTE=1 DAZIRU_THERMAL_FAKE=1 DAZIRU_MONITOR_WINDOW=1
panel_pid=$pid
sleep "$settle"
mapfile -t costs < <(measure_all "$rest_pid" "$panel_pid")

awk -v rest="${costs[0]}" -v both="${costs[1]}" -v s="$seconds" 'BEGIN {
    panel = both - rest
    printf "| case                                  | CPU in %s s | of a core\n", s
    printf "|---------------------------------------|-----------|---------\n"
    printf "| Cleanup screen at rest                | %7.2f s | %5.1f %%\n", rest, 100 * rest / s
    printf "| Cleanup at rest + monitor panel open  | %7.2f s | %5.1f %%\n", both, 100 * both / s
    printf "| the open panel alone (difference)     | %7.2f s | %5.1f %%\n", panel, 100 * panel / s
    printf "verdict: %s\n", panel < rest ? "the open panel costs less than the Cleanup screen at rest" : "the open panel costs MORE than the Cleanup screen at rest"
}'
