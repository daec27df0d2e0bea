#include "DaziruUninstall/FolderContents.h"

#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruUninstall/AppImageApps.h"
#include "DaziruUninstall/Text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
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
// The names an install gives its notes, whole (lowercased, before any extension), and the
// extensions such a note has.
constexpr auto kNoteNames = std::to_array<std::string_view>({
    "readme", "license", "licence", "licenses", "licences", "copying", "copyright", "changelog", "changes", "news",
    "authors", "credits", "notice", "notices", "thirdpartynotices", "third-party-notices", "thirdpartylicenses",
    "third-party-licenses", "patents", "eula", "contributors", "maintainers", "install"});
constexpr auto kNoteExtensions = std::to_array<std::string_view>({"txt", "md", "markdown", "rst", "html", "htm", "adoc",
                                                                 "lesser", "lgpl", "gpl", "mit", "bsd", "apache"});
// The folders, at the top of an install, that it keeps its resources in. Notes in a folder of
// notices are the install's notes.
constexpr auto kResourcePlaces = std::to_array<std::string_view>({
    "share", "resources", "res", "assets", "icons", "pixmaps", "images", "img", "themes", "skins", "lib", "lib32",
    "lib64", "usr", "app", "ui", "gui", "fonts", "locale", "locales", "translations", "i18n", "lang", "languages"});
constexpr auto kNoticePlaces = std::to_array<std::string_view>({"license", "licenses", "licence", "licences", "legal",
                                                               "notices"});
// The folders an install keeps its pictures in: an icon is the install's only there (or beside the
// program, named as installs name it).
constexpr auto kIconPlaces = std::to_array<std::string_view>({"icons", "pixmaps", "images", "img", "assets", "themes",
                                                             "theme", "skins", "art", "artwork"});
// What an install's own picture beside the program is called, when not after the program.
constexpr auto kIconNames = std::to_array<std::string_view>({"icon", "logo", "appicon"});

template <std::size_t N>
bool among(const std::array<std::string_view, N>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::string_view extensionOf(std::string_view name) {
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot + 1);
}

// The name lowercased up to its first dot (a leading dot kept).
std::string stemOf(std::string_view name) {
    const auto dot = name.find('.', 1);
    return text::lowercased(std::string(name.substr(0, dot)));
}

// The name's letters and digits, lowercased, up to its first dot: the key a program is matched by.
std::string keyOf(std::string_view name) {
    std::string key;
    for (std::size_t i = 0; i < name.size() && !(name[i] == '.' && i > 0); ++i) {
        const auto u = static_cast<unsigned char>(name[i]);
        if (u >= 0x80 || std::isdigit(u) || std::isalpha(u)) key.push_back(char(std::tolower(u)));
    }
    return key;
}

bool startsWith(std::string_view head, std::string_view magic) { return head.substr(0, magic.size()) == magic; }

