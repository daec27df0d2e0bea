/*
 * Converts the times of a statx result into a FileArrival.
 */
#include "DaziruUninstall/FileArrival.h"

#include "DaziruPlatform/FileTime.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace daziru::uninstall {

FileArrival FileArrival::of(const struct statx& status) {
    FileArrival arrival{platform::fileTime(status.stx_ctime), std::nullopt, platform::fileTime(status.stx_mtime)};
    // The kernel sets this mask bit when it filled in the birth time; without it the field means
    // nothing.
    if (status.stx_mask & STATX_BTIME) arrival.born = platform::fileTime(status.stx_btime);
    return arrival;
}

} // namespace daziru::uninstall
