// One rule for byte units on every screen: a unit named KB, MB, GB or TB counts in steps of 1000,
// and memory, which counts in steps of 1024, names its units KiB, MiB, GiB and TiB. The same
// amounts go through every function that writes bytes or rates.
#include "VuzavoVuzeraz/Drives/DrivesFormat.h"
#include "VuzavoVuzeraz/Monitor/DetailPages.h"
#include "VuzavoVuzeraz/Monitor/MonitorFormat.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "tests/VuzavoVuzerazCore/EnglishLocale.h"

#include <gtest/gtest.h>

using namespace vuzavo;
using vuzavo::test::english;

namespace {

constexpr std::int64_t gib = 1LL << 30;

} // namespace

TEST(ByteUnits, EveryFormatNamesTheStepItCountsIn) {
    struct Case {
        const char* what;
        QString shown;
        const char* expected;
    };
    const Case cases[] = {
        // Files and disks: 16 GiB of them is 17.18 decimal gigabytes.
        {"file size", ByteFormat::string(16 * gib, english), "17.18 GB"},
        {"file size, a billion", ByteFormat::string(1'000'000'000, english), "1 GB"},
        {"disk, monitor", MonitorFormat::compact(16 * gib, false, english), "17.2 GB"},
        {"disk, detail page", DetailPages::byteText(double(16 * gib), english), "17.2 GB"},
        // Memory: 16 GiB stays 16, named so.
        {"memory", ByteFormat::string(16 * gib, english, ByteStyle::memory), "16 GiB"},
        {"memory, a billion", ByteFormat::string(1'000'000'000, english, ByteStyle::memory), "953.7 MiB"},
        {"memory, monitor", MonitorFormat::compact(16 * gib, true, english), "16 GiB"},
        {"memory, detail page", DetailPages::memoryText(double(16 * gib), english), "16 GiB"},
        {"memory, chart axis", DetailPages::gibibytes(16, english), "16 GiB"},
        // Rates count in steps of 1000.
        {"rate, monitor", MonitorFormat::rate(1'500'000, english), "1.5 MB/s"},
        {"rate, detail page", DetailPages::rateText(-1'500'000, english), "1.5 MB/s"},
        {"rate, menu bar", MonitorModel::steadyRate(1'500'000, english).simplified(), "1.5 MB/s"},
        {"rate, drives", DrivesFormat::megabytes(1'500'000, english) + QStringLiteral(" MB/s"), "1.5 MB/s"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.shown.toStdString(), c.expected) << c.what;
}
