#pragma once

#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"

#include <vector>

namespace vuzavo {

// "Move to the Trash?": the pending nodes with their sizes and the total; Return confirms.
class LensConfirmSheet : public ModuleSheet {
    Q_OBJECT
public:
    LensConfirmSheet(QWidget* host, DiskLensModel& model, std::vector<const daziru::clutter::DiskNode*> nodes);
    // One 42-point row and a divider each; six rows before it scrolls.
    static double listHeight(std::size_t count);
    double shownListHeight() const { return listHeight_; }

private:
    double listHeight_ = 0;
};

} // namespace vuzavo
