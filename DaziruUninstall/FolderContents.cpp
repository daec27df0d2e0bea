#include "DaziruUninstall/FolderContents.h"

#include "DaziruUninstall/AppImageApps.h"
#include "DaziruUninstall/Text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace daziru::uninstall {

namespace {

constexpr auto kVersionControl = std::to_array<std::string_view>({".git", ".hg", ".svn", ".bzr", "_darcs", ".fossil", ".fslckout", "CVS"});
// The files a project someone builds or works on keeps, whatever else it holds.
constexpr auto kProjectFiles = std::to_array<std::string_view>({
    "Makefile", "makefile", "GNUmakefile", "CMakeLists.txt", "meson.build", "configure.ac", "configure.in",
    "Makefile.am", "Cargo.toml", "setup.py", "setup.cfg", "pyproject.toml", "Pipfile", "requirements.txt", "go.mod",
    "build.gradle", "build.gradle.kts", "settings.gradle", "settings.gradle.kts", "pom.xml", "package.json",
    "Gemfile", "Rakefile", "composer.json", "build.xml", "SConstruct", "BUILD.bazel", "WORKSPACE", "MODULE.bazel",
    "mix.exs", "stack.yaml", "dune-project", "build.zig", "deno.json", "tsconfig.json", "Justfile", "justfile",
    "Dockerfile"});
constexpr auto kProjectExtensions = std::to_array<std::string_view>({"sln", "csproj", "vcxproj", "fsproj", "vbproj",
                                                                "xcodeproj", "cabal", "nimble", "gemspec"});
// Folders an install keeps its own files in: pictures, sounds, documents and project files
// there are part of it (icons, themes, manuals, a bundled runtime's build files).
constexpr auto kResourceFolders = std::to_array<std::string_view>({
    "lib", "lib32", "lib64", "libexec", "share", "resources", "res", "data", "datafiles", "assets", "icons",
    "pixmaps", "images", "img", "sounds", "themes", "theme", "skins", "locale", "locales", "translations", "i18n",
    "lang", "plugins", "extensions", "doc", "docs", "help", "man", "include", "node_modules", "site-packages",
    "dist-packages", "jre", "jbr", "runtime", "chrome", "browser", "defaults", "fonts", "samples", "examples",
    "license", "licenses", "licence", "legal", "notices", "thirdparty", "third_party", "3rdparty"});
// What an install ships at its top beside the program ("README.md", "LICENSE.txt",
// "Install-Linux-tar.txt", "build.txt"): names that begin with these.
constexpr auto kInstallDocuments = std::to_array<std::string_view>({
    "readme", "license", "licence", "copying", "changelog", "changes", "news", "authors", "credits", "notice",
    "install", "version", "build", "release", "thirdparty", "patents", "eula", "history", "contributors",
    "copyright", "legal", "acknowledg"});
// Words an install's notices carry anywhere in their names ("javahelp_license.txt",
// "ThirdPartyNotices.txt").
constexpr auto kNoticeWords = std::to_array<std::string_view>({"license", "licence", "readme", "copying", "notice",
                                                               "changelog", "copyright", "eula"});
// What an install's own picture beside the program is called, when not after the program.
constexpr auto kInstallPictures = std::to_array<std::string_view>({"icon", "logo", "splash", "appicon"});

template <std::size_t N>
bool among(const std::array<std::string_view, N>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

template <std::size_t N>
bool beginsWithAny(const std::array<std::string_view, N>& list, std::string_view value) {
    return std::any_of(list.begin(), list.end(), [&](std::string_view start) { return value.starts_with(start); });
}

// The name's letters and digits, lowercased, up to its first dot.
std::string stemKey(std::string_view name) {
    std::string key;
    for (std::size_t i = 0; i < name.size() && !(name[i] == '.' && i > 0); ++i) {
        const auto u = static_cast<unsigned char>(name[i]);
        if (u >= 0x80 || std::isdigit(u) || std::isalpha(u)) key.push_back(char(std::tolower(u)));
    }
    return key;
}

std::string_view extensionOf(std::string_view name) {
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot + 1);
}

struct Walk {
    const std::string& program;
    const std::vector<std::string>& keys;
    const FileTypes& types;
    std::size_t limit;
    uid_t user = ::geteuid();
    FolderContents result;

