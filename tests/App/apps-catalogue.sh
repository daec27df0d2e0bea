#!/usr/bin/env bash
# The Applications catalogue of a fixture home laid out as a Linux home, as a Linux user has it: a
# user Flatpak and a system one in Flatpak's own layout (exports are links into the deploy), an
# AppImage with its menu entry and one without, a text file named like an AppImage, a program
# with two menu entries and a hidden one, a KDE package with its rc file, and an icon theme. The
# log must list each program once with its menu name, version and icon (part catalogue). Another
# such home gets a second copy of the AppImage in Downloads, which is uninstalled: what the
# installed copy still uses stays, and the log says whose it is (part copies).
# Usage: apps-catalogue.sh <path to the VuzavoVuzeraz executable>
set -euo pipefail
script=apps-catalogue
source "$(dirname "$0")/lib.sh" "$@"

entry() { mkdir -p "$(dirname "$1")"; printf '[Desktop Entry]\nType=Application\n%s\n' "$2" > "$1"; }
# flatpak <installation> <id> <name> <version>: deployed as Flatpak deploys, exports as links.
flatpak() {
    local deploy="$1/app/$2/x86_64/stable/0a1b2c"
    blob "$deploy/files/bin/$2" 20000
    printf '[Application]\nname=%s\n' "$2" > "$deploy/metadata"
    entry "$deploy/export/share/applications/$2.desktop" "Name=$3
Exec=/usr/bin/flatpak run $2
Icon=$2
X-Flatpak=$2"
    blob "$deploy/export/share/icons/hicolor/128x128/apps/$2.png" 300
    mkdir -p "$deploy/files/share/metainfo"
    printf '<component><id>%s</id><releases><release version="%s" date="2024-01-01"/></releases></component>\n' \
        "$2" "$4" > "$deploy/files/share/metainfo/$2.metainfo.xml"
    ln -s 0a1b2c "$1/app/$2/x86_64/stable/active"
    ln -s x86_64/stable "$1/app/$2/current"
    mkdir -p "$1/exports/share/applications" "$1/exports/share/icons/hicolor/128x128/apps"
    ln -s "../../../app/$2/current/active/export/share/applications/$2.desktop" "$1/exports/share/applications/$2.desktop"
    ln -s "../../../../../../app/$2/current/active/export/share/icons/hicolor/128x128/apps/$2.png" \
        "$1/exports/share/icons/hicolor/128x128/apps/$2.png"
}

# catalogue_home <folder>: sets `home` to a new fixture home there, laid out as above, and `system`
# to its fixture system folder.
catalogue_home() {
    home="$1"
    mkdir -p "$home/.daziru-fixture"
    echo linux > "$home/.daziru-fixture/layout"
    home="$(cd "$home" && pwd -P)"
    system="$home/.daziru-fixture/system"

    flatpak "$home/.local/share/flatpak" org.example.Hello Hello 1.2.3
    flatpak "$system/var/lib/flatpak" org.example.Paint Paint 4.0
    appimage "$home/Applications/Editor-2.1-x86_64.AppImage" 4000
    entry "$home/.local/share/applications/appimagekit_ab12-Editor.desktop" "Name=Editor
Exec=$home/Applications/Editor-2.1-x86_64.AppImage %F
Icon=appimagekit_ab12_editor
X-AppImage-Version=2.1.0"
    blob "$home/.local/share/icons/hicolor/256x256/apps/appimagekit_ab12_editor.png" 900
    blob "$home/.config/Editor/settings.json" 2000
    entry "$home/.config/autostart/editor.desktop" "Name=Editor
Exec=$home/Applications/Editor-2.1-x86_64.AppImage --tray"
    appimage "$home/Downloads/Viewer-3.0.AppImage" 4000 1
    printf 'not an AppImage\n' > "$home/Downloads/x.AppImage"
    mkdir -p "$home/opt/sketch/bin" "$home/opt/helper"
    printf '#!/bin/sh\n' > "$home/opt/sketch/bin/sketch"
    printf '#!/bin/sh\n' > "$home/opt/helper/helper"
    chmod +x "$home/opt/sketch/bin/sketch" "$home/opt/helper/helper"
    entry "$home/.local/share/applications/sketch.desktop" "Name=Sketch
Exec=$home/opt/sketch/bin/sketch %F"
    entry "$home/.local/share/applications/sketch-window.desktop" "Name=Sketch (new window)
Exec=$home/opt/sketch/bin/sketch --new-window"
    entry "$home/.local/share/applications/helper.desktop" "Name=Helper
NoDisplay=true
Exec=$home/opt/helper/helper"
    # A KDE program from a package, its settings file and data, and the user's icon theme.
    mkdir -p "$system/var/lib/dpkg/info"
    printf 'Package: kate\nStatus: install ok installed\nPriority: optional\nInstalled-Size: 300\nArchitecture: amd64\nVersion: 4:23.08.1-1\n' \
        > "$system/var/lib/dpkg/status"
    printf '/usr/share/applications/org.kde.kate.desktop\n' > "$system/var/lib/dpkg/info/kate:amd64.list"
    entry "$system/usr/share/applications/org.kde.kate.desktop" "Name=Kate
Exec=kate -b %U
Icon=kate"
    blob "$home/.config/katerc" 300
    blob "$home/.local/share/kate/sessions/a" 300
    printf '[Icons]\nTheme=Papyrus\n' > "$home/.config/kdeglobals"
    mkdir -p "$system/usr/share/icons/Papyrus/apps/48" "$system/usr/share/icons/hicolor/48x48/apps"
    printf '[Icon Theme]\nName=Papyrus\nInherits=hicolor\nDirectories=apps/48\n[apps/48]\nSize=48\nContext=Applications\n' \
        > "$system/usr/share/icons/Papyrus/index.theme"
    blob "$system/usr/share/icons/Papyrus/apps/48/kate.svg" 100
    blob "$system/usr/share/icons/hicolor/48x48/apps/kate.png" 100
}

