/*
 * Takes a snapshot of the DAZIRU_ variables and derives the typed fields from it. `read` fills the
 * map first, and `value` and `list` then answer from that map, so later changes to the environment
 * do not show. The static parsers touch no instance and can be applied to any text.
 */
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Log.h"

#include <charconv>

namespace vuzavo {

LaunchHooks LaunchHooks::read() {
    LaunchHooks hooks;
    for (auto& [name, value] : daziru::platform::envStartingWith("DAZIRU_"))
        hooks.variables.emplace(name, std::move(value));
    // A variable that is unset and one that does not parse both end as none here, without a log
    // line.
    auto seconds = [&](std::string_view name) -> std::optional<double> {
        auto text = hooks.value(name);
        return text ? daziru::platform::parseSeconds(*text) : std::nullopt;
    };
    hooks.exportAppIcon = hooks.value("DAZIRU_EXPORT_APPICON");
    hooks.module = hooks.value("DAZIRU_MODULE");
    hooks.rail = hooks.value("DAZIRU_RAIL");
    hooks.boot = hooks.value("DAZIRU_BOOT");
    hooks.about = hooks.value("DAZIRU_ABOUT").has_value();
    hooks.pointer = hooks.list("DAZIRU_POINTER");
    hooks.autoScan = hooks.value("DAZIRU_AUTOSCAN").has_value();
    hooks.autoClean = hooks.value("DAZIRU_AUTOCLEAN").has_value();
    hooks.holdConfirmation = hooks.value("DAZIRU_HOLD_CONFIRM").has_value();
    hooks.autoQuit = seconds("DAZIRU_AUTOQUIT");
    hooks.closeWindowAfter = seconds("DAZIRU_CLOSE_WINDOW_AFTER");
    hooks.reopenAfter = seconds("DAZIRU_REOPEN_AFTER");
    hooks.fullCare = hooks.value("DAZIRU_FULLCARE").has_value();
    hooks.scrollTo = hooks.value("DAZIRU_SCROLL_TO");
    return hooks;
}

std::optional<std::int64_t> LaunchHooks::wholeNumber(std::string_view text) {
    std::string_view digits = text;
    // `digits` only serves the check: one sign is dropped, so "+" alone fails as empty and "+-3"
    // fails on the second sign.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    // `from_chars` accepts a leading "-" but not "+". `front` is valid because the check above
    // turned empty text away.
    if (text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // All digits can still be too many: 9223372036854775808 is out of range and gives none instead
    // of a wrapped value.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

void LaunchHooks::ignored(std::string_view name, std::string_view value) {
    daziru::platform::logLine("hooks", "ignored " + std::string(name) + "=" + std::string(value) + " (not understood)");
}

const LaunchHooks& LaunchHooks::none() {
    static const LaunchHooks empty;
    return empty;
}

std::optional<std::string> LaunchHooks::value(std::string_view name) const {
    auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
}

std::vector<std::string> LaunchHooks::list(std::string_view name) const {
    auto found = variables.find(name);
    return found == variables.end() ? std::vector<std::string>() : pieces(found->second);
}

std::vector<std::string> LaunchHooks::pieces(std::string_view text) {
    std::vector<std::string> pieces;
    while (true) {
        auto comma = text.find(',');
        std::string_view piece = text.substr(0, comma);
        // Emptiness is tested before trimming, so "a,,b" gives two pieces while "a, ,b" gives
        // three, the middle one empty. A trailing comma adds nothing.
        if (!piece.empty()) {
            while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) piece.remove_prefix(1);
            while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
            pieces.emplace_back(piece);
        }
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return pieces;
}

} // namespace vuzavo
