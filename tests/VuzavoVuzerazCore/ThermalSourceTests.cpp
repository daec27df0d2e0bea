/*
 * Checks where temperature and fan readings come from and how they are summarised. A launch
 * variable chooses between the real and the synthetic source. The real one builds its sampler on
 * demand and translates the engine's snapshot into ThermalData, while the synthetic one computes a
 * repeating load cycle from the time it is given. Both are driven through sample, and no test
 * waits for real time to pass.
 */
#include "DaziruSensors/ThermalSampler.h"
#include "VuzavoVuzeraz/Monitor/MonitorHooks.h"
#include "VuzavoVuzeraz/Monitor/ThermalSource.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "tests/Support/TempDir.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace vuzavo;

TEST(ThermalSources, OnlyTheValueOneChoosesTheFake) {
    EXPECT_TRUE(ThermalSources::isFakeValue("1"));
    // The match is exact: no trimming, and no other words for true. An unset variable counts as
    // no.
    for (auto value : {"true", "yes", "0", "", " 1"}) EXPECT_FALSE(ThermalSources::isFakeValue(std::string(value)));
    EXPECT_FALSE(ThermalSources::isFakeValue(std::nullopt));

    // The launch hook is read once, with the monitor's others, and chooses the whole environment.
    LaunchHooks hooks;
    EXPECT_FALSE(MonitorHooks::from(hooks).thermalFake);
    EXPECT_FALSE(MonitorHooks::from(hooks).environment().synthetic);
    hooks.variables.emplace("DAZIRU_THERMAL_FAKE", "1");
    MonitorEnvironment fake = MonitorHooks::from(hooks).environment();
    EXPECT_TRUE(fake.synthetic);
    EXPECT_NE(dynamic_cast<FakeThermalSource*>(fake.thermal.get()), nullptr);
    // Assignment by index is needed here, because emplace would leave the existing value 1 in
    // place.
    hooks.variables["DAZIRU_THERMAL_FAKE"] = "yes";
    EXPECT_FALSE(MonitorHooks::from(hooks).thermalFake);
}

TEST(ThermalData, GroupsAndHeadline) {
    ThermalData soc{{{"s", "SoC", ThermalGroup::soc, 50}, {"t", "SoC 2", ThermalGroup::soc, 60},
                     {"n", "SSD", ThermalGroup::ssd, 30}}};
    // The headline is the mean of the chip sensors, (50 + 60) / 2 = 55. The SSD at 30 is left out
    // as long as a better group exists.
    EXPECT_EQ(soc.headline(), 55);
    EXPECT_EQ(soc.sensorsIn(ThermalGroup::soc).size(), 2u);
    EXPECT_EQ(soc.hottest(ThermalGroup::soc), 60);
    // With nothing but SSD sensors, their mean is used: (30 + 40) / 2 = 35.
    ThermalData ssd{{{"n", "SSD", ThermalGroup::ssd, 30}, {"m", "SSD 2", ThermalGroup::ssd, 40}}};
    EXPECT_EQ(ssd.headline(), 35);
    EXPECT_FALSE(ThermalData{}.headline());
    soc.sensors.push_back({"c", "CPU", ThermalGroup::cpu, 70});
    // A processor sensor takes over the headline completely: the result is 70, not a mean with the
    // two chip sensors.
    EXPECT_EQ(soc.headline(), 70);
}

TEST(EngineThermalSource, TranslatesAndClampsTheLoad) {
    daziru::sensors::ThermalSnapshot snapshot;
    snapshot.temperatures = {{"coretemp/temp1", "CPU Package", daziru::sensors::SensorGroup::cpu, 52}};
    // A minimum of 0.0 is a real limit and must come through as such, distinct from the missing
    // maximum beside it.
    snapshot.fans = {{0, 1200, 0.0, std::nullopt}};
    // A load above 1 is cut to 1.0, so later code can treat it as a fraction.
    snapshot.gpuUtilization = 1.3;
    snapshot.gpuName = "AMD Radeon";
    snapshot.thermalState = 1;
    auto data = EngineThermalSource::translate(snapshot);
    EXPECT_EQ(data.sensors, (std::vector<ThermalSensor>{{"coretemp/temp1", "CPU Package", ThermalGroup::cpu, 52}}));
    EXPECT_EQ(data.fans, (std::vector<ThermalFan>{{0, 1200, 0.0, std::nullopt}}));
    EXPECT_EQ(data.gpuLoad, 1.0);
    EXPECT_EQ(data.gpuName, "AMD Radeon");
    EXPECT_EQ(data.thermalState, 1);
    // A missing load stays missing. Turning it into 0 would show an idle graphics chip where
    // nothing was measured.
    snapshot.gpuUtilization.reset();
    EXPECT_FALSE(EngineThermalSource::translate(snapshot).gpuLoad);
}

