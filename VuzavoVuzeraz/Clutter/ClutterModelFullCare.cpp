// The clutter model's part in Full Care.
#include "VuzavoVuzeraz/Clutter/ClutterModel.h"

namespace vuzavo {

// MARK: Full Care

void ClutterModel::fullCareScan(std::function<void(FullCareFinding)> done) {
    if (!services_.fullDiskAccess()) {
        done(FullCareFinding::unavailable());
        return;
    }
    // With no scan task, one is started unless the model is busy; if none exists even then, the
    // answer comes at once from the lists as they stand.
    if (!scanTask_) {
        if (!isBusy()) scan(false);
        if (!scanTask_) {
            done(FullCareFinding::bytes(reviewBytes()));
            return;
        }
    }
    scanWaiters_.push_back([this, done = std::move(done)] { done(FullCareFinding::bytes(reviewBytes())); });
}

std::vector<FullCarePath> ClutterModel::fullCareFoundPaths() const {
    std::vector<FullCarePath> paths;
    const auto& sizes = selection_.sizes();
    for (const std::string& key : removableKeys(false)) {
        // A key with no recorded size is left out, not reported as zero bytes.
        auto size = sizes.find(key);
        if (size != sizes.end()) paths.push_back({key, size->second});
    }
    return paths;
}

void ClutterModel::fullCareReview() {
    // A tie, such as two empty tabs, opens large.
    show(bytes(ClutterTab::duplicates) > bytes(ClutterTab::large) ? ClutterTab::duplicates : ClutterTab::large);
}

} // namespace vuzavo
