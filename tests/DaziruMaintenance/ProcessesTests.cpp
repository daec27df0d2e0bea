#include "DaziruMaintenance/Processes.h"
#include "tests/Support/TempDir.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace daziru::maintenance;

namespace {

// Two scripted listings, switched by the sampler's sleep.
class ScriptedSource : public ProcessSampleSource {
public:
    std::vector<std::map<std::int32_t, ProcessSample>> passes;
    std::size_t pass = 0;
    int appLookups = 0;
    std::vector<std::int32_t> listPIDs() override {
        std::vector<std::int32_t> pids;
        for (const auto& [pid, sample] : passes[pass]) pids.push_back(pid);
        return pids;
    }
    std::optional<ProcessSample> sample(std::int32_t pid) override {
        auto found = passes[pass].find(pid);
        if (found == passes[pass].end()) return std::nullopt;
        return found->second;
    }
    std::optional<RunningAppInfo> appInfo(std::int32_t pid, const std::optional<std::string>&) override {
        ++appLookups;
        if (pid == 10)
            return RunningAppInfo{"org.example.App", "App", "/usr/share/applications/org.example.App.desktop",
                                  std::nullopt, true};
        return std::nullopt;
    }
};

ProcessSample process(std::int32_t pid, std::string name, std::uint64_t cpu, std::uint64_t footprint = 0,
                      std::uint64_t start = 100) {
    ProcessSample sample;
    sample.pid = pid;
    sample.name = std::move(name);
    sample.cpuTimeNanoseconds = cpu;
    sample.residentBytes = footprint * 2;
    sample.footprintBytes = footprint;
    sample.startTime = start;
    return sample;
}

} // namespace

