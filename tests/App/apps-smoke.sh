#!/usr/bin/env bash
# Starts the real application on the Applications module twice: on a fixture home with two
# bundles and Library leftovers of one, where the launch hooks focus it, ask to uninstall it and
# confirm, and the log and the fixture Trash are checked; then without a fixture home, where the
# same hooks must remove nothing.
# Usage: apps-smoke.sh <path to the VuzavoVuzeraz executable>
set -euo pipefail

app="$1"
work="$(mktemp -d)"
pid=""
trap '[[ -n "$pid" ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

bundle() { # folder, identifier, name
    mkdir -p "$1/Contents/MacOS"
    cat > "$1/Contents/Info.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>$2</string>
<key>CFBundleName</key><string>$3</string>
</dict></plist>
PLIST
    head -c 40000 /dev/zero > "$1/Contents/MacOS/$3"
}
blob() { mkdir -p "$(dirname "$1")"; head -c "$2" /dev/zero > "$1"; }
fill() { # home
    bundle "$1/Applications/Scribe.app" com.maker.editor Scribe
    bundle "$1/Applications/Quill.app" com.quill.app Quill
    blob "$1/Library/Preferences/com.maker.editor.plist" 300
    blob "$1/Library/Caches/com.maker.editor/cache.db" 20000
}

# Runs the application with the hooks until `until` appears in its log (or 40 s pass), lets it
# go on for `linger` seconds, then ends it.
launch() { # log, until, linger, extra environment...
    local log="$1" until="$2" linger="$3"
    shift 3
    mkdir -p "$work/config" "$work/state" "$work/data" "$work/runtime"
    chmod 700 "$work/runtime"
    env -i PATH="$PATH" HOME="$work/home-live" \
        XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data" \
        XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen \
        ASAN_OPTIONS="${ASAN_OPTIONS:-}" LSAN_OPTIONS="${LSAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
        DAZIRU_BOOT=0 DAZIRU_MODULE=applications DAZIRU_APPS_FOCUS=Scribe DAZIRU_APPS_ACTION=uninstall \
        DAZIRU_APPS_CONFIRM=1 "$@" "$app" 2> "$log" &
    pid=$!
    for _ in $(seq 1 400); do
        grep -qxF -- "$until" "$log" 2>/dev/null && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    sleep "$linger"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
}

fail() {
    echo "apps-smoke: $1" >&2
    [[ -f "$2" ]] && sed 's/^/    /' "$2" >&2
    exit 1
}

# Fixture home: the uninstall runs and its items land in the fixture Trash.
home="$work/home"
fill "$home"
home="$(cd "$home" && pwd -P)"
log="$work/fixture.log"
launch "$log" "phase: apps result" 0 DAZIRU_HOME="$home"
grep -q 'Sanitizer' "$log" && fail "sanitizer report" "$log"
order="$(grep -E '^(ui: apps confirm|phase: apps |apps: trashed |apps: freed )' "$log" | sed -E 's/freed [0-9]+ bytes/freed N bytes/')"
expected="ui: apps confirm
phase: apps removing
apps: trashed ~/Library/Caches/com.maker.editor
apps: trashed ~/Library/Preferences/com.maker.editor.plist
apps: trashed ~/Applications/Scribe.app
apps: freed N bytes, 3 items trashed, 0 need administrator, 0 failed
phase: apps result"
[[ "$order" == "$expected" ]] || fail "lines out of order or missing:
$order" "$log"
trashed="$(cd "$home/.Trash" && ls -A | sort | tr '\n' ' ')"
[[ "$trashed" == "Scribe.app com.maker.editor com.maker.editor.plist " ]] || fail "fixture Trash holds: $trashed" "$log"
[[ -d "$home/Applications/Quill.app" ]] || fail "the other bundle went too" "$log"

# Live: the same hooks remove nothing, also well after the request and confirmation would have
# come (1.5 s and 2.2 s).
fill "$work/home-live"
log="$work/live.log"
launch "$log" "apps: sizes ready" 4.5
grep -q 'Sanitizer' "$log" && fail "sanitizer report" "$log"
grep -qE '^(ui: apps confirm|phase: apps removing|apps: trashed )' "$log" && fail "a live run removed something" "$log"
[[ -d "$work/home-live/Applications/Scribe.app" && -f "$work/home-live/Library/Preferences/com.maker.editor.plist" ]] ||
    fail "a live item is gone" "$log"
[[ ! -e "$work/data/Trash/files" ]] || [[ -z "$(ls -A "$work/data/Trash/files")" ]] || fail "the live Trash is not empty" "$log"
echo "apps-smoke: passed"
