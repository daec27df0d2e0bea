/*
 * Checks how temperatures, fans, thermal state and graphics load are gathered from hwmon, thermal
 * zones, DRM and PCI files, and from a fake SMC controller. The sampler is built on a fake root
 * plus a transport, which is either closed, leaving the files as the source, or a FakeSMC whose
 * keys the test sets. sample() hands back stored controller values and renews them in the
 * background, so tests of a later value poll for it instead of reading once. The HID and GPU
 * readers are also tested directly.
 */
#include "DaziruSensors/GPUStats.h"
#include "DaziruSensors/HIDTemperatures.h"
#include "DaziruSensors/HwmonFans.h"
#include "DaziruSensors/ThermalSampler.h"
#include "tests/DaziruSensors/FakeSMC.h"
#include "tests/Support/TempDir.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <gtest/gtest.h>
#include <thread>

using namespace daziru::sensors;
using daziru::sensors::test::FakeSMC;
using daziru::test::TempDir;

namespace {

std::vector<std::string> readingNames(const std::vector<TemperatureReading>& readings) {
    std::vector<std::string> result;
    for (const auto& reading : readings) result.push_back(reading.name + " (" + reading.id + ")");
    return result;
}

// A laptop: a coretemp chip, an NVMe drive, a Wi-Fi chip, two fans (one unreadable), a
// package zone that repeats the chip, a zone with its own hwmon device and a plain ACPI zone
// at a passive trip.
void writeLaptop(const TempDir& root) {
    root.writeFile("sys/class/hwmon/hwmon2/name", "coretemp\n");
    root.writeFile("sys/class/hwmon/hwmon2/temp1_label", "Package id 0\n");
    root.writeFile("sys/class/hwmon/hwmon2/temp1_input", "52000\n");
    root.writeFile("sys/class/hwmon/hwmon2/temp2_label", "Core 0\n");
    root.writeFile("sys/class/hwmon/hwmon2/temp2_input", "50000\n");
    // hwmon10 sorts before hwmon2 as text. The expected order has coretemp first, so a change to
    // plain text sorting of the folders would show.
    root.writeFile("sys/class/hwmon/hwmon10/name", "nvme\n");
    root.writeFile("sys/class/hwmon/hwmon10/temp1_label", "Composite\n");
    root.writeFile("sys/class/hwmon/hwmon10/temp1_input", "41000\n");
    root.writeFile("sys/class/hwmon/hwmon3/name", "thinkpad\n");
    root.writeFile("sys/class/hwmon/hwmon3/fan1_input", "2400\n");
    root.writeFile("sys/class/hwmon/hwmon3/fan1_min", "0\n");
    // A minimum of 0 is kept as a real limit, but a maximum of 0 is reported as no maximum.
    root.writeFile("sys/class/hwmon/hwmon3/fan1_max", "0\n");
    root.makeDir("sys/class/hwmon/hwmon3/fan2_input"); // unreadable
    root.writeFile("sys/class/hwmon/hwmon3/fan3_input", "1800\n");
    root.writeFile("sys/class/hwmon/hwmon3/fan3_max", "5000\n");
    root.writeFile("sys/class/thermal/thermal_zone0/type", "x86_pkg_temp\n");
    root.writeFile("sys/class/thermal/thermal_zone0/temp", "53000\n");
    root.writeFile("sys/class/thermal/thermal_zone1/type", "iwlwifi_1\n");
    root.writeFile("sys/class/thermal/thermal_zone1/temp", "38000\n");
    // The hwmon folder inside the zone marks it as having its own hwmon device, so zone1 is
    // missing from the readings expected below.
    root.makeDir("sys/class/thermal/thermal_zone1/hwmon4");
    root.writeFile("sys/class/thermal/thermal_zone2/type", "acpitz\n");
    root.writeFile("sys/class/thermal/thermal_zone2/temp", "91000\n");
    root.writeFile("sys/class/thermal/thermal_zone2/trip_point_0_type", "passive\n");
    root.writeFile("sys/class/thermal/thermal_zone2/trip_point_0_temp", "90000\n");
}

// Polls a condition met by another thread, up to 500 times with 10 ms between, so about 5 seconds
// before it gives up. The condition may run many times and must bear being repeated.
template <class Test>
bool eventually(Test test) {
    for (int i = 0; i < 500; ++i) {
        if (test()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

TEST(HIDTemperatureReader, ChipsAndZonesOfALaptop) {
    TempDir root;
    writeLaptop(root);
    HIDTemperatureReader reader(root.str());
    auto values = reader.read();
    std::vector<std::string> ids;
    for (const auto& value : values) ids.push_back(value.id);
    // Ids are made from the chip or zone type, not the hwmon number. The package zone is still
    // here: this reader reports it, and the sampler is the one that drops it.
    EXPECT_EQ(ids, (std::vector<std::string>{"coretemp/temp1", "coretemp/temp2", "nvme/temp1", "x86_pkg_temp/zone0",
                                             "acpitz/zone2"}));
    EXPECT_EQ(values[0].label, "Package id 0");
    // The files hold thousandths of a degree, so 52000 becomes 52.0.
    EXPECT_EQ(values[0].celsius, 52.0);
    EXPECT_TRUE(values[4].zone);
    // A sensor whose file fails later is left out of that read only.
    std::filesystem::remove(root / "sys/class/hwmon/hwmon10/temp1_input");
    root.makeDir("sys/class/hwmon/hwmon10/temp1_input");
    EXPECT_EQ(reader.read().size(), 4u);
}

TEST(ThermalSampler, LinuxLaptop) {
    TempDir root;
    writeLaptop(root);
    ThermalSampler sampler(root.str(), std::make_unique<ClosedSMCTransport>(), {});
    auto snapshot = sampler.sample();
    // The package zone repeats the chip's CPU group and is dropped; the ACPI zone stays.
    EXPECT_EQ(readingNames(snapshot.temperatures),
              (std::vector<std::string>{"CPU Core (coretemp/temp2)", "CPU Package (coretemp/temp1)", "SSD (nvme/temp1)",
                                        "System (acpitz/zone2)"}));
    ASSERT_EQ(snapshot.fans.size(), 2u);
    // Fan ids count from 0, so fan1 is 0 and fan3 is 2. The unreadable fan2 leaves a gap rather
    // than moving fan3 down.
    EXPECT_EQ(snapshot.fans[0], (FanReading{0, 2400, 0.0, std::nullopt}));
    EXPECT_EQ(snapshot.fans[1], (FanReading{2, 1800, std::nullopt, 5000.0}));
    // acpitz stands at 91000, past its passive trip point of 90000, and that gives state 2.
    EXPECT_EQ(snapshot.thermalState, 2);
    EXPECT_FALSE(snapshot.gpuUtilization);
    // This counts the controller's fans, so it is 0 although two hwmon fans were just reported.
    EXPECT_EQ(sampler.fanCount(), 0);
}

TEST(ThermalSampler, AMachineWithoutSensorsClaimsNothing) {
    // A virtual server: a processor in cpuinfo, no thermal zone, no sensor chip, no graphics.
    TempDir root;
    root.writeFile("proc/cpuinfo", "processor\t: 0\nmodel name\t: AMD EPYC 7763\n");
    root.makeDir("sys/class/thermal");
    ThermalSampler sampler(root.str(), std::make_unique<ClosedSMCTransport>(), {});
    auto snapshot = sampler.sample();
    EXPECT_TRUE(snapshot.temperatures.empty());
    // Without a zone the state is absent, not 0, so that an unmeasured machine isn't shown as a
    // cool one.
    EXPECT_FALSE(snapshot.thermalState);
    EXPECT_FALSE(snapshot.gpuName);
}

TEST(ThermalSampler, ControllerKeysFansAndCoverage) {
    TempDir root;
    writeLaptop(root);
    auto fake = std::make_unique<FakeSMC>();
    // The sampler takes ownership of the fake below; this plain pointer stays usable for as long
    // as the sampler lives.
    auto* smc = fake.get();
    smc->order = {"Tp09", "Tp01", "TB1T", "TC0P", "FNum", "Tg0x"};
    smc->setKeyCount(static_cast<std::uint32_t>(smc->order.size()));
    smc->setFloat("Tp01", 50);
    smc->setFloat("Tp09", 52);
    smc->setFloat("TB1T", 40.0f); // the placeholder: never read again
    smc->setFloat("TC0P", 60);    // no category
    smc->keys["Tg0x"] = {"ui8 ", {55}};
    smc->keys["FNum"] = {"ui8 ", {12}};
    // Ten fans answer and FNum claims twelve, both more than the limit of 8 checked below. Fan 1
    // reports -1, which is no valid speed, so it is missing from the snapshot while the others
    // keep their ids.
    for (int i = 0; i < 10; ++i) smc->setFloat("F" + std::to_string(i) + "Ac", i == 1 ? -1.0f : 1000.0f + i);
    smc->setFloat("F0Mx", 6000);
    ThermalSampler sampler(root.str(), std::move(fake), {});
    // The list keeps the controller's order, Tp09 first, whereas the readings further down come
    // with Tp01 first. Tg0x, stored as a one-byte integer, is left out.
    EXPECT_EQ(sampler.smcTemperatureKeys(), (std::vector<std::string>{"Tp09", "Tp01"}));
    EXPECT_EQ(sampler.fanCount(), 8);
    auto snapshot = sampler.sample();
    // The controller measures the CPU: the chip's CPU inputs are never read; the drive stays.
    EXPECT_EQ(readingNames(snapshot.temperatures),
              (std::vector<std::string>{"CPU P-core 1 (Tp01)", "CPU P-core 2 (Tp09)", "SSD (nvme/temp1)",
                                        "System (acpitz/zone2)"}));
    std::vector<int> ids;
    for (const auto& fan : snapshot.fans) ids.push_back(fan.id);
    EXPECT_EQ(ids, (std::vector<int>{0, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(snapshot.fans[0].maxRPM, 6000.0);
    EXPECT_EQ(smc->readsOf("F8Ac"), 0);
    // Construction reads each kept key once and the refresh started by sample() reads it again, on
    // its own time, hence the wait.
    EXPECT_TRUE(eventually([&] { return smc->readsOf("Tp01") >= 2; }));
    EXPECT_EQ(smc->readsOf("TB1T"), 1);
}

TEST(ThermalSampler, RefreshIsSingleFlight) {
    TempDir root;
    auto fake = std::make_unique<FakeSMC>();
    auto* smc = fake.get();
    smc->order = {"Tp01"};
    smc->setKeyCount(1);
    smc->setFloat("Tp01", 50);
    // The gate objects are declared before the sampler so that they are destroyed after it; the
    // hook refers to them for as long as the sampler can read keys.
    std::mutex gate;
    std::condition_variable opened;
    bool closed = false;
    std::atomic<int> blocked{0};
    // Stops a read of Tp01 while the gate is closed. The gate is still open during construction,
    // so the first value, 50, is stored without waiting. The wait releases the mutex, which lets
    // the test thread open the gate again.
    smc->beforeRead = [&](const std::string& key) {
        if (key != "Tp01") return;
        std::unique_lock hold(gate);
        if (closed) ++blocked;
        opened.wait(hold, [&] { return !closed; });
    };
    ThermalSampler sampler(root.str(), std::move(fake), {});
    {
        std::lock_guard hold(gate);
        closed = true;
    }
    smc->setFloat("Tp01", 61);
    auto first = sampler.sample(); // starts the refresh, which now waits at the gate
    ASSERT_TRUE(eventually([&] { return blocked == 1; }));
    auto second = sampler.sample();
    // The controller already holds 61, but both samples return the stored 50: sample() doesn't
    // wait for the refresh it starts.
    EXPECT_EQ(first.temperatures, second.temperatures);
    EXPECT_EQ(first.temperatures.at(0).celsius, 50);
    {
        std::lock_guard hold(gate);
        closed = false;
    }
    opened.notify_all();
    // Each poll may start another refresh. Those no longer count as blocked, since the gate is
    // open.
    EXPECT_TRUE(eventually([&] { return sampler.sample().temperatures.at(0).celsius == 61; }));
    EXPECT_EQ(blocked, 1); // the second sample started no refresh of its own
}

TEST(GPUStatsReader, LoadAndName) {
    TempDir root;
    // A connector folder sits beside the cards and must not be taken for one. Of the two cards,
    // card1 is chosen; it is the one with a load file.
    root.writeFile("sys/class/drm/card0-HDMI-A-1/status", "connected\n");
    root.writeFile("sys/class/drm/card0/device/vendor", "0x8086\n");
    root.writeFile("sys/class/drm/card0/device/device", "0x9a49\n");
    root.writeFile("sys/class/drm/card1/device/vendor", "0x1002\n");
    root.writeFile("sys/class/drm/card1/device/device", "0x73bf\n");
    root.writeFile("sys/class/drm/card1/device/gpu_busy_percent", "37\n");
    root.writeFile("sys/class/drm/card1/device/power/runtime_status", "active\n");
    // In pci.ids a vendor starts the line, its devices have one tab and subsystems two. The same
    // 73bf under vendor 1022 shows that a device must be looked up inside its own vendor's block.
    auto ids = root.writeFile("pci.ids", "# comment\n1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
                                         "\t73a5  Navi 21 [Radeon RX 6950 XT]\n"
                                         "\t73bf  Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]\n"
                                         "\t\t1002 0e3a  Radeon RX 6900 XT\n"
                                         "1022  Advanced Micro Devices, Inc. [AMD]\n\t73bf  Wrong\n");
    GPUStatsReader reader(root.str(), {ids.string()});
    EXPECT_EQ(reader.name(), "AMD Radeon RX 6800/6800 XT / 6900 XT");
    EXPECT_EQ(reader.currentUtilization(), 0.37);
    root.writeFile("sys/class/drm/card1/device/gpu_busy_percent", "250\n");
    EXPECT_EQ(reader.currentUtilization(), 1.0);
    // The load file still says 250, but a suspended card gives no load at all instead of a stale
    // one.
    root.writeFile("sys/class/drm/card1/device/power/runtime_status", "suspended\n");
    EXPECT_FALSE(reader.currentUtilization());

    EXPECT_EQ(GPUStatsReader(root.str(), {}).name(), "AMD graphics [1002:73bf]");
    struct Case {
        double percent;
        std::optional<double> fraction;
    };
    // Finite values are held between 0 and 1, while NaN and infinity give no value.
    for (auto c : {Case{37, 0.37}, Case{250, 1}, Case{-5, 0}, Case{NAN, std::nullopt}, Case{INFINITY, std::nullopt}})
        EXPECT_EQ(GPUStatsReader::utilization(c.percent), c.fraction) << c.percent;
}

TEST(GPUStatsReader, OnlyAGraphicsDeviceThatExistsIsNamed) {
    // A server: no DRM card, a processor and an NVMe controller on the PCI bus.
    TempDir root;
    root.writeFile("proc/cpuinfo", "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD EPYC 7763\n");
    // PCI class codes starting with 01 are storage and those starting with 03 are displays, which
    // is how the two devices in this test are told apart.
    root.writeFile("sys/bus/pci/devices/0000:01:00.0/class", "0x010802\n");
    root.writeFile("sys/bus/pci/devices/0000:01:00.0/vendor", "0x144d\n");
    root.writeFile("sys/bus/pci/devices/0000:01:00.0/device", "0xa808\n");
    GPUStatsReader server(root.str(), {});
    EXPECT_FALSE(server.name());
    EXPECT_FALSE(server.currentUtilization());

    // A display controller without a DRM driver bound is still named, from its PCI ids.
    root.writeFile("sys/bus/pci/devices/0000:03:00.0/class", "0x030000\n");
    root.writeFile("sys/bus/pci/devices/0000:03:00.0/vendor", "0x1a03\n");
    root.writeFile("sys/bus/pci/devices/0000:03:00.0/device", "0x2000\n");
    auto ids = root.writeFile("pci.ids", "1a03  ASPEED Technology, Inc.\n\t2000  ASPEED Graphics Family\n");
    // Neither entry has a name in square brackets, so the full vendor and device texts are joined.
    EXPECT_EQ(GPUStatsReader(root.str(), {ids.string()}).name(), "ASPEED Technology, Inc. ASPEED Graphics Family");
}
