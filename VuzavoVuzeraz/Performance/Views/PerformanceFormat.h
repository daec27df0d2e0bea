#pragma once

#include <QString>

namespace vuzavo {

// Texts of the Performance screens.
struct PerformanceFormat {
    // The value as it stands (not scaled or clamped) with exactly one fraction digit in the
    // user's locale, a blank and a percent sign: "5.0 %", "123.4 %".
    static QString percent(double value);
    // How long ago a task last ran, from seconds since 1970, seen from `now` (the same clock):
    // "performance.justNow" under a minute (a date after now included), else the relative date.
    static QString lastRun(double secondsSince1970, double now);
};

} // namespace vuzavo
