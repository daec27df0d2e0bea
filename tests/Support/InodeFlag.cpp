/*
 * Changes one inode flag through the file's descriptor, either once or for the lifetime of a
 * holder object that clears it again in its destructor.
 */
#include "tests/Support/InodeFlag.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace daziru::test {

bool setInodeFlag(const std::filesystem::path& path, int flag, bool on) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    int flags = 0;
    bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    // The set is read, altered and written back whole, so the file's other flags keep their
    // values.
    flags = on ? (flags | flag) : (flags & ~flag);
    done = done && ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(descriptor);
    return done;
}

HeldInodeFlag::HeldInodeFlag(std::filesystem::path where, int which)
    : path(std::move(where)), flag(which), held(setInodeFlag(path, flag, true)) {}

HeldInodeFlag::~HeldInodeFlag() {
    if (held) setInodeFlag(path, flag, false);
}

} // namespace daziru::test
