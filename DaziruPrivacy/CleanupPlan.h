#pragma once

#include "DaziruPrivacy/Models.h"
#include "DaziruPrivacy/Operations.h"
#include "DaziruPrivacy/Persistence.h"
#include "DaziruPrivacy/TraceScanner.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace daziru::privacy {

// The selection key of browser data: one category of one profile.
struct BrowserCategoryKey {
    ProfileKey profile;
    PrivacyCategory category = PrivacyCategory::browsingHistory;
    bool operator==(const BrowserCategoryKey&) const = default;
    auto operator<=>(const BrowserCategoryKey&) const = default;
};

// The group an action belongs to.
struct ActionOrigin {
    enum class Kind { browser, trace, persistence };
    Kind kind = Kind::browser;
    ProfileKey profile;                                          // browser
    PrivacyCategory category = PrivacyCategory::browsingHistory; // browser
    TraceCategory traceCategory = TraceCategory::recentItems;    // trace
    TraceKind traceKind;                                         // trace
    std::string findingID;                                       // persistence

    static ActionOrigin browser(ProfileKey profile, PrivacyCategory category) {
        ActionOrigin origin;
        origin.kind = Kind::browser;
        origin.profile = std::move(profile);
        origin.category = category;
        return origin;
    }
    static ActionOrigin trace(TraceCategory category, TraceKind kind) {
        ActionOrigin origin;
        origin.kind = Kind::trace;
        origin.traceCategory = category;
        origin.traceKind = std::move(kind);
        return origin;
    }
    static ActionOrigin persistence(std::string id) {
        ActionOrigin origin;
        origin.kind = Kind::persistence;
        origin.findingID = std::move(id);
        return origin;
    }
    bool operator==(const ActionOrigin&) const = default;
};

struct PrivacyAction {
    ActionOrigin origin;
    PrivacyOperation operation;
    std::vector<std::string> requiresQuitting; // must not run while the action runs
    std::int64_t estimatedBytes = 0;
    bool operator==(const PrivacyAction&) const = default;
};

struct PrivacyCleanupPlan {
    std::vector<PrivacyAction> actions; // in execution order
    bool operator==(const PrivacyCleanupPlan&) const = default;
    std::int64_t estimatedBytes() const;
};

// Turns a selection over scan reports into one ordered plan (browser data, then traces, then
// findings, each in report order) and proposes the default selections. Pure.
namespace PrivacyPlanner {

std::set<BrowserCategoryKey> defaultSelection(const std::vector<BrowserReport>& browsers);
std::set<TraceCategory> defaultSelection(const std::vector<TraceReport>& traces);
std::set<std::string> defaultSelection(const ProtectionReport& protection);

PrivacyCleanupPlan plan(const std::vector<BrowserReport>& browsers,
                        const std::set<BrowserCategoryKey>& selectedCategories, const std::vector<TraceReport>& traces,
                        const std::set<TraceCategory>& selectedTraces,
                        const std::optional<ProtectionReport>& protection,
                        const std::set<std::string>& selectedFindings);

} // namespace PrivacyPlanner

} // namespace daziru::privacy
