#include "DaziruPlatform/FileSystem.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace daziru::platform {

FileDescriptor::~FileDescriptor() { reset(); }

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
}

int FileDescriptor::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

void FileDescriptor::reset(int fd) {
    // close(2) on Linux releases the descriptor even when it reports EINTR: never retry.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

std::optional<std::string> realPath(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

bool existsNoFollow(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

bool isPermissionError(int errorNumber) { return errorNumber == EACCES || errorNumber == EPERM; }

bool isPermissionError(const std::error_code& error) {
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
}

std::string errnoText(int errorNumber) { return std::generic_category().message(errorNumber); }

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Deep trees would run out of descriptors if every ancestor stayed open: only the innermost
// folders keep theirs, the others are reopened through ".." on the way back up.
constexpr std::size_t heldDescriptors = 48;

// Errors that only mean the tree changed while it was walked.
bool vanished(int errorNumber) { return errorNumber == ENOENT || errorNumber == ENOTDIR || errorNumber == ELOOP; }

struct Entry {
    std::string name;
    unsigned char type; // d_type, DT_UNKNOWN when the file system does not say
};

struct Frame {
    FileDescriptor fd;
    dev_t device = 0;
    ino_t inode = 0;
    std::string name; // in the parent folder
    std::vector<Entry> entries;
    std::size_t next = 0;
};

class DirectoryReader {
public:
    // Calls onEntry(name, d_type) for every entry but "." and ".."; the result is 0 or the
    // errno of a failed read.
    template <class OnEntry>
    int read(int fd, OnEntry&& onEntry) {
        for (;;) {
            ssize_t count = ::getdents64(fd, buffer_.get(), bufferBytes);
            if (count < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (count == 0) return 0;
            auto* bytes = reinterpret_cast<char*>(buffer_.get());
            for (ssize_t offset = 0; offset < count;) {
                auto* entry = reinterpret_cast<struct dirent64*>(bytes + offset);
                offset += entry->d_reclen;
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                onEntry(name, entry->d_type);
            }
        }
    }

private:
    static constexpr std::size_t bufferBytes = 64 * 1024;
    // Entries are 8-byte aligned within the buffer; the buffer itself must be too.
    std::unique_ptr<std::uint64_t[]> buffer_{new std::uint64_t[bufferBytes / sizeof(std::uint64_t)]};
};

bool identify(Frame& frame) {
    struct stat info {};
    if (::fstat(frame.fd.get(), &info) != 0) return false;
    frame.device = info.st_dev;
    frame.inode = info.st_ino;
    return true;
}

// After the top frame was popped, makes sure the new top has an open descriptor, reopening it
// through ".." of the finished child. Frames that cannot be reopened as the same folder are
// dropped; the result says whether any were.
bool reopenTop(std::vector<Frame>& stack, const Frame& finished) {
    if (stack.empty() || stack.back().fd) return false;
    Frame& parent = stack.back();
    if (finished.fd) {
        parent.fd.reset(::openat(finished.fd.get(), "..", folderFlags));
        struct stat info {};
        if (parent.fd && ::fstat(parent.fd.get(), &info) == 0 && info.st_dev == parent.device &&
            info.st_ino == parent.inode) {
            return false;
        }
        parent.fd.reset();
    }
    while (!stack.empty() && !stack.back().fd) stack.pop_back();
    return true;
}

void pushFrame(std::vector<Frame>& stack, Frame frame) {
    stack.push_back(std::move(frame));
    if (stack.size() > heldDescriptors) stack[stack.size() - heldDescriptors - 1].fd.reset();
}

class SizeWalk {
public:
    SizeWalk(const SizeProgress& progress, std::stop_token stop) : progress_(progress), stop_(std::move(stop)) {}

    std::int64_t measure(const std::string& path) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            note(errno);
            return 0;
        }
        if (!S_ISDIR(info.st_mode)) return fileBytes(info);
        Frame root;
        root.fd.reset(::open(path.c_str(), folderFlags));
        if (!root.fd || !identify(root)) {
            note(errno);
            return 0;
        }
        walk(std::move(root));
        return bytes_;
    }

    bool unreadable() const { return unreadable_; }

private:
    void note(int errorNumber) {
        if (!vanished(errorNumber)) unreadable_ = true;
    }

    std::int64_t fileBytes(const struct stat& info) {
        if (S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode)) return 0;
        if (info.st_nlink > 1 && !seenLinks_.insert({info.st_dev, info.st_ino}).second) return 0;
        return static_cast<std::int64_t>(info.st_blocks) * 512;
    }

    // Adds the folder's files and keeps its subfolders for later.
    void readFolder(Frame& frame) {
        int fd = frame.fd.get();
        int error = reader_.read(fd, [&](const char* name, unsigned char type) {
            if (type == DT_DIR) {
                frame.entries.push_back({name, type});
                return;
            }
            if (type == DT_LNK) return;
            struct stat info {};
            if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                note(errno);
                return;
            }
            if (S_ISDIR(info.st_mode)) {
                frame.entries.push_back({name, DT_DIR});
            } else {
                bytes_ += fileBytes(info);
            }
        });
        if (error) note(error);
        if (progress_) progress_(bytes_);
    }

    void walk(Frame root) {
        std::vector<Frame> stack;
        readFolder(root);
        stack.push_back(std::move(root));
        while (!stack.empty()) {
            if (stop_.stop_requested()) return;
            Frame& top = stack.back();
            if (top.next == top.entries.size()) {
                Frame finished = std::move(stack.back());
                stack.pop_back();
                if (reopenTop(stack, finished)) unreadable_ = true;
                continue;
            }
            Frame child;
            child.name = std::move(top.entries[top.next++].name);
            child.fd.reset(::openat(top.fd.get(), child.name.c_str(), folderFlags));
            if (!child.fd) {
                note(errno);
                continue;
            }
            if (!identify(child)) {
                note(errno);
                continue;
            }
            readFolder(child);
            child.entries.shrink_to_fit();
            pushFrame(stack, std::move(child));
        }
    }

    struct KeyHash {
        std::size_t operator()(const std::pair<dev_t, ino_t>& key) const {
            return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(key.second) * 31 + key.first);
        }
    };

    const SizeProgress& progress_;
    std::stop_token stop_;
    DirectoryReader reader_;
    std::unordered_set<std::pair<dev_t, ino_t>, KeyHash> seenLinks_;
    std::int64_t bytes_ = 0;
    bool unreadable_ = false;
};

