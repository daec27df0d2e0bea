/*
 * Drives a WarpClock with hand-written dates and checks how its time, speed, travel and needle
 * follow. Each tick takes the date of a frame and advances by the time since the last one, up to a
 * cap, easing speed and needle towards their targets. The first tick only sets the starting date,
 * so the tests make one before they measure. The gauge and platter tests call static functions
 * that need no clock.
 */
#include "VuzavoVuzeraz/Drives/WarpClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vuzavo::test {
namespace {

TEST(WarpClock, StepsAreCappedAndNeverBackwards) {
    std::atomic<float> drone{0};
    WarpClock clock(&drone);
    clock.targetSpeed = 1;
    clock.tick(100, false);
    EXPECT_EQ(clock.time, 0);
    EXPECT_EQ(clock.speed, 0.05); // the first frame only stores its date
    clock.tick(100, false);
    // An earlier date moves nothing, and lastDate stays at 100 instead of going back to 99.
    clock.tick(99, false);
    EXPECT_EQ(clock.time, 0);
    EXPECT_EQ(clock.lastDate, 100);
    clock.tick(105, false); // five seconds later: one capped step
    EXPECT_DOUBLE_EQ(clock.time, WarpClock::maxStep);
    // The gap to the target shrinks exponentially: 0.95 * (1 - e^-0.11) is about 0.099, so the
    // speed goes from 0.05 to about 0.149.
    EXPECT_NEAR(clock.speed, 0.05 + 0.95 * (1 - std::exp(-2.2 * 0.05)), 1e-12);
    EXPECT_EQ(clock.lastDate, 105);
}

// At rest the warp gets 15 frames a second; stepped through, its clock keeps the speed of 20.
TEST(WarpClock, FramesFifteenASecondKeepTheSpeedOfFramesTwentyASecond) {
    std::atomic<float> drone{0};
    WarpClock often(&drone), calm(&drone), capped(&drone);
    for (WarpClock* clock : {&often, &calm, &capped}) {
        clock->targetSpeed = 0.6;
        clock->tick(10, false);
    }
    for (int i = 1; i <= 60; ++i) often.tick(10 + i * 0.05, false);
    for (int i = 1; i <= 45; ++i) {
        // Each frame is 3 / 45 s, about 0.067, which is over the 0.05 cap. tickThrough covers it
        // whole, while the plain tick loses the rest and reaches only 45 * 0.05 = 2.25 s.
        calm.tickThrough(10 + i * 3.0 / 45, false, 0.2);
        capped.tick(10 + i * 3.0 / 45, false);
    }
    EXPECT_NEAR(calm.time, 3, 1e-9);
    EXPECT_NEAR(calm.travel, often.travel, 0.01 * often.travel);
    EXPECT_NEAR(calm.speed, often.speed, 1e-3);
    EXPECT_LT(capped.time, 2.3); // what the plain step would do at that rate
    EXPECT_LT(capped.travel, 0.8 * often.travel);
    // A pause longer than a calm frame still advances one step only.
    const double time = calm.time;
    // The 7 s since date 13 exceed the limit of 0.2, so they are not stepped through.
    calm.tickThrough(20, false, 0.2);
    EXPECT_DOUBLE_EQ(calm.time, time + WarpClock::maxStep);
    EXPECT_EQ(calm.lastDate, 20);
}

TEST(WarpClock, DroneFollowsTheSpeed) {
    for (double speed : {0.0, 1.0}) {
        // Starts at -1, a value neither speed gives, so the check proves that the clock wrote to
        // it.
        std::atomic<float> drone{-1};
        WarpClock clock(&drone);
        clock.speed = clock.targetSpeed = speed;
        clock.tick(1, false);
        clock.tick(1.02, false);
        EXPECT_FLOAT_EQ(drone.load(), speed == 0 ? 0.25f : 2.85f) << speed;
    }
}

TEST(WarpClock, ReducedMotionCapsTheSpeedAndStopsTheTunnel) {
    std::atomic<float> drone{0};
    WarpClock clock(&drone);
    clock.targetSpeed = 1;
    clock.targetNeedle = 1;
    clock.tick(0, true);
    // 200 steps of 0.05 s make the 10 s expected of time, long enough for speed to settle at its
    // reduced cap.
    for (int i = 1; i <= 200; ++i) clock.tick(i * 0.05, true);
    EXPECT_NEAR(clock.speed, 0.08, 1e-3);
    EXPECT_EQ(clock.travel, 0);
    EXPECT_NEAR(clock.time, 10, 1e-9);
    EXPECT_NEAR(clock.needle, 1, 1e-6); // the gauge still eases
}

TEST(WarpClock, GaugePositionIsLogarithmic) {
    struct Case {
        double bytesPerSecond;
        double position;
    };
    // The scale runs from 1e6 to 7e9, a ratio of 7000, and is clamped outside. Its middle is the
    // geometric mean, sqrt(7000) * 1e6 or about 84 million.
    for (const Case& c : {Case{0, 0}, Case{500'000, 0}, Case{1'000'000, 0}, Case{7e9, 1}, Case{9e10, 1},
                          Case{std::sqrt(7000.0) * 1e6, 0.5}}) {
        EXPECT_NEAR(WarpClock::gaugePosition(c.bytesPerSecond), c.position, 1e-12) << c.bytesPerSecond;
    }
}

TEST(WarpClock, PlatterHeadWalksTheTracks) {
    constexpr double pi = std::numbers::pi;
    auto start = WarpClock::headAt(0);
    EXPECT_EQ(start.track, 0);
    EXPECT_DOUBLE_EQ(start.angle, -pi / 2);
    auto half = WarpClock::headAt(0.5 * WarpClock::sectorCount); // 87 sectors
    EXPECT_EQ(half.track, 3);
    EXPECT_DOUBLE_EQ(half.sector, 27);
    // Tracks 0 to 2 hold 87 - 27 = 60 sectors. Each track turns the start by a further 0.21, and
    // track 3 has 32 sectors, so sector 27 adds 27/32 of a turn.
    EXPECT_NEAR(half.angle, -pi / 2 + 0.21 * 3 + 27.0 / 32 * 2 * pi, 1e-12);
    auto full = WarpClock::headAt(WarpClock::sectorCount);
    EXPECT_EQ(full.track, 5);
    // At the very end the head is held 0.001 short of the last track's 44 sectors, so it stays on
    // that track.
    EXPECT_NEAR(full.sector, 44 - 0.001, 1e-9);
}

} // namespace
} // namespace vuzavo::test
