#!/usr/bin/env bash
# The monitor without a tray, on an X screen with a window manager (Xvfb and openbox) and no
# StatusNotifierItem host: the main window's keys open the monitor panel and the detail window,
# and closing the windows ends the application. Skipped without Xvfb, openbox or xdotool.
# Usage: notray.sh <path to the VuzavoVuzeraz executable>
set -euo pipefail
script=notray
source "$(dirname "$0")/lib.sh" "$@"
for tool in Xvfb openbox xdotool; do command -v "$tool" >/dev/null || { echo "notray: no $tool, skipped"; exit 77; }; done

n=70
while [[ -e "/tmp/.X$n-lock" || -e "/tmp/.X11-unix/X$n" ]]; do n=$((n + 1)); done
display=":$n"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
also_kill+=($!)
wait_until 20 test -e "/tmp/.X11-unix/X$n" || fail "Xvfb did not start"
DISPLAY="$display" openbox >/dev/null 2>&1 &
also_kill+=($!)
sleep 1
x() { DISPLAY="$display" xdotool "$@"; }

sandbox "$work/home" "$work"
log="$work/app.log"
# On an X screen the toolkit's platform plugin opens libdbus connections that libdbus keeps to
# the end; a sanitizer build would report them as leaks of ours.
echo "leak:libdbus-1.so" > "$work/lsan.supp"
launch DAZIRU_BOOT=0 DAZIRU_MUTE=1 QT_QPA_PLATFORM=xcb DISPLAY="$display" \
    LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$work/lsan.supp"
await "menubar: no system tray here, running without a tray item"
wait_until 60 x search --onlyvisible --name '^VuzavoVuzeraz$' >/dev/null || fail "no main window"
window="$(x search --onlyvisible --name '^VuzavoVuzeraz$' | head -1)"
x windowactivate --sync "$window"
sleep 1

x key --clearmodifiers ctrl+shift+m
await "menubar: panel opened" 20
x key Escape
sleep 0.5
x windowactivate --sync "$window"
x key --clearmodifiers ctrl+shift+d
await "monitor detail: show cpu" 20
# Escape closes the detail window; then the main window's close ends the application, as no
# tray could bring it back.
sleep 1
x key Escape
await "monitor detail: closed" 20
x windowactivate --sync "$window"
x key --clearmodifiers alt+F4
wait_until 30 bash -c "! kill -0 $pid" || fail "the application kept running with no window and no tray"
finish
refuse "lifecycle: no window, menu bar only"
echo "notray: ok"
