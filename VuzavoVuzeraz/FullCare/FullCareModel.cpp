#include "VuzavoVuzeraz/FullCare/FullCareModel.h"

namespace vuzavo {

FullCareModel::FullCareModel(std::vector<FullCareContributor*> contributors, ModuleNavigator& navigation,
                             Scheduler& scheduler)
    : contributors_(std::move(contributors)), navigation_(navigation), tasks_(scheduler) {}

void FullCareModel::applyLaunchHook(bool fullCare) {
    if (!fullCare || phase_ != Phase::ready) return;
    tasks_.after(0.7, [this] { startScan(); });
}

} // namespace vuzavo
