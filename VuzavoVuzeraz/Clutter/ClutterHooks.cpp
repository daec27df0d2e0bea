/*
 * Turns the launch hooks into one plain ClutterHooks value and tells whether it asks for a
 * scripted run. parse fills the fields one by one; the converters it passes to LaunchHooks return
 * nullopt for text they refuse. Fields without a usable value stay empty, false or 0.
 */
#include "VuzavoVuzeraz/Clutter/ClutterHooks.h"

#include "VuzavoVuzeraz/Shell/LaunchHooks.h"

#include <cmath>
#include <cstdlib>

namespace vuzavo {

// origin, force, photoSearchOff and slowDownMs are not counted: set alone, they start no scripted
// run.
bool ClutterHooks::scripted() const {
    return search || kind || size || age || sort || photosLibrary || tab || !select.empty() || compare || action;
}

ClutterHooks ClutterHooks::parse(const LaunchHooks& hooks) {
    ClutterHooks parsedHooks;
    if (auto photos = hooks.value("DAZIRU_CLUTTER_PHOTOS")) {
        if (*photos == "off") {
            parsedHooks.photoSearchOff = true;
        } else {
            LaunchHooks::ignored("DAZIRU_CLUTTER_PHOTOS", *photos);
        }
    }
    parsedHooks.slowDownMs =
        hooks.parsed("DAZIRU_CLUTTER_SLOW", [](const std::string& text) { return LaunchHooks::wholeNumber(text); })
            .value_or(0);
    if (auto text = hooks.value("DAZIRU_CLUTTER_ORIGIN")) {
        parsedHooks.origin = originNumbers(text);
        if (!parsedHooks.origin) LaunchHooks::ignored("DAZIRU_CLUTTER_ORIGIN", *text);
    }
    parsedHooks.search = hooks.value("DAZIRU_CLUTTER_SEARCH");
    parsedHooks.kind = hooks.parsed(
        "DAZIRU_CLUTTER_KIND", [](const std::string& text) { return daziru::clutter::fileKindFromRawValue(text); });
    parsedHooks.size = hooks.parsed("DAZIRU_CLUTTER_SIZE", [](const std::string& text) {
        auto raw = LaunchHooks::wholeNumber(text);
        return raw ? clutterSizeFilterFromRaw(*raw) : std::nullopt;
    });
    parsedHooks.age =
        hooks.parsed("DAZIRU_CLUTTER_AGE", [](const std::string& text) -> std::optional<ClutterAgeFilter> {
            // The range is checked before narrowing to int, where a number such as 4294967326
            // could wrap to 30 and pass for a real filter.
            auto raw = LaunchHooks::wholeNumber(text);
            if (!raw || *raw < 0 || *raw > 730) return std::nullopt;
            return clutterAgeFilterFromRaw(static_cast<int>(*raw));
        });
    parsedHooks.sort = hooks.parsed("DAZIRU_CLUTTER_SORT",
                                    [](const std::string& text) { return clutterDownloadSortFromRawValue(text); });
    // Only presence counts here; the text of the value is not looked at.
    parsedHooks.photosLibrary = hooks.value("DAZIRU_CLUTTER_PHOTOLIB").has_value();
    parsedHooks.tab =
        hooks.parsed("DAZIRU_CLUTTER_TAB", [](const std::string& text) { return clutterTabFromRawValue(text); });
    parsedHooks.select = hooks.list("DAZIRU_CLUTTER_SELECT");
    parsedHooks.compare =
        hooks.parsed("DAZIRU_CLUTTER_COMPARE", [](const std::string& text) { return LaunchHooks::wholeNumber(text); });
    parsedHooks.action =
        hooks.parsed("DAZIRU_CLUTTER_ACTION", [](const std::string& text) -> std::optional<std::string> {
            if (text == "confirm" || text == "run") return text;
            return std::nullopt;
        });
    parsedHooks.force = hooks.list("DAZIRU_CLUTTER_FORCE");
    return parsedHooks;
}

std::optional<std::vector<double>> ClutterHooks::originNumbers(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::vector<double> numbers;
    for (const auto& piece : LaunchHooks::pieces(*text)) {
        // strtod reads nothing from an empty piece and leaves end at its start, which is also its
        // end, so without this line the piece would count as 0.
        if (piece.empty()) continue;
        char* end = nullptr;
        // end must reach the end of the piece: "12px" stops at the "p" and is dropped whole.
        const double value = std::strtod(piece.c_str(), &end);
        // "nan", "inf" or 1e300 would reach the window system through an undefined conversion.
        if (end == piece.c_str() + piece.size() && std::isfinite(value) && std::abs(value) <= coordinateLimit)
            numbers.push_back(value);
    }
    // Counted after dropping: the pieces "10", "x" and "20" still make a valid pair, while three
    // good numbers are refused.
    if (numbers.size() != 2 && numbers.size() != 4) return std::nullopt;
    return numbers;
}

} // namespace vuzavo
