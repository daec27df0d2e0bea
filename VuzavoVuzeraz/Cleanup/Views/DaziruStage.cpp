#include "VuzavoVuzeraz/Cleanup/Views/DaziruStage.h"

#include "VuzavoVuzeraz/Cleanup/ScanModel.h"

namespace vuzavo {

DaziruStage::DaziruStage(ScanModel& model, PointerState& pointer, QWidget* parent)
    : DaziruStageCore(pointer, parent), model_(model) {
    follow();
    connect(&model_, &ScanModel::changed, this, &DaziruStage::follow);
}

std::int64_t DaziruStage::shownBytes(const ScanModel& model) {
    switch (model.phase()) {
    case ScanPhase::ready:
    case ScanPhase::clean:
        return 0;
    case ScanPhase::scanning:
        return model.total();
    case ScanPhase::done:
        return model.selectedTotal();
    case ScanPhase::cleaning:
        return model.cleaningRemaining();
    }
    return 0;
}

void DaziruStage::follow() {
    setPhase(model_.phase());
    setBytes(shownBytes(model_));
    setProgress(model_.progress());
}

} // namespace vuzavo
