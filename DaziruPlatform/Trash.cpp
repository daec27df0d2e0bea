/*
 * Moves files and folders into a Trash by renaming, lists what a Trash holds and empties it. Both
 * moveToTrash overloads build a Source, an open parent folder with the item's name and identity,
 * and pass it to moveSource. That refuses mount points and read-only drives, chooses the home
 * Trash or one at the top of the item's volume, and calls moveInto. There the info file is
 * reserved and filled before the item is renamed, and taken away again if the rename fails.
 * Emptying keeps the opposite order: the entry goes first, its info file after it.
 */
#include "DaziruPlatform/Trash.h"

#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/EnumNames.h"
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/OutsideFile.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruPlatform/TrashLedger.h"
#include "DaziruPlatform/Volumes.h"
#include "DaziruPlatform/WriteFence.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

namespace daziru::platform {

namespace {

// Listed in the order of the TrashErrorKind values; a new kind needs its name at the same
// position.
constexpr std::array<std::string_view, 4> kindNames = {"missing", "permission", "crossDevice", "other"};

// O_DIRECTORY makes the open fail on anything but a folder. O_NOFOLLOW is left out here and added
// by the callers that must not pass through a link.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr std::string_view infoSuffix = ".trashinfo";
// Room for ".trashinfo" and a counter within the 255 bytes a file name may have.
constexpr std::size_t longestBaseName = 255 - infoSuffix.size() - 8;
// The last name tried ends in ".100000", 7 of the 8 bytes kept for the counter: 237 + 7 + 10 for
// the suffix is 254, still within 255. A larger limit has to be checked against longestBaseName.
constexpr int mostAttempts = 100000;
std::atomic<int> attemptsForTesting{0}; // 0: mostAttempts

// ENOTDIR counts as missing because a file standing where a folder of the path should be means the
// item cannot exist there. EXDEV must stay crossDevice: moveSource relies on that kind to try the
// volume's Trash after the home Trash refused the rename.
TrashErrorKind kindOf(int errorNumber) {
    if (errorNumber == ENOENT || errorNumber == ENOTDIR) return TrashErrorKind::missing;
    if (isPermissionError(errorNumber)) return TrashErrorKind::permission;
    if (errorNumber == EXDEV) return TrashErrorKind::crossDevice;
    return TrashErrorKind::other;
}

TrashError failure(int errorNumber, const std::string& what) {
    return {kindOf(errorNumber), what + ": " + errnoText(errorNumber), false, errorNumber};
}

// For callers that must report a fixed kind whatever the system said; the errno still goes into
// the message and systemError.
TrashError failure(TrashErrorKind kind, const std::string& what, int errorNumber) {
    return {kind, what + ": " + errnoText(errorNumber), false, errorNumber};
}

// Local time without a zone, such as 2024-05-01T10:00:00. That is 19 characters and a terminator,
// so the 32 byte buffer has room to spare.
std::string localTimestamp() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::localtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    return text;
}

// Cuts a long name so that its info file name fits, never inside a UTF-8 sequence.
std::string shortened(const std::string& name) {
    if (name.size() <= longestBaseName) return name;
    // name[length] is the first byte cut off. While it is a UTF-8 continuation byte the cut would
    // split a character, so it moves left: if byte 237 is the second byte of a two-byte letter,
    // length drops to 236 and the whole letter goes.
    std::size_t length = longestBaseName;
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
    return name.substr(0, length);
}

// Creates a folder if missing and opens it without following a link in its place.
std::optional<FileDescriptor> openSubfolder(int parent, const char* name, int& errorNumber) {
    // EEXIST is accepted without looking at what exists; the open below decides, failing for a
    // plain file or a link.
    if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
        errorNumber = errno;
        return std::nullopt;
    }
    FileDescriptor fd(::openat(parent, name, folderFlags | O_NOFOLLOW));
    if (!fd) {
        errorNumber = errno;
        return std::nullopt;
    }
    return fd;
}

// An open Trash folder: where items go, where their info files go, and how their original
// paths are written (absolute for the home Trash, relative to the volume's top for another).
struct TrashFolder {
    // Used to build messages and returned paths; the file operations of a move go through the two
    // descriptors below.
    std::string path;
    std::string topdir; // empty for the home Trash
    FileDescriptor files;
    FileDescriptor info;
    // Device of the "files" folder, the target of the rename. It has to equal the source's device
    // before a move is tried.
    dev_t device = 0;
};

