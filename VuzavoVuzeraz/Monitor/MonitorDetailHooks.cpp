#include "VuzavoVuzeraz/Monitor/MonitorDetailHooks.h"

#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vuzavo {

std::optional<double> MonitorDetailHooks::number(std::string_view text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value out of double's range still names a number (as infinity).
    if (error == std::errc::result_out_of_range && end == text.data() + text.size())
        return text.find('-') == 0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

int MonitorDetailHooks::delayMilliseconds(double seconds) {
    constexpr double longest = std::numeric_limits<int>::max();
    if (!(seconds > 0)) return 0; // negative and NaN: at once
    return static_cast<int>(std::min(std::floor(seconds * 1000), longest));
}

MonitorDetailHooks MonitorDetailHooks::from(const LaunchHooks& hooks) {
    MonitorDetailHooks parsed;
    // Every show schedules its own Escape, the panel's too.
    if (auto raw = hooks.value("DAZIRU_MONITOR_DETAIL_ESC")) parsed.escape = number(*raw);
    // A crosshair at no number would be drawn nowhere.
    if (auto raw = hooks.value("DAZIRU_CHART_HOVER"))
        if (auto seconds = number(*raw); seconds && std::isfinite(*seconds)) parsed.chartHover = -*seconds;
    auto detail = hooks.value("DAZIRU_MONITOR_DETAIL");
    if (!detail) return parsed;
    parsed.section = monitorSectionFromString(*detail).value_or(MonitorSection::cpu);
    if (auto raw = hooks.value("DAZIRU_MONITOR_DETAIL_RANGE")) {
        if (auto range = number(*raw)) {
            if (std::isfinite(*range) && *range > 0)
                parsed.range = *range;
            else
                daziru::platform::logLine("monitor detail", "range " + *raw + " is no positive number; the default range stays");
        }
    }
    if (auto raw = hooks.value("DAZIRU_MONITOR_DETAIL_CYCLE")) parsed.cycle = number(*raw);
    return parsed;
}

} // namespace vuzavo
