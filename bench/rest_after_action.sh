#!/usr/bin/env bash
# What each module costs at rest once its main action is over (a scan, a clean, a removal, a merge,
# a speed test; the result left on screen), beside the Cleanup screen at rest: the release
# application on a lived-in fixture home (a fresh copy for every run, so nothing real changes),
# every instance on an Xvfb display of its own with openbox, its window made the active one there
# (and a run whose window is not active throughout is not counted), its processor time over a
# window of wall time, summed over its threads from the scheduler's nanosecond counts (a screen
# minimised or left behind another window spends well under the clock ticks of utime + stime).
# A case may then leave its window minimised, or behind another window made the active one; its
# Cleanup turns are left the same way, and a run whose window does not stay so is not counted.
# Each module takes turns with a fresh Cleanup start (Cleanup, the module, Cleanup, ...), both
# pinned to one CPU, so a busy machine weighs on both alike; both are measured a few seconds after
# their last work, within the minute after which idle motions rest. The verdict per module is the
# median of the per-pair ratios. Last, every module once more after a minute without input or
# work, all at once: idle motions stop, so ten minutes left on a screen cost what one does.
# Cleanup after visits: Cleanup again after a walk through modules by their keys, with no action
# in any, measured as Cleanup is; a module left is let go, so its memory is judged too (every
# row shows the resident memory at the end of its window, and the anonymous part of it). The
# memory verdict is on the anonymous part, what the process holds itself: resident memory also
# counts the pages of code and read-only data that every module and library visited has run
# (the views' code, ICU's date data, libcrypto's for the hashing), which the kernel takes back
# when it needs the room and which nothing left behind holds.
# Usage: bench/rest_after_action.sh [path to the release VuzavoVuzeraz] [seconds, default 10]
#   REST_PAIRS: pairs per module (default 3); REST_PIN: the CPU (default the last one allowed);
#   REST_ONLY: a space-separated list of case names to run (default all);
#   REST_LIMIT: the largest ratio that passes (default 1.1).
# Needs: Xvfb, openbox, xdotool, xmessage and xprop (scripts/bootstrap installs them), python3;
# the photos are JPEG where cjpeg is installed, else PNG.
set -euo pipefail
cd "$(dirname "$0")/.."

app_cpu_name=rest_after_action
source bench/app_cpu.sh
source scripts/xvfb.sh
for tool in Xvfb openbox xdotool xmessage xprop python3; do
    command -v "$tool" >/dev/null || { echo "rest_after_action: $tool is needed (scripts/bootstrap)" >&2; exit 1; }
done

