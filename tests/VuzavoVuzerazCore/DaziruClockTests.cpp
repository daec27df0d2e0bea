#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Effects/DaziruClock.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Testing/TestAccess.h"

#include <gtest/gtest.h>

using namespace vuzavo;

TEST(DaziruClock, FirstTickOnlyRecordsAndStepsAreCappedAndNeverBackwards) {
    daziru::platform::EnvironmentOverride env(std::map<std::string, std::string>{});
    MotionTestAccess::reset();
    DaziruClock clock;
    clock.setPhaseTargets(ScanPhase::cleaning);
    clock.tick(100);
    EXPECT_EQ(clock.time, 0);
    EXPECT_EQ(clock.speed, 0.25);
    clock.tick(100); // not later: nothing moves, not even the date
    clock.tick(99);
    EXPECT_EQ(clock.lastDate, 100);
    EXPECT_EQ(clock.time, 0);
    clock.tick(105); // a long pause advances 0.05 s only
    EXPECT_DOUBLE_EQ(clock.time, 0.05);
    EXPECT_GT(clock.speed, 0.25);
    EXPECT_DOUBLE_EQ(clock.phase, 40 + 0.05 * clock.speed);
}

TEST(DaziruClock, SpeedSettlesOnItsTargetCappedUnderReducedMotion) {
    struct Case {
        bool reduced;
        ScanPhase phase;
        double speed;
    };
    for (const Case& c : {Case{false, ScanPhase::cleaning, 3.2}, Case{true, ScanPhase::cleaning, 0.35},
                          Case{true, ScanPhase::ready, 0.0875}, Case{false, ScanPhase::clean, 0.15}}) {
        daziru::platform::EnvironmentOverride env(c.reduced
                                                      ? std::map<std::string, std::string>{{"DAZIRU_REDUCE_MOTION", ""}}
                                                      : std::map<std::string, std::string>{});
        MotionTestAccess::reset();
        DaziruClock clock;
        clock.setPhaseTargets(c.phase);
        for (int frame = 0; frame <= 60 * 20; ++frame) clock.tick(frame / 60.0);
        EXPECT_NEAR(clock.speed, c.speed, 1e-6) << c.reduced;
    }
    MotionTestAccess::reset();
}

TEST(DaziruClock, OnlyTheMainClockLogsItsFrameRateAndFeedsTheDrone) {
    daziru::platform::EnvironmentOverride env(std::map<std::string, std::string>{{"DAZIRU_FPS", ""}});
    MotionTestAccess::reset();
    daziru::platform::LogCapture log;
    SoundInput::shared().speed = 0.25f;
    DaziruClock main;
    main.isMain = true;
    main.setPhaseTargets(ScanPhase::cleaning);
    DaziruClock secondary;
    secondary.setPhaseTargets(ScanPhase::clean);
    for (int frame = 0; frame <= 120; ++frame) {
        for (DaziruClock* clock : {&main, &secondary}) {
            clock->tick(frame / 60.0);
            clock->countDrawnFrame();
        }
    }
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"fps: 61", "fps: 60"}));
    EXPECT_EQ(SoundInput::shared().speed.load(), static_cast<float>(main.speed));
    EXPECT_GT(main.speed, 1.0);
}