// Takes over the open Trash root, creates "files" and "info" in it where missing, and returns
// descriptors for both. With mustOwn both must belong to the current user, which a Trash on a
// shared volume cannot take for granted.
Expected<TrashFolder, TrashError> openTrashFolder(FileDescriptor root, std::string path, std::string topdir,
                                                  bool mustOwn) {
    TrashFolder folder;
    folder.path = std::move(path);
    folder.topdir = std::move(topdir);
    int error = 0;
    auto files = openSubfolder(root.get(), "files", error);
    if (!files) return unexpected(failure(error, "cannot open " + joinPath(folder.path, "files")));
    auto info = openSubfolder(root.get(), "info", error);
    if (!info) return unexpected(failure(error, "cannot open " + joinPath(folder.path, "info")));
    struct stat filesInfo {
    }, infoInfo{};
    // Examines the opened folders rather than their paths, so the owner and device belong to
    // exactly what the move will use.
    if (::fstat(files->get(), &filesInfo) != 0 || ::fstat(info->get(), &infoInfo) != 0) {
        return unexpected(failure(errno, "cannot examine " + folder.path));
    }
    if (mustOwn && (filesInfo.st_uid != ::getuid() || infoInfo.st_uid != ::getuid())) {
        return unexpected(TrashError{TrashErrorKind::crossDevice, "the Trash at " + folder.path + " is not ours"});
    }
    folder.files = std::move(*files);
    folder.info = std::move(*info);
    folder.device = filesInfo.st_dev;
    return folder;
}

// The device of the path, or of its nearest existing ancestor.
std::optional<dev_t> deviceOfNearest(std::string path) {
    // Lets moveSource learn which device a home Trash would be on before any folder is made. If
    // .local/share does not exist yet, the answer comes from .local or the home folder. Any stat
    // failure, not just a missing name, moves one level up.
    for (;;) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) return info.st_dev;
        if (path == "/" || path == ".") return std::nullopt;
        path = parentPath(path);
    }
}

Expected<TrashFolder, TrashError> openHomeTrash(const std::string& trash) {
    // Folders made for the home Trash are private.
    if (auto error = makeFolders(trash, 0700)) {
        return unexpected(failure(error.value(), "cannot create the Trash at " + trash));
    }
    // The home Trash may be a link the user set up on purpose: follow it.
    FileDescriptor root(::open(trash.c_str(), folderFlags));
    // folderFlags alone checks that the link leads to a folder. Where it leads may be another
    // device, which is why moveSource compares devices again after this call.
    if (!root) return unexpected(failure(errno, "cannot open the Trash at " + trash));
    return openTrashFolder(std::move(root), trash, {}, false);
}

// The top of the file system the folder lies on: the highest ancestor on the same device,
// stopping at a mount point (a bind mount keeps the device but renames cannot cross it).
std::string topDirectory(const std::string& folder, dev_t device, const std::vector<MountState>& mounts) {
    // Climbs from the folder while the parent is on the same device. With a volume mounted at
    // /mnt/usb, /mnt/usb/photos/2024 climbs to /mnt/usb and stops there, since that is in the
    // mount table. The device test ends the climb as well where the table does not list the
    // boundary.
    std::set<std::string> points;
    for (const auto& mount : mounts) points.insert(mount.mountPoint);
    std::string current = folder;
    while (current != "/" && !points.count(current)) {
        std::string up = parentPath(current);
        struct stat info {};
        if (::stat(up.c_str(), &info) != 0 || info.st_dev != device) break;
        current = up;
    }
    return current;
}

