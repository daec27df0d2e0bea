/*
 * Checks the sensor readers against small fake /proc and /sys trees, so the expected figures don't
 * depend on the machine running the tests. A reader is given the tree's root when it is
 * constructed and finds its files below it, so a test can write or remove files between calls and
 * see the next read follow. Two helpers write the shared machine and the processes; expected
 * values are worked from their text, so a figure changed there must be carried into the tests. The
 * last test reads the real /proc instead.
 */
#include "DaziruSensors/GPUStats.h"
#include "DaziruSensors/HIDTemperatures.h"
#include "DaziruSensors/HwmonFans.h"
#include "DaziruSensors/ProcessStatReader.h"
#include "DaziruSensors/SystemReader.h"
#include "DaziruSensors/ThermalSampler.h"
#include "tests/Support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>

using namespace daziru::sensors;
using daziru::test::TempDir;
using Pressure = daziru::platform::KernelMemoryPressure;

namespace {

constexpr std::uint64_t KiB = 1024;

void writeMachine(const TempDir& root) {
    // The columns are user, nice, system, idle, iowait, irq, softirq and steal. cpu1 fills the
    // last four to show where they are added; the "cpu" total and the intr and btime lines must be
    // passed over.
    root.writeFile("proc/stat", "cpu  250 0 220 1630 0 0 0 0 0 0\n"
                                "cpu0 100 0 100 800 0 0 0 0 0 0\n"
                                "cpu1 150 5 100 790 10 3 2 1 0 0\n"
                                "intr 1 2 3\nbtime 1700000000\n");
    // MemFree is far below MemAvailable on purpose: taking used memory from MemFree would give
    // 14000000 kB instead of the expected 6000000.
    root.writeFile("proc/meminfo", "MemTotal:       16000000 kB\nMemFree:         2000000 kB\n"
                                   "MemAvailable:   10000000 kB\nBuffers:          500000 kB\n"
                                   "Cached:          4000000 kB\nSwapTotal:       2000000 kB\n"
                                   "SwapFree:        1500000 kB\nKernelStack:       20000 kB\n"
                                   "PageTables:        80000 kB\nSUnreclaim:       300000 kB\n"
                                   "Unevictable:      100000 kB\nZswap:             50000 kB\n");
    // Sectors read and written are the third and seventh figures after the name. Partitions repeat
    // their disk's traffic, and loop0, dm-0, zram0 and md0 carry 999 sectors, so counting one of
    // them by mistake shows in the sum.
    root.writeFile("proc/diskstats", "   8       0 sda 100 0 2000 10 50 0 1000 5 0 0 0 0 0 0 0 0 0\n"
                                     "   8       1 sda1 90 0 1800 10 40 0 800 5 0 0 0 0 0 0 0 0 0\n"
                                     " 259       0 nvme0n1 10 0 4000 1 10 0 2000 1 0 0 0 0 0 0 0 0 0\n"
                                     " 259       1 nvme0n1p1 10 0 4000 1 10 0 2000 1 0 0 0 0 0 0 0 0 0\n"
                                     "   7       0 loop0 5 0 999 1 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
                                     " 253       0 dm-0 5 0 999 1 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
                                     " 252       0 zram0 5 0 999 1 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
                                     "   9       0 md0 5 0 999 1 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
    root.writeFile("sys/class/net/eth0/statistics/rx_bytes", "8000000000\n"); // past 32 bits
    root.writeFile("sys/class/net/eth0/statistics/tx_bytes", "1000\n");
    root.makeDir("sys/class/net/eth0/device");
    root.writeFile("sys/class/net/lo/statistics/rx_bytes", "5\n");
    root.writeFile("sys/class/net/lo/statistics/tx_bytes", "5\n");
    root.writeFile("proc/loadavg", "0.52 0.40 0.31 2/300 4242\n");
    root.writeFile("sys/devices/cpu_core/cpus", "0-7\n");
    root.writeFile("sys/devices/cpu_atom/cpus", "8-15,20\n");
}

// Puts ticks in field 14 of the stat line (user time) and start in field 22. System time, field
// 15, stays 0, so user plus system time equals ticks. Calling it again for the same pid replaces
// both files.
void writeProcess(const TempDir& root, int pid, std::string_view comm, std::uint64_t ticks, std::uint64_t start = 10) {
    auto line = std::to_string(pid) + " (" + std::string(comm) + ") S 1 1 1 0 -1 0 0 0 0 0 " + std::to_string(ticks) +
                " 0 0 0 20 0 1 0 " + std::to_string(start) + " 0 0\n";
    root.writeFile("proc/" + std::to_string(pid) + "/stat", line);
    root.writeFile("proc/" + std::to_string(pid) + "/comm", std::string(comm) + "\n");
}

} // namespace

TEST(SystemReader, ReadsAFakeMachine) {
    TempDir root;
    writeMachine(root);
    SystemReader reader(root.str());
    // For cpu1, system is 100 + 3 + 2 + 1 = 106 and idle is 790 + 10 = 800: interrupt and steal
    // time count as system, iowait as idle.
    EXPECT_EQ(reader.processorTicks(),
              (std::vector<SystemReader::ProcessorTicks>{{100, 0, 100, 800}, {150, 5, 106, 800}}));
    auto memory = reader.memory();
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->total, 16000000 * KiB);
    // Used is MemTotal minus MemAvailable. Wired is KernelStack, PageTables, SUnreclaim and
    // Unevictable: 20000 + 80000 + 300000 + 100000 = 500000. The app share is what remains,
    // 5450000.
    EXPECT_EQ(memory->used, 6000000 * KiB);
    EXPECT_EQ(memory->wired, 500000 * KiB);
    EXPECT_EQ(memory->compressed, 50000 * KiB);
    EXPECT_EQ(memory->app + memory->wired + memory->compressed, memory->used);
    EXPECT_EQ(memory->cached, 4500000 * KiB);
    EXPECT_EQ(memory->swapUsed, 500000 * KiB);
    EXPECT_EQ(reader.memoryPressure(), Pressure::normal); // no pressure file
    // The 10-second average of the "some" line, 12.00, is enough for a warning although "full"
    // stands at 0.
    root.writeFile("proc/pressure/memory", "some avg10=12.00 avg60=0 avg300=0 total=0\nfull avg10=0.00\n");
    EXPECT_EQ(reader.memoryPressure(), Pressure::warning);
    // Whole disks only, by their names here (no /sys/block in this tree).
    EXPECT_EQ(reader.diskBytes(), (SystemReader::ByteCounters{6000 * 512, 3000 * 512}));
    auto network = reader.networkBytes();
    ASSERT_EQ(network.size(), 1u);
    EXPECT_EQ(network["eth0"], (SystemReader::ByteCounters{8000000000ull, 1000}));
    EXPECT_EQ(reader.loadAverage(), (std::vector<double>{0.52, 0.40, 0.31}));
    // "0-7" gives 8 cores; "8-15,20" gives 8 plus the single core 20, so 9.
    EXPECT_EQ(reader.coreKinds(), (std::pair<int, int>{8, 9}));
    EXPECT_GT(reader.uptime(), 0);
}

