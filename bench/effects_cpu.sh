#!/usr/bin/env bash
# What the effects cost: the release application on a small fixture home, showing the Cleanup
# screen (and the Drives screen at rest beside it), measured as processor time (utime + stime
# from /proc/<pid>/stat) over a window of wall time, once the launch has settled:
#   offscreen at rest, offscreen while a scan runs (with its "fps: " lines),
#   under Xvfb at rest, with the window unmapped, and minimised (openbox as window manager);
#   under Xvfb back on Cleanup at rest after visiting every module (Ctrl+0 to Ctrl+8, a few
#   seconds each), beside a fresh start at rest, in alternating pairs pinned to one CPU, with
#   the resident memory of both and the process's own part of it, and the median ratios;
#   each module at rest after 60 s without input, offscreen and under Xvfb, and under Xvfb while
#   another window is the active one (idle motions stop: no frames at all);
#   Full Care and Drives at rest beside the Cleanup screen at rest, in alternating pairs pinned to
#   one CPU.
# Usage: bench/effects_cpu.sh [path to the release VuzavoVuzeraz] [seconds, default 10]
#   EFFECTS_CPU_MODULES=0 skips the per-module rows (they take about three minutes), =only runs
#   only them (and the pairs at rest), =pairs only the pairs at rest, =tour only the pairs
#   of a fresh start and a start that visited every module.
#   EFFECTS_CPU_TOUR_PAIRS: those pairs (default 5, about a minute each; 0 skips them).
#   EFFECTS_CPU_PAIRS: Full Care / Cleanup and Drives / Cleanup pairs per display (default 5,
#   0 skips them);
#   EFFECTS_CPU_PIN: the CPU they run on (default the last one this script may use).
# Needs: Xvfb, xdotool, openbox, xmessage (scripts/bootstrap --bench installs them).
set -euo pipefail
cd "$(dirname "$0")/.."

app_cpu_name=effects_cpu
source bench/app_cpu.sh

# A fixture home with a few hundred files in the places the scan looks at.
home="$work/home"
cache_home "$home"

source scripts/xvfb.sh
# x_screen <geometry>: an Xvfb screen on a display of its own (ended at exit); its name lands in
# $xvfb_display.
x_screen() {
    start_xvfb "$1" || { echo "effects_cpu: Xvfb did not start" >&2; exit 1; }
    pids+=("$xvfb_pid")
}

# open_display: a 1600x1000 Xvfb screen, with openbox when it is there, on a display of its own;
# its name lands in $display.
open_display() {
    x_screen 1600x1000x24
    display="$xvfb_display"
    if command -v openbox >/dev/null; then
        DISPLAY="$display" openbox >/dev/null 2>&1 &
        pids+=("$!")
        sleep 1
    fi
}

row() { printf '| %-34s | %8s s | %6s %% | %s\n' "$1" "$2" "$(awk -v c="$2" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * c / s }')" "${3:-}"; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else printf "-" }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
the_pin="${EFFECTS_CPU_PIN:-$(awk -F'[-,:[:space:]]+' '/^Cpus_allowed_list:/ { print $NF }' /proc/self/status)}"

