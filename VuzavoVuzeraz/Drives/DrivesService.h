#pragma once

#include "VuzavoVuzeraz/Drives/DrivesTypes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vuzavo {

// What the Drives module asks of the drives: list, eject, measure, erase. Every operation
// blocks (the model calls it on a worker thread) and throws DrivesFailure; progress may be
// reported from any thread. Eject and erase take the drive as the screen knew it and refuse one
// that no longer answers as that drive.
class DrivesService {
public:
    using SpeedProgress = std::function<void(const DriveSpeedReading&)>;
    using FormatProgress = std::function<void(std::optional<double>)>;

    virtual ~DrivesService() = default;

    virtual std::vector<DriveItem> volumes() = 0;
    // Why the latest listing offers no eject or erase at all (the disk service does not answer);
    // none when it may. Asked right after volumes(), on the same thread.
    virtual std::optional<std::string> readOnlyReason() { return std::nullopt; }
    // The file systems an erase can make here, in the order they are offered.
    virtual std::vector<DriveFormatChoice> formatChoices() {
        return {kAllDriveFormatChoices.begin(), kAllDriveFormatChoices.end()};
    }
    virtual void eject(const DriveItem& drive) = 0;
    virtual DriveSpeedOutcome speedTest(const std::string& id, std::int64_t size, const SpeedProgress& progress,
                                        std::stop_token stop) = 0;
    // Returns the freshly erased volume.
    virtual DriveItem format(const DriveItem& drive, DriveFormatChoice choice, const std::string& name,
                             const FormatProgress& progress, std::stop_token stop) = 0;
};

} // namespace vuzavo