# The fixture home every run starts from, lived in, and the process's home too, with the XDG
# folders inside it as a user's are: Cleanup's caches and logs; a video, pictures, documents (one
# of them kept twice, for Clutter), an installer, music, a program of the home's own; a folder to
# remove (Disk Lens); the small hidden folders a desktop leaves, whose tiny segments sit beside the
# large ones in Disk Lens's chart: a Trash with an item and its .trashinfo, a menu entry, an icon,
# a script in ~/.local/bin, settings and thumbnails; and what months of use leave
# (bench/make_lived_home.py, bench/make_browser_profiles.py): ~/.local/share/icons/hicolor with
# the icons of 85 programs (whose folders the icon theme then reads), 60 programs' settings,
# caches and state, 25 home programs with their menu entries, Flatpak data, a node_modules tree,
# a browser profile of each kind and 306 photos in dated folders.
template="$work/template"
app_cpu_home_inside=1
lived_home() {
    local home="$1" i
    cache_home "$home"
    mkdir -p "$home"/{Documents/Letters,Downloads,Films,Movies,Pictures/2025,Music/Album,Applications/Notes.app/Contents/MacOS}
    head -c 2000000 /dev/urandom > "$home/Documents/report.bin"
    cp "$home/Documents/report.bin" "$home/Downloads/report.bin"
    printf 'Dear Sam,\nthank you for the plants.\n' > "$home/Documents/Letters/thanks.txt"
    head -c 40000 /dev/urandom > "$home/Documents/tax-2025.pdf"
    head -c 1500000 /dev/urandom > "$home/Downloads/editor-2.3.deb"
    head -c 3000000 /dev/urandom > "$home/Films/a.mov"
    head -c 5000000 /dev/urandom > "$home/Movies/holiday.mp4"
    for i in 1 2 3 4 5 6; do head -c $((150000 + i * 20000)) /dev/urandom > "$home/Pictures/2025/IMG_000$i.jpg"; done
    for i in 1 2 3; do head -c 600000 /dev/urandom > "$home/Music/Album/0$i.mp3"; done
    head -c 700000 /dev/urandom > "$home/Applications/Notes.app/Contents/MacOS/Notes"
    mkdir -p "$home/.local/share/Trash/files" "$home/.local/share/Trash/info" "$home/.local/share/applications" \
        "$home/.local/share/icons/hicolor/48x48/apps" "$home/.local/bin" "$home/.config/notes" \
        "$home/.cache/thumbnails/normal"
    printf 'an old draft\n' > "$home/.local/share/Trash/files/draft.txt"
    printf '[Trash Info]\nPath=%s/Documents/draft.txt\nDeletionDate=2026-11-02T10:15:00\n' "$home" \
        > "$home/.local/share/Trash/info/draft.txt.trashinfo"
    printf '[Desktop Entry]\nType=Application\nName=Notes\nExec=%s/.local/bin/notes\nIcon=notes\n' "$home" \
        > "$home/.local/share/applications/notes.desktop"
    head -c 3000 /dev/urandom > "$home/.local/share/icons/hicolor/48x48/apps/notes.png"
    printf '#!/bin/sh\nexec tar czf "$HOME/backup.tgz" "$HOME/Documents"\n' > "$home/.local/bin/backup"
    chmod +x "$home/.local/bin/backup"
    printf '[view]\nfont=12\n' > "$home/.config/notes/notes.conf"
    head -c 8000 /dev/urandom > "$home/.cache/thumbnails/normal/0f3a.png"
    python3 bench/make_lived_home.py "$home"
    python3 bench/make_browser_profiles.py "$home" --rows 300 --cache-files 40 >/dev/null
}
lived_home "$template"

