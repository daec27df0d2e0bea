/*
 * Measures, copies and deletes file trees on Linux, creates folders and hands atomic writes on to
 * a lower layer. Measuring and deleting share one scheme: a folder is listed in full into a frame,
 * frames form a stack in place of recursion, and a finished frame leads back to its parent. Work
 * inside a tree goes through folder descriptors plus single names, so renaming a folder further up
 * does not redirect it. Inner helpers return 0 or an errno value, which the public functions turn
 * into error codes, removal errors or an unreadable flag. Deletion asks the write fence before it
 * touches anything.
 */
#include "DaziruPlatform/FileSystem.h"

#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruPlatform/PinnedScan.h"
#include "DaziruPlatform/WriteFence.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

namespace daziru::platform {

FileDescriptor::~FileDescriptor() { reset(); }

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // The source gives up its number before this object closes its own, so the descriptor has one
    // owner throughout.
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
    // Given a null buffer, realpath allocates the result with malloc, hence std::free as the
    // deleter.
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
    // Comparing with std::errc matches by meaning, so codes from another category that map to
    // these conditions count too.
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
}

std::string errnoText(int errorNumber) { return std::generic_category().message(errorNumber); }

namespace {

// With O_NOFOLLOW and O_DIRECTORY, a link or file put in a folder's place makes the open fail with
// ELOOP or ENOTDIR instead of leading the walk elsewhere.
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

// One folder on the path from the walk's root to where it stands. The descriptor may be closed
// while deeper folders are handled; device and inode then prove that the folder reopened later is
// the same one. Entries before `next` are done, and their names may have been moved out.
struct Frame {
    FileDescriptor fd;
    dev_t device = 0;
    ino_t inode = 0;
    std::string name; // in the parent folder
    std::vector<Entry> entries;
    std::size_t next = 0;
};

// Lists folders through one reusable buffer. The callback must not start another read on the same
// object, since that would overwrite the entries still being stepped through; the walks therefore
// collect names first and descend afterwards.
class DirectoryReader {
public:
    // Calls onEntry(name, d_type) for every entry but "." and ".."; the result is 0 or the
    // errno of a failed read.
    template <class OnEntry>
    int read(int fd, OnEntry&& onEntry) {
        for (;;) {
            // Each call returns a batch of whole entries and moves the folder's position on; 0
            // marks the end.
            ssize_t count = ::getdents64(fd, buffer_.get(), bufferBytes);
            if (count < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (count == 0) return 0;
            auto* bytes = reinterpret_cast<char*>(buffer_.get());
            for (ssize_t offset = 0; offset < count;) {
                auto* entry = reinterpret_cast<struct dirent64*>(bytes + offset);
                // Advanced before the name is tested, so skipping "." or ".." still moves on to
                // the next record.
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

// Records which folder the descriptor really opened. On failure errno is left for the caller to
// report.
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
        // The parent's entries were listed before, so the new descriptor serves only as a base for
        // further calls by name. If the child was moved meanwhile, its ".." is a different folder,
        // which the comparison below detects.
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
    // Pushing the 49th frame closes index 49 - 48 - 1 = 0, the 50th closes index 1, and so on. One
    // descriptor per push is enough because frames are pushed singly.
    if (stack.size() > heldDescriptors) stack[stack.size() - heldDescriptors - 1].fd.reset();
}

// Walks the tree below a folder without following links, handing `onFile` the status of every
// entry that is neither a folder nor a link and calling `afterFolder` once each folder is read.
// Folders are opened without moving their access times; the kernel's entry types spare a stat
// for every folder and link.
template <class OnFile, class AfterFolder>
class FileWalk {
public:
    // Both callables are kept by reference and must outlive the walk.
    FileWalk(OnFile& onFile, AfterFolder& afterFolder, std::stop_token stop)
        : onFile_(onFile), afterFolder_(afterFolder), stop_(std::move(stop)) {}

    void below(const std::string& path) {
        Frame root;
        root.fd.reset(openLeavingAccessTime(path, folderFlags));
        // Either failure leaves its cause in errno. A path that is itself a link fails to open
        // here and is not reported as unreadable.
        if (!root.fd || !identify(root)) {
            note(errno);
            return;
        }
        walk(std::move(root));
    }

    // Takes note of a failure without ending the walk; entries that disappeared in the meantime do
    // not count as unreadable.
    void note(int errorNumber) {
        if (!vanished(errorNumber)) unreadable_ = true;
    }

    bool unreadable() const { return unreadable_; }

private:
    // Hands over the folder's files and keeps its subfolders for later.
    void readFolder(Frame& frame) {
        int fd = frame.fd.get();
        int error = reader_.read(fd, [&](const char* name, unsigned char type) {
            // A known folder or link needs no status call. Other types, DT_UNKNOWN included, are
            // examined below, where the mode decides what they are.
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
            } else if (!S_ISLNK(info.st_mode)) {
                onFile_(info);
            }
        });
        if (error) note(error);
        // Called after a failed read too, since the entries seen before the failure have already
        // been handed over.
        afterFolder_();
    }

    void walk(Frame root) {
        std::vector<Frame> stack;
        readFolder(root);
        stack.push_back(std::move(root));
        while (!stack.empty()) {
            // Checked between folders, so one that is being listed is finished first. The root is
            // listed before the first check, even if the stop came earlier.
            if (stop_.stop_requested()) return;
            Frame& top = stack.back();
            if (top.next == top.entries.size()) {
                // Moved out before the pop because its open descriptor is the way back to a parent
                // whose own was closed.
                Frame finished = std::move(stack.back());
                stack.pop_back();
                if (reopenTop(stack, finished)) unreadable_ = true;
                continue;
            }
            Frame child;
            // The index moves on at once, so a child that cannot be opened is skipped rather than
            // tried again. `top` must not be used after pushFrame, which may reallocate the stack.
            child.name = std::move(top.entries[top.next++].name);
            child.fd.reset(openLeavingAccessTime(top.fd.get(), child.name.c_str(), folderFlags));
            if (!child.fd) {
                note(errno);
                continue;
            }
            if (!identify(child)) {
                note(errno);
                continue;
            }
            readFolder(child);
            // The list stays in memory until the whole subtree is done, so its spare capacity is
            // given back.
            child.entries.shrink_to_fit();
            pushFrame(stack, std::move(child));
        }
    }

    OnFile& onFile_;
    AfterFolder& afterFolder_;
    std::stop_token stop_;
    DirectoryReader reader_;
    bool unreadable_ = false;
};

// Adds up what files occupy, a file with several hard links once.
class SizeCount {
public:
    void operator()(const struct stat& info) {
        // Only files with several links are remembered, which keeps the set small. A file met
        // under three names is added at the first, and the other two inserts fail.
        if (info.st_nlink > 1 && !seenLinks_.insert({info.st_dev, info.st_ino}).second) return;
        // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are
        // 4096 bytes.
        bytes_ += static_cast<std::int64_t>(info.st_blocks) * 512;
    }
    std::int64_t bytes() const { return bytes_; }

private:
    // The standard library has no hash for pairs. Collisions do no harm, as the set still compares
    // device and inode.
    struct KeyHash {
        std::size_t operator()(const std::pair<dev_t, ino_t>& key) const {
            return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(key.second) * 31 + key.first);
        }
    };

    std::unordered_set<std::pair<dev_t, ino_t>, KeyHash> seenLinks_;
    std::int64_t bytes_ = 0;
};

// Unlinks an entry of a folder; when the folder forbids it and is ours, makes it writable and
// tries once more.
int unlinkEntry(int folder, const char* name, int flags) {
    if (::unlinkat(folder, name, flags) == 0) return 0;
    int error = errno;
    if (!isPermissionError(error)) return error;
    struct stat info {};
    // If the owner may already write and search, the mode was not the obstacle and the first error
    // stands.
    if (::fstat(folder, &info) != 0 || (info.st_mode & (S_IWUSR | S_IXUSR)) == (S_IWUSR | S_IXUSR)) return error;
    // Only the owner's bits are added: 0555 becomes 0755. For a folder of another user this fails,
    // and the caller gets the error of the first attempt.
    if (::fchmod(folder, (info.st_mode & 07777) | S_IWUSR | S_IXUSR) != 0) return error;
    return ::unlinkat(folder, name, flags) == 0 ? 0 : errno;
}

// Opens a subfolder for removal; one that cannot be read or searched is made accessible first.
FileDescriptor openForRemoval(int folder, const char* name) {
    // On an empty result the callers read errno, so nothing that changes it may be added after the
    // last failed call.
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

// Removes a tree below one open folder with descriptors only, on the device it started on.
class RemoveWalk {
public:
    // The progress function is kept by reference and must outlive the walk; the path is used for
    // reports, not to reach files.
    RemoveWalk(std::stop_token stop, const RemovalProgress& progress, std::string path)
        : stop_(std::move(stop)), progress_(progress), path_(std::move(path)) {}

    int remove(int parent, const char* name) {
        struct stat info {};
        // An item that is already gone counts as removed, here and in the checks below.
        if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISDIR(info.st_mode)) {
            int error = unlinkEntry(parent, name, 0);
            if (error == 0) count();
            return error == ENOENT ? 0 : error;
        }
        // Fixes the device for the whole removal; walk compares each subfolder with it to notice
        // mount points.
        device_ = info.st_dev;
        Frame root;
        root.fd = openForRemoval(parent, name);
        if (!root.fd) return errno == ENOENT ? 0 : errno;
        if (!identify(root)) return errno;
        // Between the status call and the open, another folder may have taken the name. Nothing
        // has been deleted yet, so stop here.
        if (root.device != info.st_dev || root.inode != info.st_ino) return ESTALE;
        walk(std::move(root));
        // Tested before the recorded error, so a cancelled removal reports ECANCELED even when
        // something failed earlier.
        if (stop_.stop_requested()) return ECANCELED;
        if (firstError_) return firstError_;
        // The walk empties the root but leaves it in place, as its parent is not on the stack; it
        // is removed here.
        if (int error = unlinkEntry(parent, name, AT_REMOVEDIR); error && error != ENOENT) return error;
        count();
        if (progress_) progress_(removed_);
        return 0;
    }

    std::int64_t removed() const { return removed_; }
    std::vector<std::string>& keptMounts() { return keptMounts_; }

private:
    void record(int errorNumber) {
        // The first error is kept because later ones are often its consequence: an entry that
        // stays makes each folder above it fail as not empty.
        if (!firstError_ && errorNumber != ENOENT) firstError_ = errorNumber;
    }

    void count() {
        // The mask is zero at multiples of 1024, so progress comes after 1024, 2048 and so on;
        // remove adds a final report on success.
        if ((++removed_ & 1023) == 0 && progress_) progress_(removed_);
    }

    void readFolder(Frame& frame) {
        int error = reader_.read(frame.fd.get(), [&](const char* name, unsigned char type) {
            // The complete list is taken before anything is deleted, so removals cannot disturb
            // the reading position.
            frame.entries.push_back({name, type});
        });
        if (error) record(error);
    }

    // The path of an entry of the top frame, for the report of a kept mount point.
    std::string pathOf(const std::vector<Frame>& stack, const std::string& name) const {
        std::string path = path_;
        // Starts at 1 because frame 0 is the root, which `path_` already names. With "/a/b", a
        // frame "c" and the entry "d" this gives "/a/b/c/d".
        for (std::size_t i = 1; i < stack.size(); ++i) path += "/" + stack[i].name;
        return path + "/" + name;
    }

    void walk(Frame root) {
        std::vector<Frame> stack;
        readFolder(root);
        stack.push_back(std::move(root));
        while (!stack.empty()) {
            if (stop_.stop_requested()) {
                record(ECANCELED);
                return;
            }
            Frame& top = stack.back();
            if (top.next == top.entries.size()) {
                Frame finished = std::move(stack.back());
                stack.pop_back();
                if (reopenTop(stack, finished)) {
                    // A folder above was moved away meanwhile: what is left of it stays.
                    record(ESTALE);
                    return;
                }
                finished.fd.reset();
                // An empty stack means the root was finished, which remove unlinks itself.
                if (!stack.empty()) {
                    int error = unlinkEntry(stack.back().fd.get(), finished.name.c_str(), AT_REMOVEDIR);
                    if (error)
                        record(error);
                    else
                        count();
                }
                continue;
            }
            Entry& entry = top.entries[top.next++];
            bool folder = entry.type == DT_DIR;
            // The kind must be known before unlinking, since folders need AT_REMOVEDIR and have to
            // be emptied first.
            if (entry.type == DT_UNKNOWN) {
                struct stat info {};
                if (::fstatat(top.fd.get(), entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                    record(errno);
                    continue;
                }
                folder = S_ISDIR(info.st_mode);
            }
            // Links take this branch, so the link itself goes and its target is left alone.
            if (!folder) {
                int error = unlinkEntry(top.fd.get(), entry.name.c_str(), 0);
                if (error)
                    record(error);
                else
                    count();
                continue;
            }
            Frame child;
            child.name = std::move(entry.name);
            child.fd = openForRemoval(top.fd.get(), child.name.c_str());
            if (!child.fd) {
                record(errno);
                continue;
            }
            if (!identify(child)) {
                record(errno);
                continue;
            }
            if (child.device != device_) {
                // Another file system is mounted here: it is not ours to empty.
                keptMounts_.push_back(pathOf(stack, child.name));
                record(EXDEV);
                continue;
            }
            readFolder(child);
            pushFrame(stack, std::move(child));
        }
    }

    std::stop_token stop_;
    const RemovalProgress& progress_;
    std::string path_;
    DirectoryReader reader_;
    dev_t device_ = 0;
    std::int64_t removed_ = 0;
    std::vector<std::string> keptMounts_;
    int firstError_ = 0;
};

int copyFile(int fromFolder, const char* name, const struct stat& info, int toFolder, const char* destination) {
    // O_NONBLOCK keeps the open from hanging should a pipe have replaced the regular file since it
    // was examined.
    FileDescriptor from(::openat(fromFolder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!from) return errno;
    // O_EXCL makes an existing destination fail with EEXIST instead of being overwritten.
    FileDescriptor to(::openat(toFolder, destination, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               static_cast<mode_t>(info.st_mode & 07777) | S_IWUSR));
    if (!to) return errno;
    for (;;) {
        // Null offsets make both descriptors advance, so each round, of at most 1 GiB, continues
        // where the last ended. The fallback below also picks up from there.
        ssize_t copied = ::copy_file_range(from.get(), nullptr, to.get(), nullptr, 1 << 30, 0);
        if (copied == 0) break;
        if (copied > 0) continue;
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
        // No kernel copy between these file systems: plain reads and writes.
        char buffer[1 << 16];
        for (;;) {
            ssize_t count = ::read(from.get(), buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) return errno;
            if (count == 0) break;
            // A write may take only part: of 65536 bytes with 40000 written, the next round sends
            // the remaining 25536.
            for (ssize_t done = 0; done < count;) {
                ssize_t written = ::write(to.get(), buffer + done, static_cast<std::size_t>(count - done));
                if (written < 0 && errno == EINTR) continue;
                if (written < 0) return errno;
                done += written;
            }
        }
        break;
    }
    // Set explicitly at the end, because the umask applied at creation and owner write permission
    // was added there.
    if (::fchmod(to.get(), info.st_mode & 07777) != 0) return errno;
    // A full disk may only show when the data is flushed.
    if (::fsync(to.get()) != 0) return errno;
    return 0;
}

// Copies one entry and, for a folder, recurses into its contents. The first failure ends the copy
// and leaves what was made so far; copyItem clears it away.
int copyEntry(int fromFolder, const char* name, int toFolder, const char* destination) {
    struct stat info {};
    if (::fstatat(fromFolder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISLNK(info.st_mode)) {
        // Some file systems report size 0 for links, hence the PATH_MAX fallback. readlinkat adds
        // no terminator, so the string is cut to the returned length; the target is copied as
        // text, unresolved.
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
        ssize_t length = ::readlinkat(fromFolder, name, target.data(), target.size());
        if (length < 0) return errno;
        target.resize(static_cast<std::size_t>(length));
        return ::symlinkat(target.c_str(), toFolder, destination) == 0 ? 0 : errno;
    }
    if (S_ISREG(info.st_mode)) return copyFile(fromFolder, name, info, toFolder, destination);
    if (!S_ISDIR(info.st_mode)) return ENOTSUP; // devices, sockets and pipes are not carried over
    FileDescriptor from(::openat(fromFolder, name, folderFlags));
    if (!from) return errno;
    // Created with full owner access so that it can be filled; a read-only source mode is applied
    // only after the contents are in.
    if (::mkdirat(toFolder, destination, 0700) != 0) return errno;
    FileDescriptor to(::openat(toFolder, destination, folderFlags));
    if (!to) return errno;
    std::vector<std::string> names;
    DirectoryReader reader;
    if (int error = reader.read(from.get(), [&](const char* entry, unsigned char) { names.emplace_back(entry); }))
        return error;
    for (const auto& entry : names) {
        if (int error = copyEntry(from.get(), entry.c_str(), to.get(), entry.c_str())) return error;
    }
    return ::fchmod(to.get(), info.st_mode & 07777) == 0 ? 0 : errno;
}

} // namespace

std::int64_t allocatedSize(const std::string& path, bool* unreadable) {
    return allocatedSize(path, unreadable, {}, {});
}

std::int64_t allocatedSize(const std::string& path, bool* unreadable, const SizeProgress& progress,
                           std::stop_token stop) {
    SizeCount count;
    auto afterFolder = [&] {
        if (progress) progress(count.bytes());
    };
    FileWalk walk(count, afterFolder, std::move(stop));
    if (!path.empty()) {
        struct stat info {};
        // A failure goes through the walk's note, so a missing item gives 0 bytes without setting
        // the flag.
        if (::lstat(path.c_str(), &info) != 0)
            walk.note(errno);
        else if (S_ISDIR(info.st_mode))
            walk.below(path);
        else if (!S_ISLNK(info.st_mode))
            count(info); // a file of its own
    }
    if (unreadable) *unreadable = walk.unreadable();
    return count.bytes();
}

void forEachFileBelow(const std::string& folder, const std::function<void(const struct stat&)>& visit) {
    auto afterFolder = [] {};
    FileWalk(visit, afterFolder, {}).below(folder);
}

std::error_code makeFolders(const std::string& path, unsigned mode) {
    if (path.empty()) return std::make_error_code(std::errc::invalid_argument);
    struct stat info {};
    // stat follows links, so a link to an existing folder is accepted as the folder.
    if (::stat(path.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) ? std::error_code() : std::make_error_code(std::errc::not_a_directory);
    }
    if (errno != ENOENT) return {errno, std::generic_category()};
    // Where the folders would land is what counts: a parent that is a link leads elsewhere.
    if (!fenceAdmitsPath(path)) return std::make_error_code(std::errc::permission_denied);
    // Trailing slashes are skipped before the parent is cut off: for "/a/b//" the last other
    // character is at 3, the slash before it at 2, and the parent is "/a". A plain "b" or "/b" has
    // no parent to create.
    auto slash = path.find_last_not_of('/');
    slash = slash == std::string::npos ? std::string::npos : path.rfind('/', slash);
    if (slash != std::string::npos && slash > 0) {
        if (auto error = makeFolders(path.substr(0, slash), mode)) return error;
    }
    // EEXIST is accepted because someone else may have created the folder since the check above.
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
        return {errno, std::generic_category()};
    return {};
}

std::error_code writeFileAtomically(const std::string& path, std::string_view contents, unsigned mode) {
    auto slash = path.rfind('/');
    // "x" gives the folder "." and "/x" gives "/". A path ending in a slash leaves an empty name
    // and is rejected below.
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return std::make_error_code(std::errc::is_a_directory);
    FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd) return {errno, std::generic_category()};
    return writeFileAtomicallyAt(folderFd.get(), name, contents, mode);
}

std::error_code removeTree(const std::string& path) {
    if (path.empty()) return std::make_error_code(std::errc::invalid_argument);
    auto item = pinPath(path);
    if (!item) {
        if (item.error().errorNumber == ENOENT) return {};
        // An error code of value 0 would read as success, so a failure without an errno gets
        // EINVAL here, and EIO further down.
        return {item.error().errorNumber ? item.error().errorNumber : EINVAL, std::generic_category()};
    }
    // Compares the resolved path, so other spellings of the root such as "/usr/.." are refused
    // too.
    if (item->identity.type == S_IFDIR && realPath(path) == "/")
        return std::make_error_code(std::errc::invalid_argument);
    auto removed = removePermanently(*item);
    if (!removed) return {removed.error().errorNumber ? removed.error().errorNumber : EIO, std::generic_category()};
    return {};
}

Expected<PermanentRemoval, RemovalError> removePermanently(const PinnedItem& item, std::stop_token stop,
                                                           const RemovalProgress& progress) {
    if (!fenceAdmits(item.parent.get(), item.path)) {
        return unexpected(RemovalError{RemovalErrorKind::refused, EPERM, "refused outside the fixture home: " + item.path});
    }
    // The parent is an O_PATH descriptor: unlinkat needs one that can be written through.
    FileDescriptor parent(::openat(item.parent.get(), ".", folderFlags));
    if (!parent) return unexpected(removalError(errno, "cannot open the folder of " + item.path));
    RemoveWalk walk(std::move(stop), progress, item.path);
    int error = walk.remove(parent.get(), item.name.c_str());
    if (error) {
        auto failure = removalError(error, "cannot delete " + item.path);
        // Applies when the mount was the first failure; after an earlier error of another kind the
        // general message stays.
        if (error == EXDEV && !walk.keptMounts().empty()) {
            failure.message = "kept " + item.path + ": another volume is mounted at " + walk.keptMounts().front();
        }
        return unexpected(std::move(failure));
    }
    return PermanentRemoval{walk.removed(), std::move(walk.keptMounts())};
}

int copyItem(const PinnedItem& item, int destinationFolder, const std::string& name) {
    FileDescriptor source(::openat(item.parent.get(), ".", folderFlags));
    if (!source) return errno;
    int error = copyEntry(source.get(), item.name.c_str(), destinationFolder, name.c_str());
    // EEXIST means the name was already taken, so what stands there is not this copy and must be
    // kept.
    if (error && error != EEXIST) {
        // Leave no partial copy behind.
        PinnedItem partial;
        // The pinned item closes its descriptor at the end, so it gets a duplicate and the
        // caller's stays open.
        partial.parent.reset(::dup(destinationFolder));
        partial.name = name;
        partial.path = name;
        removePermanently(partial);
    }
    return error;
}

} // namespace daziru::platform
