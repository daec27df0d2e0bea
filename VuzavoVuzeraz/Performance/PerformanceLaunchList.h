#pragma once

#include "VuzavoVuzeraz/Performance/PerformanceTypes.h"

#include <string_view>
#include <vector>

namespace vuzavo {

// The launch-items list as the screen shows it: the filter chip and the search field over the
// rows, in the rows' order. The search matches the name, the label or the developer.
struct PerformanceLaunchList {
    static bool passes(const PerformanceLaunchRow& row, PerformanceLaunchFilter filter);
    static std::vector<PerformanceLaunchRow> visible(const std::vector<PerformanceLaunchRow>& rows,
                                                     PerformanceLaunchFilter filter, std::string_view search);
};

} // namespace vuzavo
