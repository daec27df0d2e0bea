/*
 * Tests the performance model from loading to scripted actions, then the fixture, dry-run and
 * wiring parts beneath it. Most model tests write files and a facts text into the home of a
 * PerformanceRig before make(), start an action, and turn the rig's scheduler through runUntil
 * until the result is published. What the rig gathers, such as log lines, spoken texts, ticks and
 * changes, serves as evidence beside the model's own state. Tests of stored run times and of
 * refused actions use a LiveHome with a scheduler and services set up by hand.
 */
#include "DaziruMaintenance/LinuxMaintenanceTasks.h"
#include "DaziruMaintenance/MaintenanceCatalog.h"
#include "DaziruMaintenance/MaintenanceEngine.h"
#include "DaziruMaintenance/PrivilegedRunner.h"
#include "VuzavoVuzeraz/Performance/CachingProcessSource.h"
#include "VuzavoVuzeraz/Performance/PerformanceDryRun.h"
#include "VuzavoVuzeraz/Performance/PerformanceFixture.h"
#include "VuzavoVuzeraz/Performance/PerformanceModel.h"
#include "tests/VuzavoVuzerazCore/PerformanceRig.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

using namespace vuzavo;
using namespace vuzavo::test;
using namespace daziru::maintenance;
namespace fs = std::filesystem;
using daziru::test::readFile;
using Vars = std::map<std::string, std::string>;

namespace {

// Compares whole lines, so a line with anything added does not count.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The pointer leads into the model's own list and may dangle once that list is replaced. A test
// that needs a row after an action copies it first, as goodRow does below.
const PerformanceLaunchRow* rowLabelled(const PerformanceModel& model, const std::string& label) {
    for (const auto& row : model.launchRowList()) {
        if (row.label == label) return &row;
    }
    return nullptr;
}

// Sets the disk alone, so the battery has no figures. The available bytes fill both of the last
// two fields of DiskSpace.
PerformanceHealth healthWith(std::int64_t total, std::int64_t available) {
    PerformanceHealth health;
    health.disk = DiskSpace{total, available, available};
    return health;
}

} // namespace

TEST(PerformanceModel, LoadsOnceAndLogsWhatItFound) {
    PerformanceRig rig;
    // 4 GB free of 100 and a memory warning make the two early issues; the single listed update
    // becomes the third.
    rig.facts(R"({"health": {"diskTotalGB": 100, "diskAvailableGB": 4, "pressure": "warning"},
                  "updates": "Software Update Tool\n\n* Label: Safari-17\n\tTitle: Safari, Version: 17, Size: 100KiB, Recommended: YES,\n"})");
    rig.home.writeFile("Library/LaunchAgents/com.example.one.plist", agentPlist("com.example.one"));
    rig.home.writeFile(".daziru-fixture/system/Library/LaunchDaemons/com.example.daemon.plist",
                       agentPlist("com.example.daemon"));
    auto model = rig.make();
    ASSERT_TRUE(rig.load(*model, true));
    auto lines = rig.lines("performance: loaded:");
    ASSERT_EQ(lines.size(), 1u);
    // The updates check waits 1.8 s, so at the load only the disk and memory count.
    EXPECT_EQ(lines[0], "performance: loaded: 2 launch items, 2 health issues so far");
    EXPECT_EQ(rig.spoken, (std::vector<std::string>{"perf_scan | performance: reading system state",
                                                    "found | performance: system state ready"}));
    // The updates result arrives later than the load and adds its issue behind the two already
    // there.
    ASSERT_TRUE(rig.runUntil([&] { return model->updates().kind == PerformanceUpdates::Kind::found; }));
    EXPECT_EQ(model->issues(), (std::vector<PerformanceIssue>{PerformanceIssue::disk, PerformanceIssue::memory,
                                                              PerformanceIssue::updates}));
    EXPECT_TRUE(contains(rig.lines(), "performance: updates: 1 pending"));

    model->loadIfNeeded(true);
    // The condition is never true, so runUntil goes on to its limit. A second load would have had
    // that time to speak or log.
    rig.runUntil([] { return false; }, 1);
    EXPECT_EQ(rig.spoken.size(), 2u);
    EXPECT_EQ(rig.lines("performance: loaded:").size(), 1u);
}

// The disk is good from 10 % free and critical below 5 % or below 5 GB: 4.9 of 50 GB is 9.8 % and
// still critical. The battery is good from 80 % of its design capacity: 3999 of 5000 is 79.98 %
// and needs attention, 2999 of 5000 is 59.98 % and critical. A total or design capacity of zero,
// or a missing figure, counts as good.
TEST(PerformanceModel, LevelsFollowTheDiskAndBatteryRules) {
    struct Case {
        PerformanceHealth health;
        PerformanceLevel disk;
        PerformanceLevel battery;
    };
    // Leaves the disk unset, so these cases also check that a missing disk reading counts as good.
    auto battery = [](std::int64_t design, std::optional<std::int64_t> max) {
        PerformanceHealth health;
        health.battery = BatteryHealth{};
        health.battery->designCapacity = design;
        health.battery->maxCapacity = max;
        return health;
    };
    const Case cases[] = {
        {healthWith(1'000'000'000'000, 60'000'000'000), PerformanceLevel::attention, PerformanceLevel::good}, // 6 %
        {healthWith(50'000'000'000, 4'900'000'000), PerformanceLevel::critical, PerformanceLevel::good}, // under 5 GB
        {healthWith(1'000'000'000'000, 100'000'000'000), PerformanceLevel::good,
         PerformanceLevel::good}, // exactly 10 %
        {healthWith(1'000'000'000'000, 50'000'000'000), PerformanceLevel::attention,
         PerformanceLevel::good}, // exactly 5 %
        {healthWith(0, 0), PerformanceLevel::good, PerformanceLevel::good},
        {battery(5000, 3999), PerformanceLevel::good, PerformanceLevel::attention},
        {battery(5000, 2999), PerformanceLevel::good, PerformanceLevel::critical},
        {battery(5000, 4000), PerformanceLevel::good, PerformanceLevel::good},
        {battery(0, 10), PerformanceLevel::good, PerformanceLevel::good},
        {battery(5000, std::nullopt), PerformanceLevel::good, PerformanceLevel::good},
    };
    for (const auto& test : cases) {
        PerformanceRig rig;
        auto environment = PerformanceEnvironment::fixtureWiring(
            rig.home.str(), [](double) {}, 0);
        // Replaces the fixture's figures with those of the case. The function holds its own copy,
        // so it does not depend on when the model calls it.
        environment.readHealth = [health = test.health] { return health; };
        auto model = rig.make(environment);
        model->refreshHealth();
        // The reading is published through the scheduler, so the levels mean something only once
        // health() has a value.
        ASSERT_TRUE(rig.runUntil([&] { return model->health().has_value(); }));
        EXPECT_EQ(model->diskLevel(), test.disk);
        EXPECT_EQ(model->batteryLevel(), test.battery);
    }
}

TEST(PerformanceModel, IssuesComeInTheirFixedOrder) {
    // The value x leaves the listing from the facts in force, as the three updates found below
    // show.
    PerformanceRig rig(Vars{{"DAZIRU_PERFORMANCE_UPDATES", "x"}});
    // 1 of 100 GB free, critical memory pressure, half the battery capacity, a serious thermal
    // state and three updates raise all five issues at once.
    rig.facts(R"({"health": {"diskTotalGB": 100, "diskAvailableGB": 1, "pressure": "critical", "thermal": "serious",
                             "battery": {"designCapacity": 100, "maxCapacity": 50}},
                  "updates": "* Label: A\n\tTitle: beta, Version: 1,\n* Label: B\n\tTitle: Alpha, Version: 1,\n* Label: Gamma\n"})");
    auto model = rig.make();
    model->refreshHealth();
    model->checkUpdates(false);
    // Health and updates are separate jobs that may finish in either order, so the wait covers
    // both.
    ASSERT_TRUE(
        rig.runUntil([&] { return model->health() && model->updates().kind == PerformanceUpdates::Kind::found; }));
    EXPECT_EQ(model->issues(), (std::vector<PerformanceIssue>{PerformanceIssue::disk, PerformanceIssue::memory,
                                                              PerformanceIssue::battery, PerformanceIssue::thermal,
                                                              PerformanceIssue::updates}));
    // Memory pressure "critical" gives the critical level, while the thermal state "serious" gives
    // attention.
    EXPECT_EQ(model->level(PerformanceIssue::memory), PerformanceLevel::critical);
    EXPECT_EQ(model->level(PerformanceIssue::thermal), PerformanceLevel::attention);
    std::vector<std::string> names;
    // The tool lists beta before Alpha. Sorting ignores case, since byte order would put beta
    // last, and an update without a title is placed by its label.
    for (const auto& update : model->updates().list) names.push_back(update.title.value_or(update.label));
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "Gamma"}));
}

