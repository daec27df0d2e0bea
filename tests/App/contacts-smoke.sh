#!/usr/bin/env bash
# Starts the real application on the Contacts module in two independent parts.
# fixture: the contacts fixture in a fixture home, on the issues tab with the list scrolled to
# c31's group: every faulty card chosen, the cleanup confirmed by the hooks through the screen's
# sheets; the log lines come in order (one access check), the backup of all 48 cards lies in the
# fixture home and nothing outside it is written.
# vdir: a fixture home's own vCard folder, as khard or vdirsyncer keep one: two files of one
# person are merged after a backup, and a file holding two cards loses only the merged-away one;
# a card named only by FN keeps its name, a file that cannot be read (too large for a card, and
# one without read permission where the run is not root's) is named and left out of the backup
# without stopping the cleanup, and a pipe with a card's name is skipped with one line.
# Usage: contacts-smoke.sh <path to the VuzavoVuzeraz executable>
set -euo pipefail
script=contacts-smoke
source "$(dirname "$0")/lib.sh" "$@"

# Runs the application with the hooks until `until` appears in its log, then ends it.
run() { # log, until, extra environment...
    log="$1"
    local until="$2"
    shift 2
    mkdir -p "$work/user"
    sandbox "$work/user"
    run_until 60 "$until" TMPDIR="$work/runtime" DAZIRU_BOOT=0 DAZIRU_MODULE=contacts DAZIRU_CONTACTS_ISSUES=all \
        DAZIRU_CONTACTS_ACTION=run "$@"
}

if part fixture; then
# The contacts fixture below a fixture home.
home="$work/home"
mkdir -p "$home"
home="$(cd "$home" && pwd -P)"
log="$work/fixture.log"
run "$log" "phase: contacts result" DAZIRU_HOME="$home" DAZIRU_CONTACTS_FIXTURE= \
    DAZIRU_CONTACTS_TAB=issues DAZIRU_CONTACTS_SCROLL=c31
lines="$(grep -E '^(contacts: |ui: contacts|phase: contacts)' "$log" |
    sed -E 's/^contacts: [0-9]+ contacts, [0-9]+ groups, [0-9]+ issues$/contacts: N contacts, G groups, I issues/;
            s/^contacts: merged .*/contacts: merged/;
            s/Contacts-Backup-[0-9_-]+\.vcf/Contacts-Backup-DATE.vcf/;
            s/^contacts: [0-9]+ groups merged, [0-9]+ contacts removed, [0-9]+ skipped, now [0-9]+ contacts$/contacts: summary/' |
    uniq)"
expected="contacts: access authorized
contacts: N contacts, G groups, I issues
ui: contacts confirm
phase: contacts working
contacts: backup $home/Documents/VuzavoVuzeraz Backups/Contacts-Backup-DATE.vcf (48 contacts)
contacts: merged
contacts: deleted c33,c34,c35,c36,c37
contacts: summary
phase: contacts result"
[[ "$lines" == "$expected" ]] || fail "lines out of order or missing:
$lines" "$log"
grep -qxF "contacts: 48 contacts, $(grep -oE '^contacts: 48 contacts, [0-9]+ groups' "$log" | head -1 | grep -oE '[0-9]+ groups$' | cut -d' ' -f1) groups, 5 issues" "$log" ||
    fail "the fixture is not read as 48 cards with 5 faulty ones" "$log"
