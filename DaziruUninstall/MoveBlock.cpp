#include "DaziruUninstall/MoveBlock.h"

#include "DaziruPlatform/Paths.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/ValueTables.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace daziru::uninstall {

namespace {

using Fs = FileSystemHelpers;

constexpr detail::RawTable<MoveBlock::Cause, 5> kCauses{{{
    {MoveBlock::Cause::outsideHome, "outsideHome"},
    {MoveBlock::Cause::immutable, "immutable"},
    {MoveBlock::Cause::appendOnly, "appendOnly"},
    {MoveBlock::Cause::readOnly, "readOnly"},
    {MoveBlock::Cause::notWritable, "notWritable"},
}}};

// The inode flags of a file or folder (a link has none); nothing where they cannot be read.
std::optional<int> inodeFlags(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return std::nullopt;
    int flags = 0;
    const bool read = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(descriptor);
    return read ? std::optional<int>(flags) : std::nullopt;
}

std::optional<MoveBlock::Cause> flagCause(const std::string& path) {
    const auto flags = inodeFlags(path);
    if (!flags) return std::nullopt;
    if (*flags & FS_IMMUTABLE_FL) return MoveBlock::Cause::immutable;
    if (*flags & FS_APPEND_FL) return MoveBlock::Cause::appendOnly;
    return std::nullopt;
}

// A folder that may not be written: the user's own only lacks its write permission, which they
// may give back themselves; anyone else's needs an administrator.
MoveBlock unwritable(const std::string& folder) {
    struct stat info {};
    const bool own = ::stat(folder.c_str(), &info) == 0 && info.st_uid == ::geteuid();
    return MoveBlock{own ? MoveBlock::Cause::readOnly : MoveBlock::Cause::notWritable, folder};
}

} // namespace

std::string_view rawValue(MoveBlock::Cause cause) { return kCauses.name(cause); }

std::optional<MoveBlock> MoveBlock::of(const std::string& item, const std::string& home) {
    if (item.empty() || item.front() != '/') return std::nullopt;
    const std::string clean = Fs::standardized(item);
    if (!home.empty()) {
        const std::string target = Fs::resolvingSymlinks(clean);
        if (!platform::isStrictlyInside(target, Fs::resolvingSymlinks(home))) return MoveBlock{Cause::outsideHome, target};
    }
    // The item as itself, in its folder with the links above it followed.
    const std::string folder = Fs::resolvingSymlinks(platform::parentPath(clean));
    const std::string path = Fs::appending(folder, Fs::lastPathComponent(clean));
    for (const auto& candidate : {path, folder}) {
        if (auto cause = flagCause(candidate)) return MoveBlock{*cause, candidate};
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0 && errno != ENOENT) return unwritable(folder);
    // A folder moved to another parent rewrites its own "..": it must be writable itself.
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(path.c_str(), W_OK) != 0) {
        return unwritable(path);
    }
    return std::nullopt;
}

std::optional<MoveBlock> MoveBlock::ofApp(const InstalledApp& app, const SearchRoots& roots) {
    const bool homeOnly = app.source != AppSource::bundle && roots.linuxPlaces;
    return of(app.url, homeOnly ? roots.linuxPlaces->home : std::string());
}

} // namespace daziru::uninstall
