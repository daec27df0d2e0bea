#!/usr/bin/env bash
# What each module costs at rest once its main action is over (a scan, a clean, a removal, a merge,
# a speed test; the result left on screen), beside the Cleanup screen at rest: the release
# application on a fixture home (a fresh copy for every run, so nothing real changes), under Xvfb
# with openbox (the window active), its processor time (utime + stime) over a window of wall time.
# Each module takes turns with a fresh Cleanup start (Cleanup, the module, Cleanup, ...), both
# pinned to one CPU, so a busy machine weighs on both alike; both are measured a few seconds after
# their last work, within the minute after which idle motions rest. The verdict per module is the
# median of the per-pair ratios. Last, every module once more after a minute without input or
# work, all at once: idle motions stop, so ten minutes left on a screen cost what one does.
# Usage: bench/rest_after_action.sh [path to the release VuzavoVuzeraz] [seconds, default 10]
#   REST_PAIRS: pairs per module (default 3); REST_PIN: the CPU (default the last one allowed);
#   REST_ONLY: a space-separated list of case names to run (default all);
#   REST_LIMIT: the largest ratio that passes (default 1.1).
# Needs: Xvfb, openbox (scripts/bootstrap --bench installs them).
set -euo pipefail
cd "$(dirname "$0")/.."

app_cpu_name=rest_after_action
source bench/app_cpu.sh
source scripts/xvfb.sh
command -v Xvfb >/dev/null && command -v openbox >/dev/null ||
    { echo "rest_after_action: Xvfb and openbox are needed (scripts/bootstrap --bench)" >&2; exit 1; }

# The fixture home every run starts from: Cleanup's caches and logs, a file kept twice (Clutter),
# a folder to remove (Disk Lens).
template="$work/template"
cache_home "$template"
mkdir -p "$template/Documents" "$template/Downloads" "$template/Films"
head -c 2000000 /dev/urandom > "$template/Documents/report.bin"
cp "$template/Documents/report.bin" "$template/Downloads/report.bin"
head -c 3000000 /dev/urandom > "$template/Films/a.mov"

# name | environment | the log line that ends the action (an extended regular expression)
cases=(
    "fullCare-scan|DAZIRU_MODULE=fullCare DAZIRU_FULLCARE=1|^fullcare: result$"
    "fullCare-run|DAZIRU_MODULE=fullCare DAZIRU_FULLCARE=run|^fullcare: done$"
    "cleanup-scan|DAZIRU_AUTOSCAN=1|^phase: done$"
    "cleanup-clean|DAZIRU_AUTOSCAN=1 DAZIRU_AUTOCLEAN=1|^phase: clean$"
    "clutter-removal|DAZIRU_MODULE=clutter DAZIRU_CLUTTER_SELECT=suggested DAZIRU_CLUTTER_ACTION=run|^phase: clutter result"
    "diskLens-removal|DAZIRU_MODULE=diskLens DAZIRU_LENS_SCAN=1 DAZIRU_LENS_SELECT=Films DAZIRU_LENS_ACTION=run|^lens: removal done"
    "applications-list|DAZIRU_MODULE=applications|^apps: sizes ready"
    "performance-run|DAZIRU_MODULE=performance DAZIRU_PERFORMANCE_SELECT=flushDNSCache DAZIRU_PERFORMANCE_ACTION=run|^performance: result flushDNSCache"
    "protection-scan|DAZIRU_MODULE=protection|^protection: [0-9]+ browsers"
    "contacts-merge|DAZIRU_MODULE=contacts DAZIRU_CONTACTS_FIXTURE=1 DAZIRU_CONTACTS_ACTION=run|^phase: contacts result"
    "drives-speed|DAZIRU_MODULE=drives DAZIRU_DRIVES_FAKE=1 DAZIRU_DRIVES_DEMO=result DAZIRU_DRIVES_SELECT=disk5s2|^drives: speed test of .* finished"
)
pairs="${REST_PAIRS:-3}"
limit="${REST_LIMIT:-1.1}"
settle=3
app_cpu_pin="${REST_PIN:-$(awk -F'[-,:[:space:]]+' '/^Cpus_allowed_list:/ { print $NF }' /proc/self/status)}"


