/*
 * Checks how the monitor keeps its past: which samples are far enough apart to be stored, how
 * rates add up to session totals, how long points are kept, and how single sensors are condensed
 * into thermal points. Times are passed in as plain seconds, so no clock is involved. The
 * generator behind a synthetic history is checked for plausible values and for taking the
 * snapshot's place.
 */
#include "VuzavoVuzeraz/Monitor/MonitorHistory.h"

#include <gtest/gtest.h>

using namespace vuzavo;

namespace {
// Only download and disk reading get a rate, so upload and disk writing must stay 0 in the totals.
SystemSnapshot rates(double down, double read) {
    SystemSnapshot snapshot;
    snapshot.network.down = down;
    snapshot.disk.read = read;
    return snapshot;
}
} // namespace

TEST(MonitorHistory, SpacingAndSessionTotals) {
    MonitorHistory history(false);
    EXPECT_TRUE(history.remember(rates(100, 10), 1000));
    EXPECT_FALSE(history.remember(rates(100, 10), 1000.45)); // under 0.6 s: nothing
    EXPECT_EQ(history.session(), SessionTotals{});
    EXPECT_TRUE(history.remember(rates(100, 10), 1004));
    // The first sample has no interval before it; the next accepted one adds 4 s x 100 = 400 and 4
    // s x 10 = 40. Had the refused sample at 1000.45 moved the last time, the result would be 355.
    EXPECT_EQ(history.session(), (SessionTotals{400, 0, 40, 0}));
    EXPECT_TRUE(history.remember(rates(100, 10), 1009)); // 5 s: appended, adds nothing
    EXPECT_EQ(history.session(), (SessionTotals{400, 0, 40, 0}));
    EXPECT_EQ(history.history().size(), 3u);
    auto point = history.history().back();
    // What the snapshot does not carry stays absent in the point, so it is not confused with a
    // reading of 0.
    EXPECT_FALSE(point.battery);
    EXPECT_FALSE(point.batteryPower);
    EXPECT_FALSE(point.systemPower);
}

TEST(MonitorHistory, KeepsTenMinutes) {
    MonitorHistory history(false);
    // Stores 602 points. At 601 the limit is 601 - 600 = 1, so just the point at 0 falls out.
    for (int t = 0; t <= 601; ++t) history.remember({}, t);
    EXPECT_EQ(history.history().front().time, 1); // exactly 600 s old stays
    EXPECT_EQ(history.history().size(), 601u);
}

TEST(MonitorHistory, ThermalPointsAndRecentWindow) {
    MonitorHistory history(false);
    EXPECT_FALSE(history.record(ThermalData{}, 0)); // nothing to chart
    ThermalData reading{{{"c1", "CPU 1", ThermalGroup::cpu, 50}, {"c2", "CPU 2", ThermalGroup::cpu, 60},
                         {"n", "SSD", ThermalGroup::ssd, 40}},
                        {{0, 1500}},
                        0.25};
    for (int t = 0; t <= 300; t += 10) EXPECT_TRUE(history.record(reading, t));
    // Thermal readings have a least distance too: 0.5 s after the last one is refused.
    EXPECT_FALSE(history.record(reading, 300.5));
    const auto& last = history.thermalHistory().back();
    // The two processor sensors give the mean (50 + 60) / 2 = 55 and the peak 60. A group without
    // sensors has no value.
    EXPECT_EQ(last.cpu, 55);
    EXPECT_EQ(last.cpuPeak, 60);
    EXPECT_FALSE(last.gpu);
    EXPECT_EQ(last.fans, (std::vector<double>{1500}));
    EXPECT_EQ(last.groups, (std::map<ThermalGroup, double>{{ThermalGroup::cpu, 55}, {ThermalGroup::ssd, 40}}));
    auto recent = history.recentThermal();
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.front().time, 180); // exactly 120 s older is kept
    // From 180 to 300 in steps of 10, both ends included: 120 / 10 + 1 = 13.
    EXPECT_EQ(recent.size(), 13u);
}

TEST(FakeHistory, PlausibleLoads) {
    FakeHistory::Machine machine{10, 4, 16e9};
    auto busy = FakeHistory::point(10, machine);
    EXPECT_GE(busy.cpu, 0.67);
    EXPECT_LE(busy.cpu, 0.89);
    auto calm = FakeHistory::point(50, machine);
    EXPECT_GE(calm.cpu, 0.03);
    EXPECT_LE(calm.cpu, 0.25);
    // Steps through ten minutes to meet calm and busy stretches alike, and checks that no core
    // leaves the range 0 to 1.
    for (double x = 0; x < 600; x += 7) {
        auto point = FakeHistory::point(x, machine);
        EXPECT_EQ(point.cores.size(), 10u);
        for (float core : point.cores) {
            EXPECT_GE(core, 0);
            EXPECT_LE(core, 1);
        }
    }
    EXPECT_TRUE(busy.battery);
    // A synthetic history takes its points from the generator, not from the snapshot.
    MonitorHistory synthetic(true);
    // The snapshot is empty, so whatever the stored point holds must come from the time 10 alone.
    synthetic.remember({}, 10);
    EXPECT_EQ(synthetic.history().back(), FakeHistory::point(10));
}
