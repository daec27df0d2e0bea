#pragma once

#include "DaziruPlatform/DesktopEntry.h"
#include "DaziruPlatform/StartupFile.h"

#include <optional>
#include <string>
#include <vector>

namespace daziru::platform {

// XDG autostart entries: the desktop entry files that a desktop session starts at login. A file
// in the user's folder masks a system file of the same name (that is how a user switches a
// system entry off: a copy with Hidden=true).

struct AutostartFolders {
    std::string user;                // $XDG_CONFIG_HOME/autostart
    std::vector<std::string> system; // <each of $XDG_CONFIG_DIRS>/autostart, most important first

    static AutostartFolders standard();
};

struct AutostartEntry {
    std::string path;     // the file that takes effect
    std::string fileName; // "name.desktop": the key by which a user file masks a system one
    bool isUserFile = false;
    // Why the file is no entry the session starts (a folder, a FIFO, a link to nothing, no
    // [Desktop Entry] group); none for an entry.
    std::optional<StartupFileFault> fault;
    DesktopEntry entry;

    bool readable() const { return !fault; }

    // Name=, else the file name without ".desktop".
    std::string name() const;
    // Exec= split into words (empty when missing or its quoting is broken).
    std::vector<std::string> arguments() const;
    // The first word of Exec as an absolute path (searched on $PATH when bare).
    std::optional<std::string> program() const;
    // Hidden=true, or X-GNOME-Autostart-enabled=false.
    bool isDisabled() const;

    bool operator==(const AutostartEntry&) const = default;
};

// Every "*.desktop" file that takes effect: the user's folder first, then each system folder,
// each sorted by file name; a file name already seen in a more important folder is skipped.
// Missing folders give nothing.
std::vector<AutostartEntry> readAutostartEntries(const AutostartFolders& folders = AutostartFolders::standard());

} // namespace daziru::platform
