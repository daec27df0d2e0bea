#include "VuzavoVuzeraz/Monitor/SystemSampler.h"
#include "tests/Support/TempDir.h"

#include <unistd.h>

#include <cstdio>
#include <gtest/gtest.h>

using namespace vuzavo;
using daziru::test::TempDir;

namespace {

// A machine on a fake tree with a clock the test moves.
struct SamplerRig {
    TempDir root;
    double now = 100;
    SystemSampler sampler{root.str(), [this] { return now; }};

    void stat(std::string_view cpu0, std::string_view cpu1 = "cpu1 0 0 0 100 0 0 0 0 0 0") {
        root.writeFile("proc/stat", "cpu  1 1 1 1\n" + std::string(cpu0) + "\n" + std::string(cpu1) + "\n");
    }
    void net(const std::string& name, std::uint64_t received, std::uint64_t sent) {
        root.writeFile("sys/class/net/" + name + "/statistics/rx_bytes", std::to_string(received) + "\n");
        root.writeFile("sys/class/net/" + name + "/statistics/tx_bytes", std::to_string(sent) + "\n");
        root.makeDir("sys/class/net/" + name + "/device");
    }
    void disk(std::uint64_t readSectors, std::uint64_t writtenSectors) {
        root.writeFile("proc/diskstats", "8 0 sda 1 0 " + std::to_string(readSectors) + " 1 1 0 " +
                                             std::to_string(writtenSectors) + " 1 0 0 0\n");
    }
    void process(int pid, std::string_view name, std::uint64_t ticks, std::uint64_t start = 5) {
        root.writeFile("proc/" + std::to_string(pid) + "/stat",
                       std::to_string(pid) + " (" + std::string(name) + ") S 1 1 1 0 -1 0 0 0 0 0 " +
                           std::to_string(ticks) + " 0 0 0 20 0 1 0 " + std::to_string(start) + " 0 0\n");
        root.writeFile("proc/" + std::to_string(pid) + "/comm", std::string(name) + "\n");
    }
};

} // namespace

TEST(SystemSampler, ProcessorLoadFromTickDeltas) {
    SamplerRig rig;
    rig.stat("cpu0 100 0 100 800 0 0 0 0 0 0");
    auto first = rig.sampler.sample(false, false);
    EXPECT_EQ(first.cpu.cores, (std::vector<double>{0, 0}));
    EXPECT_EQ(first.cpu.overall, 0);
    rig.stat("cpu0 150 0 120 830 0 0 0 0 0 0", "cpu1 0 0 0 100 0 0 0 0 0 0");
    auto second = rig.sampler.sample(false, false);
    // cpu1 did nothing (total 0): it counts 0 and adds nothing.
    EXPECT_DOUBLE_EQ(second.cpu.overall, 0.7);
    EXPECT_DOUBLE_EQ(second.cpu.user, 0.5);
    EXPECT_DOUBLE_EQ(second.cpu.system, 0.2);
    EXPECT_EQ(second.cpu.cores.size(), 2u);
    EXPECT_DOUBLE_EQ(second.cpu.cores[0], 0.7);
    // A counter going back (a processor brought back online) never gives a negative load.
    rig.stat("cpu0 10 0 10 900 0 0 0 0 0 0");
    auto third = rig.sampler.sample(false, false);
    EXPECT_GE(third.cpu.overall, 0);
    EXPECT_LE(third.cpu.overall, 1);
    // A processor count that changes starts again with zeros.
    rig.root.writeFile("proc/stat", "cpu0 10 0 10 900 0 0 0 0 0 0\n");
    EXPECT_EQ(rig.sampler.sample(false, false).cpu.cores, (std::vector<double>{0}));
}

