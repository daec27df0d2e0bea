#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vuzavo {

// The DAZIRU_ variables that script a run of the application, read from the environment in one
// place. The frame reads them once at start and hands the value on, to the models too; models
// and views never read the environment for them. A flag is on when its variable is present,
// whatever its value.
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

    // Every DAZIRU_ variable, by name: the modules look their own hooks up here
    // (DAZIRU_CLUTTER_*, DAZIRU_PERFORMANCE_*, DAZIRU_PROTECTION_*, DAZIRU_DETAIL).
    std::map<std::string, std::string, std::less<>> variables;

    // A variable's value; none when it was not set.
    std::optional<std::string> value(std::string_view name) const;
    // A comma list's pieces (see `pieces`); empty when the variable was not set.
    std::vector<std::string> list(std::string_view name) const;
    // A variable's value as `read` understands it (`read` answers an optional); a value it cannot
    // read is left out with one "hooks: ignored NAME=value (not understood)" line. Each module's
    // hooks are parsed once, so each such value is warned about once.
    template <typename Read>
    auto parsed(std::string_view name, Read read) const -> decltype(read(std::string())) {
        auto text = value(name);
        if (!text) return std::nullopt;
        auto result = read(*text);
        if (!result) ignored(name, *text);
        return result;
    }
    // Whether a flag's variable is set, whatever its value.
    bool flag(std::string_view name) const { return variables.find(name) != variables.end(); }
    // "+3", "-2", "12": a whole decimal number within 64 bits, nothing else.
    static std::optional<std::int64_t> wholeNumber(std::string_view text);
    // Logs a value that a module's hooks cannot read.
    static void ignored(std::string_view name, std::string_view value);

    // The values in the environment now.
    static LaunchHooks read();
    // No variable set: what a model gets when it is handed none.
    static const LaunchHooks& none();
    // "a, b,,c" -> a, b, c: blanks around each piece trimmed; nothing between two commas is
    // dropped, blanks between them stay as an empty piece.
    static std::vector<std::string> pieces(std::string_view text);

    bool operator==(const LaunchHooks&) const = default;
};

} // namespace vuzavo
