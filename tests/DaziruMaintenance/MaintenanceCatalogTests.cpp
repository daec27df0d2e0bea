/*
 * Checks the macOS and Linux task lists: which tasks they hold and in what order, when a task is
 * available, which commands its steps become and what its measurements read. Most cases replace
 * the command runner or the host's path probes with fixed answers, so the outcome does not depend
 * on installed tools; the last case runs the real fc-cache in a child process. Tasks are addressed
 * by index, which works only while both lists keep the order of allMaintenanceTaskIDs. An
 * administrator step holds an abstract command that turns into a program only when validated
 * against a command table.
 */
#include "DaziruMaintenance/LinuxMaintenanceTasks.h"
#include "DaziruMaintenance/MaintenanceCatalog.h"
#include "DaziruMaintenance/MaintenanceEngine.h"
#include "tests/DaziruMaintenance/FakeRunners.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/TempDir.h"

#include <unistd.h>

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>

using namespace daziru::maintenance;
using namespace daziru::maintenance::test;

namespace {

// Turns steps into text with a "user" or "admin" prefix, so one comparison covers order, arguments
// and privilege. Administrator commands are validated without naming a table, which gives the
// macOS program even for a step of a Linux task.
std::vector<std::string> lines(const std::vector<MaintenanceStep>& steps) {
    std::vector<std::string> result;
    for (const auto& step : steps) {
        if (auto user = step.userCommand())
            result.push_back("user " + user->shellLine());
        else
            result.push_back("admin " + step.adminCommand()->validatedCommand()->shellLine());
    }
    return result;
}

// Both probes answer from the same set, so tools, sockets and folders are all listed alike and a
// path left out is missing. The lambdas hold their own copies of the set, so the host stays valid
// after this function returns.
LinuxHost hostWith(std::set<std::string> present) {
    LinuxHost host;
    host.isExecutable = [present](const std::string& path) { return present.count(path) > 0; };
    host.exists = [present](const std::string& path) { return present.count(path) > 0; };
    host.dataHome = "/home/u/.local/share";
    host.cacheHome = "/home/u/.cache";
    return host;
}

} // namespace

TEST(MaintenanceTaskID, NamesAndOrder) {
    EXPECT_EQ(maintenanceTaskIDFromRawValue("clearFontCaches"), MaintenanceTaskID::clearFontCaches);
    // Names match by exact case, and an unknown or empty name gives no value instead of a default
    // task.
    EXPECT_FALSE(maintenanceTaskIDFromRawValue("ClearFontCaches"));
    EXPECT_FALSE(maintenanceTaskIDFromRawValue(""));
    EXPECT_EQ(std::size(allMaintenanceTaskIDs), 7u);
    EXPECT_EQ(std::size(allMaintenanceEffects), 7u);
    // The round trip fails if two tasks share a name or if a new one is missing from the lookup.
    for (auto id : allMaintenanceTaskIDs) EXPECT_EQ(maintenanceTaskIDFromRawValue(rawValue(id)), id);
    EXPECT_EQ(rawValue(MaintenanceStatus::notAuthorized), "notAuthorized");
}