# name | environment | the log line that ends the action (an extended regular expression) |
# the window's state once the action is over: active (the default), minimised or unfocused |
# keys pressed after that, one every $key_pause s (xdotool's names; a case with keys is judged on
# its memory too)
cases=(
    "fullCare-scan|DAZIRU_MODULE=fullCare DAZIRU_FULLCARE=1|^fullcare: result$"
    "fullCare-scan-min|DAZIRU_MODULE=fullCare DAZIRU_FULLCARE=1|^fullcare: result$|minimised"
    "fullCare-scan-unfoc|DAZIRU_MODULE=fullCare DAZIRU_FULLCARE=1|^fullcare: result$|unfocused"
    "fullCare-run|DAZIRU_MODULE=fullCare DAZIRU_FULLCARE=run|^fullcare: done$"
    "cleanup-scan|DAZIRU_AUTOSCAN=1|^phase: done$"
    "cleanup-clean|DAZIRU_AUTOSCAN=1 DAZIRU_AUTOCLEAN=1|^phase: clean$"
    "clutter-removal|DAZIRU_MODULE=clutter DAZIRU_CLUTTER_SELECT=suggested DAZIRU_CLUTTER_ACTION=run|^phase: clutter result"
    "diskLens-scan|DAZIRU_MODULE=diskLens DAZIRU_LENS_SCAN=1|^lens: scan finished"
    "diskLens-removal|DAZIRU_MODULE=diskLens DAZIRU_LENS_SCAN=1 DAZIRU_LENS_SELECT=Films DAZIRU_LENS_ACTION=run|^lens: removal done"
    "applications-list|DAZIRU_MODULE=applications|^apps: sizes ready"
    "performance-run|DAZIRU_MODULE=performance DAZIRU_PERFORMANCE_SELECT=flushDNSCache DAZIRU_PERFORMANCE_ACTION=run|^performance: result flushDNSCache"
    "performance-live|DAZIRU_MODULE=performance DAZIRU_PERFORMANCE_SECTION=consumers|^performance: live sampling starts$"
    "protection-scan|DAZIRU_MODULE=protection|^protection: [0-9]+ browsers"
    "contacts-merge|DAZIRU_MODULE=contacts DAZIRU_CONTACTS_FIXTURE=1 DAZIRU_CONTACTS_ACTION=run|^phase: contacts result"
    "drives-speed|DAZIRU_MODULE=drives DAZIRU_DRIVES_FAKE=1 DAZIRU_DRIVES_DEMO=result DAZIRU_DRIVES_SELECT=disk5s2|^drives: speed test of .* finished"
    "cleanup-visits|||active|ctrl+0 ctrl+2 ctrl+3 ctrl+4 ctrl+5 ctrl+6 ctrl+7 ctrl+8 ctrl+1"
    "cleanup-one-visit|||active|ctrl+2 ctrl+1"
)
key_pause=1.5
pairs="${REST_PAIRS:-3}"
limit="${REST_LIMIT:-1.1}"
settle=3
app_cpu_pin="${REST_PIN:-$(awk -F'[-,:[:space:]]+' '/^Cpus_allowed_list:/ { print $NF }' /proc/self/status)}"


# open_display: a 1600x1000 Xvfb screen of its own with openbox; its display in $display.
open_display() {
    start_xvfb 1600x1000x24 || { echo "rest_after_action: Xvfb did not start" >&2; exit 1; }
    pids+=("$xvfb_pid")
    display="$xvfb_display"
    display_pids=("$xvfb_pid")
    DISPLAY="$display" openbox >/dev/null 2>&1 &
    pids+=("$!")
    display_pids+=("$!")
    sleep 1
}

close_display() {
    local p
    for p in "${display_pids[@]}"; do stop "$p"; done
}

# activate: makes the window of $pid the active window of $display, as a user's window is;
# false when it has no window or the window manager does not make it active.
activate() {
    local window="" i
    for i in $(seq 1 100); do
        window="$(DISPLAY="$display" xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)"
        [[ -n "$window" ]] && break
        sleep 0.1
    done
    [[ -n "$window" ]] || return 1
    DISPLAY="$display" xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    [[ "$(DISPLAY="$display" xdotool getactivewindow 2>/dev/null)" == "$window" ]]
}

# still_active: whether the window of $pid is still the active one of $display.
still_active() {
    local active
    active="$(DISPLAY="$display" xdotool getactivewindow 2>/dev/null || true)"
    [[ -n "$active" ]] && DISPLAY="$display" xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -qx "$active"
}

# leave_window <state>: leaves the window of $pid active, minimised, or shown behind another
# window (a message box on the same display) made the active one.
leave_window() {
    local window other="" i
    window="$(DISPLAY="$display" xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)"
    case "$1" in
    minimised) DISPLAY="$display" xdotool windowminimize --sync "$window" >/dev/null 2>&1 || true ;;
    unfocused)
        # Beside the application's window, not over it: that window stays exposed.
        DISPLAY="$display" xmessage -geometry +1300+850 "another window" >/dev/null 2>&1 &
        pids+=("$!")
        display_pids+=("$!")
        for i in $(seq 1 50); do
            other="$(DISPLAY="$display" xdotool search --onlyvisible --class Xmessage 2>/dev/null | head -n 1 || true)"
            [[ -n "$other" ]] && break
            sleep 0.1
        done
        [[ -n "$other" ]] && DISPLAY="$display" xdotool windowactivate --sync "$other" >/dev/null 2>&1 || true
        ;;
    esac
    sleep 1
}

