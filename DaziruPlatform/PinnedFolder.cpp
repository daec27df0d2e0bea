/*
 * Holds folders by open descriptor and compares items by device, inode and kind, so a removal acts
 * on what was examined and not on whatever its path leads to later. A scanned folder goes through
 * open and then find, a lone path through pinPath; both give an item whose parent stays open.
 * recheck looks at that item once more and belongs directly before the act. The descriptors are
 * O_PATH, enough for examining entries relative to them but not for reading or flushing. The test
 * hook is the only state shared between calls, guarded by its mutex.
 */
#include "DaziruPlatform/PinnedFolder.h"

#include "DaziruPlatform/FileTime.h"
#include "DaziruPlatform/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <linux/openat2.h>
#include <mutex>

namespace daziru::platform {

namespace {

// O_PATH with O_NOFOLLOW alone would open a link itself; O_DIRECTORY makes that fail with ENOTDIR,
// which find() reads as a changed folder.
constexpr int pathFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Only the file type bits of the mode count, so a chmod leaves the identity as it was, while a
// folder that took over a file's inode number does not match.
FileIdentity identityFrom(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint32_t>(info.st_mode & S_IFMT)};
}

FileData dataFrom(const struct stat& info) {
    return {static_cast<std::int64_t>(info.st_size), fileTimeSeconds(info.st_mtim)};
}

struct Hook {
    std::mutex mutex;
    RemovalHook hook;
};

// The state is made on first use and never destroyed, so it can still be reached while static
// objects are torn down at exit.
Hook& hook() {
    static auto* state = new Hook;
    return *state;
}

// Opens a relative path of folders below `root` without following any link.
int openBeneath(int root, const std::string& relative) {
    // An empty path means the item lies directly in root; opening "." gives a descriptor of its
    // own, which can be closed without closing root.
    if (relative.empty()) return ::openat(root, ".", pathFlags);
#ifdef SYS_openat2
    open_how how{};
    how.flags = pathFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = ::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // These errors lead to the walk below: the kernel lacks the call (ENOSYS), a system call
    // filter may forbid it (EPERM), or a rename raced with the lookup (EAGAIN). Any other error is
    // the answer itself.
    if (errno != ENOSYS && errno != EPERM && errno != EAGAIN) return -1;
#endif
    FileDescriptor current(::openat(root, ".", pathFlags));
    std::size_t start = 0;
    while (current && start < relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        std::string component = relative.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") continue;
        // A step up is refused with EXDEV, the error openat2 gives for a path that leaves root.
        if (component == "..") {
            errno = EXDEV;
            return -1;
        }
        // The next folder is opened before reset() closes the current one, so the descriptor it
        // starts from is still valid.
        current.reset(::openat(current.get(), component.c_str(), pathFlags));
    }
    return current ? current.release() : -1;
}

} // namespace

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return identityFrom(info);
}

std::optional<FileIdentity> identityFollowing(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
    return identityFrom(info);
}

std::optional<FileIdentity> identityOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return identityFrom(info);
}

RemovalError removalError(int errorNumber, const std::string& what) {
    RemovalErrorKind kind = RemovalErrorKind::other;
    if (errorNumber == ENOENT || errorNumber == ENOTDIR)
        kind = RemovalErrorKind::missing;
    else if (isPermissionError(errorNumber))
        kind = RemovalErrorKind::permission;
    else if (errorNumber == EXDEV)
        kind = RemovalErrorKind::crossDevice;
    else if (errorNumber == ECANCELED)
        kind = RemovalErrorKind::stopped;
    else if (errorNumber == ELOOP)
        kind = RemovalErrorKind::itemChanged;
    return {kind, errorNumber, what + ": " + errnoText(errorNumber)};
}

std::optional<std::string> pathOfDescriptor(int fd) {
    char buffer[4096];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    // readlink does not say when it cut the text, so a full buffer counts as a failure. Targets
    // such as "pipe:[5]" do not begin with a slash and are no paths.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer || buffer[0] != '/') return std::nullopt;
    std::string path(buffer, static_cast<std::size_t>(length));
    // A folder that was removed meanwhile has no path any more.
    if (path.ends_with(" (deleted)")) return std::nullopt;
    return path;
}

Expected<PinnedFolder, RemovalError> PinnedFolder::open(const std::string& path,
                                                        const std::optional<FileIdentity>& expected) {
    PinnedFolder folder;
    if (path.empty() || path.front() != '/') {
        return unexpected(RemovalError{RemovalErrorKind::other, EINVAL, "not an absolute path: " + path});
    }
    folder.fd_.reset(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.fd_) {
        auto error = removalError(errno, "cannot open " + path);
        // With an expected identity the folder was there during the scan, so its absence is a
        // change of the root and not a missing item.
        if (expected && error.kind == RemovalErrorKind::missing) error.kind = RemovalErrorKind::rootChanged;
        return unexpected(std::move(error));
    }
    // The identity is read from the descriptor and not from the path, so nothing can be swapped in
    // between the open and the check.
    auto identity = identityOf(folder.fd_.get());
    if (!identity) return unexpected(removalError(errno, "cannot examine " + path));
    if (expected && *identity != *expected) {
        return unexpected(
            RemovalError{RemovalErrorKind::rootChanged, 0, path + " is no longer the folder that was scanned"});
    }
    folder.identity_ = *identity;
    // After a followed link this differs from the given path, and find() accepts only paths below
    // this one.
    folder.path_ = pathOfDescriptor(folder.fd_.get()).value_or(withoutTrailingSlashes(path));
    return folder;
}

