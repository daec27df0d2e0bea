#pragma once

#include "VuzavoVuzeraz/Shell/FullCareContributor.h"
#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"

#include <cstdint>
#include <string>
#include <vector>

class QScrollArea;

namespace vuzavo {

class FullCareModel;
class GlowButton;
class QuietButton;
class SheetTotal;
class WarningRow;
namespace sheetrows {
class CountedRows;
}

// The confirmation of Full Care's combined run: every safe item of every contributor, the total,
// the contributors' warnings, cancel (Escape, or a click on the backdrop) and clean (Return). It
// reads the model on every change and calls only confirmRun() and cancelRun().
class FullCareConfirm : public ModuleSheet {
    Q_OBJECT
public:
    static constexpr int width = 460;
    static constexpr int lineHeight = 34;
    static constexpr int visibleLines = 7;

    FullCareConfirm(FullCareModel& model, QWidget* host);

    // min(items, 7) × 35: the lines with their hairlines; more scroll.
    static int listHeight(std::size_t items) {
        return int(std::min<std::size_t>(items, visibleLines)) * (lineHeight + 1);
    }
    int shownListHeight() const;
    GlowButton* cleanButton() const { return clean_; }
    QuietButton* cancelButton() const { return cancel_; }
    const std::vector<WarningRow*>& warningRows() const { return warningRows_; }

    // Reads the model again.
    void refresh();

private:
    FullCareModel& model_;
    sheetrows::CountedRows* lines_;
    QScrollArea* scroll_;
    SheetTotal* total_;
    QWidget* warnings_;
    std::vector<WarningRow*> warningRows_;
    std::vector<std::string> shownWarnings_;
    GlowButton* clean_;
    QuietButton* cancel_;
};

} // namespace vuzavo
