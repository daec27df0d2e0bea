/*
 * Feeds made-up tool output to the progress parser in pieces, as a stream would deliver it, and
 * compares the reports that come out. The parser keeps state between calls, namely the unfinished
 * line and the last message, so each scenario starts with a new one.
 */
#include "DaziruDrives/FormatProgressParser.h"

#include <gtest/gtest.h>


namespace daziru::drives {
namespace {

std::vector<FormatProgress> feedAll(FormatProgressParser& parser, std::initializer_list<std::string_view> pieces) {
    std::vector<FormatProgress> all;
    for (auto piece : pieces)
        for (auto& report : parser.feed(piece)) all.push_back(report);
    return all;
}

TEST(FormatProgressParser, ReportsAGrowingBar) {
    FormatProgressParser parser;
    // The bar is cut in the middle of its line. A piece yields one report with its last
    // percentage, so 0% and 10% together give 0.1, under the message of the line before.
    auto reports = feedAll(parser, {"Started erase on disk4\n", "[ / 0%..10%..", "20%.. ]\n"});
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], (FormatProgress{0.0, "Started erase on disk4"}));
    EXPECT_EQ(reports[1], (FormatProgress{0.1, "Started erase on disk4"}));
    EXPECT_EQ(reports[2], (FormatProgress{0.2, "Started erase on disk4"}));
}

TEST(FormatProgressParser, Lines) {
    struct Case {
        std::initializer_list<std::string_view> pieces;
        // Repeated percentages are reported once, values above 100 are passed over, and a number
        // too large to read leaves the line to count as a plain message.
        std::vector<FormatProgress> expected;
    } cases[] = {
        {{"50%\n"}, {{0.5, "Formatting"}}},
        {{"Creating\n", "40%\r", "40%\n"}, {{std::nullopt, "Creating"}, {0.4, "Creating"}}},
        {{"at 20% of 300%\n"}, {{0.2, "Formatting"}}},
        {{"[ no number ]\n"}, {}},
        {{"Finished erase on disk4\n"}, {{1.0, "Finished erase on disk4"}}},
        {{"Waiting", "\n"}, {{std::nullopt, "Waiting"}}},
        {{"99999999999999999999%\n"}, {{std::nullopt, "99999999999999999999%"}}},
    };
    for (const auto& c : cases) {
        FormatProgressParser parser;
        EXPECT_EQ(feedAll(parser, c.pieces), c.expected);
    }
    FormatProgressParser parser;
    EXPECT_TRUE(parser.feed("Unmounting disk").empty());
    // Text without a line end is held back until finish hands it out, and a second finish has
    // nothing left.
    EXPECT_EQ(parser.finish(), (std::vector<FormatProgress>{{std::nullopt, "Unmounting disk"}}));
    EXPECT_TRUE(parser.finish().empty());
}

TEST(FormatProgressParser, LongUnterminatedBarKeepsItsHeadAndLastPercentage) {
    // A bar far longer than the parser keeps: the percentage at its end still counts, and the
    // finished line still begins with "[".
    FormatProgressParser parser;
    EXPECT_TRUE(parser.feed("[ 5%").size() == 1);
    // This adds 4000 dots without a line end.
    for (int i = 0; i < 2'000; ++i) parser.feed("..");
    auto reports = parser.feed("77%..");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].fraction, 0.77);
    FormatProgressParser plain;
    plain.feed("[");
    for (int i = 0; i < 1'000; ++i) plain.feed("....");
    EXPECT_TRUE(plain.feed("]\n").empty());
}

} // namespace
} // namespace daziru::drives
