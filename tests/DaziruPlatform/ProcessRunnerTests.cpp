#include "DaziruPlatform/ProcessRunner.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

using namespace daziru::platform;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

} // namespace

TEST(ProcessRunner, CapturesOutputAndExitCodes) {
    auto echo = runProcess({"/bin/echo", "hello", "it's; $(not) a shell"});
    ASSERT_TRUE(echo.started);
    EXPECT_EQ(echo.output, "hello it's; $(not) a shell\n");
    EXPECT_EQ(echo.exitCode, 0);
    EXPECT_TRUE(echo.succeeded());

    auto failing = runProcess({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(failing.output, "out\n");
    EXPECT_EQ(failing.error, "err\n");
    EXPECT_EQ(failing.exitCode, 3);
    EXPECT_EQ(failing.status(), 3);
    EXPECT_FALSE(failing.succeeded());

    ProcessOptions quiet;
    quiet.captureError = false;
    auto discarded = runProcess({"/bin/sh", "-c", "echo err >&2; echo ok"}, quiet);
    EXPECT_EQ(discarded.output, "ok\n");
    EXPECT_EQ(discarded.error, "");
}

TEST(ProcessRunner, DrainsBigOutputOnBothPipesAndFeedsInput) {
    // Far more than a pipe buffer on each stream, one after the other: a runner that reads one pipe
    // to its end before the other would deadlock here.
    auto big = runProcess(
        {"/bin/sh", "-c", "head -c 1000000 /dev/zero >&2; head -c 1000000 /dev/zero; head -c 1000000 /dev/zero >&2"});
    EXPECT_EQ(big.exitCode, 0);
    EXPECT_EQ(big.output.size(), 1000000u);
    EXPECT_EQ(big.error.size(), 2000000u);

    ProcessOptions withInput;
    withInput.input = std::string(1 << 20, 'x') + "\nend\n";
    auto cat = runProcess({"/bin/cat"}, withInput);
    EXPECT_EQ(cat.output, *withInput.input);

    // A child that never reads its input must not block us or raise SIGPIPE here.
    auto ignoring = runProcess({"/bin/true"}, withInput);
    EXPECT_EQ(ignoring.exitCode, 0);
}

TEST(ProcessRunner, MissingExecutableIsNotStarted) {
    auto missing = runProcess({"/nonexistent/tool", "--version"});
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(missing.startError, ENOENT);
    EXPECT_EQ(missing.status(), -1);
    EXPECT_FALSE(runProcess({}).started);
}

TEST(ProcessRunner, ChildGetsNoDescriptorsOfOurs) {
    int leaky = ::open("/dev/null", O_RDONLY); // deliberately without close-on-exec
    ASSERT_GE(leaky, 3);
    auto listing = runProcess({"/bin/sh", "-c", "ls /proc/self/fd"});
    ::close(leaky);
    // The shell's ls sees 0, 1, 2 and the descriptor it opened for the listing itself.
    EXPECT_EQ(listing.output, "0\n1\n2\n3\n");
}

TEST(ProcessRunner, TimeOutTerminatesTheProcessGroup) {
    ProcessOptions options;
    options.timeout = 0.2;
    // Ample, so that a group slow to die on a loaded machine is not taken for one that ignores
    // SIGTERM; a group that ignored it would still be killed well before its 30 s.
    options.killDelay = 5;
    auto start = Clock::now();
    // The shell waits for a grandchild that holds the output pipe: only a signal to the whole
    // group ends both.
    auto hung = runProcess({"/bin/sh", "-c", "sleep 30; echo never"}, options);
    EXPECT_LT(secondsSince(start), 10.0);
    EXPECT_TRUE(hung.timedOut);
    EXPECT_FALSE(hung.killed);
    EXPECT_EQ(hung.signal, SIGTERM);
    EXPECT_EQ(hung.status(), SIGTERM);
    EXPECT_EQ(hung.output, "");
}

namespace {

// Runs a shell script that ignores SIGTERM and prints "ready" once it does, and asks for its end
// only then: a time-out could fire before a slow-starting shell has set its trap, and SIGTERM
// would end it after all. Also gives the seconds from that request to the run's end.
ProcessResult runStubborn(const std::string& script, ProcessOptions options, double& secondsAfterStop) {
    std::stop_source stop;
    std::string seen;
    std::optional<Clock::time_point> stoppedAt;
    options.onOutput = [&](bool, std::string_view piece) {
        seen += piece;
        if (!stoppedAt && seen.find("ready\n") != std::string::npos) {
            stoppedAt = Clock::now();
            stop.request_stop();
        }
    };
    auto result = runProcess({"/bin/sh", "-c", "trap '' TERM; echo ready; " + script}, options, stop.get_token());
    secondsAfterStop = stoppedAt ? secondsSince(*stoppedAt) : -1;
    return result;
}

} // namespace

TEST(ProcessRunner, ChildIgnoringTerminateIsKilledAfterTheDelayUnlessKillingIsOff) {
    ProcessOptions options;
    options.killDelay = 0.3;
    double afterStop = 0;
    auto stubborn = runStubborn("sleep 30", options, afterStop);
    EXPECT_GE(afterStop, 0.3);
    EXPECT_LT(afterStop, 10.0) << "killed long before the child's 30 s are up";
    EXPECT_TRUE(stubborn.cancelled);
    EXPECT_TRUE(stubborn.killed);
    EXPECT_EQ(stubborn.signal, SIGKILL);
    EXPECT_EQ(stubborn.output, "ready\n");

    // Without the kill the child outlives the request; it ends here only because the script
    // gives up on its own.
    options.killAfterTerminate = false;
    auto spared = runStubborn("sleep 0.6; exit 4", options, afterStop);
    EXPECT_TRUE(spared.cancelled);
    EXPECT_FALSE(spared.killed);
    EXPECT_EQ(spared.exitCode, 4);
}

TEST(ProcessRunner, StopTokenEndsTheRun) {
    std::stop_source source;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        source.request_stop();
    });
    auto start = Clock::now();
    auto result = runProcess({"/bin/sleep", "30"}, {}, source.get_token());
    stopper.join();
    EXPECT_LT(secondsSince(start), 10.0) << "ended long before its 30 s";
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.signal, SIGTERM);
}
