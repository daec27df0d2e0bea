#!/usr/bin/env bash
# Runs the real application on the Performance module in five independent parts and checks its
# log: a maintenance run with a disable and a removal of a fixture agent (fixture), the same for
# an autostart entry of a fixture home in the Linux layout (linux), a run whose administrator
# prompt is cancelled (cancelled), a run in which the simulated machine fails one tool (failed),
# and the refused script without a fixture home (live). With "consumers" it runs the consumers tab
# instead: live sampling of the fixture's processes and a quit through the hook.
# Usage: performance.sh <path to the VuzavoVuzeraz executable> [consumers]
set -euo pipefail
script=performance
source "$(dirname "$0")/lib.sh" "$@"
scenario="${2:-maintenance}"

# run <name> <line>... -- VAR=value...: the application under a fresh configuration until every
# line has been logged (in any order: the actions' results arrive as they finish); its error
# stream lands in $work/<name>.log.
run() {
    local run="$1" lines=()
    shift
    while [[ "$1" != -- ]]; do lines+=("$1"); shift; done
    shift
    sandbox "$work/$run" "$work/$run"
    log="$work/$run.log"
    launch DAZIRU_BOOT=0 DAZIRU_MODULE=performance "$@"
    for line in "${lines[@]}"; do await "$line"; done
    finish "${linger:-0}"
    expect_like '^performance: loaded: [0-9]+ launch items, [0-9]+ health issues so far$'
}

# agent_home <name>: sets `home` to a new fixture home $work/<name> with a running launch agent
# and one process of the simulated machine.
agent_home() {
    home="$work/$1"
    local agent='<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Label</key><string>com.example.agent</string>
<key>ProgramArguments</key><array><string>/bin/sh</string></array></dict></plist>'
    mkdir -p "$home/Library/LaunchAgents" "$home/.daziru-fixture"
    printf '%s\n' "$agent" > "$home/Library/LaunchAgents/com.example.agent.plist"
    printf '%s\n' '{"runningLabels": ["com.example.agent"], "processes": [{"pid": 900, "name": "Tool", "cpu": 5, "memoryMB": 10}]}' \
        > "$home/.daziru-fixture/performance.json"
    home="$(cd "$home" && pwd -P)"
}

if [[ "$scenario" == consumers ]]; then
    agent_home home
    mkdir -p "$home/Applications/Editor.app/Contents"
    printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>com.example.editor</string>
<key>CFBundleName</key><string>Editor</string></dict></plist>' > "$home/Applications/Editor.app/Contents/Info.plist"
    printf '%s\n' '{"processes": [
        {"pid": 501, "name": "Editor", "app": "Editor.app", "regular": true, "cpu": 30, "memoryMB": 600},
        {"pid": 502, "name": "Editor Helper", "app": "Editor.app", "cpu": 4, "memoryMB": 80},
        {"pid": 1, "name": "VuzavoVuzeraz", "isSelf": true, "cpu": 2, "memoryMB": 150}]}' \
        > "$home/.daziru-fixture/performance.json"
    # The first entry names no process: it only gives the first sample time to arrive.
    run consumers "performance: quit Editor (pid 501): requested" -- DAZIRU_HOME="$home" \
        DAZIRU_PERFORMANCE_SECTION=consumers DAZIRU_PERFORMANCE_ACTION="quitAsk:Nobody,quit:Editor"
    expect "performance: live sampling starts"
    expect "performance: test action quit:Editor"
    expect "performance: dry-run quit pid 501"
    # A refusal would be logged at the request, before the quit's outcome.
    refuse "performance: quit refused for Editor"
    exit 0
fi

if part fixture; then
agent_home home-fixture
fixture=("performance: result flushDNSCache: succeeded" "performance: result clearFontCaches: succeeded"
    "performance: launch disable com.example.agent: done" "performance: launch remove com.example.agent: done"
    "performance: moved to fixture trash $home/.Trash/com.example.agent.plist")
run fixture "${fixture[@]}" -- DAZIRU_HOME="$home" DAZIRU_PERFORMANCE_SELECT="clearFontCaches, flushDNSCache" \
    DAZIRU_PERFORMANCE_ACTION="run,disable:com.example.agent,remove:com.example.agent"
