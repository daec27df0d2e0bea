/*
 * Opens files and folders with O_NOATIME first and falls back to a plain open when the kernel
 * refuses that with EPERM. The keeping variants wait before the fallback while any
 * AccessTimesPending object exists; the leaving variants go ahead at once. The objects' count, the
 * wait hooks and the mutex guarding them live in one process-wide state.
 */
#include "DaziruPlatform/AccessTimes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>

namespace daziru::platform {

namespace {

struct Pending {
    std::mutex mutex;
    std::condition_variable settled;
    int count = 0;
    std::function<void()> beforeWait;
    std::function<void()> afterWait;
};

Pending& pending() {
    // Never deleted, so threads and static destructors still running at exit can use it.
    static auto* state = new Pending;
    return *state;
}

} // namespace

int openKeepingAccessTime(const std::string& path, int flags) {
    return openKeepingAccessTime(AT_FDCWD, path.c_str(), flags);
}

int openKeepingAccessTime(int folder, const char* name, int flags) {
    int fd = ::openat(folder, name, flags | O_NOATIME);
    // Other errors, such as a missing file, go straight back with errno intact.
    if (fd >= 0 || errno != EPERM) return fd;
    Pending& state = pending();
    std::unique_lock lock(state.mutex);
    if (state.count > 0) {
        // The hooks are copied under the lock but called without it, since one that creates or
        // releases an AccessTimesPending would otherwise deadlock.
        auto before = state.beforeWait;
        auto after = state.afterWait;
        lock.unlock();
        if (before) before();
        lock.lock();
        // If the count reached 0 while the lock was free, this returns at once.
        state.settled.wait(lock, [&] { return state.count == 0; });
        lock.unlock();
        if (after) after();
    } else {
        lock.unlock();
    }
    return ::openat(folder, name, flags);
}

int openLeavingAccessTime(const std::string& path, int flags) {
    return openLeavingAccessTime(AT_FDCWD, path.c_str(), flags);
}

int openLeavingAccessTime(int folder, const char* name, int flags) {
    int fd = ::openat(folder, name, flags | O_NOATIME);
    if (fd >= 0 || errno != EPERM) return fd;
    return ::openat(folder, name, flags);
}

namespace {

// Takes over fd: closedir later closes it, or it is closed here on failure, with errno saved
// because close may change it.
DIR* folderListing(int fd) {
    if (fd < 0) return nullptr;
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        int error = errno;
        ::close(fd);
        errno = error;
    }
    return folder;
}

} // namespace

DIR* openFolderLeavingAccessTime(const std::string& path, bool followFinalLink) {
    return folderListing(openLeavingAccessTime(
        AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followFinalLink ? 0 : O_NOFOLLOW)));
}

DIR* openFolderLeavingAccessTime(int folder, const char* name) {
    return folderListing(openLeavingAccessTime(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

void aroundAccessTimeWaits(std::function<void()> beforeWait, std::function<void()> afterWait) {
    Pending& state = pending();
    std::lock_guard lock(state.mutex);
    state.beforeWait = std::move(beforeWait);
    state.afterWait = std::move(afterWait);
}

AccessTimesPending::AccessTimesPending() {
    Pending& state = pending();
    std::lock_guard lock(state.mutex);
    ++state.count;
}

AccessTimesPending::~AccessTimesPending() {
    Pending& state = pending();
    {
        std::lock_guard lock(state.mutex);
        --state.count;
    }
    // Wakes every waiter; each checks the count again and sleeps on if other holders remain.
    state.settled.notify_all();
}

} // namespace daziru::platform
