/*
 * Copies the drives' launch hooks into one plain value.
 */
#include "VuzavoVuzeraz/Drives/DrivesHooks.h"

#include "VuzavoVuzeraz/Shell/LaunchHooks.h"

namespace vuzavo {

DrivesHooks DrivesHooks::parse(const LaunchHooks& hooks) {
    DrivesHooks parsed;
    parsed.demo = hooks.value("DAZIRU_DRIVES_DEMO");
    parsed.fake = hooks.flag("DAZIRU_DRIVES_FAKE");
    parsed.real = hooks.flag("DAZIRU_DRIVES_REAL");
    parsed.select = hooks.value("DAZIRU_DRIVES_SELECT");
    // An absent or unknown format leaves the default from the struct, exfat, so a scripted erase
    // has a format either way.
    parsed.format = hooks.parsed("DAZIRU_DRIVES_FS", [](const std::string& text) { return driveFormatChoice(text); })
                        .value_or(parsed.format);
    return parsed;
}

} // namespace vuzavo
