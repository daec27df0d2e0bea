#pragma once

#include "DaziruMaintenance/CommandRunner.h"
#include "DaziruMaintenance/MaintenanceTask.h"
#include "DaziruMaintenance/PrivilegedRunner.h"

#include <optional>
#include <string>
#include <vector>

namespace daziru::maintenance {

// Runs an ordered list of tasks with at most one administrator prompt: every task is measured
// and planned first, all administrator steps of all tasks go to the privileged runner as one
// batch, then each task's steps run in order (its administrator steps taking their batch
// results), and each task is measured again. Synchronous; one tool at a time.
class MaintenanceEngine {
public:
    MaintenanceEngine(CommandRunner& runner, PrivilegedRunner& privileged) : runner_(runner), privileged_(privileged) {}

    // Exactly one result per task, in the order given; never throws. An unavailable task is
    // `failed` without being measured, batched or run. When the batch is cancelled, the tasks
    // with an administrator step are `cancelled`; when it did not run or was rejected, they
    // are `notAuthorized`; in both cases none of their steps runs. A batch that ran as root
    // but whose output did not match its commands leaves every administrator step with the
    // placeholder result (status -1), so those tasks end `failed` after their user steps and
    // after-measurement.
    std::vector<MaintenanceResult> run(const MaintenanceTaskList& tasks);

private:
    CommandRunner& runner_;
    PrivilegedRunner& privileged_;
};

// Why a failed task failed: its first step that did not succeed, with the command line it ran
// (an administrator step's line as `table` gives it). None when no step failed, as for a task
// that was unavailable here and so never ran.
struct MaintenanceFailure {
    std::string command;
    CommandResult result;
    bool operator==(const MaintenanceFailure&) const = default;

    // The first line with text of standard error, else of standard output, trimmed; empty
    // when the tool printed nothing.
    std::string firstOutputLine() const;
    // One plain English line for the log: what ran and how it ended.
    std::string describe() const;
};
std::optional<MaintenanceFailure> firstFailure(const MaintenanceResult& result, CommandTable table);

// One task through the engine with the given runners.
MaintenanceResult runTask(const MaintenanceTask& task, CommandRunner& runner, PrivilegedRunner& privileged);
// The same with the live administrator prompt of this system (pkexec) over the runner.
MaintenanceResult runTask(const MaintenanceTask& task, CommandRunner& runner);

} // namespace daziru::maintenance
