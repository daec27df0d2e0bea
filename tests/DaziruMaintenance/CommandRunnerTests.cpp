/*
 * Checks the command layer at three levels: quoting words for a shell line, the rule for when a
 * result counts as success, and running real processes. The quoting and result tests work on plain
 * values. The runner tests start /bin/sh and /bin/true, so they need a POSIX host, and they cover
 * start failure, separate streams, signals, large output and time-outs.
 */
#include "DaziruMaintenance/CommandRunner.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace daziru::maintenance;

TEST(ShellQuoting, QuotesOnlyWhatNeedsIt) {
    struct Case {
        std::string text, quoted;
    };
    // Words of plain characters pass through unchanged and others go into single quotes. A single
    // quote inside closes the quoting, adds an escaped quote and reopens it: it's becomes 'it', \'
    // and 's' joined together. The empty word needs '' or it would vanish from the line.
    const Case cases[] = {
        {"", "''"},
        {"/usr/sbin/diskutil", "/usr/sbin/diskutil"},
        {"local,user", "local,user"},
        {"-HUP", "-HUP"},
        {"a=b+c@d%e:f", "a=b+c@d%e:f"},
        {"it's", "'it'\\''s'"},
        {"two words", "'two words'"},
        {"caf\xc3\xa9", "'caf\xc3\xa9'"},
        {"$(rm -rf /)", "'$(rm -rf /)'"},
        {"`id`;x", "'`id`;x'"},
        {"line\nbreak", "'line\nbreak'"},
        {"back\\slash", "'back\\slash'"},
        {"''", "''\\'''\\'''"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShellQuoting::quote(c.text), c.quoted) << c.text;
}

TEST(ShellQuoting, ShellLineQuotesEachWord) {
    ShellCommand thin{"/usr/bin/tmutil", {"thinlocalsnapshots", "/", "1125899906842624", "4"}, std::nullopt};
    EXPECT_EQ(thin.shellLine(), "/usr/bin/tmutil thinlocalsnapshots / 1125899906842624 4");
    // The space would split the path into two words, so that argument alone gains quotes.
    ShellCommand erase{"/usr/bin/mdutil", {"-E", "/Volumes/My Disk"}, std::nullopt};
    EXPECT_EQ(erase.shellLine(), "/usr/bin/mdutil -E '/Volumes/My Disk'");
}

// The time-out flag overrides the status: a run that was cut off is a failure even with status 0.
TEST(CommandResult, SucceededNeedsStatusZeroWithoutTimeOut) {
    EXPECT_TRUE((CommandResult{0, "", "", false}).succeeded());
    EXPECT_FALSE((CommandResult{0, "", "", true}).succeeded());
    EXPECT_FALSE((CommandResult{1, "", "", false}).succeeded());
    EXPECT_FALSE((CommandResult{-1, "", "", false}).succeeded());
}

TEST(ProcessCommandRunner, MissingToolIsStatusMinusOneWithTheReason) {
    // A tool that cannot be started comes back as an ordinary result, not an exception, with the
    // reason in standardError.
    auto result = ProcessCommandRunner().run({"/nonexistent/tool", {"x"}, std::nullopt});
    EXPECT_EQ(result.status, -1);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_FALSE(result.standardError.empty());
    EXPECT_FALSE(result.timedOut);
}

TEST(ProcessCommandRunner, SeparatesStreamsDecodesLossilyAndReportsSignals) {
    ProcessCommandRunner runner;
    // The doubled backslash leaves \377 for the shell's printf, which emits byte 0xFF. That byte
    // is not valid UTF-8, so it is replaced by U+FFFD, the three bytes EF BF BD.
    auto streams = runner.run({"/bin/sh", {"-c", "printf 'out\\377'; printf err >&2; exit 3"}, std::nullopt});
    EXPECT_EQ(streams.status, 3);
    EXPECT_EQ(streams.standardOutput, "out\xEF\xBF\xBD");
    EXPECT_EQ(streams.standardError, "err");

    // $$ is the shell's own process id, so the shell kills itself. The status is then the bare
    // signal number 9, the same value an exit code of 9 would give.
    auto killed = runner.run({"/bin/sh", {"-c", "kill -9 $$"}, std::nullopt});
    EXPECT_EQ(killed.status, 9);

    // Far more than a pipe buffer on both streams at once.
    auto big = runner.run({"/bin/sh",
                           {"-c", "head -c 300000 /dev/zero | tr '\\0' a; head -c 300000 /dev/zero | tr '\\0' b >&2"},
                           std::nullopt});
    // The shell keeps standard output open while it fills standard error. A runner that read one
    // stream to its end before the other would leave the shell blocked on a full pipe, and both
    // would wait forever.
    EXPECT_EQ(big.standardOutput.size(), 300000u);
    EXPECT_EQ(big.standardError.size(), 300000u);
    EXPECT_TRUE(big.succeeded());
}

TEST(ProcessCommandRunner, TimeOutEndsTheToolAndIsReported) {
    ProcessCommandRunner runner;
    // What the tool printed before its time-out is kept. A loaded machine may cut the shell before
    // it has printed anything, which shows nothing about that: such a run is tried again with more
    // time.
    CommandResult slow;
    // The limits run 0.5, 1, 2, 4 and 8 seconds. exec makes sleep take over the shell's process,
    // so ending that process leaves no child holding the pipes open.
    for (double seconds = 0.5; seconds <= 8; seconds *= 2) {
        slow = runner.run({"/bin/sh", {"-c", "echo started; exec sleep 30"}, std::chrono::duration<double>(seconds)});
        EXPECT_TRUE(slow.timedOut);
        EXPECT_FALSE(slow.succeeded());
        if (!slow.standardOutput.empty()) break;
    }
    EXPECT_EQ(slow.standardOutput, "started\n");

    // A tool that finishes well inside its limit must not be marked as timed out.
    auto quick = runner.run({"/bin/true", {}, std::chrono::duration<double>(30)});
    EXPECT_FALSE(quick.timedOut);
    EXPECT_TRUE(quick.succeeded());
}
