#!/usr/bin/env bash
# Several scripts starting X screens at once each get a display of their own, served by their own
# server. Skipped (77) without Xvfb or xdpyinfo.
# Usage: xvfb-display.sh <path to scripts/xvfb.sh>
set -euo pipefail
for tool in Xvfb xdpyinfo; do command -v "$tool" >/dev/null || { echo "xvfb-display: no $tool, skipped"; exit 77; }; done
source "$1"

work="$(mktemp -d)"
servers=()
displays=()
at_exit() {
    local pid
    for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap at_exit EXIT

starts=4
for ((i = 0; i < starts; i++)); do
    (
        start_xvfb 320x200x24 || exit 1
        echo "$xvfb_display $xvfb_pid" > "$work/$i"
        # The server outlives this subshell; the test ends it.
        wait "$xvfb_pid" 2>/dev/null || true
    ) &
done
for ((i = 0; i < starts; i++)); do
    for ((t = 0; t < 200; t++)); do [[ -s "$work/$i" ]] && break; sleep 0.1; done
    [[ -s "$work/$i" ]] || { echo "xvfb-display: start $i got no display" >&2; exit 1; }
    read -r display pid < "$work/$i"
    servers+=("$pid")
    displays+=("$display")
done
for ((i = 0; i < starts; i++)); do
    kill -0 "${servers[$i]}" 2>/dev/null || { echo "xvfb-display: the server of ${displays[$i]} is gone" >&2; exit 1; }
    DISPLAY="${displays[$i]}" xdpyinfo >/dev/null 2>&1 || { echo "xvfb-display: ${displays[$i]} does not answer" >&2; exit 1; }
done
distinct="$(printf '%s\n' "${displays[@]}" | sort -u | wc -l)"
((distinct == starts)) || { echo "xvfb-display: shared displays: ${displays[*]}" >&2; exit 1; }
echo "xvfb-display: ${displays[*]}"
