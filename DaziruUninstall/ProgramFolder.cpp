#include "DaziruUninstall/ProgramFolder.h"

#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/FolderContents.h"
#include "DaziruUninstall/Text.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace daziru::uninstall {

namespace {

using Fs = FileSystemHelpers;
using Kept = InstalledApp::Kept;

constexpr std::array<std::string_view, 7> kUserFolders = {"Documents", "Desktop",   "Music", "Pictures",
                                                          "Videos",    "Templates", "Public"};
constexpr std::array<std::string_view, 4> kVersionControl = {".git", ".hg", ".svn", ".bzr"};
// Words a release's folder adds to the program's name: channels, editions, platforms (a word
// with digits after these letters counts too: "rc1", "qt6", "x86").
constexpr auto kQualifiers = std::to_array<std::string_view>({
    "alpha",    "beta",    "rc",       "pre",      "preview", "dev",       "devel",    "nightly", "canary",
    "stable",   "release", "latest",   "current",  "edge",    "insiders",  "insider",  "lts",     "esr",
    "snapshot", "daily",   "unstable", "testing",  "next",    "community", "ce",       "professional",
    "pro",      "ultimate", "edu",     "enterprise", "ee",    "free",      "lite",     "full",    "iu",
    "ic",       "linux",   "gnu",      "musl",     "glibc",   "x",         "amd",      "arm",     "aarch",
    "armhf",    "armv",    "i",        "lnx",      "static",  "portable",  "appimage", "gtk",     "qt",
    "wayland",  "bit",     "universal", "generic"});
// The homes language tools keep directly in the home, by name.
constexpr auto kToolHomeNames = std::to_array<std::string_view>({
    ".cargo",  ".rustup",  "go",        ".go",     ".nvm",     ".pyenv",     ".rbenv",    ".rvm",
    ".sdkman", ".asdf",    ".deno",     ".bun",    ".volta",   ".npm",       ".npm-global", ".npm-packages",
    ".yarn",   ".pnpm",    ".gem",      ".opam",   ".ghcup",   ".cabal",     ".stack",    ".julia",
    ".juliaup", ".dotnet", ".nimble",   ".elan",   ".pub-cache", ".gradle",  ".m2",       ".conda",
    "miniconda3", "miniconda", "anaconda3", "anaconda", "miniforge3", "mambaforge", ".goenv", ".nodenv"});
// What lies at the top of a language's tool home or a package prefix, whatever it is called:
// a conda or virtual environment, a Go module cache, nvm, pyenv, rbenv, rustup, SDKMAN!, asdf, a
// Node, Go, Rust, Java or .NET installation.
constexpr auto kToolHomeMarkers = std::to_array<std::string_view>({
    "conda-meta",   "condabin",   "pyvenv.cfg", "pkg/mod",     "nvm.sh",     "libexec/pyenv", "libexec/rbenv",
    "toolchains",   "bin/cargo",  "bin/rustup", "bin/pyenv",   "bin/rbenv",  "bin/conda",     "bin/go",
    "bin/deno",     "bin/bun",    "bin/ghcup",  "bin/juliaup", "bin/volta",  "bin/node",      "bin/npm",
    "bin/javac",    "lib/node_modules", "candidates", "installs/", "sdk/"});

// The sub-folders an install keeps its parts in: a program inside one of them belongs to the
// folder around it.
constexpr auto kInstallSubfolders = std::to_array<std::string_view>({
    "bin", "sbin", "libexec", "lib", "lib32", "lib64", "libx32", "share", "resources", "app", "usr", "program"});

// The folders an install keeps an older release or another edition in.
constexpr auto kReleaseFolders = std::to_array<std::string_view>({"previous", "prev", "old", "older", "classic",
                                                                 "legacy", "original"});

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

// The places a program is installed into; a script an interpreter runs from anywhere else is
// the user's own.
bool inInstallPlace(const LinuxPlaces& places, const std::string& path) {
    for (const char* name : {"opt", "Applications", ".local/opt", ".local/share", ".local/lib"}) {
        if (platform::isStrictlyInside(path, platform::joinPath(places.home, name))) return true;
    }
    return !places.dataHome.empty() && platform::isStrictlyInside(path, Fs::standardized(places.dataHome));
}

// The words of a name: runs of letters and digits (a letter of another script counts as one),
// lowercased.
std::vector<std::string> wordsOf(std::string_view name) {
    std::vector<std::string> words(1);
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || std::isalnum(u)) {
            words.back().push_back(char(std::tolower(u)));
        } else if (!words.back().empty()) {
            words.emplace_back();
        }
    }
    if (words.back().empty()) words.pop_back();
    return words;
}

