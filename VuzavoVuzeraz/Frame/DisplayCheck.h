#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vuzavo {

// Whether the application can open a window at all, asked before Qt is started: Qt's own answer
// to a missing display is an abort that suggests reinstalling the application.

// The platform Qt will use: the "-platform" argument, else QT_QPA_PLATFORM; absent for Qt's
// default (the desktop's X11 or Wayland).
std::optional<std::string> chosenPlatform(int argc, char** argv);

// The one line to print when the chosen platform needs a display server and neither DISPLAY nor
// WAYLAND_DISPLAY names one; nothing when a window can be tried (offscreen, minimal and the other
// platforms that draw without a server need none).
std::optional<std::string> missingDisplay(const std::optional<std::string>& platform);

// The line for a display that is named but cannot be reached.
std::string unreachableDisplay(std::string_view display);

} // namespace vuzavo
