#pragma once

#include "DaziruPlatform/DesktopEntry.h"
#include "DaziruUninstall/FileSystemHelpers.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
    // interpreters) and their options skipped, so a script counts as the program; the program a
    // shell's command line starts ("sh -c 'cd ~/apps/x && ./x'", read as a wrapper script); a
    // program spelled from the home ("~/", "$HOME/", "${HOME}/") found in `home`, as the desktop
    // finds it; a bare name looked up on the search path. Nothing for a broken or empty Exec.
    std::optional<std::string> program(const std::string& home = {}) const;
    // The word of Exec that names the program, as written (not looked up on the search path).
    std::optional<std::string> programWord(const std::string& home = {}) const;
    // Whether an interpreter (a shell, python, perl, node, java...) runs the program: it is a
    // script or source, not a program of its own.
    bool runsThroughInterpreter() const;
    // An image file for Icon: in the user's icon themes, else in the data folders given (their
    // hicolor and pixmaps).
    std::optional<std::string> iconFile(const IconThemes& themes, const std::vector<std::string>& dataFolders) const;
    // Adds the Icon it names, as written, to the list unless it is empty or listed already.
    void addIconName(std::vector<std::string>& names) const;
};

// Whether the word names an interpreter (a shell, python, perl, node, java...): what it runs is
// a script or source.
bool isInterpreterWord(std::string_view word);
// The word with a leading "~", "$HOME" or "${HOME}" (alone or before "/") written as the home;
// any other word as it is. An empty home spells out nothing.
std::string withHomeSpelledOut(const std::string& word, const std::string& home);

// The "*.desktop" files of Type=Application directly in the folder, by file name. A missing
// folder has none; unreadable files are left out. A link is read only when `linkRoot` is given
// and the file it leads to lies inside it (the entries a Flatpak installation exports are
// links into its own deploy folders); the entry keeps the link's path.
std::vector<ApplicationEntry> readApplicationEntries(const std::string& folder, const std::string& linkRoot = {});

// The application entries of several folders as readApplicationEntries reads them (no link is
// followed), with a stamp of each folder and file read: its device, inode, type, size and change
// and modification times. Reading again takes over each file whose stamp still holds and reads
// the rest, so a full menu that did not change costs a status call per file. A stamp dated close
// to its reading could hide a change made within the same tick of the file system's clock; such a
// file or folder is always read afresh.
class EntryFoldersReading {
public:
    static std::shared_ptr<const EntryFoldersReading> read(const std::vector<std::string>& folders);
    // The same folders as they are now: `earlier` itself when every stamp holds.
    static std::shared_ptr<const EntryFoldersReading> again(const std::shared_ptr<const EntryFoldersReading>& earlier);

    // Folder by folder in the order given, by file name within each.
    const std::vector<ApplicationEntry>& entries() const { return entries_; }
    std::vector<std::string> folders() const;

private:
    struct File {
        std::string name;
        std::optional<FileStamp> stamp;        // none: it could not be looked at
        std::optional<std::size_t> entry; // into entries_: none when it is no application entry
    };
    struct Folder {
        std::string path;
        std::optional<FileStamp> stamp; // none: it could not be listed
        std::vector<File> files;    // the "*.desktop" names, sorted
    };
    // Whether every folder and file is as its trusted stamp says.
    bool holds() const;
    static std::shared_ptr<const EntryFoldersReading> make(const std::vector<std::string>& folders,
                                                           const EntryFoldersReading* earlier);

    std::vector<Folder> folders_;
    std::vector<ApplicationEntry> entries_;
    std::timespec readAt_{}; // taken before anything was looked at
};

} // namespace daziru::uninstall
