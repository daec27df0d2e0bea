// ScriptedRun: the Protection screen's scripted run.
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Frame/ScriptedRun.h"
#include "VuzavoVuzeraz/Protection/ProtectionModel.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <QObject>

#include <cmath>

namespace vuzavo {

// Plays scripted choices on a ProtectionModel after the first spoken scan and answers the
// confirmations and results that appear later. protectionScanned only makes the request; the
// confirmation comes from the changed handler, which also reacts to those opened by hand. That
// handler compares the model with the two flags kept here to tell a newly opened confirmation or
// result from one already showing. The record lives in protection_ and is shared by both handlers.
struct ScriptedRun::Protection {
    ProtectionModel& model;
    ProtectionHooks hooks;
    bool applied = false; // after the first spoken scan
    bool pending = false; // a confirmation was open at the last change
    bool result = false;  // a result was shown at the last change
};

void ScriptedRun::drive(ProtectionModel& model, ProtectionHooks hooks) {
    auto& run = *protection_.emplace_back(std::make_shared<Protection>(Protection{model, std::move(hooks)}));
    connections_.push_back(QObject::connect(&model, &ProtectionModel::scanned, [this, &run](bool spoken) {
        // A scan that is not spoken leaves the flag alone, so the script still waits for the first
        // spoken one.
        if (!spoken || run.applied) return;
        run.applied = true;
        protectionScanned(run);
    }));
    connections_.push_back(QObject::connect(&model, &ProtectionModel::changed, [this, &run] {
        ProtectionModel& model = run.model;
        const bool pending = model.pending().has_value();
        // The signal also arrives for other changes, so only the step from closed to open counts.
        // If pending reads false, true, true, false over four signals, one timer starts, at the
        // second.
        const bool opened = pending && !run.pending;
        run.pending = pending;
        const bool result = model.result().has_value();
        const bool shown = result && !run.result;
        run.result = result;
        if (!Sandbox::isFixture()) return;
        const auto launch = run.hooks.launch;
        const bool confirm = run.hooks.confirm;
        if (opened && (launch || confirm)) {
            // The browser is added to the fixture before confirm() in the same timer, so the
            // confirmed job starts with it listed as open.
            tasks_.after(3.5, [&model, launch, confirm] {
                if (launch) {
                    if (const auto& fixture = model.environment().fixture) {
                        std::vector<std::string> ids;
                        for (auto id : daziru::privacy::bundleIdentifiers(*launch)) ids.emplace_back(id);
                        fixture->insert(ids);
                    }
                    daziru::platform::logLine("protection", std::string(daziru::privacy::rawValue(*launch)) +
                                                                " opened (fixture, not executed)");
                }
                if (confirm) model.confirm();
            });
        }
        if (shown && run.hooks.dismiss) tasks_.after(4.0, [&model] { model.dismissResult(); });
    }));
}

void ScriptedRun::protectionScanned(Protection& run) {
    ProtectionModel& model = run.model;
    const ProtectionHooks& hooks = run.hooks;
    // No timer is set when the tab is already showing. A delay of 1.2345 s becomes 1.234 s.
    if (hooks.tab && *hooks.tab != model.tab()) {
        // Whole milliseconds, as a timer counts them.
        tasks_.after(std::floor(hooks.tabDelay * 1000.0) / 1000.0, [&model, tab = *hooks.tab] { model.setTab(tab); });
    }
    if (hooks.traces) tasks_.after(0.6, [&model] { model.scrollTo("traces"); });
    if (hooks.select == ProtectionHooks::Select::all) model.selectAll(true);
    if (hooks.select == ProtectionHooks::Select::none) model.selectAll(false);
    if (hooks.select == ProtectionHooks::Select::threats) model.selectThreats();
    if (!hooks.action) return;
    if (!Sandbox::allowsTestHook("DAZIRU_PROTECTION_ACTION")) return;
    // Whether the model is busy is checked when the timer fires, since a job may start during the
    // 1.5 s; the request is then dropped, not retried.
    tasks_.after(1.5, [&model, action = *hooks.action] {
        if (action == "clean") {
            if (!model.isBusy()) model.request(ProtectionJob::privacy);
        } else if (action == "remove") {
            if (!model.isBusy()) model.request(ProtectionJob::malware);
        } else if (action.starts_with("quit:")) {
            // The text after the five characters of "quit:" names the browser; a name that matches
            // none does nothing.
            if (auto browser = daziru::privacy::browserFromRawValue(std::string_view(action).substr(5)))
                model.quit(*browser);
        }
    });
}

} // namespace vuzavo
