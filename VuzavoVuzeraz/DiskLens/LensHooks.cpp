/*
 * Turns the Disk Lens launch hooks into one LensHooks value. Flags, lists and plain texts are
 * taken over as they come, durations go through parseSeconds, and points go through offset(),
 * which splits at commas and has number() read the pieces. Text that cannot be read ends as no
 * value or as the default zoom length, not as an error.
 */
#include "VuzavoVuzeraz/DiskLens/LensHooks.h"

#include "DaziruPlatform/Environment.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vuzavo {

namespace {

// Takes the whole piece or nothing: "5px" and " 5" fail. from_chars accepts no leading plus, so
// one is cut off first.
std::optional<double> number(std::string_view piece) {
    if (piece.starts_with('+')) piece.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc() || end != piece.data() + piece.size() || piece.empty()) return std::nullopt;
    // The pretend pointer's log line writes whole numbers: "nan", "inf" and what truncates beyond
    // a 64-bit integer would have no such form.
    if (!std::isfinite(value) || !(value > -9.2233720368547758e18 && value < 9.2233720368547758e18))
        return std::nullopt;
    return value;
}

} // namespace

double LensHooks::zoomDuration(std::optional<std::string_view> text) {
    constexpr double longest = 60; // beyond a minute the chart would look frozen
    if (!text) return 0.6;
    // Missing or unreadable text gives 0.6, and 90 becomes 60.
    auto seconds = daziru::platform::parseSeconds(*text);
    return seconds ? std::min(*seconds, longest) : 0.6;
}

std::optional<LensPoint> LensHooks::offset(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    std::vector<double> numbers;
    std::string_view rest = *text;
    while (true) {
        auto comma = rest.find(',');
        std::string_view piece = rest.substr(0, comma);
        if (!piece.empty()) {
            // Empty and unreadable pieces are skipped and only the numbers count: "10,,20" is a
            // point, "10,x" and "1,2,3" are not.
            if (auto value = number(piece)) numbers.push_back(*value);
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (numbers.size() != 2) return std::nullopt;
    return LensPoint{numbers[0], numbers[1]};
}

LensHooks LensHooks::parse(const LaunchHooks& hooks) {
    const auto seconds = [](const std::string& text) { return daziru::platform::parseSeconds(text); };
    const auto point = [](const std::string& text) { return offset(text); };
    LensHooks parsed;
    // The parsed value serves only as a test here; zoomDuration() reads the text again to apply
    // its cap. The replay pace below has no such cap.
    if (hooks.parsed("DAZIRU_LENS_ZOOM_SECONDS", seconds))
        parsed.zoomSeconds = zoomDuration(hooks.value("DAZIRU_LENS_ZOOM_SECONDS"));
    parsed.replay = hooks.parsed("DAZIRU_LENS_REPLAY", seconds);
    parsed.volume = hooks.value("DAZIRU_LENS_VOLUME");
    parsed.cross = hooks.flag("DAZIRU_LENS_CROSS");
    parsed.scan = hooks.flag("DAZIRU_LENS_SCAN");
    parsed.picker = hooks.flag("DAZIRU_LENS_PICKER");
    parsed.focus = hooks.value("DAZIRU_LENS_FOCUS");
    parsed.hover = hooks.value("DAZIRU_LENS_HOVER");
    parsed.select = hooks.list("DAZIRU_LENS_SELECT");
    parsed.pointer = hooks.parsed("DAZIRU_LENS_POINTER", point);
    parsed.click = hooks.parsed("DAZIRU_LENS_CLICK", point);
    parsed.action = hooks.value("DAZIRU_LENS_ACTION");
    return parsed;
}

} // namespace vuzavo
