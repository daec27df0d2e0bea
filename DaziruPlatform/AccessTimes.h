#pragma once

#include <dirent.h>

#include <functional>
#include <string>

namespace daziru::platform {

// Scans judge files by their last use, and on Linux the access time is that date, so the scans'
// own reads must not move it. A file is opened with O_NOATIME where the kernel allows that (the
// caller owns the file or may act as its owner). Where it does not (another user's file), the
// read waits until no scan is still taking the dates it relies on.

// Opens `path` with `flags` (O_RDONLY and the like) keeping its access time as described; the
// descriptor, or -1 with errno set.
int openKeepingAccessTime(const std::string& path, int flags);
// The same for `name` in the open folder `folder` (or AT_FDCWD).
int openKeepingAccessTime(int folder, const char* name, int flags);

// For reads that must not wait: O_NOATIME where the kernel allows it, else a plain open. Setting
// an access time back needs the same ownership as O_NOATIME, so another user's file read here
// keeps the time its own mount rules give it.
int openLeavingAccessTime(const std::string& path, int flags);
// The same for `name` in the open folder `folder` (or AT_FDCWD).
int openLeavingAccessTime(int folder, const char* name, int flags);

// A folder opened for listing in the same way: reading a folder's entries moves its access time
// as reading a file does. A final link is followed unless `followFinalLink` is false. Null with
// errno set; closed with closedir.
DIR* openFolderLeavingAccessTime(const std::string& path, bool followFinalLink = true);
DIR* openFolderLeavingAccessTime(int folder, const char* name);

// Held by a scan from before anything reads its files until it has taken the last-used dates it
// relies on; while any is held, a read that cannot keep an access time waits. Process-wide.
// Called around such a wait, so a pool of worker threads can lend the waiting thread's place to
// the work that ends the wait (else a small pool could fill up with waiters). Set once at start.
void aroundAccessTimeWaits(std::function<void()> beforeWait, std::function<void()> afterWait);

class AccessTimesPending {
public:
    AccessTimesPending();
    ~AccessTimesPending();
    AccessTimesPending(const AccessTimesPending&) = delete;
    AccessTimesPending& operator=(const AccessTimesPending&) = delete;
};

} // namespace daziru::platform