TEST(PerformanceModel, AFailedUpdatesCheckIsOnlyRepeatedWhenForcedWithin1800Seconds) {
    // The check runs on the test thread and the tool answers at once: with the simulated tool's
    // wait on the clock (whose real-time fallback a loaded machine can reach) the moment of the
    // check, and so the 1800 seconds, would depend on the machine.
    PerformanceRig rig(Vars{{"DAZIRU_PERFORMANCE_UPDATES", "fail"}});
    // With detached work run inline, runPending() completes the whole check, and the clock moves
    // only through advance().
    rig.scheduler.setRunsDetachedInline(true);
    auto model = rig.make(PerformanceEnvironment::fixtureWiring(
        rig.home.str(), [](double) {}, 0));
    model->checkUpdates(false);
    EXPECT_EQ(model->updates().kind, PerformanceUpdates::Kind::checking);
    model->checkUpdates(true); // one check at a time, forced or not
    rig.scheduler.runPending();
    ASSERT_EQ(model->updates().kind, PerformanceUpdates::Kind::failed);
    // A single line proves that the forced call made during the check did not start another one.
    EXPECT_EQ(rig.lines("performance: updates:"),
              (std::vector<std::string>{"performance: updates: failed (status 1)"}));

    // 600 seconds after the failure an unforced check is still held back; the forced one below
    // goes ahead and starts the wait anew.
    rig.scheduler.advance(600);
    model->checkUpdates(false);
    EXPECT_EQ(model->updates().kind, PerformanceUpdates::Kind::failed);
    model->checkUpdates(true);
    EXPECT_EQ(model->updates().kind, PerformanceUpdates::Kind::checking);
    rig.scheduler.runPending();
    ASSERT_EQ(model->updates().kind, PerformanceUpdates::Kind::failed);
    // One second short of 1800, counted from the second failure and not from the first.
    rig.scheduler.advance(1799);
    model->checkUpdates(false);
    EXPECT_EQ(model->updates().kind, PerformanceUpdates::Kind::failed);
    // Exactly 1800 seconds have now passed, and that is enough: the limit itself is included.
    rig.scheduler.advance(1);
    model->checkUpdates(false);
    EXPECT_EQ(model->updates().kind, PerformanceUpdates::Kind::checking);
    rig.scheduler.runPending();
    // The first check, the forced one and the one after 1800 seconds each logged a line; the
    // held-back calls logged none.
    EXPECT_EQ(rig.lines("performance: updates:").size(), 3u);
}

TEST(PerformanceModel, SectionComesFromTheVariableAndShowTicksOnlyOnChange) {
    {
        PerformanceRig rig(Vars{{"DAZIRU_PERFORMANCE_SECTION", "health"}});
        EXPECT_EQ(rig.make()->section(), PerformanceSection::health);
    }
    // The name is matched with its case, so "Health" is not recognised and the model starts in the
    // maintenance section.
    PerformanceRig rig(Vars{{"DAZIRU_PERFORMANCE_SECTION", "Health"}});
    auto model = rig.make();
    EXPECT_EQ(model->section(), PerformanceSection::maintenance);
    model->show(PerformanceSection::launch);
    // Showing the section already open must neither tick nor signal, which is why both counts
    // below stay at one.
    model->show(PerformanceSection::launch);
    EXPECT_EQ(model->section(), PerformanceSection::launch);
    EXPECT_EQ(rig.ticks, 1);
    EXPECT_EQ(rig.changes, 1);
}

