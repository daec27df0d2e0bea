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

program() { # <folder below ~/opt> <program> <name> <icon>
    mkdir -p "$home/opt/$1"
    printf '#!/bin/sh\n# %s\n' "$3" > "$home/opt/$1/$2"
    chmod +x "$home/opt/$1/$2"
    entry "$home/.local/share/applications/$1.desktop" "Name=$3
Exec=$home/opt/$1/$2
Icon=$4"
}
sandbox
if part appimage; then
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
run_until 60 "phase: apps result" DAZIRU_BOOT=0 DAZIRU_MODULE=applications DAZIRU_HOME="$home" DAZIRU_APPS_FOCUS=Editor \
    DAZIRU_APPS_ACTION=uninstall DAZIRU_APPS_CONFIRM=1
grep -qxF "apps: 2 apps listed" "$log" || fail "the catalogue is not the Flatpak and the AppImage"
# The program goes first, then what belongs to it; one summary line, which calls nothing freed that
# lies in the Trash.
order="$(grep -E '^(ui: apps confirm|apps: confirm lists |phase: apps |apps: trashed |apps: freed |apps: [0-9]+ items trashed)' "$log" |
    sed -E 's/moved [0-9]+ bytes/moved N bytes/')"
expected="ui: apps confirm
apps: confirm lists ~/Applications/Editor-2.1-x86_64.AppImage
apps: confirm lists ~/.local/share/applications/appimagekit_ab12-Editor.desktop
apps: confirm lists ~/.local/share/icons/hicolor/256x256/apps/appimagekit_ab12_editor.png
apps: confirm lists ~/.config/Editor
phase: apps removing
apps: trashed ~/Applications/Editor-2.1-x86_64.AppImage
apps: trashed ~/.local/share/applications/appimagekit_ab12-Editor.desktop
apps: trashed ~/.local/share/icons/hicolor/256x256/apps/appimagekit_ab12_editor.png
apps: trashed ~/.config/Editor
apps: 4 items trashed, 0 removed by their installer, 0 need administrator, 0 failed; moved N bytes to the Trash, freed 0 bytes for good
phase: apps result"
[[ "$order" == "$expected" ]] || fail "lines out of order or missing:
$order"
trashed="$(cd "$home/.local/share/Trash/files" && ls -A | sort | tr '\n' ' ')"
[[ "$trashed" == "Editor Editor-2.1-x86_64.AppImage appimagekit_ab12-Editor.desktop appimagekit_ab12_editor.png " ]] ||
    fail "fixture Trash holds: $trashed"
[[ -d "$home/.var/app/org.gone.Game" && -d "$home/.var/app/org.example.Notes" ]] || fail "sandbox data went too"
themed="$(cd "$home/.local/share/icons/Papirus" && find . -type f | sort | tr '\n' ' ')"
[[ "$themed" == "./16x16/apps/appimagekit_ab12_editor.png ./24x24/apps/appimagekit_ab12_editor.png ./32x32/apps/appimagekit_ab12_editor.png ./48x48/apps/appimagekit_ab12_editor.png ./index.theme " ]] ||
    fail "the icon theme lost files: $themed"
[[ -d "$home/.local/share/flatpak/app/org.example.Notes" ]] || fail "the Flatpak went too"
[[ ! -e "$work/data/Trash/files" ]] || [[ -z "$(ls -A "$work/data/Trash/files")" ]] || fail "the live Trash was used"
fi

if part icons; then
# Second home: two home programs that name one icon (Firefox and its beta, whose program is called
# firefox too), a program whose entry names a picture of an installed icon theme by its path, and
# an AppImage that cannot be moved. The beta, the themed one and the stuck one are uninstalled
# together; every file of the home is compared by content before and after.
home="$work/home2"
mkdir -p "$home/.daziru-fixture"
echo linux > "$home/.daziru-fixture/layout"
home="$(cd "$home" && pwd -P)"
program firefox firefox Firefox firefox
program firefox-beta firefox "Firefox Beta" firefox
for size in 48x48 128x128; do
    mkdir -p "$home/.local/share/icons/hicolor/$size/apps"
    echo "firefox $size" > "$home/.local/share/icons/hicolor/$size/apps/firefox.png"
done
mkdir -p "$home/.local/share/icons/Papirus/48x48/apps"
printf '[Icon Theme]\nName=Papirus\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nContext=Applications\n' \
    > "$home/.local/share/icons/Papirus/index.theme"
