#pragma once

#include <QString>

namespace vuzavo {

// Texts of the Performance screens.
struct PerformanceFormat {
    // "12%", "0.4%": one fraction digit below 10, none above, in the user's locale.
    static QString percent(double value);
    // How long ago a task last ran, from seconds since 1970.
    static QString lastRun(double secondsSince1970);
};

} // namespace vuzavo
