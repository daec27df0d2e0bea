#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>

struct stat;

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

// Hands `visit` the status of every entry below a folder that is neither a folder nor a symbolic
// link, walked as allocatedSize walks: links never followed, folders opened without moving their
// access times, what cannot be listed or examined skipped. A hard-linked file comes once per
// name. Nothing for a path that is not a folder.
void forEachFileBelow(const std::string& folder, const std::function<void(const struct stat&)>& visit);

// Removes an item permanently, a folder with everything below it; links are removed, never
// followed. Folders of ours that forbid writing (read-only caches) are made writable first.
// Removes what it can and returns the first failure; a missing item is no error.
std::error_code removeTree(const std::string& path);

// Replaces the file's contents as one step: a temporary file in the same folder is written,
// flushed to disk and renamed over the file, then the folder is flushed. Readers see the old
// or the new contents, never a mix; on failure the old file is untouched and no temporary
// file is left. A new file gets the given mode (before the umask).
std::error_code writeFileAtomically(const std::string& path, std::string_view contents, unsigned mode = 0600);

// Creates the folder and its missing parents with the given mode (before the umask).
std::error_code makeFolders(const std::string& path, unsigned mode = 0700);

// The text of an errno value ("Permission denied").
std::string errnoText(int errorNumber);

} // namespace daziru::platform
