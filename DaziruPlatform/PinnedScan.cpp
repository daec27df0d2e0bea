/*
 * Ties an item to its scan by path and identity, and gets back to it later through descriptors.
 * recordScanned notes the root and the item; reachScanned opens that root anew, holds both against
 * the notes and gives a pinned item, which openPinned can open. No descriptor is kept between
 * recording and reaching, so a long list of items holds no files open. The atomic write stands
 * apart and works in any open folder.
 */
#include "DaziruPlatform/PinnedScan.h"

#include "DaziruPlatform/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace daziru::platform {

std::optional<ScannedItem> recordScanned(const std::string& root, const std::string& path) {
    auto folder = PinnedFolder::open(root);
    if (!folder) return std::nullopt;
    // The item's path as it lies below the folder the scan saw: relative to the root as given,
    // so a root reached through a link still holds its items.
    std::string clean = withoutTrailingSlashes(path);
    std::string given = withoutTrailingSlashes(root);
    std::string prefix = given == "/" ? "/" : given + "/";
    if (clean.size() <= prefix.size() || !clean.starts_with(prefix)) return std::nullopt;
    // With a root "/link" that leads to "/real", "/link/a" is looked up as "/real/a", because
    // find() accepts only paths below the folder's canonical path.
    auto item = folder->find(joinPath(folder->path(), clean.substr(prefix.size())));
    if (!item) return std::nullopt;
    // The record keeps the paths as given but without trailing slashes, which the prefix test in
    // reachScanned relies on.
    return ScannedItem{given, folder->identity(), clean, item->identity};
}

Expected<PinnedItem, RemovalError> reachScanned(const ScannedItem& scanned) {
    auto folder = PinnedFolder::open(scanned.root, scanned.rootIdentity);
    if (!folder) return unexpected(std::move(folder.error()));
    std::string prefix = scanned.root == "/" ? "/" : scanned.root + "/";
    if (scanned.path.size() <= prefix.size() || !scanned.path.starts_with(prefix)) {
        return unexpected(
            RemovalError{RemovalErrorKind::outsideRoot, 0, scanned.path + " does not lie inside " + scanned.root});
    }
    auto item = folder->find(joinPath(folder->path(), scanned.path.substr(prefix.size())), scanned.identity);
    if (!item) return unexpected(std::move(item.error()));
    item->path = scanned.path;
    return item;
}

Expected<FileDescriptor, RemovalError> openPinned(const PinnedItem& item, int flags) {
    FileDescriptor fd(::openat(item.parent.get(), item.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        int error = errno;
        if (error == ELOOP)
            return unexpected(RemovalError{RemovalErrorKind::itemChanged, error, item.path + " is a link"});
        return unexpected(removalError(error, "cannot open " + item.path));
    }
    // The name may have passed to another file since the item was pinned, so the opened file
    // itself is checked. A failed fstat gives no identity and counts as a mismatch.
    if (identityOf(fd.get()) != std::optional(item.identity)) {
        return unexpected(
            RemovalError{RemovalErrorKind::itemChanged, 0, item.path + " is no longer the item that was scanned"});
    }
    return fd;
}

std::error_code writeFileAtomicallyAt(int folder, const std::string& name, std::string_view contents, unsigned mode) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return std::make_error_code(std::errc::invalid_argument);
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    FileDescriptor fd;
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        // Cutting the name at 200 bytes keeps the temporary one to at most 1 + 200 + 5 + 10 + 1 +
        // 10 = 227 bytes, under the usual limit of 255.
        temporary = "." + name.substr(0, 200) + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd.reset(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(mode)));
        // Only a name already taken is worth another try, with the next counter value.
        if (!fd && errno != EEXIST) return {errno, std::generic_category()};
    }
    if (!fd) return std::make_error_code(std::errc::file_exists);

    int error = 0;
    for (std::string_view left = contents; !left.empty() && !error;) {
        ssize_t written = ::write(fd.get(), left.data(), left.size());
        if (written < 0) {
            if (errno != EINTR) error = errno;
            continue;
        }
        left.remove_prefix(static_cast<std::size_t>(written));
    }
    // The data must reach the disk before the rename, or a crash could leave the name on an
    // incomplete file.
    if (!error && ::fsync(fd.get()) != 0) error = errno;
    fd.reset();
    if (!error && ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) error = errno;
    if (error) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return {error, std::generic_category()};
    }
    // The folder may be open for paths only, which cannot be flushed: flush a readable copy.
    FileDescriptor readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable) ::fsync(readable.get());
    return {};
}

} // namespace daziru::platform
