#pragma once

#include "VuzavoVuzeraz/Performance/PerformanceTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vuzavo {

struct LaunchHooks;

// The DAZIRU_PERFORMANCE_ launch hooks, parsed once when the frame makes the model. A value that is
// not understood is left out with one log line that names the variable.
struct PerformanceHooks {
    // One step of DAZIRU_PERFORMANCE_ACTION: "verb:argument", leading colons dropped.
    struct Action {
        std::string entry;    // as written, for the log line
        std::string verb;     // confirm, run, disable, enable, removeAsk, remove, quitAsk, quit, pause
        std::string argument; // a launch item's label or a consumer's name
        bool operator==(const Action&) const = default;
    };

    // Read by the model itself.
    std::optional<PerformanceSection> section; // DAZIRU_PERFORMANCE_SECTION: the first section shown
    std::optional<std::string> updates;        // DAZIRU_PERFORMANCE_UPDATES: the fixture's updates answer
    std::optional<std::string> admin;          // DAZIRU_PERFORMANCE_ADMIN: the fixture's prompt answer

    // The scripted run, played by the frame after the first load.
    bool selectAll = false;                                     // DAZIRU_PERFORMANCE_SELECT has "all"
    std::vector<daziru::maintenance::MaintenanceTaskID> select; // DAZIRU_PERFORMANCE_SELECT: task ids
    std::optional<PerformanceLaunchFilter> filter;              // DAZIRU_PERFORMANCE_FILTER
    std::optional<std::string> search;                          // DAZIRU_PERFORMANCE_SEARCH
    bool loginItems = false;                                    // DAZIRU_PERFORMANCE_LOGINITEMS
    std::int64_t rescans = 0;                                   // DAZIRU_PERFORMANCE_RESCANS
    std::vector<Action> actions;                                // DAZIRU_PERFORMANCE_ACTION

    static PerformanceHooks parse(const LaunchHooks& hooks);
    bool operator==(const PerformanceHooks&) const = default;
};

} // namespace vuzavo
