#pragma once

#include "DaziruDrives/DriveInventory.h"
#include "DaziruDrives/DriveSystem.h"
#include "DaziruDrives/DriveTypes.h"

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace daziru::drives {

class DriveCommandRunner;

// Erases a whole external drive through the disk tool, after checking it against the listed
// volume and again against fresh answers, and returns its new volume once mounted.
class DriveFormatter {
public:
    explicit DriveFormatter(std::shared_ptr<DriveCommandRunner> runner) : runner(runner), inventory(runner) {}

    DriveVolume format(const DriveVolume& volume, FormatTarget target, const std::string& name,
                       std::optional<PartitionScheme> scheme, const DriveSystem::Progress& progress,
                       std::stop_token stop = {}) const {
        DiskutilDriveSystem system(inventory);
        system.mountWaitAttempts = mountWaitAttempts;
        system.mountWaitInterval = mountWaitInterval;
        return system.format(volume, target, name, scheme, progress, std::move(stop));
    }

    static std::string sanitizedName(std::string_view name, FormatTarget target) {
        return DriveSystem::sanitizedName(name, target);
    }

    std::shared_ptr<DriveCommandRunner> runner;
    DriveInventory inventory;
    int mountWaitAttempts = 20;
    std::chrono::milliseconds mountWaitInterval{250};
};

} // namespace daziru::drives
