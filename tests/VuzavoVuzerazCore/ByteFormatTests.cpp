/*
 * Checks how byte counts become a number and a unit, in decimal steps for files and in binary
 * steps for memory. Tables of inputs run through ByteFormat::parts and ByteFormat::string with a
 * fixed QLocale, so the results do not depend on the machine's settings. Many rows sit at an edge:
 * zero, the singular, the last value before a unit change, and both ends of std::int64_t.
 */
#include "VuzavoVuzeraz/Shell/ByteFormat.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

using vuzavo::ByteFormat;

TEST(ByteFormat, FileSizeStyleTable) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case {
        std::int64_t bytes;
        const char* number;
        const char* unit;
    };
    const Case cases[] = {
        {0, "0", "bytes"}, // a numeric zero, never a word
        {1, "1", "byte"},
        {999, "999", "bytes"},
        {1000, "1", "KB"}, // decimal units
        {1024, "1", "KB"},
        {1499, "1", "KB"}, // KB without fraction digits
        {1500, "2", "KB"},
        {999'499, "999", "KB"},
        {999'500, "1", "MB"},            // rounding up to 1000 KB moves to the next unit
        {1'000'000, "1", "MB"},          // trailing zeros dropped
        {1'234'567, "1.2", "MB"},        // MB with one fraction digit
        {12'345'678'901, "12.35", "GB"}, // GB and above with two
        {1'250'000'000'000, "1.25", "TB"},
        {999'999'999'999'999, "1", "PB"},
        {std::numeric_limits<std::int64_t>::max(), "9.22", "EB"},
        {-1'500'000, "-1.5", "MB"},
        {std::numeric_limits<std::int64_t>::min(), "-9.22", "EB"},
    };
    for (const Case& c : cases) {
        const auto parts = ByteFormat::parts(c.bytes, english);
        EXPECT_EQ(parts.number.toStdString(), c.number) << c.bytes;
        EXPECT_EQ(parts.unit.toStdString(), c.unit) << c.bytes;
    }
    EXPECT_EQ(ByteFormat::string(1'234'567, english), QStringLiteral("1.2 MB"));
}

// The rounding and the dropped zeros stay as in English; only the decimal separator changes, so
// 1,234,567 bytes gives 1.2 there and 1,2 here.
TEST(ByteFormat, FollowsTheLocaleSeparators) {
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(ByteFormat::parts(1'234'567, german).number, QStringLiteral("1,2"));
    EXPECT_EQ(ByteFormat::parts(12'345'678'901, german).number, QStringLiteral("12,35"));
    EXPECT_EQ(ByteFormat::parts(2'000'000, german).number, QStringLiteral("2"));
}

TEST(ByteFormat, MemoryStyleCountsAndNamesBinaryUnits) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    // 1,610,612,736 is 1.5 times 1024 cubed, hence 1.5 GiB. The largest std::int64_t is one byte
    // short of 8 EiB and rounds up to it.
    const Case cases[] = {
        {0, "0 bytes"},
        {1000, "1,000 bytes"}, // below 1024 still bytes
        {1024, "1 KiB"},
        {1'048'575, "1 MiB"}, // 1023.999 KiB rounds up into the next unit
        {300 * 1'048'576LL, "300 MiB"},
        {1'610'612'736, "1.5 GiB"},
        {17'179'869'184, "16 GiB"},
        {std::numeric_limits<std::int64_t>::max(), "8 EiB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ByteFormat::string(c.bytes, english, vuzavo::ByteStyle::memory).toStdString(), c.text) << c.bytes;
    }
    // An unsigned count above the signed range stops at the signed maximum, where a plain cast of
    // this value would give -1.
    EXPECT_EQ(ByteFormat::capped(std::numeric_limits<std::uint64_t>::max()), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(ByteFormat::capped(42), 42);
}
