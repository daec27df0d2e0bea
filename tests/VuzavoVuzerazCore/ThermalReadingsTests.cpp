#include "VuzavoVuzeraz/Monitor/ThermalReadings.h"

#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::ThermalReadings;

namespace {

ThermalSensor sensor(std::string name, ThermalGroup group, double celsius = 50) {
    return {name, name, group, celsius};
}

// Points `step` seconds apart ending at time 1000, the cpu rising by `rise` a point.
std::vector<ThermalPoint> rising(int count, double step, double rise) {
    std::vector<ThermalPoint> history;
    for (int i = 0; i < count; ++i) {
        ThermalPoint point;
        point.time = 1000 - step * (count - 1 - i);
        point.cpu = 40 + rise * i;
        history.push_back(point);
    }
    return history;
}

} // namespace

TEST(ThermalReadings, FanLimitRoundsUpToFiveHundredAndStartsAtAThousand) {
    ThermalPoint peak;
    peak.fans = {6020, 4000};
    EXPECT_DOUBLE_EQ(fanLimit({{0, 3000, std::nullopt, 5900.0}}, {peak}), 6500);
    EXPECT_DOUBLE_EQ(fanLimit({{0, 3000}}, {}), 1000);
    EXPECT_DOUBLE_EQ(fanLimit({}, {}), 1000);
    for (auto [top, limit] : {std::pair(1001.0, 1500.0), {4900.0, 5000.0}, {6000.0, 6000.0}})
        EXPECT_DOUBLE_EQ(fanLimit({{0, 100, std::nullopt, top}}, {}), limit) << top;
}

TEST(ThermalReadings, SensorsAreOrderedAsAFileBrowserOrdersNames) {
    auto sorted = sortedByName({sensor("Core 10", ThermalGroup::cpu), sensor("Core 2", ThermalGroup::cpu),
                                sensor("core 1", ThermalGroup::cpu)});
    std::vector<std::string> names;
    for (const auto& s : sorted) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"core 1", "Core 2", "Core 10"}));
    // Equal names keep the reading's order.
    auto a = sensor("Tdie", ThermalGroup::cpu, 1), b = sensor("Tdie", ThermalGroup::cpu, 2);
    EXPECT_EQ(sortedByName({a, b}).front().celsius, 1);
}

TEST(ThermalReadings, ReadoutsAreProcessorGraphicsAndTheFirstOtherGroup) {
    ThermalData data;
    data.sensors = {sensor("a", ThermalGroup::cpu)};
    EXPECT_EQ(readoutGroups(data), (std::vector<ThermalGroup>{ThermalGroup::cpu, ThermalGroup::gpu}));
    data.sensors.push_back(sensor("m", ThermalGroup::memory));
    data.sensors.push_back(sensor("s", ThermalGroup::ssd));
    EXPECT_EQ(readoutGroups(data),
              (std::vector<ThermalGroup>{ThermalGroup::cpu, ThermalGroup::gpu, ThermalGroup::ssd}));
    EXPECT_EQ(titleKey(ThermalGroup::ssd), "monitor.groupSSD");
    EXPECT_EQ(titleKey(ThermalGroup::battery), "monitor.groupBattery");
}

TEST(ThermalReadings, TrendComparesWithHalfAMinuteAgoOrTheOldestPoint) {
    // 2 s apart over 20 s: no point is 30 s old, so the oldest is the reference.
    auto history = rising(11, 2, 0.5);
    ASSERT_TRUE(trend(history, ThermalGroup::cpu));
    EXPECT_NEAR(*trend(history, ThermalGroup::cpu), 5.0 / 20 * 60, 1e-9);
    EXPECT_FALSE(trend(rising(4, 2, 0.5), ThermalGroup::cpu)); // 6 s is too short
    EXPECT_FALSE(trend(history, ThermalGroup::memory));         // only cpu, gpu and soc have one
    EXPECT_FALSE(trend({}, ThermalGroup::cpu));

    // Over 100 s the reference is the newest point at least 30 s older: 30 s back, not the oldest.
    auto long_ = rising(51, 2, 0.1);
    EXPECT_NEAR(*trend(long_, ThermalGroup::cpu), 1.5 / 30 * 60, 1e-9);

    // A newest point without a graphics value gives no graphics trend.
    auto gpu = rising(11, 2, 0.5);
    for (auto& point : gpu) point.gpu = 50;
    gpu.back().gpu.reset();
    EXPECT_FALSE(trend(gpu, ThermalGroup::gpu));
}

TEST(ThermalReadings, FansShareOneScaleAndNeverDivideByZero) {
    std::vector<ThermalFan> fans{{0, 1200, 1000.0, 5000.0}, {1, 3000}};
    EXPECT_DOUBLE_EQ(cardLimit(fans), 5000);
    EXPECT_DOUBLE_EQ(cardLimit({}), 1);
    EXPECT_DOUBLE_EQ(fanFraction(fans[0], 5000), 0.05);
    EXPECT_DOUBLE_EQ(fanFraction(fans[1], 5000), 0.6); // no rated limits: 0 to the card's limit
    EXPECT_DOUBLE_EQ(fanFraction({0, 2000, 2000.0, 2000.0}, 5000), 0); // divisor becomes 1
    EXPECT_DOUBLE_EQ(fanFraction({0, 2500, 2000.0, 2000.0}, 5000), 1);
    EXPECT_DOUBLE_EQ(glyphSpeed(0.5, 5000), 0);
    EXPECT_DOUBLE_EQ(glyphSpeed(5000, 5000), 2.25);
    EXPECT_DOUBLE_EQ(glyphSpeed(2500, 5000), 1.25);
    EXPECT_EQ(fanColour(0), (RGB{0.35, 1, 0.66}));
    EXPECT_EQ(gpuColour(-1), (RGB{0.22, 0.92, 1.0}));
}
