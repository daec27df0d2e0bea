/*
 * Turns the text of the protection launch hooks into typed values. Each hook that carries a value
 * goes through a small parser that answers nullopt for text it does not accept, which leaves an
 * empty optional or the default; two others are plain flags.
 */
#include "VuzavoVuzeraz/Protection/ProtectionHooks.h"

#include "VuzavoVuzeraz/Shell/LaunchHooks.h"

#include <cmath>
#include <cstdlib>

namespace vuzavo {

std::optional<double> ProtectionHooks::tabDelayOf(const std::string& text) {
    const char* value = text.c_str();
    char* end = nullptr;
    // strtod stops at the first character it cannot use, so "1.5s" leaves end at the "s" and is
    // refused. It also accepts "inf" and "nan", hence the isfinite test.
    double seconds = std::strtod(value, &end);
    // Not a number, or a delay that is not a small number of seconds (whose conversion to
    // milliseconds would overflow).
    if (end == value || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 60) return std::nullopt;
    return seconds;
}

ProtectionHooks ProtectionHooks::parse(const LaunchHooks& hooks) {
    ProtectionHooks parsed;
    parsed.tab =
        hooks.parsed("DAZIRU_PROTECTION_TAB", [](const std::string& text) { return protectionTabFromRawValue(text); });
    parsed.tabDelay = hooks.parsed("DAZIRU_PROTECTION_TAB_DELAY", tabDelayOf).value_or(parsed.tabDelay);
    parsed.traces = hooks
                        .parsed("DAZIRU_PROTECTION_SECTION",
                                [](const std::string& text) -> std::optional<bool> {
                                    if (text == "traces") return true;
                                    // Nullopt rather than false, so that other text counts as not
                                    // understood.
                                    return std::nullopt;
                                })
                        .value_or(false);
    parsed.select = hooks.parsed("DAZIRU_PROTECTION_SELECT", [](const std::string& text) -> std::optional<Select> {
        if (text == "all") return Select::all;
        if (text == "none") return Select::none;
        if (text == "threats") return Select::threats;
        return std::nullopt;
    });
    parsed.action = hooks.parsed("DAZIRU_PROTECTION_ACTION", [](const std::string& text) -> std::optional<std::string> {
        if (text == "clean" || text == "remove") return text;
        // Only a known browser after the five characters of "quit:" is accepted. The text is kept
        // whole, so whoever uses the action must split off the prefix again.
        if (text.starts_with("quit:") && daziru::privacy::browserFromRawValue(std::string_view(text).substr(5)))
            return text;
        return std::nullopt;
    });
    parsed.launch = hooks.parsed("DAZIRU_PROTECTION_LAUNCH",
                                 [](const std::string& text) { return daziru::privacy::browserFromRawValue(text); });
    parsed.confirm = hooks.flag("DAZIRU_PROTECTION_CONFIRM");
    parsed.dismiss = hooks.flag("DAZIRU_PROTECTION_DISMISS");
    return parsed;
}

} // namespace vuzavo