TEST(EngineThermalSource, FindsTheSensorsOnTheSamplingThread) {
    daziru::test::TempDir root;
    // A small copy of the Linux hwmon tree. Its temperatures are in thousandths of a degree, so
    // 41000 is read as 41.
    root.writeFile("sys/class/hwmon/hwmon0/name", "nvme\n");
    root.writeFile("sys/class/hwmon/hwmon0/temp1_label", "Composite\n");
    root.writeFile("sys/class/hwmon/hwmon0/temp1_input", "41000\n");
    std::thread::id madeOn;
    // The constructor only stores this function, and the first sample calls it. Looking for
    // sensors therefore costs the creating thread nothing.
    EngineThermalSource source([&] {
        madeOn = std::this_thread::get_id();
        return std::make_unique<daziru::sensors::ThermalSampler>(
            root.str(), std::make_unique<daziru::sensors::ClosedSMCTransport>(), std::vector<std::string>{});
    });
    EXPECT_EQ(madeOn, std::thread::id()); // nothing found yet
    ThermalData data;
    std::thread sampling([&] { data = source.sample(0); });
    // The join must come before the checks, since data and madeOn are written on the other thread
    // without a lock.
    sampling.join();
    EXPECT_NE(madeOn, std::this_thread::get_id());
    EXPECT_EQ(data.headline(), 41);
    EXPECT_EQ(data.sensors.at(0).name, "SSD");
}

TEST(FakeThermalSource, SyntheticMachine) {
    FakeThermalSource source;
    auto first = source.sample(1000);
    auto again = source.sample(1000); // dt = 0: nothing moves
    EXPECT_EQ(first, again);
    // The table lists 23 sensors (12 + 3 + 2 + 2 + 1 + 2 + 1).
    EXPECT_EQ(first.sensors.size(), 23u);
    EXPECT_EQ(first.fans.size(), 2u);
    std::set<std::string> ids;
    std::map<ThermalGroup, int> groups;
    for (const auto& sensor : first.sensors) {
        ids.insert(sensor.id);
        ++groups[sensor.group];
    }
    // The set drops repeats, so 23 ids from 23 sensors proves that no two share one.
    EXPECT_EQ(ids.size(), 23u);
    EXPECT_EQ(groups, (std::map<ThermalGroup, int>{{ThermalGroup::cpu, 12}, {ThermalGroup::gpu, 3},
                                                   {ThermalGroup::soc, 2}, {ThermalGroup::memory, 2},
                                                   {ThermalGroup::ssd, 1}, {ThermalGroup::battery, 2},
                                                   {ThermalGroup::ambient, 1}}));
    // The first request moves one second from 47 toward the hot target (t = 1008: phase 0).
    FakeThermalSource hot;
    // The cycle lasts 84 seconds, so 84 * 12 = 1008 falls exactly on its start, where the hot part
    // begins.
    auto start = hot.sample(84 * 12);
    EXPECT_GT(*start.average(ThermalGroup::cpu), 44);
    // Through the hot part of the cycle the processor climbs toward 92 and the state rises.
    int highest = 0;
    double fastest = 0;
    // The source advances by the time between requests, so the steps must go forward in order. The
    // first pass repeats 1008 and moves nothing; the last is at 1041.
    for (double t = 84 * 12; t < 84 * 12 + 34; t += 1) {
        auto data = hot.sample(t);
        highest = std::max(highest, data.thermalState.value_or(-1));
        fastest = std::max(fastest, data.fans[1].rpm);
        EXPECT_LE(data.fans[1].rpm, 6100);
    }
    EXPECT_EQ(highest, 2);
    // This asks for 1041 again, so it reads the state the loop left behind without moving it.
    EXPECT_GT(*hot.sample(84 * 12 + 33).average(ThermalGroup::cpu), 85);
    EXPECT_EQ(first.gpuName, "Apple M3 Max");
}
