/*
 * Runs the maintenance engine against scripted runners and checks the order it keeps and the
 * status it gives each task. The engine measures the available tasks, collects the administrator
 * steps of all of them into one batch, hands that to the privileged runner, and only then runs
 * user steps and measures again. Batch results return to the tasks by position. If the batch is
 * cancelled or does not run, the tasks with administrator steps stop there, while tasks with user
 * steps alone still finish. The scripted runners record what they were asked to do, and most
 * checks read those records.
 */
#include "DaziruMaintenance/LinuxMaintenanceTasks.h"
#include "DaziruMaintenance/MaintenanceCatalog.h"
#include "DaziruMaintenance/MaintenanceEngine.h"
#include "tests/DaziruMaintenance/FakeRunners.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

using namespace daziru::maintenance;
using namespace daziru::maintenance::test;

namespace {

// The macOS tools answering as on a machine with one snapshot and an enabled index.
CommandResult machine(const ShellCommand& command) {
    if (command.executable == "/usr/bin/vm_stat")
        return resultWith(
            0,
            "(page size of 4096 bytes)\nPages free: 1.\nPages active: 2.\nPages inactive: 3.\nPages wired down: 4.\n");
    if (command.executable == "/usr/bin/mdutil") return resultWith(0, "/:\n\tIndexing enabled.\n");
    if (command.executable == "/usr/bin/tmutil")
        return resultWith(0, "com.apple.TimeMachine.2024-05-01-101500.local\n");
    // diskutil also lists snapshots here, with "apfs" as its first argument; that call falls
    // through to the empty success below.
    if (command.executable == "/usr/sbin/diskutil" && command.arguments.front() == "verifyVolume")
        return resultWith(0, "The volume appears to be OK.\n");
    // Any other tool succeeds silently, so a task fails only when a test makes it fail.
    return resultWith(0);
}

// The catalogue's own font task has no administrator step. Passing true swaps in one that has,
// which gives the batch a command from a task that also has a user step.
MaintenanceTaskList catalogue(bool systemFontCaches = false) {
    auto tasks = MaintenanceCatalog::allTasks();
    tasks[5] = std::make_shared<ClearFontCachesTask>(systemFontCaches, std::nullopt);
    return tasks;
}

// Gives exactly one result for each command, since a shorter list would fail the tasks at its end.
PrivilegedBatchOutcome allSucceed(const std::vector<PrivilegedCommand>& commands) {
    return PrivilegedBatchOutcome::completed(std::vector<CommandResult>(commands.size(), resultWith(0, "ok")));
}

// Leaves a trace wherever the engine might wrongly use it: measuring it runs /bin/measured, and
// its step would put a second purgeMemory in the batch.
class Unavailable final : public MaintenanceTask {
public:
    MaintenanceTaskID id() const override { return MaintenanceTaskID::flushDNSCache; }
    bool requiresAdmin() const override { return true; }
    MaintenanceEffect effect() const override { return MaintenanceEffect::refreshesNameResolution; }
    bool restartRecommended() const override { return false; }
    bool isAvailable() const override { return false; }
    std::optional<MaintenanceMetric> measure(CommandRunner& runner) const override {
        runner.run({"/bin/measured", {}, std::nullopt});
        return std::nullopt;
    }
    std::vector<MaintenanceStep> steps(const std::optional<MaintenanceMetric>&) const override {
        return {MaintenanceStep::admin(PrivilegedCommand::purgeMemory())};
    }
};

} // namespace

TEST(MaintenanceEngine, EmptyListAndUserOnlyRunsNeverPrompt) {
    ScriptedRunner runner(machine);
    ScriptedPrivilegedRunner privileged(allSucceed);
    MaintenanceEngine engine(runner, privileged);
    EXPECT_TRUE(engine.run({}).empty());
    EXPECT_TRUE(runner.calls.empty());

    // Neither of these tasks has an administrator step, so the privileged runner must not be
    // called at all, not even with an empty batch.
    auto results = engine.run({catalogue()[4], catalogue()[6]});
    EXPECT_TRUE(privileged.batches.empty());
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].status, MaintenanceStatus::succeeded);
    ASSERT_TRUE(results[1].after);
    // The after value of the disk check is the line that the scripted verifyVolume call printed.
    EXPECT_EQ(std::get<DiskVerificationReport>(*results[1].after).summary, "The volume appears to be OK.");
}

