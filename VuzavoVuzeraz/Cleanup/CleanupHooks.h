#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vuzavo {

struct LaunchHooks;

// The Cleanup scan's launch hooks, parsed once when the frame makes the model.
struct CleanupHooks {
    // Read by the model itself.
    std::vector<std::string> select;  // DAZIRU_SELECT: "<category id>=<text>" entries, fixture home only
    std::vector<std::string> running; // DAZIRU_TEST_RUNNING: the developer tools that count as running

    // The scripted run: a category whose details open 0.7 s after the scan; the automatic clean
    // after each scan started by DAZIRU_AUTOSCAN (fixture home only), its confirmation left open
    // when held.
    std::optional<std::string> detail; // DAZIRU_DETAIL
    bool autoClean = false;            // DAZIRU_AUTOCLEAN with DAZIRU_AUTOSCAN
    bool holdConfirmation = false;     // DAZIRU_HOLD_CONFIRM

    static CleanupHooks parse(const LaunchHooks& hooks);
    bool operator==(const CleanupHooks&) const = default;
};

} // namespace vuzavo
