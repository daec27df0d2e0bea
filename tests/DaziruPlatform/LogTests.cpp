/*
 * Checks that a log message stays on one line whatever text it holds, and that a capture receives
 * the lines of several threads unbroken.
 */
#include "DaziruPlatform/Log.h"

#include <gtest/gtest.h>
#include <thread>

using namespace daziru::platform;

TEST(Log, FormatsTopicAndTextOnOneLineWithControlCharactersEscaped) {
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    // The NUL case passes its length of 10, since a string_view built from the literal alone would
    // end at the NUL, after three characters.
    const Case cases[] = {
        {"scanning", "phase: scanning\n"},
        {"", "phase: \n"},
        {"a\nphase: forged", "phase: a\\nphase: forged\n"},
        {"tab\there\r", "phase: tab\\there\\r\n"},
        {std::string_view("nul\0bell\a\x7f", 10), "phase: nul\\x00bell\\x07\\x7f\n"},
        {"caf\xc3\xa9 \xff", "phase: caf\xc3\xa9 \xff\n"}, // bytes above 0x7f pass unchanged
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatLogLine("phase", c.text), c.expected) << c.text;
    }
}

TEST(Log, CaptureRecordsEveryLineFromEveryThreadWhole) {
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) logLine("clean", "thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    }
    // The writers must be joined before the lines are read: 4 threads times 50 lines give the 200
    // expected below.
    for (auto& thread : threads) thread.join();
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 200u);
    for (auto& line : lines) EXPECT_TRUE(line.starts_with("clean: thread ")) << line;
    EXPECT_EQ(capture.linesStartingWith("clean: thread 3 ").size(), 50u);
}
