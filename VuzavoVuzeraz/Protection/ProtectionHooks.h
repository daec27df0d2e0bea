#pragma once

#include "DaziruPrivacy/Models.h"
#include "VuzavoVuzeraz/Protection/ProtectionModel.h"

#include <optional>
#include <string>

namespace vuzavo {

struct LaunchHooks;

// The DAZIRU_PROTECTION_ launch hooks, parsed once by the frame for the scripted run. A value that
// is not understood is left out with one log line that names the variable.
struct ProtectionHooks {
    enum class Select { all, none, threats };

    std::optional<ProtectionTab> tab;               // DAZIRU_PROTECTION_TAB
    double tabDelay = 0.5;                          // DAZIRU_PROTECTION_TAB_DELAY: seconds
    bool traces = false;                            // DAZIRU_PROTECTION_SECTION=traces
    std::optional<Select> select;                   // DAZIRU_PROTECTION_SELECT
    std::optional<std::string> action;              // DAZIRU_PROTECTION_ACTION: clean, remove, quit:<browser>
    std::optional<daziru::privacy::Browser> launch; // DAZIRU_PROTECTION_LAUNCH: opened at the confirmation
    bool confirm = false;                           // DAZIRU_PROTECTION_CONFIRM
    bool dismiss = false;                           // DAZIRU_PROTECTION_DISMISS: the result closed 4 s on

    static ProtectionHooks parse(const LaunchHooks& hooks);
    // The tab hook's delay from DAZIRU_PROTECTION_TAB_DELAY's value: a number of seconds from 0 to
    // 60, else none.
    static std::optional<double> tabDelayOf(const std::string& text);

    bool operator==(const ProtectionHooks&) const = default;
};

} // namespace vuzavo
