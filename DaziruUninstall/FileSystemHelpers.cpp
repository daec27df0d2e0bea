/*
 * Answers the engine's questions about paths, sizes and changes on disk. Two ways of cleaning a
 * path underlie much of it: a purely lexical one, and one that follows links and still gives a
 * path when part of it is missing. The containment check compares paths resolved the second way.
 * File stamps serve callers that keep earlier readings: take the time first, then the stamps, and
 * compare later. Failures come back as empty, zero or false values, not as exceptions of their
 * own.
 */
#include "DaziruUninstall/FileSystemHelpers.h"

#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <cerrno>
#include <climits>
#include <filesystem>

namespace daziru::uninstall {

namespace {

// Gives nothing both for a list that cannot be read and for one whose root is not a dictionary.
// The dictionary is returned as a copy, since `list` ends with this function.
std::optional<platform::PropertyDictionary> dictionaryAt(const std::string& path) {
    auto list = platform::readPropertyList(path);
    if (!list) return std::nullopt;
    const auto* dictionary = list->dictionary();
    if (dictionary == nullptr) return std::nullopt;
    return *dictionary;
}

// "/a/b/" gives "/a", and "/a" gives "/". The root is its own parent, so going up never leaves it.
std::string parentOf(const std::string& path) {
    const std::string clean = FileSystemHelpers::standardized(path);
    const auto slash = clean.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return clean.substr(0, slash);
}

} // namespace

namespace {

// Longer than a tick of the coarse clock file systems date changes by.
constexpr std::int64_t kStampRecentNanoseconds = 100'000'000;

std::int64_t stampNanoseconds(const std::timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

FileStamp FileStamp::of(const struct ::stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint32_t>(info.st_mode),  static_cast<std::int64_t>(info.st_size),
            info.st_mtim,                              info.st_ctim};
}

// Reads the wall clock, the one file times are given in, so that the two can be compared. Call it
// before looking at the files: a time taken afterwards could make a recent stamp look old enough
// to trust.
std::timespec FileStamp::now() {
    std::timespec time{};
    ::clock_gettime(CLOCK_REALTIME, &time);
    return time;
}

bool FileStamp::isRecentTo(const std::timespec& takenAt) const {
    // For a stamp taken at 10.000 s the limit is 9.900 s: a change dated 9.950 s is too recent,
    // one dated 9.800 s is not. A date in the future counts as recent too.
    const std::int64_t limit = stampNanoseconds(takenAt) - kStampRecentNanoseconds;
    return stampNanoseconds(changed) >= limit || stampNanoseconds(modified) >= limit;
}

bool FileStamp::holds(const std::optional<FileStamp>& was, const std::timespec& takenAt,
                      const std::optional<FileStamp>& now) {
    // A missing stamp on either side never holds, not even when both are missing, so what could
    // not be looked at is looked at again.
    return was && now && *was == *now && !was->isRecentTo(takenAt);
}

bool FileStamp::operator==(const FileStamp& other) const {
    return device == other.device && inode == other.inode && mode == other.mode && size == other.size &&
           stampNanoseconds(modified) == stampNanoseconds(other.modified) &&
           stampNanoseconds(changed) == stampNanoseconds(other.changed);
}

// Clears the stamp first, so a folder that cannot be opened does not leave the caller with an old
// one.
std::vector<std::string> FileSystemHelpers::children(const std::string& folder, std::optional<FileStamp>* stamp) {
    std::vector<std::string> entries;
    if (stamp) stamp->reset();
    DIR* dir = platform::openFolderLeavingAccessTime(folder);
    if (dir == nullptr) return entries;
    struct stat info {};
    // Taken from the open folder and before its entries are read. Stamp and listing thus belong to
    // the same folder even if the path is replaced meanwhile, and a change during the listing
    // makes the next stamp differ.
    if (stamp && ::fstat(::dirfd(dir), &info) == 0) *stamp = FileStamp::of(info);
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || name == ".DS_Store") continue;
        entries.push_back(appending(folder, std::string(name)));
    }
    closedir(dir);
    return entries;
}

std::optional<platform::PropertyDictionary> FileSystemHelpers::bundleInfo(const std::string& bundle) {
    if (auto info = dictionaryAt(appending(bundle, "Contents/Info.plist"))) return info;
    return dictionaryAt(appending(bundle, "Info.plist"));
}

std::int64_t FileSystemHelpers::allocatedSize(const std::string& path) { return platform::allocatedSize(path); }

std::int64_t FileSystemHelpers::ownedSize(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 0;
    // st_blocks counts units of 512 bytes whatever the block size of the file system. A single
    // file with a second name frees nothing when this one goes.
    if (S_ISREG(info.st_mode)) return info.st_nlink > 1 ? 0 : static_cast<std::int64_t>(info.st_blocks) * 512;
    if (!S_ISDIR(info.st_mode)) return 0;
    // A file counts once all its names have been seen below the folder.
    std::map<std::pair<dev_t, ino_t>, nlink_t> names;
    std::int64_t bytes = 0;
    platform::forEachFileBelow(path, [&](const struct stat& file) {
        // A file with three links returns on its first two visits and is counted on the third. If
        // one of its names lies outside the folder, the count never reaches three and it adds
        // nothing.
        if (file.st_nlink > 1 && ++names[{file.st_dev, file.st_ino}] != file.st_nlink) return;
        bytes += static_cast<std::int64_t>(file.st_blocks) * 512;
    });
    return bytes;
}

