#pragma once

#include "VuzavoVuzeraz/Effects/Views/DaziruView.h"

#include <cstdint>

namespace vuzavo {

class ScanModel;

// The Cleanup screen's swirl stage: the interactive swirl following the scan model's phase and
// progress, with the bytes found while scanning, the bytes selected when done and the bytes
// still to remove while cleaning in its eye. After a clean it reads "all clean" only when nothing
// found is left; otherwise it shows what the clean freed.
class DaziruStage : public DaziruStageCore {
    Q_OBJECT
public:
    DaziruStage(ScanModel& model, PointerState& pointer, QWidget* parent = nullptr);

    // The readout's bytes for the model's phase.
    static std::int64_t shownBytes(const ScanModel& model);
    // The readout's caption for the model's phase.
    static QString shownCaption(const ScanModel& model);

    QString captionKey(ScanPhase phase) const override;

private:
    void follow();

    ScanModel& model_;
};

} // namespace vuzavo
