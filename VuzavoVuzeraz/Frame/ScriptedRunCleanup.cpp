// ScriptedRun: the Cleanup scan's scripted run.
#include "VuzavoVuzeraz/Cleanup/ScanModel.h"
#include "VuzavoVuzeraz/Frame/ScriptedRun.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <QObject>

namespace vuzavo {

namespace {

// After each scan the automatic clean opens the confirmation, then confirms it unless held.
constexpr double autoConfirmDelay = 1.5;
constexpr double autoCleanDelay = 1.8;

} // namespace

void ScriptedRun::drive(ScanModel& model, CleanupHooks hooks) {
    if (hooks.autoClean && Sandbox::allowsTestHook("DAZIRU_AUTOCLEAN")) {
        connections_.push_back(QObject::connect(
            &model, &ScanModel::phaseChanged, [this, &model, hold = hooks.holdConfirmation](ScanPhase, ScanPhase to) {
                if (to != ScanPhase::done) return;
                tasks_.after(autoConfirmDelay, [this, &model, hold] {
                    model.requestCleaning();
                    if (!hold) tasks_.after(autoCleanDelay, [&model] { model.confirmCleaning(); });
                });
            }));
    }
    if (!hooks.detail) return;
    connections_.push_back(
        QObject::connect(&model, &ScanModel::phaseChanged, [this, &model, id = *hooks.detail](ScanPhase, ScanPhase to) {
            if (to != ScanPhase::done) return;
            // Only a category that found something it may clean.
            const ScanCategory* named = model.category(id);
            if (!named || named->state != ScanCategory::State::finished || named->bytes <= 0 || named->locked) return;
            tasks_.after(0.7, [&model, id] { model.openDetails(id); });
        }));
}

} // namespace vuzavo
