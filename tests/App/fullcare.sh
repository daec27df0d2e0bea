#!/usr/bin/env bash
# Starts the real application on Full Care over a fixture home whose Cleanup junk is preselected,
# lets the hooks scan, confirm and run, and checks the log lines in order and the junk in the
# fixture Trash; then the same hook without a fixture home, on a throwaway real home: the run is
# refused and every file stays where it was.
# Usage: fullcare.sh <path to the VuzavoVuzeraz executable>
set -euo pipefail
script=fullcare
source "$(dirname "$0")/lib.sh" "$@"

# Runs the application until the log holds the line, then `linger` seconds more, and stops it.
run() {
    log="$1"
    local until="$2" linger="$3"
    shift 3
    sandbox "${RUN_HOME:-$work}"
    launch DAZIRU_BOOT=0 DAZIRU_FULLCARE=run "$@"
    await "$until"
    finish "$linger"
}

if part fixture; then
# A run on a fixture home: the preselected caches and logs go to the fixture Trash.
home="$work/home"
blob "$home/Library/Caches/com.example.junk/cache.db" 200000
blob "$home/Library/Logs/old.log" 30000
blob "$home/Documents/keep.txt" 1000
home="$(cd "$home" && pwd -P)"
log="$work/fixture.log"
run "$log" "fullcare: done" 0 DAZIRU_HOME="$home"

story="$(grep -E '^fullcare: ' "$log" | grep -v -- ' -> ' | tr '\n' '|')"
# Sizes are the allocated bytes, as the Cleanup scan counts them.
expected='^fullcare: scanning\|fullcare: result\|fullcare: confirm\|fullcare: run of [1-9][0-9]+ bytes\|'
expected+='fullcare: running\|fullcare: cleanup: 0 failed; moved [1-9][0-9]+ bytes to the Trash, freed 0 bytes for good\|'
expected+='fullcare: removed [1-9][0-9]+ bytes: [1-9][0-9]+ moved to the Trash, 0 freed for good, 0 failed\|fullcare: done\|$'
[[ "$story" =~ $expected ]] || fail "lines out of order: $story"
# One finding per contributor, between the scanning and the result lines.
findings="$(sed -n '/^fullcare: scanning$/,/^fullcare: result$/p' "$log" | grep -cE '^fullcare: [a-zA-Z]+ -> ')"
[[ "$findings" == 6 ]] || fail "$findings findings instead of 6"
grep -qxE 'fullcare: cleanup -> bytes\([1-9][0-9]+\)' "$log" || fail "no cleanup finding"
[[ -f "$home/.Trash/com.example.junk/cache.db" ]] || fail "the cache is not in the fixture Trash"
[[ -f "$home/.Trash/old.log" ]] || fail "the log is not in the fixture Trash"
[[ -f "$home/Documents/keep.txt" ]] || fail "a document was removed"
fi

if part linux; then
# A run on a fixture home in the Linux layout where Cleanup's user caches hold Chrome's cache, which
# Protection would clean too: the path is counted and removed once, so what the confirmation
# promised is what the run removed, and the log says what went to the Trash.
home="$work/linux"
mkdir -p "$home/.daziru-fixture" "$home/.config/google-chrome/Default"
echo linux > "$home/.daziru-fixture/layout"
echo '{}' > "$home/.config/google-chrome/Default/Preferences"
blob "$home/.cache/google-chrome/Default/Cache/data_0" 300000
blob "$home/.cache/com.example.junk/cache.db" 200000
home="$(cd "$home" && pwd -P)"
log="$work/linux.log"
run "$log" "fullcare: done" 0 DAZIRU_HOME="$home"
expect "fullcare: protection leaves out 1 paths an earlier module removes"
promised="$(grep -oE '^fullcare: run of [0-9]+ bytes$' "$log" | grep -oE '[0-9]+')" || fail "no promised figure"
removed="$(grep -oE '^fullcare: removed [0-9]+ bytes: ' "$log" | grep -oE '[0-9]+')" || fail "no removed figure"
[[ "$promised" -gt 0 && "$promised" == "$removed" ]] || fail "promised $promised bytes, removed $removed"
expect_like "fullcare: removed $removed bytes: $removed moved to the Trash, 0 freed for good, 0 failed"
expect_like 'clean: [0-9]+ items removed, 0 failed; moved [1-9][0-9]+ bytes to the Trash, freed 0 bytes for good'
[[ -f "$home/.local/share/Trash/files/google-chrome/Default/Cache/data_0" ]] || fail "Chrome's cache is not in the Trash"
[[ ! -e "$home/.cache/google-chrome" ]] || fail "Chrome's cache stayed"
fi

if part live; then
# The run hook on the (throwaway) real home: refused, nothing moves.
home="$work/live"
blob "$home/.cache/com.example.junk/cache.db" 200000
blob "$home/.xsession-errors" 30000
home="$(cd "$home" && pwd -P)"
log="$work/live.log"
# The run would be confirmed 1.8 s after the confirmation opens: the run goes on past that.
RUN_HOME="$home" run "$log" "fullcare: confirm" 2.3
expect "test: DAZIRU_FULLCARE=run ignored, it only works together with DAZIRU_HOME"
refuse "fullcare: running"
for file in .cache/com.example.junk/cache.db .xsession-errors; do
    [[ -f "$home/$file" ]] || fail "$file was removed"
done
fi
echo "fullcare: ok"
