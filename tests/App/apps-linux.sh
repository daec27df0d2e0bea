#!/usr/bin/env bash
# Starts the real application on the Applications module over a fixture home laid out as a Linux
# home: a Flatpak in the user's installation, an AppImage with its menu entry and icon, data of
# the AppImage and sandbox data of a Flatpak that is gone, and an icon theme the user installed
# that draws the AppImage's icon too. The launch hooks focus the AppImage, ask to uninstall it and
# confirm; the log, the fixture Trash and what stayed are checked.
# Usage: apps-linux.sh <path to the VuzavoVuzeraz executable>
set -euo pipefail
script=apps-linux
source "$(dirname "$0")/lib.sh" "$@"

entry() { mkdir -p "$(dirname "$1")"; printf '[Desktop Entry]\nType=Application\n%s\n' "$2" > "$1"; }

home="$work/home"
mkdir -p "$home/.daziru-fixture"
echo linux > "$home/.daziru-fixture/layout"
home="$(cd "$home" && pwd -P)"
blob "$home/.local/share/flatpak/app/org.example.Notes/current/active/files/bin/notes" 30000
entry "$home/.local/share/flatpak/exports/share/applications/org.example.Notes.desktop" "Name=Notes"
appimage "$home/Applications/Editor-2.1-x86_64.AppImage" 50000
entry "$home/.local/share/applications/appimagekit_ab12-Editor.desktop" \
    "Name=Editor
Exec=$home/Applications/Editor-2.1-x86_64.AppImage %F
Icon=appimagekit_ab12_editor"
blob "$home/.local/share/icons/hicolor/256x256/apps/appimagekit_ab12_editor.png" 900
blob "$home/.config/Editor/settings.json" 2000
# The theme's icons are the theme's, not the AppImage's.
mkdir -p "$home/.local/share/icons/Papirus"
printf '[Icon Theme]\nName=Papirus\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nContext=Applications\n' \
    > "$home/.local/share/icons/Papirus/index.theme"
for size in 16x16 24x24 32x32 48x48; do
    blob "$home/.local/share/icons/Papirus/$size/apps/appimagekit_ab12_editor.png" 300
done
blob "$home/.var/app/org.example.Notes/config/notes.conf" 100
blob "$home/.var/app/org.gone.Game/data/save" 4000

log="$work/run.log"
sandbox
run_until 60 "phase: apps result" DAZIRU_BOOT=0 DAZIRU_MODULE=applications DAZIRU_HOME="$home" DAZIRU_APPS_FOCUS=Editor \
    DAZIRU_APPS_ACTION=uninstall DAZIRU_APPS_CONFIRM=1
grep -qxF "apps: 2 apps listed" "$log" || fail "the catalogue is not the Flatpak and the AppImage"
order="$(grep -E '^(ui: apps confirm|apps: confirm lists |phase: apps |apps: trashed |apps: freed )' "$log" |
    sed -E 's/freed [0-9]+ bytes/freed N bytes/')"
expected="ui: apps confirm
apps: confirm lists ~/Applications/Editor-2.1-x86_64.AppImage
apps: confirm lists ~/.local/share/applications/appimagekit_ab12-Editor.desktop
apps: confirm lists ~/.local/share/icons/hicolor/256x256/apps/appimagekit_ab12_editor.png
apps: confirm lists ~/.config/Editor
phase: apps removing
apps: trashed ~/.config/Editor
apps: trashed ~/.local/share/applications/appimagekit_ab12-Editor.desktop
apps: trashed ~/.local/share/icons/hicolor/256x256/apps/appimagekit_ab12_editor.png
apps: trashed ~/Applications/Editor-2.1-x86_64.AppImage
apps: freed N bytes, 4 items trashed, 0 need administrator, 0 failed
phase: apps result"
[[ "$order" == "$expected" ]] || fail "lines out of order or missing:
$order"
# All of it went to the Trash: nothing is freed for good until the Trash is emptied.
grep -qE '^apps: 0 removed by their installer; moved [0-9]+ bytes to the Trash, freed 0 bytes for good$' "$log" ||
    fail "the Trash and what was freed for good are not told apart"
trashed="$(cd "$home/.local/share/Trash/files" && ls -A | sort | tr '\n' ' ')"
[[ "$trashed" == "Editor Editor-2.1-x86_64.AppImage appimagekit_ab12-Editor.desktop appimagekit_ab12_editor.png " ]] ||
    fail "fixture Trash holds: $trashed"
[[ -d "$home/.var/app/org.gone.Game" && -d "$home/.var/app/org.example.Notes" ]] || fail "sandbox data went too"
themed="$(cd "$home/.local/share/icons/Papirus" && find . -type f | sort | tr '\n' ' ')"
[[ "$themed" == "./16x16/apps/appimagekit_ab12_editor.png ./24x24/apps/appimagekit_ab12_editor.png ./32x32/apps/appimagekit_ab12_editor.png ./48x48/apps/appimagekit_ab12_editor.png ./index.theme " ]] ||
    fail "the icon theme lost files: $themed"
[[ -d "$home/.local/share/flatpak/app/org.example.Notes" ]] || fail "the Flatpak went too"
[[ ! -e "$work/data/Trash/files" ]] || [[ -z "$(ls -A "$work/data/Trash/files")" ]] || fail "the live Trash was used"
echo "apps-linux: passed"