# still_in <state>: whether the window of $pid is still in that state: the active window, or
# minimised (hidden, by the window manager's account), or shown but not the active one.
still_in() {
    local window
    [[ "$1" == active ]] && { still_active; return; }
    window="$(DISPLAY="$display" xdotool search --pid "$pid" 2>/dev/null | head -n 1 || true)"
    [[ -n "$window" ]] || return 1
    local hidden=no
    DISPLAY="$display" xprop -id "$window" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_HIDDEN && hidden=yes
    case "$1" in
    minimised) [[ "$hidden" == yes ]] ;;
    unfocused) [[ "$hidden" == no ]] && ! still_active ;;
    esac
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

# run_case <case>: on a display of its own (opened here), starts the module on a fresh home with
# its window active, waits for its action to end, lets it settle; leaves the pid in $pid (empty
# when the action did not end or the window could not be made active, the display then closed).
run_case() {
    local name env pattern state keys key
    IFS='|' read -r name env pattern state keys <<<"$1"
    open_display
    fresh_home
    local log="$work/$name-$run_count.log"
    # shellcheck disable=SC2086
    start "$log" DISPLAY="$display" QT_QPA_PLATFORM=xcb $env
    if ! activate; then
        echo "rest_after_action: $name: its window did not become the active one" >&2
        stop "$pid"
        close_display
        pid=""
        return 0
    fi
    if [[ -n "$pattern" ]] && ! await "$log" "$pattern" 90; then
        echo "rest_after_action: $name: no line matching '$pattern' (see the log below)" >&2
        tail -n 5 "$log" >&2
        stop "$pid"
        close_display
        pid=""
        return 0
    fi
    for key in $keys; do
        sleep "$key_pause"
        DISPLAY="$display" xdotool key "$key" >/dev/null 2>&1 || true
    done
    sleep "$settle"
    leave_window "${state:-active}"
}

# resident_mib <pid>: the process's resident memory in MiB.
resident_mib() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
# anonymous_mib <pid>: the anonymous part of it (heap, stacks, pictures), in MiB.
anonymous_mib() { awk '/^RssAnon:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }

# thread_nanoseconds <pid>: "thread nanoseconds" for each thread of the process, from the
# scheduler's own count of its time on a processor.
thread_nanoseconds() {
    local stat tid ns
    for stat in /proc/"$1"/task/*/schedstat; do
        tid="${stat%/schedstat}"
        read -r ns _ <"$stat" 2>/dev/null && echo "${tid##*/} $ns"
    done
}

# measure_in <state> <seconds>: processor seconds of $pid over that many seconds (to the
# microsecond: a window minimised or behind another spends about a millisecond in ten seconds, so
# tenths of one would make ratios of steps of 8 %; the threads' times; a thread that ends
# meanwhile adds what it spent before the start, nothing), but nothing when its window did not
# keep that state throughout.
measure_in() {
    local before after
    still_in "$1" || return 0
    before="$(thread_nanoseconds "$pid")"
    sleep "$2"
    after="$(thread_nanoseconds "$pid")"
    still_in "$1" || return 0
    awk 'NR == FNR { start[$1] = $2; next } { spent += $2 - ($1 in start ? start[$1] : 0) }
         END { printf "%.6f", spent / 1e9 }' <(echo "$before") <(echo "$after")
}
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); pairs pinned to CPU $app_cpu_pin, ${seconds} s windows"
printf '| %-18s | %-10s | %-10s | %-6s | %-8s | %-8s | %-6s | %-8s | %-8s | %-6s | %s\n' "module, after" "CPU (s)" \
    "Cleanup (s)" "ratio" "MiB" "Cleanup" "ratio" "anon MiB" "Cleanup" "ratio" "pairs (module/Cleanup)"
