/*
 * Checks the command runner against real child processes, started directly or through shell(), and
 * follows their bytes to the text, status or DriveError a caller receives. The last two tests call
 * the decoder and the message picker directly, without a process.
 */
#include "DaziruDrives/DriveCommandRunner.h"
#include "DaziruDrives/DriveTypes.h"

#include <gtest/gtest.h>

#include <mutex>

namespace daziru::drives {
namespace {

DriveCommandResult shell(const std::string& script, const std::function<void(const std::string&)>& onOutput = {}) {
    SystemDriveCommandRunner runner;
    return runner.run("/bin/sh", {"-c", script}, driveQueryTimeout, onOutput);
}

// A line feed is put in only where standard output has text without a final one and standard error
// has text too. "one" and "two" therefore become "one\ntwo", while "two" alone gets no leading
// feed.
TEST(DriveCommandRunner, CombinesTheStreamsWithOneLineFeed) {
    struct Case {
        const char* script;
        const char* expected;
    } cases[] = {
        {"printf one; printf two >&2", "one\ntwo"},
        {"printf 'one\\n'; printf two >&2", "one\ntwo"},
        {"printf 'one\\n'", "one\n"},
        {"printf two >&2", "two"},
        {"exit 1", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(shell(c.script).output, c.expected) << c.script;
    EXPECT_EQ(shell("exit 1").status, 1);
}

TEST(DriveCommandRunner, MissingToolIsACommandFailure) {
    SystemDriveCommandRunner runner;
    try {
        runner.run("/usr/sbin/diskutil-not-here", {"list"}, driveQueryTimeout);
        FAIL() << "no error";
    } catch (const DriveError& error) {
        EXPECT_EQ(error.kind(), DriveError::Kind::commandFailed);
        EXPECT_TRUE(error.message().starts_with("Could not start /usr/sbin/diskutil-not-here: ")) << error.message();
    }
}

TEST(DriveCommandRunner, ChildSeesTheCLocale) {
    // A foreign locale in the parent makes the check meaningful: an inherited environment would
    // print de_DE.UTF-8.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    auto result = shell("printf '%s/%s' \"$LC_ALL\" \"$LANG\"");
    unsetenv("LC_ALL");
    EXPECT_EQ(result.output, "C/C");
    EXPECT_EQ(shell("read line; echo \"[$line]\"").output, "[]\n"); // standard input is empty
}

TEST(DriveCommandRunner, DrainsLargeOutputOnBothStreams) {
    // 200 KiB on each stream: a runner that read one pipe after the other would hang here.
    auto result = shell("head -c 204800 /dev/zero | tr '\\0' a; head -c 204800 /dev/zero | tr '\\0' b >&2");
    // The extra byte is the joining line feed: the a's fill offsets 0 to 204799, the feed sits at
    // 204800 and the first b at 204801.
    ASSERT_EQ(result.output.size(), 204800u * 2 + 1);
    EXPECT_EQ(result.output.find('b'), 204801u);
}

TEST(DriveCommandRunner, CharacterSplitAcrossReadsStaysWhole) {
    // "ü" is split between two writes with a pause between them, so the reads see half each.
    std::mutex lock;
    std::string streamed;
    auto result = shell("printf 'M\\303'; sleep 0.2; printf '\\274de'", [&](const std::string& piece) {
        std::lock_guard guard(lock);
        streamed += piece;
    });
    EXPECT_EQ(result.output, "Müde");
    EXPECT_EQ(streamed, "Müde");
}

TEST(DriveCommandRunner, OverrunningToolIsStopped) {
    SystemDriveCommandRunner runner;
    try {
        runner.run("/bin/sh", {"-c", "sleep 30"}, 0.2);
        FAIL() << "no error";
    } catch (const DriveError& error) {
        EXPECT_EQ(error.message(), "/bin/sh did not finish within 0.2 seconds.");
    }
}

TEST(Utf8StreamDecoder, HoldsBackOnlyAnUnfinishedTail) {
    Utf8StreamDecoder decoder;
    // E2 82 are two of the three bytes of the euro sign, so they wait until AC arrives with the
    // next piece.
    EXPECT_EQ(decoder.feed("a\xE2\x82"), "a");
    EXPECT_EQ(decoder.feed("\xAC" "b"), "\xE2\x82\xAC" "b");
    EXPECT_EQ(decoder.feed("\xF0\x9F"), "");
    // finish() turns the unfinished tail into one replacement character and leaves the decoder
    // usable. FF can't begin a character, so it is replaced at once.
    EXPECT_EQ(decoder.finish(), "\xEF\xBF\xBD");
    EXPECT_EQ(decoder.feed("\xFF" "c"), "\xEF\xBF\xBD" "c");
}

// The last line containing "error" in either case wins, otherwise the last line that isn't blank.
TEST(ToolMessage, PicksTheTellingLine) {
    struct Case {
        const char* output;
        const char* expected;
    } cases[] = {
        {"first\n  An ERROR occurred\t\nlast", "An ERROR occurred"},
        {"error one\nmiddle\nError two  ", "Error two"},
        {"first\nsecond\n", "second"},
        {" \t\n\r\n \v", "Unknown error"},
        {"", "Unknown error"},
        {"one\u2028  two  ", "two"},
    };
    for (const auto& c : cases) EXPECT_EQ(toolMessage(c.output), c.expected) << c.output;
}

} // namespace
} // namespace daziru::drives