# Every module visited, then back on Cleanup, beside a fresh start: screens left behind should
# cost nothing, in processor time and in memory. The two take turns (fresh, toured, fresh, ...)
# on one display, pinned to one CPU, so a busy machine weighs on both alike, and both are
# measured at the same age: the fresh start waits as long as the tour takes, so whatever a
# process does in its first half minute (settling, caches filling) counts on both sides, and
# both are still within the minute after which a window without input holds its idle motions.
# Memory is given two ways, both read at the window's end: the resident set, and the process's
# own part of it (anonymous and shared memory, RssAnon + RssShmem). The rest of the resident set
# is clean file pages (code, font and ICU data) that other processes share and the kernel takes
# back when it needs them; a tour maps in the code and data of every module, which a fresh start
# has not touched yet, so the resident set is shown but the own part is the fair measure.
tour_pairs="${EFFECTS_CPU_TOUR_PAIRS:-5}"
tour_keys=(0 2 3 4 5 6 7 8 1) # every module, then back on Cleanup (Ctrl+1)
tour_step=3
tour_window=20
memory_kib() { awk -v key="$2" '$1 == key ":" { print $2 }' "/proc/$1/status"; }
own_kib() { echo $(($(memory_kib "$1" RssAnon) + $(memory_kib "$1" RssShmem))); }
# tour_run <display> <0 fresh | 1 toured>: one run, its CPU seconds, RSS and own KiB in `run`.
tour_run() {
    local display="$1" toured="$2" window digit
    run=()
    start "$work/tour-$toured.log" DISPLAY="$display" QT_QPA_PLATFORM=xcb
    sleep 3
    if [[ "$toured" == 1 ]]; then
        window="$(DISPLAY="$display" xdotool search --pid "$pid" --onlyvisible 2>/dev/null | head -n 1 || true)"
        if [[ -z "$window" ]]; then
            echo "effects_cpu: no window found under Xvfb" >&2
            stop "$pid"
            return 0
        fi
        for digit in "${tour_keys[@]}"; do
            DISPLAY="$display" xdotool windowactivate --sync "$window" key --window "$window" "ctrl+$digit" 2>/dev/null || true
            sleep "$tour_step"
        done
    else
        sleep $((${#tour_keys[@]} * tour_step))
    fi
    sleep 2
    run=("$(measure "$pid" "$tour_window")" "$(memory_kib "$pid" VmRSS)" "$(own_kib "$pid")")
    stop "$pid"
}
compare_tour() {
    local display="$1" i
    local -a fresh toured cpus=() rsss=() owns=() freshCpus=() touredCpus=() text=()
    local app_cpu_pin="$the_pin"
    for i in $(seq 1 "$tour_pairs"); do
        tour_run "$display" 0
        fresh=("${run[@]}")
        tour_run "$display" 1
        toured=("${run[@]}")
        [[ ${#fresh[@]} -eq 3 && ${#toured[@]} -eq 3 ]] || return 0
        freshCpus+=("${fresh[0]}")
        touredCpus+=("${toured[0]}")
        cpus+=("$(ratio "${toured[0]}" "${fresh[0]}")")
        rsss+=("$(ratio "${toured[1]}" "${fresh[1]}")")
        owns+=("$(ratio "${toured[2]}" "${fresh[2]}")")
        text+=("CPU ${toured[0]}/${fresh[0]} s, RSS $(mib "${toured[1]}")/$(mib "${fresh[1]}") MiB, own $(mib "${toured[2]}")/$(mib "${fresh[2]}") MiB")
    done
    printf '| %-34s | %8s s | fresh start %s s in %s s (medians of %s pairs on CPU %s); of the fresh start: CPU %sx, own memory %sx, RSS %sx\n' \
        "Xvfb, every module visited, at rest" "$(median "${touredCpus[@]}")" "$(median "${freshCpus[@]}")" "$tour_window" \
        "$tour_pairs" "$the_pin" "$(median "${cpus[@]}")" "$(median "${owns[@]}")" "$(median "${rsss[@]}")"
    for i in "${!text[@]}"; do printf '|   pair %s, visited/fresh: %s\n' "$((i + 1))" "${text[$i]}"; done
}

echo "| case                               | CPU in ${seconds} s | of a core | notes"
echo "|------------------------------------|------------|----------|------"

if [[ "${EFFECTS_CPU_MODULES:-1}" == tour ]]; then
    if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
        open_display
        echo "load before the tour pairs: $(cut -d' ' -f1-3 /proc/loadavg)"
        compare_tour "$display"
        echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
    else
        echo "effects_cpu: Xvfb or xdotool missing, the tour pairs skipped" >&2
    fi
    exit 0
fi

if [[ "${EFFECTS_CPU_MODULES:-1}" != only && "${EFFECTS_CPU_MODULES:-1}" != pairs ]]; then

# Offscreen at rest.
start "$work/rest.log" QT_QPA_PLATFORM=offscreen DAZIRU_FPS=1
sleep 3
cpu="$(measure "$pid" "$seconds")"
stop "$pid"
row "offscreen, at rest" "$cpu" "fps lines: $(grep -c '^fps: ' "$work/rest.log" || true) (last: $(grep '^fps: ' "$work/rest.log" | tail -n 3 | tr '\n' ' '))"

# The Drives screen at rest on the sample drives (a later variable wins over DAZIRU_MODULE=cleanup).
start "$work/drives.log" QT_QPA_PLATFORM=offscreen DAZIRU_MODULE=drives DAZIRU_DRIVES_FAKE=1
sleep 3
cpu="$(measure "$pid" "$seconds")"
stop "$pid"
row "offscreen, Drives at rest" "$cpu"

# Offscreen while a scan runs: measured from the scan's start to its end.
start "$work/scan.log" QT_QPA_PLATFORM=offscreen DAZIRU_FPS=1 DAZIRU_AUTOSCAN=1
for _ in $(seq 1 100); do grep -q '^phase: scanning' "$work/scan.log" && break; sleep 0.05; done
t0="$(date +%s.%N)"
c0="$(cpu_ticks "$pid")"
for _ in $(seq 1 400); do grep -q '^phase: done' "$work/scan.log" && break; sleep 0.05; done
c1="$(cpu_ticks "$pid")"
t1="$(date +%s.%N)"
stop "$pid"
span="$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }')"
scan_cpu="$(awk -v a="$c0" -v b="$c1" -v hz="$ticks_per_second" -v s="$span" -v w="$seconds" 'BEGIN { printf "%.2f", (b - a) / hz / s * w }')"
row "offscreen, scanning (scaled)" "$scan_cpu" "scan ${span} s; fps: $(sed -n 's/^fps: //p' "$work/scan.log" | tr '\n' ' ')"

# Under Xvfb.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
    open_display
    # Xvfb keeps its pointer at the screen's centre (xdotool cannot move it there): over the
    # window on this screen, so the stage is tilted toward it.
    start "$work/x.log" DISPLAY="$display" QT_QPA_PLATFORM=xcb
    sleep 3
    window="$(DISPLAY="$display" xdotool search --pid "$pid" --onlyvisible 2>/dev/null | head -n 1 || true)"
    row "Xvfb, at rest, pointer over stage" "$(measure "$pid" "$seconds")"
    if [[ -n "$window" ]]; then
        DISPLAY="$display" xdotool windowunmap "$window"
        sleep 1
        row "Xvfb, window unmapped" "$(measure "$pid" "$seconds")"
        DISPLAY="$display" xdotool windowmap "$window"
        sleep 1
        DISPLAY="$display" xdotool windowminimize "$window"
        sleep 1
        row "Xvfb, window minimised" "$(measure "$pid" "$seconds")"
    else
        echo "effects_cpu: no window found under Xvfb" >&2
    fi
    stop "$pid"
    if [[ "$tour_pairs" -gt 0 ]]; then compare_tour "$display"; fi
    # A screen so large that its centre, and the pointer, lie beside the window: the stage flat.
    x_screen 4000x3000x24
    wide="$xvfb_display"
    start "$work/wide.log" DISPLAY="$wide" QT_QPA_PLATFORM=xcb
    sleep 3
    row "Xvfb, at rest, pointer elsewhere" "$(measure "$pid" "$seconds")"
    stop "$pid"
else
    echo "effects_cpu: Xvfb or xdotool missing, Xvfb cases skipped" >&2
fi

fi # the rows before the per-module ones

# Each module at rest: a desktop utility left open must cost nothing once nobody uses it.
modules=(fullCare cleanup clutter diskLens applications performance protection contacts drives)
# The module's screen (Drives on its sample drives; a later variable wins over DAZIRU_MODULE=cleanup).
module_env() {
    module_vars=(DAZIRU_MODULE="$1")
    [[ "$1" == drives ]] && module_vars+=(DAZIRU_DRIVES_FAKE=1)
    return 0
}
if [[ "${EFFECTS_CPU_MODULES:-1}" != 0 && "${EFFECTS_CPU_MODULES:-1}" != pairs ]]; then
    # Offscreen, 60 s without input: one process per module, measured together.
    module_pids=()
    for module in "${modules[@]}"; do
        module_env "$module"
        start "$work/idle-$module.log" QT_QPA_PLATFORM=offscreen "${module_vars[@]}"
        module_pids+=("$pid")
    done
    sleep 65
    mapfile -t costs < <(measure_all "${module_pids[@]}")
    for i in "${!modules[@]}"; do
        row "offscreen, ${modules[$i]}, 60 s idle" "${costs[$i]}"
        stop "${module_pids[$i]}"
    done
    # Under Xvfb: each module on a display of its own with openbox, so its window is the active
    # one there; then an xmessage window takes the focus (inactive), then goes (active, and left
    # alone for 60 s).
    if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v openbox >/dev/null &&
        command -v xmessage >/dev/null; then
        module_pids=()
        displays=()
        windows=()
        decoys=()
        for i in "${!modules[@]}"; do
            x_screen 1600x1000x24
            displays+=("$xvfb_display")
        done
        for i in "${!modules[@]}"; do
            DISPLAY="${displays[$i]}" openbox >/dev/null 2>&1 &
            pids+=("$!")
        done
        sleep 1
        for i in "${!modules[@]}"; do
            module_env "${modules[$i]}"
            start "$work/x-$i.log" DISPLAY="${displays[$i]}" QT_QPA_PLATFORM=xcb "${module_vars[@]}"
            module_pids+=("$pid")
        done
        sleep 5
        for i in "${!modules[@]}"; do
            windows+=("$(DISPLAY="${displays[$i]}" xdotool search --pid "${module_pids[$i]}" --onlyvisible 2>/dev/null | head -n 1 || true)")
            DISPLAY="${displays[$i]}" xmessage -geometry 200x80+1300+880 "elsewhere" >/dev/null 2>&1 &
            decoys+=("$!")
            pids+=("$!")
        done
        notes=()
        for i in "${!modules[@]}"; do
            decoy=""
            for _ in $(seq 1 50); do
                decoy="$(DISPLAY="${displays[$i]}" xdotool search --pid "${decoys[$i]}" --onlyvisible 2>/dev/null | head -n 1 || true)"
                [[ -n "$decoy" ]] && break
                sleep 0.1
            done
            [[ -n "$decoy" ]] && DISPLAY="${displays[$i]}" xdotool windowactivate --sync "$decoy" 2>/dev/null || true
            active="$(DISPLAY="${displays[$i]}" xdotool getactivewindow 2>/dev/null || true)"
            if [[ -n "$active" && "$active" != "${windows[$i]}" ]]; then notes+=("another window active"); else notes+=("focus not moved"); fi
        done
        sleep 2
        mapfile -t costs < <(measure_all "${module_pids[@]}")
        for i in "${!modules[@]}"; do row "Xvfb, ${modules[$i]}, inactive" "${costs[$i]}" "${notes[$i]}"; done
        for i in "${!modules[@]}"; do
            stop "${decoys[$i]}"
            [[ -n "${windows[$i]}" ]] && DISPLAY="${displays[$i]}" xdotool windowactivate "${windows[$i]}" 2>/dev/null || true
        done
        sleep 65
        mapfile -t costs < <(measure_all "${module_pids[@]}")
        for i in "${!modules[@]}"; do
            row "Xvfb, ${modules[$i]}, 60 s idle" "${costs[$i]}"
            stop "${module_pids[$i]}"
        done
    else
        echo "effects_cpu: Xvfb, xdotool, openbox or xmessage missing, the Xvfb module rows skipped" >&2
    fi
fi

# Full Care at rest (phase ready: no stream is lit, so its frame loop stops) and the Drives
# screen at rest (sample drives, nothing running) beside the Cleanup screen at rest, 20 s each,
# offscreen and under Xvfb: Full Care may cost at most 10 % more, Drives no more. The two take
# turns (Cleanup, the other, Cleanup, ...) pinned to one CPU, so a busy machine weighs on both
# alike; the median of the per-pair ratios is the verdict.
rest=20
pairs="${EFFECTS_CPU_PAIRS:-5}"
app_cpu_pin="$the_pin"
# compare_rest <label> <module> <largest ratio> <environment...>
compare_rest() {
    local label="$1" module="$2" limit="$3" cleanup other i
    shift 3
    local extra=(DAZIRU_MODULE="$module")
    [[ "$module" == drives ]] && extra+=(DAZIRU_DRIVES_FAKE=1)
    local pair_cleanups=() pair_others=() pair_ratios=() pair_text=""
    for i in $(seq 1 "$pairs"); do
        start "$work/rest-cleanup.log" "$@"
        sleep 3
        cleanup="$(measure "$pid" "$rest")"
        stop "$pid"
        start "$work/rest-$module.log" "$@" "${extra[@]}"
        sleep 3
        other="$(measure "$pid" "$rest")"
        stop "$pid"
        add_pair "$other" "$cleanup"
    done
    local ratio
    ratio="$(median "${pair_ratios[@]}")"
    verdict="$(awk -v r="$ratio" -v l="$limit" 'BEGIN { print (r <= l) ? "within " l "x" : "OVER " l "x the Cleanup screen" }')"
    printf '| %-34s | %8s s | Cleanup %s s in %s s (medians of %s pairs on CPU %s), ratio %s: %s; pairs%s\n' \
        "$module at rest, $label" "$(median "${pair_others[@]}")" "$(median "${pair_cleanups[@]}")" "$rest" "$pairs" \
        "$app_cpu_pin" "$ratio" "$verdict" "$pair_text"
}
if [[ "$pairs" -gt 0 ]]; then
    echo "load before the pairs at rest: $(cut -d' ' -f1-3 /proc/loadavg)"
    compare_rest offscreen fullCare 1.1 QT_QPA_PLATFORM=offscreen
    compare_rest offscreen drives 1.0 QT_QPA_PLATFORM=offscreen
    if command -v Xvfb >/dev/null; then
        x_screen 1600x1000x24
        rest_display="$xvfb_display"
        compare_rest Xvfb fullCare 1.1 DISPLAY="$rest_display" QT_QPA_PLATFORM=xcb
        compare_rest Xvfb drives 1.0 DISPLAY="$rest_display" QT_QPA_PLATFORM=xcb
    fi
    echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
fi
unset app_cpu_pin
