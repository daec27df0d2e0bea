/*
 * Steps DaziruClock with made-up dates, so no test waits for real time, and checks how its values
 * move. A tick turns the time since the last one into a limited step, eases the speed and other
 * values toward targets set by the scan phase, and moves the phase on by the eased speed. The
 * motion state, VoiceMeter and SoundInput are shared between clocks, so each test overrides the
 * environment first and then resets the motion state before it ticks a clock.
 */
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Effects/DaziruClock.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Testing/TestAccess.h"

#include <cmath>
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
    // The phase starts at 40 and moves by the speed as already eased in this same tick, not by the
    // speed before it.
    EXPECT_DOUBLE_EQ(clock.phase, 40 + 0.05 * clock.speed);
}

TEST(DaziruClock, FramesFifteenASecondKeepTheSpeedOfFramesTwentyASecond) {
    daziru::platform::EnvironmentOverride env(std::map<std::string, std::string>{});
    MotionTestAccess::reset();
    DaziruClock often, calm, capped;
    for (DaziruClock* clock : {&often, &calm, &capped}) {
        clock->setPhaseTargets(ScanPhase::done);
        clock->tick(10);
    }
    // The three clocks cover the same 3 s: 60 steps of 0.05 s here, 45 steps of 1/15 s below.
    for (int i = 1; i <= 60; ++i) often.tick(10 + i * 0.05);
    for (int i = 1; i <= 45; ++i) {
        // The second argument is the longest pause that counts in full, and 1/15 s lies below 0.2
        // s. The plain tick cuts each step to 0.05 s, so `capped` reaches only 45 * 0.05 = 2.25 s.
        calm.tickThrough(10 + i * 3.0 / 45, 0.2);
        capped.tick(10 + i * 3.0 / 45);
    }
    EXPECT_NEAR(calm.time, 3, 1e-9);
    EXPECT_NEAR(calm.phase, often.phase, 1e-3);
    EXPECT_NEAR(calm.speed, often.speed, 1e-3);
    EXPECT_LT(capped.time, 2.3); // what the plain step would do at that rate
    // A pause longer than a calm frame still advances 0.05 s only.
    double time = calm.time;
    // The last date was 13, so this pause is 7 s.
    calm.tickThrough(20, 0.2);
    EXPECT_DOUBLE_EQ(calm.time, time + 0.05);
    EXPECT_EQ(calm.lastDate, 20);
}

TEST(DaziruClock, SpeedSettlesOnItsTargetCappedUnderReducedMotion) {
    struct Case {
        bool reduced;
        ScanPhase phase;
        double speed;
    };
    // Reduced motion scales the 0.25 of `ready` by 0.35 to 0.0875, and holds the 3.2 of `cleaning`
    // at 0.35.
    for (const Case& c : {Case{false, ScanPhase::cleaning, 3.2}, Case{true, ScanPhase::cleaning, 0.35},
                          Case{true, ScanPhase::ready, 0.0875}, Case{false, ScanPhase::clean, 0.15}}) {
        daziru::platform::EnvironmentOverride env(c.reduced
                                                      ? std::map<std::string, std::string>{{"DAZIRU_REDUCE_MOTION", ""}}
                                                      : std::map<std::string, std::string>{});
        MotionTestAccess::reset();
        DaziruClock clock;
        clock.setPhaseTargets(c.phase);
        // 20 s of frames give the easing time to come within 1e-6 of its target.
        for (int frame = 0; frame <= 60 * 20; ++frame) clock.tick(frame / 60.0);
        EXPECT_NEAR(clock.speed, c.speed, 1e-6) << c.reduced;
    }
    // The last override ended with the loop body, so this reset leaves no motion state that stems
    // from it.
    MotionTestAccess::reset();
}