backup=("$home/Documents/VuzavoVuzeraz Backups"/Contacts-Backup-*.vcf)
[[ ${#backup[@]} -eq 1 && -f "${backup[0]}" ]] || fail "no backup file in the fixture home" "$log"
[[ "$(grep -c '^BEGIN:VCARD' "${backup[0]}")" -eq 48 ]] || fail "the backup does not hold 48 cards" "$log"
# The home, data and cache folders stay empty; the runtime folder holds what the desktop's
# services keep there (the sound server's socket), never a folder of ours.
[[ -z "$(find "$work/user" "$work/data" "$work/cache" -mindepth 1 2>/dev/null)" ]] ||
    fail "written outside the fixture home: $(find "$work/user" "$work/data" "$work/cache" -mindepth 1)" "$log"
[[ -z "$(find "$work/runtime" -maxdepth 1 -name 'VuzavoVuzeraz*' 2>/dev/null)" ]] ||
    fail "a private folder made outside the fixture home" "$log"
! grep -rqs 'contacts' "$work/config" || fail "contacts settings stored in the user's defaults" "$log"
fi

if part vdir; then
# A fixture home's own vCard folder.
vdir="$work/vdir"
mkdir -p "$vdir/.contacts/work"
vdir="$(cd "$vdir" && pwd -P)"
card() { # uid, family, given, more lines
    printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%s\r\nN:%s;%s;;;\r\nFN:%s %s\r\n%sEND:VCARD\r\n' "$1" "$2" "$3" "$3" "$2" "$4"
}
card oswin-1 'Brückl' Oswin $'TEL;TYPE=cell:+43 664 1234567\r\nEMAIL:oswin@example.org\r\nTITLE:Koch\r\n' > "$vdir/.contacts/oswin.vcf"
chmod 644 "$vdir/.contacts/oswin.vcf"
{
    card oswin-2 Brueckl Oswin $'TEL:0043 664 1234567\r\nX-ANNIVERSARY:2010-06-12\r\n'
    card ilse-1 Zell Ilse $'TEL:+43 1 5123456\r\n'
} > "$vdir/.contacts/work/export.vcf"
printf 'BEGIN:VCARD\r\nN:broken;;;;\r\n' > "$vdir/.contacts/broken.vcf"
# A card named only by its FN, the name as written: the same person as chen-n's card, so the two
# make a same-name group (no merge is chosen for one).
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Chen Wei\r\nTEL:+43 664 5550001\r\nEND:VCARD\r\n' > "$vdir/.contacts/chen-fn.vcf"
card chen-n Chen Wei $'EMAIL:chen@example.org\r\n' > "$vdir/.contacts/chen-n.vcf"
# A card file too large to be a card (sparse, so it takes no room): not even root reads it, so
# this branch runs everywhere. A card file its owner may not read (root reads those), and a pipe
# with a card's name.
truncate -s 129M "$vdir/.contacts/huge.vcf"
locked=0
if [[ "$(id -u)" != 0 ]]; then
    card locked Locked Lena '' > "$vdir/.contacts/locked.vcf"
    chmod 000 "$vdir/.contacts/locked.vcf"
    locked=1
fi
mkfifo "$vdir/.contacts/pipe.vcf"
log="$work/vdir.log"
run "$log" "phase: contacts result" DAZIRU_HOME="$vdir"
expect "contacts: access authorized"
expect "contacts: could not read $vdir/.contacts/broken.vcf: card 1 has no END:VCARD"
expect "contacts: could not read $vdir/.contacts/huge.vcf: File too large"
if ((locked)); then expect "contacts: could not read $vdir/.contacts/locked.vcf: Permission denied"; fi
[[ "$(grep -c '^contacts: could not read .*broken.vcf:' "$log")" -eq 1 ]] || fail "the broken card is not named once" "$log"
expect "contacts: skipped $vdir/.contacts/pipe.vcf: a pipe"
[[ "$(grep -c '^contacts: skipped .*pipe.vcf' "$log")" -eq 1 ]] || fail "the pipe is not logged once" "$log"
expect "contacts: 5 contacts, 2 groups, 0 issues"
grep -qE "^contacts: backup $vdir/Documents/VuzavoVuzeraz Backups/Contacts-Backup-[0-9_-]+\.vcf \(6 contacts\)$" "$log" ||
    fail "no backup line" "$log"
expect "contacts: could not read $vdir/.contacts/huge.vcf (File too large): left out of the backup and unchanged"
[[ "$(stat -c %s "$vdir/.contacts/huge.vcf")" == $((129 << 20)) ]] || fail "the unreadable file was touched" "$log"
if ((locked)); then
    expect "contacts: could not read $vdir/.contacts/locked.vcf (Permission denied): left out of the backup and unchanged"
    [[ "$(stat -c %a "$vdir/.contacts/locked.vcf")" == 0 ]] || fail "the unreadable file was touched" "$log"
fi
grep -qE '^contacts: merged [^ ]+ into [^ ]+ as "Oswin Brückl"$' "$log" || fail "no merge" "$log"
expect "contacts: 1 groups merged, 1 contacts removed, 0 skipped, now 4 contacts"
[[ -f "$vdir/.contacts/chen-fn.vcf" ]] || fail "the card named by FN alone was removed" "$log"
[[ -f "$vdir/.contacts/work/export.vcf" ]] || fail "the file holding another card was removed whole" "$log"
grep -q '^N:Zell;Ilse' "$vdir/.contacts/work/export.vcf" || fail "the second card of the file is gone" "$log"
[[ "$(grep -rl 'Oswin' "$vdir/.contacts" | wc -l)" -eq 1 ]] || fail "Oswin is not one card" "$log"
merged="$(grep -rl 'Oswin' "$vdir/.contacts")"
grep -q '^X-ANNIVERSARY:2010-06-12' "$merged" || fail "the anniversary is not kept as one" "$log"
if [[ "$merged" == "$vdir/.contacts/oswin.vcf" ]]; then
    [[ "$(stat -c %a "$merged")" == 644 ]] || fail "the merged file lost its mode" "$log"
fi
[[ -f "$vdir/.contacts/broken.vcf" ]] || fail "an unreadable file was touched" "$log"
backups=("$vdir/Documents/VuzavoVuzeraz Backups"/Contacts-Backup-*.vcf)
[[ -f "${backups[0]}" ]] && grep -q 'UID:oswin-2' "${backups[0]}" || fail "the backup does not hold the merged-away card" "$log"
[[ "$(grep -c '^BEGIN:VCARD' "${backups[0]}")" -eq "$(grep -c '^END:VCARD' "${backups[0]}")" ]] ||
    fail "a card of the backup does not close" "$log"
fi
echo "contacts-smoke: passed"
