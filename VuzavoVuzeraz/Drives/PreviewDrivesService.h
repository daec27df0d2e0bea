#pragma once

#include "VuzavoVuzeraz/Drives/DrivesService.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace vuzavo {

// Which machine the sample drives look like: a Mac's (the macOS-layout fixture home and the
// screen's previews) or a Linux PC's (a fixture home in the Linux layout).
enum class DriveSampleSet { macOS, linuxPC };

// Six sample drives with simulated tests and erases, for scripted runs without a real disk.
// `hold` freezes a simulation part-way: "speed" the writing phase at 0.58, "read" the reading
// phase at 0.64, "format" the erase at 0.62, "formatbusy" an erase without a percentage; the
// held operation runs until it is stopped. An erase into a file system not offered is refused;
// a finished one is kept, so the next listing shows the drive as the erase left it.
class PreviewDrivesService final : public DrivesService {
public:
    // Waits `seconds` unless stopped; throws DrivesFailure::cancelled when stopped.
    using Sleep = std::function<void(double seconds, std::stop_token stop)>;

    explicit PreviewDrivesService(std::optional<std::string> hold = std::nullopt, Sleep sleep = {},
                                  std::function<double()> now = {}, DriveSampleSet set = DriveSampleSet::macOS);

    std::vector<DriveItem> volumes() override;
    // The Mac's samples offer every file system; a Linux PC's what its disk service usually can
    // make, ExFAT and FAT32, as the live drives there do.
    std::vector<DriveFormatChoice> formatChoices() override;
    void eject(const DriveItem& drive) override;
    DriveSpeedOutcome speedTest(const std::string& id, std::int64_t size, const SpeedProgress& progress,
                                std::stop_token stop) override;
    DriveItem format(const DriveItem& drive, DriveFormatChoice choice, const std::string& name,
                     const FormatProgress& progress, std::stop_token stop) override;

    static const std::vector<DriveItem>& samples(DriveSampleSet set = DriveSampleSet::macOS);
    const std::optional<std::string>& hold() const { return hold_; }
    DriveSampleSet sampleSet() const { return set_; }

private:
    std::optional<std::string> hold_;
    Sleep sleep_;
    std::function<double()> now_;
    DriveSampleSet set_;
    std::mutex lock_; // erases run on a worker, listings anywhere
    std::vector<DriveItem> drives_;
};

} // namespace vuzavo