// $topdir/.Trash/$uid when the administrator provided a sticky $topdir/.Trash, else
// $topdir/.Trash-$uid. Nothing is ever followed through a link.
Expected<TrashFolder, TrashError> openVolumeTrash(const std::string& topdir, dev_t device) {
    std::string uid = std::to_string(::getuid());
    FileDescriptor top(::open(topdir.c_str(), folderFlags));
    // Failures here are reported as crossDevice, since for the caller they all mean that the
    // item's volume offers no Trash to use.
    if (!top) return unexpected(failure(TrashErrorKind::crossDevice, "cannot open the volume at " + topdir, errno));

    struct stat shared {};
    // The sticky bit matters because other users can write to the shared folder: without it they
    // could rename or delete this user's subfolder.
    if (::fstatat(top.get(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX)) {
        FileDescriptor sharedFd(::openat(top.get(), ".Trash", folderFlags | O_NOFOLLOW));
        int error = 0;
        std::optional<FileDescriptor> own;
        if (sharedFd) own = openSubfolder(sharedFd.get(), uid.c_str(), error);
        struct stat ownInfo {};
        // The subfolder may have existed before, so its owner and device are checked. Any failure
        // in this block falls through to the per-user folder below instead of ending the move.
        if (own && ::fstat(own->get(), &ownInfo) == 0 && ownInfo.st_uid == ::getuid() && ownInfo.st_dev == device) {
            auto folder = openTrashFolder(std::move(*own), joinPath(joinPath(topdir, ".Trash"), uid), topdir, true);
            if (folder && folder->device == device) return folder;
        }
    }

    std::string name = ".Trash-" + uid;
    std::string path = joinPath(topdir, name);
    int error = 0;
    auto own = openSubfolder(top.get(), name.c_str(), error);
    if (!own) {
        // ELOOP: a link stands where the Trash should be.
        return unexpected(failure(TrashErrorKind::crossDevice, "no usable Trash at " + path, error));
    }
    struct stat ownInfo {};
    if (::fstat(own->get(), &ownInfo) != 0)
        return unexpected(failure(TrashErrorKind::crossDevice, "cannot examine " + path, errno));
    if (ownInfo.st_uid != ::getuid()) {
        return unexpected(TrashError{TrashErrorKind::crossDevice, "the Trash at " + path + " belongs to another user"});
    }
    auto folder = openTrashFolder(std::move(*own), path, topdir, true);
    if (!folder) return folder;
    // "files" may be a mount of its own inside the Trash; a rename into it would then cross
    // devices.
    if (folder->device != device) {
        return unexpected(TrashError{TrashErrorKind::crossDevice, "the Trash at " + path + " is on another volume"});
    }
    return folder;
}

// Returns 0 or the errno. A write may take just part of the data, so the rest is offered again,
// and a call interrupted by a signal is repeated.
int writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// Replaces the reserved (empty) info file with its full contents in one rename, so a reader
// never sees half of it.
int writeInfo(int infoFolder, const std::string& infoName, std::string_view contents) {
    // Shared by all calls in the process, so threads writing at the same time get different
    // temporary names; the process id separates running programs.
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    FileDescriptor fd;
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        temporary = ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd.reset(::openat(infoFolder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        // Only a name already in use is worth another try. After 100 such names the function gives
        // up with EEXIST.
        if (!fd && errno != EEXIST) return errno;
    }
    if (!fd) return EEXIST;
    int error = writeAll(fd.get(), contents);
    // The contents must reach the disk before the rename makes them visible under the final name,
    // or a crash could leave an empty info file there.
    if (!error && ::fsync(fd.get()) != 0) error = errno;
    fd.reset();
    if (!error && ::renameat(infoFolder, temporary.c_str(), infoFolder, infoName.c_str()) != 0) error = errno;
    if (error) {
        ::unlinkat(infoFolder, temporary.c_str(), 0);
        return error;
    }
    ::fsync(infoFolder);
    return 0;
}

// Moves without replacing anything already at the destination.
int renameNoReplace(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
    // The kernel checks and renames in one step here, so no other program can take the name in
    // between.
    if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without RENAME_NOREPLACE: the name was checked free just before.
    struct stat info {};
    if (::fstatat(toFolder, to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return ::renameat(fromFolder, from.c_str(), toFolder, to.c_str()) == 0 ? 0 : errno;
}

struct Source {
    // Holds the open parent folder, so the rename starts from that folder even if its path is
    // renamed meanwhile.
    PinnedItem item; // item.path: absolute, parent folder resolved
    dev_t device = 0;
};

// The Trash never takes itself, its own folders, anything inside them or a folder that holds it.
std::optional<TrashError> refusal(const TrashFolder& trash, const Source& source) {
    auto files = identityOf(trash.files.get());
    auto info = identityOf(trash.info.get());
    // Comparing identities recognises the two folders even when the source path reaches them by
    // another route, such as a second mount of the same folder.
    bool own = (files && source.item.identity == *files) || (info && source.item.identity == *info);
    // Asks the system for the real path of the open folder, because the home Trash may be reached
    // through a link while the source path has its parent resolved. Compared unresolved, the two
    // could miss each other.
    std::string folder = pathOfDescriptor(trash.files.get()).value_or(joinPath(trash.path, "files"));
    folder = parentPath(folder);
    const std::string& original = source.item.path;
    // Both directions are needed. For a Trash at /home/u/.local/share/Trash the first test refuses
    // Trash/files/a, the second refuses /home/u/.local, which holds the Trash.
    if (own || isSameOrInside(original, folder) || isSameOrInside(folder, original)) {
        return TrashError{TrashErrorKind::other,
                          "cannot move " + original + " to the Trash: it is part of the Trash at " + folder};
    }
    return std::nullopt;
}

// Expects a Trash on the source's device and, when topdir is set, a source path below topdir.
// Returns the new path, or an error with the item left where it was.
Expected<std::string, TrashError> moveInto(TrashFolder& trash, Source& source) {
    if (auto refused = refusal(trash, source)) return unexpected(*refused);
    const std::string& original = source.item.path;
    std::string recorded = original;
    if (!trash.topdir.empty()) {
        // With topdir /mnt/usb, /mnt/usb/a/b is recorded as a/b, so the entry still makes sense
        // when the volume is mounted elsewhere. The root is a special case because its slash is
        // already the separator.
        recorded = trash.topdir == "/" ? original.substr(1) : original.substr(trash.topdir.size() + 1);
    }
    std::string contents =
        "[Trash Info]\nPath=" + encodeTrashPath(recorded) + "\nDeletionDate=" + localTimestamp() + "\n";
    std::string base = shortened(source.item.name);
    // Killed before the item moves, the info file stays behind: the note lets the next start
    // find it and remove it.
    TrashLedger::Note note;
    const int attempts = attemptsForTesting.load() > 0 ? attemptsForTesting.load() : mostAttempts;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        // The first try has no number, so the names run a.txt, a.txt.2, a.txt.3. The number goes
        // after the extension.
        std::string name = attempt == 1 ? base : base + "." + std::to_string(attempt);
        std::string infoName = name + std::string(infoSuffix);
        // A name seen taken is passed by without a write: the note is written only for a name
        // about to be reserved, so a Trash full of one name costs no write per name tried.
        struct stat seen {};
        if (::fstatat(trash.info.get(), infoName.c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0 ||
            ::fstatat(trash.files.get(), name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        note.record(joinPath(joinPath(trash.path, "info"), infoName), contents);
        // Creating the info file exclusively reserves the name against other programs.
        FileDescriptor reserved(
            ::openat(trash.info.get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!reserved) {
            // Another program reserved the name after the look above, so the next one is tried.
            if (errno == EEXIST) continue;
            return unexpected(failure(errno, "cannot write " + joinPath(joinPath(trash.path, "info"), infoName)));
        }
        // The file's existence is the reservation, so the descriptor is not needed: writeInfo
        // replaces the file by a rename instead of writing into it.
        reserved.reset();
        struct stat taken {};
        // The second look is needed because an item could have appeared in "files" between the
        // first look and the reservation.
        if (::fstatat(trash.files.get(), name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
            // An entry without info file: leave it and its name alone.
            ::unlinkat(trash.info.get(), infoName.c_str(), 0);
            continue;
        }
        if (int error = writeInfo(trash.info.get(), infoName, contents)) {
            ::unlinkat(trash.info.get(), infoName.c_str(), 0);
            return unexpected(failure(error, "cannot write " + joinPath(joinPath(trash.path, "info"), infoName)));
        }
        int error = 0;
        // Runs as late as possible, directly before the rename, so that an item swapped in under
        // the same name since it was pinned is not moved in its place.
        if (auto checked = recheck(source.item); !checked) {
            // ESTALE stands for a failed check that has no system error of its own and is turned
            // into the "changed" message below.
            error = checked.error().errorNumber ? checked.error().errorNumber : ESTALE;
        } else {
            error = renameNoReplace(source.item.parent.get(), source.item.name, trash.files.get(), name);
        }
        if (error == 0) {
            ::fsync(trash.files.get());
            return joinPath(joinPath(trash.path, "files"), name);
        }
        ::unlinkat(trash.info.get(), infoName.c_str(), 0);
        // The name in "files" was taken at the last moment. The reservation is already removed, so
        // the loop can go on with the next number.
        if (error == EEXIST) continue;
        if (error == ESTALE)
            return unexpected(TrashError{TrashErrorKind::other, original + " changed after it was checked"});
        return unexpected(failure(error, "cannot move " + original + " to the Trash"));
    }
    // The closing true sets noFreeName, which tells callers that emptying the Trash would help.
    return unexpected(TrashError{
        TrashErrorKind::other, "no free name in the Trash for " + original + "; emptying the Trash makes room", true});
}

// Removal kinds without a counterpart here become other. No system error is carried over, so
// errorNumber falls back to the value of the kind.
TrashError trashFailure(const RemovalError& error) {
    TrashErrorKind kind = TrashErrorKind::other;
    if (error.kind == RemovalErrorKind::missing)
        kind = TrashErrorKind::missing;
    else if (error.kind == RemovalErrorKind::permission)
        kind = TrashErrorKind::permission;
    return {kind, error.message};
}

Expected<Source, TrashError> openSource(const std::string& path) {
    // Without this, "photos/" would give an empty name after the last slash.
    std::string trimmed = withoutTrailingSlashes(path);
    if (trimmed.empty()) return unexpected(TrashError{TrashErrorKind::missing, "no path given"});
    if (trimmed == "/")
        return unexpected(TrashError{TrashErrorKind::other, "the root folder cannot be moved to the Trash"});
    auto slash = trimmed.rfind('/');
    std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    // These name a folder by its position and not by an entry in its parent, so there is no name
    // to rename.
    if (name == "." || name == "..") {
        return unexpected(TrashError{TrashErrorKind::other, "cannot move " + path + " to the Trash: not an item name"});
    }
    std::string absolute = trimmed;
    // front() is valid here because the empty path was refused above.
    if (absolute.front() != '/') {
        char here[PATH_MAX];
        if (!::getcwd(here, sizeof here)) return unexpected(failure(errno, "cannot find " + path));
        absolute = joinPath(here, trimmed);
    }
    auto pinned = pinPath(absolute);
    if (!pinned) return unexpected(trashFailure(pinned.error()));
    Source source;
    source.item = std::move(*pinned);
    struct stat folder {};
    if (::fstat(source.item.parent.get(), &folder) != 0) return unexpected(failure(errno, "cannot find " + path));
    // The rename happens in the parent folder's file system.
    source.device = folder.st_dev;
    return source;
}

Expected<Source, TrashError> sourceOf(const PinnedItem& item) {
    Source source;
    // Duplicates the descriptor so that the Source owns its own and the caller's item stays usable
    // after the move.
    source.item.parent.reset(::fcntl(item.parent.get(), F_DUPFD_CLOEXEC, 0));
    if (!source.item.parent) return unexpected(failure(errno, "cannot find " + item.path));
    source.item.name = item.name;
    source.item.path = item.path;
    // The identity is copied, not read anew: recheck then compares against the item that was
    // found, not whatever has the name now.
    source.item.identity = item.identity;
    struct stat folder {};
    if (::fstat(source.item.parent.get(), &folder) != 0) return unexpected(failure(errno, "cannot find " + item.path));
    source.device = folder.st_dev;
    return source;
}

// Defined further down, after the public overloads that call it.
Expected<std::string, TrashError> moveSource(Source& source);

// Reads "Path=" and "DeletionDate=" of the "[Trash Info]" group.
void readInfo(const std::string& file, TrashEntry& entry) {
    // Reads at most 64 KiB. On failure both fields stay empty, which trashEntries passes on as an
    // entry of unknown origin.
    auto text = readOutsideFile(file, 64 * 1024);
    if (!text) return;
    std::istringstream in(*text);
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            // A later group header switches reading off again, so a Path= line in another group is
            // ignored.
            inGroup = line == "[Trash Info]";
            continue;
        }
        if (!inGroup) continue;
        // The first value that is not empty wins; later duplicates are skipped. The offsets 5 and
        // 13 are the lengths of "Path=" and "DeletionDate=".
        if (line.rfind("Path=", 0) == 0 && entry.originalPath.empty()) {
            entry.originalPath = decodeTrashPath(std::string_view(line).substr(5));
        } else if (line.rfind("DeletionDate=", 0) == 0 && entry.deletionDate.empty()) {
            entry.deletionDate = line.substr(13);
        }
    }
}

Expected<std::vector<std::string>, TrashError> listNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* listing = openFolderLeavingAccessTime(folder);
    if (!listing) {
        // A missing folder is an empty Trash, not an error, since the folders are created on the
        // first move.
        if (errno == ENOENT) return names;
        return unexpected(failure(errno, "cannot list " + folder));
    }
    // readdir returns null both at the end and on an error, and just errno tells them apart. It is
    // cleared again after each name because work in the loop may change it.
    errno = 0;
    while (dirent* entry = ::readdir(listing)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
        errno = 0;
    }
    // Saved before closedir, which may overwrite it.
    int error = errno;
    ::closedir(listing);
    if (error) return unexpected(failure(error, "cannot list " + folder));
    return names;
}

} // namespace

std::string_view rawValue(TrashErrorKind kind) { return enumName(kindNames, kind); }

void setTrashNameAttemptsForTesting(int attempts) { attemptsForTesting.store(std::max(attempts, 0)); }

int errorNumber(TrashErrorKind kind) {
    switch (kind) {
    case TrashErrorKind::missing:
        return ENOENT;
    case TrashErrorKind::permission:
        return EACCES;
    case TrashErrorKind::crossDevice:
        return EXDEV;
    case TrashErrorKind::other:
        break;
    }
    return EIO;
}

int errorNumber(const TrashError& error) {
    return error.systemError != 0 ? error.systemError : errorNumber(error.kind);
}

std::string homeTrashPath() {
    // The variable must be non-empty for front() to be valid, and a relative path is ignored in
    // favour of the home folder.
    if (auto data = envNonEmpty("XDG_DATA_HOME"); data && data->front() == '/') {
        return joinPath(withoutTrailingSlashes(*data), "Trash");
    }
    return joinPath(userHomeFolder(), ".local/share/Trash");
}

std::string encodeTrashPath(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    static constexpr std::string_view kept = "-_.!~*'()/";
    std::string text;
    text.reserve(path.size());
    for (char c : path) {
        // Where char is signed, a byte above 127 would be negative and give a negative index into
        // hex after the shift.
        auto byte = static_cast<unsigned char>(c);
        bool alphanumeric =
            (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
        if (alphanumeric || kept.find(c) != std::string_view::npos) {
            text.push_back(c);
        } else {
            text.push_back('%');
            // The high four bits come first: a space is byte 32, where 32 >> 4 is 2 and 32 & 15 is
            // 0, giving %20. A two-byte UTF-8 letter becomes two escapes.
            text.push_back(hex[byte >> 4]);
            text.push_back(hex[byte & 0xF]);
        }
    }
    return text;
}

std::string decodeTrashPath(std::string_view text) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        // Marks a character that is no hex digit, which leaves the escape undecoded.
        return -1;
    };
    std::string path;
    path.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the percent sign, so a trailing "%4" is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = digit(text[i + 1]), low = digit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // For %2F this is 2 * 16 + 15 = 47, the slash. The loop adds one more to i, so the
                // three characters are consumed together.
                path.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        path.push_back(text[i]);
    }
    return path;
}

Expected<std::string, TrashError> moveToTrash(const std::string& path) {
    auto source = openSource(path);
    if (!source) return unexpected(source.error());
    return moveSource(*source);
}

Expected<std::string, TrashError> moveToTrash(const PinnedItem& item) {
    auto source = sourceOf(item);
    if (!source) return unexpected(source.error());
    return moveSource(*source);
}

namespace {

// Whether the file system of an open descriptor says it is mounted read-only.
bool readOnlyFileSystem(int fd) {
    // A failed query counts as not read-only; the rename itself then reports whatever is wrong.
    struct statvfs facts {};
    return ::fstatvfs(fd, &facts) == 0 && (facts.f_flag & ST_RDONLY) != 0;
}

// A mount point never moves (the rename says only "busy"), and nothing moves off a read-only file
// system: said before anything is written, with the system error that names the cause.
std::optional<TrashError> mountRefusal(const Source& source, const std::vector<MountState>& mounts) {
    const std::string& path = source.item.path;
    const PathMount item = mountOf(path, mounts);
    // The table, not a device number, tells a mount point: a btrfs subvolume has a device of its
    // own and still moves.
    if (item.mountPoint) {
        bool readOnly = item.readOnly;
        // O_PATH needs no read permission on the folder. If the mount point is a file the open
        // fails, and the table alone decides.
        FileDescriptor mounted(::openat(source.item.parent.get(), source.item.name.c_str(),
                                        O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (mounted && readOnlyFileSystem(mounted.get())) readOnly = true;
        if (readOnly) return failure(EROFS, "cannot move " + path + " to the Trash: it is a read-only mount point");
        return failure(EBUSY, "cannot move " + path + " to the Trash: it is a mount point");
    }
    // The parent's mount counts, because the rename takes the entry out of that folder.
    if (mountOf(parentPath(path), mounts).readOnly || readOnlyFileSystem(source.item.parent.get()))
        return failure(EROFS, "cannot move " + path + " to the Trash: its drive is read-only");
    return std::nullopt;
}

// Tries the home Trash first when it shares the source's device, else the Trash at the top of the
// volume. The checks of the fence and the mounts come before any Trash folder is created.
Expected<std::string, TrashError> moveSource(Source& pinned) {
    Source* source = &pinned;
    auto fenced = writeFence();
    if (!fenceAdmits(source->item.parent.get(), source->item.path)) {
        return unexpected(TrashError{TrashErrorKind::permission,
                                     "cannot move " + source->item.path + " to the Trash: outside the fixture home"});
    }
    // One look at the mount table serves the whole move (and, under a held table, the whole run).
    const auto table = currentMountStates();
    const std::vector<MountState>& mounts = *table;
    if (auto refused = mountRefusal(*source, mounts)) return unexpected(std::move(*refused));

    std::string home = homeTrashPath();
    // Compared before openHomeTrash, which creates folders: an item on another volume must not
    // cause a home Trash to be made.
    if (deviceOfNearest(home) == source->device) {
        auto trash = openHomeTrash(home);
        // Repeated on the opened "files" folder, since a link may have led to another device. If
        // the devices differ, the volume's Trash is tried below.
        if (trash && trash->device == source->device) {
            auto moved = moveInto(*trash, *source);
            // A bind mount shares the device yet refuses the rename: try the volume's Trash.
            if (moved || moved.error().kind != TrashErrorKind::crossDevice) return moved;
        } else if (!trash) {
            // A home Trash on the right device that cannot be opened ends the move; the volume's
            // Trash does not stand in for it.
            return unexpected(trash.error());
        }
    }

    // Starts at the parent, because source->device is the parent's device.
    std::string topdir = topDirectory(parentPath(source->item.path), source->device, mounts);
    // The Trash would be created at topdir, so with a fence in force topdir itself has to lie
    // inside it.
    if (fenced && !isSameOrInside(topdir, *fenced)) {
        return unexpected(
            TrashError{TrashErrorKind::crossDevice,
                       "cannot move " + source->item.path + " to the Trash: no Trash inside the fixture home"});
    }
    auto trash = openVolumeTrash(topdir, source->device);
    if (!trash) {
        // The system's error stays: a drive that refuses the Trash folder as read-only says so.
        return unexpected(TrashError{TrashErrorKind::crossDevice,
                                     "cannot move " + source->item.path + " to the Trash: " + trash.error().message,
                                     false, trash.error().systemError});
    }
    auto moved = moveInto(*trash, *source);
    if (!moved && moved.error().kind == TrashErrorKind::crossDevice) {
        return unexpected(TrashError{TrashErrorKind::crossDevice, moved.error().message});
    }
    return moved;
}

} // namespace

Expected<std::vector<TrashEntry>, TrashError> trashEntries(const std::string& trash) {
    std::string files = joinPath(trash, "files");
    auto names = listNames(files);
    if (!names) return unexpected(names.error());
    std::vector<TrashEntry> entries;
    entries.reserve(names->size());
    // The list follows "files", so an item without an info file still appears, with empty origin
    // and date, and an info file without an item does not.
    for (auto& name : *names) {
        TrashEntry entry;
        entry.name = name;
        entry.path = joinPath(files, name);
        readInfo(joinPath(joinPath(trash, "info"), name + std::string(infoSuffix)), entry);
        entries.push_back(std::move(entry));
    }
    return entries;
}

TrashContents trashContents(const std::string& trash) {
    auto entries = trashEntries(trash);
    if (!entries) return {0, 0, false};
    TrashContents contents;
    contents.count = static_cast<std::int64_t>(entries->size());
    // The size is measured anew for each entry on every call, so the cost grows with what the
    // Trash holds.
    for (auto& entry : *entries) contents.bytes += allocatedSize(entry.path);
    return contents;
}

std::optional<std::string> trashInfoPathFor(const std::string& entryPath) {
    std::string_view path = trimmedTrailingSlashes(entryPath);
    auto slash = path.rfind('/');
    // slash == 0 means an entry directly under the root, which has no "files" folder above it.
    if (slash == std::string_view::npos || slash == 0) return std::nullopt;
    std::string_view name = path.substr(slash + 1);
    std::string_view folder = path.substr(0, slash);
    auto folderSlash = folder.rfind('/');
    // The parent's name must be exactly "files": /t/files/a.txt gives /t/info/a.txt.trashinfo,
    // while /t/files/sub/a.txt gives nothing because its parent is sub.
    if (folderSlash == std::string_view::npos || folder.substr(folderSlash + 1) != "files") return std::nullopt;
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    std::string info = joinPath(std::string(folder.substr(0, folderSlash)), "info");
    struct stat status {};
    // lstat does not follow a link, so an "info" that is a link gives no path. The info file
    // itself need not exist.
    if (::lstat(info.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
    return joinPath(info, std::string(name) + std::string(infoSuffix));
}

Expected<EmptiedTrash, TrashError> emptyTrash(const std::string& trash, std::stop_token stop,
                                              const RemovalProgress& progress) {
    auto entries = trashEntries(trash);
    if (!entries) return unexpected(entries.error());
    EmptiedTrash result;
    // Every entry is removed relative to the one open "files" folder, whatever its path does meanwhile.
    auto files = PinnedFolder::open(joinPath(trash, "files"));
    if (!files) {
        // A Trash whose "files" folder is missing is already empty, so this counts as success.
        if (entries->empty()) return result;
        return unexpected(trashFailure(files.error()));
    }
    // If "info" is missing or a link, the entries are still removed and no info file is touched.
    FileDescriptor info(::open(joinPath(trash, "info").c_str(), folderFlags | O_NOFOLLOW));
    // Items removed by the entries already finished. Each removal counts from zero, so this is
    // added to keep the reported progress rising across entries: 40 done and 3 in the current one
    // reports 43.
    std::int64_t before = 0;
    for (auto& entry : *entries) {
        if (stop.stop_requested()) {
            result.stopped = true;
            break;
        }
        auto item = files->find(joinPath(files->path(), entry.name));
        if (!item) {
            // An entry that vanished since the listing is already gone and is not a failure.
            if (item.error().kind != RemovalErrorKind::missing)
                result.failures.push_back({entry.path, item.error().message});
            continue;
        }
        // Measured before the removal, as nothing is left to measure afterwards, and added to
        // freed only once the whole entry is gone.
        std::int64_t bytes = allocatedSize(entry.path);
        auto removed = removePermanently(*item, stop, [&](std::int64_t count) {
            if (progress) progress(before + count);
        });
        if (!removed) {
            if (removed.error().kind == RemovalErrorKind::stopped) {
                // Half an entry stays with its info file: the Trash still lists and restores it.
                result.stopped = true;
                break;
            }
            result.failures.push_back({entry.path, removed.error().message});
            continue;
        }
        before += removed->removed;
        result.freed += bytes;
        ++result.removed;
        // Only the info files of removed entries: another program may be writing a new one.
        if (info) ::unlinkat(info.get(), (entry.name + std::string(infoSuffix)).c_str(), 0);
    }
    // Reports the total of the completed entries, also after a stop.
    if (progress) progress(before);
    return result;
}

} // namespace daziru::platform
