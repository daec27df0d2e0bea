#include "DaziruUninstall/ProgramFolder.h"

#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/FileTypes.h"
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

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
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

// Whether one of the names begins with every word of the folder's name and has more after
// them ("Suite Calc" of "suite").
bool beginsSuite(const std::string& folderName, const std::vector<std::string>& names) {
    const auto folder = wordsOf(folderName);
    if (folder.empty()) return false;
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        if (name.find('/') != std::string::npos) return false;
        const auto words = wordsOf(name);
        return words.size() > folder.size() && std::equal(folder.begin(), folder.end(), words.begin());
    });
}

struct Decider {
    const LinuxPlaces& places;
    const std::string& program;
    const std::vector<std::string>& names;
    const std::vector<ProgramFolder::Other>& others;
    std::vector<std::string> keys;
    std::shared_ptr<const FileTypes> types = FileTypes::of(places);

    // The other programs inside the folder.
    std::vector<const ProgramFolder::Other*> inside(const std::string& folder) const {
        std::vector<const ProgramFolder::Other*> found;
        for (const auto& other : others) {
            if (other.program != program && platform::isStrictlyInside(other.program, folder)) found.push_back(&other);
        }
        return found;
    }

    // Whether the folder is named after the program: its name, or a suite's name that another
    // program inside it shares.
    bool named(const std::string& folder) const {
        const std::string name = Fs::lastPathComponent(folder);
        if (ProgramFolder::namesProgram(name, names)) return true;
        if (!beginsSuite(name, names)) return false;
        const auto partners = inside(folder);
        return std::any_of(partners.begin(), partners.end(),
                           [&](const ProgramFolder::Other* other) { return beginsSuite(name, other->names); });
    }

    // Whether another program inside the folder is part of the same install: the folder is named
    // after it too, and no folder between them is its own (an older release nested inside).
    bool sameInstall(const std::string& folder, const ProgramFolder::Other& other) const {
        const std::string name = Fs::lastPathComponent(folder);
        const bool namesIt = ProgramFolder::namesProgram(name, other.names) ||
                             (beginsSuite(name, other.names) && beginsSuite(name, names));
        if (!namesIt) return false;
        for (std::string between = platform::parentPath(other.program); between != folder && between.size() > folder.size();
             between = platform::parentPath(between)) {
            if (ProgramFolder::namesProgram(Fs::lastPathComponent(between), other.names)) return false;
        }
        return true;
    }

    // Why the folder cannot be the program's install, if it cannot; with what it holds.
    std::pair<std::optional<FolderContents::Against>, FolderContents> check(const std::string& folder) const {
        for (const auto* other : inside(folder)) {
            if (!sameInstall(folder, *other)) {
                return {FolderContents::Against{Kept::Holds::otherProgram, other->program}, {}};
            }
        }
        auto contents = FolderContents::of(folder, program, keys, *types);
        auto against = contents.against;
        return {against, std::move(contents)};
    }

    bool hiddenInHome(const std::string& folder) const {
        return platform::parentPath(folder) == Fs::standardized(places.home) &&
               Fs::lastPathComponent(folder).starts_with(".");
    }

    static InstalledApp::Offered offer(const std::string& folder, const FolderContents& contents) {
        return {folder, platform::identityOf(folder), contents.top, contents.files, contents.bytes};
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
        if (marker.ends_with('/')) return isFolder(platform::joinPath(folder, std::string(marker.substr(0, marker.size() - 1))));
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

ProgramFolder ProgramFolder::of(const LinuxPlaces& places, const std::string& program,
                                const std::vector<std::string>& names, bool interpreted,
                                const std::vector<Other>& others) {
    using Why = Kept::Why;
    using Holds = Kept::Holds;
    const std::string home = Fs::standardized(places.home);
    if (isUserWork(places, program) || (interpreted && !inInstallPlace(places, program))) {
        return {{}, Kept{program, Why::userWork}, std::nullopt};
    }
    Decider decide{places, program, names, others, {}};
    for (const auto& name : names) {
        if (auto key = keyOf(name); !key.empty()) decide.keys.push_back(std::move(key));
    }
    // The folders around the program, the smallest first, up to the home's shared places.
    std::vector<std::string> chain;
    for (std::string folder = platform::parentPath(program); platform::isStrictlyInside(folder, home);
         folder = platform::parentPath(folder)) {
        if (isSharedPlace(places, folder)) break;
        chain.push_back(folder);
    }
    // A language's tool home, and everything in it, is the tool's: only the program file goes.
    for (auto folder = chain.rbegin(); folder != chain.rend(); ++folder) {
        if (isToolHome(*folder)) return decide.fileOnly(Kept{*folder, Why::sharedFolder, Holds::toolHome, {}}, std::nullopt);
    }
    // The smallest folder named after the program is its install, when nothing in it says otherwise.
    const auto named = std::find_if(chain.begin(), chain.end(), [&](const std::string& folder) { return decide.named(folder); });
    if (named != chain.end()) {
        const auto [against, contents] = decide.check(*named);
        if (against) return decide.fileOnly(Kept{*named, Why::sharedFolder, against->holds, against->item}, std::nullopt);
        // A hidden folder directly in the home is offered, never taken unasked.
        if (decide.hiddenInHome(*named)) return decide.fileOnly(std::nullopt, Decider::offer(*named, contents));
        return {*named, std::nullopt, std::nullopt};
    }
    // No folder is named after it: the largest that holds more than the program and nothing of
    // anyone else's is offered; the first that holds another's or the user's things says why the
    // rest stays.
    std::optional<InstalledApp::Offered> offered;
    std::optional<Kept> kept;
    for (std::size_t depth = 1; depth <= chain.size(); ++depth) {
        const std::string& folder = chain[depth - 1];
        const auto [against, contents] = decide.check(folder);
        if (against) {
            kept = Kept{folder, Why::sharedFolder, against->holds, against->item};
            break;
        }
        // Nothing but the way to the program: no more than the program would go with it.
        if (contents.items <= std::int64_t(depth)) continue;
        if (!kept) kept = Kept{folder, Why::sharedFolder, Holds::otherThings, {}};
        offered = Decider::offer(folder, contents);
    }
    return decide.fileOnly(std::move(kept), std::move(offered));
}

} // namespace daziru::uninstall
