#!/usr/bin/env bash
# The tray monitor of the real application driven by its launch hooks, offscreen: the metric
# cycle under a fixture home (stored) and without one (not stored), the title lines of the
# processor metric, the icon dump (new files only), the panel's Trash flow in a fixture home of
# either layout, and the launcher progress of a fixture Cleanup scan on a session bus of its own.
# Usage: monitor.sh <path to the VuzavoVuzeraz executable>
set -euo pipefail
script=monitor
source "$(dirname "$0")/lib.sh" "$@"

# run <name> <until> VAR=value...: starts the application with its own configuration and real
# home ($work/<name>) and waits for a line matching <until>; `finish` ends it. Its error stream
# lands in $work/<name>.log, and in $work/<name>.log.timed with the time of each line before it.
run() {
    local name="$1" until="$2"
    shift 2
    sandbox "$work/$name" "$work/$name"
    log="$work/$name.log"
    stamped=1 launch DAZIRU_BOOT=0 "$@" > /dev/null
    await_like "$until"
}

# A fixture home with ".Trash/{a, b/, .DS_Store}" (macOS layout) or the same entries with their
# info files in its freedesktop Trash (Linux layout).
trash_home() {
    local home="$work/$1-home"
    local files="$home/.Trash"
    if [[ "$1" == linux ]]; then
        mkdir -p "$home/.daziru-fixture" && echo linux > "$home/.daziru-fixture/layout"
        files="$home/.local/share/Trash/files"
        mkdir -p "$home/.local/share/Trash/info"
        for name in a b; do
            printf '[Trash Info]\nPath=/somewhere/%s\nDeletionDate=2024-05-01T10:00:00\n' "$name" \
                > "$home/.local/share/Trash/info/$name.trashinfo"
        done
    fi
    mkdir -p "$files/b"
    head -c 20000 /dev/zero > "$files/a"
    head -c 3000 /dev/zero > "$files/b/inner"
    : > "$files/.DS_Store"
    (cd "$home" && pwd -P)
}

# The metric cycle under a fixture home: six lines 1.5 s apart, each stored. The main window
# shows the Cleanup screen at rest and stays silent, so its animations do not hold up the
# cycle's steps on a busy machine.
home="$work/cycle-home"
mkdir -p "$home"
run cycle "menubar setting: off" DAZIRU_HOME="$home" DAZIRU_MENUBAR_CYCLE=1 DAZIRU_MENUBAR=cpu \
    DAZIRU_MODULE=cleanup DAZIRU_MUTE=1
