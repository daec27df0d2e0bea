#!/usr/bin/env bash
# The monitor's detail window of the real application driven by its launch hooks, offscreen: it
# opens on the battery page at ten minutes without storing its frame, steps through the seven
# sections 3 s apart, closes on the Escape hook, and keeps the default range for a range that is
# no positive number.
# Usage: detail.sh <path to the VuzavoVuzeraz executable>
set -euo pipefail
script=detail
source "$(dirname "$0")/lib.sh" "$@"

# start <name> VAR=value...: the application in a clean environment of its own; its error stream,
# each line stamped with the seconds since start, goes to $work/<name>.log.
start() {
    local name="$1"
    shift
    sandbox "$work/$name/home" "$work/$name"
    mkdir -p "$work/$name/home"
    log="$work/$name.log"
    stamped=1 launch DAZIRU_BOOT=0 DAZIRU_MUTE=1 "$@" > /dev/null
}

# The battery page at ten minutes, closed by the Escape hook: no frame is stored.
start battery DAZIRU_MONITOR_DETAIL=battery DAZIRU_MONITOR_DETAIL_RANGE=600 DAZIRU_MONITOR_DETAIL_ESC=0.5
await "monitor detail: closed"
finish 0.3 # a frame would be stored right after that line (checked below): a moment for it to land
expect "monitor detail: show battery"
expect "monitor detail: esc"
esc=$(grep -nxF "monitor detail: esc" "$log" | cut -d: -f1)
closed=$(grep -nxF "monitor detail: closed" "$log" | cut -d: -f1)
((esc < closed)) || fail "the Escape line comes after the close"
refuse "monitor detail: range 600 is no positive number; the default range stays"
defaults="$work/battery/config/VuzavoVuzeraz/defaults.json"
if [[ -f "$defaults" ]] && grep -q '"MonitorDetail"' "$defaults"; then fail "a scripted run stored the window's frame"; fi

# The cycle: seven "detail: " lines, cpu to battery, about 3 s apart, the first about 1 s in.
start cycle DAZIRU_MONITOR_DETAIL=memory DAZIRU_MONITOR_DETAIL_CYCLE=1
await "detail: battery"
finish
expect "monitor detail: show memory"
mapfile -t cycled < <(grep -E '^detail: ' "$log")
[[ "${cycled[*]}" == "detail: cpu detail: memory detail: disk detail: network detail: temperature detail: gpu detail: battery" ]] ||
    fail "the cycle ran: ${cycled[*]}"
mapfile -t times < <(grep -E '^[0-9.]+ detail: ' "$log.timed" | cut -d' ' -f1)
for ((i = 1; i < ${#times[@]}; i++)); do
    awk -v a="${times[i]}" -v b="${times[i-1]}" 'BEGIN { exit !(a - b > 2.5 && a - b < 6) }' ||
        fail "the cycle's steps are $(awk -v a="${times[i]}" -v b="${times[i-1]}" 'BEGIN { print a - b }') s apart"
done

# A range that is no positive number opens the default range, with one line.
for value in 0 -1 nan inf; do
    start "range$value" DAZIRU_MONITOR_DETAIL=disk DAZIRU_MONITOR_DETAIL_RANGE="$value" DAZIRU_MONITOR_DETAIL_ESC=0
    await "monitor detail: closed"
    finish
    expect "monitor detail: range $value is no positive number; the default range stays"
    expect "monitor detail: show disk"
    [[ $(grep -c '^monitor detail: range' "$log") == 1 ]] || fail "range $value: more than one line"
done
echo "detail: the window's hooks hold"
