/*
 * Turns the raw launch hooks into one typed value per module and finds variables that are set but
 * not known. The two jobs are independent: parse() hands the same hooks to each module's parser,
 * while unknownNames() compares the variable names with the sorted table and warnUnknown() logs
 * what it returns. A new hook therefore needs both its parser and its entry in the table.
 */
#include "VuzavoVuzeraz/Frame/ModuleHooks.h"

#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vuzavo {

namespace {

// Every DAZIRU_ variable that the application reads, sorted: the launch hooks of the frame and of
// each module, and the few that the effects, the sandbox and the engines read themselves.
constexpr std::array<std::string_view, 108> kKnownNames = {
    "DAZIRU_ABOUT",
    "DAZIRU_APPS_ACTION",
    "DAZIRU_APPS_CHECK",
    "DAZIRU_APPS_CONFIRM",
    "DAZIRU_APPS_FILTER",
    "DAZIRU_APPS_FOCUS",
    "DAZIRU_APPS_ORPHANS",
    "DAZIRU_APPS_SORT",
    "DAZIRU_APPS_VIEW",
    "DAZIRU_AUTOCLEAN",
    "DAZIRU_AUTOQUIT",
    "DAZIRU_AUTOSCAN",
    "DAZIRU_BOOT",
    "DAZIRU_CHART_HOVER",
    "DAZIRU_CLOSE_WINDOW_AFTER",
    "DAZIRU_CLUTTER_ACTION",
    "DAZIRU_CLUTTER_AGE",
    "DAZIRU_CLUTTER_COMPARE",
    "DAZIRU_CLUTTER_FORCE",
    "DAZIRU_CLUTTER_KIND",
    "DAZIRU_CLUTTER_ORIGIN",
    "DAZIRU_CLUTTER_PHOTOLIB",
    "DAZIRU_CLUTTER_PHOTOS",
    "DAZIRU_CLUTTER_SEARCH",
    "DAZIRU_CLUTTER_SELECT",
    "DAZIRU_CLUTTER_SIZE",
    "DAZIRU_CLUTTER_SLOW",
    "DAZIRU_CLUTTER_SORT",
    "DAZIRU_CLUTTER_TAB",
    "DAZIRU_CONTACTS_ACTION",
    "DAZIRU_CONTACTS_DIAGNOSE",
    "DAZIRU_CONTACTS_FIXTURE",
    "DAZIRU_CONTACTS_ISSUES",
    "DAZIRU_CONTACTS_NAME",
    "DAZIRU_CONTACTS_NEVER",
    "DAZIRU_CONTACTS_SCROLL",
    "DAZIRU_CONTACTS_SELFTEST",
    "DAZIRU_CONTACTS_STATUS",
    "DAZIRU_CONTACTS_TAB",
    "DAZIRU_DETAIL",
    "DAZIRU_DRIVES_DEMO",
    "DAZIRU_DRIVES_FAKE",
    "DAZIRU_DRIVES_FS",
    "DAZIRU_DRIVES_REAL",
    "DAZIRU_DRIVES_SELECT",
    "DAZIRU_DUMP_ICONS",
    "DAZIRU_EXPORT_APPICON",
    "DAZIRU_FPS",
    "DAZIRU_FULLCARE",
    "DAZIRU_FULLCARE_REVIEW",
    "DAZIRU_HOLD_CONFIRM",
    "DAZIRU_HOME",
    "DAZIRU_IDLE_AFTER",
    "DAZIRU_KEEP_IN_MENUBAR",
    "DAZIRU_LENS_ACTION",
    "DAZIRU_LENS_CLICK",
    "DAZIRU_LENS_CROSS",
    "DAZIRU_LENS_FOCUS",
    "DAZIRU_LENS_HOVER",
    "DAZIRU_LENS_PICKER",
    "DAZIRU_LENS_POINTER",
    "DAZIRU_LENS_REPLAY",
    "DAZIRU_LENS_SCAN",
    "DAZIRU_LENS_SELECT",
    "DAZIRU_LENS_VOLUME",
    "DAZIRU_LENS_ZOOM_SECONDS",
    "DAZIRU_MENUBAR",
    "DAZIRU_MENUBAR_CYCLE",
    "DAZIRU_MODULE",
    "DAZIRU_MONITOR_CLICK",
    "DAZIRU_MONITOR_DETAIL",
    "DAZIRU_MONITOR_DETAIL_CYCLE",
    "DAZIRU_MONITOR_DETAIL_ESC",
    "DAZIRU_MONITOR_DETAIL_RANGE",
    "DAZIRU_MONITOR_PANEL",
    "DAZIRU_MONITOR_TRASH",
    "DAZIRU_MONITOR_WINDOW",
    "DAZIRU_MUTE",
    "DAZIRU_PERFORMANCE_ACTION",
    "DAZIRU_PERFORMANCE_ADMIN",
    "DAZIRU_PERFORMANCE_FILTER",
    "DAZIRU_PERFORMANCE_LOGINITEMS",
    "DAZIRU_PERFORMANCE_RESCANS",
    "DAZIRU_PERFORMANCE_SEARCH",
    "DAZIRU_PERFORMANCE_SECTION",
    "DAZIRU_PERFORMANCE_SELECT",
    "DAZIRU_PERFORMANCE_UPDATES",
    "DAZIRU_POINTER",
    "DAZIRU_PROTECTION_ACTION",
    "DAZIRU_PROTECTION_CONFIRM",
    "DAZIRU_PROTECTION_DISMISS",
    "DAZIRU_PROTECTION_LAUNCH",
    "DAZIRU_PROTECTION_SECTION",
    "DAZIRU_PROTECTION_SELECT",
    "DAZIRU_PROTECTION_TAB",
    "DAZIRU_PROTECTION_TAB_DELAY",
    "DAZIRU_RAIL",
    "DAZIRU_REDUCE_MOTION",
    "DAZIRU_REOPEN_AFTER",
    "DAZIRU_SCROLL_TO",
    "DAZIRU_SELECT",
    "DAZIRU_TEST_DENIED",
    "DAZIRU_TEST_FDA",
    "DAZIRU_TEST_RUNNING",
    "DAZIRU_THERMAL_DETAILS",
    "DAZIRU_THERMAL_FAKE",
    "DAZIRU_THERMAL_SENSORS",
    "DAZIRU_VOICE_VOLUME",
};

} // namespace

