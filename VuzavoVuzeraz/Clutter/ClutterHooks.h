#pragma once

#include "DaziruClutter/FileKind.h"
#include "VuzavoVuzeraz/Clutter/ClutterListFilter.h"
#include "VuzavoVuzeraz/Clutter/ClutterTab.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vuzavo {

struct LaunchHooks;

// The DAZIRU_CLUTTER_ launch hooks, parsed once when the frame makes the model. A value that is
// not understood is left out with one log line that names the variable.
struct ClutterHooks {
    // Read by the model itself.
    bool photoSearchOff = false; // DAZIRU_CLUTTER_PHOTOS=off: a spoken scan starts no photo search
    std::int64_t slowDownMs = 0; // DAZIRU_CLUTTER_SLOW: milliseconds before the finders run

    // The scripted run, played by the frame after the first scan.
    std::optional<std::vector<double>> origin;     // DAZIRU_CLUTTER_ORIGIN: x, y (and width, height)
    std::optional<std::string> search;             // DAZIRU_CLUTTER_SEARCH
    std::optional<daziru::clutter::FileKind> kind; // DAZIRU_CLUTTER_KIND: both tabs' kind chip
    std::optional<ClutterSizeFilter> size;         // DAZIRU_CLUTTER_SIZE: bytes
    std::optional<ClutterAgeFilter> age;           // DAZIRU_CLUTTER_AGE: days, both tabs
    std::optional<ClutterDownloadSort> sort;       // DAZIRU_CLUTTER_SORT
    bool photosLibrary = false;                    // DAZIRU_CLUTTER_PHOTOLIB
    std::optional<ClutterTab> tab;                 // DAZIRU_CLUTTER_TAB
    std::vector<std::string> select;               // DAZIRU_CLUTTER_SELECT: words or home-relative paths
    std::optional<std::int64_t> compare;           // DAZIRU_CLUTTER_COMPARE: a photo group's number
    std::optional<std::string> action;             // DAZIRU_CLUTTER_ACTION: "confirm" or "run"
    std::vector<std::string> force;                // DAZIRU_CLUTTER_FORCE: home-relative paths planned too

    // Anything for the scripted run after the first scan.
    bool scripted() const;

    static ClutterHooks parse(const LaunchHooks& hooks);
    // The numbers of DAZIRU_CLUTTER_ORIGIN: pieces that are no number, not finite or beyond any
    // screen coordinate are dropped; exactly two or four must remain.
    static std::optional<std::vector<double>> originNumbers(const std::optional<std::string>& text);
    // The largest coordinate or size a window can take, in points.
    static constexpr double coordinateLimit = 16'777'215;

    bool operator==(const ClutterHooks&) const = default;
};

} // namespace vuzavo