// Unlinks an entry of a folder; when the folder forbids it and is ours, makes it writable and
// tries once more.
int unlinkEntry(int folder, const char* name, int flags) {
    if (::unlinkat(folder, name, flags) == 0) return 0;
    int error = errno;
    if (!isPermissionError(error)) return error;
    struct stat info {};
    if (::fstat(folder, &info) != 0 || (info.st_mode & (S_IWUSR | S_IXUSR)) == (S_IWUSR | S_IXUSR)) return error;
    if (::fchmod(folder, (info.st_mode & 07777) | S_IWUSR | S_IXUSR) != 0) return error;
    return ::unlinkat(folder, name, flags) == 0 ? 0 : errno;
}

// Opens a subfolder for removal; one that cannot be read or searched is made accessible first.
FileDescriptor openForRemoval(int folder, const char* name) {
    FileDescriptor fd(::openat(folder, name, folderFlags));
    if (!fd && isPermissionError(errno)) {
        struct stat info {};
        if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode) &&
            ::fchmodat(folder, name, (info.st_mode & 07777) | S_IRWXU, 0) == 0) {
            fd.reset(::openat(folder, name, folderFlags));
        }
    }
    return fd;
}

class RemoveWalk {
public:
    int remove(const std::string& path) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISDIR(info.st_mode)) return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
        if (realPath(path) == "/") return EINVAL;
        Frame root;
        root.fd.reset(::open(path.c_str(), folderFlags));
        if (!root.fd && isPermissionError(errno) && ::chmod(path.c_str(), (info.st_mode & 07777) | S_IRWXU) == 0) {
            root.fd.reset(::open(path.c_str(), folderFlags));
        }
        if (!root.fd) return errno;
        walk(std::move(root));
        if (::rmdir(path.c_str()) != 0 && errno != ENOENT) record(errno);
        return firstError_;
    }

