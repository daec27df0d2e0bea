/*
 * Builds, in a temporary folder, a small Linux home and a machine root with applications, package
 * records and data for the uninstaller's tests to search and change. Constructing a LinuxTree
 * writes everything and fills roots, which a test then gives to the catalogue and the executor.
 * The writing helpers rest on file() and link(), which create missing parent folders, and tests
 * call them again to add their own programs. Names and contents repeat across files on purpose,
 * since an entry, its icon, its package list and its data are tied together by them.
 */
#pragma once

#include "DaziruUninstall/SearchRoots.h"
#include "tests/Support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <string>

namespace daziru::uninstall::test {

// A Linux home with its machine below "system": a Flatpak in the user and one in the system
// installation, a snap (and a base snap), an AppImage with its desktop integration and one
// without, dpkg's records of an ordinary package, an essential one, one another package needs
// and one removed with its configuration kept; data folders of each and of removed ones.
struct LinuxTree {
    // Has to stay first: home and system are computed from it while the object is being built, in
    // the order the members are declared.
    daziru::test::TempDir temp;
    std::string home = (temp / "home").string();
    std::string system = (temp / "system").string();
    SearchRoots roots;

    std::string at(const std::string& relative) const { return home + "/" + relative; }
    std::string machine(const std::string& relative) const { return system + "/" + relative; }
    // Opens the file for writing from scratch, so a second call on the same path replaces the
    // contents. Binary mode and the explicit length let zero bytes through, which the ELF header
    // of an AppImage needs.
    void file(const std::string& path, const std::string& contents) const {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::path target(path);
        FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(contents.data(), 1, contents.size(), out);
        std::fclose(out);
    }
    // The body is added right after the group header and Type, so it consists of whole lines that
    // each end with a newline.
    void entry(const std::string& path, const std::string& body) const {
        file(path, "[Desktop Entry]\nType=Application\n" + body);
    }
    // The target comes first, as with ln -s, and is stored as given. A relative one is resolved
    // from the link's own folder, and it need not exist yet. An existing file at the path makes
    // the call throw.
    void link(const std::string& target, const std::string& path) const {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::create_symlink(target, path);
    }
    // An AppImage of the given type (1 or 2): an ELF header with "AI" and the type at byte 8.
    void appImage(const std::string& path, std::size_t size, char type = 2) const {
        // At least 16 bytes, so that the 11 bytes of the header below always fit, however small a
        // size is asked for.
        std::string bytes(std::max<std::size_t>(size, 16), 'a');
        bytes.replace(0, 11, std::string("\x7f" "ELF\x02\x01\x01\0AI", 10) + type);
        file(path, bytes);
    }
    // A Flatpak app deployed as Flatpak lays it out: app/<id>/current -> x86_64/stable, active ->
    // the commit; its desktop entry and icon exported into exports/share as relative links; its
    // AppStream file naming the release.
    void flatpak(const std::string& installation, const std::string& id, const std::string& entryBody,
                 const std::string& version, std::size_t size) const {
        // The last folder plays the commit, and the active link below points to it by the same
        // name; change one and the exported entry and icon lead nowhere.
        const std::string deploy = installation + "/app/" + id + "/x86_64/stable/3f1e9c";
        // The size is that of the program file alone. Metadata, entry, icon and AppStream file
        // come on top, so the whole deployment is somewhat larger.
        file(deploy + "/files/bin/" + id, std::string(size, 'f'));
        file(deploy + "/metadata", "[Application]\nname=" + id + "\nruntime=org.example.Platform/x86_64/1\n");
        entry(deploy + "/export/share/applications/" + id + ".desktop", entryBody);
        file(deploy + "/export/share/icons/hicolor/128x128/apps/" + id + ".png", "png");
        // The given version stands first and has the later date, with 0.9 after it, so a reader
        // that took the last release would come out with the wrong version.
        file(deploy + "/files/share/metainfo/" + id + ".metainfo.xml",
             "<?xml version=\"1.0\"?>\n<component type=\"desktop-application\">\n  <id>" + id +
                 "</id>\n  <releases>\n    <release version=\"" + version +
                 "\" date=\"2024-05-01\"/>\n    <release version=\"0.9\" date=\"2023-01-01\"/>\n  </releases>\n</component>\n");
        // Read from inside stable, so the bare commit name is enough; the next link is read from
        // app/<id> and therefore names two folders.
        link("3f1e9c", installation + "/app/" + id + "/x86_64/stable/active");
        link("x86_64/stable", installation + "/app/" + id + "/current");
        // Three steps up lead from exports/share/applications to the installation. The icon link
        // below starts six folders deep, in exports/share/icons/hicolor/128x128/apps, and needs
        // six.
        link("../../../app/" + id + "/current/active/export/share/applications/" + id + ".desktop",
             installation + "/exports/share/applications/" + id + ".desktop");
        link("../../../../../../app/" + id + "/current/active/export/share/icons/hicolor/128x128/apps/" + id + ".png",
             installation + "/exports/share/icons/hicolor/128x128/apps/" + id + ".png");
    }

