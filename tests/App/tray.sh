#!/usr/bin/env bash
# The tray item of the real application, offscreen, against a tray host of our own on a private
# session bus: the item registers with its label and its pictures, a click on it opens the panel,
# at rest it announces no new picture, a host that starts after the application still gets the
# item, the window's close keeps the application with a tray and ends it without one, the tray
# going while the window is closed brings the window back, and a second start shows the first
# one's window and ends.
# Usage: tray.sh <VuzavoVuzeraz executable> <tray test host>
set -euo pipefail
script=tray
host_program="$2"
source "$(dirname "$0")/lib.sh" "$@"

# bus <name>: a session bus of its own at $work/<name>.socket; sets `bus`.
start_bus() {
    local started
    started="$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --address="unix:path=$work/$1.socket")"
    bus="$(echo "$started" | sed -n 1p)"
    also_kill+=("$(echo "$started" | sed -n 2p)")
}
# host <name> [options]: the test host on $bus, its lines in $work/<name>.host.
start_host() {
    local name="$1"
    shift
    DBUS_SESSION_BUS_ADDRESS="$bus" "$host_program" "$@" > "$work/$name.host" 2>&1 &
    also_kill+=($!)
    wait_until 20 grep -qx 'host: watching' "$work/$name.host" || fail "the host did not start" "$work/$name.host"
}

# With a host: the item comes with the processor's value as its label and the glyph in five
# sizes; in ten seconds at rest it announces at most the one picture of its start; the host's
# click opens the panel; the window's close leaves the application running in the tray.
start_bus present
start_host present --count 10 --activate 2
sandbox "$work/present" "$work/present"
log="$work/present.log"
launch DAZIRU_BOOT=0 DAZIRU_MENUBAR=cpu DBUS_SESSION_BUS_ADDRESS="$bus" DAZIRU_CLOSE_WINDOW_AFTER=1
host="$work/present.host"
wait_until 60 grep -qE '^host: label [0-9]+%$' "$host" || fail "no label with the processor's value" "$host"
grep -qx 'host: icon 16,22,24,32,48' "$host" || fail "no pictures of the glyph" "$host"
await "menubar: panel opened"
await "lifecycle: no window, menu bar only"
wait_until 30 grep -q '^host: icons in 10 s: ' "$host" || fail "the host counted nothing" "$host"
icons="$(sed -n 's/^host: icons in 10 s: //p' "$host")"
((icons <= 1)) || fail "$icons pictures announced in 10 s at rest" "$host"
kill -0 "$pid" || fail "the application ended with the window closed and a tray shown"
refuse "menubar: no system tray here, running without a tray item"
finish

# The tray going (a panel restart) while the window is closed takes the last way back to the
# application: the window comes back.
start_bus restart
start_host restart
restart_host="${also_kill[-1]}"
sandbox "$work/restart" "$work/restart"
log="$work/restart.log"
launch DAZIRU_BOOT=0 DAZIRU_MENUBAR=cpu DBUS_SESSION_BUS_ADDRESS="$bus" DAZIRU_CLOSE_WINDOW_AFTER=1 \
    DAZIRU_KEEP_IN_MENUBAR=1
await "lifecycle: no window, menu bar only"
kill "$restart_host"
await "menubar: no tray shows the item now"
await "lifecycle: the tray went away, the window comes back"
await "lifecycle: window open, in the Dock"
kill -0 "$pid" || fail "the application ended when the tray went"
finish

# A host that comes after the application gets the item; until then there is no tray.
start_bus late
sandbox "$work/late" "$work/late"
log="$work/late.log"
launch DAZIRU_BOOT=0 DAZIRU_MENUBAR=memory DBUS_SESSION_BUS_ADDRESS="$bus"
await "menubar: no system tray here, running without a tray item"
start_host late
await "menubar: a tray shows the item now"
wait_until 20 grep -qE '^host: label [0-9]+%$' "$work/late.host" || fail "the late host got no item" "$work/late.host"
finish

# Without a tray the window's close ends the application, whatever the keep setting says.
sandbox "$work/none" "$work/none"
log="$work/none.log"
launch DAZIRU_BOOT=0 DAZIRU_CLOSE_WINDOW_AFTER=1 DAZIRU_KEEP_IN_MENUBAR=1
wait_until 60 bash -c "! kill -0 $pid" || fail "the application kept running with no window and no tray"
finish
expect "menubar: no system tray here, running without a tray item"
refuse "lifecycle: no window, menu bar only"

# One application per session: a second start (no scripted run) shows the first one's window
# and ends at once with status 0.
sandbox "$work/once" "$work/once"
log="$work/once.log"
launch DAZIRU_BOOT=0
wait_until 60 test -S "$work/once/runtime/VuzavoVuzeraz/instance.socket" || fail "the first start does not listen"
second=0
timeout 60 "${sandbox[@]}" DAZIRU_BOOT=0 "$app" 2> "$work/second.log" || second=$?
((second == 0)) || fail "the second start ended with $second" "$work/second.log"
expect "instance: already running, its window was shown" "$work/second.log"
await "instance: a later start asked for the window"
kill -0 "$pid" || fail "the first start ended"
finish

echo "tray: ok"