echo "papirus sketch" > "$home/.local/share/icons/Papirus/48x48/apps/sketch.png"
program sketch sketch Sketch "$home/.local/share/icons/Papirus/48x48/apps/sketch.png"
stuck="$home/Applications/Stuck-1.0-x86_64.AppImage"
appimage "$stuck" 20000
entry "$home/.local/share/applications/appimagekit_cd34-Stuck.desktop" "Name=Stuck
Exec=$stuck
Icon=appimagekit_cd34_stuck"
mkdir -p "$home/.local/share/icons/hicolor/256x256/apps" "$home/.config/Stuck"
echo "stuck icon" > "$home/.local/share/icons/hicolor/256x256/apps/appimagekit_cd34_stuck.png"
echo '{"stuck": true}' > "$home/.config/Stuck/settings.json"
# The Trash cannot take it: as root an immutable file (no permission stops root), otherwise a
# folder this user may not change.
how=""
if [[ $EUID -eq 0 ]] && chattr +i "$stuck" 2>/dev/null; then
    how=immutable
    trap 'chattr -i "$stuck" 2>/dev/null || true; at_exit' EXIT
elif [[ $EUID -ne 0 ]]; then
    how=readonly
    chmod a-w "$home/Applications"
    trap 'chmod u+w "$home/Applications" 2>/dev/null || true; at_exit' EXIT
else
    echo "apps-linux: skipping the program that cannot be moved: running as root on a file system without chattr +i"
    rm -rf "$stuck" "$home/.local/share/applications/appimagekit_cd34-Stuck.desktop" \
        "$home/.local/share/icons/hicolor/256x256/apps/appimagekit_cd34_stuck.png" "$home/.config/Stuck"
fi
# Every file below the home with a digest of its contents, the Trash left out.
contents() { (cd "$home" && find . -path ./.local/share/Trash -prune -o -path ./.daziru-fixture -prune -o -type f -print |
    LC_ALL=C sort | while read -r file; do echo "$file $(md5sum < "$file" | cut -c1-32)"; done); }
before="$(contents)"

log="$work/run2.log"
checked="Firefox Beta,Sketch"
[[ -n "$how" ]] && checked="$checked,Stuck"
run_until 60 "phase: apps result" DAZIRU_BOOT=0 DAZIRU_MODULE=applications DAZIRU_HOME="$home" \
    DAZIRU_APPS_CHECK="$checked" DAZIRU_APPS_ACTION=uninstall DAZIRU_APPS_CONFIRM=1
# What went: the beta's and Sketch's programs with their own entries, nothing else.
gone="./.local/share/applications/firefox-beta.desktop
./.local/share/applications/sketch.desktop
./opt/firefox-beta/firefox
./opt/sketch/sketch"
after="$(contents)"
[[ "$(diff <(echo "$before") <(echo "$after") | sed -n 's/^< \([^ ]*\) .*/\1/p')" == "$gone" ]] ||
    fail "the home changed otherwise:
$(diff <(echo "$before") <(echo "$after"))" "$log"
# ... each into the Trash as it was.
trash="$home/.local/share/Trash/files"
for moved in "firefox-beta/firefox opt/firefox-beta/firefox" "sketch/sketch opt/sketch/sketch" \
    "firefox-beta.desktop .local/share/applications/firefox-beta.desktop" \
    "sketch.desktop .local/share/applications/sketch.desktop"; do
    read -r there here <<< "$moved"
    [[ "$(md5sum < "$trash/$there" | cut -c1-32)" == "$(sed -n "s|^./$here ||p" <<< "$before")" ]] ||
        fail "the Trash does not hold $here as it was" "$log"
done
expect "apps: trashed ~/opt/firefox-beta"
expect "apps: trashed ~/opt/sketch"
refuse "apps: confirm lists ~/.local/share/icons/hicolor/48x48/apps/firefox.png"
refuse "apps: confirm lists ~/.local/share/icons/Papirus/48x48/apps/sketch.png"
case "$how" in
immutable)
    # Known before the confirmation: nothing of it is listed, and Confirm does not try it.
    expect "apps: confirm cannot move ~/Applications/Stuck-1.0-x86_64.AppImage (immutable: ~/Applications/Stuck-1.0-x86_64.AppImage), nothing of it listed"
    refuse "apps: confirm lists ~/.config/Stuck"
    expect "apps: not attempted ~/Applications/Stuck-1.0-x86_64.AppImage (immutable: ~/Applications/Stuck-1.0-x86_64.AppImage)"
    refuse "apps: trashed ~/.local/share/applications/appimagekit_cd34-Stuck.desktop"
    ;;
