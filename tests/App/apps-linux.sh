#!/usr/bin/env bash
# Starts the real application on the Applications module over a fixture home laid out as a Linux
# home: a Flatpak in the user's installation, an AppImage with its menu entry and icon, data of
# the AppImage and sandbox data of a Flatpak that is gone. The launch hooks focus the AppImage,
# ask to uninstall it and confirm; the log, the fixture Trash and what stayed are checked.
# Usage: apps-linux.sh <path to the VuzavoVuzeraz executable>
set -euo pipefail

app="$1"
work="$(mktemp -d)"
pid=""
trap '[[ -n "$pid" ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

blob() { mkdir -p "$(dirname "$1")"; head -c "$2" /dev/zero > "$1"; }
entry() { mkdir -p "$(dirname "$1")"; printf '[Desktop Entry]\nType=Application\n%s\n' "$2" > "$1"; }

home="$work/home"
mkdir -p "$home/.daziru-fixture"
echo linux > "$home/.daziru-fixture/layout"
home="$(cd "$home" && pwd -P)"
blob "$home/.local/share/flatpak/app/org.example.Notes/current/active/files/bin/notes" 30000
entry "$home/.local/share/flatpak/exports/share/applications/org.example.Notes.desktop" "Name=Notes"
blob "$home/Applications/Editor-2.1-x86_64.AppImage" 50000
entry "$home/.local/share/applications/appimagekit_ab12-Editor.desktop" \
    "Name=Editor
Exec=$home/Applications/Editor-2.1-x86_64.AppImage %F
Icon=appimagekit_ab12_editor"
blob "$home/.local/share/icons/hicolor/256x256/apps/appimagekit_ab12_editor.png" 900
blob "$home/.config/Editor/settings.json" 2000
blob "$home/.var/app/org.example.Notes/config/notes.conf" 100
blob "$home/.var/app/org.gone.Game/data/save" 4000

mkdir -p "$work/config" "$work/state" "$work/data" "$work/runtime"
chmod 700 "$work/runtime"
log="$work/run.log"
env -i PATH="$PATH" HOME="$work/home-live" \
    XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data" \
    XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}" LSAN_OPTIONS="${LSAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
    DAZIRU_BOOT=0 DAZIRU_MODULE=applications DAZIRU_HOME="$home" DAZIRU_APPS_FOCUS=Editor \
    DAZIRU_APPS_ACTION=uninstall DAZIRU_APPS_CONFIRM=1 "$app" 2> "$log" &
pid=$!
for _ in $(seq 1 400); do
    grep -qxF "phase: apps result" "$log" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=""

fail() {
    echo "apps-linux: $1" >&2
    sed 's/^/    /' "$log" >&2
    exit 1
}
grep -q 'Sanitizer' "$log" && fail "sanitizer report"
grep -qxF "apps: 2 apps listed" "$log" || fail "the catalogue is not the Flatpak and the AppImage"
order="$(grep -E '^(ui: apps confirm|phase: apps |apps: trashed |apps: freed )' "$log" | sed -E 's/freed [0-9]+ bytes/freed N bytes/')"
expected="ui: apps confirm
phase: apps removing
apps: trashed ~/.config/Editor
apps: trashed ~/.local/share/applications/appimagekit_ab12-Editor.desktop
apps: trashed ~/.local/share/icons/hicolor/256x256/apps/appimagekit_ab12_editor.png
apps: trashed ~/Applications/Editor-2.1-x86_64.AppImage
apps: freed N bytes, 4 items trashed, 0 need administrator, 0 failed
phase: apps result"
[[ "$order" == "$expected" ]] || fail "lines out of order or missing:
$order"
trashed="$(cd "$home/.local/share/Trash/files" && ls -A | sort | tr '\n' ' ')"
[[ "$trashed" == "Editor Editor-2.1-x86_64.AppImage appimagekit_ab12-Editor.desktop appimagekit_ab12_editor.png " ]] ||
    fail "fixture Trash holds: $trashed"
[[ -d "$home/.var/app/org.gone.Game" && -d "$home/.var/app/org.example.Notes" ]] || fail "sandbox data went too"
[[ -d "$home/.local/share/flatpak/app/org.example.Notes" ]] || fail "the Flatpak went too"
[[ ! -e "$work/data/Trash/files" ]] || [[ -z "$(ls -A "$work/data/Trash/files")" ]] || fail "the live Trash was used"
echo "apps-linux: passed"
