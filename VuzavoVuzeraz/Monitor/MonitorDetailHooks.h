#pragma once

#include "VuzavoVuzeraz/Monitor/MonitorSection.h"

#include <optional>

namespace vuzavo {

// The detail window's scripted-run variables, parsed once with the rest of the monitor's hooks
// (MonitorHooks). A value that is no number leaves its hook off without a word.
struct MonitorDetailHooks {
    // DAZIRU_MONITOR_DETAIL: the window opens at start on this section (a value that names none: cpu).
    std::optional<MonitorSection> section;
    // DAZIRU_MONITOR_DETAIL_RANGE in seconds. Only a range the history holds is taken, from the
    // finest time mark (15 s) to the history's 600 s: any other number would leave the charts
    // without a time axis or with nothing on it, so it keeps the default (one log line).
    static constexpr double shortestRange = 15;
    std::optional<double> range;
    // DAZIRU_MONITOR_DETAIL_CYCLE: seconds before stepping through every section, 3 s apart.
    std::optional<double> cycle;
    // DAZIRU_MONITOR_DETAIL_ESC: seconds after each show before an Escape closes the window.
    std::optional<double> escape;
    // DAZIRU_CHART_HOVER: every chart opens with its crosshair at this time (minus the value).
    std::optional<double> chartHover;

    // A hook's delay in whole milliseconds (fraction dropped), held between 0 and about 24 days
    // so that no value can stop the process.
    static int delayMilliseconds(double seconds);

    bool operator==(const MonitorDetailHooks&) const = default;
};

} // namespace vuzavo
