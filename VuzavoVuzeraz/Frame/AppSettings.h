#pragma once

#include <string>

namespace vuzavo {

// The file this process keeps its settings in. Under a fixture home it lies inside that home
// (".daziru-fixture/defaults.json"), so a scripted run neither reads nor changes the user's own
// settings and its writes stay inside the home like every other write; otherwise it is the user's
// configuration file (daziru::platform::standardDefaultsPath()).
std::string appSettingsPath();

// Makes the process-wide settings store the file at appSettingsPath(). Main calls it once at
// start, before anything reads a setting.
void openAppSettings();

} // namespace vuzavo
