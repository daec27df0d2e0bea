#include "VuzavoVuzeraz/Clutter/ClutterHooks.h"

#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Clutter/ClutterModelParts.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

namespace vuzavo {

namespace {

void ignored(std::string_view name, const std::string& value) {
    daziru::platform::logLine("hooks", "ignored " + std::string(name) + "=" + value + " (not understood)");
}

// The hook's value read by `read`; a set value it cannot read is logged and left out.
template <typename Read>
auto parsed(const LaunchHooks& hooks, std::string_view name, Read read) -> decltype(read(std::string())) {
    auto text = hooks.value(name);
    if (!text) return std::nullopt;
    auto value = read(*text);
    if (!value) ignored(name, *text);
    return value;
}

} // namespace

bool ClutterHooks::scripted() const {
    return search || kind || size || age || sort || photosLibrary || tab || !select.empty() || compare || action;
}

ClutterHooks ClutterHooks::parse(const LaunchHooks& hooks) {
    using clutterparts::wholeNumber;
    ClutterHooks parsedHooks;
    if (auto photos = hooks.value("DAZIRU_CLUTTER_PHOTOS")) {
        if (*photos == "off") {
            parsedHooks.photoSearchOff = true;
        } else {
            ignored("DAZIRU_CLUTTER_PHOTOS", *photos);
        }
    }
    parsedHooks.slowDownMs =
        parsed(hooks, "DAZIRU_CLUTTER_SLOW", [](const std::string& text) { return wholeNumber(text); }).value_or(0);
    if (auto text = hooks.value("DAZIRU_CLUTTER_ORIGIN")) {
        parsedHooks.origin = originNumbers(text);
        if (!parsedHooks.origin) ignored("DAZIRU_CLUTTER_ORIGIN", *text);
    }
    parsedHooks.search = hooks.value("DAZIRU_CLUTTER_SEARCH");
    parsedHooks.kind = parsed(hooks, "DAZIRU_CLUTTER_KIND",
                              [](const std::string& text) { return daziru::clutter::fileKindFromName(text); });
    parsedHooks.size = parsed(hooks, "DAZIRU_CLUTTER_SIZE", [](const std::string& text) {
        auto raw = wholeNumber(text);
        return raw ? clutterSizeFilterFromRaw(*raw) : std::nullopt;
    });
    parsedHooks.age =
        parsed(hooks, "DAZIRU_CLUTTER_AGE", [](const std::string& text) -> std::optional<ClutterAgeFilter> {
            auto raw = wholeNumber(text);
            if (!raw || *raw < 0 || *raw > 730) return std::nullopt;
            return clutterAgeFilterFromRaw(static_cast<int>(*raw));
        });
    parsedHooks.sort =
        parsed(hooks, "DAZIRU_CLUTTER_SORT", [](const std::string& text) { return clutterDownloadSortFromName(text); });
    parsedHooks.photosLibrary = hooks.value("DAZIRU_CLUTTER_PHOTOLIB").has_value();
    parsedHooks.tab =
        parsed(hooks, "DAZIRU_CLUTTER_TAB", [](const std::string& text) { return clutterTabFromName(text); });
    parsedHooks.select = hooks.list("DAZIRU_CLUTTER_SELECT");
    parsedHooks.compare =
        parsed(hooks, "DAZIRU_CLUTTER_COMPARE", [](const std::string& text) { return wholeNumber(text); });
    parsedHooks.action =
        parsed(hooks, "DAZIRU_CLUTTER_ACTION", [](const std::string& text) -> std::optional<std::string> {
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
        if (piece.empty()) continue;
        char* end = nullptr;
        const double value = std::strtod(piece.c_str(), &end);
        // "nan", "inf" or 1e300 would reach the window system through an undefined conversion.
        if (end == piece.c_str() + piece.size() && std::isfinite(value) && std::abs(value) <= coordinateLimit)
            numbers.push_back(value);
    }
    if (numbers.size() != 2 && numbers.size() != 4) return std::nullopt;
    return numbers;
}

} // namespace vuzavo