bool FileSystemHelpers::isLink(const std::string& path) {
    struct stat info {};
    // lstat looks at the entry itself, where stat would follow it. A path that cannot be looked at
    // gives false here and in the two checks below.
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool FileSystemHelpers::isOwnFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileSystemHelpers::isOwnRegularFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FileSystemHelpers::isInside(const std::string& path, const std::string& root) {
    const std::string item = resolvingSymlinks(path);
    std::string base = resolvingSymlinks(root);
    if (item == base) return true;
    // The root already ends in a slash; a second one would make "//", which no resolved path
    // begins with.
    if (base.back() != '/') base.push_back('/');
    return item.starts_with(base);
}

bool FileSystemHelpers::requiresAdmin(const std::string& path) {
    // Removing or renaming an entry writes to the folder that holds it, so that folder's
    // permission decides, not the item's. A parent that does not exist fails this check as well.
    if (access(parentOf(path).c_str(), W_OK) != 0) return true;
    struct stat info {};
    // Emptying a folder, or moving it under another parent, also writes to the folder itself.
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && access(path.c_str(), W_OK) != 0) return true;
    return false;
}

namespace {

// Whether the path is written as standardized already: no empty, "." or ".." component and no
// trailing "/" (most paths the engine meets; the lexical rewrite costs far more than this look).
bool isStandard(const std::string& path) {
    if (path.empty()) return false;
    if (path == "/") return true;
    if (path.back() == '/') return false;
    // Looks at whole components, so a hidden name such as ".config" passes. In "/a//b" the second
    // component is empty, and the answer is no.
    for (std::size_t start = path.front() == '/' ? 1 : 0; start <= path.size();) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string::npos ? path.size() : slash;
        const std::string_view part(path.data() + start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

} // namespace

// Purely lexical: it never asks the file system, so it works for paths that do not exist. An empty
// result becomes "/".
std::string FileSystemHelpers::standardized(const std::string& path) {
    if (isStandard(path)) return path;
    const std::string clean = platform::withoutTrailingSlashes(std::filesystem::path(path).lexically_normal().string());
    return clean.empty() ? std::string("/") : clean;
}

std::string FileSystemHelpers::resolvingSymlinks(const std::string& path) {
    if (auto real = platform::realPath(path)) return *real;
    // Something along the path is missing: resolve the links that exist, keep the rest.
    std::vector<std::string> pending;
    // `pending` is a stack of the components still to walk, reversed below so that the first one
    // is on top.
    for (const auto& part : std::filesystem::path(standardized(path)).relative_path()) {
        if (!part.empty()) pending.push_back(part.string());
    }
    std::reverse(pending.begin(), pending.end());
    std::string resolved = "/";
    int hops = 0;
    bool missing = false;
    while (!pending.empty()) {
        std::string part = std::move(pending.back());
        pending.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            // `resolved` has its links followed already, so going up from here gives the true
            // parent of where a link led.
            resolved = parentOf(resolved);
            continue;
        }
        const std::string next = appending(resolved, part);
        // Below a component that could not be looked at there is nothing to resolve, so the rest
        // is joined on without asking the file system.
        if (missing) {
            resolved = next;
            continue;
        }
        struct stat info {};
        if (lstat(next.c_str(), &info) != 0) {
            missing = true;
            resolved = next;
            continue;
        }
        // The limit ends loops: a link that points to itself is followed 40 times, then its name
        // is kept as it stands.
        if (!S_ISLNK(info.st_mode) || ++hops > 40) {
            resolved = next;
            continue;
        }
        char target[PATH_MAX];
        const ssize_t length = readlink(next.c_str(), target, sizeof target - 1);
        if (length <= 0) {
            resolved = next;
            continue;
        }
        // readlink does not end the text with a null character, so the length it returns has to
        // set the end of the string.
        const std::filesystem::path link(std::string(target, static_cast<std::size_t>(length)));
        // A relative target starts from the folder holding the link, which `resolved` still names.
        // For "/a/l/x" with l leading to "../b", the walk goes from "/a" up to "/", then to "/b"
        // and "/b/x".
        if (link.is_absolute()) resolved = "/";
        std::vector<std::string> linkParts;
        for (const auto& linkPart : link.relative_path()) {
            if (!linkPart.empty()) linkParts.push_back(linkPart.string());
        }
        // Pushed last part first, so the target's parts are walked in order and before what
        // followed the link in the path.
        for (auto it = linkParts.rbegin(); it != linkParts.rend(); ++it) pending.push_back(*it);
    }
    return resolved;
}

std::string FileSystemHelpers::lastPathComponent(const std::string& path) {
    return std::string(platform::lastPathComponentOrRoot(path));
}

// Adds a slash only where one is missing, so the root and "a" give "/a", not "//a". An empty
// folder gives `relative` unchanged.
std::string FileSystemHelpers::appending(const std::string& folder, const std::string& relative) {
    if (folder.empty()) return relative;
    if (folder.back() == '/') return folder + relative;
    return folder + "/" + relative;
}

} // namespace daziru::uninstall
