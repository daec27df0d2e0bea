#pragma once

#include "DaziruPlatform/PropertyList.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

struct stat;

namespace daziru::uninstall {

// What tells that a file or folder changed without reading it: its device, inode, type and
// permissions, size, and modification and change times. File systems date changes by a coarse
// clock that lags the precise one by up to a tick, so a stamp dated close to the moment it was
// taken may not tell a change made just after: such a stamp is never trusted.
struct FileStamp {
    std::uint64_t device = 0, inode = 0;
    std::uint32_t mode = 0;
    std::int64_t size = 0;
    std::timespec modified{}, changed{};
    static FileStamp of(const struct ::stat& info);
    static std::timespec now();
    // Whether the stamp is too close to `takenAt` (when it was taken, or before) to be trusted.
    bool isRecentTo(const std::timespec& takenAt) const;
    // Whether `was`, taken at `takenAt`, is trusted and the same as `now`: nothing changed since.
    static bool holds(const std::optional<FileStamp>& was, const std::timespec& takenAt,
                      const std::optional<FileStamp>& now);
    bool operator==(const FileStamp& other) const;
};

// The engine's file system rules. Pure functions of their arguments and the file system; safe
// from any thread. Paths are absolute.
struct FileSystemHelpers {
    // The folder's entries (full paths) in the order the system lists them, hidden ones included,
    // ".DS_Store" left out. Empty for anything that cannot be listed.
    // With `stamp`, the folder's own as it was listed (none when it could not be listed).
    static std::vector<std::string> children(const std::string& folder, std::optional<FileStamp>* stamp = nullptr);
    // The bundle's Info.plist dictionary: "Contents/Info.plist", else a flat bundle's
    // "Info.plist". Nothing when neither is a readable dictionary.
    static std::optional<platform::PropertyDictionary> bundleInfo(const std::string& bundle);
    // Bytes the item occupies on disk. Links count 0 and are not followed, folders add up what
    // lies below them, a file hard-linked several times within the tree counts once.
    static std::int64_t allocatedSize(const std::string& path);
    // Bytes a move of the item to the Trash takes out of its place for good: as allocatedSize,
    // but a file with a name outside the item (a hard link) counts nothing, as its bytes stay.
    static std::int64_t ownedSize(const std::string& path);
    // Whether the item itself is a symbolic link (not followed).
    static bool isLink(const std::string& path);
    // Whether the item itself, not what a link leads to, is a folder / a regular file.
    static bool isOwnFolder(const std::string& path);
    static bool isOwnRegularFile(const std::string& path);
    // Whether the item is the root or lies below it, after resolving links on both sides (so a
    // bundle App.app is not inside a folder named Ap beside it).
    static bool isInside(const std::string& path, const std::string& root);
    // Whether removing the item needs administrator rights: its folder is not writable by this
    // user, or it is a folder that is not writable itself.
    static bool requiresAdmin(const std::string& path);

    // The path with "." and ".." and repeated slashes removed lexically, without a trailing "/";
    // links are not resolved.
    static std::string standardized(const std::string& path);
    // The path made absolute-clean ("." and ".." and repeated slashes removed) with every
    // symbolic link among its existing components resolved; components that do not exist are
    // kept as written. Never fails.
    static std::string resolvingSymlinks(const std::string& path);
    // The last path component, trailing slashes ignored; the root names itself ("/"), so a
    // leftover at the root still has a name to show (platform::lastPathComponentOrRoot).
    static std::string lastPathComponent(const std::string& path);
    static std::string appending(const std::string& folder, const std::string& relative);
};

} // namespace daziru::uninstall
