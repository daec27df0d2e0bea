#!/usr/bin/env bash
# The tray monitor of the real application driven by its launch hooks, offscreen: the metric
# cycle under a fixture home (stored) and without one (not stored), the title lines of the
# processor metric, the icon dump (new files only), the panel's Trash flow in a fixture home of
# either layout, and the launcher progress of a fixture Cleanup scan on a session bus of its own.
# Usage: monitor.sh <path to the VuzavoVuzeraz executable>
set -euo pipefail

app="$1"
work="$(mktemp -d)"
bus_pid=""
listener=""
cleanup() {
    [[ -n "$listener" ]] && kill "$listener" 2>/dev/null || true
    [[ -n "$bus_pid" ]] && kill "$bus_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "monitor: $1" >&2
    [[ -f "$log" ]] && sed 's/^/    /' "$log" >&2
    exit 1
}
expect() { grep -qxF -- "$1" "$log" || fail "missing line: $1"; }
expect_like() { grep -qxE -- "$1" "$log" || fail "missing line like: $1"; }

# run <name> <seconds> <until> VAR=value...: the application with its own configuration and real
# home ($work/<name>), ended by a signal once a line matching <until> was written (a moment
# later), or after the given seconds at most. Its error stream lands in $work/<name>.log, and in
# $work/<name>.log.timed with the time of each line before it.
run() {
    local name="$1" seconds="$2" until="$3"
    shift 3
    mkdir -p "$work/$name/config" "$work/$name/state" "$work/$name/data" "$work/$name/runtime"
    chmod 700 "$work/$name/runtime"
    log="$work/$name.log"
    local start="$EPOCHREALTIME" pidfile="$work/$name.pid" status
    rm -f "$pidfile"
    : > "$log.timed"
    { env -i PATH="$PATH" HOME="$work/$name" \
        XDG_CONFIG_HOME="$work/$name/config" XDG_STATE_HOME="$work/$name/state" XDG_DATA_HOME="$work/$name/data" \
        XDG_RUNTIME_DIR="$work/$name/runtime" QT_QPA_PLATFORM=offscreen \
        ASAN_OPTIONS="${ASAN_OPTIONS:-}" LSAN_OPTIONS="${LSAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
        DAZIRU_BOOT=0 "$@" \
        timeout -s TERM "$seconds" "$app" 2>&1 >/dev/null &
      echo $! > "$pidfile"
      status=0
      wait $! || status=$?
      echo "exit $status"; } |
        while IFS= read -r line; do
            printf '%s %s\n' "$EPOCHREALTIME" "$line"
        done > "$log.timed" &
    local pipeline=$!
    if [[ -n "$until" ]]; then
        while kill -0 "$pipeline" 2>/dev/null; do
            if grep -qE -- "$until" "$log.timed" && [[ -s "$pidfile" ]]; then
                sleep 0.3
                kill -TERM "$(cat "$pidfile")" 2>/dev/null || true
                break
            fi
            sleep 0.1
        done
    fi
    wait "$pipeline" || true
    awk -v start="$start" 'END { printf "monitor: '"$name"' ran %.1f s\n", $1 - start }' "$log.timed" >&2
    sed -E 's/^[0-9.]+ //' "$log.timed" > "$log"
    status="$(sed -n 's/^exit //p' "$log" | tail -1)"
    [[ "$status" == 0 || "$status" == 124 || "$status" == 143 ]] || fail "exit status $status"
    grep -q 'Sanitizer' "$log" && fail "sanitizer report"
    return 0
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
run cycle 40 "menubar setting: off" DAZIRU_HOME="$home" DAZIRU_MENUBAR_CYCLE=1 DAZIRU_MENUBAR=cpu \
    DAZIRU_MODULE=cleanup DAZIRU_MUTE=1
expect_like 'menubar: [0-9]+%'
for metric in disk cpu memory network temperature off; do expect "menubar setting: $metric"; done
times=($(grep ' menubar setting: ' "$log.timed" | cut -d' ' -f1))
[[ ${#times[@]} -eq 6 ]] || fail "${#times[@]} setting lines"
for i in 1 2 3 4 5; do
    awk -v a="${times[$((i - 1))]}" -v b="${times[$i]}" 'BEGIN { exit !(b - a > 1.2 && b - a < 2.2) }' ||
        fail "setting lines ${times[$((i - 1))]} and ${times[$i]} s after the start"
done
# The fixture run keeps its settings inside the fixture home, never in the user's file.
grep -q '"menuBarMetric": *"off"' "$home/.daziru-fixture/defaults.json" || fail "the fixture cycle stored no metric"
[[ ! -e "$work/cycle/config/VuzavoVuzeraz/defaults.json" ]] || fail "the fixture cycle wrote the user's settings"

# Without a fixture home the cycle shows the metrics but keeps the stored one; the icon dump
# writes its three files into an empty folder, and only new files.
mkdir -p "$work/plain/config/VuzavoVuzeraz" "$work/icons"
echo '{"menuBarMetric": "cpu"}' > "$work/plain/config/VuzavoVuzeraz/defaults.json"
run plain 40 "menubar setting: off" DAZIRU_MENUBAR_CYCLE=1 DAZIRU_DUMP_ICONS="$work/icons"
expect "menubar setting: off"
grep -q '"menuBarMetric": *"cpu"' "$work/plain/config/VuzavoVuzeraz/defaults.json" || fail "the cycle changed the stored metric"
for icon in dock.png dock-progress.png menubar.png; do
    [[ -s "$work/icons/$icon" ]] || fail "no $icon"
done
[[ "$(ls "$work/icons" | wc -l)" -eq 3 ]] || fail "the icon folder holds more than three files"
cp "$work/icons/menubar.png" "$work/menubar.before"
echo mine > "$work/icons/dock.png"
run icons-again 30 "icons: not overwritten" DAZIRU_DUMP_ICONS="$work/icons" DAZIRU_MENUBAR=off
[[ "$(cat "$work/icons/dock.png")" == mine ]] || fail "the dump overwrote dock.png"
cmp -s "$work/icons/menubar.png" "$work/menubar.before" || fail "the dump rewrote menubar.png"
expect "icons: not overwritten: $work/icons/dock.png"

# The panel's Trash flow in a test window, on both fixture layouts; the real Trash stays.
for layout in macos linux; do
    home="$(trash_home "$layout")"
    mkdir -p "$work/trash-$layout/data/Trash/files"
    echo keep > "$work/trash-$layout/data/Trash/files/real"
    run "trash-$layout" 40 "clean: trash emptied" DAZIRU_HOME="$home" DAZIRU_MONITOR_WINDOW=1 DAZIRU_MONITOR_TRASH=empty DAZIRU_MENUBAR=off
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
bus_pid="$(echo "$bus" | sed -n 2p)"
DBUS_SESSION_BUS_ADDRESS="$bus_address" dbus-monitor --session \
    "type='signal',interface='com.canonical.Unity.LauncherEntry',member='Update'" > "$work/signals" 2>&1 &
listener=$!
sleep 0.5
home="$work/scan-home"
mkdir -p "$home/Library/Caches/com.example.junk"
head -c 200000 /dev/zero > "$home/Library/Caches/com.example.junk/cache.db"
run scan 60 "" DAZIRU_HOME="$home" DBUS_SESSION_BUS_ADDRESS="$bus_address" DAZIRU_AUTOSCAN=1 DAZIRU_AUTOCLEAN=1 \
    DAZIRU_AUTOQUIT=0.2 DAZIRU_MENUBAR=off
expect "phase: scanning"
sleep 0.5
log="$work/signals"
grep -q 'string "application://VuzavoVuzeraz.desktop"' "$log" || fail "no launcher update was seen"
grep -A3 'string "progress-visible"' "$log" | grep -q 'boolean true' || fail "the progress was never shown"
grep -A3 'string "progress-visible"' "$log" | grep -q 'boolean false' || fail "the progress was never hidden"

echo "monitor: ok"
