/*
 * Proposes which scan results to select and turns a selection into a flat list of actions. Each
 * selected target, trace item or finding contributes its operations, tagged with an origin that
 * leads back to the group it came from. Browser actions are added profile by profile, and each
 * profile's block is then reordered where one database clear would swallow the rows of another.
 * Everything works on the reports passed in; nothing is read from disk here.
 */
#include "DaziruPrivacy/CleanupPlan.h"

#include <algorithm>

namespace daziru::privacy {

namespace {

// Requires the recipe as well as the kind, which is what lets the caller below dereference both
// recipes.
bool clears(const PrivacyAction& action) {
    return action.operation.kind == PrivacyOperation::Kind::clearDatabaseRows && action.operation.recipe;
}

// Within one profile's actions, a clear whose rows another clear of the same database would take
// runs first, so that each counts the rows it deletes and the run deletes what was promised.
void clearTakenRowsFirst(std::vector<PrivacyAction>& actions, std::size_t from) {
    // If H takes the rows of D, then [H, X, D] becomes [D, H, X]. Starting at `from` leaves the
    // actions of earlier profiles where they are.
    for (std::size_t later = from; later < actions.size(); ++later) {
        if (!clears(actions[later])) continue;
        const PrivacyOperation& taken = actions[later].operation;
        for (std::size_t earlier = from; earlier < later; ++earlier) {
            const PrivacyOperation& taking = actions[earlier].operation;
            if (clears(actions[earlier]) && taking.url == taken.url && takesRowsOf(*taking.recipe, *taken.recipe)) {
                // The rotation moves the later action to just before the first one that would take
                // its rows and keeps the others in their relative order.
                std::rotate(actions.begin() + std::ptrdiff_t(earlier), actions.begin() + std::ptrdiff_t(later),
                            actions.begin() + std::ptrdiff_t(later) + 1);
                // Must stop here: `taken` is a reference to a slot in the vector, and after the
                // rotation that slot can hold a different action.
                break;
            }
        }
    }
}

} // namespace

std::int64_t PrivacyCleanupPlan::estimatedBytes() const {
    std::int64_t total = 0;
    for (const PrivacyAction& action : actions) total += action.estimatedBytes;
    return total;
}

namespace PrivacyPlanner {

// Only caches are proposed, and only where there is a target and something to remove.
std::set<BrowserCategoryKey> defaultSelection(const std::vector<BrowserReport>& browsers) {
    std::set<BrowserCategoryKey> selection;
    for (const BrowserReport& browser : browsers) {
        for (const ProfileReport& profile : browser.profiles) {
            if (profile.status != ScanStatus::ok) continue;
            for (const CategoryReport& category : profile.categories) {
                if (category.category != PrivacyCategory::cache || category.targets.empty()) continue;
                // Either measure is enough, so empty files still count through their number. An
                // absent count is treated as nothing, leaving the size to decide.
                bool holdsSomething = category.size != 0 || (category.itemCount && category.itemCount->value != 0);
                if (holdsSomething) selection.insert({keyOf(profile.profile), PrivacyCategory::cache});
            }
        }
    }
    return selection;
}

// Proposes thumbnails or nothing; other trace categories are left for the user to choose.
std::set<TraceCategory> defaultSelection(const std::vector<TraceReport>& traces) {
    for (const TraceReport& report : traces) {
        if (report.category == TraceCategory::quickLookThumbnails && !report.items.empty()) {
            return {TraceCategory::quickLookThumbnails};
        }
    }
    return {};
}

std::set<std::string> defaultSelection(const ProtectionReport& protection) {
    std::set<std::string> selection;
    for (const PersistenceFinding& finding : protection.findings) {
        if (finding.isPreselected()) selection.insert(finding.item.id);
    }
    return selection;
}

PrivacyCleanupPlan plan(const std::vector<BrowserReport>& browsers,
                        const std::set<BrowserCategoryKey>& selectedCategories, const std::vector<TraceReport>& traces,
                        const std::set<TraceCategory>& selectedTraces,
                        const std::optional<ProtectionReport>& protection,
                        const std::set<std::string>& selectedFindings) {
    PrivacyCleanupPlan plan;
    for (const BrowserReport& browser : browsers) {
        // Lists all the browser's identifiers, and each of its actions carries a copy.
        std::vector<std::string> quitting;
        for (std::string_view identifier : bundleIdentifiers(browser.browser)) quitting.emplace_back(identifier);
        for (const ProfileReport& profile : browser.profiles) {
            if (profile.status != ScanStatus::ok || profile.categories.empty()) continue;
            ProfileKey key = keyOf(profile.profile);
            const std::size_t profileStart = plan.actions.size();
            for (const CategoryReport& category : profile.categories) {
                if (!selectedCategories.count({key, category.category})) continue;
                // The category's whole size goes on its first action. A size of 300 over three
                // targets gives 300, 0 and 0, so the plan's total stays 300.
                bool first = true;
                for (const CleanupTarget& target : category.targets) {
                    // A target that is not for the trash must carry a recipe, since it is
                    // dereferenced here. The scan record travels along with either operation.
                    PrivacyOperation operation =
                        target.kind == CleanupTarget::Kind::trash
                            ? PrivacyOperation::moveToTrash(target.url, target.scanned)
                            : PrivacyOperation::clearDatabaseRows(target.url, *target.recipe, target.scanned);
                    plan.actions.push_back({ActionOrigin::browser(key, category.category), operation, quitting,
                                            first ? category.size : 0});
                    first = false;
                }
            }
            // Runs once all the profile's categories are in, because the two clears that conflict
            // can come from different categories.
            clearTakenRowsFirst(plan.actions, profileStart);
        }
    }
    for (const TraceReport& report : traces) {
        if (!selectedTraces.count(report.category)) continue;
        for (const TraceItem& item : report.items) {
            // Such items are shown to the user but never become actions, even when their category
            // is selected.
            if (item.removal == TraceRemoval::reportOnly) continue;
            PrivacyOperation operation = item.removal == TraceRemoval::trash ? PrivacyOperation::moveToTrash(item.url)
                                                                             : PrivacyOperation::resetQuickLookCache();
            plan.actions.push_back({ActionOrigin::trace(report.category, item.kind), operation, {}, item.size});
        }
    }
    if (protection) {
        for (const PersistenceFinding& finding : protection->findings) {
            if (!selectedFindings.count(finding.item.id)) continue;
            // A finding's steps keep their given order, and each adds 0 to the estimate.
            for (const PrivacyOperation& operation : finding.remediation) {
                plan.actions.push_back(
                    {ActionOrigin::persistence(finding.item.id), operation, finding.requiresQuitting, 0});
            }
        }
    }
    return plan;
}

} // namespace PrivacyPlanner

} // namespace daziru::privacy
