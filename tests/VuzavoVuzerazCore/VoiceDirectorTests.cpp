#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Effects/EffectState.h"
#include "VuzavoVuzeraz/Effects/VoiceDirector.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/Support/TempDir.h"
#include "tests/VuzavoVuzerazCore/FakeVoice.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace vuzavo;
using daziru::platform::EnvironmentOverride;
using daziru::platform::LogCapture;
using vuzavo::test::FakeAudio;

namespace {

struct FakeScan : SpokenScan {
    ScanPhase phase() const override { return current; }
    std::int64_t totalBytes() const override { return bytes; }
    double cleaningDuration() const override { return duration; }
    bool emptiedTrash() const override { return emptied; }

    ScanPhase current = ScanPhase::ready;
    std::int64_t bytes = 0;
    double duration = 4;
    bool emptied = false;
};

const std::vector<std::string> everyGroup = {"boot_1.wav",  "idle_1.wav",    "scan_1.wav",       "scanning_1.wav",
                                             "found_1.wav", "nothing_1.wav", "clean_1.wav",      "cleaning_1.wav",
                                             "done_1.wav",  "denied_1.wav",  "trash_empty_1.wav"};

// A director over a fake scan and a voice player with fake one-second clips.
struct Stage {
    explicit Stage(std::vector<std::string> files = everyGroup, std::map<std::string, std::string> variables = {})
        : env(std::move(variables)) {
        for (const auto& file : files) folder.writeFile("Voice/" + file);
        auto fake = std::make_unique<FakeAudio>(scheduler);
        audio = fake.get();
        player =
            std::make_unique<VoicePlayer>(defaults, scheduler, sound, std::move(fake), (folder / "Voice").string());
        director = std::make_unique<VoiceDirector>(scan, *player, sound, defaults, scheduler);
        log.clear();
    }
    void phase(ScanPhase next) {
        scan.current = next;
        director->phaseChanged(next);
    }
    std::vector<std::string> lines() const { return log.linesStartingWith("voice: "); }

    EnvironmentOverride env;
    LogCapture log;
    daziru::test::TempDir folder;
    TestScheduler scheduler{0};
    daziru::platform::MemoryDefaults defaults;
    SoundEngine sound{scheduler, {}};
    FakeAudio* audio = nullptr;
    std::unique_ptr<VoicePlayer> player;
    FakeScan scan;
    std::unique_ptr<VoiceDirector> director;
};

} // namespace

TEST(VoiceDirector, SpeaksTheLaunchLineThenIdleLinesAfterAQuietSpell) {
    Stage stage(everyGroup, {{"DAZIRU_IDLE_AFTER", "5"}});
    bool windowOpen = true;
    stage.director->setWindowOpen([&] { return windowOpen; });
    stage.director->start();
    stage.director->start();                                                           // once only
    EXPECT_EQ(stage.log.lines(), std::vector<std::string>{"sound: no output device"}); // the voice's settings applied
    stage.scheduler.advance(0.8);
    EXPECT_EQ(stage.lines(), std::vector<std::string>{"voice: launch -> boot_1.wav"});

    stage.log.clear();
    stage.scheduler.advance(6.2); // checks at 2.8, 4.8, 6.8
    EXPECT_EQ(stage.lines(), std::vector<std::string>{"voice: idle -> idle_1.wav"});
    stage.log.clear();
    stage.scheduler.advance(299);
    EXPECT_TRUE(stage.lines().empty()); // not again before 300 s
    stage.scheduler.advance(2);
    EXPECT_EQ(stage.lines().size(), 1u);

    // Closed window, or a scan phase other than ready and done: no idle line.
    stage.log.clear();
    windowOpen = false;
    stage.scheduler.advance(400);
    windowOpen = true;
    stage.scan.current = ScanPhase::cleaning; // without phaseChanged: no interaction
    stage.scheduler.advance(400);
    EXPECT_TRUE(stage.lines().empty());
    // Input resets the quiet time.
    stage.scan.current = ScanPhase::done;
    stage.director->noteInteraction();
    stage.scheduler.advance(4.8); // checks at 1108.8 ... 1112.8, under 5 s after the input at 1108
    EXPECT_TRUE(stage.lines().empty());
    stage.scheduler.advance(2);
    EXPECT_EQ(stage.lines().size(), 1u);
}