TEST(SystemReader, BlockFolderDecidesWholeDisks) {
    TempDir root;
    writeMachine(root);
    root.makeDir("sys/block/sda");
    root.makeDir("sys/block/loop0"); // still left out by name
    // nvme0n1 has no folder under sys/block here and drops out, which leaves sda's 2000 and 1000
    // sectors of 512 bytes.
    EXPECT_EQ(SystemReader(root.str()).diskBytes(), (SystemReader::ByteCounters{2000 * 512, 1000 * 512}));
}

TEST(SystemReader, ProcessesAndNames) {
    TempDir root;
    // With brackets inside the name, the stat line has to be split at its last ")"; splitting at
    // the first would shift the fields behind it.
    writeProcess(root, 7, "my (odd) ) name", 30, 99);
    writeProcess(root, 8, "worker", 25);
    root.writeFile("proc/9/stat", "9 (truncated) S 1 1\n");
    root.makeDir("proc/10"); // ended during the walk: no stat
    // Linux adds " (deleted)" to the link when a running program's file is gone. The expected name
    // is "tool", so the suffix is cut and the link wins over the "worker" in comm.
    std::filesystem::create_symlink("/usr/bin/tool (deleted)", root / "proc/8/exe");
    SystemReader reader(root.str());
    auto processes = reader.processTicks();
    // The order of a directory walk isn't specified, so the result is sorted by pid before it is
    // compared.
    std::sort(processes.begin(), processes.end(), [](auto& a, auto& b) { return a.pid < b.pid; });
    EXPECT_EQ(processes, (std::vector<SystemReader::ProcessTicks>{{7, 99, 30}, {8, 10, 25}}));
    EXPECT_EQ(reader.processName(7), "my (odd) ) name");
    EXPECT_EQ(reader.processName(8), "tool");
    EXPECT_EQ(reader.processName(11), "");
}

