#pragma once

#include "VuzavoVuzeraz/Drives/DrivesTypes.h"

#include <optional>
#include <string>

namespace vuzavo {

struct LaunchHooks;

// The DAZIRU_DRIVES_ launch hooks, parsed once when the frame makes the model. A value that is not
// understood is left out with one log line that names the variable.
struct DrivesHooks {
    // Read when the environment is chosen.
    std::optional<std::string> demo; // DAZIRU_DRIVES_DEMO: the sample drives, held at that stage
    bool fake = false;               // DAZIRU_DRIVES_FAKE: the sample drives
    bool real = false;               // DAZIRU_DRIVES_REAL: the live drives' test images, fixture home only

    // The scripted run, played by the frame after the first listing.
    std::optional<std::string> select;                   // DAZIRU_DRIVES_SELECT: a drive's identifier
    DriveFormatChoice format = DriveFormatChoice::exfat; // DAZIRU_DRIVES_FS: the staged erase's format

    // Any of them: a scripted run, whose results are kept in memory without a fixture home.
    bool scripted() const { return demo || fake || real || select; }

    static DrivesHooks parse(const LaunchHooks& hooks);
    bool operator==(const DrivesHooks&) const = default;
};

} // namespace vuzavo