// A version ("4", "2024", "1b4", "v2", "r31") or one of the qualifiers, digits after it allowed.
bool isQualifier(const std::string& word) {
    if (word.empty()) return false;
    if (std::isdigit(static_cast<unsigned char>(word.front()))) return true;
    if ((word.front() == 'v' || word.front() == 'r') && word.size() > 1 &&
        std::all_of(word.begin() + 1, word.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        return true;
    }
    std::string_view letters = word;
    while (!letters.empty() && std::isdigit(static_cast<unsigned char>(letters.back()))) letters.remove_suffix(1);
    return std::find(kQualifiers.begin(), kQualifiers.end(), letters) != kQualifiers.end();
}

// The key a name is matched by: a path's file name without its extension, an id or a name whole.
std::string keyOf(const std::string& name) {
    const bool path = name.find('/') != std::string::npos;
    return ProgramFolder::matchKey(path ? Fs::lastPathComponent(name) : name, path);
}

struct Decider {
    const LinuxPlaces& places;
    const std::string& program;
    std::vector<std::string> keys;

    bool hiddenInHome(const std::string& folder) const {
        return platform::parentPath(folder) == Fs::standardized(places.home) &&
               Fs::lastPathComponent(folder).starts_with(".");
    }

    static InstalledApp::Offered offer(const std::string& folder, InstalledApp::Offered::Why why,
                                       const FolderContents& contents) {
        return {folder,         platform::identityOf(folder), why, contents.top, contents.files, contents.bytes,
                contents.notKnown, contents.moreNotKnown,       {}};
    }

    // Only the program file goes, unless it has another name on disk: then nothing of it would
    // be freed and the other name would still run it, so it stays.
    ProgramFolder fileOnly(std::optional<Kept> kept, std::optional<InstalledApp::Offered> offered) const {
        struct stat info {};
        if (::lstat(program.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink > 1) {
            return {{}, Kept{program, Kept::Why::hardLink}, std::nullopt};
        }
        return {program, std::move(kept), std::move(offered)};
    }
};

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

bool ProgramFolder::namesProgram(const std::string& folderName, const std::vector<std::string>& names) {
    const auto words = wordsOf(folderName);
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        const std::string key = keyOf(name);
        if (key.empty()) return false;
        // The key is the folder's first words run together; every word after them qualifies it.
        std::string joined;
        for (std::size_t i = 0; i < words.size(); ++i) {
            joined += words[i];
            if (joined == key) return std::all_of(words.begin() + std::ptrdiff_t(i) + 1, words.end(), isQualifier);
            if (!key.starts_with(joined)) return false;
        }
        return false;
    });
}

bool ProgramFolder::isToolHome(const std::string& folder) {
    const std::string name = Fs::lastPathComponent(folder);
    if (name == "node_modules" || name == "site-packages") return true;
    if (std::find(kToolHomeNames.begin(), kToolHomeNames.end(), name) != kToolHomeNames.end()) return true;
    return std::any_of(kToolHomeMarkers.begin(), kToolHomeMarkers.end(), [&](std::string_view marker) {
        // A marker ending in "/" is a folder.
        if (marker.ends_with('/')) return Fs::isOwnFolder(platform::joinPath(folder, std::string(marker.substr(0, marker.size() - 1))));
        return exists(platform::joinPath(folder, std::string(marker)));
    });
}

bool ProgramFolder::isUserWork(const LinuxPlaces& places, const std::string& path) {
    const std::string home = Fs::standardized(places.home);
    for (const auto folder : kUserFolders) {
        if (platform::isSameOrInside(path, platform::joinPath(home, folder))) return true;
    }
    // A version-control work tree (its control folder, or a worktree's file) or a project (its
    // build or package file at the top) at any level below the home.
    for (std::string folder = platform::parentPath(path); platform::isStrictlyInside(folder, home);
         folder = platform::parentPath(folder)) {
        for (const auto control : kVersionControl) {
            if (exists(platform::joinPath(folder, control))) return true;
        }
        for (const auto& child : Fs::children(folder)) {
            if (FolderContents::isProjectFile(Fs::lastPathComponent(child))) return true;
        }
    }
    return false;
}

bool ProgramFolder::isInstallSubfolder(std::string_view name) {
    return std::find(kInstallSubfolders.begin(), kInstallSubfolders.end(), text::lowercased(std::string(name))) !=
           kInstallSubfolders.end();
}

std::optional<std::string> ProgramFolder::installRoot(const LinuxPlaces& places, const std::string& program) {
    const std::string home = Fs::standardized(places.home);
    std::string folder = platform::parentPath(program);
    while (platform::isStrictlyInside(folder, home) && !isSharedPlace(places, folder) &&
           isInstallSubfolder(Fs::lastPathComponent(folder))) {
        folder = platform::parentPath(folder);
    }
    if (!platform::isStrictlyInside(folder, home) || isSharedPlace(places, folder)) return std::nullopt;
    return folder;
}

