#pragma once

#include <string>

namespace daziru::platform {
class UserDefaults;
}

namespace vuzavo {

// The file this process keeps its settings in. Under a fixture home it lies inside that home
// (".daziru-fixture/defaults.json"), so a scripted run neither reads nor changes the user's own
// settings and its writes stay inside the home like every other write; otherwise it is the user's
// configuration file (daziru::platform::standardDefaultsPath()).
std::string appSettingsPath();

// Makes the process-wide settings store the file at appSettingsPath(). Main calls it once at
// start, before anything reads a setting.
void openAppSettings();

// How the scanners ask for file status is measured on the first scan on a machine and kept in the
// settings with the kernel and the set of processors it was measured under, so later scans and
// later starts do not measure again. A kept path for this kernel and these processors is used from
// now on; without one (a fresh store, another kernel, other processors, a value this version does
// not know, a path judged by its wall time rather than its processor time) the first scan measures and the path it
// settles on is stored, also when the process is later moved to other processors and measures again. A path forced in
// this process (benchmarks) still wins. `defaults` must outlive the process's scans.
void keepScanStatusPath(daziru::platform::UserDefaults& defaults, const std::string& kernel);

// The running kernel's release, as uname tells it.
std::string kernelRelease();

} // namespace vuzavo
