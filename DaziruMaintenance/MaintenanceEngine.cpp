/*
 * Takes a task list through planning, one privileged batch and execution, then offers helpers that
 * explain a failure or run a single task. The passes are tied together by position: readings and
 * plans share the task index, while the batch results form one flat list without labels. The last
 * pass must therefore visit administrator steps in exactly the order in which the second pass
 * collected them.
 */
#include "DaziruMaintenance/MaintenanceEngine.h"

#include <memory>
#include <string_view>

namespace daziru::maintenance {

namespace {

// Judges the actual plan and not requiresAdmin(), so a task that planned just user commands still
// runs after a cancelled prompt.
bool hasAdminStep(const std::vector<MaintenanceStep>& steps) {
    for (const auto& step : steps)
        if (step.isAdmin()) return true;
    return false;
}

// A task object that is only borrowed for one run.
std::shared_ptr<const MaintenanceTask> borrowed(const MaintenanceTask& task) {
    // The aliasing constructor with an empty owner gives a pointer that deletes nothing, so the
    // task must outlive the run.
    return std::shared_ptr<const MaintenanceTask>(std::shared_ptr<const MaintenanceTask>(), &task);
}

} // namespace

std::vector<MaintenanceResult> MaintenanceEngine::run(const MaintenanceTaskList& tasks) {
    // 1. Measure and plan, one task after the other.
    std::vector<std::optional<MaintenanceMetric>> before(tasks.size());
    std::vector<std::vector<MaintenanceStep>> plans(tasks.size());
    // Every reading is taken before any step runs, so a later task's before value does not show
    // what an earlier task changed.
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        if (!tasks[i]->isAvailable()) continue;
        before[i] = tasks[i]->measure(runner_);
        plans[i] = tasks[i]->steps(before[i]);
    }

    // 2. One batch of every administrator command, tasks in order, steps in order.
    std::vector<PrivilegedCommand> commands;
    // Two administrator steps in the first task and one in the second become batch entries 0, 1
    // and 2; the second task's result is then found at index 2.
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        if (!tasks[i]->isAvailable()) continue;
        for (const auto& step : plans[i])
            if (auto command = step.adminCommand()) commands.push_back(*command);
    }

    // The notAuthorized default serves both a rejected batch and one that did not run, so
    // cancellation alone has to replace it.
    bool usable = true;
    MaintenanceStatus imposed = MaintenanceStatus::notAuthorized;
    std::vector<CommandResult> adminResults;
    // With no administrator command in the plans the privileged runner is not called and no prompt
    // appears.
    if (!commands.empty()) {
        auto outcome = privileged_.runBatch(commands);
        switch (outcome.kind) {
        case PrivilegedBatchOutcome::Kind::completed:
            adminResults = std::move(outcome.results);
            break;
        case PrivilegedBatchOutcome::Kind::cancelled:
            usable = false;
            imposed = MaintenanceStatus::cancelled;
            break;
        case PrivilegedBatchOutcome::Kind::failed:
            // The commands ran as root when the tool exited 0: the machine has changed, so the
            // tasks go on with unknown administrator results rather than claiming nothing ran.
            usable = outcome.batchRan;
            break;
        case PrivilegedBatchOutcome::Kind::rejected:
            usable = false;
            break;
        }
    }

    // 3. Results, task by task; the cursor walks the administrator results in batch order.
    std::size_t cursor = 0;
    std::vector<MaintenanceResult> results;
    results.reserve(tasks.size());
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const auto& task = *tasks[i];
        MaintenanceResult result;
        result.id = task.id();
        // Skipping leaves the cursor alone, which fits because the batch holds nothing for this
        // task. isAvailable() must give the same answer throughout a run, or later tasks would
        // take the wrong results.
        if (!task.isAvailable()) {
            result.status = MaintenanceStatus::failed;
            results.push_back(std::move(result));
            continue;
        }
        result.before = before[i];
        // Nothing was changed, so the first reading also serves as the after value without a
        // second measurement.
        if (plans[i].empty()) {
            result.status = MaintenanceStatus::nothingToDo;
            result.after = before[i];
            results.push_back(std::move(result));
            continue;
        }
        if (!usable && hasAdminStep(plans[i])) {
            result.status = imposed;
            results.push_back(std::move(result));
            continue;
        }
        bool allSucceeded = true;
        // A failed step does not end the loop; later steps still run, and outcomes match the plan
        // index for index.
        for (const auto& step : plans[i]) {
            CommandResult stepResult;
            // Administrator commands have already run in the batch, thus before any user step,
            // even one listed earlier in the plan.
            if (auto command = step.userCommand()) {
                stepResult = runner_.run(*command);
            } else {
                if (cursor < adminResults.size())
                    stepResult = adminResults[cursor];
                else
                    stepResult = CommandResult{-1, {}, {}, false};
                // Advances for a missing result too, keeping the cursor level with the batch.
                ++cursor;
            }
            if (stepResult.status != 0 || stepResult.timedOut) allSucceeded = false;
            result.outcomes.push_back(StepOutcome{step, std::move(stepResult)});
        }
        result.after = task.afterMetric(result.outcomes, runner_);
        result.status = allSucceeded ? MaintenanceStatus::succeeded : MaintenanceStatus::failed;
        result.restartRecommended = allSucceeded && task.restartRecommended();
        results.push_back(std::move(result));
    }
    return results;
}

std::string MaintenanceFailure::firstOutputLine() const {
    for (const std::string* stream : {&result.standardError, &result.standardOutput}) {
        std::string_view rest = *stream;
        while (!rest.empty()) {
            const auto end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            // The last line has no newline, so the rest is emptied explicitly: npos + 1 wraps to 0
            // and would read the same text forever.
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            const auto first = line.find_first_not_of(" \t\r");
            if (first == std::string_view::npos) continue;
            line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
            return std::string(line);
        }
    }
    return {};
}

std::string MaintenanceFailure::describe() const {
    std::string text = command;
    // The timeout is tested first because its status says little. Status -1 is the engine's
    // placeholder; status 2 with the line "No such disk" gives "<command> exited with status 2: No
    // such disk".
    if (result.timedOut) {
        text += " timed out";
    } else if (result.status == -1) {
        text += " gave no result";
    } else {
        text += " exited with status " + std::to_string(result.status);
    }
    if (std::string line = firstOutputLine(); !line.empty()) text += ": " + line;
    return text;
}

std::optional<MaintenanceFailure> firstFailure(const MaintenanceResult& result, CommandTable table) {
    for (const StepOutcome& outcome : result.outcomes) {
        if (outcome.result.succeeded()) continue;
        std::string command;
        if (const ShellCommand* user = outcome.step.userCommand()) {
            command = user->shellLine();
        } else if (const PrivilegedCommand* admin = outcome.step.adminCommand()) {
            auto line = admin->validatedCommand(table);
            // When the table yields no line for the command, a general phrase stands in, so the
            // failure is still reported.
            command = line ? line->shellLine() : std::string("administrator command");
        }
        return MaintenanceFailure{std::move(command), outcome.result};
    }
    return std::nullopt;
}

MaintenanceResult runTask(const MaintenanceTask& task, CommandRunner& runner, PrivilegedRunner& privileged) {
    return MaintenanceEngine(runner, privileged).run({borrowed(task)}).front();
}

MaintenanceResult runTask(const MaintenanceTask& task, CommandRunner& runner) {
    PkexecPrivilegedRunner privileged(runner);
    return runTask(task, runner, privileged);
}

} // namespace daziru::maintenance
