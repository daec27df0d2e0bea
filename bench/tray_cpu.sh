#!/usr/bin/env bash
# What the tray item costs at rest: the application with its window closed, living in a tray
# (a tray host of our own on a private session bus that fetches every picture the item announces,
# as a panel does) on an Xvfb screen. Processor time of the application, the host and the X
# server over the measured seconds, as percent of one core.
# Usage: bench/tray_cpu.sh <VuzavoVuzeraz> <VuzavoVuzerazTrayTestHost> [seconds, default 20]
# Needs: Xvfb, dbus-daemon.
set -euo pipefail

app="$1"
host="$2"
seconds="${3:-20}"
work="$(mktemp -d)"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/../scripts/xvfb.sh"
start_xvfb 1600x1000x24 || { echo "tray_cpu: Xvfb did not start" >&2; exit 1; }
display="$xvfb_display"
xserver="$xvfb_pid"
pids+=("$xserver")

started="$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --address="unix:path=$work/bus")"
bus="$(echo "$started" | sed -n 1p)"
pids+=("$(echo "$started" | sed -n 2p)")
DBUS_SESSION_BUS_ADDRESS="$bus" "$host" > "$work/host.log" 2>&1 &
tray=$!
pids+=("$tray")
sleep 1

mkdir -p "$work/home" "$work/config" "$work/state" "$work/data" "$work/cache" "$work/runtime"
chmod 700 "$work/runtime"
env -i PATH="$PATH" HOME="$work/home" DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS="$bus" QT_QPA_PLATFORM=xcb \
    XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data" \
    XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime" \
    DAZIRU_BOOT=0 DAZIRU_MUTE=1 DAZIRU_CLOSE_WINDOW_AFTER=2 "$app" > /dev/null 2> "$work/app.log" &
application=$!
pids+=("$application")
# The window closes after 2 s; what a start leaves running (fonts, first samples) settles meanwhile.
sleep 8
kill -0 "$application" 2>/dev/null || { echo "tray_cpu: the application ended" >&2; cat "$work/app.log" >&2; exit 1; }
grep -q '^host: item ' "$work/host.log" || echo "tray_cpu: the application's item never reached the host" >&2

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
declare -A before
for pid in "$application" "$tray" "$xserver"; do before[$pid]=$(ticks "$pid"); done
sleep "$seconds"
hz=$(getconf CLK_TCK)
total=0
for entry in "application:$application" "tray host:$tray" "X server:$xserver"; do
    name="${entry%%:*}"
    pid="${entry##*:}"
    used=$(($(ticks "$pid") - before[$pid]))
    total=$((total + used))
    awk -v n="$name" -v u="$used" -v h="$hz" -v s="$seconds" 'BEGIN { printf "| %-12s | %6.2f %% of a core |\n", n, 100 * u / h / s }'
done
awk -v u="$total" -v h="$hz" -v s="$seconds" 'BEGIN { printf "| %-12s | %6.2f %% of a core |\n", "together", 100 * u / h / s }'
echo "pictures the host fetched: $(grep -c '^host: icon' "$work/host.log")"