private:
    void record(int errorNumber) {
        if (!firstError_ && errorNumber != ENOENT) firstError_ = errorNumber;
    }

    void readFolder(Frame& frame) {
        int error = reader_.read(frame.fd.get(), [&](const char* name, unsigned char type) {
            frame.entries.push_back({name, type});
        });
        if (error) record(error);
    }

    void walk(Frame root) {
        std::vector<Frame> stack;
        identify(root);
        readFolder(root);
        stack.push_back(std::move(root));
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next == top.entries.size()) {
                Frame finished = std::move(stack.back());
                stack.pop_back();
                if (reopenTop(stack, finished)) {
                    // A folder above was moved away meanwhile: what is left of it stays.
                    record(ESTALE);
                    continue;
                }
                finished.fd.reset();
                if (!stack.empty()) {
                    if (int error = unlinkEntry(stack.back().fd.get(), finished.name.c_str(), AT_REMOVEDIR)) record(error);
                }
                continue;
            }
            Entry& entry = top.entries[top.next++];
            bool folder = entry.type == DT_DIR;
            if (entry.type == DT_UNKNOWN) {
                struct stat info {};
                if (::fstatat(top.fd.get(), entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                    record(errno);
                    continue;
                }
                folder = S_ISDIR(info.st_mode);
            }
            if (!folder) {
                if (int error = unlinkEntry(top.fd.get(), entry.name.c_str(), 0)) record(error);
                continue;
            }
            Frame child;
            child.name = std::move(entry.name);
            child.fd = openForRemoval(top.fd.get(), child.name.c_str());
            if (!child.fd) {
                record(errno);
                continue;
            }
            identify(child);
            readFolder(child);
            pushFrame(stack, std::move(child));
        }
    }

    DirectoryReader reader_;
    int firstError_ = 0;
};

} // namespace

std::int64_t allocatedSize(const std::string& path, bool* unreadable) {
    return allocatedSize(path, unreadable, {}, {});
}

std::int64_t allocatedSize(const std::string& path, bool* unreadable, const SizeProgress& progress,
                           std::stop_token stop) {
    SizeWalk walk(progress, std::move(stop));
    std::int64_t bytes = path.empty() ? 0 : walk.measure(path);
    if (unreadable) *unreadable = walk.unreadable();
    return bytes;
}

std::error_code makeFolders(const std::string& path, unsigned mode) {
    if (path.empty()) return std::make_error_code(std::errc::invalid_argument);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) ? std::error_code() : std::make_error_code(std::errc::not_a_directory);
    }
    if (errno != ENOENT) return {errno, std::generic_category()};
    auto slash = path.find_last_not_of('/');
    slash = slash == std::string::npos ? std::string::npos : path.rfind('/', slash);
    if (slash != std::string::npos && slash > 0) {
        if (auto error = makeFolders(path.substr(0, slash), mode)) return error;
    }
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return {errno, std::generic_category()};
    return {};
}

std::error_code writeFileAtomically(const std::string& path, std::string_view contents, unsigned mode) {
    auto slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return std::make_error_code(std::errc::is_a_directory);
    FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd) return {errno, std::generic_category()};

    static std::atomic<unsigned> counter{0};
    std::string temporary;
    FileDescriptor fd;
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        temporary = "." + name.substr(0, 200) + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd.reset(::openat(folderFd.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(mode)));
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
    if (!error && ::fsync(fd.get()) != 0) error = errno;
    fd.reset();
    if (!error && ::renameat(folderFd.get(), temporary.c_str(), folderFd.get(), name.c_str()) != 0) error = errno;
    if (error) {
        ::unlinkat(folderFd.get(), temporary.c_str(), 0);
        return {error, std::generic_category()};
    }
    ::fsync(folderFd.get());
    return {};
}

std::error_code removeTree(const std::string& path) {
    if (path.empty()) return std::make_error_code(std::errc::invalid_argument);
    RemoveWalk walk;
    int error = walk.remove(path);
    return error ? std::error_code(error, std::generic_category()) : std::error_code();
}

} // namespace daziru::platform
