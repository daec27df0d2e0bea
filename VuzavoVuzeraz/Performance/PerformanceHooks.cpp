/*
 * Turns the DAZIRU_PERFORMANCE_ launch hooks into one plain value for the model and the scripted
 * run. Single settings are read in one call each, while the two list hooks are walked entry by
 * entry, so an entry that is not understood is logged and skipped and the others still count.
 * Tasks and actions keep the order in which they were written.
 */
#include "VuzavoVuzeraz/Performance/PerformanceHooks.h"

#include "VuzavoVuzeraz/Shell/LaunchHooks.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vuzavo {

namespace {

constexpr std::array<std::string_view, 9> kVerbs = {"confirm", "run",     "disable", "enable", "removeAsk",
                                                    "remove",  "quitAsk", "quit",    "pause"};

// The verb up to the first colon, the argument after it; empty pieces are dropped.
std::optional<PerformanceHooks::Action> action(const std::string& entry) {
    // For "::disable:a.b:c" the leading colons go, the verb becomes "disable" and the argument
    // "a.b:c"; later colons stay in the argument.
    std::string_view rest = entry;
    while (rest.starts_with(':')) rest.remove_prefix(1);
    // Without a colon this is npos, so substr takes the whole rest as the verb and the argument
    // stays empty.
    auto colon = rest.find(':');
    PerformanceHooks::Action parsed{entry, std::string(rest.substr(0, colon)), {}};
    if (colon != std::string_view::npos) {
        std::string_view after = rest.substr(colon + 1);
        while (after.starts_with(':')) after.remove_prefix(1);
        parsed.argument = std::string(after);
    }
    // An unknown or empty verb gives nothing, which makes parse log the entry.
    if (std::find(kVerbs.begin(), kVerbs.end(), parsed.verb) == kVerbs.end()) return std::nullopt;
    return parsed;
}

} // namespace

PerformanceHooks PerformanceHooks::parse(const LaunchHooks& hooks) {
    PerformanceHooks parsed;
    parsed.section = hooks.parsed("DAZIRU_PERFORMANCE_SECTION",
                                  [](const std::string& text) { return performanceSectionFromRawValue(text); });
    parsed.updates = hooks.value("DAZIRU_PERFORMANCE_UPDATES");
    parsed.admin = hooks.value("DAZIRU_PERFORMANCE_ADMIN");
    for (const auto& entry : hooks.list("DAZIRU_PERFORMANCE_SELECT")) {
        // "all" is tested before the task ids and only sets a flag; ids listed beside it are still
        // collected.
        if (entry == "all") {
            parsed.selectAll = true;
        } else if (auto id = daziru::maintenance::maintenanceTaskIDFromRawValue(entry)) {
            parsed.select.push_back(*id);
        } else {
            LaunchHooks::ignored("DAZIRU_PERFORMANCE_SELECT", entry);
        }
    }
    parsed.filter = hooks.parsed("DAZIRU_PERFORMANCE_FILTER",
                                 [](const std::string& text) { return performanceLaunchFilterFromRawValue(text); });
    parsed.search = hooks.value("DAZIRU_PERFORMANCE_SEARCH");
    parsed.loginItems = hooks.flag("DAZIRU_PERFORMANCE_LOGINITEMS");
    // A negative count does nothing, like 0.
    parsed.rescans =
        std::max<std::int64_t>(hooks
                                   .parsed("DAZIRU_PERFORMANCE_RESCANS",
                                           [](const std::string& text) { return LaunchHooks::wholeNumber(text); })
                                   .value_or(0),
                               0);
    for (const auto& entry : hooks.list("DAZIRU_PERFORMANCE_ACTION")) {
        if (auto step = action(entry)) {
            parsed.actions.push_back(std::move(*step));
        } else {
            LaunchHooks::ignored("DAZIRU_PERFORMANCE_ACTION", entry);
        }
    }
    return parsed;
}

} // namespace vuzavo
