#include "DaziruMaintenance/Processes.h"
#include "tests/Support/TempDir.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>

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