TEST(MaintenanceEngine, OneBatchInTaskOrderBeforeAnyUserStep) {
    ScriptedRunner runner(machine);
    // The callback runs at the moment of the prompt, which is the only point where the runner's
    // record shows what came before it.
    ScriptedPrivilegedRunner privileged([&](const std::vector<PrivilegedCommand>& commands) {
        // Every measurement is taken before the prompt; no user step has run yet.
        EXPECT_EQ(runner.lines(), (std::vector<std::string>{"/usr/bin/vm_stat", "/usr/bin/mdutil -s /",
                                                            "/usr/bin/tmutil listlocalsnapshots /",
                                                            "/usr/sbin/diskutil apfs listSnapshots /"}));
        auto results = std::vector<CommandResult>(commands.size(), resultWith(0));
        // Position 3 is the Spotlight command because the DNS task fills 0 and 1 and the memory
        // task fills 2.
        results[3].status = 1; // the Spotlight erase fails
        return PrivilegedBatchOutcome::completed(results);
    });
    auto results = MaintenanceEngine(runner, privileged).run(catalogue(true));
    ASSERT_EQ(privileged.batches.size(), 1u);
    // The commands follow task order: two for DNS, then one each for memory, Spotlight, snapshots
    // and fonts, six in all. Tasks 4 and 6 add none.
    EXPECT_EQ(privileged.batches[0],
              (std::vector{PrivilegedCommand::flushDirectoryServiceCache(), PrivilegedCommand::reloadMDNSResponder(),
                           PrivilegedCommand::purgeMemory(), PrivilegedCommand::eraseSpotlightIndex("/"),
                           PrivilegedCommand::thinLocalSnapshots("/", 1125899906842624, 4),
                           PrivilegedCommand::removeSystemFontCaches()}));
    ASSERT_EQ(results.size(), 7u);
    std::vector<MaintenanceStatus> statuses;
    for (const auto& result : results) statuses.push_back(result.status);
    using S = MaintenanceStatus;
    // Only the task that owns the failed command fails; the commands after it keep their own
    // results.
    EXPECT_EQ(statuses, (std::vector{S::succeeded, S::succeeded, S::failed, S::succeeded, S::succeeded, S::succeeded,
                                     S::succeeded}));
    EXPECT_EQ(results[0].outcomes.size(), 2u);
    EXPECT_EQ(results[2].outcomes.front().result.status, 1);
    // A restart is recommended for the font task alone, even though six of the seven tasks
    // succeeded.
    EXPECT_TRUE(results[5].restartRecommended);
    for (std::size_t i = 0; i < 7; ++i) {
        if (i != 5) {
            EXPECT_FALSE(results[i].restartRecommended);
        }
    }
    // The font task ran its user step first in its outcomes, then took its batch result.
    ASSERT_EQ(results[5].outcomes.size(), 2u);
    EXPECT_FALSE(results[5].outcomes[0].step.isAdmin());
    EXPECT_TRUE(results[5].outcomes[1].step.isAdmin());
    // The memory task measured again after the batch.
    EXPECT_TRUE(results[1].after);
}

TEST(MaintenanceEngine, CancelledPromptOverAllSevenTasks) {
    ScriptedRunner runner(machine);
    ScriptedPrivilegedRunner privileged(
        [](const std::vector<PrivilegedCommand>&) { return PrivilegedBatchOutcome::cancelled(); });
    auto results = MaintenanceEngine(runner, privileged).run(catalogue(true));
    using S = MaintenanceStatus;
    std::vector<S> statuses;
    for (const auto& result : results) statuses.push_back(result.status);
    // Tasks 4 and 6 needed no prompt and still succeed. The font task is cancelled as a whole
    // although one of its two steps needs no administrator.
    EXPECT_EQ(statuses, (std::vector{S::cancelled, S::cancelled, S::cancelled, S::cancelled, S::succeeded, S::cancelled,
                                     S::succeeded}));
    for (auto i : {0, 1, 2, 3, 5}) {
        EXPECT_FALSE(results[i].after) << i;
        EXPECT_TRUE(results[i].outcomes.empty()) << i;
    }
    // The before value was taken ahead of the prompt, so it survives the cancel.
    EXPECT_TRUE(results[1].before);
    // Neither the font task's user step nor any after-measurement of a cancelled task ran.
    auto ran = runner.lines();
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "/usr/bin/atsutil databases -removeUser"), 0);
    // The single vm_stat call is the measurement before the prompt; a second one would mean that
    // the cancelled task was measured again.
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "/usr/bin/vm_stat"), 1);
}

TEST(MaintenanceEngine, BatchThatDidNotRunOrWasRejectedIsNotAuthorized) {
    // One batch was started and failed, the other was refused because a command did not validate.
    // In both cases no command ran, so the task ends the same way: not authorized, with a before
    // value but no after value.
    for (auto outcome :
         {PrivilegedBatchOutcome::failed(resultWith(1, "", "no")),
          PrivilegedBatchOutcome::rejected({PrivilegedCommand::ValidationError::Kind::invalidVolume, "/x", 0})}) {
        ScriptedRunner runner(machine);
        ScriptedPrivilegedRunner privileged([&](const std::vector<PrivilegedCommand>&) { return outcome; });
        auto results = MaintenanceEngine(runner, privileged).run({catalogue()[1], catalogue()[4]});
        EXPECT_EQ(results[0].status, MaintenanceStatus::notAuthorized);
        EXPECT_TRUE(results[0].before);
        EXPECT_FALSE(results[0].after);
        // The user-only task next to it does not depend on the batch and still runs.
        EXPECT_EQ(results[1].status, MaintenanceStatus::succeeded);
    }
}

