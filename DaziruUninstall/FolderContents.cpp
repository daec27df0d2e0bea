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

// Every file that holds something, with its times: what arrived apart from the install's batches
// was put there by someone.
struct TimedFile {
    std::string path;
    FileArrival times;
    std::int64_t size = 0;
};

// What a clock says of a file.
enum class ArrivalVerdict {
    install,    // it came in one of the install's batches
    nearUpdate, // it came with the update that replaced the program, or beside it at that moment
    apart,      // it came on its own
};

// The time by the birth and modification times: the later of the two, where the modification
// time is no later than the change time (one later than that was set, as an unzipping sets a
// time from another time zone, and was never written); the change time where the file system
// keeps no birth time.
FileArrival::Time bornOrWritten(const FileArrival& times) {
    if (!times.born) return times.changed;
    return times.modified <= times.changed ? std::max(*times.born, times.modified) : *times.born;
}

// The verdicts of one clock (`at` of each arrival) on the arrivals not left out, raised where
// they are stronger than those of `verdicts`. `program`: the program's arrival, if it has one;
// `atEnd`: the clock stamps a file when it has been written (the change time), so only the later
// of two files took its time to write between them; else the earlier one may have (a birth time
// is stamped as the writing begins).
void judgeBy(const std::vector<TimedFile>& arrivals, const std::vector<FileArrival::Time>& at,
             const std::vector<bool>& leftOut, std::optional<std::size_t> program, bool atEnd,
             std::vector<ArrivalVerdict>& verdicts) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
        if (!leftOut[i]) order.push_back(i);
    }
    if (order.empty()) return;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return at[a] != at[b] ? at[a] < at[b] : arrivals[a].path < arrivals[b].path;
    });
    // Batches as [first, last) ranges of the order: a file joins the one before when it arrived
    // within moments of its last file, and the time it took to write.
    const auto apart = [&](std::size_t before, std::size_t next) {
        const double bytes = double(atEnd ? arrivals[next].size : std::max(arrivals[before].size, arrivals[next].size));
        const auto writing = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(bytes / FolderContents::slowestWrite));
        return at[next] - at[before] > FolderContents::moments + writing;
    };
    std::vector<std::pair<std::size_t, std::size_t>> batches{{0, 1}};
    std::optional<std::size_t> own; // the batch the program came in
    for (std::size_t n = 0; n < order.size(); ++n) {
        if (n > 0 && apart(order[n - 1], order[n])) {
            batches.push_back({n, n + 1});
        } else {
            batches.back().second = n + 1;
        }
        if (order[n] == program) own = batches.size() - 1;
    }
    const auto size = [&](std::size_t b) { return batches[b].second - batches[b].first; };
    // The unpacking: the batch the program came in when it is the first; else the first batch,
    // when it holds several files and no later one up to the program's holds more (a batch
    // that came before the program's and is smaller than a later one is no unpacking that an
    // update followed; then only the program is known to be the install's).
    std::optional<std::size_t> unpacked;
    if (own == 0) {
        unpacked = 0;
    } else if (size(0) > 1) {
        const std::size_t upTo = own.value_or(batches.size() - 1);
        bool largest = true;
        for (std::size_t b = 1; b <= upTo; ++b) largest = largest && size(b) <= size(0);
        if (largest) unpacked = 0;
    }
    for (std::size_t b = 0; b < batches.size(); ++b) {
        for (std::size_t n = batches[b].first; n < batches[b].second; ++n) {
            const std::size_t i = order[n];
            const ArrivalVerdict verdict = b == unpacked || i == program ? ArrivalVerdict::install
                                           : b == own                    ? ArrivalVerdict::nearUpdate
                                                                         : ArrivalVerdict::apart;
            verdicts[i] = std::max(verdicts[i], verdict);
        }
    }
}

