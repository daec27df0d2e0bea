// ScriptedRun: the Performance screen's scripted run.
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Frame/ScriptedRun.h"
#include "VuzavoVuzeraz/Performance/PerformanceModel.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <QObject>

namespace vuzavo {

namespace {

// Applies scripted choices to a PerformanceModel when it reports a load, then plays a list of
// actions in order. performanceLoaded sets the selection, filter and search, starts the repeating
// rescans and schedules the first action. performanceAct plays one action and schedules the next
// index, so the list advances through a chain of timers. The rescans run on their own timer
// alongside that chain, and a launch item action waits while one is in progress.
constexpr double rescanInterval = 2.0;
constexpr double actionInterval = 1.5;
constexpr double confirmDelay = 0.6;

} // namespace

struct ScriptedRun::Performance {
    PerformanceModel& model;
    PerformanceHooks hooks;
};

void ScriptedRun::drive(PerformanceModel& model, PerformanceHooks hooks) {
    // The handler keeps a reference to the record itself, not to the vector's slot, so it stays
    // valid when performance_ grows.
    auto& run = *performance_.emplace_back(std::make_shared<Performance>(Performance{model, std::move(hooks)}));
    connections_.push_back(
        QObject::connect(&model, &PerformanceModel::loaded, [this, &run] { performanceLoaded(run); }));
}

void ScriptedRun::performanceLoaded(Performance& run) {
    PerformanceModel& model = run.model;
    const PerformanceHooks& hooks = run.hooks;
    if (hooks.selectAll) model.selectAll(true);
    for (auto id : hooks.select) {
        const auto* row = model.row(id);
        // After selectAll a task may already be selected, and toggling it would deselect it. Ids
        // without a row are skipped.
        if (row && !model.selectedTasks().contains(id)) model.toggle(*row);
    }
    if (hooks.filter) model.setLaunchFilter(*hooks.filter);
    if (hooks.search) model.setLaunchSearch(*hooks.search);
    if (hooks.loginItems) model.revealLoginItems();
    if (hooks.rescans > 0) {
        // Counts ticks, not completed rescans: a tick that finds a scan running starts none but
        // still uses one up. With 3, the callback returns true, true, then false, which ends the
        // repetition.
        auto remaining = std::make_shared<std::int64_t>(hooks.rescans);
        tasks_.every(rescanInterval, [&model, remaining] {
            daziru::platform::logLine("perf", "rescan");
            if (!model.isScanningLaunch()) model.rescanLaunchItems();
            return --*remaining > 0;
        });
    }
    if (hooks.actions.empty()) return;
    if (!Sandbox::isFixture()) {
        PerformanceModel::log("test actions refused: no fixture home");
        return;
    }
    tasks_.after(actionInterval, [this, &run] { performanceAct(run, 0); });
}

void ScriptedRun::performanceAct(Performance& run, std::size_t index) {
    if (index >= run.hooks.actions.size()) return;
    PerformanceModel& model = run.model;
    const PerformanceHooks::Action& action = run.hooks.actions[index];
    // Looked up afresh on every call, so a retry sees the row as it is after a rescan. The first
    // row with the label wins.
    std::optional<PerformanceLaunchRow> row;
    for (const auto& candidate : model.launchRowList()) {
        if (candidate.label == action.argument) {
            row = candidate;
            break;
        }
    }
    std::optional<PerformanceConsumer> consumer;
    for (const auto* list : {&model.topCPU(), &model.topMemory()}) {
        for (const auto& candidate : *list) {
            // The CPU list comes first, so a name found in both lists is taken from there.
            if (!consumer && candidate.name == action.argument) consumer = candidate;
        }
    }
    const std::string& verb = action.verb;
    // A launch item still being switched or re-read waits, as it would for a user's click.
    const bool onRow = verb == "disable" || verb == "enable" || verb == "removeAsk" || verb == "remove";
    if (onRow && (model.isScanningLaunch() || (row && model.busyLaunch().contains(row->id)))) {
        // Retries the same index, which holds back the later actions and keeps their order. The
        // log line comes after this check, so a waiting action is logged once, when it starts.
        tasks_.after(0.1, [this, &run, index] { performanceAct(run, index); });
        return;
    }
    PerformanceModel::log("test action " + action.entry);

    double extra = 0;
    // Records the delay in extra as well as scheduling the confirmation. The timer holds the
    // member pointer by value because it fires after this call has returned.
    auto confirmLater = [&](void (PerformanceModel::*confirm)()) {
        extra = confirmDelay;
        tasks_.after(confirmDelay, [&model, confirm] { (model.*confirm)(); });
    };
    if (verb == "confirm") {
        model.requestRun();
    } else if (verb == "run") {
        model.requestRun();
        confirmLater(&PerformanceModel::confirmRun);
    } else if (verb == "disable" || verb == "enable") {
        if (row) model.setEnabled(*row, verb == "enable");
    } else if (verb == "removeAsk") {
        if (row) model.requestRemoval(*row);
    } else if (verb == "remove") {
        if (row) model.requestRemoval(*row);
        confirmLater(&PerformanceModel::confirmRemoval);
    } else if (verb == "quitAsk") {
        if (consumer) model.requestQuit(*consumer);
    } else if (verb == "quit") {
        if (consumer) model.requestQuit(*consumer);
        confirmLater(&PerformanceModel::confirmQuit);
    } else if (verb == "pause") {
        model.togglePause();
    }
    // Counts from the confirmation when there is one: after "run" the confirmation comes at 0.6 s
    // and the next action at 2.1 s. An action whose target was not found still takes its turn.
    tasks_.after(extra + actionInterval, [this, &run, index] { performanceAct(run, index + 1); });
}

} // namespace vuzavo
