#!/usr/bin/env bash
# Starts the real application on the Applications module in two independent parts: on a fixture
# home with two bundles and Library leftovers of one, where the launch hooks focus it, ask to
# uninstall it and confirm, and the log and the fixture Trash are checked (fixture); and without a
# fixture home, where the same hooks must remove nothing (live).
# Usage: apps-smoke.sh <path to the VuzavoVuzeraz executable>
set -euo pipefail
script=apps-smoke
source "$(dirname "$0")/lib.sh" "$@"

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
fill() { # home
    bundle "$1/Applications/Scribe.app" com.maker.editor Scribe
    bundle "$1/Applications/Quill.app" com.quill.app Quill
    blob "$1/Library/Preferences/com.maker.editor.plist" 300
    blob "$1/Library/Caches/com.maker.editor/cache.db" 20000
}

# Runs the application with the hooks until `until` appears in $log, lets it go on for `linger`
# seconds, then ends it.
run() { # until, linger, extra environment...
    local until="$1" linger="$2"
    shift 2
    sandbox
    launch DAZIRU_BOOT=0 DAZIRU_MODULE=applications DAZIRU_APPS_FOCUS=Scribe DAZIRU_APPS_ACTION=uninstall \
        DAZIRU_APPS_CONFIRM=1 "$@"
    await "$until"
    finish "$linger"
}

if part fixture; then
# Fixture home: the uninstall runs and its items land in the fixture Trash.
home="$work/home"
fill "$home"
home="$(cd "$home" && pwd -P)"
log="$work/fixture.log"
run "phase: apps result" 0 DAZIRU_HOME="$home"
order="$(grep -E '^(ui: apps confirm|phase: apps |apps: trashed |apps: freed |apps: [0-9]+ items trashed)' "$log" |
    sed -E 's/moved [0-9]+ bytes/moved N bytes/')"
expected="ui: apps confirm
phase: apps removing
apps: trashed ~/Applications/Scribe.app
apps: trashed ~/Library/Caches/com.maker.editor
apps: trashed ~/Library/Preferences/com.maker.editor.plist
apps: 3 items trashed, 0 removed by their installer, 0 need administrator, 0 failed; moved N bytes to the Trash, freed 0 bytes for good
phase: apps result"
[[ "$order" == "$expected" ]] || fail "lines out of order or missing:
$order" "$log"
trashed="$(cd "$home/.Trash" && ls -A | sort | tr '\n' ' ')"
[[ "$trashed" == "Scribe.app com.maker.editor com.maker.editor.plist " ]] || fail "fixture Trash holds: $trashed" "$log"
[[ -d "$home/Applications/Quill.app" ]] || fail "the other bundle went too" "$log"
fi

if part live; then
# Live: the same hooks remove nothing, also after the request would have come (1.5 s after the
# listing; its confirmation sheet is logged at once, the removal 2.2 s later still).
fill "$work/home-live"
log="$work/live.log"
run "apps: sizes ready" 2.5
grep -qE '^(ui: apps confirm|phase: apps removing|apps: trashed )' "$log" && fail "a live run removed something" "$log"
[[ -d "$work/home-live/Applications/Scribe.app" && -f "$work/home-live/Library/Preferences/com.maker.editor.plist" ]] ||
    fail "a live item is gone" "$log"
[[ ! -e "$work/data/Trash/files" ]] || [[ -z "$(ls -A "$work/data/Trash/files")" ]] || fail "the live Trash is not empty" "$log"
fi
echo "apps-smoke: passed"
