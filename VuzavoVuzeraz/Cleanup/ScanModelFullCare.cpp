/*
 * Gives Full Care its view of a ScanModel: a fresh scan's total, the paths found, a run plan,
 * warnings and the clean itself. The plan and the warnings both start from safeCategories(), while
 * the found paths take in every item, selected or not. The results are built from the model's
 * state at the time of the call, so the plan is worth asking for once the scan has finished.
 */
#include "VuzavoVuzeraz/Cleanup/ScanModel.h"

#include "VuzavoVuzeraz/Shell/ListFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"

#include <algorithm>

namespace vuzavo {

void ScanModel::fullCareScan(std::function<void(FullCareFinding)> done) {
    // total() is evaluated inside the callback, so the finding carries the sum as it stands when
    // scanFresh reports back.
    scanFresh([this, done = std::move(done)] { done(FullCareFinding::bytes(total())); });
}

std::vector<FullCarePath> ScanModel::fullCareFoundPaths() const {
    std::vector<FullCarePath> paths;
    for (const ScanCategory& category : categories_) {
        for (const ScanItem& item : category.items) paths.push_back({item.path, item.bytes});
    }
    return paths;
}

std::vector<FullCareRunItem> ScanModel::fullCareSafeItems() const {
    // A scan still under way gives an empty plan instead of a partial one.
    if (phase_ != ScanPhase::done) return {};
    std::vector<ScanCategory> safe = safeCategories();
    // Largest first; equal sizes keep the catalogue's order.
    std::stable_sort(safe.begin(), safe.end(), [](const ScanCategory& a, const ScanCategory& b) {
        return a.selectedBytes() > b.selectedBytes();
    });
    std::vector<FullCareRunItem> items;
    items.reserve(safe.size());
    for (const ScanCategory& category : safe) {
        items.push_back({category.id, category.symbol,
                         text(QStringLiteral("category.") + QString::fromStdString(category.id)).toStdString(),
                         category.selectedCount(), category.selectedBytes()});
        for (const ScanItem& item : category.items) {
            if (item.selected) items.back().paths.push_back({item.path, item.bytes});
        }
    }
    return items;
}

std::vector<std::string> ScanModel::fullCareWarnings() const {
    auto safe = safeCategories();
    if (std::none_of(safe.begin(), safe.end(), [](const ScanCategory& category) { return category.usedByXcode; }))
        return {};
    // The running tools are asked for only once a safe category turns out to be used by Xcode.
    std::vector<std::string> running = services_.runningTools();
    if (running.empty()) return {};
    return {text(QStringLiteral("confirm.running"), {localizedList(running)}).toStdString()};
}

void ScanModel::fullCareRunSafe(const std::set<std::string>& leaveOut, std::function<void(FullCareRunResult)> done) {
    // The freed bytes and failures are this clean's only: when it cleans nothing, those of an
    // earlier clean from the Cleanup screen are not Full Care's to report.
    auto cleaned = std::make_shared<bool>(false);
    *cleaned = cleanSafeSelection([this, cleaned, done = std::move(done)] {
        // The flag is shared because this callback is made before cleanSafeSelection has returned
        // the answer it needs.
        if (!*cleaned) {
            done({});
            return;
        }
        done({freedTotal_, static_cast<int>(failures_.size()), trashedTotal_});
    }, leaveOut);
}

} // namespace vuzavo