struct Walk {
    const std::string& root;
    const std::string& program;
    const std::vector<std::string>& keys;
    const PlantedArrivals* planted;
    std::size_t limit;
    uid_t user = ::geteuid();
    FolderContents result;
    std::vector<TimedFile> arrivals;
    std::optional<std::size_t> programArrival; // its index in `arrivals`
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
    FileKind kindOf(int folder, const char* name, const std::string& path, std::int64_t size) const {
        const std::string_view fileName = name;
        if (FolderContents::isNoteName(fileName)) return FileKind::resource;
        char buffer[1024];
        const int fd = platform::openLeavingAccessTime(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return FileKind::notKnown;
        const ssize_t read = ::pread(fd, buffer, sizeof buffer, 0);
        ::close(fd);
        if (read <= 0) return size == 0 ? FileKind::resource : FileKind::notKnown;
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
            struct statx info {};
            if (::statx(::dirfd(folder), entry->d_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                        STATX_TYPE | STATX_UID | STATX_SIZE | STATX_BLOCKS | STATX_CTIME | STATX_MTIME | STATX_BTIME,
                        &info) != 0) {
                continue;
            }
            if (info.stx_uid != user) {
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
            if (S_ISDIR(info.stx_mode)) {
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
            if (S_ISLNK(info.stx_mode)) {
                // A link within holds nothing of its own; one leading out was made to reach
                // something else.
                if (leadsOut(::dirfd(folder), entry->d_name, child)) stranger(child);
                continue;
            }
            // A named pipe, a socket or a device is no file an install unpacks.
            if (!S_ISREG(info.stx_mode)) {
                stranger(child);
                continue;
            }
            ++result.files;
            result.bytes += std::int64_t(info.stx_blocks) * 512;
            const auto size = std::int64_t(info.stx_size);
            // An empty file holds nothing, whenever it came; the program is timed all the same.
            if (size > 0 || child == program) {
                const auto at = planted ? planted->find(child) : PlantedArrivals::const_iterator();
                arrivals.push_back({child, planted && at != planted->end() ? at->second : FileArrival::of(info), size});
            }
            if (child == program) {
                programArrival = arrivals.size() - 1;
                continue;
            }
            if (AppImageApps::isAppImageName(name) && AppImageApps::hasAppImageMagic(child)) {
                found(FolderContents::Holds::otherProgram, child);
                break;
            }
            // Once more strangers are found than are named, the rest is only counted and timed.
            if (moreStrangers) continue;
            if (kindOf(::dirfd(folder), entry->d_name, child, size) == FileKind::notKnown) stranger(child);
        }
        ::closedir(folder);
    }

    // Which files arrived apart from the install's batches, by the change time first, then by
    // the birth and modification times for what the change time left to the install; named:
    // what came on its own, in the order it came, then the strangers, then what came with an
    // update or beside it, the farthest from the program first.
    void judgeArrivals() {
        std::vector<ArrivalVerdict> verdicts(arrivals.size(), ArrivalVerdict::install);
        std::vector<FileArrival::Time> changed, born;
        for (const auto& arrival : arrivals) {
            changed.push_back(arrival.times.changed);
            born.push_back(bornOrWritten(arrival.times));
        }
        judgeBy(arrivals, changed, std::vector<bool>(arrivals.size(), false), programArrival, true, verdicts);
        if (born != changed) {
            std::vector<bool> leftOut;
            for (const auto verdict : verdicts) leftOut.push_back(verdict == ArrivalVerdict::apart);
            judgeBy(arrivals, born, leftOut, programArrival, false, verdicts);
        }
        std::vector<std::size_t> alone, near;
        for (std::size_t i = 0; i < arrivals.size(); ++i) {
            if (verdicts[i] == ArrivalVerdict::apart) alone.push_back(i);
            if (verdicts[i] == ArrivalVerdict::nearUpdate) near.push_back(i);
        }
        std::sort(alone.begin(), alone.end(), [&](std::size_t a, std::size_t b) {
            return changed[a] != changed[b] ? changed[a] < changed[b] : arrivals[a].path < arrivals[b].path;
        });
        const FileArrival::Time update = programArrival ? changed[*programArrival] : FileArrival::Time();
        const auto distance = [&](std::size_t i) {
            return changed[i] > update ? changed[i] - update : update - changed[i];
        };
        std::stable_sort(near.begin(), near.end(),
                         [&](std::size_t a, std::size_t b) { return distance(a) > distance(b); });
        std::vector<std::string> named;
        const auto name = [&](const std::string& path) {
            if (std::find(named.begin(), named.end(), path) == named.end()) named.push_back(path);
        };
        for (const auto i : alone) name(arrivals[i].path);
        for (const auto& path : strangers) name(path);
        for (const auto i : near) name(arrivals[i].path);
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
                                  const std::vector<std::string>& keys, const PlantedArrivals* planted,
                                  std::size_t limit) {
    Walk walk{folder, program, keys, planted, limit};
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
    walk.judgeArrivals();
    // As a person reads them: "bin, lib, README".
    std::sort(walk.result.top.begin(), walk.result.top.end(), [](const std::string& a, const std::string& b) {
        const auto left = text::lowercased(a), right = text::lowercased(b);
        return left != right ? left < right : a < b;
    });
    return walk.result;
}

} // namespace daziru::uninstall
