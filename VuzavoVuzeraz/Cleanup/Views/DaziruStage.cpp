#include "VuzavoVuzeraz/Cleanup/Views/DaziruStage.h"

#include "VuzavoVuzeraz/Cleanup/ScanModel.h"
#include "VuzavoVuzeraz/Shell/RemovedFigure.h"

#include <string_view>

namespace vuzavo {

DaziruStage::DaziruStage(ScanModel& model, PointerState& pointer, QWidget* parent)
    : DaziruStageCore(pointer, parent), model_(model) {
    follow();
    connect(&model_, &ScanModel::changed, this, &DaziruStage::follow);
}

namespace {
// Found items that the clean left in place (not selected, or failed).
bool leftAfterClean(const ScanModel& model) { return model.phase() == ScanPhase::clean && model.keptTotal() > 0; }
} // namespace

std::int64_t DaziruStage::shownBytes(const ScanModel& model) {
    switch (model.phase()) {
    case ScanPhase::ready:
        return 0;
    case ScanPhase::clean:
        // Split as the side panel's summary splits it: what went to the Trash is not freed yet.
        return leftAfterClean(model) ? RemovedFigure::of(model.freedTotal(), model.trashedTotal()).bytes : 0;
    case ScanPhase::scanning:
        return model.total();
    case ScanPhase::done:
        return model.selectedTotal();
    case ScanPhase::cleaning:
        return model.cleaningRemaining();
    }
    return 0;
}

QString DaziruStage::shownCaption(const ScanModel& model) {
    if (!leftAfterClean(model)) return readoutKey(model.phase());
    const RemovedFigure figure = RemovedFigure::of(model.freedTotal(), model.trashedTotal());
    return figure.captionKey == std::string_view("summary.trashed") ? QStringLiteral("readout.trashed")
                                                                     : QStringLiteral("readout.freed");
}

QString DaziruStage::captionKey(ScanPhase phase) const {
    return phase == model_.phase() ? shownCaption(model_) : readoutKey(phase);
}

void DaziruStage::follow() {
    setPhase(model_.phase());
    setBytes(shownBytes(model_));
    setProgress(model_.progress());
}

} // namespace vuzavo
