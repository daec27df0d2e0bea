#pragma once

#include "DaziruPlatform/Expected.h"
#include "DaziruPlatform/FileIdentity.h"
#include "DaziruPlatform/FileSystem.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::platform {

// What lies at the path, a final link as the link itself; nothing when nothing can be examined.
std::optional<FileIdentity> identityOf(const std::string& path);
// What the path leads to, links followed (a scanned root is looked at that way).
std::optional<FileIdentity> identityFollowing(const std::string& path);
// What an open descriptor refers to.
std::optional<FileIdentity> identityOf(int fd);

enum class RemovalErrorKind {
    rootChanged, // the scanned folder is no longer what its path leads to
    itemChanged, // the item, or a folder on its way, is not what the scan saw
    outsideRoot, // the path does not lie below the scanned folder
    refused,     // a rule of the caller's refused it (the fixture home, the Trash itself)
    missing,
    permission,
    crossDevice,
    stopped,
    other,
};

struct RemovalError {
    RemovalErrorKind kind = RemovalErrorKind::other;
    int errorNumber = 0; // the system's error, when one caused it
    std::string message; // plain English, with the path
    bool operator==(const RemovalError&) const = default;
};

RemovalError removalError(int errorNumber, const std::string& what);

// What a scan saw of a file's data besides its identity: its length and when it was last written
// (seconds since 1970, as the scanners keep them). A file with either different has been written
// since the scan.
struct FileData {
    std::int64_t size = 0;
    double modified = 0;
    bool operator==(const FileData&) const = default;
};

// An item found below a pinned folder. Its parent folder stays open, so whatever happens to
// the paths above, the act lands in the folder that was checked.
struct PinnedItem {
    FileDescriptor parent;        // O_PATH | O_DIRECTORY, reached without following any link
    std::string name;             // in the parent
    std::string path;             // where it lay when found, for messages and the Trash's record
    FileIdentity identity;        // what lay there when found
    std::optional<FileData> data; // when known, the file's data must still be this when acted on
};

// A folder a scan looked into, kept open with its identity. Removals work relative to it:
// each folder below is opened without following links (openat2 RESOLVE_BENEATH |
// RESOLVE_NO_SYMLINKS where the kernel has it, else one O_NOFOLLOW component at a time), so a
// link put in place of any of them after the scan leads nowhere.
class PinnedFolder {
public:
    // Opens the folder at the path (links on the way followed, as the scan followed them).
    // With `expected`, it must still be the folder the scan saw.
    static Expected<PinnedFolder, RemovalError> open(const std::string& path,
                                                     const std::optional<FileIdentity>& expected = std::nullopt);

    const std::string& path() const { return path_; } // canonical when opened
    const FileIdentity& identity() const { return identity_; }
    int fd() const { return fd_.get(); }

    // The item at an absolute path strictly below path(). With `expected` the item must be the
    // one the scan saw (device, inode and kind); with `data` also unwritten since (its length and
    // modification time), which recheck() holds it to again at the moment of acting.
    Expected<PinnedItem, RemovalError> find(std::string_view path,
                                            const std::optional<FileIdentity>& expected = std::nullopt,
                                            const std::optional<FileData>& data = std::nullopt) const;

private:
    FileDescriptor fd_;
    std::string path_;
    FileIdentity identity_;
};

// Pins the parent of an absolute path (links above the item followed, the item itself not):
// for removals of a single path that no scan found.
Expected<PinnedItem, RemovalError> pinPath(const std::string& path);

// Checks the pinned item still is what was found, its data too when the item holds it (the last
// step before acting on it), and then runs the test hook.
Expected<FileIdentity, RemovalError> recheck(const PinnedItem& item);

// Called between the last check of an item and the act on it, so tests can drive the races
// that matter deterministically. Nothing is called in normal runs.
using RemovalHook = std::function<void(const PinnedItem&)>;
void setRemovalHookForTesting(RemovalHook hook);

// The canonical path of an open descriptor, as the kernel knows it now.
std::optional<std::string> pathOfDescriptor(int fd);

struct PermanentRemoval {
    std::int64_t removed = 0;            // entries unlinked, folders included
    std::vector<std::string> keptMounts; // folders on another device, left in place
};

// Entries removed so far, reported every 1024 entries and at the end.
using RemovalProgress = std::function<void(std::int64_t removed)>;

// Removes a pinned item for good, a folder with everything below it, walking with descriptors
// and never leaving the device the item lies on: a folder holding a mount point keeps it and
// fails with crossDevice. Links are removed, never followed; folders that forbid writing
// (read-only caches) are made writable first. Stoppable between entries (kind stopped: what is
// left stays where it was). A missing item is no error.
Expected<PermanentRemoval, RemovalError> removePermanently(const PinnedItem& item, std::stop_token stop = {},
                                                           const RemovalProgress& progress = {});

// Copies the item (a folder whole, links as links) into `destinationFolder` as `name`. A
// failure removes what was copied and reports the system's error.
int copyItem(const PinnedItem& item, int destinationFolder, const std::string& name);

} // namespace daziru::platform
