/*
 * Checks the decisions around launching and quitting: which environment names mark a scripted run,
 * how long a quit waits for the goodbye clip, which kinds of error stream mean a desktop launch,
 * and where the log is written. The quit test runs on a test scheduler moved by hand, and its
 * fixture counts terminations instead of ending the process. The stream and log tests work on real
 * descriptors and files in a temporary folder.
 */
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Frame/AppDelegate.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/Support/TempDir.h"
#include "tests/VuzavoVuzerazCore/FakeVoice.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <gtest/gtest.h>

using namespace vuzavo;
using daziru::platform::EnvironmentOverride;

TEST(AppDelegate, ScriptedTestRunNeedsAHookBesidesVoiceVolumeAndBoot) {
    struct Case {
        std::vector<std::string> names;
        bool scripted;
    };
    // The rows fix the rule by example: a name starting with DAZIRU_ counts, even the bare prefix,
    // except the boot and voice volume names. Lower case or a prefix further inside the name does
    // not count, and one counting name is enough.
    const std::vector<Case> cases{
        {{}, false},
        {{"PATH", "HOME"}, false},
        {{"DAZIRU_BOOT", "DAZIRU_VOICE_VOLUME", "PATH"}, false},
        {{"DAZIRU_BOOT", "DAZIRU_HOME"}, true},
        {{"DAZIRU_MUTE"}, true},
        {{"DAZIRU_"}, true},
        {{"daziru_home", "XDAZIRU_HOME"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppDelegate::isScriptedTestRun(c.names), c.scripted) << testing::PrintToString(c.names);
    }
}

namespace {

// A delegate whose voice holds a goodbye clip of the given length (none when negative).
struct Goodbye {
    explicit Goodbye(double seconds) {
        // The clip file is empty; its length comes from the fake's table, keyed by file name. It
        // is entered here because the fake is moved into the voice player just below, which leaves
        // audio null.
        if (seconds >= 0) {
            folder.writeFile("Voice/goodbye_1.wav");
            audio->durations["goodbye_1.wav"] = seconds;
        }
        voice =
            std::make_unique<VoicePlayer>(defaults, scheduler, sound, std::move(audio), (folder / "Voice").string());
        delegate = std::make_unique<AppDelegate>([this]() -> VoicePlayer& { return *voice; }, scheduler,
                                                 [this] { ++terminations; });
    }
    // Declared first, so the override is in place before the other members are built and is lifted
    // after they are gone.
    EnvironmentOverride env{std::map<std::string, std::string>{}};
    daziru::platform::LogCapture log;
    daziru::test::TempDir folder;
    TestScheduler scheduler;
    daziru::platform::MemoryDefaults defaults;
    SoundEngine sound{scheduler, {}};
    std::unique_ptr<test::FakeAudio> audio = std::make_unique<test::FakeAudio>(scheduler);
    std::unique_ptr<VoicePlayer> voice;
    std::unique_ptr<AppDelegate> delegate;
    int terminations = 0;
};

} // namespace

TEST(AppDelegate, GoodbyeDelaysTheQuitByTheClipCappedAndASecondQuitIsImmediate) {
    struct Case {
        double clip;
        double expectedDelay; // negative: at once
    };
    // The 0.5 s clip delays the quit by 0.65 s, which is 0.15 s past its end, while the 3 s clip
    // is cut off at 1.8 s. Without a clip the quit happens inside requestTermination itself.
    for (const Case& c : {Case{-1, -1}, Case{0.5, 0.65}, Case{3, 1.8}}) {
        Goodbye g(c.clip);
        g.delegate->requestTermination();
        if (c.expectedDelay < 0) {
            EXPECT_EQ(g.terminations, 1);
            EXPECT_FALSE(g.delegate->saidGoodbye());
            continue;
        }
        EXPECT_EQ(g.terminations, 0);
        EXPECT_TRUE(g.delegate->saidGoodbye());
        // The two steps bracket the moment: for the 0.5 s clip nothing may have happened at 0.64
        // s, and the quit must have come by 0.66 s.
        g.scheduler.advance(c.expectedDelay - 0.01);
        EXPECT_EQ(g.terminations, 0) << c.clip;
        g.scheduler.advance(0.02);
        EXPECT_EQ(g.terminations, 1) << c.clip;
    }

    // Quitting again during the clip ends at once; the timer still fires later.
    Goodbye g(1.0);
    EXPECT_EQ(g.delegate->applicationShouldTerminate(), AppDelegate::TerminateReply::terminateLater);
    EXPECT_EQ(g.delegate->applicationShouldTerminate(), AppDelegate::TerminateReply::terminateNow);
    // The third request, still within the clip, runs the termination callback at once, so the
    // count is 1 with no time advanced.
    g.delegate->requestTermination();
    EXPECT_EQ(g.terminations, 1);
    // Three requests leave one log line, so the goodbye was chosen only for the first.
    EXPECT_EQ(g.log.linesStartingWith("voice: quit -> ").size(), 1u);
}

TEST(AppDelegate, OnlyADesktopLaunchCountsAsLaunchedFromTheDesktop) {
    daziru::test::TempDir dir;
    int file = ::open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT, 0600);
    int null = ::open("/dev/null", O_WRONLY);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    int sockets[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);

    // The null device and a socket count as a desktop launch; a regular file, a pipe, a terminal
    // and an invalid descriptor do not.
    EXPECT_TRUE(launchedFromDesktop(null));
    EXPECT_TRUE(launchedFromDesktop(sockets[0]));
    EXPECT_FALSE(launchedFromDesktop(file));
    EXPECT_FALSE(launchedFromDesktop(pipeEnds[1]));
    EXPECT_FALSE(launchedFromDesktop(-1));
    // O_NOCTTY keeps the new terminal from becoming the test's controlling one. Where none can be
    // opened, this check is skipped.
    int terminal = ::open("/dev/ptmx", O_RDWR | O_NOCTTY);
    if (terminal >= 0) {
        EXPECT_FALSE(launchedFromDesktop(terminal));
        ::close(terminal);
    }
    for (int fd : {file, null, pipeEnds[0], pipeEnds[1], sockets[0], sockets[1]}) ::close(fd);
}