TEST(VoiceDirector, AMissingIdleGroupIsRetriedUnlessMuted) {
    {
        // One failing streak: logged once, however long it lasts.
        Stage stage({"boot_1.wav"}, {{"DAZIRU_IDLE_AFTER", "1"}});
        stage.director->start();
        stage.scheduler.advance(6.8); // checks at 2.8, 4.8, 6.8
        EXPECT_EQ(stage.log.linesStartingWith("voice: idle -> no clip in group idle").size(), 1u);
        stage.scheduler.advance(600);
        EXPECT_EQ(stage.log.linesStartingWith("voice: idle -> no clip in group idle").size(), 1u);
    }
    {
        // Muted, the line counts as said: asked for again only 300 s later.
        Stage stage({"boot_1.wav"}, {{"DAZIRU_IDLE_AFTER", "1"}, {"DAZIRU_MUTE", "1"}});
        stage.director->start();
        stage.scheduler.advance(6.8);
        EXPECT_EQ(stage.log.linesStartingWith("voice: idle -> no clip in group idle").size(), 1u);
        stage.scheduler.advance(300);
        EXPECT_EQ(stage.log.linesStartingWith("voice: idle -> no clip in group idle").size(), 2u);
    }
}

// Without sound the clip never starts: it is tried at every check, but the log says so once per
// streak and once more when the line finally plays.
TEST(VoiceDirector, AnIdleLineThatDoesNotStartIsRetriedAndLoggedOncePerStreak) {
    Stage stage(everyGroup, {{"DAZIRU_IDLE_AFTER", "1"}});
    stage.audio->unstartable = {"idle_1.wav"};
    stage.director->start();
    stage.scheduler.advance(20.8); // checks at 2.8, 4.8 ... 20.8
    EXPECT_EQ(std::count(stage.audio->opened.begin(), stage.audio->opened.end(), "idle_1.wav"), 10);
    EXPECT_EQ(stage.lines(),
              (std::vector<std::string>{"voice: launch -> boot_1.wav", "voice: idle -> idle_1.wav did not start"}));

    stage.log.clear();
    stage.audio->unstartable.clear();
    stage.scheduler.advance(2);
    EXPECT_EQ(stage.lines(), std::vector<std::string>{"voice: idle -> idle_1.wav (after 10 failed tries)"});

    // The next line is due 300 s after that one; a new streak is logged again, once.
    stage.log.clear();
    stage.audio->unstartable = {"idle_1.wav"};
    stage.scheduler.advance(310); // checks at 322.8 ... 332.8
    EXPECT_EQ(std::count(stage.audio->opened.begin(), stage.audio->opened.end(), "idle_1.wav"), 17);
    EXPECT_EQ(stage.lines(), std::vector<std::string>{"voice: idle -> idle_1.wav did not start"});
}

TEST(VoiceDirector, UnreadableIdleTimeFallsBackToFortyFiveSeconds) {
    for (const char* text : {"soon", "nan", "-5", "inf", "1e300"}) {
        Stage stage({}, {{"DAZIRU_IDLE_AFTER", text}});
        EXPECT_EQ(stage.director->idleAfter(), 45) << text;
    }
}

TEST(VoiceDirector, TheScanningLineWaitsForTheClipAndIsDroppedOnceThePhaseMovesOn) {
    Stage stage;
    stage.audio->durations["scan_1.wav"] = 5;
    stage.phase(ScanPhase::scanning);
    EXPECT_EQ(stage.lines(), std::vector<std::string>{"voice: scan started -> scan_1.wav"});
    stage.scheduler.advance(5.0);
    EXPECT_EQ(stage.lines().size(), 1u); // the first clip still plays at 3 s; checks every 0.15 s
    stage.scheduler.advance(0.15);
    EXPECT_EQ(stage.lines().back(), "voice: scan still running -> scanning_1.wav");

    // A scan done within 3 seconds never hears it.
    Stage fast;
    fast.phase(ScanPhase::scanning);
    fast.scheduler.advance(2);
    fast.scan.bytes = 0;
    fast.phase(ScanPhase::done);
    fast.scheduler.advance(10);
    EXPECT_EQ(fast.lines(),
              (std::vector<std::string>{"voice: scan started -> scan_1.wav", "voice: scan finished -> nothing_1.wav"}));
    fast.scan.bytes = 1;
    fast.phase(ScanPhase::done);
    EXPECT_EQ(fast.lines().back(), "voice: scan finished -> found_1.wav");
}

