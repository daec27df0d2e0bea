#!/usr/bin/env bash
# What the Performance screen costs at rest on its live Heaviest list: the release application
# with no fixture home (so the list samples this machine's /proc), on the Performance screen's
# Heaviest section, under Xvfb, left alone past its first minute. Measured over the same window
# of wall time: processor time (utime + stime of /proc/<pid>/stat, and to the nanosecond from
# its threads' schedstat), the context switches of all its threads (voluntary + involuntary, from
# /proc/<pid>/task/*/status: how often it wakes), and then, over another window with strace
# attached to every thread, the openat, read, pread64, readlinkat and futex calls it makes (strace
# slows the calls it sees, so its window is apart from the others).
# Beside it, optionally, more instances at rest on the same screen.
# Usage: bench/heaviest_rest.sh [path to the release VuzavoVuzeraz] [seconds, default 10]
#   HEAVIEST_REST_BESIDE: how many more instances run beside the measured one (default 0)
#   HEAVIEST_REST_SETTLE: seconds left alone before measuring (default 70: idle motions stop after a minute without input)
#   HEAVIEST_REST_OFFSCREEN=1: offscreen instead of Xvfb
#   HEAVIEST_REST_PIN: a CPU list (taskset) every instance runs on (default: unpinned)
# Needs: Xvfb (unless offscreen), strace for the call counts.
set -euo pipefail
cd "$(dirname "$0")/.."

app_cpu_name=heaviest_rest
source bench/app_cpu.sh
beside="${HEAVIEST_REST_BESIDE:-0}"
settle="${HEAVIEST_REST_SETTLE:-70}"
app_cpu_pin="${HEAVIEST_REST_PIN:-}"
home="$work/home" # unused by the live wiring, but start() wants one
mkdir -p "$home"

display_vars=(QT_QPA_PLATFORM=offscreen)
if [[ "${HEAVIEST_REST_OFFSCREEN:-0}" != 1 ]]; then
    source scripts/xvfb.sh
    start_xvfb 1600x1000x24 || { echo "heaviest_rest: Xvfb did not start" >&2; exit 1; }
    pids+=("$xvfb_pid")
    display_vars=(DISPLAY="$xvfb_display" QT_QPA_PLATFORM=xcb)
fi

# An empty DAZIRU_HOME counts as none: the live wiring, on this machine's processes.
live=(DAZIRU_HOME= DAZIRU_MODULE=performance DAZIRU_PERFORMANCE_SECTION=consumers DAZIRU_MUTE=1 "${display_vars[@]}")
others=()
for i in $(seq 1 "$beside"); do
    start "$work/beside-$i.log" "${live[@]}"
    others+=("$pid")
done
start "$work/measured.log" "${live[@]}"
measured=$pid
sleep "$settle"
grep -q "live sampling starts" "$work/measured.log" || echo "heaviest_rest: the log does not say that live sampling started" >&2

switches() {
    cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { n += $2 } END { print n + 0 }'
}
# Nanoseconds on a processor of all its threads (schedstat): finer than the clock ticks of stat.
on_processor() {
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { printf "%.0f", n }'
}
s0="$(switches "$measured")"
n0="$(on_processor "$measured")"
mapfile -t costs < <(measure_all "$measured" "${others[@]}")
s1="$(switches "$measured")"
n1="$(on_processor "$measured")"

processes="$(ls /proc | grep -c '^[0-9]')"
threads="$(ls /proc/"$measured"/task | wc -l)"
printf '| %-40s | %9s |\n' "what" "value"
printf '|------------------------------------------|-----------|\n'
printf '| %-40s | %7s s |\n' "CPU of the measured instance in $seconds s" "${costs[0]}"
for i in "${!others[@]}"; do
    printf '| %-40s | %7s s |\n' "CPU of instance beside $((i + 1)) in $seconds s" "${costs[$((i + 1))]}"
done
printf '| %-40s | %7s s |\n' "the same per 10 s, from schedstat" "$(awk -v a="$n0" -v b="$n1" -v s="$seconds" 'BEGIN { printf "%.4f", (b - a) / 1e9 / s * 10 }')"
printf '| %-40s | %9s |\n' "context switches per second" "$(awk -v a="$s0" -v b="$s1" -v s="$seconds" 'BEGIN { printf "%.1f", (b - a) / s }')"
printf '| %-40s | %9s |\n' "threads of the measured instance" "$threads"
printf '| %-40s | %9s |\n' "processes on the machine" "$processes"

if command -v strace >/dev/null; then
    tasks="$(ls /proc/"$measured"/task | paste -sd, -)"
    timeout -s INT "$seconds" strace -c -f -e trace=openat,readlinkat,futex,poll,ppoll,read,pread64 -p "$tasks" \
        -o "$work/strace.txt" 2>/dev/null || true
    sleep 0.5
    awk -v s="$seconds" '$NF ~ /^(openat|readlinkat|futex|poll|ppoll|read|pread64)$/ {
        printf "| %-40s | %9s |\n", $NF " calls in " s " s (strace)", $4
    }' "$work/strace.txt"
fi
echo "load: $(cut -d' ' -f1-3 /proc/loadavg); kernel $(uname -r); $(nproc) cores"
