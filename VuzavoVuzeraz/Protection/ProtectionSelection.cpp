/*
 * Holds three separate sets of choices and flips values in and out of them. The group toggle
 * decides from the same state query that callers can ask, and narrowing builds a new selection
 * without changing this one.
 */
#include "VuzavoVuzeraz/Protection/ProtectionSelection.h"

#include <algorithm>
#include <iterator>

namespace vuzavo {

namespace {

template <typename T>
void flip(std::set<T>& set, const T& value) {
    // erase() returns how many values it removed, so 0 means the value was absent and has to go
    // in.
    if (!set.erase(value)) set.insert(value);
}

template <typename T>
std::set<T> common(const std::set<T>& chosen, const std::set<T>& allowed) {
    std::set<T> out;
    // The algorithm needs both ranges sorted alike, which std::set gives: {1, 2, 4} and {2, 4, 5}
    // leave {2, 4}.
    std::set_intersection(chosen.begin(), chosen.end(), allowed.begin(), allowed.end(), std::inserter(out, out.end()));
    return out;
}

} // namespace

ProtectionSelection::ProtectionSelection(std::set<BrowserCategoryKey> categories, std::set<TraceCategory> traces,
                                         std::set<std::string> findings)
    : categories_(std::move(categories)), traces_(std::move(traces)), findings_(std::move(findings)) {}

void ProtectionSelection::toggle(const BrowserCategoryKey& key) { flip(categories_, key); }

void ProtectionSelection::toggle(TraceCategory trace) { flip(traces_, trace); }

void ProtectionSelection::toggle(const std::string& finding) { flip(findings_, finding); }

void ProtectionSelection::toggleAll(const std::vector<BrowserCategoryKey>& keys) {
    // Read before the loop, which changes the answer. With one of two keys chosen the state is
    // some, so both end up chosen.
    const bool all = state(keys) == SelectionState::all;
    for (const BrowserCategoryKey& key : keys) {
        if (all)
            categories_.erase(key);
        else
            categories_.insert(key);
    }
}

SelectionState ProtectionSelection::state(const std::vector<BrowserCategoryKey>& keys) const {
    const auto chosen =
        std::count_if(keys.begin(), keys.end(), [&](const auto& key) { return categories_.count(key); });
    // Tested first, or an empty list would pass 0 == 0 below and count as all.
    if (chosen == 0) return SelectionState::none;
    return std::size_t(chosen) == keys.size() ? SelectionState::all : SelectionState::some;
}

ProtectionSelection ProtectionSelection::within(const std::set<BrowserCategoryKey>& categories,
                                                const std::set<TraceCategory>& traces,
                                                const std::set<std::string>& findings) const {
    return {common(categories_, categories), common(traces_, traces), common(findings_, findings)};
}

} // namespace vuzavo