// The batch exited 0 so its commands ran as root, but its markers did not match: the tasks
// are failed, not "not authorized", and still run their user steps and measure again.
TEST(MaintenanceEngine, BatchThatRanWithUnmatchedMarkersFailsItsTasks) {
    ScriptedRunner runner(machine);
    ScriptedPrivilegedRunner privileged([](const std::vector<PrivilegedCommand>&) {
        // The second argument says that the commands did run. Without it, as in the test above,
        // the same kind of outcome counts as not authorized.
        return PrivilegedBatchOutcome::failed(resultWith(0, "garbled"), true);
    });
    auto results = MaintenanceEngine(runner, privileged)
                       .run({catalogue()[1], std::make_shared<ClearFontCachesTask>(true, std::nullopt)});
    for (const auto& result : results) {
        EXPECT_EQ(result.status, MaintenanceStatus::failed);
        // The font task recommends a restart when it succeeds, but not when it fails.
        EXPECT_FALSE(result.restartRecommended);
    }
    EXPECT_TRUE(results[0].before);
    EXPECT_TRUE(results[0].after);
    ASSERT_EQ(results[1].outcomes.size(), 2u);
    // Output that cannot be split by its markers belongs to no particular command, so the
    // administrator step gets the placeholder status -1 with no text.
    EXPECT_EQ(results[1].outcomes[1].result, resultWith(-1));
    auto ran = runner.lines();
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "/usr/bin/atsutil databases -removeUser"), 1);
}

TEST(MaintenanceEngine, ShortResultListLeavesTrailingStepsWithMinusOne) {
    ScriptedRunner runner(machine);
    ScriptedPrivilegedRunner privileged([](const std::vector<PrivilegedCommand>&) {
        // The batch holds three commands, two for DNS and one for memory, but only two results
        // come back. DNS takes both and succeeds; the memory task is left with -1 and fails.
        return PrivilegedBatchOutcome::completed({resultWith(0), resultWith(0)});
    });
    auto results = MaintenanceEngine(runner, privileged).run({catalogue()[0], catalogue()[1]});
    EXPECT_EQ(results[0].status, MaintenanceStatus::succeeded);
    EXPECT_EQ(results[1].status, MaintenanceStatus::failed);
    EXPECT_EQ(results[1].outcomes.front().result, resultWith(-1));
}

TEST(MaintenanceEngine, NothingToDoRepeatsTheMeasurement) {
    ScriptedRunner runner([](const ShellCommand& command) {
        // The listing has its heading but no snapshot, so the measurement succeeds with an empty
        // list and the task produces no steps.
        if (command.executable == "/usr/bin/tmutil") return resultWith(0, "Snapshots for disk /:\n");
        return resultWith(0);
    });
    ScriptedPrivilegedRunner privileged(allSucceed);
    auto results = MaintenanceEngine(runner, privileged).run({catalogue()[3]});
    EXPECT_EQ(results[0].status, MaintenanceStatus::nothingToDo);
    EXPECT_TRUE(results[0].before);
    // Since nothing ran, the after value equals the before value instead of being left empty, and
    // the user is not prompted.
    EXPECT_EQ(results[0].after, results[0].before);
    EXPECT_TRUE(privileged.batches.empty());
}

TEST(MaintenanceEngine, UnavailableTaskIsNeitherMeasuredBatchedNorRun) {
    ScriptedRunner runner(machine);
    ScriptedPrivilegedRunner privileged(allSucceed);
    auto results = MaintenanceEngine(runner, privileged).run({std::make_shared<Unavailable>(), catalogue()[1]});
    // The result carries only the id and the failed status: no outcomes, no measurements and no
    // restart advice.
    EXPECT_EQ(results[0], (MaintenanceResult{MaintenanceTaskID::flushDNSCache, MaintenanceStatus::failed}));
    for (const auto& line : runner.lines()) EXPECT_NE(line, "/bin/measured");
    ASSERT_EQ(privileged.batches.size(), 1u);
    // Exactly one purgeMemory, the one from the memory task; the unavailable task would have added
    // another.
    EXPECT_EQ(privileged.batches[0], std::vector{PrivilegedCommand::purgeMemory()});
    EXPECT_EQ(results[1].status, MaintenanceStatus::succeeded);
}

TEST(MaintenanceEngine, SingleTaskConvenience) {
    ScriptedRunner runner(machine);
    auto result = runTask(*catalogue()[4], runner);
    EXPECT_EQ(result.status, MaintenanceStatus::succeeded);
    EXPECT_EQ(runner.calls.size(), 1u); // lsregister only: no prompt tool for a task without administrator steps

    ScriptedRunner prompting([](const ShellCommand& command) {
        // pkexec exits with 126 when the user dismisses its dialog, and this must count as
        // cancelled, not failed. Given only a command runner, runTask sends the prompt tool
        // through that same runner, which is why the script can answer for it.
        return command.executable == "/usr/bin/pkexec" ? resultWith(126) : resultWith(0);
    });
    EXPECT_EQ(runTask(LinuxFlushDNSCacheTask(true), prompting).status, MaintenanceStatus::cancelled);
}
