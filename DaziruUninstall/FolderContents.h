#pragma once

#include "DaziruUninstall/LinuxPlaces.h"
#include "DaziruUninstall/Models.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::uninstall {

// What a folder around a program holds, looked through at every depth without following links,
// every file judged by what it is: the install's own files are known, everything else is not.
// Known to be the install's are the program itself, programs and libraries by their content (ELF,
// a script with an interpreter line), the resources an install keeps by their content (icons
// where an install keeps them, fonts, translations, packed resources), its notes by their exact
// conventional names, empty files and links within the folder (which hold nothing); and only
// while they arrived with the install. A named pipe, a socket, a device or a link leading out of
// the folder is not known either. Some things say the folder is no install at all: a
// version-control folder, a project's file, a file another user owns, an AppImage, a folder that
// cannot be read, more items than are looked through.
//
// When a file arrived: an unpacking writes its files one after the other, each within `moments`
// of the one before (a large one in the time it takes to write it at `slowestWrite`), and files
// that arrived so make one batch. The unpacking is the first batch: the one the program came in,
// or else one of several files that no later batch up to the program's outnumbers (an update
// replaced the program since). A file that came seconds or hours after it is in another batch,
// however near it came to another such file. Of the batch an update brought the program in, only
// the program is known to be the install's: nothing tells what else the update wrote from a file
// someone put beside it at that moment, so those are named last, the farthest from the program
// first. Every other file came on its own and is named first, in the order it came. Two clocks
// are read: the change time, which nothing sets back but which moves for every file at once when
// permissions change (`chmod -R`); then, for the files it leaves to the install, the birth time
// or the modification time where that is later, which permissions leave alone but a move within
// the disk or `cp -p` keeps from before. A file is the install's only when both say so.
struct FolderContents {
    using Holds = InstalledApp::Kept::Holds;
    struct Against {
        Holds holds = Holds::otherThings;
        std::string item; // the path found
        bool operator==(const Against&) const = default;
    };
    std::optional<Against> against;
    std::vector<std::string> top;      // the names at the top, sorted regardless of case
    std::int64_t items = 0;            // files, folders and links at every depth
    std::int64_t files = 0;            // regular files at every depth
    std::int64_t bytes = 0;            // what the files take on disk
    // The files not known to be the install's: those that arrived on their own first, in the order
    // they came, then the others as found, then those an update may have written; at most
    // `namedNotKnown`.
    std::vector<std::string> notKnown;
    bool moreNotKnown = false; // there are more of them than are named

    // How many of the files not known to be the install's are named.
    static constexpr std::size_t namedNotKnown = 10;
    // How far apart an unpacking's files may arrive, besides the time it takes to write the
    // larger of two (a slow disk, an archive unpacked while it downloads).
    static constexpr std::chrono::seconds moments{2};
    static constexpr double slowestWrite = 4.0 * 1024 * 1024; // bytes a second

    // Beyond `limit` items the folder is not looked through further and counts as too large to
    // be sure of. `program`: the program's file; `keys`: the keys it is matched by (its icon beside
    // it is named after one); `planted`: as LinuxPlaces's `plantedArrivals`.
    static FolderContents of(const std::string& folder, const std::string& program,
                             const std::vector<std::string>& keys, const PlantedArrivals* planted = nullptr,
                             std::size_t limit = 100000);
    // Whether a file or folder of this name marks a project someone builds or works on
    // ("Makefile", "package.json", "Gemfile", "App.sln").
    static bool isProjectFile(std::string_view name);
    // Whether the name is one an install gives its notes, exactly ("README", "LICENSE.txt",
    // "COPYING", "CHANGELOG.md"; not "Legal - tenancy agreement.odt").
    static bool isNoteName(std::string_view name);
};

} // namespace daziru::uninstall