# open_display: a 1600x1000 Xvfb screen with openbox, so the window is the active one there.
open_display() {
    start_xvfb 1600x1000x24 || { echo "rest_after_action: Xvfb did not start" >&2; exit 1; }
    pids+=("$xvfb_pid")
    DISPLAY="$xvfb_display" openbox >/dev/null 2>&1 &
    pids+=("$!")
    sleep 1
}

# fresh_home: a copy of the template in $home.
run_count=0
fresh_home() {
    run_count=$((run_count + 1))
    home="$work/home-$run_count"
    cp -a "$template" "$home"
}

# await <log> <pattern> <seconds>: waits for a line; false when it does not come.
await() {
    local i
    for i in $(seq 1 $(($3 * 10))); do
        grep -qE "$2" "$1" && return 0
        sleep 0.1
    done
    return 1
}

# run_case <display> <case>: starts the module, waits for its action to end, lets it settle;
# leaves the pid in $pid (empty when the action did not end).
run_case() {
    local display="$1" name env pattern
    IFS='|' read -r name env pattern <<<"$2"
    fresh_home
    local log="$work/$name-$run_count.log"
    # shellcheck disable=SC2086
    start "$log" DISPLAY="$display" QT_QPA_PLATFORM=xcb $env
    if ! await "$log" "$pattern" 90; then
        echo "rest_after_action: $name: no line matching '$pattern' (see the log below)" >&2
        tail -n 5 "$log" >&2
        stop "$pid"
        pid=""
        return 0
    fi
    sleep "$settle"
}

open_display
display="$xvfb_display"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); pairs pinned to CPU $app_cpu_pin, ${seconds} s windows"
printf '| %-18s | %-10s | %-10s | %-6s | %s\n' "module, after" "CPU (s)" "Cleanup (s)" "ratio" "pairs (module/Cleanup)"
printf '|%s|%s|%s|%s|%s\n' "--------------------" "------------" "------------" "--------" "------"
for entry in "${cases[@]}"; do
    name="${entry%%|*}"
    if [[ -n "${REST_ONLY:-}" && " $REST_ONLY " != *" $name "* ]]; then continue; fi
    pair_cleanups=() pair_others=() pair_ratios=() pair_text=""
    for _ in $(seq 1 "$pairs"); do
        fresh_home
        start "$work/cleanup-$run_count.log" DISPLAY="$display" QT_QPA_PLATFORM=xcb
        sleep "$settle"
        cleanup="$(measure "$pid" "$seconds")"
        stop "$pid"
        run_case "$display" "$entry"
        [[ -n "$pid" ]] || continue
        module="$(measure "$pid" "$seconds")"
        stop "$pid"
        add_pair "$module" "$cleanup"
    done
    [[ ${#pair_ratios[@]} -gt 0 ]] || { printf '| %-18s | no run ended its action\n' "$name"; continue; }
    ratio="$(median "${pair_ratios[@]}")"
    verdict="$(awk -v r="$ratio" -v l="$limit" 'BEGIN { print (r <= l) ? "" : " OVER " l "x" }')"
    printf '| %-18s | %10s | %10s | %6s | %s%s\n' "$name" "$(median "${pair_others[@]}")" "$(median "${pair_cleanups[@]}")" \
        "$ratio" "${pair_text# }" "$verdict"
done

# Every module once more, each on a display of its own, measured together after a minute at rest.
echo "after a minute without input or work (all at once, unpinned):"
unset app_cpu_pin
names=() rest_pids=()
for entry in "${cases[@]}"; do
    name="${entry%%|*}"
    if [[ -n "${REST_ONLY:-}" && " $REST_ONLY " != *" $name "* ]]; then continue; fi
    open_display
    run_case "$xvfb_display" "$entry"
    [[ -n "$pid" ]] || continue
    names+=("$name")
    rest_pids+=("$pid")
done
sleep 62
mapfile -t costs < <(measure_all "${rest_pids[@]}")
for i in "${!names[@]}"; do
    printf '| %-18s | %10s s in %s s\n' "${names[$i]}" "${costs[$i]}" "$seconds"
    stop "${rest_pids[$i]}"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
