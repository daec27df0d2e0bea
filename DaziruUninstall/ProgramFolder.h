#pragma once

#include "DaziruUninstall/LinuxPlaces.h"
#include "DaziruUninstall/Models.h"

#include <optional>
#include <string>
#include <vector>

namespace daziru::uninstall {

// What of a program that lives in the home is the program's own, to go with it. A folder goes
// with it only on evidence that it is the program's install:
// - named after it: the folder's words are the program's or an entry's name followed by
//   nothing but version, channel, edition or platform words ("blender-4.1.1-linux-x64",
//   "firefox-nightly"); a suite's folder is named by the first words every program's entry in it
//   shares ("suite" of "Suite Write" and "Suite Calc"). A name that only begins the same way
//   ("Audio" of "AudioRelay") is no evidence;
// - holding, at any depth, nothing of the user's or of another program (see FolderContents;
//   another entry's or autostart entry's program counts unless it belongs to the same install);
// - in a place a program is installed into: no shared place of the home, no home of a
//   language's tools and nothing inside one, no hidden folder directly in the home.
// The smallest named folder is the only one considered. A hidden folder in the home that passes
// the contents test, and a folder that passes everything but the name test, are offered (never
// taken unless the user ticks them); everything else stays, named with what keeps it. Without a
// folder only the program file goes. The user's own work (a file in an XDG user folder or a
// version-control or source tree, a script an interpreter runs from outside the install places)
// and a file with another name on disk (a hard link) stay whole: only the launcher goes.
struct ProgramFolder {
    std::string url;                         // what goes for the program; empty when it stays
    std::optional<InstalledApp::Kept> kept;  // what stays, and why
    std::optional<InstalledApp::Offered> offered;

    // Another entry's (or autostart entry's) program, links followed, with the names it goes by.
    struct Other {
        std::string program;
        std::vector<std::string> names;
    };

    // `program`: the file the entries run, links followed; `names`: the entries' ids and names
    // and the paths the program was run by (a path's file name counts without its extension);
    // `interpreted`: an interpreter runs it (a script or source); `others`: the programs other
    // entries run.
    static ProgramFolder of(const LinuxPlaces& places, const std::string& program, const std::vector<std::string>& names,
                            bool interpreted, const std::vector<Other>& others);

    // Whether the file or folder is the user's own work: inside an XDG user folder (Documents,
    // Desktop, Music, Pictures, Videos, Templates, Public), a version-control work tree or a
    // project (its build or package file at the top: a plain Makefile, package.json, *.sln …).
    static bool isUserWork(const LinuxPlaces& places, const std::string& path);
    // The name a folder or program is matched by: lowercased letters and digits, a file's
    // extension left out ("Firefox-Nightly" -> "firefoxnightly", "pycharm.sh" -> "pycharm").
    static std::string matchKey(const std::string& name, bool isFile);
    // Whether the folder's name is one of the names (as `of` takes them) followed only by version,
    // channel, edition or platform words.
    static bool namesProgram(const std::string& folderName, const std::vector<std::string>& names);
    // Whether the folder is the home of a language's tools or packages (~/.cargo, ~/.rustup, ~/go,
    // ~/.nvm, ~/.pyenv, ~/miniconda3, a virtual environment …), judged by what lies at its top.
    static bool isToolHome(const std::string& folder);
};

} // namespace daziru::uninstall
