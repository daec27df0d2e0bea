#!/usr/bin/env bash
# Starts the real application on the Applications module over two fixture homes laid out as Linux
# homes, every file and link below each compared by content before and after; each home is a part
# of its own.
# editor: an editor unpacked below a folder of the user's named like its program file
# (~/code/VEdit-linux-x64/bin/code beside the user's scripts, snippets and dotfiles in ~/code),
# with a launcher on the Desktop. Uninstalled: its program file, its entry and the launcher go;
# its own folder is only offered (it is not named after "Visual Editor"), ~/code is neither
# listed nor offered, and everything else stays.
# portable: a portable program with its user's data in its own folder (notes under data/, a
# password database, its settings), started through a link to its folder and an enabled systemd
# user unit. Uninstalled: its program file, its entry and the unit go; the folder is offered with
# the first files that are not the install's named and the link that leads into it, and the data
# stays byte for byte.
# strays: a folder holding a named pipe and a link out to the user's data (offered, naming both);
# a release that a link in a folder of the user's leads into (the link goes with it); an entry
# that starts its program through sh -c with single quotes, whose service a timer enabled in
# timers.target.wants starts (listed, and the service, the timer and its link go); a program low
# in its install (usr/lib/crux), whose folder around it is offered with the README and icon.
# timeline: an install unpacked, then the user's script, a self-update a second later (the program
# writes bin/.rivo.new and renames it over bin/rivo) and another script of the user's seconds
# after that, each further from the one before than an unpacking's files are. Uninstalled: the
# program file and its entry go; the folder is offered naming both scripts and nothing of the
# install's, and both scripts stay.
# In all, nothing left in the home leads to a file that is gone.
# Usage: apps-installs.sh <path to the VuzavoVuzeraz executable>
set -euo pipefail
script=apps-installs
source "$(dirname "$0")/lib.sh" "$@"

entry() { mkdir -p "$(dirname "$1")"; printf '[Desktop Entry]\nType=Application\n%s\n' "$2" > "$1"; }
program() { mkdir -p "$(dirname "$1")"; printf '#!/bin/sh\n# %s\n' "$1" > "$1"; chmod +x "$1"; }
linux_home() { mkdir -p "$1/.daziru-fixture"; echo linux > "$1/.daziru-fixture/layout"; (cd "$1" && pwd -P); }
no_dangling() {
    local dangling
    dangling="$(cd "$home" && find . -path ./.local/share/Trash -prune -o -xtype l -print)"
    [[ -z "$dangling" ]] || fail "links lead nowhere: $dangling" "$log"
}
# uninstall_confirmed <log> <apps>: the home's contents kept in `before`, then the named apps
# uninstalled by default and confirmed, the run's lines in $work/<log>.
uninstall_confirmed() {
    before="$(contents)"
    log="$work/$1"
    run_until 60 "phase: apps result" DAZIRU_BOOT=0 DAZIRU_MODULE=applications DAZIRU_HOME="$home" \
        DAZIRU_APPS_CHECK="$2" DAZIRU_APPS_ACTION=uninstall DAZIRU_APPS_CONFIRM=1
}
sandbox

if part editor; then
home="$(linux_home "$work/home")"
program "$home/code/VEdit-linux-x64/bin/code"
elf "$home/code/VEdit-linux-x64/lib/libvedit.so" 30000
mkdir -p "$home/code/VEdit-linux-x64/resources"
{ printf '\004\000\000\000'; head -c 2000 /dev/zero; } > "$home/code/VEdit-linux-x64/resources/app.asar"
printf 'MIT License\n' > "$home/code/VEdit-linux-x64/LICENSE.txt"
program "$home/code/scripts/backup.sh"
mkdir -p "$home/code/snippets" "$home/code/dotfiles"
printf 'grep -rn "TODO" .\n' > "$home/code/snippets/todo.snip"
printf 'alias ll="ls -l"\n' > "$home/code/dotfiles/bashrc"
entry "$home/.local/share/applications/visual-editor.desktop" 'Name=Visual Editor
Exec=~/code/VEdit-linux-x64/bin/code %F'
entry "$home/Desktop/visual-editor.desktop" 'Name=Visual Editor
Exec=~/code/VEdit-linux-x64/bin/code'
uninstall_confirmed run.log "Visual Editor"
expect "apps: 1 apps listed"
expect "apps: confirm lists ~/code/VEdit-linux-x64/bin/code"
expect_like "apps: confirm offers ~/code/VEdit-linux-x64 \(notNamed, 4 files, [0-9]+ bytes\)"
refuse "apps: confirm lists ~/code"
[[ -z "$(grep -E '^apps: confirm (offers|lists|keeps) ~/code( |$)' "$log")" ]] || fail "~/code is named on the sheet" "$log"
check_gone "./.local/share/applications/visual-editor.desktop
./Desktop/visual-editor.desktop
./code/VEdit-linux-x64/bin/code"
no_dangling
fi

