#!/usr/bin/env bash
# Starts the real application on the Applications module over a fixture home laid out as a Linux
# home, every file and link below it compared before and after. Tool is started by its menu entry
# spelled with "~/", a hidden URL handler spelled with $HOME, a wrapper in ~/.local/bin run without
# exec after cd, an autostart entry that runs the wrapper, and a link beside its release folder.
# Relay's entry runs a wrapper that names its program through what only running it would tell.
# Both are uninstalled: everything that started Tool goes with it and nothing left runs a gone
# program; Relay's wrapper goes and the log says its program stays. Other's launchers stay.
# Usage: apps-launchers.sh <path to the VuzavoVuzeraz executable>
set -euo pipefail
script=apps-launchers
source "$(dirname "$0")/lib.sh" "$@"

entry() { mkdir -p "$(dirname "$1")"; printf '[Desktop Entry]\nType=Application\n%s\n' "$2" > "$1"; }
program() { mkdir -p "$(dirname "$1")"; printf '%b' "${2:-#!/bin/sh\n}" > "$1"; chmod +x "$1"; }
home="$work/home"
mkdir -p "$home/.daziru-fixture"
echo linux > "$home/.daziru-fixture/layout"
home="$(cd "$home" && pwd -P)"
program "$home/opt/tool-3.2/bin/tool"
elf "$home/opt/tool-3.2/lib/core.so" 40000
ln -s tool-3.2 "$home/opt/tool"
entry "$home/.local/share/applications/tool.desktop" 'Name=Tool
Exec=~/opt/tool/bin/tool %U'
entry "$home/.local/share/applications/tool-url.desktop" 'Name=Tool
NoDisplay=true
MimeType=x-scheme-handler/tool;
Exec=$HOME/opt/tool-3.2/bin/tool %u'
program "$home/.local/bin/tool" '#!/bin/sh\ncd "$HOME/opt/tool-3.2" && bin/tool "$@"\n'
entry "$home/.config/autostart/tool-tray.desktop" "Name=Tool tray
Exec=$home/.local/bin/tool --tray"
program "$home/.local/bin/relay" '#!/bin/sh\n. ~/.relayrc\nexec "$RELAY_HOME/relay" "$@"\n'
program "$home/.local/lib/relay/relay"
printf 'RELAY_HOME=%s/.local/lib/relay\n' "$home" > "$home/.relayrc"
entry "$home/.local/share/applications/relay.desktop" 'Name=Relay
Exec=~/.local/bin/relay'
program "$home/opt/other/other"
entry "$home/.local/share/applications/other.desktop" 'Name=Other
Exec=~/opt/other/other'
entry "$home/.config/autostart/other.desktop" 'Name=Other
Exec=${HOME}/opt/other/other --background'
ln -s "$home/opt/other/other" "$home/.local/bin/other"
before="$(contents)"

log="$work/run.log"
sandbox
run_until 60 "phase: apps result" DAZIRU_BOOT=0 DAZIRU_MODULE=applications DAZIRU_HOME="$home" \
    DAZIRU_APPS_CHECK="Tool,Relay" DAZIRU_APPS_ACTION=uninstall DAZIRU_APPS_CONFIRM=1
expect "apps: 3 apps listed"
expect "apps: confirm keeps \$RELAY_HOME/relay (started by ~/.local/bin/relay)"
check_gone "./.config/autostart/tool-tray.desktop
./.local/bin/relay
./.local/bin/tool
./.local/share/applications/relay.desktop
./.local/share/applications/tool-url.desktop
./.local/share/applications/tool.desktop
./opt/tool
./opt/tool-3.2/bin/tool
./opt/tool-3.2/lib/core.so"
# Nothing left in the home leads to a file that is gone.
dangling="$(cd "$home" && find . -path ./.local/share/Trash -prune -o -xtype l -print)"
[[ -z "$dangling" ]] || fail "links lead nowhere: $dangling" "$log"
echo "apps-launchers: passed"