TEST(ProcessSampler, KeepsOnlyTheSameProcessInBothPasses) {
    ScriptedSource source;
    source.passes = {
        {{10, process(10, "app", 1'000'000'000, 500)},
         {11, process(11, "vanishes", 0)},
         {12, process(12, "old name", 0)},
         {13, process(13, "restarted", 0, 0, 100)},
         {14, process(14, "backwards", 900'000'000)}},
        {{10, process(10, "app", 1'500'000'000, 700)},
         {12, process(12, "new name", 0)},
         {13, process(13, "restarted", 0, 0, 200)},
         {14, process(14, "backwards", 100'000'000)},
         {15, process(15, "started", 0)}},
    };
    std::uint64_t clock = 5'000'000'000;
    ProcessSampler sampler(
        source,
        [&](std::chrono::nanoseconds window) {
            source.pass = 1;
            clock += static_cast<std::uint64_t>(window.count());
        },
        [&] { return clock; });
    auto snapshot = sampler.snapshot(std::chrono::seconds(2));
    EXPECT_DOUBLE_EQ(snapshot.windowSeconds, 2.0);
    ASSERT_EQ(snapshot.processes.size(), 2u);
    const auto& app = snapshot.processes[0];
    EXPECT_EQ(app.pid, 10);
    EXPECT_DOUBLE_EQ(app.cpuPercent, 25.0); // 0.5 s of processor time over 2 s
    EXPECT_EQ(app.footprintBytes, 700u);
    EXPECT_EQ(app.residentBytes, 1400u);
    ASSERT_TRUE(app.app);
    EXPECT_TRUE(app.app->isRegularApp);
    EXPECT_FALSE(app.averagePowerWatts);
    EXPECT_EQ(snapshot.processes[1].pid, 14);
    EXPECT_EQ(snapshot.processes[1].cpuPercent, 0.0);
    EXPECT_EQ(source.appLookups, 2); // only the kept processes are looked up
}

TEST(ProcessSampler, ZeroWindowCountsAsOneNanosecondAndEnergyGivesPower) {
    ScriptedSource source;
    auto withEnergy = [](std::uint64_t cpu, std::optional<std::uint64_t> energy) {
        auto sample = process(20, "busy", cpu);
        sample.energyNanojoules = energy;
        return sample;
    };
    source.passes = {{{20, withEnergy(0, 1000)}, {21, process(21, "idle", 0)}},
                     {{20, withEnergy(1, 3000)}, {21, process(21, "idle", 0)}}};
    ProcessSampler sampler(
        source, [&](std::chrono::nanoseconds) { source.pass = 1; }, [] { return 42ull; });
    auto snapshot = sampler.snapshot(std::chrono::nanoseconds(0));
    EXPECT_DOUBLE_EQ(snapshot.windowSeconds, 1e-9);
    EXPECT_DOUBLE_EQ(snapshot.processes[0].cpuPercent, 100.0);
    EXPECT_DOUBLE_EQ(*snapshot.processes[0].averagePowerWatts, 2000.0);
}

namespace {

// A process table read in parts, each read counted per pid; its memory follows its pages.
struct Proc {
    std::string comm;
    std::uint64_t start = 100;
    std::uint64_t cpu = 0;
    std::uint64_t pages = 10;
    std::optional<std::string> path;
    bool kernelThread = false;
};

class CountingSource : public ProcessSampleSource {
public:
    std::map<std::int32_t, Proc> table;
    std::map<std::int32_t, int> namings, apps, memories, reads;
    int listings = 0;
    std::vector<std::int32_t> listPIDs() override {
        ++listings;
        std::vector<std::int32_t> pids;
        for (const auto& [pid, proc] : table) pids.push_back(pid);
        return pids;
    }
    std::optional<ProcessSample> sample(std::int32_t) override { return std::nullopt; }
    std::optional<ProcessTimes> times(std::int32_t pid) override {
        ++reads[pid];
        auto found = table.find(pid);
        if (found == table.end()) return std::nullopt;
        const Proc& p = found->second;
        return ProcessTimes{p.comm, p.cpu, p.start, std::nullopt, p.pages, 1, p.kernelThread};
    }
    std::optional<ProcessMemory> memory(std::int32_t pid) override {
        ++memories[pid];
        return ProcessMemory{table.at(pid).pages * 4096, table.at(pid).pages * 1024};
    }
    std::optional<ProcessNaming> naming(std::int32_t pid, const ProcessTimes& times) override {
        ++namings[pid];
        const Proc& p = table.at(pid);
        return ProcessNaming{p.path ? p.path->substr(p.path->rfind('/') + 1) : times.comm, p.path};
    }
    std::optional<RunningAppInfo> appInfo(std::int32_t pid, const std::optional<std::string>& path) override {
        ++apps[pid];
        if (path != "/usr/bin/editor") return std::nullopt;
        return RunningAppInfo{"org.example.Editor", "Editor", std::nullopt, std::nullopt, true};
    }
};

} // namespace

// A process is named and looked up once while it lives (a kernel thread is never looked up); its memory is read again only when its
// resident pages move; a pid that names another process (new start time, or a new comm after an
// exec) is read afresh, and counts from the sample after the one that first saw it. Each sample
// reads as a sampler that kept nothing reads it.
TEST(ProcessSampler, ReadsWhatStaysTheSameOncePerProcess) {
    using Table = std::map<std::int32_t, Proc>;
    using Reads = std::map<std::int32_t, int>;
    struct Step {
        const char* what;
        std::function<void(Table&)> change; // during the sample's window
        std::vector<std::pair<std::string, std::uint64_t>> shown; // name and footprint, by pid
        Reads namings, apps, memories;
    };
    const Step steps[] = {
        {"first sample", [](Table&) {},
         {{"kworker/0:1", 0}, {"editor", 10240}, {"sh", 20480}},
         {{2, 1}, {10, 1}, {11, 1}}, {{10, 1}, {11, 1}}, {{10, 1}, {11, 1}}},
        {"busy, same memory", [](Table& t) { t[10].cpu += 1'000'000'000; t[2].cpu += 5; },
         {{"kworker/0:1", 0}, {"editor", 10240}, {"sh", 20480}},
         {{2, 1}, {10, 1}, {11, 1}}, {{10, 1}, {11, 1}}, {{10, 1}, {11, 1}}},
        {"resident pages move", [](Table& t) { t[11].pages = 30; },
         {{"kworker/0:1", 0}, {"editor", 10240}, {"sh", 30720}},
         {{2, 1}, {10, 1}, {11, 1}}, {{10, 1}, {11, 1}}, {{10, 1}, {11, 2}}},
        {"pid 11 reused, pid 10 execs", [](Table& t) {
             t[11] = Proc{"python3", 900, 0, 40, "/usr/bin/python3"};
             t[10].comm = "viewer";
             t[10].path = "/usr/bin/viewer";
         },
         {{"kworker/0:1", 0}},
         {{2, 1}, {10, 1}, {11, 1}}, {{10, 1}, {11, 1}}, {{10, 1}, {11, 2}}},
        {"both counted again", [](Table&) {},
         {{"kworker/0:1", 0}, {"viewer", 10240}, {"python3", 40960}},
         {{2, 1}, {10, 2}, {11, 2}}, {{10, 2}, {11, 2}}, {{10, 2}, {11, 3}}},
        {"pid 11 ends", [](Table& t) { t.erase(11); },
         {{"kworker/0:1", 0}, {"viewer", 10240}},
         {{2, 1}, {10, 2}, {11, 2}}, {{10, 2}, {11, 2}}, {{10, 2}, {11, 3}}},
        {"pid 11 back with the same start and comm",
         [](Table& t) { t[11] = Proc{"python3", 900, 0, 40, "/usr/bin/python3"}; },
         {{"kworker/0:1", 0}, {"viewer", 10240}},
         {{2, 1}, {10, 2}, {11, 2}}, {{10, 2}, {11, 2}}, {{10, 2}, {11, 3}}},
        {"what went with it is read afresh", [](Table&) {},
         {{"kworker/0:1", 0}, {"viewer", 10240}, {"python3", 40960}},
         {{2, 1}, {10, 2}, {11, 3}}, {{10, 2}, {11, 3}}, {{10, 2}, {11, 4}}},
    };
    CountingSource source;
    source.table = {{2, Proc{"kworker/0:1", 5, 0, 0, std::nullopt, true}},
                    {10, Proc{"editor", 100, 0, 10, "/usr/bin/editor"}},
                    {11, Proc{"sh", 100, 0, 20, "/bin/sh"}}};
    std::uint64_t clock = 1'000'000'000;
    const Step* current = nullptr;
    Table before;
    ProcessSampler sampler(
        source,
        [&](std::chrono::nanoseconds window) {
            before = source.table;
            current->change(source.table);
            clock += static_cast<std::uint64_t>(window.count());
        },
        [&] { return clock; });
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        current = &step;
        auto snapshot = sampler.snapshot(std::chrono::seconds(2));
        std::vector<std::pair<std::string, std::uint64_t>> shown;
        for (const auto& process : snapshot.processes) shown.emplace_back(process.name, process.footprintBytes);
        EXPECT_EQ(shown, step.shown);
        EXPECT_EQ(source.namings, step.namings);
        EXPECT_EQ(source.apps, step.apps);
        EXPECT_EQ(source.memories, step.memories);

        // A sampler that kept nothing, over the same two looks.
        CountingSource fresh;
        fresh.table = before;
        std::uint64_t freshClock = clock - 2'000'000'000;
        auto after = source.table;
        ProcessSampler once(
            fresh,
            [&](std::chrono::nanoseconds window) {
                fresh.table = after;
                freshClock += static_cast<std::uint64_t>(window.count());
            },
            [&] { return freshClock; });
        EXPECT_EQ(once.snapshot(std::chrono::seconds(2)), snapshot);
        clock += 50'000'000; // the hop to the screen and back before the next sample
    }
}

// Samples one after another: the last one's second look serves as the next one's first while it
// is younger than the window, so only the rest of the window is waited and the processes are
// listed once a sample; an older look is not used.
TEST(ProcessSampler, StartsFromTheLastLookWhileItIsYoungerThanTheWindow) {
    using namespace std::chrono_literals;
    CountingSource source;
    source.table = {{10, Proc{"editor", 100, 0, 10, "/usr/bin/editor"}}};
    std::uint64_t clock = 1'000'000'000;
    std::vector<std::chrono::nanoseconds> waits;
    ProcessSampler sampler(
        source,
        [&](std::chrono::nanoseconds window) {
            waits.push_back(window);
            clock += static_cast<std::uint64_t>(window.count());
            source.table[10].cpu += 500'000'000;
        },
        [&] { return clock; });
    struct Case {
        std::chrono::nanoseconds pause; // since the last sample
        std::chrono::nanoseconds wait;
        int listings; // so far
    };
    const Case cases[] = {{0ns, 2s, 2}, {300ms, 1700ms, 3}, {10ms, 1990ms, 4}, {2s, 2s, 6}, {5s, 2s, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pause.count());
        clock += static_cast<std::uint64_t>(c.pause.count());
        waits.clear();
        auto snapshot = sampler.snapshot(2s);
        EXPECT_EQ(waits, std::vector<std::chrono::nanoseconds>{c.wait});
        EXPECT_EQ(source.listings, c.listings);
        EXPECT_DOUBLE_EQ(snapshot.windowSeconds, 2.0);
        ASSERT_EQ(snapshot.processes.size(), 1u);
        EXPECT_DOUBLE_EQ(snapshot.processes[0].cpuPercent, 25.0); // 0.5 s of processor time over 2 s
    }
}

namespace {

// A sampler whose sleeps move `clock` on by the window, give pid 10 a quarter of it (busy at 25 %)
// and then make `change`, if any.
ProcessSampler steppedSampler(CountingSource& source, std::uint64_t& clock, std::function<void()>& change) {
    return ProcessSampler(
        source,
        [&](std::chrono::nanoseconds window) {
            clock += static_cast<std::uint64_t>(window.count());
            source.table[10].cpu += 500'000'000;
            if (change) change();
        },
        [&] { return clock; });
}

} // namespace

// With quiet processes read every fourth sample: a busy one is read every time; a quiet one is
// listed as last read in between, at 0 %, and when it wakes its share is taken over the whole
// time since its last read; a quiet one that ends leaves the next sample.
TEST(ProcessSampler, ReadsQuietProcessesOnlyEveryFewSamples) {
    CountingSource source;
    source.table = {{10, Proc{"busy", 100, 0, 10}}, {11, Proc{"quiet", 100, 0, 20}},
                    {12, Proc{"wakes", 100, 0, 30}}, {13, Proc{"ends", 100, 0, 40}}};
    std::uint64_t clock = 1'000'000'000;
    std::function<void()> change;
    ProcessSampler sampler = steppedSampler(source, clock, change);
    sampler.rereadQuietEvery(4);
    struct Step {
        std::function<void()> change;
        std::vector<std::int32_t> listed;
        int quietReads; // of pid 11, so far
        double wakesPercent;
    };
    const Step steps[] = {
        {nullptr, {10, 11, 12, 13}, 2, 0},
        {nullptr, {10, 11, 12, 13}, 2, 0},
        {[&] { source.table[12].cpu += 3'000'000'000; source.table.erase(13); }, {10, 11, 12}, 2, 0},
        {nullptr, {10, 11, 12}, 2, 0},
        {nullptr, {10, 11, 12}, 3, 37.5}, // 3 s over the 8 s since it was read
        {nullptr, {10, 11, 12}, 3, 0},
    };
    int busyReads = 0;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        change = steps[i].change;
        auto snapshot = sampler.snapshot(std::chrono::seconds(2));
        busyReads += i == 0 ? 2 : 1;
        std::vector<std::int32_t> listed;
        for (const auto& process : snapshot.processes) {
            listed.push_back(process.pid);
            if (process.pid == 10) {
                EXPECT_DOUBLE_EQ(process.cpuPercent, 25.0);
            } else if (process.pid == 11) {
                EXPECT_EQ(process.footprintBytes, 20u * 1024);
            } else if (process.pid == 12) {
                EXPECT_DOUBLE_EQ(process.cpuPercent, steps[i].wakesPercent);
            }
        }
        EXPECT_EQ(listed, steps[i].listed);
        EXPECT_EQ(source.reads[10], busyReads);
        EXPECT_EQ(source.reads[11], steps[i].quietReads);
    }
}

// With quiet processes read after 2 samples and that doubled up to 8 while they stay quiet: a
// sleeping process is read ever more rarely, one that wakes is found at its next read (its share
// over the whole time since) and read at every sample while it works, and once quiet again it
// starts from 2 samples.
TEST(ProcessSampler, ReadsALongQuietProcessEverMoreRarely) {
    CountingSource source;
    source.table = {{10, Proc{"busy", 100, 0, 10}}, {11, Proc{"sleeps", 100, 0, 20}}};
    std::uint64_t clock = 1'000'000'000;
    std::function<void()> change;
    ProcessSampler sampler = steppedSampler(source, clock, change);
    sampler.rereadQuietEvery(2, 8);
    auto wake = [&] { source.table[11].cpu += 4'000'000'000; };
    auto work = [&] { source.table[11].cpu += 2'000'000'000; };
    struct Step {
        std::function<void()> change;
        int reads; // of pid 11, so far
        double percent;
    };
    const Step steps[] = {
        {nullptr, 2, 0},     {nullptr, 2, 0},   {nullptr, 3, 0},  // quiet: read after 2 samples
        {nullptr, 3, 0},     {nullptr, 3, 0},   {nullptr, 3, 0},  {nullptr, 4, 0}, // then after 4
        {nullptr, 4, 0},     {nullptr, 4, 0},   {nullptr, 4, 0},  {nullptr, 4, 0},
        {nullptr, 4, 0},     {nullptr, 4, 0},   {wake, 4, 0},     {nullptr, 5, 25}, // after 8: 4 s over 16 s
        {work, 6, 100},      {nullptr, 7, 0},   {nullptr, 7, 0},  {nullptr, 8, 0}, // busy, then after 2 again
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        change = steps[i].change;
        auto snapshot = sampler.snapshot(std::chrono::seconds(2));
        ASSERT_EQ(snapshot.processes.size(), 2u);
        EXPECT_DOUBLE_EQ(snapshot.processes[1].cpuPercent, steps[i].percent);
        EXPECT_EQ(source.reads[11], steps[i].reads);
    }
}

TEST(ProcessSnapshot, TopLists) {
    ProcessSnapshot snapshot;
    auto usage = [](std::int32_t pid, double cpu, std::uint64_t footprint) {
        ProcessUsage u;
        u.pid = pid;
        u.cpuPercent = cpu;
        u.footprintBytes = footprint;
        u.residentBytes = 1'000'000 - footprint;
        return u;
    };
    snapshot.processes = {usage(3, 5, 10), usage(1, 50, 30), usage(2, 5, 30)};
    auto pids = [](const std::vector<ProcessUsage>& list) {
        std::vector<std::int32_t> result;
        for (const auto& u : list) result.push_back(u.pid);
        return result;
    };
    EXPECT_TRUE(snapshot.topByCPU(0).empty());
    EXPECT_EQ(pids(snapshot.topByCPU(5)), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(pids(snapshot.topByMemory(2)), (std::vector<std::int32_t>{1, 2}));
}

TEST(ProcSampleSource, ReadsAFakeProcTree) {
    daziru::test::TempDir dir;
    auto proc = dir / "proc";
    // A name with blanks and parentheses: the fields are read after the last ")".
    dir.writeFile("proc/7/stat",
                  "7 (my (odd) name) S 1 7 7 0 -1 4194560 100 0 0 0 250 150 0 0 20 0 1 0 4242 1000 50\n");
    dir.writeFile("proc/7/statm", "1000 300 100 10 0 200 0\n");
    std::filesystem::create_symlink("/usr/bin/odd", proc / "7/exe");
    dir.writeFile("proc/8/stat",
                  "8 () R 7 8 8 0 -1 0 0 0 0 0 18446744073709551615 18446744073709551615 0 0 20 0 1 0 99 0 0\n");
    dir.writeFile("proc/9/stat", "garbage without parentheses\n");
    // A kernel thread (PF_KTHREAD in the flags): named by its comm, with no executable or memory.
    dir.writeFile("proc/10/stat", "10 (kworker/0:1) I 2 0 0 0 -1 69238880 0 0 0 0 5 7 0 0 20 0 1 0 12 0 0\n");
    dir.writeFile("proc/self/stat", "");
    std::filesystem::create_directories(proc / "notapid");

    ProcSampleSource source(proc.string(), std::vector<std::string>{});
    auto pids = source.listPIDs();
    std::sort(pids.begin(), pids.end());
    EXPECT_EQ(pids, (std::vector<std::int32_t>{7, 8, 9, 10}));
    auto odd = source.sample(7);
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->name, "odd"); // the executable names it; comm is only the last resort
    EXPECT_EQ(odd->path, "/usr/bin/odd");
    EXPECT_EQ(odd->parentPid, 1);
    EXPECT_EQ(odd->startTime, 4242u);
    EXPECT_EQ(odd->cpuTimeNanoseconds, static_cast<std::uint64_t>(400 * source.ticksToNanoseconds));
    auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    EXPECT_EQ(odd->residentBytes, 300 * page);
    EXPECT_EQ(odd->footprintBytes, 200 * page);
    EXPECT_FALSE(odd->energyNanojoules);
    auto unnamed = source.sample(8);
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->name, "8"); // no name and no executable: the pid
    EXPECT_EQ(unnamed->cpuTimeNanoseconds, UINT64_MAX);
    EXPECT_FALSE(source.sample(9));
    auto worker = source.sample(10);
    ASSERT_TRUE(worker);
    EXPECT_EQ(worker->name, "kworker/0:1");
    EXPECT_FALSE(worker->path);
    EXPECT_EQ(worker->parentPid, 2);
    EXPECT_EQ(worker->startTime, 12u);
    EXPECT_EQ(worker->cpuTimeNanoseconds, static_cast<std::uint64_t>(12 * source.ticksToNanoseconds));
    EXPECT_EQ(worker->residentBytes, 0u);
    EXPECT_FALSE(source.sample(12345));

    // In parts, as a sampler reads them again and again.
    EXPECT_EQ(source.times(7), (ProcessTimes{"my (odd) name", odd->cpuTimeNanoseconds, 4242, std::nullopt, 50, 1, false}));
    EXPECT_EQ(source.memory(7), (ProcessMemory{300 * page, 200 * page}));
    EXPECT_EQ(source.naming(7, *source.times(7)), (ProcessNaming{"odd", "/usr/bin/odd"}));
    auto workerTimes = source.times(10);
    ASSERT_TRUE(workerTimes);
    EXPECT_TRUE(workerTimes->kernelThread);
    EXPECT_EQ(source.naming(10, *workerTimes), (ProcessNaming{"kworker/0:1", std::nullopt}));
    EXPECT_FALSE(source.times(9));
}

// Names are never the kernel's 15-character comm while the executable or the command line says more.
TEST(ProcSampleSource, NamesProcessesByTheirExecutableThenTheirCommandLineThenComm) {
    using namespace std::string_literals;
    struct Case {
        std::string comm;
        std::optional<std::string> exe;     // absent: the link cannot be read (another user's process)
        std::optional<std::string> cmdline; // NUL-separated words; absent: no file
        std::string name;
    };
    const Case cases[] = {
        {"gnome-calculato", "/usr/bin/gnome-calculator", "gnome-calculator\0"s, "gnome-calculator"},
        {"Web Content", "/usr/lib/firefox-esr/firefox-esr", "/usr/lib/firefox-esr/firefox-esr\0-contentproc\0"s,
         "firefox-esr"},
        {"evolution-alarm", "/usr/libexec/evolution-alarm-notify (deleted)", ""s, "evolution-alarm-notify"},
        {"xdg-desktop-por", std::nullopt, "/usr/libexec/xdg-desktop-portal-gtk\0--replace\0"s,
         "xdg-desktop-portal-gtk"},
        {"sshd", std::nullopt, "sshd: alice@pts/0\0"s, "sshd: alice@pts/0"},
        {"my (odd) name", std::nullopt, ""s, "my (odd) name"},
        {"kworker/0:1", std::nullopt, std::nullopt, "kworker/0:1"},
    };
    daziru::test::TempDir dir;
    auto proc = dir / "proc";
    int pid = 100;
    for (const auto& c : cases) {
        std::string folder = "proc/" + std::to_string(++pid);
        dir.writeFile(folder + "/stat",
                      std::to_string(pid) + " (" + c.comm + ") S 1 1 1 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 5 0 0\n");
        dir.writeFile(folder + "/comm", c.comm + "\n");
        if (c.exe) std::filesystem::create_symlink(*c.exe, proc / std::to_string(pid) / "exe");
        if (c.cmdline) dir.writeFile(folder + "/cmdline", *c.cmdline);
    }
    ProcSampleSource source(proc.string(), std::vector<std::string>{});
    pid = 100;
    for (const auto& c : cases) {
        auto sample = source.sample(++pid);
        ASSERT_TRUE(sample) << c.comm;
        EXPECT_EQ(sample->name, c.name) << c.comm;
        // Asked for one process alone, through the same tree.
        EXPECT_EQ(source.name(pid), c.name) << c.comm;
        EXPECT_EQ(source.path(pid), c.exe) << c.comm;
    }
}

// A sampler looks at every process every few seconds: each stat file is kept open while its
// process is listed and read again from its start, giving what the file says now; the files of
// processes no longer listed are closed, and a process that ended reads as gone.
TEST(ProcSampleSource, KeepsEachStatFileOpenWhileItsProcessIsListed) {
    auto openFiles = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
    };
    auto statLine = [](int pid, int ticks) {
        return std::to_string(pid) + " (app) S 1 7 7 0 -1 4194560 100 0 0 0 " + std::to_string(ticks) +
               " 0 0 0 20 0 1 0 4242 1000 50\n";
    };
    daziru::test::TempDir dir;
    dir.writeFile("proc/7/stat", statLine(7, 100));
    dir.writeFile("proc/8/stat", statLine(8, 100));
    {
        ProcSampleSource source((dir / "proc").string(), std::vector<std::string>{});
        const auto before = openFiles();
        ASSERT_EQ(source.listPIDs().size(), 2u);
        ASSERT_TRUE(source.times(7) && source.times(8));
        EXPECT_EQ(openFiles(), before + 2);
        dir.writeFile("proc/7/stat", statLine(7, 300));
        auto later = source.times(7);
        ASSERT_TRUE(later);
        EXPECT_EQ(later->cpuTimeNanoseconds, static_cast<std::uint64_t>(300 * source.ticksToNanoseconds));
        EXPECT_EQ(openFiles(), before + 2);
        std::filesystem::remove_all(dir / "proc/8");
        EXPECT_EQ(source.listPIDs(), (std::vector<std::int32_t>{7}));
        EXPECT_EQ(openFiles(), before + 1);
    }

    pid_t child = ::fork();
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    ProcSampleSource live{"/proc", std::vector<std::string>{}};
    EXPECT_TRUE(live.times(child));
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_FALSE(live.times(child));
}

TEST(ProcSampleSource, DesktopIdsOfUnits) {
    auto known = [](const std::string& id) {
        return id == "org.gnome.Terminal" || id == "google-chrome" || id == "firefox-esr";
    };
    struct Case {
        const char* unit;
        std::optional<std::string> id;
    };
    const Case cases[] = {
        {"app-gnome-org.gnome.Terminal-12345.scope", "org.gnome.Terminal"},
        {"app-org.gnome.Terminal@a1b2.service", "org.gnome.Terminal"},
        {"app-gnome-google\\x2dchrome-99.scope", "google-chrome"},
        {"app-gnome-google-chrome-99.scope", "google-chrome"},
        {"app-firefox\\x2desr-1.scope", "firefox-esr"},
        {"app-gnome-unknown-1.scope", std::nullopt},
        {"session-2.scope", std::nullopt},
        {"app-x.slice", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ProcSampleSource::desktopIdOfUnit(c.unit, known), c.id) << c.unit;
}

TEST(ProcSampleSource, FindsTheApplicationOfAProcess) {
    daziru::test::TempDir dir;
    dir.writeFile("share/applications/org.example.Editor.desktop",
                  "[Desktop Entry]\nName=Editor\nExec=/opt/editor/bin/editor %F\nIcon=editor\n");
    dir.writeFile("share/applications/tools/viewer.desktop", "[Desktop Entry]\nName=Viewer\nExec=/opt/viewer %u\n");
    dir.writeFile("share/icons/hicolor/scalable/apps/editor.svg", "<svg/>");
    auto scope = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.example.Editor-4242.scope\n";
    auto write = [&](int pid, int parent, const std::string& cgroup, const std::string& exe) {
        dir.writeFile("proc/" + std::to_string(pid) + "/stat", std::to_string(pid) + " (p) S " +
                                                                   std::to_string(parent) +
                                                                   " 0 0 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 10 0 0\n");
        dir.writeFile("proc/" + std::to_string(pid) + "/cgroup", cgroup);
        std::filesystem::create_symlink(exe, dir / ("proc/" + std::to_string(pid) + "/exe"));
    };
    write(100, 1, "0::/user.slice/user-1000.slice/session-2.scope\n", "/usr/bin/gnome-shell");
    write(101, 100, scope, "/opt/editor/bin/editor");
    write(102, 101, scope, "/opt/editor/bin/helper");
    write(103, 100, "0::/user.slice/session-2.scope\n", "/opt/viewer");
    write(104, 103, "0::/user.slice/session-2.scope\n", "/opt/viewer");
    write(105, 100, "0::/user.slice/session-2.scope\n", "/usr/bin/bash");

    ProcSampleSource source((dir / "proc").string(), std::vector<std::string>{dir.str() + "/share"});
    auto editor = source.appInfo(101, "/opt/editor/bin/editor");
    ASSERT_TRUE(editor);
    EXPECT_EQ(*editor, (RunningAppInfo{"org.example.Editor", "Editor",
                                       dir.str() + "/share/applications/org.example.Editor.desktop",
                                       dir.str() + "/share/icons/hicolor/scalable/apps/editor.svg", true}));
    auto helper = source.appInfo(102, "/opt/editor/bin/helper");
    ASSERT_TRUE(helper);
    EXPECT_FALSE(helper->isRegularApp);
    auto viewer = source.appInfo(103, "/opt/viewer");
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->bundleIdentifier, "tools-viewer");
    EXPECT_TRUE(viewer->isRegularApp);
    EXPECT_FALSE(source.appInfo(104, "/opt/viewer")->isRegularApp);
    EXPECT_FALSE(source.appInfo(105, "/usr/bin/bash"));
}

TEST(RunningApplicationTerminator, QuitsOnlyTheApplicationItChecked) {
    pid_t child = ::fork();
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    // The live /proc, with the child taken for a regular application.
    struct ChildIsApp : ProcessSampleSource {
        ProcSampleSource live{"/proc", std::vector<std::string>{}};
        pid_t child = 0;
        std::vector<std::int32_t> listPIDs() override { return live.listPIDs(); }
        std::optional<ProcessSample> sample(std::int32_t pid) override { return live.sample(pid); }
        std::optional<RunningAppInfo> appInfo(std::int32_t pid, const std::optional<std::string>&) override {
            if (pid != child) return std::nullopt;
            return RunningAppInfo{std::nullopt, "Child", std::nullopt, std::nullopt, true};
        }
    } source;
    source.child = child;
    RunningApplicationTerminator terminator(source);

    EXPECT_EQ(terminator.quit(::getpid(), false), QuitOutcome::isSelf);
    EXPECT_EQ(terminator.quit(1, false), QuitOutcome::notAnApplication);
    EXPECT_EQ(terminator.quit(0x7ffffff0, false), QuitOutcome::notAnApplication);
    auto seen = source.sample(child);
    ASSERT_TRUE(seen);
    // A snapshot of another process under this pid: never signalled.
    EXPECT_EQ(terminator.quit(child, false, ProcessIdentity{seen->name, seen->startTime + 1}),
              QuitOutcome::notAnApplication);
    EXPECT_EQ(terminator.quit(child, false, ProcessIdentity{seen->name, seen->startTime}), QuitOutcome::requested);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}