TEST(MaintenanceCatalog, MacOSTasksAndTheirSteps) {
    auto tasks = MaintenanceCatalog::allTasks();
    ASSERT_EQ(tasks.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(tasks[i]->id(), allMaintenanceTaskIDs[i]);
    EXPECT_EQ(lines(tasks[0]->steps(std::nullopt)),
              (std::vector<std::string>{"admin /usr/bin/dscacheutil -flushcache",
                                        "admin /usr/bin/killall -HUP mDNSResponder"}));
    // Only an index known to be disabled skips the erase; an unknown status still gets it.
    EXPECT_TRUE(tasks[2]->steps(MaintenanceMetric(SpotlightStatus::disabled)).empty());
    for (auto status : {SpotlightStatus::enabled, SpotlightStatus::indexing, SpotlightStatus::unknown})
        EXPECT_EQ(lines(tasks[2]->steps(MaintenanceMetric(status))),
                  std::vector<std::string>{"admin /usr/bin/mdutil -E /"});
    EXPECT_EQ(lines(tasks[3]->steps(std::nullopt)),
              std::vector<std::string>{"admin /usr/bin/tmutil thinlocalsnapshots / 1125899906842624 4"});
    // A measured but empty list means there is nothing to thin. No measurement at all, as in the
    // check above, means not known, and the step is kept.
    EXPECT_TRUE(tasks[3]->steps(MaintenanceMetric(LocalSnapshotsMetric{})).empty());
    // Delete mode makes one step for each date, in the order given, so two dates give two steps
    // and an empty list gives none even without a measurement.
    ThinTimeMachineSnapshotsTask deleting(
        "/", ThinTimeMachineSnapshotsTask::Delete{{"2024-01-01-000000", "2024-01-02-000000"}}, {});
    EXPECT_EQ(deleting.steps(std::nullopt).size(), 2u);
    EXPECT_EQ(*deleting.steps(std::nullopt)[1].adminCommand(),
              PrivilegedCommand::deleteLocalSnapshot("2024-01-02-000000"));
    EXPECT_TRUE(
        ThinTimeMachineSnapshotsTask("/", ThinTimeMachineSnapshotsTask::Delete{}, {}).steps(std::nullopt).empty());
    // With true the task adds the system-wide removal after the user's own and so needs an
    // administrator. The catalogue's font task, checked below, has the user step alone.
    ClearFontCachesTask fonts(true, std::nullopt);
    EXPECT_TRUE(fonts.requiresAdmin());
    EXPECT_EQ(lines(fonts.steps(std::nullopt)), (std::vector<std::string>{"user /usr/bin/atsutil databases -removeUser",
                                                                          "admin /usr/bin/atsutil databases -remove"}));
    EXPECT_FALSE(tasks[5]->requiresAdmin());
    EXPECT_EQ(tasks[5]->steps(std::nullopt).size(), 1u);
    ScriptedRunner runner;
    EXPECT_FALSE(tasks[5]->measure(runner)); // no macOS font cache folder here
    // With no outcomes to read, the disk task has no after value, and it must not run the tool to
    // get one.
    EXPECT_FALSE(tasks[6]->afterMetric({}, runner));
    EXPECT_TRUE(runner.calls.empty());
}

TEST(MaintenanceCatalog, SnapshotMeasurement) {
    // tmutil lists two snapshots, but the diskutil answer describes only the first, so the two
    // listings have to be joined by name.
    ScriptedRunner runner([](const ShellCommand& command) {
        if (command.executable == "/usr/bin/tmutil") return resultWith(0, "a.2024-05-01-101500\nb\n");
        return resultWith(0, "Name: a.2024-05-01-101500\nPurgeable: Yes\n");
    });
    // The callback stands in for the free space query; a fixed 42 keeps the result independent of
    // the real disk.
    ThinTimeMachineSnapshotsTask task("/", ThinTimeMachineSnapshotsTask::Thin{1, 1},
                                      [](const std::string&) { return 42; });
    auto metric = task.measure(runner);
    ASSERT_TRUE(metric);
    const auto& listed = std::get<LocalSnapshotsMetric>(*metric);
    EXPECT_EQ(listed.availableBytes, 42);
    ASSERT_EQ(listed.snapshots.size(), 2u);
    EXPECT_EQ(listed.snapshots[0].isPurgeable, true);
    // Snapshot "b" has no diskutil entry. It stays in the list but is not reported as purgeable.
    EXPECT_FALSE(listed.snapshots[1].isPurgeable);

    ScriptedRunner failing([](const ShellCommand&) { return resultWith(1); });
    // A failed listing must give no metric. An empty list in its place would read as "no
    // snapshots" and remove the step that the next check expects.
    EXPECT_FALSE(task.measure(failing));
    EXPECT_EQ(task.steps(std::nullopt).size(), 1u);
}

TEST(VolumeSpace, AllocatedSizeCountsFilesBelow) {
    daziru::test::TempDir dir;
    dir.writeFile("a", std::string(10000, 'a'));
    dir.writeFile("b", std::string(5000, 'b'));
    dir.writeFile("sub/c", std::string(100, 'c'));
    // The files hold 10000 + 5000 + 100 = 15100 bytes. The check is a lower bound because file
    // systems allocate whole blocks: with 4096-byte blocks the first file alone takes 12288.
    EXPECT_GE(VolumeSpace::allocatedSize(dir.str()), 15100);
    // A missing folder takes up 0 bytes, whereas free space at a missing path is unknown and comes
    // back empty.
    EXPECT_EQ(VolumeSpace::allocatedSize(dir.str() + "/missing"), 0);
    EXPECT_TRUE(VolumeSpace::availableForImportantUsage(dir.str()));
    EXPECT_FALSE(VolumeSpace::availableForImportantUsage(dir.str() + "/missing"));
}

TEST(LinuxCatalogue, AvailabilityFollowsTheTools) {
    // Without any tool the list still has seven entries in the usual order. Tasks are marked
    // unavailable, not left out, so the indexes stay stable.
    auto none = MaintenanceCatalog::linuxTasks(hostWith({}));
    ASSERT_EQ(none.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(none[i]->id(), allMaintenanceTaskIDs[i]);
        EXPECT_FALSE(none[i]->isAvailable()) << i;
    }
    auto full = MaintenanceCatalog::linuxTasks(
        hostWith({"/usr/bin/pkexec", "/usr/bin/resolvectl", "/run/systemd/resolve/io.systemd.Resolve",
                  "/usr/sbin/sysctl", "/usr/bin/update-desktop-database", "/usr/bin/update-mime-database",
                  "/usr/bin/fc-cache", "/home/u/.local/share/applications"}));
    std::vector<bool> available;
    for (const auto& task : full) available.push_back(task->isAvailable());
    // Tasks 2 and 3 are unavailable even on this well-equipped host. Task 6 is too, because
    // /usr/sbin/diskutil is not in the set.
    EXPECT_EQ(available, (std::vector<bool>{true, true, false, false, true, true, false}));
    EXPECT_EQ(lines(full[0]->steps(std::nullopt)), std::vector<std::string>{"admin /usr/bin/dscacheutil -flushcache"});
    // The same abstract command gives dscacheutil from the default table and resolvectl from the
    // Linux one.
    EXPECT_EQ(*full[0]->steps(std::nullopt)[0].adminCommand()->validatedCommand(CommandTable::linux),
              (ShellCommand{"/usr/bin/resolvectl", {"flush-caches"}, std::nullopt}));
    // Only the folders that exist: applications/ here, no mime/packages/.
    EXPECT_EQ(lines(full[4]->steps(std::nullopt)),
              std::vector<std::string>{"user /usr/bin/update-desktop-database /home/u/.local/share/applications"});
    EXPECT_EQ(lines(full[5]->steps(std::nullopt)), std::vector<std::string>{"user /usr/bin/fc-cache -r"});
    // systemd-resolved not running: no DNS task.
    auto stopped = MaintenanceCatalog::linuxTasks(hostWith({"/usr/bin/pkexec", "/usr/bin/resolvectl"}));
    EXPECT_FALSE(stopped[0]->isAvailable());
}

TEST(LinuxCatalogue, MemoryFromProcMeminfo) {
    daziru::test::TempDir proc;
    proc.writeFile("meminfo",
                   "MemTotal: 1000 kB\nMemFree: 100 kB\nActive: 300 kB\nInactive: 200 kB\nAnonPages: 250 kB\n");
    LinuxFreePurgeableMemoryTask task(proc.str() + "/meminfo", true);
    ScriptedRunner runner;
    auto metric = task.measure(runner);
    ASSERT_TRUE(metric);
    // The file counts in kB units of 1024, so 100 kB becomes 102400 bytes. The value is read
    // straight from the file, which is why the runner sees no call.
    EXPECT_EQ(std::get<MemoryStats>(*metric).freeBytes, 100u * 1024);
    EXPECT_TRUE(runner.calls.empty());
    EXPECT_FALSE(LinuxFreePurgeableMemoryTask(proc.str() + "/none", true).measure(runner));
}

// This machine: the availability follows the tools that are installed here (no macOS tool ever
// is), and the font task runs the real fc-cache, as an unprivileged user, on a cache folder of
// its own.
TEST(LinuxCatalogue, LiveOnThisMachine) {
    if (::access("/usr/bin/fc-cache", X_OK) != 0) GTEST_SKIP() << "needs fc-cache";
    daziru::test::TempDir cache;
    // The folder has to change owner while the process is still root; once the child has dropped
    // its rights, fc-cache could not write to a folder owned by root.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(cache.str().c_str(), 65534, 65534), 0);
    }
    // Dropping the user and changing the environment happen in a child, so later tests keep
    // theirs. The child reports through the returned string: empty means success, otherwise it
    // names the first check that failed.
    auto problem = daziru::test::runInChild([&]() -> std::string {
        if (::geteuid() == 0) {
            auto error = daziru::test::becomeNobody();
            if (!error.empty()) return error;
        }
        ::setenv("XDG_CACHE_HOME", cache.str().c_str(), 1);
        ::setenv("HOME", cache.str().c_str(), 1);
        // The environment is set before this call so that the folder the font task measures and
        // the one fc-cache writes to are both the temporary one.
        auto tasks = MaintenanceCatalog::linuxTasks();
        auto has = [](const char* path) { return ::access(path, X_OK) == 0; };
        bool pkexec = has("/usr/bin/pkexec");
        // Listed in task order. The font entry is simply true because the test is skipped at the
        // top when fc-cache is missing.
        std::vector<bool> expected{pkexec && has("/usr/bin/resolvectl") &&
                                       ::access("/run/systemd/resolve/io.systemd.Resolve", F_OK) == 0,
                                   pkexec && has("/usr/sbin/sysctl"),
                                   false,
                                   false,
                                   has("/usr/bin/update-desktop-database") || has("/usr/bin/update-mime-database"),
                                   true,
                                   has("/usr/sbin/diskutil")};
        for (std::size_t i = 0; i < tasks.size(); ++i)
            if (tasks[i]->isAvailable() != expected[i]) return "availability of task " + std::to_string(i);

        ProcessCommandRunner runner;
        auto result = runTask(*tasks[5], runner);
        if (result.status != MaintenanceStatus::succeeded)
            return "fc-cache: " + result.outcomes.front().result.standardError;
        if (!result.before || !result.after || !result.restartRecommended) return "metrics missing";
        // The folder is new, so its size must go from exactly 0 to more than 0; that growth shows
        // that the real tool ran and that the task measured the right place.
        if (std::get<CacheSizeMetric>(*result.before).bytes != 0) return "cache not empty before";
        if (std::get<CacheSizeMetric>(*result.after).bytes <= 0) return "cache still empty after";
        return {};
    });
    EXPECT_EQ(problem, "");
}
