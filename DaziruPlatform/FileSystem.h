#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>

namespace daziru::platform {

// Owns one open file descriptor and closes it at the end.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// The canonical absolute path (realpath(3): links, "." and ".." resolved), or nothing when some
// component does not exist or cannot be searched.
std::optional<std::string> realPath(const std::string& path);

// Whether anything exists at the path, a dangling symbolic link included (lstat).
bool existsNoFollow(const std::string& path);

// Whether the system refused access: EACCES or EPERM.
bool isPermissionError(int errorNumber);
bool isPermissionError(const std::error_code& error);

// Bytes so far, reported while a folder tree is measured, from the measuring thread.
using SizeProgress = std::function<void(std::int64_t bytes)>;

// The bytes an item occupies on disk (st_blocks x 512). Symbolic links are never followed and
// count 0; folders themselves count 0, their contents are added up; a file with several hard
// links is counted once per call. A missing item is 0. Folders below that cannot be listed, and
// entries that cannot be examined, are skipped and set `unreadable` (an item that vanished
// while being measured does not). Progress is reported after each folder; when `stop` is
// requested the walk ends early with the bytes counted so far.
std::int64_t allocatedSize(const std::string& path, bool* unreadable = nullptr);
std::int64_t allocatedSize(const std::string& path, bool* unreadable, const SizeProgress& progress,
                           std::stop_token stop = {});

// Removes an item permanently, a folder with everything below it; links are removed, never
// followed. Folders of ours that forbid writing (read-only caches) are made writable first.
// Stops at the first failure and returns its error; a missing item is no error.
std::error_code removeTree(const std::string& path);

// The text of an errno value ("Permission denied").
std::string errnoText(int errorNumber);

} // namespace daziru::platform