TEST(SystemSampler, NetworkIntervalsAndCounters) {
    SamplerRig rig;
    rig.net("eth10", 1000, 100);
    rig.net("eth2", 5'000'000'000ull, 0);                           // past 32 bits
    EXPECT_FALSE(rig.sampler.sample(false, true).network.measured); // first call: the baseline
    rig.now += 2;
    rig.net("eth10", 3000, 300);
    rig.net("eth2", 5'000'004'000ull, 0);
    rig.net("wlan0", 10, 10); // came up since: no sample yet
    auto measured = rig.sampler.sample(false, true).network;
    EXPECT_TRUE(measured.measured);
    EXPECT_EQ(measured.interfaces, (std::vector<InterfaceSample>{{"eth2", 2000, 0}, {"eth10", 1000, 100}}));
    EXPECT_DOUBLE_EQ(measured.down, 3000);
    EXPECT_DOUBLE_EQ(measured.up, 100);

    struct Case {
        const char* name;
        double step;
        bool measured;
    };
    for (auto c : {Case{"within 0.05 s", 0.04, false}, Case{"a normal step", 1, true},
                   Case{"after a pause of 30 s", 30, false}, Case{"the next step", 1, true}}) {
        rig.now += c.step;
        EXPECT_EQ(rig.sampler.sample(false, true).network.measured, c.measured) << c.name;
    }
    // Without the network flag nothing is measured and the baseline stays.
    rig.now += 1;
    EXPECT_EQ(rig.sampler.sample(false, false).network, NetworkSample{});
    // Counters that went back (the driver was reloaded): that interface has no rate.
    rig.now += 1;
    rig.net("eth10", 10, 10);
    auto reset = rig.sampler.sample(false, true).network;
    for (const auto& interface : reset.interfaces) EXPECT_NE(interface.name, "eth10");
    EXPECT_GE(reset.down, 0);
}

TEST(SystemSampler, DiskThroughputOnlyWhenDetailed) {
    SamplerRig rig;
    rig.disk(1000, 2000);
    EXPECT_EQ(rig.sampler.sample(true, false).disk.read, 0);
    rig.now += 2;
    rig.disk(3000, 2000);
    auto detailed = rig.sampler.sample(true, false).disk;
    EXPECT_DOUBLE_EQ(detailed.read, 2000 * 512 / 2.0);
    EXPECT_EQ(detailed.write, 0);
    rig.now += 1;
    EXPECT_EQ(rig.sampler.sample(false, false).disk.read, 0);
    rig.now += 1;
    rig.disk(100, 100); // a drive went away: rates 0, a new baseline
    EXPECT_EQ(rig.sampler.sample(true, false).disk.read, 0);
    rig.now += 31;
    rig.disk(200, 100);
    EXPECT_EQ(rig.sampler.sample(true, false).disk.read, 0);
}

TEST(SystemSampler, BusiestProcessesByName) {
    SamplerRig rig;
    long hz = ::sysconf(_SC_CLK_TCK);
    rig.process(10, "foo", 0);
    rig.process(11, "foo", 0);
    rig.process(12, "bar baz)", 0);
    rig.process(13, "idle", 0);
    rig.process(14, "Zed", 0);
    EXPECT_TRUE(rig.sampler.sample(true, false).processes.empty());
    rig.now += 1;
    rig.process(10, "foo", static_cast<std::uint64_t>(0.30 * hz));
    rig.process(11, "foo", static_cast<std::uint64_t>(0.25 * hz));
    rig.process(12, "bar baz)", static_cast<std::uint64_t>(0.40 * hz));
    rig.process(14, "Zed", static_cast<std::uint64_t>(0.40 * hz));
    rig.process(15, "newcomer", 1000); // started since: listed from the next call on
    auto processes = rig.sampler.sample(true, false).processes;
    ASSERT_EQ(processes.size(), 3u);
    EXPECT_EQ(processes[0].name, "foo");
    EXPECT_NEAR(processes[0].cpu, 55, 1e-9);
    // Equal percents by name in code-point order: upper case first.
    EXPECT_EQ(processes[1].name, "Zed");
    EXPECT_EQ(processes[2].name, "bar baz)");
    // A reused id is another process; a process that vanished is simply gone.
    rig.now += 1;
    rig.process(10, "foo", 999999, 777);
    std::filesystem::remove_all(rig.root / "proc/11");
    for (const auto& process : rig.sampler.sample(true, false).processes) EXPECT_NE(process.name, "foo");
}

TEST(SystemSampler, NonDetailedLeavesTheDetailsOut) {
    SamplerRig rig;
    rig.root.writeFile("sys/class/power_supply/BAT0/type", "Battery\n");
    rig.root.writeFile("sys/class/power_supply/BAT0/capacity", "77\n");
    rig.root.writeFile("proc/loadavg", "1.00 2.00 3.00 1/2 3\n");
    auto plain = rig.sampler.sample(false, false);
    EXPECT_FALSE(plain.battery);
    EXPECT_EQ(plain.uptime, 0);
    EXPECT_TRUE(plain.loadAverage.empty());
    auto detailed = rig.sampler.sample(true, false);
    ASSERT_TRUE(detailed.battery);
    EXPECT_EQ(detailed.battery->percent, 77);
    EXPECT_EQ(detailed.loadAverage, (std::vector<double>{1, 2, 3}));
    EXPECT_GT(detailed.uptime, 0);
    EXPECT_GT(detailed.disk.total, 0); // the temporary folder's file system
}

namespace {
std::string run(const char* command) {
    std::string output;
    if (FILE* pipe = ::popen(command, "r")) {
        char buffer[4096];
        while (auto count = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, count);
        ::pclose(pipe);
    }
    return output;
}
} // namespace

// A detailed snapshot of this machine against top and free: the processor count and memory
// total exactly, used memory within 2 %. Memory moves while other programs run, so free's
// figure is taken between two of ours and must lie within 2 % of their range; a busy machine
// gets a few tries.
TEST(SystemSamplerLive, ThisMachineAgreesWithTopAndFree) {
    auto top = run("top -bn1 2>/dev/null | head -5");
    if (run("free -b 2>/dev/null").find("Mem:") == std::string::npos || top.find("Mem") == std::string::npos)
        GTEST_SKIP() << "procps is not installed";
    SystemSampler sampler;
    sampler.sample(true, true);
    auto snapshot = sampler.sample(true, true);
    bool agrees = false;
    unsigned long long total = 0, used = 0;
    double low = 0, high = 0;
    for (int attempt = 0; attempt < 5 && !agrees; ++attempt) {
        auto before = sampler.sample(false, false).memory;
        auto free = run("free -b 2>/dev/null");
        auto after = sampler.sample(false, false).memory;
        ASSERT_EQ(std::sscanf(free.c_str() + free.find("Mem:"), "Mem: %llu %llu", &total, &used), 2);
        EXPECT_EQ(before.total, total);
        low = static_cast<double>(std::min(before.used, after.used)) * 0.98;
        high = static_cast<double>(std::max(before.used, after.used)) * 1.02;
        agrees = static_cast<double>(used) >= low && static_cast<double>(used) <= high;
    }
    EXPECT_TRUE(agrees) << "free says " << used << " used, ours " << low << " to " << high;
    double topTotalMiB = 0;
    ASSERT_EQ(std::sscanf(top.c_str() + top.find("Mem :"), "Mem : %lf", &topTotalMiB), 1);
    EXPECT_NEAR(static_cast<double>(snapshot.memory.total) / 1048576.0, topTotalMiB, 0.1);
    EXPECT_EQ(snapshot.cpu.cores.size(), static_cast<std::size_t>(::sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_EQ(snapshot.loadAverage.size(), 3u);
    EXPECT_GT(snapshot.disk.total, 0);
}
