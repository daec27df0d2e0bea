/*
 * Turns the launch hooks into a FullCareHooks: setting DAZIRU_FULLCARE already asks for the scan,
 * and a word other than confirm or run leaves `after` at nothing.
 */
#include "VuzavoVuzeraz/FullCare/FullCareHooks.h"

#include "VuzavoVuzeraz/Shell/LaunchHooks.h"

namespace vuzavo {

FullCareHooks FullCareHooks::parse(const LaunchHooks& hooks) {
    FullCareHooks parsed;
    if (auto value = hooks.value("DAZIRU_FULLCARE")) {
        parsed.scanAtLaunch = true;
        if (*value == "confirm") parsed.after = After::confirm;
        if (*value == "run") parsed.after = After::run;
    }
    parsed.review =
        hooks.parsed("DAZIRU_FULLCARE_REVIEW", [](const std::string& text) { return appModuleFromRawValue(text); });
    return parsed;
}

} // namespace vuzavo
