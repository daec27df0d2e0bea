/*
 * Sets both times of a file in one utimensat call, after splitting each clock value into whole
 * seconds and the rest; flag 0 means a link is followed to its target.
 */
#include "tests/Support/FileTimes.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace daziru::test {

namespace {

timespec toTimespec(std::chrono::system_clock::time_point time) {
    // A time 1.25 s after the epoch becomes 1 second and 250000000 nanoseconds.
    auto since = time.time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    return timespec{static_cast<time_t>(seconds.count()),
                    static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count())};
}

} // namespace

bool setFileTimes(const std::filesystem::path& path, std::chrono::system_clock::time_point accessed,
                  std::chrono::system_clock::time_point modified) {
    const timespec times[2] = {toTimespec(accessed), toTimespec(modified)};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

} // namespace daziru::test