TEST(PerformanceModel, LastRunsComeFromTheFixtureSeedOrTheStoredNumbers) {
    {
        PerformanceRig rig;
        // 1.5 days are 129600 seconds before the scheduler's present time. The unknown task name
        // is dropped without spoiling the known one.
        rig.facts(R"({"lastRunDaysAgo": {"flushDNSCache": 1.5, "noSuchTask": 2}})");
        // In a fixture home the stored numbers must not count, so this entry has to be absent from
        // lastRuns(). The size check below relies on it.
        rig.defaults.setValue("maintenanceLastRuns", nlohmann::json{{"clearFontCaches", 5.0}});
        auto model = rig.make();
        ASSERT_EQ(model->lastRuns().size(), 1u);
        EXPECT_DOUBLE_EQ(model->lastRuns().at(MaintenanceTaskID::flushDNSCache),
                         rig.scheduler.secondsSince1970() - 1.5 * 86400);
    }
    {
        // A live home has no seed, so here the numbers come from the defaults.
        LiveHome home;
        TestScheduler scheduler;
        daziru::platform::MemoryDefaults defaults;
        defaults.setValue("maintenanceLastRuns", nlohmann::json{{"reindexSpotlight", 1'600'000'000.0}, {"other", 5}});
        PerformanceServices services;
        services.scheduler = &scheduler;
        services.defaults = &defaults;
        PerformanceModel model(PerformanceEnvironment::fixtureWiring(
                                   home.str(), [](double) {}, 0),
                               services);
        // The key "other" is no task and is skipped, while the entry beside it is kept.
        EXPECT_EQ(model.lastRuns(),
                  (std::map<MaintenanceTaskID, double>{{MaintenanceTaskID::reindexSpotlight, 1'600'000'000.0}}));
        // One value of the wrong type makes the whole set unusable: the valid number for
        // reindexSpotlight goes too. An unknown key, as above, costs only itself.
        defaults.setValue("maintenanceLastRuns",
                          nlohmann::json{{"reindexSpotlight", 1.0}, {"flushDNSCache", "yesterday"}});
        PerformanceModel broken(PerformanceEnvironment::fixtureWiring(
                                    home.str(), [](double) {}, 0),
                                services);
        EXPECT_TRUE(broken.lastRuns().empty());
    }
}

TEST(PerformanceModel, ARunTakesAtLeastTheFloorAndNamesTasksInCatalogueOrder) {
    PerformanceRig rig;
    auto model = rig.make();
    // Nothing is selected yet, so asking for a run must not bring up a confirmation.
    model->requestRun();
    EXPECT_FALSE(model->pendingRun());
    // Chosen in the reverse of catalogue order, so that the order of the log lines below cannot
    // come from the order of the clicks.
    model->toggle(*model->row(MaintenanceTaskID::clearFontCaches));
    model->toggle(*model->row(MaintenanceTaskID::flushDNSCache));
    EXPECT_EQ(model->selectionState(), SelectionState::some);
    model->requestRun();
    ASSERT_TRUE(model->pendingRun());
    ASSERT_EQ(model->pendingRun()->size(), 2u);
    // Taken before the confirmation, as the minimum length of a run is measured from here.
    double confirmed = rig.scheduler.now();
    model->confirmRun();
    model->confirmRun(); // pressed twice: one run
    EXPECT_TRUE(model->isRunning());
    // Taken after the run has started: the next toggle must change neither the tick count nor the
    // two selected tasks.
    int ticks = rig.ticks;
    model->toggle(*model->row(MaintenanceTaskID::verifyStartupDisk));
    EXPECT_EQ(rig.ticks, ticks);
    EXPECT_EQ(model->selectedTasks().size(), 2u);

    // Holds the moment the results first appear, with 0 for not yet. Later signals leave it alone,
    // and the connection is made before the clock is turned so that the first one cannot be
    // missed.
    double published = 0;
    QObject::connect(model.get(), &PerformanceModel::changed, [&] {
        if (model->runResults() && published == 0) published = rig.scheduler.now();
    });
    ASSERT_TRUE(rig.runUntil([&] { return model->runResults().has_value(); }));
    // The dry run finishes quickly, so the 1.2 seconds come from the floor. The tiny allowance
    // absorbs rounding in the simulated clock.
    EXPECT_GE(published - confirmed, 1.2 - 1e-9);
    // One line for the run also shows that the second confirmation started nothing.
    EXPECT_EQ(rig.lines("performance: run"),
              (std::vector<std::string>{"performance: run flushDNSCache, clearFontCaches (fixture, dry run)"}));
    EXPECT_EQ(rig.lines("performance: result"),
              (std::vector<std::string>{"performance: result flushDNSCache: succeeded",
                                        "performance: result clearFontCaches: succeeded"}));
    EXPECT_TRUE(model->lastRuns().contains(MaintenanceTaskID::flushDNSCache));
    EXPECT_FALSE(rig.defaults.value("maintenanceLastRuns")); // fixture runs are not stored
    // The selection is cleared once the results are out, so the same tasks are not run again by
    // accident.
    EXPECT_EQ(model->selectionState(), SelectionState::none);
    EXPECT_EQ(rig.whooshes, 1);
    EXPECT_EQ(rig.impacts, 1);
}

// The administrator tasks of a run share one prompt. Cancelling it marks reindexSpotlight and
// thinTimeMachineSnapshots as cancelled, while rebuildLaunchServices, which needs no
// administrator, still runs.
TEST(PerformanceModel, ACancelledPromptCancelsEveryAdministratorTaskOfTheRun) {
    PerformanceRig rig(Vars{{"DAZIRU_PERFORMANCE_ADMIN", "cancel"}});
    rig.facts(
        R"({"snapshots": ["com.apple.TimeMachine.2024-01-01-000000.local", "com.apple.TimeMachine.2024-01-02-000000.local"],
                  "health": {"diskAvailableGB": 10}})");
    auto model = rig.make();
    model->toggle(*model->row(MaintenanceTaskID::reindexSpotlight));
    model->toggle(*model->row(MaintenanceTaskID::thinTimeMachineSnapshots));
    model->toggle(*model->row(MaintenanceTaskID::rebuildLaunchServices));
    model->requestRun();
    model->confirmRun();
    ASSERT_TRUE(rig.runUntil([&] { return model->runResults().has_value(); }));
    EXPECT_EQ(rig.lines("performance: result"),
              (std::vector<std::string>{"performance: result reindexSpotlight: cancelled",
                                        "performance: result thinTimeMachineSnapshots: cancelled",
                                        "performance: result rebuildLaunchServices: succeeded"}));
    // Only the task that succeeded gets a run time; a cancelled one keeps its earlier state.
    EXPECT_EQ(model->lastRuns().size(), 1u);
    EXPECT_TRUE(contains(rig.lines(), "performance: dry-run admin batch cancelled at the prompt (test)"));
}

TEST(PerformanceModel, LiveRunsAreStoredInTheDefaults) {
    LiveHome home;
    TestScheduler scheduler;
    daziru::platform::MemoryDefaults defaults;
    PerformanceServices services;
    services.scheduler = &scheduler;
    services.defaults = &defaults;
    services.speak = [](const std::string&, const std::string&, bool, std::optional<int>) {};
    // The callbacks are filled in by hand because no rig supplies them here; all of them do
    // nothing.
    services.tick = services.whoosh = services.impact = services.alignmentFeedback = services.finishFeedback = [] {};
    // The fixture's dry-run parts on a live model: nothing runs, but the store is the live one.
    PerformanceModel model(PerformanceEnvironment::fixtureWiring(
                               home.str(), [](double) {}, 0),
                           services);
    model.toggle(*model.row(MaintenanceTaskID::rebuildLaunchServices));
    model.requestRun();
    model.confirmRun();
    // Work may finish on another thread, so each round gives it a real millisecond as well as 0.05
    // simulated seconds. The 400 rounds add up to 20 simulated seconds, far beyond the floor of a
    // run, and keep a stuck run from hanging the test.
    for (int i = 0; i < 400 && !model.runResults(); ++i) {
        scheduler.runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        scheduler.advance(0.05);
    }
    ASSERT_TRUE(model.runResults());
    auto stored = defaults.value("maintenanceLastRuns");
    ASSERT_TRUE(stored);
    // The store holds the same number the model shows, in seconds since 1970 and under the task's
    // name.
    EXPECT_DOUBLE_EQ((*stored)["rebuildLaunchServices"].get<double>(),
                     model.lastRuns().at(MaintenanceTaskID::rebuildLaunchServices));
    // The 1.2 in the bound is the floor of a run: the time kept is that of the results, not of the
    // confirmation.
    EXPECT_GE(model.lastRuns().at(MaintenanceTaskID::rebuildLaunchServices), 1'700'000'001.2);
}

TEST(PerformanceModel, TasksThisSystemCannotHaveAreLeftOutAndThoseLackingAToolCannotBeSelected) {
    PerformanceRig rig;
    auto environment = PerformanceEnvironment::fixtureWiring(
        rig.home.str(), [](double) {}, 0);
    // With the fixture removed, the model must ask each task whether its tools are there instead
    // of offering everything.
    environment.fixture.reset(); // as live: availability counts
    // A Linux machine without pkexec (and, as every Linux machine, without macOS's diskutil).
    environment.tasks = MaintenanceCatalog::linuxTasks(
        LinuxHost{[](const std::string& path) {
                      // Answers for the machine which files exist: everything but these two. The
                      // other function and the two paths complete the description of the host.
                      return path != PkexecPrivilegedRunner::pkexecPath && path != "/usr/sbin/diskutil";
                  },
                  [](const std::string&) { return true; }, "/nowhere", "/nowhere"});
    auto model = rig.make(environment);
    std::vector<MaintenanceTaskID> listed;
    for (const auto& row : model->tasks()) listed.push_back(row.id);
    // Three tasks are missing from the list altogether, which is different from being listed and
    // unavailable as flushDNSCache is below.
    EXPECT_EQ(listed, (std::vector{MaintenanceTaskID::flushDNSCache, MaintenanceTaskID::freePurgeableMemory,
                                   MaintenanceTaskID::rebuildLaunchServices, MaintenanceTaskID::clearFontCaches}))
        << "no search index, snapshots or startup disk check here, not even greyed";
    // The administrator tasks stay, greyed: pkexec could be installed.
    ASSERT_TRUE(model->row(MaintenanceTaskID::flushDNSCache));
    EXPECT_FALSE(model->row(MaintenanceTaskID::flushDNSCache)->isAvailable);
    // Counted from the rows rather than written as a number, and checked to be above zero so that
    // the comparison after selectAll cannot pass with an empty selection.
    auto available =
        std::count_if(model->tasks().begin(), model->tasks().end(), [](const auto& row) { return row.isAvailable; });
    ASSERT_GT(available, 0);
    // Toggling an unavailable row must leave the selection empty.
    model->toggle(*model->row(MaintenanceTaskID::flushDNSCache));
    EXPECT_TRUE(model->selectedTasks().empty());
    model->selectAll(true);
    EXPECT_EQ(static_cast<std::ptrdiff_t>(model->selectedTasks().size()), available);
    // The state is measured against the tasks that can be selected, so it reads all although
    // greyed rows remain unselected.
    EXPECT_EQ(model->selectionState(), SelectionState::all);
}

// A home in the Linux layout asks its stand-in machine for the tasks' tools, as a live home asks
// this machine: one with fc-cache alone offers only the font task; the others stay, greyed.
TEST(PerformanceModel, ALinuxHomeWhoseMachineLacksATaskToolCannotSelectThatTask) {
    PerformanceRig rig;
    // This file switches the fixture home to the Linux layout. It has to exist before make(),
    // which builds the wiring from the home.
    rig.home.writeFile(".daziru-fixture/layout", "linux");
    fs::permissions(rig.home.writeFile(".daziru-fixture/system/usr/bin/fc-cache", "#!/bin/sh\n"), fs::perms::owner_all);
    auto model = rig.make();
    std::map<MaintenanceTaskID, bool> available;
    for (const auto& row : model->tasks()) available[row.id] = row.isAvailable;
    // The map compares both the set of listed tasks and their availability, so a task left out
    // would fail as well as one wrongly offered.
    EXPECT_EQ(available, (std::map<MaintenanceTaskID, bool>{{MaintenanceTaskID::flushDNSCache, false},
                                                            {MaintenanceTaskID::freePurgeableMemory, false},
                                                            {MaintenanceTaskID::rebuildLaunchServices, false},
                                                            {MaintenanceTaskID::clearFontCaches, true}}));
    model->toggle(*model->row(MaintenanceTaskID::flushDNSCache));
    EXPECT_TRUE(model->selectedTasks().empty());
    // Selecting everything takes the font task alone, as the other three are unavailable.
    model->selectAll(true);
    EXPECT_EQ(model->selectedTasks(), std::set<MaintenanceTaskID>{MaintenanceTaskID::clearFontCaches});
}

// Calls launchRows directly, without a model: the scan depends on nothing but the environment
// passed to it.
TEST(PerformanceModel, ALinuxStartUpItemNamesItsPackageOrTheHomeInPlaceOfADeveloper) {
    PerformanceRig rig;
    const std::string root = rig.home.str();
    auto environment = PerformanceEnvironment::fixtureWiring(
        root, [](double) {}, 0);
    // The launch folders of the fixture are cleared, so each row found comes from the Linux
    // sources set here.
    environment.launchLocations.clear();
    LinuxLaunchSources sources;
    // The first folder is the user's own, the list behind it the machine-wide ones. A file's place
    // in this pair decides whether its row counts as being in the home.
    sources.autostart = {root + "/config/autostart", {root + "/etc/xdg/autostart"}};
    sources.systemd = {root + "/config/systemd/user", {}};
    sources.procRoot = root + "/proc";
    environment.linuxSources = sources;
    environment.dpkgDatabase = root + "/dpkg";
    rig.home.writeFile("config/autostart/notes.desktop",
                       "[Desktop Entry]\nType=Application\nName=Notes\nExec=" + root + "/bin/true\n");
    rig.home.writeFile("etc/xdg/autostart/tray.desktop",
                       "[Desktop Entry]\nType=Application\nName=Tray\nExec=" + root + "/bin/true\n");
    rig.home.writeFile("etc/xdg/autostart/stray.desktop",
                       "[Desktop Entry]\nType=Application\nName=Stray\nExec=" + root + "/bin/true\n");
    // A small dpkg database: the status file declares the package installed, and its list in the
    // info folder names the files it owns.
    rig.home.writeFile("dpkg/status",
                       "Package: traytool\nStatus: install ok installed\nArchitecture: amd64\nVersion: 1\n\n");
    // The list names tray.desktop and the folder around it, but not stray.desktop. Owning the
    // folder must not make the package the owner of each file in it.
    rig.home.writeFile("dpkg/info/traytool.list",
                       "/.\n" + root + "/etc/xdg/autostart\n" + root + "/etc/xdg/autostart/tray.desktop\n");
    auto scan = PerformanceModel::launchRows(environment, false, std::nullopt);
    auto find = [&](const std::string& name) -> const PerformanceLaunchRow* {
        for (const auto& row : scan.rows) {
            if (row.name == name) return &row;
        }
        return nullptr;
    };
    const auto* notes = find("Notes");
    const auto* tray = find("Tray");
    const auto* stray = find("Stray");
    ASSERT_TRUE(notes && tray && stray);
    EXPECT_TRUE(notes->inHome);
    EXPECT_EQ(notes->package, std::nullopt);
    // The file does lie below the fixture's root, yet it came from the machine-wide folder, and
    // that is what counts.
    EXPECT_FALSE(tray->inHome);
    EXPECT_EQ(tray->package, std::optional<std::string>("traytool")) << (tray->item ? tray->item->plistURL : "");
    EXPECT_EQ(stray->package, std::nullopt) << "no package lists it";
    EXPECT_FALSE(stray->inHome);
    // The package and the home stand in for a developer and must not be written into that field.
    for (const auto* row : {notes, tray, stray}) EXPECT_EQ(row->developer, std::nullopt);
}

TEST(PerformanceModel, SwitchingAnAgentIsShownAtOnceAndAFailureIsCorrectedByTheRescan) {
    PerformanceRig rig;
    rig.facts(R"({"runningLabels": ["com.example.good"]})");
    rig.home.writeFile("Library/LaunchAgents/com.example.good.plist", agentPlist("com.example.good"));
    // A label with a blank is listed like any other but is refused when it is to be switched,
    // which gives the test its failing case.
    rig.home.writeFile("Library/LaunchAgents/bad label.plist", agentPlist("bad label"));
    rig.home.writeFile(".daziru-fixture/system/Library/LaunchAgents/com.example.global.plist",
                       agentPlist("com.example.global"));
    auto model = rig.make();
    ASSERT_TRUE(rig.load(*model));
    const auto* good = rowLabelled(*model, "com.example.good");
    ASSERT_TRUE(good);
    EXPECT_TRUE(good->isRunning);
    // A copy, because setEnabled changes the list that the pointer leads into.
    auto goodRow = *good;
    model->setEnabled(goodRow, false);
    // No turn of the scheduler has happened yet: the row shows the wanted state, and is no longer
    // running, before the command has done its work. The id stays in busyLaunch() until the job
    // ends.
    EXPECT_FALSE(rowLabelled(*model, "com.example.good")->isEnabled);
    EXPECT_FALSE(rowLabelled(*model, "com.example.good")->isRunning);
    EXPECT_TRUE(model->busyLaunch().contains(goodRow.id));
    ASSERT_TRUE(rig.runUntil([&] { return model->busyLaunch().empty(); }));
    // The state still holds after the work and the rescan, so it is now what the files and the
    // simulated launchctl say.
    EXPECT_FALSE(rowLabelled(*model, "com.example.good")->isEnabled);
    EXPECT_TRUE(contains(rig.lines(), "performance: launch disable com.example.good: done"));
    // The fixture records the change in its journal, where a later fixture on the same home would
    // find it.
    EXPECT_EQ(readFile(rig.home / ".daziru-fixture/performance-disabled.txt"), "com.example.good\n");

    auto bad = *rowLabelled(*model, "bad label");
    model->setEnabled(bad, false);
    // Shown as off at once although the command will be refused. The rescan then finds the agent
    // still enabled and puts the row back, and the notice names it.
    EXPECT_FALSE(rowLabelled(*model, "bad label")->isEnabled);
    ASSERT_TRUE(rig.runUntil([&] { return model->busyLaunch().empty(); }));
    EXPECT_TRUE(rowLabelled(*model, "bad label")->isEnabled);
    EXPECT_EQ(model->launchNotice(), PerformanceModel::failureText(QString::fromStdString(bad.name)).toStdString());
    EXPECT_TRUE(contains(rig.lines(), "performance: launch disable bad label: invalidLabel"));

    // A global agent, a row already showing the value: nothing happens.
    int changes = rig.changes;
    // A global agent cannot be switched from here, and the good agent is already off, so neither
    // call may signal a change.
    model->setEnabled(*rowLabelled(*model, "com.example.global"), false);
    model->setEnabled(*rowLabelled(*model, "com.example.good"), false);
    EXPECT_EQ(rig.changes, changes);
}

// In a Linux home, files of the autostart folder that are no entries (a pipe, random bytes) or name
// no command are broken and not enabled, and have no switch to turn; a timer whose service was
// removed is broken and named with that service.
TEST(PerformanceModel, BrokenStartUpFilesAreShownBrokenNotEnabled) {
    PerformanceRig rig;
    rig.home.writeFile(".daziru-fixture/layout", "linux");
    // The length is given because the bytes hold a zero, which would otherwise end the string
    // after three of the nine.
    rig.home.writeFile(".config/autostart/random.desktop", std::string("\x8f\x01\xff\0\x7fjunk", 9));
    rig.home.writeFile(".config/autostart/noexec.desktop", "[Desktop Entry]\nType=Application\nName=No Exec\n");
    rig.home.writeFile(".config/autostart/good.desktop", "[Desktop Entry]\nName=Good\nExec=/usr/bin/good-tool\n");
    // The home's stand-in machine has the good entry's program.
    fs::permissions(rig.home.writeFile(".daziru-fixture/system/usr/bin/good-tool", "#!/bin/sh\n"),
                    fs::perms::owner_all);
    // An ordinary open of a pipe for reading waits until someone writes to it, so a scan that did
    // this would hang. The test finishes only if the scan can tell the pipe from a regular file.
    ASSERT_EQ(::mkfifo((rig.home / ".config/autostart/pipe.desktop").c_str(), 0600), 0);
    // The timer names no unit, and systemd then starts the service of the same name. No
    // report.service is written, so the timer has nothing to start.
    rig.home.writeFile(".config/systemd/user/report.timer",
                       "[Timer]\nOnCalendar=daily\n[Install]\nWantedBy=timers.target\n");
    // A unit file of random bytes is no unit either, whatever the service manager says of it.
    rig.home.writeFile(".config/systemd/user/junk.service", std::string("\x8f\x01\xff\0\x7f[Service]", 14));
    auto model = rig.make();
    ASSERT_TRUE(rig.load(*model));
    // Autostart entries carry the file name without its ending as their label, while units keep
    // theirs, as junk.service shows.
    for (const char* label : {"random", "noexec", "pipe", "junk.service"}) {
        const auto* row = rowLabelled(*model, label);
        ASSERT_TRUE(row) << label;
        EXPECT_TRUE(row->isBroken) << label;
        EXPECT_FALSE(row->isEnabled) << label;
        EXPECT_FALSE(row->isRunning) << label;
        // Taken anew for each row, as turning on a broken one must neither signal a change nor
        // mark the row as busy.
        const int changes = rig.changes;
        model->setEnabled(*row, true);
        EXPECT_EQ(rig.changes, changes) << label;
        EXPECT_TRUE(model->busyLaunch().empty()) << label;
    }
    // The sound entry shows that the checks for broken files do not catch every file in the
    // folder.
    const auto* good = rowLabelled(*model, "good");
    ASSERT_TRUE(good);
    EXPECT_TRUE(good->isEnabled);
    EXPECT_FALSE(good->isBroken);
    const auto* timer = rowLabelled(*model, "report.timer");
    ASSERT_TRUE(timer && timer->item);
    EXPECT_TRUE(timer->isBroken);
    EXPECT_EQ(timer->item->startsUnit, std::optional<std::string>("report.service"));
    EXPECT_EQ(timer->item->issues, std::vector{LaunchItemIssue::missingUnit});
    // None of the refused switches reached the point where a launch command is logged.
    EXPECT_TRUE(rig.lines("performance: launch ").empty());
}

TEST(PerformanceModel, RemovingAnAgentMovesItToTheFixtureTrash) {
    PerformanceRig rig;
    rig.home.writeFile("Library/LaunchAgents/com.example.gone.plist", agentPlist("com.example.gone"));
    auto model = rig.make();
    ASSERT_TRUE(rig.load(*model));
    // The request only sets pendingRemoval(); nothing is moved until confirmRemoval(), which also
    // clears it at once.
    model->requestRemoval(*rowLabelled(*model, "com.example.gone"));
    ASSERT_TRUE(model->pendingRemoval());
    model->confirmRemoval();
    EXPECT_FALSE(model->pendingRemoval());
    // Waits for both the end of the job and the disappearance of the row, since the row goes when
    // the list has been brought up to date.
    ASSERT_TRUE(rig.runUntil([&] { return model->busyLaunch().empty() && !rowLabelled(*model, "com.example.gone"); }));
    EXPECT_TRUE(fs::exists(rig.home / ".Trash/com.example.gone.plist"));
    EXPECT_TRUE(contains(rig.lines(), "performance: launch remove com.example.gone: done"));
}

TEST(PerformanceModel, FiltersAndSearchKeepTheListOrder) {
    PerformanceRig rig;
    // The team is keyed by the program's name. Only the user agent runs /usr/bin/env, so it alone
    // gets the developer that the search below looks for.
    rig.facts(R"({"teams": {"env": "ACME Team"}, "disabledLabels": ["com.example.daemon"]})");
    rig.home.writeFile("Library/LaunchAgents/com.example.user.plist", agentPlist("com.example.user", "/usr/bin/env"));
    rig.home.writeFile(".daziru-fixture/system/Library/LaunchAgents/com.example.global.plist",
                       agentPlist("com.example.global"));
    rig.home.writeFile(".daziru-fixture/system/Library/LaunchDaemons/com.example.daemon.plist",
                       agentPlist("com.example.daemon"));
    auto model = rig.make();
    ASSERT_TRUE(rig.load(*model));
    // Reads the visible rows anew at each call, as every change of filter or search may give a
    // different list.
    auto labels = [&] {
        std::vector<std::string> list;
        for (const auto& row : model->visibleLaunchRows()) list.push_back(row.label);
        return list;
    };
    model->setLaunchFilter(PerformanceLaunchFilter::user);
    EXPECT_EQ(labels(), (std::vector<std::string>{"com.example.user"}));
    model->setLaunchFilter(PerformanceLaunchFilter::global);
    EXPECT_EQ(labels(), (std::vector<std::string>{"com.example.daemon", "com.example.global"}));
    model->setLaunchFilter(PerformanceLaunchFilter::off);
    // The daemon is off through disabledLabels in the facts, and it appears under the global chip
    // as well: being off does not hide a row there.
    EXPECT_EQ(labels(), (std::vector<std::string>{"com.example.daemon"}));
    model->setLaunchFilter(PerformanceLaunchFilter::all);
    // The query matches the developer "ACME Team" and none of the labels, with blanks around it
    // and in another case.
    model->setLaunchSearch("  acme\t");
    EXPECT_EQ(labels(), (std::vector<std::string>{"com.example.user"}));
}

TEST(PerformanceModel, ConsumersAreSampledWhileVisibleAndNotPaused) {
    PerformanceRig rig;
    // The bundle must exist in the home, as two of the processes name it as their app.
    writeApp(rig.home, "Editor.app", "com.example.editor", "Editor");
    rig.facts(R"({"processes": [
        {"pid": 501, "name": "Editor", "app": "Editor.app", "regular": true, "cpu": 25, "memoryMB": 300},
        {"pid": 502, "name": "Editor Helper", "app": "Editor.app", "cpu": 5, "memoryMB": 100},
        {"pid": 1, "name": "VuzavoVuzeraz", "isSelf": true, "cpu": 3, "memoryMB": 50}]})");
    auto model = rig.make();
    // Paused before the list appears, so appearing alone must not start the sampling. Both
    // conditions have to hold: visible and not paused.
    model->togglePause();
    model->consumersAppeared();
    EXPECT_FALSE(model->isSampling());
    model->togglePause();
    EXPECT_TRUE(model->isSampling());
    EXPECT_EQ(rig.ticks, 2);
    ASSERT_TRUE(rig.runUntil([&] { return model->hasSamples(); }));
    // Three processes give two rows: the editor and its helper share one bundle and are added up,
    // 25 + 5 = 30 % CPU.
    ASSERT_EQ(model->topCPU().size(), 2u);
    // A reference into the model's list, valid until the next sample replaces it. The scheduler is
    // not turned between here and requestQuit(editor).
    const auto& editor = model->topCPU()[0];
    EXPECT_EQ(editor.name, "Editor");
    // The process to quit is the regular app's, not the helper's.
    EXPECT_EQ(editor.quitPID, 501);
    EXPECT_NEAR(editor.cpuPercent, 30, 0.5);
    EXPECT_TRUE(model->topCPU()[1].isSelf);

    // The app's own row is refused at the request, so no confirmation ever appears for it.
    model->requestQuit(model->topCPU()[1]);
    EXPECT_FALSE(model->pendingQuit());
    EXPECT_TRUE(contains(rig.lines(), "performance: quit refused for VuzavoVuzeraz"));
    model->requestQuit(editor);
    model->confirmQuit();
    ASSERT_TRUE(rig.runUntil([&] { return model->consumerNotice().has_value(); }));
    EXPECT_TRUE(contains(rig.lines(), "performance: quit Editor (pid 501): requested"));
    // The simulated process ends with the quit, and a later sample no longer holds a row that
    // would quit pid 501.
    ASSERT_TRUE(rig.runUntil([&] {
        return std::none_of(model->topCPU().begin(), model->topCPU().end(),
                            [](const auto& c) { return c.quitPID == 501; });
    }));

    model->consumersDisappeared();
    EXPECT_FALSE(model->isSampling());
    // One start and one stop: the toggling while the list was hidden logged nothing.
    EXPECT_EQ(rig.lines("performance: live sampling"),
              (std::vector<std::string>{"performance: live sampling starts", "performance: live sampling stops"}));
}

TEST(PerformanceModel, TestHooksSelectFilterAndRefuseActionsWithoutAFixtureHome) {
    {
        // Unknown names in the selection are skipped and blanks around a name are allowed. The
        // filter's "Problems" fails for its capital letter and leaves all, and a negative number
        // of rescans means none.
        PerformanceRig rig(Vars{{"DAZIRU_PERFORMANCE_SELECT", "reindexSpotlight, clearFontCaches,Bogus"},
                                {"DAZIRU_PERFORMANCE_FILTER", "Problems"},
                                {"DAZIRU_PERFORMANCE_SEARCH", ""},
                                {"DAZIRU_PERFORMANCE_RESCANS", "-2"}});
        auto model = rig.make();
        ASSERT_TRUE(rig.load(*model));
        EXPECT_EQ(model->selectedTasks(), (std::set<MaintenanceTaskID>{MaintenanceTaskID::reindexSpotlight,
                                                                       MaintenanceTaskID::clearFontCaches}));
        EXPECT_EQ(model->launchFilter(), PerformanceLaunchFilter::all);
        rig.scheduler.advance(10);
        EXPECT_TRUE(rig.lines("perf: rescan").empty());
    }
    {
        // The word "all" selects every task even with an unknown word behind it, and a plus sign
        // before the number of rescans is accepted.
        PerformanceRig rig(Vars{{"DAZIRU_PERFORMANCE_SELECT", "all,nothing"}, {"DAZIRU_PERFORMANCE_RESCANS", "+2"}});
        auto model = rig.make();
        ASSERT_TRUE(rig.load(*model));
        EXPECT_EQ(model->selectionState(), SelectionState::all);
        // Both rescans must fall within these 7 simulated seconds, and a third must not follow.
        rig.runUntil([] { return false; }, 7);
        EXPECT_EQ(rig.lines("perf: rescan").size(), 2u);
    }
    LiveHome home(Vars{{"DAZIRU_PERFORMANCE_ACTION", "run"}});
    TestScheduler scheduler;
    daziru::platform::MemoryDefaults defaults;
    // The capture has to exist before the hooks are read and the script is set going, so that the
    // refusal cannot be missed.
    daziru::platform::LogCapture log;
    const PerformanceHooks hooks = PerformanceHooks::parse(LaunchHooks::read());
    PerformanceServices services;
    services.scheduler = &scheduler;
    services.defaults = &defaults;
    services.speak = [](const std::string&, const std::string&, bool, std::optional<int>) {};
    services.hooks = hooks;
    // The parts are the dry-run ones, so even an action that wrongly went through would run
    // nothing; the home is still a live one, and the script must refuse for that reason.
    PerformanceModel model(PerformanceEnvironment::fixtureWiring(
                               home.str(), [](double) {}, 0),
                           services);
    ScriptedRun script(scheduler);
    // Set going before the load, as the script counts its actions from the moment the load is
    // done.
    script.drive(model, hooks);
    model.loadIfNeeded(false);
    // Waits for the load in real time only, at most 2000 rounds of a millisecond, and leaves the
    // simulated clock alone so that no action falls due meanwhile.
    for (int i = 0; i < 2000 && log.linesStartingWith("performance: loaded").empty(); ++i) {
        scheduler.runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // 5 seconds is well past the 1.5 seconds at which a first action would run, so the absence of
    // one is a result and not a matter of waiting too briefly.
    scheduler.advance(5);
    EXPECT_EQ(log.linesStartingWith("performance: test action "), std::vector<std::string>{});
    EXPECT_EQ(log.linesStartingWith("performance: test actions refused: no fixture home").size(), 1u);
}

TEST(PerformanceModel, ScriptedActionsDisableAndRemoveAnAgent) {
    // Commas separate the actions, and a colon parts an action from its label. The order matters:
    // the agent is disabled first and removed afterwards.
    PerformanceRig rig(Vars{{"DAZIRU_PERFORMANCE_ACTION", "disable:com.example.x,remove:com.example.x,:pause"}});
    rig.home.writeFile("Library/LaunchAgents/com.example.x.plist", agentPlist("com.example.x"));
    auto model = rig.make();
    ASSERT_TRUE(rig.load(*model));
    double loaded = rig.scheduler.now();
    std::vector<double> at;
    ASSERT_TRUE(rig.runUntil([&] {
        auto lines = rig.lines("performance: test action");
        // Notes one time per round, which is enough as the actions lie more than a second apart.
        if (lines.size() > at.size()) at.push_back(rig.scheduler.now() - loaded);
        return lines.size() == 3 && fs::exists(rig.home / ".Trash/com.example.x.plist");
    }));
    EXPECT_EQ(
        rig.lines("performance: test action"),
        (std::vector<std::string>{"performance: test action disable:com.example.x",
                                  "performance: test action remove:com.example.x", "performance: test action :pause"}));
    // The actions come 1.5, 3.0 and 5.1 seconds after the load, so the gap after the removal is
    // longer than the one after the switching. The tolerance allows for the steps in which the
    // clock moves.
    EXPECT_NEAR(at[0], 1.5, 0.06);
    EXPECT_NEAR(at[1], 3.0, 0.06);
    EXPECT_NEAR(at[2], 5.1, 0.06);
    EXPECT_TRUE(model->isPaused());
}

// MARK: The merge and grouping helpers

TEST(PerformanceRows, BundleIdentifierDropsANumericPrefix) {
    // The part before the first dot is dropped if every character in it is numeric. An empty part
    // meets that too, so ".com.example" loses its dot, while "12a" keeps its place because of the
    // letter.
    const std::pair<std::string, std::string> cases[] = {
        {"16.com.example.helper", "com.example.helper"},
        {"com.example.helper", "com.example.helper"},
        {".com.example", "com.example"},
        {"\u0661\u0662.com.example", "com.example"}, // Arabic-Indic digits are numerics too
        {"12a.com.example", "12a.com.example"},
        {"nodots", "nodots"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(PerformanceModel::bundleIdentifier(input), expected) << input;
}

TEST(PerformanceRows, OutermostAppAndGrouping) {
    // The first .app in the path wins, so an app nested inside another counts towards the outer
    // one.
    EXPECT_EQ(PerformanceModel::outermostApp("/Applications/Host.app/Contents/Helpers/Inner.app/Contents/MacOS/x"),
              "/Applications/Host.app");
    // A path without an app stays whole but is tidied: doubled slashes and the one at the end go.
    EXPECT_EQ(PerformanceModel::outermostApp("//usr//bin/tool/"), "/usr/bin/tool");

    ProcessSnapshot snapshot;
    auto app = [](std::string url, bool regular, std::optional<std::string> name = std::nullopt) {
        RunningAppInfo info;
        info.bundleURL = std::move(url);
        info.isRegularApp = regular;
        info.name = std::move(name);
        return info;
    };
    auto usage = [](std::int32_t pid, std::string name, std::optional<RunningAppInfo> info, double cpu,
                    std::uint64_t memory) {
        ProcessUsage process;
        process.pid = pid;
        process.name = std::move(name);
        process.app = std::move(info);
        process.cpuPercent = cpu;
        process.footprintBytes = memory;
        return process;
    };
    // Host and inner share the outermost app Host.app and make one row of 10 + 5 CPU and 100 + 50
    // memory. Helper.app is a separate bundle, and the two processes without an app are rows of
    // their own.
    snapshot.processes = {
        usage(10, "host", app("/Applications/Host.app", true, "Host Pro"), 10, 100),
        usage(11, "inner", app("/Applications/Host.app/Contents/Inner.app", false), 5, 50),
        usage(12, "helper", app("/Applications/Helper.app", false), 1, 1000),
        usage(13, "daemon", std::nullopt, 1, 10),
        usage(14, "self", std::nullopt, 1, 10),
    };
    // 14 is the pid that counts as the app itself, and 3 limits the length of each list.
    auto lists = PerformanceModel::consumers(snapshot, 14, 3);
    ASSERT_EQ(lists.cpu.size(), 3u);
    EXPECT_EQ(lists.cpu[0].id, "app /Applications/Host.app");
    EXPECT_EQ(lists.cpu[0].name, "Host Pro");
    EXPECT_DOUBLE_EQ(lists.cpu[0].cpuPercent, 15);
    EXPECT_EQ(lists.cpu[0].memoryBytes, 150u);
    EXPECT_EQ(lists.cpu[0].quitPID, 10);
    // Equal shares by id: "app /Applications/Helper.app" < "pid 13" < "pid 14".
    EXPECT_EQ(lists.cpu[1].id, "app /Applications/Helper.app");
    // Without a name from the running app, the bundle's file name without its ending is used. No
    // regular app is in this group, so it offers nothing to quit.
    EXPECT_EQ(lists.cpu[1].name, "Helper");
    EXPECT_FALSE(lists.cpu[1].quitPID);
    EXPECT_EQ(lists.cpu[2].id, "pid 13");
    // The two lists are sorted separately: Helper leads by memory with 1000 against 150, although
    // it has only 1 % of the CPU.
    EXPECT_EQ(lists.memory[0].id, "app /Applications/Helper.app");
    // With room for 8 rows the list is no longer cut, and the row of pid 14, dropped before as the
    // last of three equals, appears.
    auto all = PerformanceModel::consumers(snapshot, 14, 8);
    EXPECT_TRUE(
        std::any_of(all.cpu.begin(), all.cpu.end(), [](const auto& c) { return c.id == "pid 14" && c.isSelf; }));
    EXPECT_TRUE(PerformanceModel::consumers(ProcessSnapshot{}, 1, 8).cpu.empty());
}

TEST(PerformanceRows, LaunchRowsMergeBackgroundRecords) {
    PerformanceRig rig;
    // The suffix .disabled marks a switched-off agent. The row is expected to be off and to have
    // an id without the suffix, so the id stays the same when the agent is switched.
    std::string plist = rig.home.str() + "/Library/LaunchAgents/com.example.agent.plist.disabled";
    rig.home.writeFile("Library/LaunchAgents/com.example.agent.plist.disabled", agentPlist("com.example.agent"));
    auto environment = PerformanceEnvironment::fixtureWiring(
        rig.home.str(), [](double) {}, 0);
    BackgroundItem legacy;
    legacy.isLegacy = true;
    legacy.kind = BackgroundItemKind::agent;
    // A legacy record is tied to a launch file by this path. It then lends its name and developer
    // to the file's row instead of adding a second one.
    legacy.url = plist;
    legacy.name = "Agent Name";
    legacy.developerName = "Example Developer";
    BackgroundItem login;
    login.kind = BackgroundItemKind::loginItem;
    login.uid = 12345;
    // The row's id keeps the number in front, and its label drops it through the rule of
    // bundleIdentifier.
    login.identifier = "2.com.example.login";
    login.name = "aardvark";
    login.isEnabled = true;
    // The same identifier again, under another name: the first record is kept and this one adds no
    // row.
    BackgroundItem duplicate = login;
    duplicate.name = "Duplicate";
    BackgroundItem empty;
    empty.kind = BackgroundItemKind::daemon;
    // An empty identifier gives nothing to build a row from, even though the record has a uuid.
    empty.identifier = "";
    empty.uuid = "U";
    BackgroundItem app;
    // Records of apps as such are no launch items and are left out.
    app.kind = BackgroundItemKind::app;
    app.identifier = "app";
    auto scan = PerformanceModel::launchRows(environment, false,
                                             std::vector<BackgroundItem>{legacy, login, duplicate, empty, app});
    EXPECT_FALSE(scan.loginRead);
    EXPECT_FALSE(scan.records);
    // One file and five records come down to two rows: legacy merges into the file's row, and the
    // duplicate, the empty one and the app fall away. Sorting ignores case, as byte order would
    // put "Agent Name" before "aardvark".
    ASSERT_EQ(scan.rows.size(), 2u);
    EXPECT_EQ(scan.rows[0].id, "btm:2.com.example.login"); // "aardvark" sorts first
    EXPECT_EQ(scan.rows[0].label, "com.example.login");
    EXPECT_EQ(scan.rows[0].kind, PerformanceLaunchKind::loginItem);
    EXPECT_FALSE(scan.rows[0].item);
    EXPECT_EQ(scan.rows[1].id, rig.home.str() + "/Library/LaunchAgents/com.example.agent.plist");
    EXPECT_EQ(scan.rows[1].name, "Agent Name");
    EXPECT_EQ(scan.rows[1].developer, "Example Developer");
    EXPECT_FALSE(scan.rows[1].isEnabled);
}

// MARK: Fixture and environment

TEST(PerformanceFixture, FactsThatDoNotFitMakeTheFileUnreadable) {
    // In turn: a pid as text, a pid above the 32-bit limit of 2147483647, a missing memory figure,
    // a negative amount, a fraction of a cycle, a size too large for 64 bits, and a number where
    // text belongs.
    const char* bad[] = {
        R"({"processes": [{"pid": "1", "name": "x", "cpu": 1, "memoryMB": 1}]})",
        R"({"processes": [{"pid": 3000000000, "name": "x", "cpu": 1, "memoryMB": 1}]})",
        R"({"processes": [{"pid": 1, "name": "x", "cpu": 1}]})",
        R"({"health": {"memoryUsedGB": -1}})",
        R"({"health": {"battery": {"cycles": 1.5}}})",
        R"({"health": {"diskTotalGB": 1e300}})",
        R"({"updates": 3})",
    };
    for (const char* json : bad) {
        PerformanceRig rig;
        rig.facts(json);
        // The facts are read when the fixture is made, so they have to be written before this
        // line.
        PerformanceFixture fixture(rig.home.str(), [](double) {});
        auto lines = rig.lines("performance: fixture facts unreadable (");
        EXPECT_EQ(lines.size(), 1u) << json;
        auto health = fixture.health();
        // One bad field discards the whole file, and the built-in figures take over: 500 GB of
        // disk, 9 GiB of memory in use and no battery.
        EXPECT_EQ(health.disk->totalBytes, 500'000'000'000);
        EXPECT_EQ(health.memoryUsedBytes, 9ull << 30);
        EXPECT_FALSE(health.battery);
    }
}

TEST(PerformanceFixture, JournalReplaysAndIsWrittenWithoutAFixtureFolder) {
    {
        PerformanceRig rig;
        // The journal is replayed on top of this seed. A plain label disables and a leading dash
        // enables: c is added, a goes out and comes in again, b goes out, which leaves a and c.
        rig.facts(R"({"disabledLabels": ["a", "b"], "runningLabels": ["a", "r"]})");
        rig.home.writeFile(".daziru-fixture/performance-disabled.txt", "c\n-a\na\n-b\n");
        PerformanceFixture fixture(rig.home.str(), [](double) {});
        EXPECT_EQ(fixture.withState([](auto& s) { return s.disabled; }), (std::set<std::string>{"a", "c"}));
        // Disabling a also stopped it, and no journal line starts anything, so r alone is still
        // running.
        EXPECT_EQ(fixture.withState([](auto& s) { return s.running; }), (std::set<std::string>{"r"}));
    }
    PerformanceRig rig; // no .daziru-fixture folder at all
    PerformanceFixture fixture(rig.home.str(), [](double) {});
    // Sends a launchctl command to the simulated tool. The status and texts come from the fixture,
    // so the machine's own services are not touched.
    auto run = [&](std::vector<std::string> arguments) {
        return fixture.answer(ShellCommand{"/bin/launchctl", std::move(arguments), {}});
    };
    EXPECT_EQ(run({"disable", "gui/501/x"}).status, 0);
    EXPECT_EQ(run({"enable", "gui/501/x"}).status, 0);
    // Each change is added as a line rather than rewriting the file, and the folder is created on
    // the first one.
    EXPECT_EQ(readFile(rig.home / ".daziru-fixture/performance-disabled.txt"), "x\n-x\n");
    // The two lines cancel out, so the list of disabled services is empty.
    EXPECT_EQ(run({"print-disabled", "gui/501"}).standardOutput, "disabled services = {\n\n}\n");
    // A call without a subcommand ends with the usage status 64.
    EXPECT_EQ(run({}).status, 64);
    EXPECT_EQ(run({"print", "gui/501/nothing"}).standardError, "Could not find service \"nothing\" in domain\n");
}

TEST(PerformanceFixture, ToolAnswersFollowTheSimulatedState) {
    // The word is matched with its case: in capitals it causes no timeout, and the listing from
    // the facts is returned below.
    PerformanceRig rig(Vars{{"DAZIRU_PERFORMANCE_UPDATES", "TIMEOUT"}});
    rig.facts(R"({"snapshots": ["a", "b", "c"], "freeMemoryBeforeMB": 1000.5, "updates": "listing"})");
    // Shared with the dry-run runner and the terminator further down, so that what the
    // administrator batch changes shows in the tools' later answers.
    auto fixture = std::make_shared<PerformanceFixture>(rig.home.str(), [](double) {});
    auto tool = [&](std::string path, std::vector<std::string> arguments = {}) {
        return fixture->answer(ShellCommand{std::move(path), std::move(arguments), {}});
    };
    EXPECT_EQ(tool("/usr/bin/mdutil").standardOutput, "/:\n\tIndexing enabled. \n");
    EXPECT_EQ(tool("/usr/bin/tmutil").standardOutput, "Snapshots for disk /:\na\nb\nc\n");
    // 1000.5 MB in pages of 16384 bytes is 1000.5 × 64 = 64032. The fraction of a megabyte must
    // survive the conversion.
    EXPECT_NE(tool("/usr/bin/vm_stat").standardOutput.find("Pages free:" + std::string(31, ' ') + "64032.\n"),
              std::string::npos);
    EXPECT_EQ(tool("/usr/sbin/softwareupdate").standardOutput, "listing");

    PerformanceDryRunPrivilegedRunner admin(fixture);
    // Both commands run in one batch and change the shared state: the index is being rebuilt
    // afterwards, and of the snapshots a, b and c only c is left.
    auto outcome =
        admin.runBatch({PrivilegedCommand::eraseSpotlightIndex("/"), PrivilegedCommand::thinLocalSnapshots("/", 1, 4)});
    EXPECT_EQ(outcome.kind, PrivilegedBatchOutcome::Kind::completed);
    EXPECT_EQ(tool("/usr/bin/mdutil").standardOutput, "/:\n\tIndexing enabled. Indexing in progress.\n");
    EXPECT_EQ(tool("/usr/bin/tmutil").standardOutput, "Snapshots for disk /:\nc\n");
    // The remaining snapshot is reported by diskutil too, as both tools answer from the same list.
    EXPECT_EQ(tool("/usr/sbin/diskutil", {"apfs"}).standardOutput,
              "+-- 0000\n|   Name:        c\n|   Purgeable:   Yes\n");
    // The same command with 9 in place of 4 is out of range, and the batch is rejected instead of
    // being completed with a failed command.
    EXPECT_EQ(admin.runBatch({PrivilegedCommand::thinLocalSnapshots("/", 1, 9)}).kind,
              PrivilegedBatchOutcome::Kind::rejected);

    // A service that is not running cannot be booted out, and the simulated tool answers with
    // status 3.
    EXPECT_EQ(tool("/bin/launchctl", {"bootout", "gui/1/x"}).status, 3);
    PerformanceDryRunTerminator terminator(fixture);
    // The test's real pid stands for the app itself. Quitting it must be refused as such.
    EXPECT_EQ(terminator.quit(static_cast<std::int32_t>(::getpid()), false), QuitOutcome::isSelf);
}

// A tool the facts make fail ends with their status and first line, run as the user or in the
// administrator batch; what it would have changed stays as it was.
TEST(PerformanceFixture, AToolTheFactsFailEndsWithItsStatusAndFirstLine) {
    PerformanceRig rig;
    // Failures are keyed by the tool's file name. The status is required and the first line
    // optional, as the last part of this test shows.
    rig.facts(R"({"failures": {"atsutil": {"status": 3, "firstLine": "database locked"},
                               "purge": {"status": 1}}})");
    auto fixture = std::make_shared<PerformanceFixture>(rig.home.str(), [](double) {});
    // The first line arrives on standard error with a line break added, and standard output stays
    // empty.
    EXPECT_EQ(fixture->answer(ShellCommand{"/usr/bin/atsutil", {"databases", "-removeUser"}, {}}),
              (CommandResult{3, "", "database locked\n", false}));
    EXPECT_TRUE(fixture->answer(ShellCommand{"/usr/bin/mdutil", {}, {}}).succeeded());
    PerformanceDryRunPrivilegedRunner admin(fixture);
    auto outcome = admin.runBatch({PrivilegedCommand::purgeMemory(), PrivilegedCommand::flushDirectoryServiceCache()});
    // A failing command does not end the batch: it counts as completed, holds one result for each
    // command in their order, and the second one still succeeds.
    ASSERT_EQ(outcome.kind, PrivilegedBatchOutcome::Kind::completed);
    ASSERT_EQ(outcome.results.size(), 2u);
    EXPECT_EQ(outcome.results[0], (CommandResult{1, "", "", false}));
    EXPECT_TRUE(outcome.results[1].succeeded());
    // The failed purge must not leave its mark, or later memory figures would show an effect that
    // never happened.
    EXPECT_FALSE(fixture->withState([](auto& state) { return state.purged; }));

    // Without a status this text does not fit, and the second fixture reports it. The first facts
    // were readable, so one line is expected in all.
    rig.facts(R"({"failures": {"atsutil": {"firstLine": "no status"}}})");
    PerformanceFixture unreadable(rig.home.str(), [](double) {});
    EXPECT_EQ(rig.lines("performance: fixture facts unreadable (").size(), 1u);
}

TEST(CachingProcessSource, RemembersAnswersAndEmptiesWhenFull) {
    // Counts how often the real source is asked. Pid 1 has no app, which allows the test to see
    // whether an empty answer is remembered as well.
    struct Counting : ProcessSampleSource {
        int asked = 0;
        std::vector<std::int32_t> listPIDs() override { return {}; }
        std::optional<daziru::maintenance::ProcessSample> sample(std::int32_t) override { return std::nullopt; }
        std::optional<RunningAppInfo> appInfo(std::int32_t pid, const std::optional<std::string>&) override {
            ++asked;
            if (pid == 1) return std::nullopt;
            return RunningAppInfo{};
        }
    };
    auto base = std::make_shared<Counting>();
    CachingProcessSource source(base);
    EXPECT_FALSE(source.appInfo(1, std::nullopt));
    EXPECT_FALSE(source.appInfo(1, std::nullopt));
    // Two questions reached the source once: an answer of no app is kept like any other, so
    // processes without an app are not looked up again and again.
    EXPECT_EQ(base->asked, 1);
    EXPECT_TRUE(source.appInfo(2, "/bin/x"));
    EXPECT_TRUE(source.appInfo(2, "/bin/x"));
    EXPECT_EQ(base->asked, 2);
    // Fills the cache until it holds one entry more than its maximum. With pids 1 and 2 already in
    // it, the loop ends after pid 6001.
    for (int pid = 3; source.cachedEntries() <= CachingProcessSource::maximumEntries; ++pid) source.appInfo(pid, "/p");
    EXPECT_EQ(source.cachedEntries(), 6001u);
    // The next unknown pid finds the cache over its limit, which empties it as a whole before the
    // new answer is stored. That leaves exactly one entry.
    source.appInfo(-5, "/new");
    EXPECT_EQ(source.cachedEntries(), 1u);
}

TEST(PerformanceEnvironment, LiveWiringReadsThisMachine) {
    // Keeps the test's home apart from the user's, while the environment below still reads the
    // machine's real figures.
    LiveHome home;
    auto environment = PerformanceEnvironment::live();
    EXPECT_FALSE(environment.fixture);
    EXPECT_FALSE(environment.backgroundItemsNeedPassword);
    // The list of the environment holds tasks this system cannot have as well; leaving those out
    // is up to the model.
    EXPECT_EQ(environment.tasks.size(), 7u);
    auto health = environment.readHealth();
    ASSERT_TRUE(health.disk);
    EXPECT_GT(health.disk->totalBytes, 0);
    EXPECT_TRUE(health.memoryUsedBytes);
    EXPECT_GT(health.physicalMemoryBytes, 0u);
    auto scan = PerformanceModel::launchRows(environment, true, std::nullopt);
    EXPECT_FALSE(scan.loginRead); // no background task registry here
    // The check asks the machine's real tool, so it is made only where apt exists, and it may take
    // up to 90 seconds.
    if (fs::exists("/usr/bin/apt")) {
        auto updates = PendingUpdatesChecker(*environment.runner).check(std::chrono::seconds(90));
        EXPECT_EQ(updates.kind, PendingUpdatesResult::Kind::updates);
    }
}

// A home in the Linux layout lists the machine-wide autostart entries and units of its own
// stand-ins for /etc and /usr beside the user's, finds their programs among the stand-in's own
// programs, and its processes and health figures are the fixture's: nothing of the machine the
// test runs on shows.
TEST(PerformanceEnvironment, ALinuxLayoutHomeReadsNothingOfTheMachine) {
    FixtureHome home;
    home.writeFile(".daziru-fixture/layout", "linux");
    // Everything that stands for /etc, /usr and /var lies below this folder, so an expected path
    // starting with it proves that the machine's own folders were not used.
    const std::string system = home.str() + "/.daziru-fixture/system";
    home.writeFile(".daziru-fixture/system/etc/xdg/autostart/sample-applet.desktop",
                   "[Desktop Entry]\nType=Application\nName=Applet\nExec=/usr/bin/sample-applet\n");
    home.writeFile(".daziru-fixture/system/usr/lib/systemd/user/sample-agent.service",
                   "[Service]\nExecStart=/usr/bin/sample-agent\n[Install]\nWantedBy=default.target\n");
    home.writeFile(".config/autostart/syncer.desktop", "[Desktop Entry]\nType=Application\nName=Syncer\nExec=syncer\n");
    // A bare name this machine surely has on its PATH, but the stand-in has not.
    home.writeFile(".config/systemd/user/shell.service", "[Service]\nExecStart=sh -c true\n");
    for (const char* program : {"usr/bin/sample-applet", "usr/bin/syncer"}) {
        auto file = home.writeFile(std::string(".daziru-fixture/system/") + program, "#!/bin/sh\n");
        fs::permissions(file, fs::perms::owner_all);
    }
    TestScheduler scheduler;
    auto environment = PerformanceEnvironment::make(scheduler);
    std::set<std::string> files;
    std::map<std::string, std::pair<std::string, bool>> programs; // label: path, missing
    for (const auto& row : PerformanceModel::launchRows(environment, false, std::nullopt).rows) {
        // A row without an item has no file behind it and nothing to compare here.
        if (!row.item) continue;
        files.insert(row.item->plistURL);
        programs[row.item->label] = {row.item->programPath.value_or(""),
                                     std::ranges::find(row.item->issues, LaunchItemIssue::missingProgram) !=
                                         row.item->issues.end()};
    }
    EXPECT_EQ(files, (std::set<std::string>{system + "/etc/xdg/autostart/sample-applet.desktop",
                                            system + "/usr/lib/systemd/user/sample-agent.service",
                                            home.str() + "/.config/autostart/syncer.desktop",
                                            home.str() + "/.config/systemd/user/shell.service"}));
    EXPECT_EQ(programs, (std::map<std::string, std::pair<std::string, bool>>{
                            {"sample-applet", {system + "/usr/bin/sample-applet", false}},
                            {"sample-agent.service", {system + "/usr/bin/sample-agent", true}},
                            {"syncer", {system + "/usr/bin/syncer", false}},
                            {"shell.service", {"sh", true}},
                        }));
    EXPECT_EQ(environment.dpkgDatabase, system + "/var/lib/dpkg");
    EXPECT_TRUE(environment.processSource->listPIDs().empty());
    // 16 GiB is the fixture's figure, given although the home has no facts file.
    EXPECT_EQ(environment.readHealth().physicalMemoryBytes, 16ull << 30);
}

TEST(PerformanceModel, FullCareCountsTheIssuesAndReviewsTheHealth) {
    PerformanceRig rig;
    // 1 of 100 GB free and one pending update are the two findings.
    rig.facts(R"({"health": {"diskTotalGB": 100, "diskAvailableGB": 1},
                  "updates": "* Label: A\n\tTitle: A, Version: 1,\n"})");
    auto model = rig.make();
    // Before anything has been read there are no issues, so the text says that all is good.
    EXPECT_EQ(model->fullCareValueText(), "All good");
    std::optional<FullCareFinding> finding;
    model->fullCareScan([&](FullCareFinding found) { finding = found; });
    // The finding is handed over only after the updates check too, or the count would be 1 instead
    // of 2.
    ASSERT_TRUE(rig.runUntil([&] { return finding.has_value(); }));
    EXPECT_EQ(*finding, FullCareFinding::count(2));
    EXPECT_TRUE(contains(rig.lines(), "performance: full care: 2 things to look at (disk, updates)"));
    // With issues present there is no such text any more, as the finding speaks for itself.
    EXPECT_FALSE(model->fullCareValueText());
    model->fullCareReview();
    EXPECT_EQ(model->section(), PerformanceSection::health);
    int changes = rig.changes;
    // The health section is already open, so a second review must not signal a change.
    model->fullCareReview();
    EXPECT_EQ(rig.changes, changes);
    // Opening the section from a review makes no tick, unlike a change made through show().
    EXPECT_EQ(rig.ticks, 0);
}
