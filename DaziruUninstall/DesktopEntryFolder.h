#pragma once

#include "DaziruPlatform/DesktopEntry.h"

#include <optional>
#include <string>
#include <vector>

namespace daziru::uninstall {

// One application entry read from a folder of desktop entries.
struct ApplicationEntry {
    std::string path;
    std::string id; // the file name without ".desktop"
    platform::DesktopEntry entry;

    // Neither NoDisplay nor Hidden: the menu shows it.
    bool isShown() const;
    // Name in the first of the locales that has one; the id when there is no Name.
    std::string name(const std::vector<std::string>& locales) const;
    // The program Exec runs, as an absolute path: launchers (env, pkexec, sudo, shells and
    // interpreters) and their options skipped, so a script counts as the program; a bare name
    // looked up on the search path. Nothing for a broken or empty Exec.
    std::optional<std::string> program() const;
    // An image file for Icon in the data folders given (themes' hicolor and pixmaps).
    std::optional<std::string> iconFile(const std::vector<std::string>& dataFolders) const;
};

// The "*.desktop" files of Type=Application directly in the folder, by file name. A missing
// folder has none; unreadable files are left out.
std::vector<ApplicationEntry> readApplicationEntries(const std::string& folder);

} // namespace daziru::uninstall
