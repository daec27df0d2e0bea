/*
 * Pins the English wording that ClutterFormat gives ages, numbers, dates and file sizes. Each test
 * holds a value beside the text expected for it and calls the static helpers directly, so there is
 * no shared state and no order to keep. The size cases also hold two helpers to one threshold for
 * when disk use is worth a mention.
 */
#include "VuzavoVuzeraz/Clutter/ClutterFormat.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

using namespace vuzavo;
using namespace std::chrono_literals;

TEST(ClutterFormat, WritesSpansNumbersAndDatesInEnglish) {
    const std::pair<ClutterAgeFilter, QString> spans[] = {
        {ClutterAgeFilter::any, ""},
        {ClutterAgeFilter::month1, "1 month"},
        {ClutterAgeFilter::months3, "3 months"},
        {ClutterAgeFilter::months6, "6 months"},
        {ClutterAgeFilter::year1, "1 year"},
        {ClutterAgeFilter::years2, "2 years"},
    };
    for (const auto& [age, expected] : spans) EXPECT_EQ(ClutterFormat::span(age), expected) << int(age);

    EXPECT_EQ(ClutterFormat::number(1234567), "1,234,567");
    EXPECT_EQ(ClutterFormat::number(-12), "-12");

    // Built from local time, so 3:07 is expected whatever time zone the test runs in.
    const QDateTime local(QDate(2024, 3, 4), QTime(15, 7));
    const auto date = std::chrono::system_clock::time_point(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
    EXPECT_EQ(ClutterFormat::day(date), "Mar 4, 2024");
    EXPECT_TRUE(ClutterFormat::moment(date).startsWith("Mar 4, 2024, 3:07"))
        << ClutterFormat::moment(date).toStdString();

    const auto now = std::chrono::system_clock::now();
    EXPECT_EQ(ClutterFormat::ago(now + 1h, now), "now"); // a date ahead reads as the present
    // 100 days lie between three and four months, and the part month is dropped.
    EXPECT_EQ(ClutterFormat::ago(now - 24h * 100, now), "3 months ago");
}

TEST(ClutterFormat, SaysWhatAFileTakesOnlyWhenItIsMuchLessThanItsLength) {
    struct Case {
        std::int64_t length, allocated;
        QString measure;
    };
    const Case cases[] = {
        {10'000'000'000, 0, "10 GB · 0 bytes on disk"},     // sparse, nothing written
        {2'000'000'000, 800'000'000, "2 GB · 800 MB on disk"}, // partly written
        {150'000'000, 150'003'712, "150 MB"},                  // blocks rounded up
        {1'000'000'000, 900'000'000, "1 GB"},                  // a few holes: nine tenths is no news
        {1'000'000'000, 899'999'999, "1 GB · 900 MB on disk"},
        {0, 0, "0 bytes"},
    };
    for (const auto& [length, allocated, measure] : cases) {
        SCOPED_TRACE(length);
        EXPECT_EQ(ClutterFormat::measure(length, allocated), measure);
        // onDisk must be empty exactly when measure leaves out its second part, so the two cannot
        // drift apart on the nine tenths limit.
        EXPECT_EQ(ClutterFormat::onDisk(length, allocated).isEmpty(), !measure.contains(" · "));
    }
}
