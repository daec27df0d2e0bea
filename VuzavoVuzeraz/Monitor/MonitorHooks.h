#pragma once

#include "VuzavoVuzeraz/Monitor/MonitorDetailHooks.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vuzavo {

struct LaunchHooks;

// The tray monitor's launch hooks, parsed once from the launch hooks by the frame. A value that is
// not understood is left out with one log line that names the variable.
struct MonitorHooks {
    // One entry of DAZIRU_MONITOR_CLICK: its text, and the point it names (from the panel's top
    // left) when it holds exactly two numbers.
    struct Click {
        std::string entry;
        std::optional<std::pair<double, double>> point;
        bool operator==(const Click&) const = default;
    };
    enum class Trash { confirm, empty };

    std::optional<std::string> dumpIcons; // DAZIRU_DUMP_ICONS: an existing folder
    bool window = false;                  // DAZIRU_MONITOR_WINDOW: the panel in a test window
    std::vector<Click> clicks;            // DAZIRU_MONITOR_CLICK, with the test window only
    std::optional<Trash> trash;           // DAZIRU_MONITOR_TRASH, with the test window only
    bool cycle = false;                   // DAZIRU_MENUBAR_CYCLE
    bool panel = false;                   // DAZIRU_MONITOR_PANEL
    bool logTitles = false;               // DAZIRU_MENUBAR set: every title change is logged

    // This run's settings in place of the stored ones, read by the model: a metric's raw value,
    // "0" or "1".
    std::optional<MenuBarMetric> metric; // DAZIRU_MENUBAR
    std::optional<bool> keepInMenuBar;   // DAZIRU_KEEP_IN_MENUBAR
    std::optional<bool> thermalDetails;  // DAZIRU_THERMAL_DETAILS
    std::optional<bool> thermalSensors;  // DAZIRU_THERMAL_SENSORS: "0" closed, anything else open
    bool thermalFake = false;            // DAZIRU_THERMAL_FAKE = "1" exactly: the synthetic machine

    MonitorDetailHooks detail; // the detail window's: DAZIRU_MONITOR_DETAIL*, DAZIRU_CHART_HOVER

    // The services with this run's settings handed on.
    MonitorServices services(MonitorServices services = {}) const;
    // Where the measurements come from: the synthetic machine with DAZIRU_THERMAL_FAKE, else this one.
    MonitorEnvironment environment() const { return MonitorEnvironment::make(thermalFake); }

    static MonitorHooks from(const LaunchHooks& hooks);
    // "120,40;abc;30,,60": entries between ";" (empty ones dropped), parts between "," (empty ones
    // dropped), each read as a decimal number.
    static std::vector<Click> parseClicks(const std::string& value);
    // The whole text as a decimal number ("nan" and "inf" included, a value beyond double's range
    // as infinity); none otherwise.
    static std::optional<double> number(std::string_view text);

    bool operator==(const MonitorHooks&) const = default;
};

} // namespace vuzavo
