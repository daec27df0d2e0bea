/*
 * Reads the environment hooks of a scripted run once into a plain struct, so later code works with
 * parsed values and not with raw text. Some hooks depend on others: clicks and the trash choice
 * count only when the monitor window is asked for, and the detail window's range and cycle only
 * when that window is. The finished struct then lays its menu bar and thermal choices over a set
 * of services.
 */
#include "VuzavoVuzeraz/Monitor/MonitorHooks.h"

#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Monitor/MonitorHistory.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vuzavo {

namespace {

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    // Empty pieces are skipped, so "a;;b;" gives a and b. A separator at the very end puts start
    // at text.size(), which takes one more empty round before the loop ends.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The whole text must be a number: a unit, a space or a leading plus sign makes it nullopt. Unlike
// MonitorHooks::number, a value out of double's range is refused here as well.
std::optional<double> decimal(std::string_view text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

MonitorDetailHooks detailHooks(const LaunchHooks& hooks) {
    MonitorDetailHooks parsed;
    // Every show schedules its own Escape, the panel's too.
    if (auto raw = hooks.value("DAZIRU_MONITOR_DETAIL_ESC")) parsed.escape = MonitorHooks::number(*raw);
    // A crosshair at no number would be drawn nowhere.
    if (auto raw = hooks.value("DAZIRU_CHART_HOVER"))
        if (auto seconds = MonitorHooks::number(*raw); seconds && std::isfinite(*seconds)) parsed.chartHover = -*seconds;
    // The Escape and crosshair hooks above work without this variable; the range and the cycle
    // below are ignored when it is not set.
    auto detail = hooks.value("DAZIRU_MONITOR_DETAIL");
    if (!detail) return parsed;
    parsed.section = monitorSectionFromRawValue(*detail).value_or(MonitorSection::cpu);
    if (auto raw = hooks.value("DAZIRU_MONITOR_DETAIL_RANGE")) {
        if (auto range = MonitorHooks::number(*raw)) {
            // Only a range the history holds: shorter than the finest time mark a chart shows
            // nothing, longer than the history it shows nothing more.
            if (!std::isfinite(*range) || !(*range > 0))
                daziru::platform::logLine("monitor detail", "range " + *raw + " is no positive number; the default range stays");
            else if (*range < MonitorDetailHooks::shortestRange || *range > MonitorHistory::span)
                daziru::platform::logLine("monitor detail", "range " + *raw +
                                                                " is outside the 15 to 600 seconds the history holds; "
                                                                "the default range stays");
            else
                parsed.range = *range;
        }
    }
    if (auto raw = hooks.value("DAZIRU_MONITOR_DETAIL_CYCLE")) parsed.cycle = MonitorHooks::number(*raw);
    return parsed;
}

} // namespace

// Parses the whole text or nothing, so "5s" is refused. "1e999" gives infinity and "-1e999" minus
// infinity, so callers that need a finite value must test for it themselves, as detailHooks does
// for the range and the crosshair.
std::optional<double> MonitorHooks::number(std::string_view text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value out of double's range still names a number (as infinity).
    if (error == std::errc::result_out_of_range && end == text.data() + text.size())
        return text.find('-') == 0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// Entries are separated by semicolons and the numbers in them by commas: "120,40;cpu" gives a
// click at the point (120, 40) and one with only its text. Parts that are no number are dropped,
// and the point is set when exactly two numbers remain. The entry's text is kept in both cases.
std::vector<MonitorHooks::Click> MonitorHooks::parseClicks(const std::string& value) {
    std::vector<Click> clicks;
    for (auto& entry : split(value, ';')) {
        std::vector<double> numbers;
        for (auto& part : split(entry, ','))
            if (auto number = decimal(part)) numbers.push_back(*number);
        Click click{entry, std::nullopt};
        if (numbers.size() == 2) click.point = std::pair(numbers[0], numbers[1]);
        clicks.push_back(std::move(click));
    }
    return clicks;
}

MonitorHooks MonitorHooks::from(const LaunchHooks& hooks) {
    MonitorHooks parsed;
    parsed.dumpIcons = hooks.value("DAZIRU_DUMP_ICONS");
    parsed.window = hooks.value("DAZIRU_MONITOR_WINDOW").has_value();
    if (parsed.window) {
        if (auto clicks = hooks.value("DAZIRU_MONITOR_CLICK")) parsed.clicks = parseClicks(*clicks);
        parsed.trash = hooks.parsed("DAZIRU_MONITOR_TRASH", [](const std::string& text) -> std::optional<Trash> {
            if (text == "confirm") return Trash::confirm;
            if (text == "empty") return Trash::empty;
            return std::nullopt;
        });
    }
    parsed.cycle = hooks.value("DAZIRU_MENUBAR_CYCLE").has_value();
    parsed.panel = hooks.value("DAZIRU_MONITOR_PANEL").has_value();
    // The same variable serves twice: here as a switch for logging, and below as the name of the
    // metric to show.
    parsed.logTitles = hooks.flag("DAZIRU_MENUBAR");
    const auto zeroOrOne = [](const std::string& text) -> std::optional<bool> {
        if (text == "0") return false;
        if (text == "1") return true;
        return std::nullopt;
    };
    parsed.metric =
        hooks.parsed("DAZIRU_MENUBAR", [](const std::string& text) { return menuBarMetricFromRawValue(text); });
    parsed.keepInMenuBar = hooks.parsed("DAZIRU_KEEP_IN_MENUBAR", zeroOrOne);
    parsed.thermalDetails = hooks.parsed("DAZIRU_THERMAL_DETAILS", zeroOrOne);
    // Any value other than "0" means on, unlike the two hooks above, whose parser accepts just "0"
    // and "1". Without the variable the field keeps its default.
    if (auto sensors = hooks.value("DAZIRU_THERMAL_SENSORS")) parsed.thermalSensors = *sensors != "0";
    parsed.thermalFake = ThermalSources::isFakeValue(hooks.value("DAZIRU_THERMAL_FAKE"));
    parsed.detail = detailHooks(hooks);
    return parsed;
}

// Works on its own copy and hands it back. The four fields are overwritten whether or not their
// hooks were set, so values the caller put there are lost; the rest passes through unchanged.
MonitorServices MonitorHooks::services(MonitorServices services) const {
    services.metric = metric;
    services.keepsInMenuBar = keepInMenuBar;
    services.showsThermalDetails = thermalDetails;
    services.sensorsOpen = thermalSensors;
    return services;
}

} // namespace vuzavo
