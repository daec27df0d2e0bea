#pragma once

#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"

#include <vector>

namespace vuzavo {

// What a removal freed and, when something stayed, the kept items with their reasons.
class LensResultSheet : public ModuleSheet {
    Q_OBJECT
public:
    LensResultSheet(QWidget* host, DiskLensModel& model, LensResult result);
    // One 32-point row and a divider each; five rows before it scrolls.
    static double listHeight(std::size_t count);
    // The kept items by path, any case, in the user's collation; equal paths keep their order.
    static std::vector<LensKeptItem> keptOrder(std::vector<LensKeptItem> items);
    double shownListHeight() const { return listHeight_; }

private:
    double listHeight_ = 0;
};

} // namespace vuzavo
