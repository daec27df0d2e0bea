#include "DaziruUninstall/ProgramFolder.h"

#include "DaziruPlatform/Paths.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/Text.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace daziru::uninstall {

namespace {

using Fs = FileSystemHelpers;

constexpr std::array<std::string_view, 7> kUserFolders = {"Documents", "Desktop",   "Music", "Pictures",
                                                          "Videos",    "Templates", "Public"};
constexpr std::array<std::string_view, 4> kVersionControl = {".git", ".hg", ".svn", ".bzr"};
// What a tree someone builds from source holds at its top.
constexpr std::array<std::string_view, 10> kSourceTreeFiles = {
    "CMakeLists.txt", "meson.build", "configure.ac", "Cargo.toml", "setup.py",
    "pyproject.toml", "go.mod",      "Makefile.am",  "build.gradle", "pom.xml"};
constexpr std::array<std::string_view, 13> kDocumentExtensions = {"odt", "ods", "odp", "doc",  "docx", "xls", "xlsx",
                                                                  "ppt", "pptx", "pdf", "tex", "rtf",  "epub"};

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The home's shared places: never one program's folder.
bool isSharedPlace(const LinuxPlaces& places, const std::string& folder) {
    for (const char* name : {"opt", "Applications", ".local", ".local/opt", ".local/bin", ".local/share", ".local/lib",
                             ".local/state", "bin", ".config", ".cache", ".var", "snap", "Downloads"}) {
        if (folder == platform::joinPath(places.home, name)) return true;
    }
    for (const auto* place : {&places.configHome, &places.cacheHome, &places.dataHome, &places.stateHome,
                              &places.flatpakData, &places.snapData}) {
        if (!place->empty() && folder == Fs::standardized(*place)) return true;
    }
    return std::find(places.appImageFolders.begin(), places.appImageFolders.end(), folder) !=
           places.appImageFolders.end();
}

// Documents at the folder's top: the user's, not an install's.
bool holdsDocuments(const std::string& folder) {
    for (const auto& child : Fs::children(folder)) {
        const std::string name = Fs::lastPathComponent(child);
        const auto dot = name.rfind('.');
        if (dot == std::string::npos || dot == 0) continue;
        const std::string extension = text::lowercased(name.substr(dot + 1));
        if (std::find(kDocumentExtensions.begin(), kDocumentExtensions.end(), extension) != kDocumentExtensions.end()) {
            return true;
        }
    }
    return false;
}

// The places a program is installed into; a script an interpreter runs from anywhere else is
// the user's own.
bool inInstallPlace(const LinuxPlaces& places, const std::string& path) {
    for (const char* name : {"opt", "Applications", ".local/opt", ".local/share", ".local/lib"}) {
        if (platform::isStrictlyInside(path, platform::joinPath(places.home, name))) return true;
    }
    return !places.dataHome.empty() && platform::isStrictlyInside(path, Fs::standardized(places.dataHome));
}

} // namespace

std::string ProgramFolder::matchKey(const std::string& name, bool isFile) {
    std::string_view base = name;
    if (isFile) {
        if (const auto dot = base.find('.', 1); dot != std::string_view::npos) base = base.substr(0, dot);
    }
    std::string key;
    for (const char c : base) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) {
            key.push_back(c);
        } else if (c >= 'A' && c <= 'Z') {
            key.push_back(char(c - 'A' + 'a'));
        }
    }
    return key;
}

bool ProgramFolder::keysMatch(const std::string& folder, const std::string& name) {
    if (folder.empty() || name.empty()) return false;
    if (folder == name) return true;
    const auto& shorter = folder.size() < name.size() ? folder : name;
    const auto& longer = folder.size() < name.size() ? name : folder;
    return shorter.size() >= 3 && longer.starts_with(shorter);
}

bool ProgramFolder::isUserWork(const LinuxPlaces& places, const std::string& path) {
    const std::string home = Fs::standardized(places.home);
    for (const auto folder : kUserFolders) {
        if (platform::isSameOrInside(path, platform::joinPath(home, folder))) return true;
    }
    // A version-control work tree (its control folder, or a worktree's file) or a source tree at
    // any level below the home.
    for (std::string folder = platform::parentPath(path); platform::isStrictlyInside(folder, home);
         folder = platform::parentPath(folder)) {
        for (const auto control : kVersionControl) {
            if (exists(platform::joinPath(folder, control))) return true;
        }
        for (const auto file : kSourceTreeFiles) {
            if (exists(platform::joinPath(folder, file))) return true;
        }
    }
    return false;
}

ProgramFolder ProgramFolder::of(const LinuxPlaces& places, const std::string& program,
                                const std::vector<std::string>& names, bool interpreted,
                                const std::vector<Other>& others) {
    using Why = InstalledApp::Kept::Why;
    const std::string home = Fs::standardized(places.home);
    if (isUserWork(places, program) || (interpreted && !inInstallPlace(places, program))) {
        return {{}, InstalledApp::Kept{program, Why::userWork}};
    }
    const auto named = [](const std::string& folder, const std::vector<std::string>& names) {
        const std::string key = matchKey(Fs::lastPathComponent(folder), false);
        return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
            // A path names a file, whose extension is left out; an entry's id or name is kept whole.
            const bool path = name.find('/') != std::string::npos;
            return keysMatch(key, matchKey(path ? Fs::lastPathComponent(name) : name, path));
        });
    };
    // The smallest folder around the program named after it; it is the program's when nothing in
    // it is another's or the user's.
    for (std::string folder = platform::parentPath(program); platform::isStrictlyInside(folder, home);
         folder = platform::parentPath(folder)) {
        if (isSharedPlace(places, folder)) break;
        if (!named(folder, names)) continue;
        const bool another = std::any_of(others.begin(), others.end(), [&](const Other& other) {
            return platform::isStrictlyInside(other.program, folder) && !named(folder, other.names);
        });
        if (another || holdsDocuments(folder)) break;
        return {folder, std::nullopt};
    }
    // Only the file is the program's. A file with another name on disk frees nothing when it goes,
    // and the other name still runs it: it stays.
    struct stat info {};
    if (::lstat(program.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink > 1) {
        return {{}, InstalledApp::Kept{program, Why::hardLink}};
    }
    // The folder it lies in stays with the rest; that needs saying only of a folder that is no
    // shared place of the home (~/opt/bin, not ~/.local/bin).
    const std::string folder = platform::parentPath(program);
    if (folder == home || isSharedPlace(places, folder)) return {program, std::nullopt};
    return {program, InstalledApp::Kept{folder, Why::sharedFolder}};
}

} // namespace daziru::uninstall
