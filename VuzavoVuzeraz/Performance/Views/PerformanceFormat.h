#pragma once

#include <QString>

namespace daziru::maintenance {
enum class MaintenanceTaskID;
}

namespace vuzavo {

enum class PerformanceLaunchKind;

// Texts and symbols of the Performance screens.
struct PerformanceFormat {
    // The value as it stands (not scaled or clamped) with exactly one fraction digit in the
    // user's locale, a blank and a percent sign: "5.0 %", "123.4 %".
    static QString percent(double value);
    // How long ago a task last ran, from seconds since 1970, seen from `now` (the same clock):
    // "performance.justNow" under a minute (a date after now included), else the relative date.
    static QString lastRun(double secondsSince1970, double now);
    // The symbol of a maintenance task on its card and in the sheets.
    static QString taskSymbol(daziru::maintenance::MaintenanceTaskID id);
    // The key of a launch row's kind badge. Among Linux sources a login item is an autostart
    // entry, and named so.
    static QString kindKey(PerformanceLaunchKind kind, bool linuxSources = false);
};

} // namespace vuzavo
