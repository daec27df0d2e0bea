#pragma once

#include "VuzavoVuzeraz/Drives/DrivesService.h"

#include <functional>
#include <memory>

namespace daziru::drives {
class DriveSystem;
struct DriveVolume;
} // namespace daziru::drives

namespace vuzavo {

// The drives service over the drives engine's system (UDisks2 on Linux, read-only lsblk without
// it). Every operation lists afresh and acts on the engine's current view of the drive, never on
// the item the screen holds; the engine's errors become DrivesFailure values.
class LiveDrivesService final : public DrivesService {
public:
    struct Options {
        // Only disk images whose name carries the test marker may be ejected or erased (a
        // scripted run over the live drives).
        bool markedImagesOnly = false;
        // The date of a finished speed test, in seconds since 2001.
        std::function<double()> now;
    };

    LiveDrivesService(std::shared_ptr<daziru::drives::DriveSystem> system, Options options);
    // Over the live drive system of this machine.
    static std::unique_ptr<LiveDrivesService> make(Options options);

    std::vector<DriveItem> volumes() override;
    std::optional<std::string> readOnlyReason() override;
    std::vector<DriveFormatChoice> formatChoices() override;
    void eject(const DriveItem& drive) override;
    DriveSpeedOutcome speedTest(const std::string& id, std::int64_t size, const SpeedProgress& progress,
                                std::stop_token stop) override;
    DriveItem format(const DriveItem& drive, DriveFormatChoice choice, const std::string& name,
                     const FormatProgress& progress, std::stop_token stop) override;

    static DriveItem item(const daziru::drives::DriveVolume& volume);
    // Whether a fresh volume is still the drive the screen showed: the same identifier, disk,
    // name, media name and capacity, and the same device identifiers where the drive had some.
    static bool matches(const daziru::drives::DriveVolume& volume, const DriveItem& drive);

private:
    // The fresh volume with the identifier; refused when none is listed.
    daziru::drives::DriveVolume volume(const std::string& id);
    // The same, refused unless it still is the drive.
    daziru::drives::DriveVolume sameVolume(const DriveItem& drive);

    std::shared_ptr<daziru::drives::DriveSystem> system_;
    Options options_;
};

} // namespace vuzavo