Expected<PinnedItem, RemovalError> PinnedFolder::find(std::string_view rawPath,
                                                      const std::optional<FileIdentity>& expected,
                                                      const std::optional<FileData>& data) const {
    std::string path = withoutTrailingSlashes(rawPath);
    // The slash in the prefix keeps "/data2/x" out of "/data". For "/data/a/b" the rest is "a/b",
    // split into the folder "a" and the name "b".
    std::string prefix = path_ == "/" ? "/" : path_ + "/";
    if (path.size() <= prefix.size() || !path.starts_with(prefix)) {
        return unexpected(RemovalError{RemovalErrorKind::outsideRoot, 0, path + " does not lie inside " + path_});
    }
    std::string relative = path.substr(prefix.size());
    auto slash = relative.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : relative.substr(0, slash);
    PinnedItem item;
    item.name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    item.path = joinPath(path_, relative);
    if (item.name.empty() || item.name == "." || item.name == "..") {
        return unexpected(RemovalError{RemovalErrorKind::outsideRoot, 0, path + " names no item"});
    }
    // ".." is looked for as a whole component, so a folder called "..x" passes.
    for (std::size_t start = 0; start < folder.size();) {
        std::size_t end = folder.find('/', start);
        if (end == std::string::npos) end = folder.size();
        if (folder.compare(start, end - start, "..") == 0) {
            return unexpected(RemovalError{RemovalErrorKind::outsideRoot, 0, path + " leads out of " + path_});
        }
        start = end + 1;
    }
    item.parent.reset(openBeneath(fd_.get(), folder));
    if (!item.parent) {
        int error = errno;
        // Here these errors mean that something else stands where a folder was, so they are
        // reported as a change; removalError would call ENOTDIR missing and EXDEV crossDevice.
        if (error == ELOOP || error == EXDEV || error == ENOTDIR) {
            return unexpected(
                RemovalError{RemovalErrorKind::itemChanged, error,
                             "a folder on the way to " + path + " is no longer the one that was scanned"});
        }
        return unexpected(removalError(error, "cannot open the folder of " + path));
    }
    struct stat info {};
    if (::fstatat(item.parent.get(), item.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return unexpected(removalError(errno, "cannot find " + path));
    }
    item.identity = identityFrom(info);
    if (expected && item.identity != *expected) {
        return unexpected(
            RemovalError{RemovalErrorKind::itemChanged, 0, path + " is no longer the item that was scanned"});
    }
    if (data && dataFrom(info) != *data) {
        return unexpected(RemovalError{RemovalErrorKind::itemChanged, 0, path + " has been written since the scan"});
    }
    item.data = data;
    return item;
}

Expected<PinnedItem, RemovalError> pinPath(const std::string& rawPath) {
    std::string path = withoutTrailingSlashes(rawPath);
    if (path.empty() || path.front() != '/') {
        return unexpected(RemovalError{RemovalErrorKind::other, EINVAL, "not an absolute path: " + rawPath});
    }
    auto slash = path.rfind('/');
    PinnedItem item;
    item.name = path.substr(slash + 1);
    // "/" trims to itself and leaves an empty name, so the root is refused here.
    if (item.name.empty() || item.name == "." || item.name == "..") {
        return unexpected(RemovalError{RemovalErrorKind::refused, EINVAL, "names no item: " + rawPath});
    }
    std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    item.parent.reset(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!item.parent) return unexpected(removalError(errno, "cannot find " + path));
    item.path = joinPath(pathOfDescriptor(item.parent.get()).value_or(parent), item.name);
    struct stat info {};
    if (::fstatat(item.parent.get(), item.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return unexpected(removalError(errno, "cannot find " + path));
    }
    item.identity = identityFrom(info);
    return item;
}

Expected<FileIdentity, RemovalError> recheck(const PinnedItem& item) {
    struct stat info {};
    if (::fstatat(item.parent.get(), item.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return unexpected(removalError(errno, "cannot find " + item.path));
    }
    if (identityFrom(info) != item.identity) {
        return unexpected(RemovalError{RemovalErrorKind::itemChanged, 0, item.path + " changed after it was checked"});
    }
    if (item.data && dataFrom(info) != *item.data) {
        return unexpected(
            RemovalError{RemovalErrorKind::itemChanged, 0, item.path + " was written after it was checked"});
    }
    RemovalHook current;
    {
        // The hook is copied under the lock and called without it, so it may call
        // setRemovalHookForTesting itself without a deadlock.
        std::lock_guard lock(hook().mutex);
        current = hook().hook;
    }
    if (current) current(item);
    return item.identity;
}

void setRemovalHookForTesting(RemovalHook hook_) {
    std::lock_guard lock(hook().mutex);
    hook().hook = std::move(hook_);
}

} // namespace daziru::platform
