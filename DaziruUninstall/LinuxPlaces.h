#pragma once

#include "DaziruUninstall/FileArrival.h"

#include <memory>
#include <string>
#include <vector>

namespace daziru::uninstall {

// One Flatpak installation: the folder holding app/, runtime/ and exports/, and the name the
// tool knows it by ("user" or "system").
struct FlatpakInstallation {
    std::string path;
    std::string name;
    bool operator==(const FlatpakInstallation&) const = default;
};

// The removal tools of Linux applications, each run at its path (none through a shell).
struct LinuxTools {
    std::string flatpak = "/usr/bin/flatpak";
    std::string snap = "/usr/bin/snap";
    std::string pkexec = "/usr/bin/pkexec";
    std::string aptGet = "/usr/bin/apt-get";
    bool operator==(const LinuxTools&) const = default;
};

// Where Linux applications and their data live. Every folder is passed in, so the catalogue,
// the searches and the removal run on fixture trees as on the machine. Paths are absolute,
// without a trailing "/"; an empty path is a place that does not exist.
struct LinuxPlaces {
    std::string home;
    // The home's own XDG folders: leftovers are looked for only there.
    std::string configHome; // ~/.config
    std::string cacheHome;  // ~/.cache
    std::string dataHome;   // ~/.local/share
    std::string stateHome;  // ~/.local/state
    std::string flatpakData; // ~/.var/app
    std::string snapData;    // ~/snap
    std::vector<FlatpakInstallation> flatpakInstallations; // the user's first
    std::string snapRoot;              // /snap
    std::string snapDesktopEntries;    // /var/lib/snapd/desktop/applications
    std::vector<std::string> appImageFolders; // ~/Applications, ~/AppImages, ~/Downloads, ~/.local/bin, ~/opt
    std::vector<std::string> systemDesktopEntries; // /usr/share/applications
    std::vector<std::string> systemDataFolders;    // /usr/local/share, /usr/share: icon themes, pixmaps
    std::string dpkgDatabase;          // /var/lib/dpkg
    std::string systemRoot;            // where the machine's "/" lies: "" for the machine itself
    std::string procRoot;              // /proc; empty: no process is looked at
    std::vector<std::string> locales;  // the desktop's, for localised names
    LinuxTools tools;
    // Where set, the times an install's files are judged by in place of those their file system
    // keeps (see FolderContents); a file it leaves out is read from the disk.
    std::shared_ptr<const PlantedArrivals> plantedArrivals;

    // ~/.local/share/applications
    std::string homeDesktopEntries() const { return dataHome.empty() ? std::string() : dataHome + "/applications"; }
    // ~/.config/autostart
    std::string autostartEntries() const { return configHome.empty() ? std::string() : configHome + "/autostart"; }
    // ~/.config/systemd/user
    std::string systemdUserUnits() const { return configHome.empty() ? std::string() : configHome + "/systemd/user"; }
    // ~/.local/share/icons
    std::string homeIcons() const { return dataHome.empty() ? std::string() : dataHome + "/icons"; }
    // ~/.config/mimeapps.list
    std::string mimeAppsList() const { return configHome.empty() ? std::string() : configHome + "/mimeapps.list"; }

    // The places of a home on a machine whose system folders lie below `system` ("" for the
    // machine itself, a fixture's stand-in folder otherwise). Processes are looked at only for
    // the machine itself; locales are left to the caller.
    static LinuxPlaces of(const std::string& home, const std::string& system);
    // The machine's places for the user: the home's XDG folders as $XDG_CONFIG_HOME,
    // $XDG_DATA_HOME, $XDG_CACHE_HOME and $XDG_STATE_HOME name them, the user's Flatpak
    // installation in the data folder, the desktop's locales.
    static LinuxPlaces live(const std::string& home);

    bool operator==(const LinuxPlaces&) const = default;
};

} // namespace daziru::uninstall
