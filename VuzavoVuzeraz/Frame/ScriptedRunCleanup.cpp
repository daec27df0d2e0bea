// ScriptedRun: the Cleanup scan's scripted run.
#include "VuzavoVuzeraz/Cleanup/ScanModel.h"
#include "VuzavoVuzeraz/Frame/ScriptedRun.h"

#include <QObject>

namespace vuzavo {

void ScriptedRun::drive(ScanModel& model, CleanupHooks hooks) {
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
