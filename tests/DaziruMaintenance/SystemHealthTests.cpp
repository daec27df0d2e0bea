/*
 * Checks battery, memory, thermal and boot readings, and the search for pending updates, against
 * made-up input with known answers. Battery cases come from property dictionaries, while the
 * reader tests write small files under a temporary folder that takes the place of the root of
 * /proc and /sys. One test uses the real machine and asks only for values that any normal Linux
 * system has. The update cases replace the command runner with a scripted one, so that both the
 * outcome and the commands issued can be compared.
 */
#include "DaziruMaintenance/SystemHealth.h"
#include "DaziruPlatform/PropertyList.h"
#include "tests/DaziruMaintenance/FakeRunners.h"
#include "tests/Support/TempDir.h"

#include <gtest/gtest.h>

using namespace daziru::maintenance;
using namespace daziru::maintenance::test;
using daziru::platform::PropertyDictionary;
using daziru::platform::PropertyList;

// The expected values list cycle count, design capacity, full-charge capacity, charge percentage,
// charging and external power, in that order. An empty optional means that no battery is reported
// at all.
TEST(BatteryHealth, FromRegistryProperties) {
    struct Case {
        const char* name;
        PropertyDictionary properties;
        std::optional<BatteryHealth> expected;
    };
    // BatteryInstalled set to false overrides a design capacity that is present. In the telemetry
    // case the charge is 1234 / 4321 = 28.56 percent, rounded to 29, while the full-charge
    // capacity comes from NominalChargeCapacity and not from MaxCapacity. A MaxCapacity of 0
    // cannot serve as a divisor, so the battery is still reported but its charge stays empty.
    const Case cases[] = {
        {"no battery", PropertyDictionary{{"BatteryInstalled", false}, {"DesignCapacity", 5000}}, std::nullopt},
        {"no flag, no design capacity", PropertyDictionary{{"MaxCapacity", 100}}, std::nullopt},
        {"design capacity only in telemetry",
         PropertyDictionary{{"BatteryData", PropertyDictionary{{"DesignCapacity", 5000}, {"CycleCount", 12}}},
                            {"NominalChargeCapacity", 4500},
                            {"CurrentCapacity", 1234},
                            {"MaxCapacity", 4321},
                            {"IsCharging", true},
                            {"ExternalConnected", true}},
         BatteryHealth{12, 5000, 4500, 29, true, true}},
        {"raw max wins, max 0 gives no charge",
         PropertyDictionary{{"BatteryInstalled", true},
                            {"AppleRawMaxCapacity", 5200},
                            {"NominalChargeCapacity", 1},
                            {"DesignCapacity", 5000},
                            {"CurrentCapacity", 10},
                            {"MaxCapacity", 0}},
         BatteryHealth{std::nullopt, 5000, 5200, std::nullopt, false, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(BatteryHealth::from(c.properties), c.expected) << c.name;
    // 5200 / 5000 gives 104 percent: a battery holding more than its design capacity is not cut
    // back to 100.
    EXPECT_DOUBLE_EQ(*(BatteryHealth{std::nullopt, 5000, 5200}).healthPercent(), 104.0);
    // A design capacity of 0 yields no percentage instead of a division by zero.
    EXPECT_FALSE((BatteryHealth{std::nullopt, 0, 5200}).healthPercent());
}

TEST(SystemHealthReader, ReadsAFakeMachine) {
    daziru::test::TempDir root;
    // The kernel's kB are units of 1024 bytes, hence the factor in the expectations below. Used
    // swap is total minus free: 2000000 - 1500000 = 500000 kB.
    root.writeFile("proc/meminfo",
                   "MemTotal: 8000000 kB\nMemFree: 1000000 kB\nActive: 3000000 kB\nInactive: 2000000 kB\n"
                   "AnonPages: 2500000 kB\nSwapTotal: 2000000 kB\nSwapFree: 1500000 kB\n");
    root.writeFile("proc/stat", "cpu  1 2 3\nbtime 1700000000\nprocesses 5\n");
    // With no full stall, a "some" avg10 of 12.50 is enough for a warning but not for critical.
    root.writeFile("proc/pressure/memory",
                   "some avg10=12.50 avg60=1.00 avg300=0.00 total=1\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n");
    root.writeFile("sys/class/power_supply/AC/type", "Mains\n");
    root.writeFile("sys/class/power_supply/AC/online", "1\n");
    root.writeFile("sys/class/power_supply/BAT0/type", "Battery\n");
    // The design and full energy figures are expected back unscaled, so only their ratio matters
    // for health: 45000000 / 50000000 is 90 percent.
    root.writeFile("sys/class/power_supply/BAT0/energy_full_design", "50000000\n");
    root.writeFile("sys/class/power_supply/BAT0/energy_full", "45000000\n");
    root.writeFile("sys/class/power_supply/BAT0/capacity", "80\n");
    root.writeFile("sys/class/power_supply/BAT0/cycle_count", "321\n");
    root.writeFile("sys/class/power_supply/BAT0/status", "Not charging\n");
    // Temperatures are in thousandths of a degree Celsius. 91000 lies past the passive trip at
    // 90000 but below the critical one at 105000, which makes the level serious. The cool second
    // zone has no trips and must not pull that result down.
    root.writeFile("sys/class/thermal/thermal_zone0/temp", "91000\n");
    root.writeFile("sys/class/thermal/thermal_zone0/trip_point_0_type", "active\n");
    root.writeFile("sys/class/thermal/thermal_zone0/trip_point_0_temp", "60000\n");
    root.writeFile("sys/class/thermal/thermal_zone0/trip_point_1_type", "passive\n");
    root.writeFile("sys/class/thermal/thermal_zone0/trip_point_1_temp", "90000\n");
    root.writeFile("sys/class/thermal/thermal_zone0/trip_point_2_type", "critical\n");
    root.writeFile("sys/class/thermal/thermal_zone0/trip_point_2_temp", "105000\n");
    root.writeFile("sys/class/thermal/thermal_zone1/temp", "30000\n");

    // The constructor's path is where proc and sys are looked up; the argument to snapshot picks
    // the file system measured for disk space.
    auto snapshot = SystemHealthReader(root.str()).snapshot(root.str());
    EXPECT_TRUE(snapshot.disk);
    // Must stop the test on failure, because the next line dereferences the optional.
    ASSERT_TRUE(snapshot.memory);
    EXPECT_EQ(snapshot.memory->freeBytes, 1000000ull * 1024);
    EXPECT_EQ(snapshot.physicalMemoryBytes, 8000000ull * 1024);
    EXPECT_EQ(snapshot.memoryPressure, MemoryPressure::warning);
    EXPECT_EQ(snapshot.swap, (SwapUsage{2000000ull * 1024, 500000ull * 1024}));
    EXPECT_EQ(snapshot.bootDate, std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
    EXPECT_EQ(snapshot.battery, (BatteryHealth{321, 50000000, 45000000, 80, false, true}));
    EXPECT_EQ(snapshot.thermal, ThermalLevel::serious);
    EXPECT_GT(snapshot.uptimeSeconds, 0);
}

TEST(SystemHealthReader, MissingSourcesAndPressureLevels) {
    daziru::test::TempDir root;
    // One reader serves the whole test while files appear and change beneath it, so its methods
    // have to read the files anew on each call; a cached answer would fail the later checks.
    SystemHealthReader reader(root.str());
    auto snapshot = reader.snapshot(root.str() + "/missing");
    EXPECT_FALSE(snapshot.disk);
    EXPECT_FALSE(snapshot.memory);
    EXPECT_FALSE(snapshot.swap);
    EXPECT_FALSE(snapshot.bootDate);
    EXPECT_FALSE(snapshot.battery);
    EXPECT_EQ(snapshot.memoryPressure, MemoryPressure::unknown);
    EXPECT_FALSE(snapshot.thermal); // no sensor: not measured, never "normal"
    struct Case {
        const char* text;
        MemoryPressure level;
    };
    // The "full" line can decide alone: "some" at 11.00 would be a warning by itself, yet "full"
    // at 10.00 makes it critical. In the second case "full" is just 1.00 and the high "some" value
    // of 45.00 decides.
    for (const auto& c : {Case{"some avg10=0.00 avg60=0\nfull avg10=0.00\n", MemoryPressure::normal},
                          Case{"some avg10=45.00\nfull avg10=1.00\n", MemoryPressure::critical},
                          Case{"some avg10=11.00\nfull avg10=10.00\n", MemoryPressure::critical},
                          Case{"garbage\n", MemoryPressure::unknown}}) {
        root.writeFile("proc/pressure/memory", c.text);
        EXPECT_EQ(reader.memoryPressure(), c.level) << c.text;
    }
    // A battery that is not present does not count; the thermal zone without trips is nominal.
    root.writeFile("sys/class/power_supply/BAT1/type", "Battery\n");
    root.writeFile("sys/class/power_supply/BAT1/present", "0\n");
    EXPECT_FALSE(reader.battery());
    // Neither a cooling device nor a zone without a temp file counts as a measurement, so the
    // result stays empty.
    root.writeFile("sys/class/thermal/cooling_device0/type", "Processor\n");
    root.writeFile("sys/class/thermal/thermal_zone0/type", "acpitz\n"); // a zone that gives no temperature
    EXPECT_FALSE(reader.thermal());
    root.writeFile("sys/class/thermal/thermal_zone1/temp", "41000\n");
    EXPECT_EQ(reader.thermal(), ThermalLevel::nominal);
}

// Reads this machine's /proc, /sys and root file system.
TEST(SystemHealthReaderLive, ThisMachine) {
    // Battery, thermal level, swap and memory pressure are left unchecked, since a healthy machine
    // may lack them.
    auto snapshot = SystemHealthReader().snapshot();
    EXPECT_TRUE(snapshot.disk);
    EXPECT_TRUE(snapshot.memory);
    EXPECT_GT(snapshot.physicalMemoryBytes, 0u);
    EXPECT_TRUE(snapshot.bootDate);
}

TEST(PendingUpdatesChecker, SoftwareUpdateAndAptFallback) {
    using K = PendingUpdatesResult::Kind;
    struct Case {
        const char* name;
        CommandResult softwareUpdate;
        // Set just for the cases in which a second command is expected; it also determines the
        // expected number of calls.
        std::optional<CommandResult> apt;
        K kind;
        std::size_t count;
    };
    // An exit code of -1 stands for a command that could not be started, and only that leads on to
    // apt. A timeout or an ordinary failure of the first command is final. The timeout flag
    // outweighs reassuring text, whereas the "No new software" message turns a non-zero exit into
    // a successful, empty result. The "Listing..." header of apt is not counted as an update.
    const Case cases[] = {
        {"listed", resultWith(0, "* Label: A\n\tTitle: A, Version: 1\n"), std::nullopt, K::updates, 1},
        {"timed out despite the text", resultWith(15, "No new software available.", "", true), std::nullopt,
         K::timedOut, 0},
        {"non-zero but nothing new", resultWith(1, "", "No new software available."), std::nullopt, K::updates, 0},
        {"non-zero", resultWith(1, "", "Cannot reach the server"), std::nullopt, K::failed, 0},
        {"apt lists", resultWith(-1, "", "could not be started"),
         resultWith(0, "Listing...\nvim/stable-security 2:9.0 amd64 [upgradable from: 2:8.2]\n"), K::updates, 1},
        {"apt times out", resultWith(-1), resultWith(15, "", "", true), K::timedOut, 0},
        {"apt fails", resultWith(-1), resultWith(100, "", "E: no lists"), K::failed, 0},
    };
    for (const auto& c : cases) {
        // A new runner for each case keeps the recorded calls from adding up across cases.
        ScriptedRunner runner([&](const ShellCommand& command) {
            return command.executable == PendingUpdatesChecker::apt ? *c.apt : c.softwareUpdate;
        });
        auto result = PendingUpdatesChecker(runner).check(std::chrono::seconds(90));
        EXPECT_EQ(result.kind, c.kind) << c.name;
        EXPECT_EQ(result.updates.size(), c.count) << c.name;
        // Guards the indexing of calls below.
        ASSERT_EQ(runner.calls.size(), c.apt ? 2u : 1u) << c.name;
        // Both commands get the full 90 seconds; the second does not receive merely what the first
        // left over.
        EXPECT_EQ(runner.calls[0], (ShellCommand{"/usr/sbin/softwareupdate", {"-l"}, std::chrono::seconds(90)}));
        if (c.apt) {
            EXPECT_EQ(runner.calls[1],
                      (ShellCommand{"/usr/bin/apt", {"list", "--upgradable"}, std::chrono::seconds(90)}));
        }
    }
}