printf '|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s\n' "--------------------" "------------" "------------" "--------" \
    "----------" "----------" "--------" "----------" "----------" "--------" "------"
for entry in "${cases[@]}"; do
    name="${entry%%|*}"
    if [[ -n "${REST_ONLY:-}" && " $REST_ONLY " != *" $name "* ]]; then continue; fi
    IFS='|' read -r _ _ _ state keys <<<"$entry"
    state="${state:-active}"
    cleanup_case="cleanup-rest|||$state" # no action: at rest once started
    pair_cleanups=() pair_others=() pair_ratios=() pair_text="" memory_others=() memory_cleanups=() memory_ratios=()
    anon_others=() anon_cleanups=() anon_ratios=()
    for _ in $(seq 1 "$pairs"); do
        run_case "$cleanup_case"
        [[ -n "$pid" ]] || continue
        cleanup="$(measure_in "$state" "$seconds")"
        cleanup_memory="$(resident_mib "$pid")"
        cleanup_anon="$(anonymous_mib "$pid")"
        stop "$pid"
        close_display
        [[ -n "$cleanup" ]] || { echo "rest_after_action: Cleanup's window did not stay $state" >&2; continue; }
        run_case "$entry"
        [[ -n "$pid" ]] || continue
        module="$(measure_in "$state" "$seconds")"
        module_memory="$(resident_mib "$pid")"
        module_anon="$(anonymous_mib "$pid")"
        stop "$pid"
        close_display
        [[ -n "$module" ]] || { echo "rest_after_action: $name: its window did not stay $state" >&2; continue; }
        add_pair "$module" "$cleanup"
        memory_others+=("$module_memory")
        memory_cleanups+=("$cleanup_memory")
        memory_ratios+=("$(awk -v o="$module_memory" -v c="$cleanup_memory" 'BEGIN { printf "%.3f", (c > 0 ? o / c : 0) }')")
        anon_others+=("$module_anon")
        anon_cleanups+=("$cleanup_anon")
        anon_ratios+=("$(awk -v o="$module_anon" -v c="$cleanup_anon" 'BEGIN { printf "%.3f", (c > 0 ? o / c : 0) }')")
    done
    [[ ${#pair_ratios[@]} -gt 0 ]] || { printf '| %-18s | no run ended its action\n' "$name"; continue; }
    ratio="$(median "${pair_ratios[@]}")"
    memory_ratio="$(median "${memory_ratios[@]}")"
    anon_ratio="$(median "${anon_ratios[@]}")"
    verdict="$(awk -v r="$ratio" -v l="$limit" 'BEGIN { print (r <= l) ? "" : " OVER " l "x" }')"
    [[ -n "$keys" ]] && verdict+="$(awk -v r="$anon_ratio" -v l="$limit" 'BEGIN { print (r <= l) ? "" : " MEMORY OVER " l "x" }')"
    printf '| %-18s | %10s | %10s | %6s | %8s | %8s | %6s | %8s | %8s | %6s | %s%s\n' "$name" \
        "$(median "${pair_others[@]}")" "$(median "${pair_cleanups[@]}")" "$ratio" "$(median "${memory_others[@]}")" \
        "$(median "${memory_cleanups[@]}")" "$memory_ratio" "$(median "${anon_others[@]}")" \
        "$(median "${anon_cleanups[@]}")" "$anon_ratio" "${pair_text# }" "$verdict"
done

# Every module once more, each on a display of its own, measured together after a minute at rest.
echo "after a minute without input or work (all at once, unpinned):"
unset app_cpu_pin
names=() rest_pids=() rest_displays=()
for entry in "${cases[@]}"; do
    name="${entry%%|*}"
    if [[ -n "${REST_ONLY:-}" && " $REST_ONLY " != *" $name "* ]]; then continue; fi
    run_case "$entry"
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
