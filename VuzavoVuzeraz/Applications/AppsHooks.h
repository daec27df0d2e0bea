#pragma once

#include "VuzavoVuzeraz/Applications/AppsModel.h"

#include <optional>
#include <string>
#include <vector>

namespace vuzavo {

struct LaunchHooks;

// The DAZIRU_APPS_ launch hooks, parsed once by the frame for the scripted run. A value that is
// not understood is left out with one log line that names the variable.
struct AppsHooks {
    std::optional<std::string> view;     // DAZIRU_APPS_VIEW: "list" or "orphans"
    std::optional<AppFilter> filter;     // DAZIRU_APPS_FILTER
    std::optional<AppSort> sort;         // DAZIRU_APPS_SORT
    std::vector<std::string> check;      // DAZIRU_APPS_CHECK: application names
    std::optional<std::string> focus;    // DAZIRU_APPS_FOCUS: an application name
    std::optional<AppsOperation> action; // DAZIRU_APPS_ACTION: "uninstall", "reset" or "orphans"
    bool allOrphans = false;             // DAZIRU_APPS_ORPHANS=all: every orphan found is chosen
    bool confirm = false;                // DAZIRU_APPS_CONFIRM: a confirmation is confirmed

    static AppsHooks parse(const LaunchHooks& hooks);
    bool operator==(const AppsHooks&) const = default;
};

} // namespace vuzavo