std::optional<std::string> ProgramFolder::outerRoot(const LinuxPlaces& places, const std::string& root,
                                                   const std::vector<std::string>& names) {
    const std::string home = Fs::standardized(places.home);
    const auto usable = [&](const std::string& folder) {
        return platform::isStrictlyInside(folder, home) && !isSharedPlace(places, folder) && !isToolHome(folder);
    };
    std::string folder = platform::parentPath(root);
    if (!usable(folder)) return std::nullopt;
    // usr/lib/<name>, libexec/<name>, share/<name>: the rest of the install lies around them, in a
    // prefix (usr/) or a folder named after the program; a folder of the user's that happens to
    // hold a "lib" is neither.
    if (isInstallSubfolder(Fs::lastPathComponent(folder))) {
        bool prefix = false;
        while (usable(folder) && isInstallSubfolder(Fs::lastPathComponent(folder))) {
            prefix = prefix || text::lowercased(Fs::lastPathComponent(folder)) == "usr";
            folder = platform::parentPath(folder);
        }
        if (!usable(folder)) return std::nullopt;
        return prefix || namesProgram(Fs::lastPathComponent(folder), names) ? std::optional(folder) : std::nullopt;
    }
    // An older release or an edition in a folder of its own inside the release named after the
    // program ("sonar-9/previous").
    const std::string inner = text::lowercased(Fs::lastPathComponent(root));
    const bool release = std::find(kReleaseFolders.begin(), kReleaseFolders.end(), inner) != kReleaseFolders.end();
    return release && namesProgram(Fs::lastPathComponent(folder), names) ? std::optional(folder) : std::nullopt;
}

ProgramFolder ProgramFolder::of(const LinuxPlaces& places, const std::string& program,
                                const std::vector<std::string>& names, bool interpreted,
                                const std::vector<std::string>& others) {
    using Why = Kept::Why;
    using Holds = Kept::Holds;
    const std::string home = Fs::standardized(places.home);
    if (isUserWork(places, program) || (interpreted && !inInstallPlace(places, program))) {
        return {{}, Kept{program, Why::userWork}, std::nullopt};
    }
    Decider decide{places, program, {}};
    for (const auto& name : names) {
        if (auto key = keyOf(name); !key.empty()) decide.keys.push_back(std::move(key));
    }
    // A language's tool home, and everything in it, is the tool's: only the program file goes.
    std::string toolHome;
    for (std::string folder = platform::parentPath(program); platform::isStrictlyInside(folder, home);
         folder = platform::parentPath(folder)) {
        if (isSharedPlace(places, folder)) break;
        if (isToolHome(folder)) toolHome = folder;
    }
    if (!toolHome.empty()) return decide.fileOnly(Kept{toolHome, Why::sharedFolder, Holds::toolHome, {}}, std::nullopt);
    const auto root = installRoot(places, program);
    if (!root) {
        // Only the file goes; its folder, a shared one, stays with whatever else it holds.
        const std::string folder = platform::parentPath(program);
        const bool alone = Fs::children(folder).size() <= 1;
        if (alone || !platform::isStrictlyInside(folder, home) || isSharedPlace(places, folder)) {
            return decide.fileOnly(std::nullopt, std::nullopt);
        }
        return decide.fileOnly(Kept{folder, Why::sharedFolder, Holds::otherThings, {}}, std::nullopt);
    }
    // A root reached through a link leads out of the home (links within it are followed before):
    // it is taken as the link, which nothing of the home may move.
    if (Fs::isLink(*root)) return {*root, std::nullopt, std::nullopt};
    // Another program in it runs on after this one goes: the folder is not this one's.
    for (const auto& other : others) {
        if (other != program && platform::isStrictlyInside(other, *root)) {
            return decide.fileOnly(Kept{*root, Why::sharedFolder, Holds::otherProgram, other}, std::nullopt);
        }
    }
    const auto contents = FolderContents::of(*root, program, decide.keys, places.plantedArrivals.get());
    if (contents.against) {
        return decide.fileOnly(Kept{*root, Why::sharedFolder, contents.against->holds, contents.against->item}, std::nullopt);
    }
    using Offer = InstalledApp::Offered::Why;
    // The install's own files above a root that sits low in it are offered with it, never taken.
    std::optional<InstalledApp::Offered> above;
    if (const auto outer = outerRoot(places, *root, names); outer && !decide.hiddenInHome(*outer)) {
        const bool another = std::any_of(others.begin(), others.end(), [&](const std::string& other) {
            return other != program && platform::isStrictlyInside(other, *outer);
        });
        const auto all =
            another ? FolderContents{} : FolderContents::of(*outer, program, decide.keys, places.plantedArrivals.get());
        if (!another && !all.against) {
            above = Decider::offer(*outer, all.notKnown.empty() ? Offer::above : Offer::notKnown, all);
        }
    }
    const bool allKnown = contents.notKnown.empty();
    const bool named = namesProgram(Fs::lastPathComponent(*root), names);
    const bool hidden = decide.hiddenInHome(*root);
    if (allKnown && named && !hidden) return {*root, std::nullopt, std::move(above)};
    if (above) return decide.fileOnly(std::nullopt, std::move(above));
    // Nothing but the way to the program: no more than the program would go with it.
    std::int64_t depth = 0;
    for (std::string at = program; at != *root; at = platform::parentPath(at)) ++depth;
    if (allKnown && contents.items <= depth) return decide.fileOnly(std::nullopt, std::nullopt);
    const Offer why = !allKnown ? Offer::notKnown : hidden ? Offer::hidden : Offer::notNamed;
    return decide.fileOnly(std::nullopt, Decider::offer(*root, why, contents));
}

} // namespace daziru::uninstall
