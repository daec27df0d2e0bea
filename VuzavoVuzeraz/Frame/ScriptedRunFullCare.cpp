// ScriptedRun: Full Care's scripted run.
#include "VuzavoVuzeraz/Frame/ScriptedRun.h"
#include "VuzavoVuzeraz/FullCare/FullCareModel.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <QObject>

namespace vuzavo {

namespace {

constexpr double launchDelay = 0.7;
constexpr double reviewDelay = 1.2;
constexpr double confirmDelay = 1.5;
constexpr double runDelay = 1.8;

} // namespace

struct ScriptedRun::FullCare {
    FullCareModel& model;
    FullCareHooks hooks;
    bool done = false; // the script after the first result has started
};

void ScriptedRun::drive(FullCareModel& model, FullCareHooks hooks) {
    auto run = std::make_shared<FullCare>(FullCare{model, std::move(hooks)});
    fullCare_.push_back(run);
    if (!run->hooks.review && run->hooks.after == FullCareHooks::After::nothing) return;
    connections_.push_back(QObject::connect(&model, &FullCareModel::changed, [this, raw = run.get()] {
        if (raw->done || raw->model.phase() != FullCarePhase::result) return;
        raw->done = true;
        fullCareResult(*raw);
    }));
}

void ScriptedRun::launched() {
    for (const auto& run : fullCare_) {
        if (!run->hooks.scanAtLaunch || run->model.phase() != FullCarePhase::ready) continue;
        tasks_.after(launchDelay, [&model = run->model] { model.startScan(); });
    }
}

void ScriptedRun::fullCareResult(FullCare& run) {
    FullCareModel& model = run.model;
    // A module that contributes: its findings open, and the run hooks are not applied.
    if (run.hooks.review) {
        for (FullCareContributor* contributor : model.contributors()) {
            if (contributor->fullCareModule() != *run.hooks.review) continue;
            tasks_.after(reviewDelay, [&model, contributor, module = *run.hooks.review] {
                contributor->fullCareReview();
                model.navigation().show(module);
            });
            return;
        }
    }
    if (run.hooks.after == FullCareHooks::After::nothing) return;
    // Decided now and once: without a fixture home no timer that could confirm the run exists.
    const bool confirms = run.hooks.after == FullCareHooks::After::run;
    const bool mayRun = confirms && Sandbox::allowsTestHook("DAZIRU_FULLCARE=run");
    tasks_.after(confirmDelay, [this, &model, mayRun] {
        model.requestRun();
        if (mayRun) tasks_.after(runDelay, [&model] { model.confirmRun(); });
    });
}

} // namespace vuzavo
