#pragma once

#include "DaziruUninstall/LinuxPlaces.h"
#include "DaziruUninstall/Models.h"

#include <optional>
#include <string>
#include <vector>

namespace daziru::uninstall {

// What of a program that lives in the home is the program's own, to go with it. A folder is the
// program's only when it is a self-contained install: named after the program (or its entry),
// holding no other entry's program, no version-control tree, source tree or documents of the
// user's, and none of the home's shared places (~/opt, ~/Applications, ~/.local/opt, ~/.local/bin,
// the XDG folders). The smallest such folder around the program is taken; without one only the
// program file goes, and the folder it lies in stays. The user's own work (a file in an XDG
// user folder or a version-control tree, a script an interpreter runs from outside the install
// places) and a file with another name on disk (a hard link) stay whole: only the launcher goes.
struct ProgramFolder {
    std::string url;                       // what goes for the program; empty when it stays
    std::optional<InstalledApp::Kept> kept; // what stays, and why

    // Another entry's program, links followed, with the names it goes by. One whose name matches a
    // folder too is part of the same install (two commands of one suite).
    struct Other {
        std::string program;
        std::vector<std::string> names;
    };

    // `program`: the file the entries run, links followed; `names`: the entries' ids and names
    // and the paths the program was run by (a path's file name counts without its extension);
    // `interpreted`: an interpreter runs it (a script or
    // source); `others`: the programs other entries run.
    static ProgramFolder of(const LinuxPlaces& places, const std::string& program, const std::vector<std::string>& names,
                            bool interpreted, const std::vector<Other>& others);

    // Whether the file or folder is the user's own work: inside an XDG user folder (Documents,
    // Desktop, Music, Pictures, Videos, Templates, Public), a version-control work tree or a
    // source tree (its build files at the top).
    static bool isUserWork(const LinuxPlaces& places, const std::string& path);
    // The name a folder or program is matched by: lowercased letters and digits, a file's
    // extension left out ("Firefox-Nightly" -> "firefoxnightly", "pycharm.sh" -> "pycharm").
    static std::string matchKey(const std::string& name, bool isFile);
    // Whether a folder's key and a program's key name one thing: equal, or one begins with the
    // other when that one is at least three characters long.
    static bool keysMatch(const std::string& folder, const std::string& name);
};

} // namespace daziru::uninstall