sandbox

if part catalogue; then
catalogue_home "$work/home"
log="$work/run.log"
# The KDE program reset to a fresh start: its rc file and data go, found by the leftover search.
run_until 60 "phase: apps result" DAZIRU_BOOT=0 DAZIRU_MODULE=applications DAZIRU_HOME="$home" DAZIRU_APPS_FOCUS=Kate \
    DAZIRU_APPS_ACTION=reset DAZIRU_APPS_CONFIRM=1
# The first reading of the catalogue (it is read again after the reset).
listed="$(grep -E '^apps: (listed |[0-9]+ apps listed)' "$log" | awk '/apps listed$/ { if (seen++) exit } { print }')"
expected="apps: 6 apps listed
apps: listed Editor (appImage, version 2.1.0, icon ~/.local/share/icons/hicolor/256x256/apps/appimagekit_ab12_editor.png)
apps: listed Hello (flatpak, version 1.2.3, icon ~/.local/share/flatpak/app/org.example.Hello/x86_64/stable/0a1b2c/export/share/icons/hicolor/128x128/apps/org.example.Hello.png)
apps: listed Kate (package, version 23.08.1, icon ~/.daziru-fixture/system/usr/share/icons/Papyrus/apps/48/kate.svg)
apps: listed Paint (flatpak, version 4.0, icon ~/.daziru-fixture/system/var/lib/flatpak/app/org.example.Paint/x86_64/stable/0a1b2c/export/share/icons/hicolor/128x128/apps/org.example.Paint.png)
apps: listed Sketch (homeEntry, version unknown, icon generic)
apps: listed Viewer (appImage, version 3.0, icon generic)"
[[ "$listed" == "$expected" ]] || fail "the catalogue is not each program once with its name, version and icon:
$listed"
expect "apps: trashed ~/.config/katerc"
expect "apps: trashed ~/.local/share/kate"
fi

if part copies; then
# Two copies of one program: the one in Downloads goes, the installed one keeps what it uses.
catalogue_home "$work/home2"
log="$work/copies.log"
appimage "$home/Downloads/Editor-2.2-x86_64.AppImage" 4000
run_until 60 "phase: apps result" DAZIRU_BOOT=0 DAZIRU_MODULE=applications DAZIRU_HOME="$home" \
    DAZIRU_APPS_FOCUS="$home/Downloads/Editor-2.2-x86_64.AppImage" DAZIRU_APPS_ACTION=uninstall DAZIRU_APPS_CONFIRM=1
expect "apps: kept for the copy at ~/Applications/Editor-2.1-x86_64.AppImage: ~/.config/Editor"
expect "apps: kept for the copy at ~/Applications/Editor-2.1-x86_64.AppImage: ~/.config/autostart/editor.desktop"
expect "apps: trashed ~/Downloads/Editor-2.2-x86_64.AppImage"
refuse "apps: trashed ~/.config/Editor"
refuse "apps: trashed ~/.config/autostart/editor.desktop"
[[ -d "$home/.config/Editor" && -f "$home/.config/autostart/editor.desktop" ]] || fail "the installed copy lost its settings"
[[ -f "$home/Applications/Editor-2.1-x86_64.AppImage" ]] || fail "the installed copy went too"
fi
echo "apps-catalogue: passed"