# The setting is stored right after its line.
wait_until 10 grep -q '"menuBarMetric": *"off"' "$home/.daziru-fixture/defaults.json" || true
finish
expect_like 'menubar: [0-9]+%'
for metric in disk cpu memory network temperature off; do expect "menubar setting: $metric"; done
times=($(grep ' menubar setting: ' "$log.timed" | cut -d' ' -f1))
[[ ${#times[@]} -eq 6 ]] || fail "${#times[@]} setting lines"
# 1.5 s apart: no two steps closer than 1.2 s, the middle one of the five gaps below 2.2 s, and a
# busy moment on a loaded machine, which delays the step it falls in, never beyond twice the wait.
gaps=()
for i in 1 2 3 4 5; do
    gaps+=("$(awk -v a="${times[$((i - 1))]}" -v b="${times[$i]}" 'BEGIN { print b - a }')")
    awk -v gap="${gaps[-1]}" 'BEGIN { exit !(gap > 1.2 && gap < 3) }' ||
        fail "setting lines ${times[$((i - 1))]} and ${times[$i]} s after the start"
done
median="$(printf '%s\n' "${gaps[@]}" | sort -g | sed -n 3p)"
awk -v gap="$median" 'BEGIN { exit !(gap < 2.2) }' || fail "the steps are ${gaps[*]} s apart"
# The fixture run keeps its settings inside the fixture home, never in the user's file.
grep -q '"menuBarMetric": *"off"' "$home/.daziru-fixture/defaults.json" || fail "the fixture cycle stored no metric"
[[ ! -e "$work/cycle/config/VuzavoVuzeraz/defaults.json" ]] || fail "the fixture cycle wrote the user's settings"

# Without a fixture home the cycle shows the metrics but keeps the stored one; the icon dump
# writes its three files into an empty folder, and only new files.
mkdir -p "$work/plain/config/VuzavoVuzeraz" "$work/icons"
echo '{"menuBarMetric": "cpu"}' > "$work/plain/config/VuzavoVuzeraz/defaults.json"
run plain "menubar setting: off" DAZIRU_MENUBAR_CYCLE=1 DAZIRU_DUMP_ICONS="$work/icons"
# A store of the setting would come right after its line, as in the fixture run above: a moment
# for it to land before the file is checked.
finish 0.3
expect "menubar setting: off"
grep -q '"menuBarMetric": *"cpu"' "$work/plain/config/VuzavoVuzeraz/defaults.json" || fail "the cycle changed the stored metric"
for icon in dock.png dock-progress.png menubar.png; do
    [[ -s "$work/icons/$icon" ]] || fail "no $icon"
done
[[ "$(ls "$work/icons" | wc -l)" -eq 3 ]] || fail "the icon folder holds more than three files"
cp "$work/icons/menubar.png" "$work/menubar.before"
echo mine > "$work/icons/dock.png"
# The dump goes through the files in order, menubar.png last.
run icons-again "^icons: not overwritten: $work/icons/menubar.png$" DAZIRU_DUMP_ICONS="$work/icons" DAZIRU_MENUBAR=off
finish
[[ "$(cat "$work/icons/dock.png")" == mine ]] || fail "the dump overwrote dock.png"
cmp -s "$work/icons/menubar.png" "$work/menubar.before" || fail "the dump rewrote menubar.png"
expect "icons: not overwritten: $work/icons/dock.png"

# The panel's Trash flow in a test window, on both fixture layouts; the real Trash stays.
for layout in macos linux; do
    home="$(trash_home "$layout")"
    mkdir -p "$work/trash-$layout/data/Trash/files"
    echo keep > "$work/trash-$layout/data/Trash/files/real"
    run "trash-$layout" "clean: trash emptied" DAZIRU_HOME="$home" DAZIRU_MONITOR_WINDOW=1 DAZIRU_MONITOR_TRASH=empty DAZIRU_MENUBAR=off
    finish
    files="$home/.Trash"
    [[ "$layout" == linux ]] && files="$home/.local/share/Trash/files"
    expect_like 'clean: trash emptied: [1-9][0-9]* bytes, 0 failed'
    [[ ! -e "$files/a" && ! -e "$files/b" ]] || fail "a or b is still in the $layout Trash"
    [[ -e "$files/.DS_Store" ]] || fail "the $layout Trash lost .DS_Store"
    if [[ "$layout" == linux ]]; then
        [[ -z "$(ls -A "$home/.local/share/Trash/info")" ]] || fail "info files stayed"
    fi
    [[ -f "$work/trash-$layout/data/Trash/files/real" ]] || fail "the real Trash was touched"
done

# The launcher progress goes out on the session bus while a fixture Cleanup scan runs.
mkdir -p "$work/bus"
bus="$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --address="unix:path=$work/bus/socket")"
bus_address="$(echo "$bus" | sed -n 1p)"
also_kill+=("$(echo "$bus" | sed -n 2p)")
DBUS_SESSION_BUS_ADDRESS="$bus_address" dbus-monitor --session \
    "type='signal',interface='com.canonical.Unity.LauncherEntry',member='Update'" > "$work/signals" 2>&1 &
also_kill+=($!)
sleep 0.5 # the listener's match rule in place before the application starts
home="$work/scan-home"
mkdir -p "$home/Library/Caches/com.example.junk"
head -c 200000 /dev/zero > "$home/Library/Caches/com.example.junk/cache.db"
signals="$work/signals"
hidden() { grep -A3 'string "progress-visible"' "$signals" | grep -q 'boolean false'; }
run scan "^phase: scanning$" DAZIRU_HOME="$home" DBUS_SESSION_BUS_ADDRESS="$bus_address" DAZIRU_AUTOSCAN=1 \
    DAZIRU_AUTOCLEAN=1 DAZIRU_AUTOQUIT=0.2 DAZIRU_MENUBAR=off
# The progress is hidden when the clean is done; the application quits by itself soon after.
wait_until 60 hidden || true
finish
wait_until 5 hidden || true # the listener may write it a moment after the application quit
grep -q 'string "application://VuzavoVuzeraz.desktop"' "$signals" || fail "no launcher update was seen" "$signals"
grep -A3 'string "progress-visible"' "$signals" | grep -q 'boolean true' || fail "the progress was never shown" "$signals"
hidden || fail "the progress was never hidden" "$signals"

echo "monitor: ok"
