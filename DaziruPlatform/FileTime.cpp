/*
 * Turns the seconds and nanoseconds of file time stamps into system clock points or fractional
 * seconds.
 */
#include "FileTime.h"

#include <sys/stat.h>
#include <time.h>

namespace daziru::platform {

namespace {

template <typename Stamp>
std::chrono::system_clock::time_point pointOf(const Stamp& stamp) {
    // The sum is formed in nanoseconds; the cast then drops what the clock's tick cannot hold.
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
}

} // namespace

std::chrono::system_clock::time_point fileTime(const timespec& stamp) { return pointOf(stamp); }

std::chrono::system_clock::time_point fileTime(const statx_timestamp& stamp) { return pointOf(stamp); }

double fileTimeSeconds(const statx_timestamp& stamp) {
    // 5 seconds and 500,000,000 nanoseconds give 5.5; a double cannot keep every nanosecond of
    // present-day times.
    return static_cast<double>(stamp.tv_sec) + static_cast<double>(stamp.tv_nsec) / 1'000'000'000.0;
}

double fileTimeSeconds(const timespec& stamp) {
    return static_cast<double>(stamp.tv_sec) + static_cast<double>(stamp.tv_nsec) / 1'000'000'000.0;
}

} // namespace daziru::platform