if part portable; then
home="$(linux_home "$work/home2")"
elf "$home/apps/notepad-portable/notepad" 20000
chmod +x "$home/apps/notepad-portable/notepad"
elf "$home/apps/notepad-portable/lib/libnotepad.so" 20000
mkdir -p "$home/apps/notepad-portable/data/notes"
printf '# Shopping\n- bread\n' > "$home/apps/notepad-portable/data/notes/shopping.md"
head -c 3000 /dev/urandom > "$home/apps/notepad-portable/data/Passwords.kdbx"
printf '[window]\nwidth=800\n' > "$home/apps/notepad-portable/settings.ini"
ln -s notepad-portable "$home/apps/notepad"
entry "$home/.local/share/applications/notepad.desktop" 'Name=Notepad
Exec=~/apps/notepad/notepad %F'
mkdir -p "$home/.config/systemd/user/default.target.wants"
printf '[Service]\nExecStart=%%h/apps/notepad-portable/notepad --background\n[Install]\nWantedBy=default.target\n' \
    > "$home/.config/systemd/user/notes-sync.service"
ln -s ../notes-sync.service "$home/.config/systemd/user/default.target.wants/notes-sync.service"
uninstall_confirmed run2.log "Notepad"
expect "apps: confirm lists ~/apps/notepad-portable/notepad"
expect_like "apps: confirm offers ~/apps/notepad-portable \(notKnown, 5 files, [0-9]+ bytes; not known: .*\)"
grep -E '^apps: confirm offers ~/apps/notepad-portable ' "$log" | grep -qE 'Passwords.kdbx|shopping.md|settings.ini' ||
    fail "the offer does not name the user's files" "$log"
refuse "apps: confirm lists ~/apps"
# The link leads into the folder, which stays: it would go with the folder, were that ticked.
expect "apps: confirm offers with it ~/apps/notepad"
check_gone "./.config/systemd/user/default.target.wants/notes-sync.service
./.config/systemd/user/notes-sync.service
./.local/share/applications/notepad.desktop
./apps/notepad-portable/notepad"
no_dangling
fi
if part strays; then
home="$(linux_home "$work/home3")"
# A folder holding a named pipe and a link out to the user's data.
elf "$home/opt/evil-1.0/evil" 20000
chmod +x "$home/opt/evil-1.0/evil"
elf "$home/opt/evil-1.0/lib/libevil.so" 20000
mkdir -p "$home/opt/evil-1.0/run" "$home/Documents/evil data"
mkfifo "$home/opt/evil-1.0/run/control"
printf 'ledger\n' > "$home/Documents/evil data/ledger.txt"
ln -s "../../Documents/evil data" "$home/opt/evil-1.0/data"
entry "$home/.local/share/applications/evil.desktop" 'Name=Evil
Exec=~/opt/evil-1.0/evil'
# A release a link in a folder of the user's leads into.
elf "$home/progs/nexo-4.0/nexo" 20000
chmod +x "$home/progs/nexo-4.0/nexo"
mkdir -p "$home/links"
ln -s ../progs/nexo-4.0 "$home/links/nexo-current"
printf 'my links\n' > "$home/links/notes.txt"
entry "$home/.local/share/applications/nexo.desktop" 'Name=Nexo
Exec=~/progs/nexo-4.0/nexo'
# A program started through sh -c with single quotes, whose service a timer starts.
elf "$home/apps/lumen-2.0/lumen" 20000
chmod +x "$home/apps/lumen-2.0/lumen"
entry "$home/.local/share/applications/lumen.desktop" "Name=Lumen
Exec=sh -c 'cd ~/apps/lumen-2.0 && ./lumen'"
mkdir -p "$home/.config/systemd/user/timers.target.wants"
printf '[Service]\nExecStart=%%h/apps/lumen-2.0/lumen --sync\n' > "$home/.config/systemd/user/lumen-sync.service"
printf '[Timer]\nOnCalendar=daily\n[Install]\nWantedBy=timers.target\n' > "$home/.config/systemd/user/lumen-sync.timer"
ln -s ../lumen-sync.timer "$home/.config/systemd/user/timers.target.wants/lumen-sync.timer"
# A program low in its install, with the install's README and icon above it.
elf "$home/opt/crux-2.0/usr/lib/crux/crux" 20000
chmod +x "$home/opt/crux-2.0/usr/lib/crux/crux"
printf 'Crux\n' > "$home/opt/crux-2.0/README"
mkdir -p "$home/opt/crux-2.0/usr/share/icons"
printf '\211PNG\r\n\032\nicon' > "$home/opt/crux-2.0/usr/share/icons/crux.png"
entry "$home/.local/share/applications/crux.desktop" 'Name=Crux
Exec=~/opt/crux-2.0/usr/lib/crux/crux'
uninstall_confirmed run3.log "Evil,Nexo,Lumen,Crux"
expect "apps: 4 apps listed"
expect "apps: confirm lists ~/opt/evil-1.0/evil"
expect_like "apps: confirm offers ~/opt/evil-1.0 \(notKnown, 2 files, [0-9]+ bytes; not known: .*\)"
grep -E '^apps: confirm offers ~/opt/evil-1.0 ' "$log" | grep 'run/control' | grep -q 'data' ||
    fail "the offer does not name the pipe and the link" "$log"
