#include "tests/Support/AccessTimeWatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>

namespace daziru::test {

namespace {

namespace fs = std::filesystem;

// Fixed once, so that every watch agrees with the times it set.
const std::time_t kSetAt = std::time(nullptr);
constexpr std::time_t kAccessedAgo = 2 * 86400;
constexpr std::time_t kChangedAgo = 3 * 86400;

bool dateOld(const fs::path& path) {
    const struct timespec times[2] = {{kSetAt - kAccessedAgo, 0}, {kSetAt - kChangedAgo, 0}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool accessTimeMoved(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false; // removed: nothing to compare
    return info.st_atim.tv_sec != kSetAt - kAccessedAgo || info.st_atim.tv_nsec != 0;
}

// Whether a plain read on this file system moves an access time dated as the tree's are.
std::string probe(const fs::path& root) {
    const fs::path file = root / ".access-time-probe";
    std::ofstream(file) << "probe";
    std::string why;
    if (!dateOld(file)) {
        why = "the access time of " + file.string() + " cannot be set";
    } else {
        char byte = 0;
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            (void)::read(fd, &byte, 1);
            ::close(fd);
        }
        if (!accessTimeMoved(file))
            why = "the file system of " + root.string() + " never moves access times (mounted noatime?)";
    }
    fs::remove(file);
    return why;
}

} // namespace

AccessTimeWatch::AccessTimeWatch(fs::path root) : root_(std::move(root)) {
    unsupported_ = probe(root_);
    // Listed first and dated after: listing a folder is itself a read.
    items_.push_back(root_);
    for (const auto& entry : fs::recursive_directory_iterator(root_)) items_.push_back(entry.path());
    std::erase_if(items_, [](const fs::path& path) { return fs::is_symlink(fs::symlink_status(path)); });
    for (const auto& item : items_) {
        if (!dateOld(item) && unsupported_.empty()) unsupported_ = "cannot date " + item.string();
    }
}

std::vector<std::string> AccessTimeWatch::moved() const {
    std::vector<std::string> moved;
    for (const auto& item : items_) {
        if (accessTimeMoved(item)) moved.push_back(item == root_ ? "." : item.lexically_relative(root_).string());
    }
    return moved;
}

} // namespace daziru::test
