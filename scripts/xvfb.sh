# Starts an Xvfb screen on a display that no other X server holds, for the scripts and tests that
# drive the application on X. Sourced: source "<repository>/scripts/xvfb.sh".
#
# start_xvfb <width>x<height>x<depth> [more Xvfb arguments]: Xvfb picks the display itself
# (-displayfd), taking the first free one as it binds its socket, and writes the number once it
# accepts connections; a number picked here after looking at the lock files could be taken by
# another server in between, and the caller would then drive that server's windows. Sets
# `xvfb_display` (":N") and `xvfb_pid`; returns 1 when the server did not come up in 20 s.
start_xvfb() {
    local geometry="$1"
    shift
    local fifo number=""
    fifo="$(mktemp -u "${TMPDIR:-/tmp}/xvfb-display.XXXXXX")"
    mkfifo -m 600 "$fifo"
    Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp "$@" 3>"$fifo" >/dev/null 2>&1 &
    xvfb_pid=$!
    # The read ends with the number, or at end of file when the server ends without one.
    read -r -t 20 number <"$fifo" || true
    rm -f "$fifo"
    if [[ ! "$number" =~ ^[0-9]+$ ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        xvfb_display=""
        return 1
    fi
    xvfb_display=":$number"
}