std::uint32_t littleEndian32(std::string_view head) {
    if (head.size() < 4) return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(head.data());
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

// A file of the install, as its content says.
enum class FileKind {
    notKnown,
    program,  // a program or library: ELF, a script with an interpreter line, a Windows program
    resource, // an icon, font, translation, packed resource or note: the install's where it keeps them
};

// What the first bytes say of a program or library.
bool isProgramContent(std::string_view head) {
    if (startsWith(head, "\x7f" "ELF") || startsWith(head, "MZ")) return true;
    if (!startsWith(head, "#!")) return false;
    const auto first = head.find_first_not_of(" \t", 2);
    return first != std::string_view::npos && head[first] == '/';
}

bool isIconContent(std::string_view head, std::string_view extension) {
    if (startsWith(head, "\x89PNG\r\n\x1a\n") || startsWith(head, "/* XPM */")) return true;
    if (startsWith(head, std::string_view("\0\0\1\0", 4)) && extension == "ico") return true;
    // An SVG drawing: XML whose first element is an svg.
    if (extension == "svg" && (startsWith(head, "<?xml") || startsWith(head, "<svg") || startsWith(head, "<!--"))) {
        return head.find("<svg") != std::string_view::npos;
    }
    return false;
}

// Fonts, translations and packed resources, by their content and, where that is too short to
// tell, the extension their format has.
bool isResourceContent(std::string_view head, std::string_view extension) {
    // TrueType, OpenType, font collections, web fonts.
    if (startsWith(head, std::string_view("\0\1\0\0", 4)) && (extension == "ttf" || extension == "otf")) return true;
    for (const std::string_view magic : {"OTTO", "true", "ttcf", "wOFF", "wOF2"}) {
        if (startsWith(head, magic)) return true;
    }
    // Qt and gettext translations.
    if (startsWith(head, "\x3c\xb8\x64\x18\xca\xef\x9c\x95") || startsWith(head, "\xde\x12\x04\x95") ||
        startsWith(head, "\x95\x04\x12\xde")) {
        return true;
    }
    // Qt's packed resources, Godot's, a Java archive, Chromium's and Electron's packs.
    if (startsWith(head, "qres") || startsWith(head, "GDPC")) return true;
    if (extension == "jar" && startsWith(head, "PK\x03\x04")) return true;
    if (extension == "pak") {
        const auto version = littleEndian32(head);
        return version == 4 || version == 5;
    }
    if (extension == "asar") return littleEndian32(head) == 4;
    // Python's compiled modules: two bytes of version, then a carriage return and a line feed.
    if (extension == "pyc") return head.size() >= 4 && head[2] == '\r' && head[3] == '\n';
    // ICU's data: its header's size, then 0xda 0x27.
    if (extension == "dat") return head.size() >= 4 && head[2] == '\xda' && head[3] == '\x27';
    return startsWith(head, "[Desktop Entry]");
}

struct Walk {
    const std::string& root;
    const std::string& program;
    const std::vector<std::string>& keys;
    std::size_t limit;
    uid_t user = ::geteuid();
    FolderContents result;
    // Every file that holds something, with when it last changed: what arrived apart from the
    // install's batches was put there by someone.
    struct Arrival {
        std::string path;
        std::timespec changed{};
    };
    std::vector<Arrival> arrivals;
    std::timespec programChanged{};
    bool programSeen = false;
    // The files not known to be the install's by what they are, in walk order, and whether more
    // were left unjudged once enough were found.
    std::vector<std::string> strangers;
    bool moreStrangers = false;

    void found(FolderContents::Holds holds, const std::string& path) {
        if (!result.against) result.against = FolderContents::Against{holds, path};
    }

    void stranger(const std::string& path) {
        if (strangers.size() <= FolderContents::namedNotKnown) {
            strangers.push_back(path);
        } else {
            moreStrangers = true;
        }
    }

    static bool later(const std::timespec& a, const std::timespec& b) {
        return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
    }

    // Where, below the root, a resource lies: in one of the install's resource folders, or beside
    // the program.
    bool inResourcePlace(const std::string& path) const {
        const std::string_view below = std::string_view(path).substr(root.size() + 1);
        const auto slash = below.find('/');
        if (slash == std::string_view::npos) return false;
        return among(kResourcePlaces, text::lowercased(std::string(below.substr(0, slash))));
    }
    bool besideProgram(const std::string& path) const {
        const auto slash = path.rfind('/');
        return program.size() > slash && program.compare(0, slash + 1, path, 0, slash + 1) == 0 &&
               program.find('/', slash + 1) == std::string::npos;
    }
    // Whether a folder on the way from the root to the file is one of `places`.
    template <std::size_t N>
    bool within(const std::string& path, const std::array<std::string_view, N>& places) const {
        const std::string_view below = std::string_view(path).substr(root.size() + 1);
        std::size_t start = 0;
        for (auto slash = below.find('/'); slash != std::string_view::npos; slash = below.find('/', start)) {
            if (among(places, text::lowercased(std::string(below.substr(start, slash - start))))) return true;
            start = slash + 1;
        }
        return false;
    }

    // What the file at `name` in the open folder is.
    FileKind kindOf(int folder, const char* name, const std::string& path, const struct stat& info) const {
        const std::string_view fileName = name;
        if (FolderContents::isNoteName(fileName)) return FileKind::resource;
        char buffer[1024];
        const int fd = platform::openLeavingAccessTime(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return FileKind::notKnown;
        const ssize_t read = ::pread(fd, buffer, sizeof buffer, 0);
        ::close(fd);
        if (read <= 0) return info.st_size == 0 ? FileKind::resource : FileKind::notKnown;
        const std::string_view head(buffer, std::size_t(read));
        if (isProgramContent(head)) return FileKind::program;
        const std::string extension = text::lowercased(std::string(extensionOf(fileName)));
        const bool resourcePlace = inResourcePlace(path);
        if (isIconContent(head, extension)) {
            if (within(path, kIconPlaces)) return FileKind::resource;
            // Its own picture beside the program: named after it, or as installs name it.
            const std::string key = keyOf(fileName);
            const bool named = std::find(keys.begin(), keys.end(), key) != keys.end() || among(kIconNames, stemOf(fileName));
            return besideProgram(path) && named ? FileKind::resource : FileKind::notKnown;
        }
        if (isResourceContent(head, extension) && (resourcePlace || besideProgram(path) || extension == "jar" ||
                                                   extension == "pyc")) {
            return FileKind::resource;
        }
        // A text in a folder of notices ("license/javahelp_license.txt").
        if (within(path, kNoticePlaces) && (extension == "txt" || extension == "html" || extension == "md" || extension.empty())) {
            return FileKind::resource;
        }
        return FileKind::notKnown;
    }

    // Whether the link at `name` in the open folder leads out of the root: what it leads to is not
    // moved with it, and the user may have made it to reach their own things.
    bool leadsOut(int folder, const char* name, const std::string& path) const {
        char buffer[4096];
        const ssize_t size = ::readlinkat(folder, name, buffer, sizeof buffer);
        if (size <= 0 || std::size_t(size) >= sizeof buffer) return true;
        const std::string target(buffer, std::size_t(size));
        const std::string resolved =
            platform::lexicallyNormal(target.front() == '/' ? target : platform::parentPath(path) + "/" + target);
        return !platform::isSameOrInside(resolved, root);
    }

    // Looks through the folder open at `fd` (its path `path`).
    void visit(int fd, const std::string& path, bool top) {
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
            if (FolderContents::isProjectFile(name)) {
                found(FolderContents::Holds::projectFile, child);
                break;
            }
            if (S_ISDIR(info.st_mode)) {
                // What cannot be looked into could hold anything.
                const int inner = platform::openLeavingAccessTime(::dirfd(folder), entry->d_name,
                                                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (inner < 0) {
                    found(FolderContents::Holds::unreadable, child);
                    break;
                }
                visit(inner, child, false);
                continue;
            }
            if (S_ISLNK(info.st_mode)) {
                // A link within holds nothing of its own; one leading out was made to reach
                // something else.
                if (leadsOut(::dirfd(folder), entry->d_name, child)) stranger(child);
                continue;
            }
            // A named pipe, a socket or a device is no file an install unpacks.
            if (!S_ISREG(info.st_mode)) {
                stranger(child);
                continue;
            }
            ++result.files;
            result.bytes += std::int64_t(info.st_blocks) * 512;
            // An empty file holds nothing, whenever it came.
            if (info.st_size > 0) arrivals.push_back({child, info.st_ctim});
            if (child == program) {
                programChanged = info.st_ctim;
                programSeen = true;
                continue;
            }
            if (AppImageApps::isAppImageName(name) && AppImageApps::hasAppImageMagic(child)) {
                found(FolderContents::Holds::otherProgram, child);
                break;
            }
            // Once more strangers are found than are named, the rest is only counted and timed.
            if (moreStrangers) continue;
            if (kindOf(::dirfd(folder), entry->d_name, child, info) == FileKind::notKnown) stranger(child);
        }
        ::closedir(folder);
    }

    // The install's files arrived together: an unpacking writes many within moments, and an
    // update replaces the program with a batch of its own. Changes no further apart than
    // `settle` make one batch. The install's batches are the program's and the one it was first
    // unpacked in: the earliest batch of several files, when it is also the largest one up to
    // the program's (a batch the user added, or a folder of theirs moved in with its old times,
    // makes that unclear, and then only the program's batch counts). Every other file arrived on
    // its own: the files that did, in the order they came, named ahead of the other strangers.
    void judgeArrivals(std::chrono::nanoseconds settle) {
        std::vector<std::string> apart;
        if (!arrivals.empty()) {
            std::sort(arrivals.begin(), arrivals.end(),
                      [](const Arrival& a, const Arrival& b) { return later(b.changed, a.changed); });
            const auto nanos = [](const std::timespec& at) {
                return std::int64_t(at.tv_sec) * 1'000'000'000 + std::int64_t(at.tv_nsec);
            };
            // Batches as [first, last) ranges of the sorted arrivals.
            std::vector<std::pair<std::size_t, std::size_t>> batches{{0, 1}};
            for (std::size_t i = 1; i < arrivals.size(); ++i) {
                if (nanos(arrivals[i].changed) - nanos(arrivals[i - 1].changed) > settle.count()) {
                    batches.push_back({i, i + 1});
                } else {
                    batches.back().second = i + 1;
                }
            }
            // The program's batch; without the program (a folder judged for another) the latest.
            std::size_t own = batches.size() - 1;
            if (programSeen) {
                for (std::size_t b = 0; b < batches.size(); ++b) {
                    const auto& last = arrivals[batches[b].second - 1].changed;
                    if (!later(programChanged, last)) {
                        own = b;
                        break;
                    }
                }
            }
            std::optional<std::size_t> earliest, largest;
            for (std::size_t b = 0; b <= own; ++b) {
                const std::size_t size = batches[b].second - batches[b].first;
                if (!earliest && size > 1) earliest = b;
                if (!largest || size > batches[*largest].second - batches[*largest].first) largest = b;
            }
            const std::optional<std::size_t> unpacked = earliest && earliest == largest ? earliest : std::nullopt;
            for (std::size_t b = 0; b < batches.size(); ++b) {
                if (b == own || b == unpacked) continue;
                for (std::size_t i = batches[b].first; i < batches[b].second; ++i) apart.push_back(arrivals[i].path);
            }
        }
        // Named: those that arrived apart, then the other strangers, each once.
        std::vector<std::string> named = apart;
        for (const auto& path : strangers) {
            if (std::find(apart.begin(), apart.end(), path) == apart.end()) named.push_back(path);
        }
        result.moreNotKnown = moreStrangers || named.size() > FolderContents::namedNotKnown;
        if (named.size() > FolderContents::namedNotKnown) named.resize(FolderContents::namedNotKnown);
        result.notKnown = std::move(named);
    }
};

} // namespace

bool FolderContents::isProjectFile(std::string_view name) {
    return among(kProjectFiles, name) || among(kProjectExtensions, extensionOf(name));
}

bool FolderContents::isNoteName(std::string_view name) {
    const auto dot = name.find('.', 1);
    if (!among(kNoteNames, text::lowercased(std::string(name.substr(0, dot))))) return false;
    return dot == std::string_view::npos || among(kNoteExtensions, text::lowercased(std::string(extensionOf(name))));
}

FolderContents FolderContents::of(const std::string& folder, const std::string& program,
                                  const std::vector<std::string>& keys, std::chrono::nanoseconds settle,
                                  std::size_t limit) {
    Walk walk{folder, program, keys, limit};
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0 && info.st_uid != walk.user) {
        return {Against{Holds::otherOwner, folder}, {}, 0, 0, 0, {}, false};
    }
    const int fd = platform::openLeavingAccessTime(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        walk.visit(fd, folder, true);
    } else {
        walk.found(Holds::unreadable, folder);
    }
    walk.judgeArrivals(settle);
    // As a person reads them: "bin, lib, README".
    std::sort(walk.result.top.begin(), walk.result.top.end(), [](const std::string& a, const std::string& b) {
        const auto left = text::lowercased(a), right = text::lowercased(b);
        return left != right ? left < right : a < b;
    });
    return walk.result;
}

} // namespace daziru::uninstall