TEST(SystemReader, Batteries) {
    using Battery = SystemReader::Battery;
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;
        std::optional<Battery> expected;
    };
    // sysfs counts in millionths. In the first case health is 45000000 / 50000000 = 0.9 and the
    // power is -12.5 W, negative while discharging. In the second the level is 2500000 / 5000000 =
    // 50 percent, health 5000000 / 4000000 = 1.25 is held at 1.0, 2 A times 12 V gives 24 W, and a
    // cycle count of 0 is taken as unknown.
    const Case cases[] = {
        {"energy, discharging",
         {{"type", "Battery"}, {"capacity", "81"}, {"energy_full", "45000000"}, {"energy_full_design", "50000000"},
          {"cycle_count", "321"}, {"status", "Discharging"}, {"power_now", "12500000"}},
         Battery{81, false, false, 321, 0.9, -12.5, 12.5}},
        {"charge, charging, from current and voltage",
         {{"type", "Battery"}, {"charge_now", "2500000"}, {"charge_full", "5000000"},
          {"charge_full_design", "4000000"}, {"status", "Charging"}, {"current_now", "2000000"},
          {"voltage_now", "12000000"}, {"cycle_count", "0"}},
         Battery{50, true, true, std::nullopt, 1.0, 24.0, std::nullopt}},
        {"no level at all", {{"type", "Battery"}, {"status", "Full"}}, std::nullopt},
        {"not present", {{"type", "Battery"}, {"present", "0"}, {"capacity", "50"}}, std::nullopt},
        {"a mouse", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "50"}}, std::nullopt},
        {"out of range", {{"type", "Battery"}, {"capacity", "250"}}, Battery{100}},
    };
    for (const auto& c : cases) {
        TempDir root;
        for (const auto& [file, text] : c.files) root.writeFile(std::string("sys/class/power_supply/BAT0/") + file, text);
        EXPECT_EQ(SystemReader(root.str()).battery(), c.expected) << c.name;
    }
}

