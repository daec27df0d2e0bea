#!/usr/bin/env bash
# Starts the real application on a live-like Linux home (a fixture home in the Linux layout):
# Downloads that cannot be read, an autostart entry whose program is an interpreter, a systemd
# user unit that names its program through %h, and vCard files holding two cards each. The
# Clutter scan must mark its Downloads tab failed and say why; Performance lists the launch items;
# Contacts reads all four cards.
# Permissions mean nothing to root, so as root the application runs as the user nobody (setpriv).
# Usage: linux-home.sh <path to the VuzavoVuzeraz executable>
set -euo pipefail
script=linux-home
source "$(dirname "$0")/lib.sh" "$@"

home="$work/home"
mkdir -p "$home/.daziru-fixture" "$home/Downloads" "$home/Documents" "$home/.config/autostart" \
    "$home/.config/systemd/user" "$home/.local/bin" "$home/.contacts"
echo linux > "$home/.daziru-fixture/layout"
head -c 3000000 /dev/urandom > "$home/Downloads/setup.deb"
head -c 100000 /dev/urandom > "$home/Documents/notes.bin"
printf '[Desktop Entry]\nType=Application\nName=Notes Sync\nExec=sh -c "sleep 2; notes-sync --daemon"\n' \
    > "$home/.config/autostart/notes-sync.desktop"
printf '#!/bin/sh\nexit 0\n' > "$home/.local/bin/sync-tool"
chmod 755 "$home/.local/bin/sync-tool"
printf '[Unit]\nDescription=Sync\n[Service]\nExecStart=%%h/.local/bin/sync-tool --watch\n[Install]\nWantedBy=default.target\n' \
    > "$home/.config/systemd/user/sync-tool.service"
for pair in ann-bob:Ann:Bob carla-dan:Carla:Dan; do
    IFS=: read -r file first second <<< "$pair"
    printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%s-1\r\nFN:%s Example\r\nN:Example;%s;;;\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nUID:%s-2\r\nFN:%s Example\r\nN:Example;%s;;;\r\nEND:VCARD\r\n' \
        "$file" "$first" "$first" "$file" "$second" "$second" > "$home/.contacts/$file.vcf"
done
chmod 000 "$home/Downloads"
sandbox "$work" # its folders are made before they change hands
as=()
if [[ $(id -u) -eq 0 ]]; then
    chmod 755 "$work"
    chown -R 65534:65534 "$work"
    as=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
    # A build below a folder that only root may enter cannot be run as another user.
    if ! "${as[@]}" test -x "$app"; then
        echo "linux-home: skipped, the user nobody cannot run $app"
        exit 77
    fi
fi
home="$(cd "$home" && pwd -P)"

# run <log> <pattern> VAR=value...: the application under the user until a line matching the
# pattern (the module's last line that is checked) is logged.
run() {
    log="$1"
    local pattern="$2"
    shift 2
    launch DAZIRU_BOOT=0 DAZIRU_HOME="$home" "$@"
    await_like "$pattern"
    finish
}

# Clutter: the unreadable Downloads is a failure with its reason, not an empty folder.
log="$work/clutter.log"
run "$log" '^clutter: scan finished' DAZIRU_MODULE=clutter DAZIRU_CLUTTER_PHOTOS=off
expect "sandbox: fixture home $home (Linux layout)"
expect "clutter: scan started in $home"
expect "clutter: the Downloads folder could not be read: Permission denied"
expect_like 'clutter: scan finished, reclaimable [0-9]+ bytes'

# Performance: the autostart entry and the unit are read from the home's own folders.
log="$work/performance.log"
run "$log" '^performance: loaded: ' DAZIRU_MODULE=performance
expect "sandbox: fixture home $home (Linux layout)"
expect_like 'performance: loaded: [0-9]+ launch items, [0-9]+ health issues so far'
[[ "$(grep -oE 'loaded: [0-9]+' "$log" | grep -oE '[0-9]+$')" -ge 2 ]] || fail "the home's launch items are missing"
# Contacts: the home's vCard folder, every card of a file holding two.
log="$work/contacts.log"
run "$log" '^contacts: [0-9]+ contacts, ' DAZIRU_MODULE=contacts
expect "contacts: access authorized"
expect_like 'contacts: 4 contacts, [0-9]+ groups, [0-9]+ issues'
echo "linux-home: ok"