// Each module's parser picks what it needs from the same hooks, and no result feeds into the next.
// Nothing is cached here: a second call parses again, which is why moduleHooks() keeps its result.
ModuleHooks ModuleHooks::parse(const LaunchHooks& hooks) {
    ModuleHooks parsed;
    parsed.cleanup = CleanupHooks::parse(hooks);
    parsed.apps = AppsHooks::parse(hooks);
    parsed.contacts = ContactsHooks::parse(hooks);
    parsed.clutter = ClutterHooks::parse(hooks);
    parsed.lens = LensHooks::parse(hooks);
    parsed.performance = PerformanceHooks::parse(hooks);
    parsed.protection = ProtectionHooks::parse(hooks);
    parsed.drives = DrivesHooks::parse(hooks);
    parsed.fullCare = FullCareHooks::parse(hooks);
    // The monitor's hooks are built by from() rather than parse(), but from the same input.
    parsed.monitor = MonitorHooks::from(hooks);
    return parsed;
}

// Returns names in the order `hooks.variables` yields them, without sorting. The comparison is
// exact and case-sensitive: with DAZIRU_AUTOSCAN in the table, DAZIRU_AUTOSCANS is still reported.
std::vector<std::string> ModuleHooks::unknownNames(const LaunchHooks& hooks) {
    // The binary search below gives wrong answers on an unsorted table, so a misplaced name stops
    // the build. The check also catches an array size left too large: the unfilled entries at the
    // end are empty strings, which sort before the names. A size too small does not compile
    // either.
    static_assert(std::is_sorted(kKnownNames.begin(), kKnownNames.end()));
    std::vector<std::string> unknown;
    for (const auto& [name, value] : hooks.variables) {
        // Only the name is looked up; the value plays no part, so a known name with a value its
        // module does not understand is not reported here.
        if (!std::binary_search(kKnownNames.begin(), kKnownNames.end(), std::string_view(name)))
            unknown.push_back(name);
    }
    return unknown;
}

// Logs one line per name and leaves out the value. It keeps no record of earlier warnings, so each
// call logs again; launchHooks() calls it inside its one-time initialiser.
void ModuleHooks::warnUnknown(const LaunchHooks& hooks) {
    for (const auto& name : unknownNames(hooks))
        daziru::platform::logLine("hooks", "unknown " + name + " (nothing reads it)");
}

} // namespace vuzavo