// Every reader over damaged files: cut short, random bytes, empty, huge numbers. Nothing may
// crash, and nothing read may be negative or out of range.
TEST(SystemReader, DamagedFilesNeverCrash) {
    TempDir model;
    writeMachine(model);
    writeProcess(model, 7, "a b)", 5);
    model.writeFile("sys/class/hwmon/hwmon0/name", "coretemp\n");
    model.writeFile("sys/class/hwmon/hwmon0/temp1_input", "52000\n");
    model.writeFile("sys/class/hwmon/hwmon0/temp1_label", "Package id 0\n");
    model.writeFile("sys/class/hwmon/hwmon0/fan1_input", "1200\n");
    model.writeFile("sys/class/thermal/thermal_zone0/temp", "40000\n");
    model.writeFile("sys/class/thermal/thermal_zone0/trip_point_0_type", "hot\n");
    model.writeFile("sys/class/thermal/thermal_zone0/trip_point_0_temp", "50000\n");
    model.writeFile("sys/class/drm/card0/device/gpu_busy_percent", "40\n");
    model.writeFile("sys/class/power_supply/BAT0/type", "Battery\n");
    model.writeFile("sys/class/power_supply/BAT0/capacity", "50\n");
    model.writeFile("sys/class/power_supply/BAT0/power_now", "1000000\n");
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(model.path()))
        if (entry.is_regular_file()) files.push_back(std::filesystem::relative(entry.path(), model.path()));

    // The fixed seed repeats the same numbers on each run, so a failure can be reproduced as long
    // as the walk above lists the files in the same order.
    std::mt19937 random(51);
    // The long numbers lie just outside 64 bits: 2^64, and one below the smallest signed value.
    // 1e400 is too large for a double.
    const std::vector<std::string> extremes = {"", "\n", "-1\n", "18446744073709551616\n", "-9223372036854775809\n",
                                               "nan\n", "1e400\n", "cpu0 \n", "cpu0 1 2\n", ")\n", "(\n"};
    for (int round = 0; round < 24; ++round) {
        TempDir root;
        for (const auto& file : files) {
            auto original = daziru::test::readFile(model / file.string());
            std::string damaged;
            switch (round % 3) {
            // The + 1 lets the cut keep the whole file, and keeps the divisor above zero when the
            // file is empty.
            case 0: damaged = original.substr(0, random() % (original.size() + 1)); break;
            case 1:
                damaged.resize(random() % 64);
                for (auto& c : damaged) c = static_cast<char>(random() % 256);
                break;
            default: damaged = extremes[random() % extremes.size()];
            }
            root.writeFile(file.string(), damaged);
        }
        SystemReader reader(root.str());
        (void)reader.processorTicks();
        if (auto memory = reader.memory()) {
            EXPECT_LE(memory->used, memory->total);
        }
        (void)reader.memoryPressure();
        (void)reader.diskBytes();
        (void)reader.networkBytes();
        (void)reader.processTicks();
        (void)reader.processName(7);
        if (auto battery = reader.battery()) {
            EXPECT_GE(battery->percent, 0);
            EXPECT_LE(battery->percent, 100);
        }
        // This also catches NaN, because comparing NaN with 0 is false, so a "nan" in the file
        // must not come through.
        for (double load : reader.loadAverage()) EXPECT_GE(load, 0);
        (void)reader.coreKinds();
        ThermalSampler sampler(root.str(), std::make_unique<ClosedSMCTransport>(), {});
        auto snapshot = sampler.sample();
        for (const auto& fan : snapshot.fans) EXPECT_GE(fan.rpm, 0);
        if (snapshot.gpuUtilization) {
            EXPECT_GE(*snapshot.gpuUtilization, 0);
            EXPECT_LE(*snapshot.gpuUtilization, 1);
        }
        if (snapshot.thermalState) {
            EXPECT_GE(*snapshot.thermalState, 0);
            EXPECT_LE(*snapshot.thermalState, 3);
        }
    }
}

TEST(ProcessStatReader, ReadsAgainThroughItsOpenFilesAndLetsEndedOnesGo) {
    TempDir root;
    writeProcess(root, 7, "first", 30, 99);
    writeProcess(root, 8, "second", 25, 10);
    root.writeFile("proc/self", ""); // not a process
    ProcessStatReader reader(root.str());
    auto sorted = [](std::vector<SystemReader::ProcessTicks> processes) {
        std::sort(processes.begin(), processes.end(), [](auto& a, auto& b) { return a.pid < b.pid; });
        return processes;
    };
    EXPECT_EQ(sorted(reader.read()), (std::vector<SystemReader::ProcessTicks>{{7, 99, 30}, {8, 10, 25}}));
    EXPECT_EQ(reader.openFiles(), 2u);

    writeProcess(root, 7, "first", 45, 99); // rewritten in place: read through the open file
    // An ordinary file can still be read through an open descriptor after it is removed, so the
    // reader can't count on a failed read to learn that 8 has gone.
    std::filesystem::remove_all(root / "proc/8");
    writeProcess(root, 12, "third", 5, 200);
    EXPECT_EQ(sorted(reader.read()), (std::vector<SystemReader::ProcessTicks>{{7, 99, 45}, {12, 200, 5}}));
    EXPECT_EQ(reader.openFiles(), 2u); // 8 let go, 12 held
}

// This machine's /proc: this process among those read, on each round.
TEST(ProcessStatReaderLive, FindsThisProcessOnEachRound) {
    // The first round opens the files and the second reads through those still held, so both paths
    // meet the real /proc.
    ProcessStatReader live;
    for (int round = 0; round < 2; ++round) {
        auto processes = live.read();
        EXPECT_TRUE(std::any_of(processes.begin(), processes.end(),
                                [](const auto& p) { return p.pid == static_cast<std::int32_t>(::getpid()); }));
    }
    EXPECT_GT(live.openFiles(), 0u);
}
