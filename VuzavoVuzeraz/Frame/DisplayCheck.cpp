/*
 * Decides from the arguments and the environment whether a window can be tried, and words the
 * message when it cannot. The result of chosenPlatform() is meant for missingDisplay(), which
 * looks only at whether a display is named, not whether it answers; unreachableDisplay() words
 * that second case.
 */
#include "VuzavoVuzeraz/Frame/DisplayCheck.h"

#include "DaziruPlatform/Environment.h"

#include <cstring>

namespace vuzavo {

namespace {

constexpr std::string_view offscreenHint =
    "; to run without a window, start it with QT_QPA_PLATFORM=offscreen (for example "
    "QT_QPA_PLATFORM=offscreen scripts/run)";

// Qt's default, or a list naming X11 or Wayland ("wayland;xcb"): these talk to a display server.
bool needsDisplayServer(const std::optional<std::string>& platform) {
    // No platform and an empty one both leave the choice to Qt.
    if (!platform || platform->empty()) return true;
    return platform->find("xcb") != std::string::npos || platform->find("wayland") != std::string::npos;
}

} // namespace

std::optional<std::string> chosenPlatform(int argc, char** argv) {
    // Stops one short of the end, so a trailing "-platform" without a value is passed over and
    // argv[i + 1] stays in range. The first match wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return argv[i + 1];
    }
    return daziru::platform::envNonEmpty("QT_QPA_PLATFORM");
}

std::optional<std::string> missingDisplay(const std::optional<std::string>& platform) {
    if (!needsDisplayServer(platform)) return std::nullopt;
    // Either variable is enough, whichever of the two systems the platform names.
    if (daziru::platform::envNonEmpty("DISPLAY") || daziru::platform::envNonEmpty("WAYLAND_DISPLAY")) {
        return std::nullopt;
    }
    return "VuzavoVuzeraz: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset)" +
           std::string(offscreenHint);
}

std::string unreachableDisplay(std::string_view display) {
    return "VuzavoVuzeraz: cannot open a window on the display \"" + std::string(display) + "\"" +
           std::string(offscreenHint);
}

} // namespace vuzavo
