#pragma once

#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vuzavo {

// Removals and search text without the operations that normally make them.
struct DiskLensModelTestAccess {
    // Services on a scheduler that the test drives: access granted, nothing spoken.
    static LensServices quietServices(Scheduler& scheduler) {
        LensServices services;
        services.scheduler = &scheduler;
        services.fullDiskAccess = [] { return true; };
        services.speak = [](const std::string&, const std::string&, bool, std::optional<int>) {};
        return services;
    }
    static void remove(DiskLensModel& model, const daziru::clutter::DiskNode& node) { model.overlay_.remove(node); }
    static void search(DiskLensModel& model, std::string text) { model.search_ = std::move(text); }
    // Runs a made-up executor report through the model, as the executor's would come back.
    static void apply(DiskLensModel& model, const daziru::clutter::RemovalReport& report,
                      const std::vector<const daziru::clutter::DiskNode*>& nodes) {
        model.isRemoving_ = true;
        model.apply(report, nodes);
    }
};

} // namespace vuzavo
