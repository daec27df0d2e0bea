#include "VuzavoVuzeraz/Cleanup/Views/DaziruStage.h"

#include "VuzavoVuzeraz/Cleanup/ScanModel.h"

namespace vuzavo {

DaziruStage::DaziruStage(ScanModel& model, PointerState& pointer, QWidget* parent)
    : DaziruStageCore(pointer, parent), model_(model) {
    follow();
    connect(&model_, &ScanModel::changed, this, &DaziruStage::follow);
}

namespace {
// Found items that the clean left in place (not selected, or failed).
bool leftAfterClean(const ScanModel& model) { return model.phase() == ScanPhase::clean && model.total() > 0; }
} // namespace

std::int64_t DaziruStage::shownBytes(const ScanModel& model) {
    switch (model.phase()) {
    case ScanPhase::ready:
        return 0;
    case ScanPhase::clean:
        return leftAfterClean(model) ? model.freedTotal() : 0;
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
    return leftAfterClean(model) ? QStringLiteral("readout.freed") : readoutKey(model.phase());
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
