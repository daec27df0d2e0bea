#pragma once

#include "DaziruUninstall/FileTypes.h"
#include "DaziruUninstall/Models.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::uninstall {

// What a folder holds, looked through at every depth without following links, as far as it
// tells whether the folder could be an install: the first thing found that an install does not
// hold (a version-control folder, a project's file, a document or picture of the user's outside
// the install's own resource folders, a file another user owns, an AppImage other than the
// program), and what it holds in all.
struct FolderContents {
    using Holds = InstalledApp::Kept::Holds;
    struct Against {
        Holds holds = Holds::otherThings;
        std::string item; // the path found
        bool operator==(const Against&) const = default;
    };
    std::optional<Against> against;
    std::vector<std::string> top; // the names at the top, sorted regardless of case
    std::int64_t items = 0;       // files, folders and links at every depth
    std::int64_t files = 0;       // regular files at every depth
    std::int64_t bytes = 0;       // what the files take on disk

    // Beyond `limit` items the folder is not looked through further and counts as too large to
    // be sure of. `program`: the program's file; `keys`: the keys it is matched by, so that its
    // own icon beside it is the install's.
    static FolderContents of(const std::string& folder, const std::string& program, const std::vector<std::string>& keys,
                             const FileTypes& types, std::size_t limit = 100000);
    // Whether a file or folder of this name marks a project someone builds or works on
    // ("Makefile", "package.json", "Gemfile", "App.sln").
    static bool isProjectFile(std::string_view name);
};

} // namespace daziru::uninstall
