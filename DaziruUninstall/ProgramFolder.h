#pragma once

#include "DaziruUninstall/LinuxPlaces.h"
#include "DaziruUninstall/Models.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::uninstall {

// What of a program that lives in the home is the program's own, to go with it. The install's
// root is found by its structure: from the program's file the climb goes only out of the
// install's own sub-folders (bin, lib, share, resources, app ...); the first folder that is none
// of them is the root, and nothing above it is ever taken or offered, whatever its name. The
// home, its shared places (~/opt, ~/Applications, ~/.local/bin ...) and the homes of language
// tools are never a root: then only the program's file goes.
// The root goes with the program by default only when it is certain to be all the program's:
// - every file in it, at any depth, is known to be the install's (see FolderContents);
// - it holds no other entry's, autostart entry's or unit's program;
// - it is named after the program: the program's or an entry's name followed by nothing but
//   version, channel, edition or platform words ("blender-4.1.1-linux-x64"); a name that only
//   begins the same way, or a suite's first words, is no name of it;
// - it is not hidden directly in the home.
// Where the root sits low in an install (usr/lib/<name>, libexec/<name>, an older release's
// previous/), the install's folder around it is offered with it (its README, icons and resources
// above the root), unless it holds another program.
// A root that fails only the name, the place or the knowing of its files is offered (never taken
// unless the user ticks it) with what it holds and the first files not known to be the install's;
// one with another program, a version-control or project tree, another user's or unreadable
// files stays, named with what keeps it. The user's own work (a file in an XDG user folder or a
// version-control or source tree, a script an interpreter runs from outside the install places)
// and a file with another name on disk (a hard link) stay whole: only the launcher goes.
struct ProgramFolder {
    std::string url;                         // what goes for the program; empty when it stays
    std::optional<InstalledApp::Kept> kept;  // what stays, and why
    std::optional<InstalledApp::Offered> offered;

    // `program`: the file the entries run, links followed; `names`: the entries' ids and names
    // and the paths the program was run by (a path's file name counts without its extension);
    // `interpreted`: an interpreter runs it (a script or source); `others`: the programs other
    // menu entries, autostart entries and units run, links followed.
    static ProgramFolder of(const LinuxPlaces& places, const std::string& program, const std::vector<std::string>& names,
                            bool interpreted, const std::vector<std::string>& others);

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
    // The install's root around the program, by its structure; nothing when the climb reaches the
    // home or one of its shared places.
    static std::optional<std::string> installRoot(const LinuxPlaces& places, const std::string& program);
    // The folder of the same install around a root that sits low in it: the first folder out of
    // the install's sub-folders around usr/lib/<name>, libexec/<name> or share/<name> (when the
    // way passed a usr/ or the folder is named after the program), or the release named after the
    // program around an older release or an edition in it (previous/, classic/). Nothing at the
    // home, its shared places or a tool home. Never taken: offered.
    static std::optional<std::string> outerRoot(const LinuxPlaces& places, const std::string& root,
                                                const std::vector<std::string>& names);
    // Whether the folder's name is one of an install's own sub-folders ("bin", "lib64", "share").
    static bool isInstallSubfolder(std::string_view name);
};

} // namespace daziru::uninstall