TEST(VoiceDirector, TheCleaningLineIsScheduledOnlyWhenItFits) {
    struct Case {
        double longestCleaning;
        bool scheduled;
    };
    // 3.6 s of cleaning, a 2 s first clip: 3.6 - 2.25 = 1.35 ≥ longest + 0.2 only for 1 s.
    for (Case c : {Case{1.0, true}, Case{1.2, false}}) {
        Stage stage;
        stage.audio->durations = {{"clean_1.wav", 2}, {"cleaning_1.wav", c.longestCleaning}};
        stage.scan.duration = 3.6;
        stage.phase(ScanPhase::cleaning);
        stage.scheduler.advance(2.249);
        EXPECT_EQ(stage.lines(), std::vector<std::string>{"voice: cleaning started -> clean_1.wav"});
        stage.scheduler.advance(0.002);
        EXPECT_EQ(stage.lines().size(), c.scheduled ? 2u : 1u) << c.longestCleaning;
        stage.scan.emptied = c.scheduled;
        stage.phase(ScanPhase::clean);
        EXPECT_EQ(stage.lines().back(),
                  c.scheduled ? "voice: trash emptied -> trash_empty_1.wav" : "voice: cleaning finished -> done_1.wav");
    }
}

TEST(VoiceDirector, TheDeniedLineComesOncePerScanAndOncePerDay) {
    Stage stage;
    stage.audio->durations["scan_1.wav"] = 0.6;
    stage.audio->durations["denied_1.wav"] = 2;
    stage.phase(ScanPhase::scanning);
    stage.log.clear();
    stage.director->accessDenied(); // waits in 0.25 s steps for the scan clip
    EXPECT_TRUE(stage.lines().empty());
    stage.scheduler.advance(0.5);
    EXPECT_TRUE(stage.lines().empty());
    stage.scheduler.advance(0.25);
    EXPECT_EQ(stage.lines(), std::vector<std::string>{"voice: folder not readable -> denied_1.wav"});
    EXPECT_DOUBLE_EQ(EffectState::shared().glitchUntil, 2.75);
    EXPECT_DOUBLE_EQ(*stage.defaults.doubleValue("deniedSpokenAt"), stage.scheduler.secondsSince1970());
    stage.director->accessDenied(); // the same scan: nothing at all
    EXPECT_EQ(stage.lines().size(), 1u);

    // The next scan, 10 hours later: already said today.
    stage.scheduler.advance(36000);
    stage.phase(ScanPhase::scanning);
    stage.log.clear();
    stage.director->accessDenied();
    EXPECT_EQ(stage.lines(), std::vector<std::string>{"voice: folder not readable -> skipped, already said today"});

    // A day later, but the scan ends while the scan clip still plays: dropped.
    stage.scheduler.shiftWallClock(86400);
    stage.phase(ScanPhase::scanning);
    stage.log.clear();
    stage.director->accessDenied();
    stage.scan.current = ScanPhase::done;
    stage.scheduler.advance(1);
    EXPECT_EQ(stage.lines(), std::vector<std::string>{"voice: folder not readable -> skipped, scan already over"});
}

TEST(VoiceDirector, TheScriptedDeniedLineInterruptsEveryScan) {
    Stage stage(everyGroup, {{"DAZIRU_TEST_DENIED", ""}});
    stage.audio->durations["scan_1.wav"] = 1.1;
    stage.defaults.setDouble("deniedSpokenAt", stage.scheduler.secondsSince1970()); // no effect on the hook
    stage.phase(ScanPhase::scanning);
    stage.scheduler.advance(1.2);
    EXPECT_EQ(stage.lines().back(), "voice: test: folder not readable -> denied_1.wav");
    EXPECT_DOUBLE_EQ(EffectState::shared().glitchUntil, 2.2);

    Stage silent({}, {{"DAZIRU_TEST_DENIED", "1"}});
    silent.phase(ScanPhase::scanning);
    silent.scheduler.advance(1.2);
    EXPECT_DOUBLE_EQ(EffectState::shared().glitchUntil, 4.2); // 3 s without a clip
}