    // Whether the user's kind of file, outside the install's resource folders, is the install's own.
    bool isInstallsOwn(std::string_view name, bool picture) const {
        const std::string key = stemKey(name);
        if (!picture) {
            return beginsWithAny(kInstallDocuments, key) ||
                   std::any_of(kNoticeWords.begin(), kNoticeWords.end(),
                               [&](std::string_view word) { return key.find(word) != std::string::npos; });
        }
        if (beginsWithAny(kInstallPictures, key)) return true;
        return std::any_of(keys.begin(), keys.end(),
                           [&](const std::string& program) { return program.size() >= 3 && key.starts_with(program); });
    }

    void found(FolderContents::Holds holds, const std::string& path) {
        if (!result.against) result.against = FolderContents::Against{holds, path};
    }

    // Looks through the folder open at `fd` (its path `path`); `inResources`: it lies in an
    // install's resource folder.
    void visit(int fd, const std::string& path, bool inResources, bool top) {
        DIR* folder = ::fdopendir(fd);
        if (!folder) {
            ::close(fd);
            return;
        }
        while (!result.against) {
            const dirent* entry = ::readdir(folder);
            if (!entry) break;
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (++result.items > std::int64_t(limit)) {
                found(FolderContents::Holds::tooLarge, path);
                break;
            }
            const std::string child = path + "/" + std::string(name);
            if (top) result.top.emplace_back(name);
            struct stat info {};
            if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (info.st_uid != user) {
                found(FolderContents::Holds::otherOwner, child);
                break;
            }
            if (among(kVersionControl, name)) {
                found(FolderContents::Holds::versionControl, child);
                break;
            }
            if (S_ISDIR(info.st_mode)) {
                if (!inResources && FolderContents::isProjectFile(name)) {
                    found(FolderContents::Holds::projectFile, child);
                    break;
                }
                // What cannot be looked into could hold anything.
                const int inner = ::openat(::dirfd(folder), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (inner < 0) {
                    found(FolderContents::Holds::unreadable, child);
                    break;
                }
                visit(inner, child, inResources || among(kResourceFolders, text::lowercased(name)), false);
                continue;
            }
            if (!S_ISREG(info.st_mode)) continue;
            ++result.files;
            result.bytes += std::int64_t(info.st_blocks) * 512;
            if (child == program) continue;
            if (!inResources && FolderContents::isProjectFile(name)) {
                found(FolderContents::Holds::projectFile, child);
                break;
            }
            if (AppImageApps::isAppImageName(name)) {
                found(FolderContents::Holds::otherProgram, child);
                break;
            }
            // Everything in an install's resource folders is its own: no type to look up there.
            if (inResources) continue;
            const std::string type = types.mimeType(name);
            if (FileTypes::isPersonalContent(type) && !isInstallsOwn(name, type.starts_with("image/"))) {
                found(FolderContents::Holds::userFile, child);
                break;
            }
        }
        ::closedir(folder);
    }
};

} // namespace

bool FolderContents::isProjectFile(std::string_view name) {
    return among(kProjectFiles, name) || among(kProjectExtensions, extensionOf(name));
}

FolderContents FolderContents::of(const std::string& folder, const std::string& program,
                                  const std::vector<std::string>& keys, const FileTypes& types, std::size_t limit) {
    Walk walk{program, keys, types, limit, ::geteuid(), {}};
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0 && info.st_uid != walk.user) {
        return {Against{Holds::otherOwner, folder}, {}, 0, 0, 0};
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) walk.visit(fd, folder, false, true);
    // As a person reads them: "bin, lib, README".
    std::sort(walk.result.top.begin(), walk.result.top.end(), [](const std::string& a, const std::string& b) {
        const auto left = text::lowercased(a), right = text::lowercased(b);
        return left != right ? left < right : a < b;
    });
    return walk.result;
}

} // namespace daziru::uninstall
