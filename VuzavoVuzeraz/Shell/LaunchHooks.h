#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vuzavo {

// The DAZIRU_ variables that script a run of the application, read from the environment in one
// place. The frame reads them once at start and hands the value on; views never read the
// environment. A flag is on when its variable is present, whatever its value.
struct LaunchHooks {
    std::optional<std::string> exportAppIcon; // DAZIRU_EXPORT_APPICON: write the icons there and quit
    std::optional<std::string> module;        // DAZIRU_MODULE: the start module's identifier
    std::optional<std::string> rail;          // DAZIRU_RAIL: "collapsed" or "expanded"
    std::optional<std::string> boot;          // DAZIRU_BOOT: "1" shows the intro, "0" skips it
    bool about = false;                       // DAZIRU_ABOUT: opens the About window at launch
    std::vector<std::string> pointer;         // DAZIRU_POINTER: "x,y" over the Cleanup screen
    bool autoScan = false;                    // DAZIRU_AUTOSCAN
    bool autoClean = false;                   // DAZIRU_AUTOCLEAN: fixture home only
    bool holdConfirmation = false;            // DAZIRU_HOLD_CONFIRM
    std::optional<double> autoQuit;           // DAZIRU_AUTOQUIT: seconds after the clean
    std::optional<double> closeWindowAfter;   // DAZIRU_CLOSE_WINDOW_AFTER: seconds
    std::optional<double> reopenAfter;        // DAZIRU_REOPEN_AFTER: seconds after the close
    bool fullCare = false;                    // DAZIRU_FULLCARE: starts a combined scan
    std::optional<std::string> scrollTo;      // DAZIRU_SCROLL_TO: a category to scroll to when done

    // The values in the environment now.
    static LaunchHooks read();

    bool operator==(const LaunchHooks&) const = default;
};

} // namespace vuzavo
