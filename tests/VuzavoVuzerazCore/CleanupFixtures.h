#pragma once

#include "tests/Support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace vuzavo::test {

// Allocated bytes of one file as the scanner counts them.
inline std::int64_t allocatedOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 0;
    return static_cast<std::int64_t>(info.st_blocks) * 512;
}

// Writes a file of `size` bytes and returns its allocated bytes.
inline std::int64_t writeSized(const daziru::test::TempDir& dir, std::string_view relative, std::size_t size) {
    auto path = dir.writeFile(relative, std::string(size, 'x'));
    return allocatedOf(path);
}

// An XML property list with the given body inside its top-level dictionary.
inline std::string plist(std::string_view entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + std::string(entries) +
           "</dict></plist>\n";
}

// Lets the unprivileged user nobody into the temporary folder and everything below it, so a
// child that dropped its privileges can work there; single items are then locked on purpose.
inline void openToEveryone(const daziru::test::TempDir& dir) {
    namespace fs = std::filesystem;
    if (::chown(dir.path().c_str(), 65534, 65534) != 0)
        throw std::filesystem::filesystem_error("chown", dir.path(), std::error_code(errno, std::generic_category()));
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        if (::lchown(entry.path().c_str(), 65534, 65534) != 0)
            throw std::filesystem::filesystem_error("lchown", entry.path(),
                                                    std::error_code(errno, std::generic_category()));
    }
}

} // namespace vuzavo::test
