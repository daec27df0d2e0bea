#!/usr/bin/env bash
# Starts the real application on the Protection module over a fixture home with one Chrome
# profile and its cache, lets the test hooks clean the privacy selection, and checks the log and
# the fixture Trash (part clean), and the whole selection with the history (history); another run
# opens Chrome during the confirmation, so nothing is removed (refused); the malware tab removes
# an adware agent (malware); the clean runs once more on a home in the Linux layout (linux).
# Usage: protection.sh <path to the VuzavoVuzeraz executable>
set -euo pipefail
script=protection
source "$(dirname "$0")/lib.sh" "$@"

make_home() {
    local home="$1"
    mkdir -p "$home/Library/Application Support/Google/Chrome/Default" "$home/Library/Caches/Google/Chrome/Default/Cache"
    echo '{}' > "$home/Library/Application Support/Google/Chrome/Default/Preferences"
    head -c 40000 /dev/zero > "$home/Library/Caches/Google/Chrome/Default/Cache/data_0"
}

# run <home> <log> <last line> VAR=value...: the application with the clean hooks on the fixture
# home until it logs the last line of the run (the result; what is checked is done before it);
# its error stream goes to the log.
run() {
    local home="$1" last="$3"
    log="$2"
    shift 3
    sandbox "$work"
    run_until 60 "$last" DAZIRU_HOME="$home" DAZIRU_MODULE=protection DAZIRU_BOOT=0 DAZIRU_PROTECTION_ACTION=clean \
        DAZIRU_PROTECTION_CONFIRM=1 "$@"
}

if part clean; then
# A clean.
home="$work/clean"
make_home "$home"
home="$(cd "$home" && pwd -P)"
log="$work/clean.log"
run "$home" "$log" "protection: privacy result"
expect "protection: scan started"
expect "protection: 1 browsers, 1 profiles, 0 trace groups, 0 items checked, 0 threats, running [], locked false"
expect "protection: confirm privacy, 1 groups, 1 steps"
expect "protection: privacy run started"
[[ "$(grep -c '^protection: trashed: trash ~/' "$log")" == 1 ]] || fail "not one trashed line"
expect "protection: trashed: trash ~/Library/Caches/Google/Chrome/Default"
expect_like 'protection: 1 done, 0 entries deleted, refused \[\], 0 need administrator, 0 failed; moved [0-9]+ bytes to the Trash, freed 0 bytes for good'
expect "protection: privacy result"
[[ -f "$home/.Trash/Default/Cache/data_0" ]] || fail "the cache is not in the fixture Trash"
fi

if part history; then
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
run "$home" "$log" "protection: privacy result" DAZIRU_PROTECTION_SELECT=all
expect "protection: deleted 2 entries: rows chromiumHistory ~/Library/Application Support/Google/Chrome/Default/History"
expect "protection: trashed: trash ~/Library/Caches/Google/Chrome/Default"
[[ "$(python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute("SELECT COUNT(*) FROM urls").fetchone()[0])' \
      "$home/Library/Application Support/Google/Chrome/Default/History")" == 0 ]] || fail "the history kept its rows"
[[ -f "$home/.Trash/Default/Cache/data_0" ]] || fail "the cache is not in the fixture Trash"
fi

if part refused; then
# Chrome opens while the confirmation shows: its action is refused and the cache stays.
home="$work/refused"
make_home "$home"
home="$(cd "$home" && pwd -P)"
log="$work/refused.log"
run "$home" "$log" "protection: privacy result" DAZIRU_PROTECTION_LAUNCH=chrome
expect "protection: chrome opened (fixture, not executed)"
expect "protection: REFUSED, com.google.Chrome is running: trash ~/Library/Caches/Google/Chrome/Default"
expect 'protection: 0 done, 0 entries deleted, refused ["Google Chrome"], 0 need administrator, 0 failed; moved 0 bytes to the Trash, freed 0 bytes for good'
[[ -f "$home/Library/Caches/Google/Chrome/Default/Cache/data_0" ]] || fail "the cache was removed"
[[ ! -e "$home/.Trash/Default" ]] || fail "something reached the Trash"
fi

if part malware; then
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
run "$home" "$log" "protection: malware result" DAZIRU_PROTECTION_TAB=malware DAZIRU_PROTECTION_ACTION=remove \
    DAZIRU_PROTECTION_DISMISS=1
expect_like 'protection: confirm malware, 1 groups, [23] steps'
expect "protection: launchctl bootout (fixture, not executed) gui/501/com.vsearch.helper"
expect "protection: stopped: bootout gui/501/com.vsearch.helper"
expect "protection: trashed: trash ~/Library/LaunchAgents/com.vsearch.helper.plist"
expect "protection: malware result"
[[ -f "$home/.Trash/com.vsearch.helper.plist" ]] || fail "the agent is not in the fixture Trash"
[[ ! -e "$home/Library/LaunchAgents/com.vsearch.helper.plist" ]] || fail "the agent stayed"
fi

if part linux; then
# The same clean on a fixture home in the Linux layout: Chrome's profile in ~/.config, its cache in
# ~/.cache, and the cache lands in the freedesktop Trash of the home.
home="$work/linux"
mkdir -p "$home/.config/google-chrome/Default" "$home/.cache/google-chrome/Default/Cache" "$home/.daziru-fixture"
echo linux > "$home/.daziru-fixture/layout"
echo '{}' > "$home/.config/google-chrome/Default/Preferences"
head -c 40000 /dev/zero > "$home/.cache/google-chrome/Default/Cache/data_0"
home="$(cd "$home" && pwd -P)"
log="$work/linux.log"
run "$home" "$log" "protection: privacy result"
expect "sandbox: fixture home $home (Linux layout)"
expect_like 'protection: [0-9]+ browsers, 1 profiles, [0-9]+ trace groups, [0-9]+ items checked, [0-9]+ threats, running \[\], locked false'
expect "protection: trashed: trash ~/.cache/google-chrome/Default"
expect "protection: privacy result"
[[ -f "$home/.local/share/Trash/files/Default/Cache/data_0" ]] || fail "the cache is not in the home's Trash"
[[ -f "$home/.local/share/Trash/info/Default.trashinfo" ]] || fail "the cache has no info file"
[[ ! -e "$work/data/Trash" ]] || fail "something went to the real Trash"
fi
echo "protection: scripted runs passed"