    LinuxTree() {
        std::filesystem::create_directories(home);
        roots = SearchRoots::forLinux(home, system);
        // Flatpak: user and system installation.
        flatpak(at(".local/share/flatpak"), "org.example.Notes",
                "Name=Notes\nName[de]=Notizen\nExec=/usr/bin/flatpak run org.example.Notes\nX-Flatpak=org.example.Notes\n"
                "Icon=org.example.Notes\n",
                "2.4.1", 9000);
        // Unlike the entry of Notes, this one has neither Exec nor X-Flatpak.
        flatpak(machine("var/lib/flatpak"), "org.example.Paint", "Name=Paint\nIcon=org.example.Paint\n", "1.0", 5000);
        // Snaps: an application and a base.
        file(machine("snap/tuner/current/meta/snap.yaml"), "name: tuner\nversion: '1.4'\ntype: app\napps:\n  tuner:\n    command: bin/tuner\n");
        file(machine("snap/tuner/current/bin/tuner"), std::string(3000, 't'));
        // Its type is base, and no desktop entry is written for it.
        file(machine("snap/core22/current/meta/snap.yaml"), "name: core22\ntype: base\n");
        // The file name has the snap and the application joined by an underscore, while
        // X-SnapInstanceName gives the snap's name alone.
        entry(machine("var/lib/snapd/desktop/applications/tuner_tuner.desktop"),
              "Name=Guitar Tuner\nX-SnapInstanceName=tuner\nExec=/snap/bin/tuner\n");
        // AppImages.
        appImage(at("Applications/Editor-2.1-x86_64.AppImage"), 7000);
        // The program's path is quoted and followed by %F, so a reader must take off both to get
        // the file. The icon's name matches the png written next.
        entry(at(".local/share/applications/appimagekit_ab12-Editor.desktop"),
              "Name=Editor\nExec=\"" + at("Applications/Editor-2.1-x86_64.AppImage") + "\" %F\nIcon=appimagekit_ab12_editor\n");
        file(at(".local/share/icons/hicolor/256x256/apps/appimagekit_ab12_editor.png"), "png");
        // Type 1, while the editor above is type 2, and no desktop entry refers to it.
        appImage(at("Downloads/Viewer.AppImage"), 4000, 1);
        // dpkg.
        file(machine("var/lib/dpkg/status"),
             "Package: scribe\nStatus: install ok installed\nPriority: optional\nInstalled-Size: 2048\n"
             "Architecture: amd64\nVersion: 3.0-1\nDepends: libshared (>= 1), libc6 | libc-alt\n\n"
             "Package: basetool\nStatus: install ok installed\nPriority: required\nEssential: yes\n"
             "Installed-Size: 100\nArchitecture: amd64\nVersion: 1\n\n"
             "Package: libshared\nStatus: install ok installed\nPriority: optional\nInstalled-Size: 10\n"
             "Architecture: all\nVersion: 1\n\n"
             "Package: hidden\nStatus: install ok installed\nPriority: optional\nInstalled-Size: 10\n"
             "Architecture: all\nVersion: 1\n\n"
             "Package: oldapp\nStatus: deinstall ok config-files\nPriority: optional\nArchitecture: amd64\n"
             "Version: 1\n");
        // This list carries the architecture in its name and the ones below do not; dpkg uses both
        // forms. It holds two desktop entries for a single package, so the package and its entries
        // are not one to one.
        file(machine("var/lib/dpkg/info/scribe:amd64.list"), "/.\n/usr\n/usr/bin/scribe\n/usr/share/applications\n"
                                                           "/usr/share/applications/org.example.scribe.desktop\n"
                                                           "/usr/share/applications/scribe-admin.desktop\n");
        file(machine("var/lib/dpkg/info/basetool.list"), "/usr/share/applications/basetool.desktop\n");
        file(machine("var/lib/dpkg/info/libshared.list"), "/usr/share/applications/shared-viewer.desktop\n");
        // Installed like the others, but its only entry is written with NoDisplay=true further
        // down.
        file(machine("var/lib/dpkg/info/hidden.list"), "/usr/share/applications/hidden.desktop\n");
        entry(machine("usr/share/applications/org.example.scribe.desktop"), "Name=Scribe\nExec=/usr/bin/scribe %F\n");
        entry(machine("usr/share/applications/scribe-admin.desktop"), "Name=Scribe (admin)\nExec=pkexec scribe\n");
        entry(machine("usr/share/applications/basetool.desktop"), "Name=Base Tool\n");
        entry(machine("usr/share/applications/shared-viewer.desktop"), "Name=Shared Viewer\n");
        entry(machine("usr/share/applications/hidden.desktop"), "Name=Hidden\nNoDisplay=true\n");
        // Stands in no package's list, so no dpkg record claims it.
        entry(machine("usr/share/applications/unowned.desktop"), "Name=Nobody's\n");
        // Data of the applications, and of ones that are gone.
        file(at(".var/app/org.example.Notes/config/notes.conf"), "x");
        // No Flatpak with this identifier is deployed in either installation, so this is data of a
        // removed application, as is snap/retired below.
        file(at(".var/app/org.gone.Game/data/save"), "x");
        file(at("snap/tuner/common/tuning"), "x");
        file(at("snap/retired/common/x"), "x");
        file(at(".config/scribe/scribe.conf"), "x");
        file(at(".cache/scribe/cache.bin"), "x");
        file(at(".config/Editor/settings.json"), "x");
        // The package is still in dpkg's status, as deinstall ok config-files: a record alone does
        // not mean that it is installed.
        file(at(".config/oldapp/rc"), "x");
        file(at(".config/unrelated/rc"), "x");
        entry(at(".config/autostart/scribe.desktop"), "Name=Scribe\nExec=/usr/bin/scribe --tray\n");
        // Holds the three cases an edit has to tell apart: a line with scribe alone, one with
        // scribe and another application, and one without scribe.
        file(at(".config/mimeapps.list"), "[Default Applications]\ntext/plain=org.example.scribe.desktop;\n"
                                          "text/html=org.example.scribe.desktop;other.desktop;\nimage/png=other.desktop\n");
        // A home entry whose program is gone.
        entry(at(".local/share/applications/gone-tool.desktop"), "Name=Gone\nExec=" + at("opt/gone/bin/gone") + "\n");
    }
};

} // namespace daziru::uninstall::test