TEST(AppDelegate, TheLogIsAppendedUnderTheStateHomeAfterAStartLine) {
    daziru::test::TempDir dir;
    {
        // An absolute state home wins over HOME. The block ends the override before the next ones
        // are set.
        EnvironmentOverride env({{"XDG_STATE_HOME", (dir / "state").string()}, {"HOME", (dir / "home").string()}});
        EXPECT_EQ(launchLogPath(), (dir / "state/VuzavoVuzeraz/VuzavoVuzeraz.log").string());
    }
    // A relative or empty state home is ignored, and the path falls back to .local/state under
    // HOME.
    for (const char* state : {"relative/state", ""}) {
        EnvironmentOverride env({{"XDG_STATE_HOME", state}, {"HOME", (dir / "home").string()}});
        EXPECT_EQ(launchLogPath(), (dir / "home/.local/state/VuzavoVuzeraz/VuzavoVuzeraz.log").string());
    }

    // Two launches append to the same file, each after its own start line.
    std::string path = (dir / "state/VuzavoVuzeraz/VuzavoVuzeraz.log").string();
    for (const char* text : {"first\n", "second\n"}) {
        // The stream starts on the null device, so the text can reach the log only if the call
        // redirected this very descriptor. The log's folder does not exist before the first round,
        // so the call has to create it too.
        int stream = ::open("/dev/null", O_WRONLY);
        ASSERT_TRUE(appendStreamToLog(stream, nullptr, path));
        ASSERT_EQ(::write(stream, text, std::strlen(text)), ssize_t(std::strlen(text)));
        ::close(stream);
    }
    std::string contents = daziru::test::readFile(path);
    // "---- 2026-12-12T17:45:03Z VuzavoVuzeraz started": the date's digits as 9s.
    std::string shape;
    // Only digits are replaced, so the separators, the T and Z and the number of digits are still
    // compared exactly.
    for (char c : contents) shape += std::isdigit(static_cast<unsigned char>(c)) ? '9' : c;
    EXPECT_EQ(shape, "---- 9999-99-99T99:99:99Z VuzavoVuzeraz started\nfirst\n"
                     "---- 9999-99-99T99:99:99Z VuzavoVuzeraz started\nsecond\n");

    // A log that cannot be opened leaves the stream alone.
    dir.writeFile("blocked");
    // "blocked" is a plain file, so no log can be opened beneath it. The write afterwards shows
    // that the descriptor still leads to kept.txt.
    int stream = ::open((dir / "kept.txt").c_str(), O_WRONLY | O_CREAT, 0600);
    EXPECT_FALSE(appendStreamToLog(stream, nullptr, (dir / "blocked/VuzavoVuzeraz.log").string()));
    ASSERT_EQ(::write(stream, "kept\n", 5), 5);
    ::close(stream);
    EXPECT_EQ(daziru::test::readFile(dir / "kept.txt"), "kept\n");
}
