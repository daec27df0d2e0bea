/*
 * Reads a whole regular file within a size limit, reporting failures as errno values, and checks
 * how deeply a JSON text nests before it is parsed. The file is opened first and examined through
 * its descriptor, so the checks and the reads concern the same file even if the path changes
 * meanwhile.
 */
#include "DaziruPlatform/OutsideFile.h"

#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace daziru::platform {

Expected<std::string, int> readOutsideFile(const std::string& path, std::int64_t maxBytes, bool followFinalLink) {
    struct stat info {};
    return readOutsideFile(path, info, maxBytes, followFinalLink);
}

Expected<std::string, int> readOutsideFile(const std::string& path, struct ::stat& info, std::int64_t maxBytes,
                                           bool followFinalLink) {
    // Without O_NONBLOCK, opening a named pipe that has no writer would wait forever, before the
    // file type can be checked.
    FileDescriptor fd(
        openLeavingAccessTime(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followFinalLink ? 0 : O_NOFOLLOW)));
    if (!fd) return unexpected(errno);
    if (::fstat(fd.get(), &info) != 0) return unexpected(errno);
    if (!S_ISREG(info.st_mode)) return unexpected(EINVAL);
    if (info.st_size > maxBytes) return unexpected(EFBIG);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return unexpected(errno);
        }
        if (count == 0) break;
        // The file may grow while it is read.
        if (static_cast<std::int64_t>(bytes.size()) + count > maxBytes) return unexpected(EFBIG);
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
}

// Only counts brackets outside strings; whether they match is left to the parser. With a limit of
// 2, "[[1]]" passes and "[[[" fails at its third bracket.
bool jsonNestingWithin(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // Skips the escaped character, so the quote in \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

} // namespace daziru::platform
