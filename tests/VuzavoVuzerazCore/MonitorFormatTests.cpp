/*
 * Checks how byte counts and byte rates become short texts: the choice of unit, the rounding to
 * three significant digits, the singular for one byte, and the handling of negative, NaN and
 * infinite input.
 */
#include "VuzavoVuzeraz/Monitor/MonitorFormat.h"
#include "tests/VuzavoVuzerazCore/EnglishLocale.h"

#include <QLocale>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace vuzavo;

namespace {
using vuzavo::test::english;
} // namespace

TEST(MonitorFormat, CompactCountsInThousandsOrInBinarySteps) {
    struct Case {
        std::int64_t bytes;
        bool binary;
        const char* text;
    };
    // The unit is chosen after rounding, so 999,499 stays at 999 KB. In binary, 1000 / 1024 =
    // 0.977 KiB, and the largest count is just under 8,388,608 TiB, which three digits turn into
    // 8,390,000.
    const std::vector<Case> cases = {
        {0, false, "0 bytes"},
        {-40, false, "0 bytes"},
        {1, false, "1 byte"},
        {999, false, "999 bytes"},
        {1500, false, "1.5 KB"},
        {999'499, false, "999 KB"},
        {999'500, false, "1 MB"}, // 999.5 kilobytes move up a unit
        {1000, true, "0.977 KiB"}, // 1000 to 1023 binary bytes read below one kibibyte
        {1'048'576, true, "1 MiB"},
        {12'345'678, false, "12.3 MB"},
        {17'179'869'184, true, "16 GiB"},
        {1'500'000'000'000'000, false, "1,500 TB"},                       // past 999.5 terabytes it stays in terabytes
        {std::numeric_limits<std::int64_t>::max(), true, "8,390,000 TiB"}, // three significant digits at most,
    };
    for (const auto& c : cases)
        EXPECT_EQ(MonitorFormat::compact(c.bytes, c.binary, english), QString::fromUtf8(c.text))
            << c.bytes << (c.binary ? " binary" : "");
    // The decimal sign comes from the locale passed in, not from the system's.
    EXPECT_EQ(MonitorFormat::compact(1500, false, QLocale(QLocale::German, QLocale::Germany)), "1,5 KB");
}

TEST(MonitorFormat, RateRoundsToWholeBytesPerSecond) {
    struct Case {
        double rate;
        const char* text;
    };
    // Rounding comes before the unit and the plural: 0.5 becomes 1 byte, and 1499.6 becomes 1500
    // and then 1.5 KB. NaN and negative rates read as zero, and infinity ends in a finite figure.
    const std::vector<Case> cases = {
        {0.4, "0 bytes/s"},
        {0.5, "1 byte/s"},
        {1499.6, "1.5 KB/s"},
        {2.5e6, "2.5 MB/s"},
        {-3, "0 bytes/s"},
        {std::nan(""), "0 bytes/s"},
        {std::numeric_limits<double>::infinity(), "9,200,000 TB/s"},
    };
    for (const auto& c : cases) EXPECT_EQ(MonitorFormat::rate(c.rate, english), QString::fromUtf8(c.text)) << c.rate;
}