readonly)
    expect "apps: confirm cannot move ~/Applications/Stuck-1.0-x86_64.AppImage (notWritable: ~/Applications), nothing of it listed"
    expect "apps: needs administrator, kept ~/Applications/Stuck-1.0-x86_64.AppImage"
    expect_like "apps: 4 items trashed, 0 removed by their installer, 1 need administrator, 0 failed; moved [0-9]+ bytes to the Trash, freed 0 bytes for good"
    ;;
esac
fi

if part link; then
# Third home: a program its entry runs through a link in ~/.local/bin, and one whose entry names a
# picture from the user's Pictures as its icon (as a menu editor writes it). Both are uninstalled
# together: the linked program's folder goes first, then the link and the rest; the picture stays.
home="$work/home3"
mkdir -p "$home/.daziru-fixture"
echo linux > "$home/.daziru-fixture/layout"
home="$(cd "$home" && pwd -P)"
blob "$home/opt/drafty/drafty" 150000
elf "$home/opt/drafty/lib/core.so" 3000
mkdir -p "$home/.local/bin"
ln -s "$home/opt/drafty/drafty" "$home/.local/bin/drafty"
entry "$home/.local/share/applications/drafty.desktop" "Name=Drafty
Exec=$home/.local/bin/drafty %U
Icon=drafty"
blob "$home/.local/share/icons/hicolor/48x48/apps/drafty.png" 700
program catview catview Catview "$home/Pictures/avatar-cat.png"
blob "$home/Pictures/avatar-cat.png" 5000
blob "$home/Documents/notes.txt" 200
# Every file and link below the home (a link by where it leads), the Trash left out.
contents() { (cd "$home" && find . -path ./.local/share/Trash -prune -o -path ./.daziru-fixture -prune -o \( -type f -o -type l \) -print |
    LC_ALL=C sort | while read -r file; do
        if [[ -L "$file" ]]; then echo "$file -> $(readlink "$file")"; else echo "$file $(md5sum < "$file" | cut -c1-32)"; fi
    done); }
before="$(contents)"
log="$work/run3.log"
run_until 60 "phase: apps result" DAZIRU_BOOT=0 DAZIRU_MODULE=applications DAZIRU_HOME="$home" \
    DAZIRU_APPS_CHECK="Drafty,Catview" DAZIRU_APPS_ACTION=uninstall DAZIRU_APPS_CONFIRM=1
gone="./.local/bin/drafty
./.local/share/applications/catview.desktop
./.local/share/applications/drafty.desktop
./.local/share/icons/hicolor/48x48/apps/drafty.png
./opt/catview/catview
./opt/drafty/drafty
./opt/drafty/lib/core.so"
after="$(contents)"
[[ "$(diff <(echo "$before") <(echo "$after") | sed -n 's/^< \([^ ]*\) .*/\1/p')" == "$gone" ]] ||
    fail "the home changed otherwise:
$(diff <(echo "$before") <(echo "$after"))" "$log"
[[ -z "$(diff <(echo "$before") <(echo "$after") | grep '^>')" ]] || fail "the run changed files it kept" "$log"
order="$(grep -E '^apps: (confirm lists|trashed) ' "$log" | grep -E 'drafty' )"
expected="apps: confirm lists ~/opt/drafty
apps: confirm lists ~/.local/bin/drafty
apps: confirm lists ~/.local/share/applications/drafty.desktop
apps: confirm lists ~/.local/share/icons/hicolor/48x48/apps/drafty.png
apps: trashed ~/opt/drafty
apps: trashed ~/.local/bin/drafty
apps: trashed ~/.local/share/applications/drafty.desktop
apps: trashed ~/.local/share/icons/hicolor/48x48/apps/drafty.png"
[[ "$order" == "$expected" ]] || fail "the linked program did not go first:
$order" "$log"
refuse "apps: confirm lists ~/Pictures/avatar-cat.png"
fi
echo "apps-linux: passed"
