// The protection model's part in Full Care.
#include "DaziruPlatform/Paths.h"
#include "VuzavoVuzeraz/Protection/ProtectionModel.h"
#include "VuzavoVuzeraz/Shell/Texts.h"

#include <algorithm>

namespace vuzavo {

using namespace daziru::privacy;

// Gives a combined care run what it needs from this model: a short value text, a scan that reports
// the number of threats, a list of what can be cleaned, and the run that cleans it. List and run
// both pick through safeCategories() and safeThumbnails(), so what is offered and what is planned
// follow one rule. Both yield nothing before a scan has finished or while one is going on. The run
// takes working_ directly, without passing through pending_, and scans again before it reports.
std::optional<std::string> ProtectionModel::fullCareValueText() const {
    if (hasScanned_ && threatCount() == 0) return text(QStringLiteral("protection.noThreats")).toStdString();
    return std::nullopt;
}

void ProtectionModel::fullCareScan(std::function<void(FullCareFinding)> done) {
    // threatCount() is read inside the callback, after the scan, so the finding carries the new
    // number.
    scan(false, [this, done = std::move(done)] { done(FullCareFinding::count(threatCount())); });
}

void ProtectionModel::fullCareReview() {
    write(tab_, threatCount() > 0 ? ProtectionTab::malware : ProtectionTab::privacy);
}

std::vector<std::pair<ProfileReport, CategoryReport>> ProtectionModel::safeCategories() const {
    std::vector<std::pair<ProfileReport, CategoryReport>> pairs;
    if (!hasScanned_ || isScanning_) return pairs;
    std::set<BrowserCategoryKey> defaults = PrivacyPlanner::defaultSelection(browsers_);
    for (const BrowserReport& browser : browsers_) {
        // isRunning is as fresh as the last scan or refreshRunning(), which is why the run
        // refreshes it before asking here.
        if (browser.isRunning || browser.status != ScanStatus::ok) continue;
        for (const ProfileReport& profile : profiles(browser)) {
            if (profile.status != ScanStatus::ok) continue;
            const CategoryReport* cache = profile.report(PrivacyCategory::cache);
            // The pointer is null for a profile without a cache report. A readable cache still
            // stays out when the planner does not select it by default.
            if (cache && cache->status == ScanStatus::ok && defaults.count({profile.id(), PrivacyCategory::cache})) {
                pairs.emplace_back(profile, *cache);
            }
        }
    }
    return pairs;
}

std::optional<TraceReport> ProtectionModel::safeThumbnails() const {
    if (!hasScanned_ || isScanning_) return std::nullopt;
    if (!PrivacyPlanner::defaultSelection(traces_).count(TraceCategory::quickLookThumbnails)) return std::nullopt;
    for (const TraceReport& trace : traces_) {
        if (trace.category == TraceCategory::quickLookThumbnails && trace.status == ScanStatus::ok &&
            trace.size() > 0) {
            return trace;
        }
    }
    return std::nullopt;
}

std::vector<FullCareRunItem> ProtectionModel::fullCareSafeItems() const {
    std::vector<FullCareRunItem> items;
    for (const auto& [profile, cache] : safeCategories()) {
        FullCareRunItem item;
        // Browser and profile ID together keep the ids apart when two browsers use the same
        // profile ID.
        item.id = "privacy-cache-" + std::string(rawValue(profile.profile.browser)) + "-" + profile.profile.profileID;
        item.symbol = "square.stack.3d.up.fill";
        item.title = text(QStringLiteral("protection.safeCache"),
                          {ProtectionText::name(profile.profile.browser), ProtectionText::name(profile.profile)})
                         .toStdString();
        item.count = cache.itemCount ? cache.itemCount->value : 0;
        item.bytes = cache.size;
        for (const CleanupTarget& target : cache.targets) {
            // Targets of another kind are not moved away, so their paths are not listed.
            if (target.kind == CleanupTarget::Kind::trash) item.paths.push_back({target.url, target.bytes});
        }
        items.push_back(std::move(item));
    }
    if (auto thumbnails = safeThumbnails()) {
        items.push_back({"privacy-thumbnails", "photo.stack.fill",
                         ProtectionText::title(TraceCategory::quickLookThumbnails).toStdString(), thumbnailFiles_,
                         thumbnails->size()});
        for (const auto& trace : thumbnails->items) {
            if (trace.removal == daziru::privacy::TraceRemoval::trash)
                items.back().paths.push_back({trace.url, trace.size});
        }
    }
    return items;
}

void ProtectionModel::fullCareRunSafe(const std::set<std::string>& leaveOut,
                                      std::function<void(FullCareRunResult)> done) {
    // A run or an open confirmation wins. done is still called, with an empty result, so the
    // caller is not left waiting.
    if (working_ || pending_) {
        done({});
        return;
    }
    refreshRunning([this, leaveOut, done = std::move(done)] {
        // Asked again because the refresh answers later, and a run or a confirmation may have
        // begun in between.
        if (working_ || pending_) {
            done({});
            return;
        }
        std::set<BrowserCategoryKey> categories;
        for (const auto& [profile, cache] : safeCategories()) categories.insert({profile.id(), PrivacyCategory::cache});
        std::set<TraceCategory> traces;
        if (safeThumbnails()) traces.insert(TraceCategory::quickLookThumbnails);
        PrivacyCleanupPlan plan = PrivacyPlanner::plan(browsers_, categories, traces_, traces, std::nullopt, {});
        // What an earlier module removes is not trashed again here.
        std::erase_if(plan.actions, [&](const PrivacyAction& action) {
            // Steps that do not trash anything stay in the plan whatever leaveOut holds.
            return action.operation.kind == PrivacyOperation::Kind::moveToTrash &&
                   std::any_of(leaveOut.begin(), leaveOut.end(), [&](const std::string& path) {
                       return daziru::platform::isSameOrInside(action.operation.url, path);
                   });
        });
        // Tested after the erasure, which can take the last step out of the plan.
        if (plan.actions.empty()) {
            done({});
            return;
        }
        write(working_, std::optional<ProtectionJob>(ProtectionJob::privacy));
        run(std::move(plan), ProtectionJob::privacy, [this, done](ProtectionResult result) {
            // Released before the rescan, while confirm() holds working_ until its result is
            // shown.
            write(working_, std::nullopt);
            scan(false, [done, result] {
                // What stayed is told as one number: one refused, none needing an administrator
                // and two failed give 3.
                done({result.freed,
                      static_cast<int>(result.refused.size() + result.needsAdmin.size() + result.failed.size()),
                      result.trashed});
            });
        });
    });
}

} // namespace vuzavo
