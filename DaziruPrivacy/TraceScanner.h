#pragma once

#include "DaziruPrivacy/Environment.h"
#include "DaziruPrivacy/Models.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::privacy {

enum class TraceCategory { recentItems, quickLookThumbnails, finderRecentFolders, shellHistory };
inline constexpr std::array<TraceCategory, 4> kAllTraceCategories = {
    TraceCategory::recentItems, TraceCategory::quickLookThumbnails, TraceCategory::finderRecentFolders,
    TraceCategory::shellHistory};
std::string_view rawValue(TraceCategory category);
std::optional<TraceCategory> traceCategoryFromRawValue(std::string_view raw);
constexpr bool isPreselectedByDefault(TraceCategory category) { return category == TraceCategory::quickLookThumbnails; }

// What a trace item is; `name` carries the list name of otherRecentList and the bundle
// identifier of applicationRecentDocuments.
struct TraceKind {
    enum class Case {
        recentDocuments,
        recentApplications,
        recentServers,
        recentHosts,
        otherRecentList,
        applicationRecentDocuments,
        quickLookThumbnailCache,
        finderRecentFolders,
        zshHistory,
        bashHistory,
    };
    Case kind = Case::recentDocuments;
    std::string name;

    static TraceKind of(Case kind) { return {kind, {}}; }
    static TraceKind otherRecentList(std::string name) { return {Case::otherRecentList, std::move(name)}; }
    static TraceKind applicationRecentDocuments(std::string bundleIdentifier) {
        return {Case::applicationRecentDocuments, std::move(bundleIdentifier)};
    }
    bool operator==(const TraceKind&) const = default;
};

enum class TraceRemoval { trash, resetQuickLookCache, reportOnly };

struct TraceItem {
    TraceKind kind;
    std::string url;
    std::int64_t size = 0;
    std::optional<int> entryCount;
    TraceRemoval removal = TraceRemoval::trash;
    bool operator==(const TraceItem&) const = default;
};

struct TraceReport {
    TraceCategory category = TraceCategory::recentItems;
    std::vector<TraceItem> items;
    ScanStatus status = ScanStatus::ok;
    bool operator==(const TraceReport&) const = default;

    std::int64_t size() const;
};

// Finds and measures the traces a desktop and the shells keep of what the user did. On Linux:
// the recently-used list and the thumbnail cache of the XDG folders, and the shell histories;
// in the macOS layout of fixture homes: the shared file lists, the QuickLook cache, the
// Finder's recent folders and the shell histories. Removes nothing.
class TraceScanner {
public:
    TraceScanner(PrivacyEnvironment environment, const AccessProbe& access)
        : environment(std::move(environment)), access(&access) {}

    // Four reports, in category order.
    std::vector<TraceReport> scan() const;

    PrivacyEnvironment environment;
    const AccessProbe* access;

private:
    TraceReport recentItems() const;
    TraceReport quickLookThumbnails() const;
    TraceReport finderRecentFolders() const;
    TraceReport shellHistory() const;
};

} // namespace daziru::privacy
