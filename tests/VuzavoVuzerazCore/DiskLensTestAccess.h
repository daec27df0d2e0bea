#pragma once

#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"

#include <string>
#include <utility>

namespace vuzavo {

// Removals and search text without the operations that normally make them.
struct DiskLensModelTestAccess {
    static void remove(DiskLensModel& model, const daziru::clutter::DiskNode& node) { model.overlay_.remove(node); }
    static void search(DiskLensModel& model, std::string text) { model.search_ = std::move(text); }
};

} // namespace vuzavo
