/*
 * Checks that a stat stamp and a statx stamp of the same instant give the same clock point, and
 * that the statx one also converts to seconds as a double.
 */
#include "DaziruPlatform/FileTime.h"

#include <sys/stat.h>
#include <time.h>

#include <gtest/gtest.h>

using namespace daziru::platform;
using namespace std::chrono;

// stat's and statx's stamps read the same, nanoseconds kept, times before 1970 included.
TEST(FileTime, StampsBecomeSystemClockPointsToTheNanosecond) {
    struct Case {
        long long wholeSeconds;
        unsigned nanos;
        nanoseconds sinceEpoch;
    };
    // Nanoseconds count forward from the whole second, also before 1970: -1 with 500'000'000 is -1
    // + 0.5, half a second before the epoch.
    for (const Case& c : {Case{1'700'000'000, 123'456'789, seconds(1'700'000'000) + nanoseconds(123'456'789)},
                          Case{0, 0, nanoseconds(0)}, Case{-1, 500'000'000, milliseconds(-500)}}) {
        timespec viaStat{static_cast<time_t>(c.wholeSeconds), static_cast<long>(c.nanos)};
        statx_timestamp viaStatx{};
        viaStatx.tv_sec = c.wholeSeconds;
        viaStatx.tv_nsec = c.nanos;
        // The cast rounds to the clock's own tick, so the comparison also holds where system_clock
        // is coarser than a nanosecond.
        auto expected = system_clock::time_point(duration_cast<system_clock::duration>(c.sinceEpoch));
        EXPECT_EQ(fileTime(viaStat), expected) << c.wholeSeconds;
        EXPECT_EQ(fileTime(viaStatx), expected) << c.wholeSeconds;
        EXPECT_DOUBLE_EQ(fileTimeSeconds(viaStatx), duration<double>(c.sinceEpoch).count()) << c.wholeSeconds;
    }
}
