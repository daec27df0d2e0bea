/*
 * Reads a startup file and turns a failed read into a fault that says what lies at the path. The
 * errno picks the fault where it is clear enough; otherwise the file mode, taken from the read or
 * from a fresh stat, tells folders, pipes and other non-files apart. A separate check recognizes
 * links that mask an entry by leading to a device.
 */
#include "DaziruPlatform/StartupFile.h"

#include "DaziruPlatform/EnumNames.h"
#include "DaziruPlatform/OutsideFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace daziru::platform {

namespace {

constexpr auto faultNames = std::to_array<std::string_view>(
    {"folder", "namedPipe", "notAFile", "danglingLink", "linkLoop", "unreadable", "unloadableName", "notText",
     "brokenSection", "noEntryGroup", "noCommand", "refusedCommand", "noSchedule"});

StartupFileFault faultOfKind(mode_t mode) {
    if (S_ISDIR(mode)) return StartupFileFault::folder;
    if (S_ISFIFO(mode)) return StartupFileFault::namedPipe;
    return StartupFileFault::notAFile;
}

} // namespace

std::string_view rawValue(StartupFileFault fault) { return enumName(faultNames, fault); }

Expected<std::string, StartupFileFault> readStartupFile(const std::string& path) {
    struct stat info {};
    auto text = readOutsideFile(path, info, kMaximumOutsideFileSize, true);
    if (text) return std::move(*text);
    switch (text.error()) {
    case ELOOP:
        return unexpected(StartupFileFault::linkLoop);
    case ENOENT: {
        // ENOENT fits both an absent path and a link whose target is gone; lstat looks at the link
        // itself and so separates them.
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return unexpected(StartupFileFault::danglingLink);
        return unexpected(StartupFileFault::unreadable);
    }
    case EINVAL: // opened, and found to be no regular file
        // Relies on the mode that readOutsideFile left in info; no second stat is made here.
        return unexpected(faultOfKind(info.st_mode));
    case ENXIO: // a socket cannot be opened
        return unexpected(StartupFileFault::notAFile);
    default:
        break;
    }
    // Told by what lies there, without opening it again (a device's open may have failed).
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return unexpected(faultOfKind(info.st_mode));
    return unexpected(StartupFileFault::unreadable);
}

bool isMaskLink(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return false;
    char target[16];
    const auto length = ::readlink(path.c_str(), target, sizeof target);
    // readlink adds no terminating null, so the length bounds the comparison. A longer target
    // fills up to 16 bytes and cannot pass for the 9 of "/dev/null".
    if (length == 9 && std::string_view(target, 9) == "/dev/null") return true;
    // stat follows the whole chain, so a link to another link that ends at a character device
    // counts too; a dangling link gives false.
    return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

} // namespace daziru::platform
