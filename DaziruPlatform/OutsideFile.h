#pragma once

#include "DaziruPlatform/Expected.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct stat;

namespace daziru::platform {

// Files that come from outside (property lists, JSON fixtures and settings, Trash info files,
// desktop entries and units) are read whole only through here: opened without blocking, so a
// FIFO or a device put in their place is refused instead of waited on; a final link is not
// followed unless asked; only regular files are read, and only up to a size. The read leaves the
// file's access time as it was where the process owns the file: scans read what other screens
// date by its last use.

inline constexpr std::int64_t kMaximumOutsideFileSize = 64LL * 1024 * 1024;
// Deeper JSON makes recursive readers and writers run out of stack.
inline constexpr std::size_t kMaximumJsonDepth = 256;

// The file's bytes, or the system error: ENOENT and the like, ELOOP for a link, EINVAL for
// anything but a regular file, EFBIG above maxBytes.
Expected<std::string, int> readOutsideFile(const std::string& path, std::int64_t maxBytes = kMaximumOutsideFileSize,
                                           bool followFinalLink = false);
// The same, also handing back the status of the file it opened (identity, size, times), so the
// caller can tell later whether what it read was changed or replaced.
Expected<std::string, int> readOutsideFile(const std::string& path, struct ::stat& status,
                                           std::int64_t maxBytes = kMaximumOutsideFileSize,
                                           bool followFinalLink = false);

// Whether JSON text nests arrays and objects no deeper than the limit (text inside strings
// does not count). Text that is not JSON is judged as far as it goes.
bool jsonNestingWithin(std::string_view text, std::size_t limit = kMaximumJsonDepth);

} // namespace daziru::platform