expect "apps: confirm lists ~/progs/nexo-4.0"
expect "apps: confirm lists ~/links/nexo-current"
expect "apps: confirm lists ~/apps/lumen-2.0"
expect "apps: confirm lists ~/.config/systemd/user/lumen-sync.timer"
expect "apps: confirm lists ~/.config/systemd/user/timers.target.wants/lumen-sync.timer"
expect "apps: confirm lists ~/opt/crux-2.0/usr/lib/crux"
expect_like "apps: confirm offers ~/opt/crux-2.0 \(above, 3 files, [0-9]+ bytes\)"
check_gone "./.config/systemd/user/lumen-sync.service
./.config/systemd/user/lumen-sync.timer
./.config/systemd/user/timers.target.wants/lumen-sync.timer
./.local/share/applications/crux.desktop
./.local/share/applications/evil.desktop
./.local/share/applications/lumen.desktop
./.local/share/applications/nexo.desktop
./apps/lumen-2.0/lumen
./links/nexo-current
./opt/crux-2.0/usr/lib/crux/crux
./opt/evil-1.0/evil
./progs/nexo-4.0/nexo"
no_dangling
fi
if part timeline; then
home="$(linux_home "$work/home4")"
program "$home/opt/rivo-3.1/bin/rivo"
elf "$home/opt/rivo-3.1/lib/librivo.so" 20000
printf 'Rivo 3.1\n' > "$home/opt/rivo-3.1/README"
mkdir -p "$home/opt/rivo-3.1/share/icons" "$home/opt/rivo-3.1/plugins"
printf '\211PNG\r\n\032\nicon' > "$home/opt/rivo-3.1/share/icons/rivo.png"
printf '#!/usr/bin/env python3\nprint("core")\n' > "$home/opt/rivo-3.1/plugins/core.py"
entry "$home/.local/share/applications/rivo.desktop" 'Name=Rivo
Exec=~/opt/rivo-3.1/bin/rivo'
sleep 3
program "$home/opt/rivo-3.1/plugins/my_sync.sh"
sleep 1
printf '#!/bin/sh\n# 3.2\n' > "$home/opt/rivo-3.1/bin/.rivo.new"
chmod +x "$home/opt/rivo-3.1/bin/.rivo.new"
mv "$home/opt/rivo-3.1/bin/.rivo.new" "$home/opt/rivo-3.1/bin/rivo"
sleep 3
printf '#!/usr/bin/env python3\nprint("mine")\n' > "$home/opt/rivo-3.1/plugins/my_b.py"
uninstall_confirmed run4.log "Rivo"
expect "apps: confirm lists ~/opt/rivo-3.1/bin/rivo"
expect_like "apps: confirm offers ~/opt/rivo-3.1 \(notKnown, 7 files, [0-9]+ bytes; not known: .*\)"
offer="$(grep -E '^apps: confirm offers ~/opt/rivo-3.1 ' "$log")"
[[ "$offer" == *plugins/my_sync.sh* && "$offer" == *plugins/my_b.py* ]] || fail "the offer does not name both scripts" "$log"
[[ "$offer" != *README* && "$offer" != *librivo* && "$offer" != *core.py* && "$offer" != *rivo.png* ]] ||
    fail "the offer names the install's own files" "$log"
check_gone "./.local/share/applications/rivo.desktop
./opt/rivo-3.1/bin/rivo"
no_dangling
fi
echo "apps-installs: passed"
