#pragma once

#include <chrono>

struct timespec;
struct statx_timestamp;

namespace daziru::platform {

// A file's time stamp as stat (timespec) or statx gives it, on the system clock, to the
// nanosecond the clock keeps. Times before 1970 come as negative seconds with positive
// nanoseconds, and the sum holds for them too.
std::chrono::system_clock::time_point fileTime(const timespec& stamp);
std::chrono::system_clock::time_point fileTime(const statx_timestamp& stamp);

// The same as seconds since 1970, the form the scanners keep in their trees.
double fileTimeSeconds(const statx_timestamp& stamp);
double fileTimeSeconds(const timespec& stamp);

} // namespace daziru::platform
