/*
 * Narrows the launch rows for display: the filter is applied first, then the search text, and the
 * rows that pass both are copied in their original order.
 */
#include "VuzavoVuzeraz/Performance/PerformanceLaunchList.h"

#include "DaziruPlatform/SearchText.h"

namespace vuzavo {

bool PerformanceLaunchList::passes(const PerformanceLaunchRow& row, PerformanceLaunchFilter filter) {
    switch (filter) {
    case PerformanceLaunchFilter::all:
        return true;
    case PerformanceLaunchFilter::user:
        // Login items count as the user's own, together with user agents; global agents and
        // daemons form the other group.
        return row.kind == PerformanceLaunchKind::userAgent || row.kind == PerformanceLaunchKind::loginItem;
    case PerformanceLaunchFilter::global:
        return row.kind == PerformanceLaunchKind::globalAgent || row.kind == PerformanceLaunchKind::daemon;
    case PerformanceLaunchFilter::off:
        return !row.isEnabled;
    case PerformanceLaunchFilter::problems:
        return row.isBroken;
    }
    return true;
}

std::vector<PerformanceLaunchRow> PerformanceLaunchList::visible(const std::vector<PerformanceLaunchRow>& rows,
                                                                 PerformanceLaunchFilter filter,
                                                                 std::string_view search) {
    const daziru::platform::SearchText query(search);
    std::vector<PerformanceLaunchRow> shown;
    for (const auto& row : rows) {
        if (!passes(row, filter)) continue;
        // An empty query keeps each row the filter let through. A row without a developer can
        // still match by its name or label.
        if (!query.isEmpty() && !query.matches(row.name) && !query.matches(row.label) &&
            !(row.developer && query.matches(*row.developer))) {
            continue;
        }
        shown.push_back(row);
    }
    return shown;
}

} // namespace vuzavo