TEST(DaziruClock, OnlyTheMainClockLogsItsFrameRateAndFeedsTheDrone) {
    daziru::platform::EnvironmentOverride env(std::map<std::string, std::string>{{"DAZIRU_FPS", ""}});
    MotionTestAccess::reset();
    daziru::platform::LogCapture log;
    // Gives the shared value a known start, which the main clock has to replace.
    SoundInput::shared().speed = 0.25f;
    DaziruClock main;
    main.isMain = true;
    main.setPhaseTargets(ScanPhase::cleaning);
    DaziruClock secondary;
    secondary.setPhaseTargets(ScanPhase::clean);
    for (int frame = 0; frame <= 120; ++frame) {
        // The secondary clock ticks last, so if it wrote its speed too, the shared value would end
        // up holding that one.
        for (DaziruClock* clock : {&main, &secondary}) {
            clock->tick(frame / 60.0);
            clock->countDrawnFrame();
        }
    }
    // Frames 0 to 60 fall into the first count, which makes 61; frames 61 to 120 make 60. Frames
    // counted from the secondary clock would change these lines or add to them.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"fps: 61", "fps: 60"}));
    EXPECT_EQ(SoundInput::shared().speed.load(), static_cast<float>(main.speed));
    EXPECT_GT(main.speed, 1.0);
}

TEST(DaziruClock, EachValueEasesAtItsOwnRateTowardItsPhaseTarget) {
    daziru::platform::EnvironmentOverride env(std::map<std::string, std::string>{});
    MotionTestAccess::reset();
    struct Row {
        ScanPhase phase;
        double speed, density, sweep, energy;
    };
    for (const Row& row : {Row{ScanPhase::ready, 0.25, 0.6, 0, 0.15}, Row{ScanPhase::scanning, 1.3, 1.0, 1.0, 0.6},
                           Row{ScanPhase::done, 0.5, 0.85, 0, 0.4}, Row{ScanPhase::cleaning, 3.2, 1.0, 0, 1.0},
                           Row{ScanPhase::clean, 0.15, 0.38, 0, 0.05}}) {
        DaziruClock clock;
        clock.setPhaseTargets(row.phase);
        EXPECT_EQ(clock.targetSpeed, row.speed);
        EXPECT_EQ(clock.targetDensity, row.density);
        EXPECT_EQ(clock.targetSweep, row.sweep);
        EXPECT_EQ(clock.targetEnergy, row.energy);
    }

    // One step of 1/32 s from the initial values: each moves by 1 - e^(-rate dt) of its distance.
    DaziruClock clock;
    clock.setPhaseTargets(ScanPhase::scanning);
    clock.targetProgress = 1;
    clock.targetTiltX = 7;
    clock.targetTiltY = -7;
    VoiceMeter::shared().level = 0.5;
    clock.tick(10);
    // 1/32 s is exact in binary, so the dates bring no rounding error into the comparison, and it
    // stays below the cap of 0.05 s.
    clock.tick(10.03125);
    // For the density this gives 0.6 + 0.4 * (1 - e^(-1.6 / 32)), about 0.6195.
    auto moved = [](double from, double to, double rate) {
        return from + (to - from) * (1 - std::exp(-rate * 0.03125));
    };
    EXPECT_DOUBLE_EQ(clock.tiltX, moved(0, 7, 5));
    EXPECT_DOUBLE_EQ(clock.tiltY, moved(0, -7, 5));
    EXPECT_DOUBLE_EQ(clock.density, moved(0.6, 1.0, 1.6));
    EXPECT_DOUBLE_EQ(clock.sweep, moved(0, 1, 3));
    EXPECT_DOUBLE_EQ(clock.speed, moved(0.25, 1.3, 2.4));
    EXPECT_DOUBLE_EQ(clock.progress, moved(0, 1, 6));
    EXPECT_DOUBLE_EQ(clock.energy, moved(0, 0.6, 2.4));
    EXPECT_DOUBLE_EQ(clock.voice, moved(0, 0.5, 28)); // the voice rises fast
    EXPECT_DOUBLE_EQ(clock.phase, 40 + 0.03125 * clock.speed);
    double voice = clock.voice;
    // With the level at 0 the voice falls at rate 9 in place of 28, from about 0.292 to about
    // 0.220 in one step.
    VoiceMeter::shared().level = 0;
    clock.tick(10.0625);
    EXPECT_DOUBLE_EQ(clock.voice, moved(voice, 0, 9)); // and falls slower
}
