#pragma once

#include "DaziruPlatform/DesktopEntry.h"

#include <optional>
#include <string>
#include <vector>

namespace daziru::uninstall {

class IconThemes;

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
    // The word of Exec that names the program, as written (not looked up on the search path).
    std::optional<std::string> programWord() const;
    // Whether an interpreter (a shell, python, perl, node, java...) runs the program: it is a
    // script or source, not a program of its own.
    bool runsThroughInterpreter() const;
    // An image file for Icon: in the user's icon themes, else in the data folders given (their
    // hicolor and pixmaps).
    std::optional<std::string> iconFile(const IconThemes& themes, const std::vector<std::string>& dataFolders) const;
    // Adds the Icon it names, as written, to the list unless it is empty or listed already.
    void addIconName(std::vector<std::string>& names) const;
};

// The "*.desktop" files of Type=Application directly in the folder, by file name. A missing
// folder has none; unreadable files are left out. A link is read only when `linkRoot` is given
// and the file it leads to lies inside it (the entries a Flatpak installation exports are
// links into its own deploy folders); the entry keeps the link's path.
std::vector<ApplicationEntry> readApplicationEntries(const std::string& folder, const std::string& linkRoot = {});

} // namespace daziru::uninstall
