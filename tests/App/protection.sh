#!/usr/bin/env bash
# Starts the real application on the Protection module over a fixture home with one Chrome
# profile and its cache, lets the test hooks clean the privacy selection, and checks the log and
# the fixture Trash; a second run opens Chrome during the confirmation, so nothing is removed; the
# clean runs once more on a home in the Linux layout.
# Usage: protection.sh <path to the VuzavoVuzeraz executable>
set -euo pipefail

app="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

make_home() {
    local home="$1"
    mkdir -p "$home/Library/Application Support/Google/Chrome/Default" "$home/Library/Caches/Google/Chrome/Default/Cache"
    echo '{}' > "$home/Library/Application Support/Google/Chrome/Default/Preferences"
    head -c 40000 /dev/zero > "$home/Library/Caches/Google/Chrome/Default/Cache/data_0"
}

run() {
    local home="$1" log="$2"
    shift 2
    mkdir -p "$work/config" "$work/state" "$work/data" "$work/cache" "$work/runtime"
    chmod 700 "$work/runtime"
    local status=0
    env -i PATH="$PATH" HOME="$work" \
        XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data" \
        XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen \
        ASAN_OPTIONS="${ASAN_OPTIONS:-}" LSAN_OPTIONS="${LSAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
        DAZIRU_HOME="$home" DAZIRU_MODULE=protection DAZIRU_BOOT=0 DAZIRU_PROTECTION_ACTION=clean \
        DAZIRU_PROTECTION_CONFIRM=1 "$@" \
        timeout -s INT "${PROTECTION_RUN_SECONDS:-18}" "$app" 2>"$log" || status=$?
    # The run ends by the time-out (status 124), or earlier by a failure.
    [[ $status -eq 124 || $status -eq 0 ]] || fail "$log" "exit status $status"
}

fail() {
    echo "protection: $2" >&2
    sed 's/^/    /' "$1" >&2
    exit 1
}
expect() { grep -qxF -- "$2" "$1" || fail "$1" "missing line: $2"; }
expect_like() { grep -qxE -- "$2" "$1" || fail "$1" "missing line like: $2"; }

# A clean.
home="$work/clean"
make_home "$home"
home="$(cd "$home" && pwd -P)"
log="$work/clean.log"
run "$home" "$log"
grep -q 'Sanitizer' "$log" && fail "$log" "sanitizer report"
expect "$log" "protection: scan started"
expect "$log" "protection: 1 browsers, 1 profiles, 0 trace groups, 0 items checked, 0 threats, running [], locked false"
expect "$log" "protection: confirm privacy, 1 groups, 1 steps"
expect "$log" "protection: privacy run started"
[[ "$(grep -c '^protection: trashed: trash ~/' "$log")" == 1 ]] || fail "$log" "not one trashed line"
expect "$log" "protection: trashed: trash ~/Library/Caches/Google/Chrome/Default"
expect_like "$log" 'protection: freed [0-9]+ bytes, 1 done, 0 entries deleted, refused \[\], 0 need administrator, 0 failed'
expect "$log" "protection: privacy result"
[[ -f "$home/.Trash/Default/Cache/data_0" ]] || fail "$log" "the cache is not in the fixture Trash"

# The whole selection: the history's rows are deleted in the scanned database and the cache goes
# to the fixture Trash, each reached below the folder the scan pinned.
home="$work/history"
make_home "$home"
home="$(cd "$home" && pwd -P)"
python3 - "$home/Library/Application Support/Google/Chrome/Default/History" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript("CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT); CREATE TABLE visits(id INTEGER, url INTEGER);"
                 "INSERT INTO urls(url) VALUES('https://a.example'); INSERT INTO urls(url) VALUES('https://b.example');"
                 "INSERT INTO visits VALUES(1, 1);")
db.commit()
PY
log="$work/history.log"
run "$home" "$log" DAZIRU_PROTECTION_SELECT=all
expect "$log" "protection: deleted 2 entries: rows chromiumHistory ~/Library/Application Support/Google/Chrome/Default/History"
expect "$log" "protection: trashed: trash ~/Library/Caches/Google/Chrome/Default"
[[ "$(python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute("SELECT COUNT(*) FROM urls").fetchone()[0])' \
      "$home/Library/Application Support/Google/Chrome/Default/History")" == 0 ]] || fail "$log" "the history kept its rows"
[[ -f "$home/.Trash/Default/Cache/data_0" ]] || fail "$log" "the cache is not in the fixture Trash"

# Chrome opens while the confirmation shows: its action is refused and the cache stays.
home="$work/refused"
make_home "$home"
home="$(cd "$home" && pwd -P)"
log="$work/refused.log"
run "$home" "$log" DAZIRU_PROTECTION_LAUNCH=chrome
expect "$log" "protection: chrome opened (fixture, not executed)"
expect "$log" "protection: REFUSED, com.google.Chrome is running: trash ~/Library/Caches/Google/Chrome/Default"
expect "$log" 'protection: freed 0 bytes, 0 done, 0 entries deleted, refused ["Google Chrome"], 0 need administrator, 0 failed'
[[ -f "$home/Library/Caches/Google/Chrome/Default/Cache/data_0" ]] || fail "$log" "the cache was removed"
[[ ! -e "$home/.Trash/Default" ]] || fail "$log" "something reached the Trash"
# The malware tab removes a known adware agent: the job is stopped (logged only) and its files go
# to the fixture Trash; the result is dismissed by itself.
home="$work/malware"
mkdir -p "$home/Library/LaunchAgents" "$home/Library/Application Support/vsearch" "$home/.daziru-fixture"
home="$(cd "$home" && pwd -P)"
printf '#!/bin/sh\nexit 0\n' > "$home/Library/Application Support/vsearch/helper"
cat > "$home/Library/LaunchAgents/com.vsearch.helper.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Label</key><string>com.vsearch.helper</string>
<key>ProgramArguments</key><array><string>$home/Library/Application Support/vsearch/helper</string></array>
<key>RunAtLoad</key><true/></dict></plist>
PLIST
echo '{"signatures": {"Library/Application Support/vsearch/helper": {"signer": "adHoc"}}}' > "$home/.daziru-fixture/protection.json"
log="$work/malware.log"
PROTECTION_RUN_SECONDS="${PROTECTION_RUN_SECONDS:-18}" run "$home" "$log" DAZIRU_PROTECTION_TAB=malware DAZIRU_PROTECTION_ACTION=remove \
    DAZIRU_PROTECTION_DISMISS=1
expect_like "$log" 'protection: confirm malware, 1 groups, [23] steps'
expect "$log" "protection: launchctl bootout (fixture, not executed) gui/501/com.vsearch.helper"
expect "$log" "protection: stopped: bootout gui/501/com.vsearch.helper"
expect "$log" "protection: trashed: trash ~/Library/LaunchAgents/com.vsearch.helper.plist"
expect "$log" "protection: malware result"
[[ -f "$home/.Trash/com.vsearch.helper.plist" ]] || fail "$log" "the agent is not in the fixture Trash"
[[ ! -e "$home/Library/LaunchAgents/com.vsearch.helper.plist" ]] || fail "$log" "the agent stayed"
# The same clean on a fixture home in the Linux layout: Chrome's profile in ~/.config, its cache in
# ~/.cache, and the cache lands in the freedesktop Trash of the home.
home="$work/linux"
mkdir -p "$home/.config/google-chrome/Default" "$home/.cache/google-chrome/Default/Cache" "$home/.daziru-fixture"
echo linux > "$home/.daziru-fixture/layout"
echo '{}' > "$home/.config/google-chrome/Default/Preferences"
head -c 40000 /dev/zero > "$home/.cache/google-chrome/Default/Cache/data_0"
home="$(cd "$home" && pwd -P)"
log="$work/linux.log"
run "$home" "$log"
grep -q 'Sanitizer' "$log" && fail "$log" "sanitizer report"
expect "$log" "sandbox: fixture home $home (Linux layout)"
expect_like "$log" 'protection: [0-9]+ browsers, 1 profiles, [0-9]+ trace groups, [0-9]+ items checked, [0-9]+ threats, running \[\], locked false'
expect "$log" "protection: trashed: trash ~/.cache/google-chrome/Default"
expect "$log" "protection: privacy result"
[[ -f "$home/.local/share/Trash/files/Default/Cache/data_0" ]] || fail "$log" "the cache is not in the home's Trash"
[[ -f "$home/.local/share/Trash/info/Default.trashinfo" ]] || fail "$log" "the cache has no info file"
[[ ! -e "$work/data/Trash" ]] || fail "$log" "something went to the real Trash"
echo "protection: scripted runs passed"
