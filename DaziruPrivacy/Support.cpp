/*
 * Measures, lists and reads files for the scans, and runs system tools under a time limit. The
 * folder listing, the line count and the whole-file read open their target through the platform's
 * openers that leave access times alone, so looking at an item does not mark it as used. The
 * functions share no state and can be called in any order. Each one that opens a descriptor or
 * directory handle closes it before it returns.
 */
#include "DaziruPrivacy/Support.h"

#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/ProcessRunner.h"
#include "DaziruPlatform/UnicodeText.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace daziru::privacy {

namespace FileUtilities {

// Sizes come from allocated blocks, which st_blocks counts in units of 512 bytes: a 10-byte file
// holding 8 blocks counts as 4096. lstat examines the item itself, so a link gives 0 bytes and 0
// files, as does a missing item.
FolderStats stats(const std::string& path) {
    struct stat own {};
    if (::lstat(path.c_str(), &own) != 0 || S_ISLNK(own.st_mode)) return {};
    if (!S_ISDIR(own.st_mode)) return {static_cast<std::int64_t>(own.st_blocks) * 512, 1};
    FolderStats result;
    platform::forEachFileBelow(path, [&](const struct stat& info) {
        result.bytes += static_cast<std::int64_t>(info.st_blocks) * 512;
        ++result.fileCount;
    });
    return result;
}

std::vector<std::string> children(const std::string& folder) {
    std::vector<std::string> result;
    DIR* directory = platform::openFolderLeavingAccessTime(folder);
    if (!directory) return result;
    // The root already ends in a slash; adding another would give "//etc" instead of "/etc".
    std::string prefix = folder == "/" ? "/" : folder + "/";
    while (const dirent* entry = ::readdir(directory)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == ".." || name == ".DS_Store") continue;
        result.push_back(prefix + std::string(name));
    }
    ::closedir(directory);
    // readdir returns entries in no fixed order, so sorting keeps results the same from scan to
    // scan.
    std::sort(result.begin(), result.end());
    return result;
}

bool exists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<int> lineCount(const std::string& path) {
    int fd = platform::openLeavingAccessTime(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::array<char, 65536> buffer{};
    int count = 0;
    // Carries the final byte from one chunk to the next. "a\nb" has one line feed and ends in "b",
    // so it counts 2; "a\nb\n" also counts 2, and an empty file 0.
    char last = '\n';
    bool any = false;
    for (;;) {
        ssize_t length = ::read(fd, buffer.data(), buffer.size());
        if (length <= 0) break;
        count += static_cast<int>(std::count(buffer.data(), buffer.data() + length, '\n'));
        last = buffer[static_cast<std::size_t>(length) - 1];
        any = true;
    }
    ::close(fd);
    if (any && last != '\n') ++count;
    return count;
}

} // namespace FileUtilities

std::optional<std::string> readWholeFile(const std::string& path) {
    // Regular files only, opened without blocking: a named pipe planted where a browser keeps
    // its bookkeeping must not hold the scan.
    int fd = platform::openLeavingAccessTime(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    // The check uses the open descriptor, not the path, so it describes the very file that is read
    // below.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string contents;
    // Only a size hint: the loop reads until end of file, so a file that grew meanwhile is still
    // read whole.
    contents.reserve(static_cast<std::size_t>(info.st_size));
    std::array<char, 65536> buffer{};
    for (;;) {
        ssize_t length = ::read(fd, buffer.data(), buffer.size());
        if (length == 0) break;
        if (length < 0) {
            // An interrupted read is repeated; another error drops what was read so far, so
            // callers never get a partial file.
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        contents.append(buffer.data(), static_cast<std::size_t>(length));
    }
    ::close(fd);
    return contents;
}

std::optional<CommandResult> SystemCommandRunner::run(const std::string& tool,
                                                      const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv;
    argv.reserve(arguments.size() + 1);
    argv.push_back(tool);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    platform::ProcessOptions options;
    options.captureError = false;
    options.timeout = timeoutSeconds;
    platform::ProcessResult result = platform::runProcess(argv, options);
    // A tool that ran and exited with a nonzero status still gives a result; callers must look at
    // the status themselves.
    if (!result.started || result.timedOut || !result.exitCode) return std::nullopt;
    return CommandResult{*result.exitCode, platform::sanitizedUtf8(result.output)};
}

} // namespace daziru::privacy