expect "performance: run flushDNSCache, clearFontCaches (fixture, dry run)"
expect "performance: dry-run admin batch, one prompt for 2 commands"
expect "performance: result flushDNSCache: succeeded"
expect "performance: result clearFontCaches: succeeded"
expect "performance: launch disable com.example.agent: done"
expect "performance: launch remove com.example.agent: done"
expect "performance: moved to fixture trash $home/.Trash/com.example.agent.plist"
[[ -f "$home/.Trash/com.example.agent.plist" ]] || fail "the agent is not in the fixture Trash"
grep -qxF com.example.agent "$home/.daziru-fixture/performance-disabled.txt" || fail "the disable is not in the journal"
fi

if part linux; then
# The Linux layout: an autostart entry in the home's ~/.config/autostart is switched off (written
# inside the home) and removed into the home's freedesktop Trash; the tools stay dry runs.
lhome="$work/linux-home"
mkdir -p "$lhome/.config/autostart" "$lhome/.daziru-fixture"
echo linux > "$lhome/.daziru-fixture/layout"
printf '[Desktop Entry]\nType=Application\nName=Example Sync\nExec=/bin/true --sync\n' \
    > "$lhome/.config/autostart/example-sync.desktop"
lhome="$(cd "$lhome" && pwd -P)"
run linux "performance: launch remove example-sync: done" \
    "performance: moved to fixture trash $lhome/.local/share/Trash/files/example-sync.desktop" -- \
    DAZIRU_HOME="$lhome" DAZIRU_PERFORMANCE_ACTION="disable:example-sync,remove:example-sync"
expect "sandbox: fixture home $lhome (Linux layout)"
expect "performance: launch disable example-sync: done"
expect "performance: launch remove example-sync: done"
expect "performance: moved to fixture trash $lhome/.local/share/Trash/files/example-sync.desktop"
grep -qxF 'Hidden=true' "$lhome/.local/share/Trash/files/example-sync.desktop" || fail "the entry was not switched off"
[[ ! -e "$lhome/.config/autostart/example-sync.desktop" ]] || fail "the entry stayed"
[[ -f "$lhome/.local/share/Trash/info/example-sync.desktop.trashinfo" ]] || fail "the entry has no info file"
fi

if part cancelled; then
agent_home home-cancelled
run cancelled "performance: result freePurgeableMemory: cancelled" -- DAZIRU_HOME="$home" \
    DAZIRU_PERFORMANCE_SELECT=freePurgeableMemory DAZIRU_PERFORMANCE_ADMIN=cancel DAZIRU_PERFORMANCE_ACTION=run
expect "performance: dry-run admin batch cancelled at the prompt (test)"
expect "performance: result freePurgeableMemory: cancelled"
fi

if part failed; then
# The simulated machine fails one tool: the run goes on with the other task, and the result sheet
# says that some maintenance failed, which command and how it ended, with the tool's first line.
agent_home home-failed
printf '%s\n' '{"failures": {"atsutil": {"status": 3, "firstLine": "atsutil: the font database is locked"}}}' \
    > "$home/.daziru-fixture/performance.json"
failed="/usr/bin/atsutil databases -removeUser"
run failed "ui: performance failed clearFontCaches: $failed ended with status 3: atsutil: the font database is locked" -- \
    DAZIRU_HOME="$home" DAZIRU_PERFORMANCE_SELECT="clearFontCaches, flushDNSCache" DAZIRU_PERFORMANCE_ACTION=run
expect "performance: result flushDNSCache: succeeded"
expect "performance: result clearFontCaches: failed ($failed exited with status 3: atsutil: the font database is locked)"
expect "ui: performance result: Some maintenance failed"
refuse "ui: performance failed flushDNSCache: "
fi

if part live; then
# The first action would come 1.5 s after the refusal's line: the run goes on past that.
linger=2.5 run live "performance: test actions refused: no fixture home" -- DAZIRU_PERFORMANCE_ACTION="run,disable:anything"
expect "performance: test actions refused: no fixture home"
refuse "performance: test action run"
fi
exit 0
