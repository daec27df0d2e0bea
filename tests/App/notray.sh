#!/usr/bin/env bash
# The monitor without a tray, on an X screen with a window manager (Xvfb and openbox) and no
# StatusNotifierItem host: the main window's "Monitor" menu opens the monitor panel and the detail
# window by pointer and by keys, and closing the windows ends the application. Skipped without
# Xvfb, openbox, xdotool, xwininfo or xprop.
# Usage: notray.sh <path to the VuzavoVuzeraz executable>
set -euo pipefail
script=notray
source "$(dirname "$0")/lib.sh" "$@"
for tool in Xvfb openbox xdotool xwininfo xprop; do command -v "$tool" >/dev/null || { echo "notray: no $tool, skipped"; exit 77; }; done

source "$(dirname "$0")/../../scripts/xvfb.sh"
start_xvfb 1280x800x24 || fail "Xvfb did not start"
also_kill+=("$xvfb_pid")
display="$xvfb_display"
DISPLAY="$display" openbox >/dev/null 2>&1 &
also_kill+=($!)
# The window manager has taken the screen once it names its check window on the root window.
wm_running() { DISPLAY="$display" xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_until 20 wm_running || fail "openbox did not start"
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

times() { test "$(grep -cxF -- "$1" "$log")" -ge "$2"; }
# box <id>: the window's id and its place and size on the screen.
box() {
    DISPLAY="$display" xwininfo -id "$1" | awk -v id="$1" '/Absolute upper-left X/ {x = $NF}
        /Absolute upper-left Y/ {y = $NF} /Width:/ {w = $NF} /Height:/ {h = $NF} END {print id, x, y, w, h}'
}
# other [xdotool command...]: after the command, a visible window of ours besides the main window,
# or nothing, in one xdotool run.
other() { x "$@" search --onlyvisible --classname '^VuzavoVuzeraz$' 2>/dev/null | grep -m1 -vxF "$window" || true; }
# popup: the one visible window of ours besides the main window, with its geometry, or nothing.
popup() {
    local id
    id="$(other)"
    if [[ -n "$id" ]]; then box "$id"; fi
}
popup_shown() { [[ -n "$(popup)" ]]; }
no_popup() { [[ -z "$(popup)" ]]; }
# The pointer path and the keyboard path are parts of their own (each with its own screen and
# application), so that neither holds one entry near its time-out; run together, the keyboard
# path counts its openings after the pointer path's.
opened_before=0
if part pointer; then
# The pointer path. Positions come from the windows themselves, not from fixed pixels, so that
# fonts and styles may move the menu bar's items: the client area's corner from xwininfo (xdotool
# counts openbox's frame twice), the menus from the popup windows that open.
read -r _ left top _ < <(box "$window")
# The menu bar is the client area's first row: a click a few pixels in opens its first menu;
# sliding right along the bar opens each next one. "Monitor" is the last, so the last menu met
# on the way is it; the walk ends once no new menu has opened for a while. Its steps are narrower
# than any title, each one X tool run that moves, pauses for the menu to open and lists the
# windows; the menu met last is measured once, as it stays open beyond the last title.
bar=$((top + 8))
x mousemove $((left + 12)) "$bar" click 1
wait_until 10 popup_shown || fail "a click on the menu bar opened no menu"
stride=32
menu_id=""
quiet=0
for ((step = left + 12; step < left + 800 && quiet < 240; step += stride)); do
    seen="$(other mousemove "$step" "$bar" sleep 0.2)"
    if [[ -n "$seen" && "$seen" != "$menu_id" ]]; then menu_id="$seen"; quiet=0; else quiet=$((quiet + stride)); fi
done
[[ -n "$menu_id" ]] || fail "no Monitor menu found in the menu bar"
menu="$(box "$menu_id")"
read -r menu_id menu_x menu_y menu_w menu_h <<<"$menu"
# The menu opens below its title, at the title's left edge.
(( menu_y > top && menu_y < top + 80 && menu_x > left + 12 )) || fail "the last menu is not the bar's: $menu"
# A shot of the open menu, left in the folder the test runs in (the build's under CTest), shows
# where the clicks below land when a run fails.
if command -v import >/dev/null; then DISPLAY="$display" import -window root notray-menu.png 2>/dev/null || true; fi
# Its two entries share the height: Monitor Panel in the upper half, Monitor Details in the lower.
x mousemove $((menu_x + menu_w / 2)) $((menu_y + menu_h / 4)) click 1
await "menubar: panel opened" 20
opened="$(popup)"
[[ -n "$opened" && "$opened" != *" $menu_x $menu_y $menu_w $menu_h" ]] || fail "the panel window did not appear"
x key Escape
wait_until 10 no_popup || fail "Escape left the panel open"
x windowactivate --sync "$window"
x mousemove $((menu_x + 6)) "$bar" click 1
# The toolkit may give the menu a new window when it opens again; its place and size stay.
menu_shown() { [[ "$(popup)" == *" $menu_x $menu_y $menu_w $menu_h" ]]; }
wait_until 10 menu_shown || fail "a click on Monitor did not open its menu"
x mousemove $((menu_x + menu_w / 2)) $((menu_y + 3 * menu_h / 4)) click 1
await "monitor detail: show cpu" 20
wait_until 20 x search --onlyvisible --name '^VuzavoVuzeraz .' >/dev/null || fail "the detail window did not appear"
detail="$(x search --onlyvisible --name '^VuzavoVuzeraz .' | head -1)"
x windowactivate --sync "$detail"
x key Escape
await "monitor detail: closed" 20
opened_before=1
fi
if part keys; then
# The keyboard path opens the same two from the main window.
x windowactivate --sync "$window"
sleep 0.5
x key --clearmodifiers ctrl+shift+m
wait_until 20 times "menubar: panel opened" $((opened_before + 1)) || fail "Ctrl+Shift+M opened no panel"
# The panel takes the keys once it is on the screen: an Escape sent before then is lost, and the
# panel would keep the keys meant for the main window.
wait_until 10 popup_shown || fail "the panel window did not appear"
x key Escape
wait_until 10 no_popup || fail "Escape left the panel open"
x windowactivate --sync "$window"
x key --clearmodifiers ctrl+shift+d
wait_until 20 times "monitor detail: show cpu" $((opened_before + 1)) || fail "Ctrl+Shift+D opened no detail window"
# Escape closes the detail window; then the main window's close ends the application, as no
# tray could bring it back.
wait_until 20 x search --onlyvisible --name '^VuzavoVuzeraz .' >/dev/null || fail "the detail window did not appear"
x windowactivate --sync "$(x search --onlyvisible --name '^VuzavoVuzeraz .' | head -1)"
x key Escape
wait_until 20 times "monitor detail: closed" $((opened_before + 1)) || fail "Escape left the detail window open"
fi
x windowactivate --sync "$window"
x key --clearmodifiers alt+F4
wait_until 30 bash -c "! kill -0 $pid" || fail "the application kept running with no window and no tray"
finish
refuse "lifecycle: no window, menu bar only"
echo "notray: ok"
