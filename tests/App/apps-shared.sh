#!/usr/bin/env bash
# Starts the real application on the Applications module over three fixture homes laid out as Linux
# homes, every file below the home compared by content before and after.
# First: a folder of games (~/Applications/Games/{starfall,mines,saves}) and ~/opt/bin holding a
# program beside the user's own scripts. Starfall and Tool are uninstalled together: only
# Starfall's folder and Tool's file go with their entries, the log says what stays.
# Second: an AppImage and the user's entry that runs a link to it in ~/.local/bin: one row; focused
# and uninstalled, the AppImage, the link, the entry and its icon go, each once.
# Third: a program built in the user's project (~/code/mytool with a plain Makefile and its
# source) and one installed into a tool's home (~/.cargo/bin): uninstalled together, only their
# entries and the tool home's one program file go; the project and the rest of the tool home stay
# byte for byte, and the log names what stays and why.
# Usage: apps-shared.sh <path to the VuzavoVuzeraz executable>
set -euo pipefail
script=apps-shared
source "$(dirname "$0")/lib.sh" "$@"

entry() { mkdir -p "$(dirname "$1")"; printf '[Desktop Entry]\nType=Application\n%s\n' "$2" > "$1"; }
program() { mkdir -p "$(dirname "$1")"; printf '#!/bin/sh\n# %s\n' "$1" > "$1"; chmod +x "$1"; }
linux_home() { mkdir -p "$1/.daziru-fixture"; echo linux > "$1/.daziru-fixture/layout"; (cd "$1" && pwd -P); }
sandbox
if part games; then
home="$(linux_home "$work/home")"
program "$home/Applications/Games/starfall/starfall"
# Its packed resources, as Chromium and Electron write them (format 5).
mkdir -p "$home/Applications/Games/starfall"
{ printf '\005\000\000\000'; head -c 40000 /dev/zero; } > "$home/Applications/Games/starfall/data.pak"
program "$home/Applications/Games/mines/mines"
blob "$home/Applications/Games/saves/starfall-slot1.sav" 3000
entry "$home/.local/share/applications/starfall.desktop" "Name=Starfall
Exec=$home/Applications/Games/starfall/starfall"
entry "$home/.local/share/applications/mines.desktop" "Name=Mines
Exec=$home/Applications/Games/mines/mines"
program "$home/opt/bin/tool"
printf 'rsync -a ~/notes /backup\n' > "$home/opt/bin/backup-notes.sh"
entry "$home/.local/share/applications/tool.desktop" "Name=Tool
Exec=$home/opt/bin/tool"
before="$(contents)"
log="$work/run.log"
run_until 60 "phase: apps result" DAZIRU_BOOT=0 DAZIRU_MODULE=applications DAZIRU_HOME="$home" \
    DAZIRU_APPS_CHECK="Starfall,Tool" DAZIRU_APPS_ACTION=uninstall DAZIRU_APPS_CONFIRM=1
expect "apps: 3 apps listed"
expect "apps: confirm lists ~/Applications/Games/starfall"
expect "apps: confirm lists ~/opt/bin/tool"
expect "apps: confirm keeps ~/opt/bin (sharedFolder)"
refuse "apps: confirm lists ~/Applications/Games"
refuse "apps: confirm lists ~/opt/bin"
check_gone "./.local/share/applications/starfall.desktop
./.local/share/applications/tool.desktop
./Applications/Games/starfall/data.pak
./Applications/Games/starfall/starfall
./opt/bin/tool"
fi

if part appimage; then
home="$(linux_home "$work/home2")"
appimage "$home/Applications/Prism-1.0-x86_64.AppImage" 30000
chmod +x "$home/Applications/Prism-1.0-x86_64.AppImage"
mkdir -p "$home/.local/bin"
ln -s ../../Applications/Prism-1.0-x86_64.AppImage "$home/.local/bin/prism"
entry "$home/.local/share/applications/prism.desktop" "Name=Prism
Exec=$home/.local/bin/prism %F
Icon=prism"
blob "$home/.local/share/icons/hicolor/48x48/apps/prism.png" 600
blob "$home/Documents/notes.txt" 200
before="$(contents)"
log="$work/run2.log"
run_until 60 "phase: apps result" DAZIRU_BOOT=0 DAZIRU_MODULE=applications DAZIRU_HOME="$home" DAZIRU_APPS_FOCUS=Prism \
    DAZIRU_APPS_ACTION=uninstall DAZIRU_APPS_CONFIRM=1
expect "apps: 1 apps listed"
[[ "$(grep -c '^apps: confirm lists ~/Applications/Prism-1.0-x86_64.AppImage$' "$log")" == 1 ]] ||
    fail "the AppImage is not listed once" "$log"
refuse_like() { ! grep -qE -- "$1" "$log" || fail "unexpected line like: $1" "$log"; }
refuse_like "^apps: already gone "
expect_like "apps: 4 items trashed, 0 removed by their installer, 0 need administrator, 0 failed; moved [0-9]+ bytes to the Trash, freed 0 bytes for good"
check_gone "./.local/bin/prism
./.local/share/applications/prism.desktop
./.local/share/icons/hicolor/48x48/apps/prism.png
./Applications/Prism-1.0-x86_64.AppImage"
fi

if part project; then
home="$(linux_home "$work/home3")"
mkdir -p "$home/code/mytool"
printf 'mytool: main.c\n\tcc -o mytool main.c\n' > "$home/code/mytool/Makefile"
printf 'int main(void) { return 0; }\n' > "$home/code/mytool/main.c"
program "$home/code/mytool/mytool"
entry "$home/.local/share/applications/mytool.desktop" "Name=Mytool
Exec=$home/code/mytool/mytool"
program "$home/.cargo/bin/cargo"
program "$home/.cargo/bin/cargo-flamegui"
blob "$home/.cargo/registry/cache/index.crates.io/serde-1.0.200.crate" 5000
printf '[net]\ngit-fetch-with-cli = true\n' > "$home/.cargo/config.toml"
entry "$home/.local/share/applications/flamegui.desktop" "Name=Flamegui
Exec=$home/.cargo/bin/cargo-flamegui"
before="$(contents)"
log="$work/run3.log"
run_until 60 "phase: apps result" DAZIRU_BOOT=0 DAZIRU_MODULE=applications DAZIRU_HOME="$home" \
    DAZIRU_APPS_CHECK="Mytool,Flamegui" DAZIRU_APPS_ACTION=uninstall DAZIRU_APPS_CONFIRM=1
expect "apps: confirm keeps ~/code/mytool/mytool (userWork)"
expect "apps: confirm keeps ~/.cargo (sharedFolder: toolHome)"
refuse "apps: confirm lists ~/.cargo"
refuse "apps: confirm lists ~/code/mytool"
check_gone "./.cargo/bin/cargo-flamegui
./.local/share/applications/flamegui.desktop
./.local/share/applications/mytool.desktop"
fi
echo "apps-shared: passed"
