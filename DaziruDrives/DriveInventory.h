#pragma once

#include "DaziruDrives/DiskutilParsing.h"
#include "DaziruDrives/DriveSystem.h"
#include "DaziruDrives/DriveTypes.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::drives {

class DriveCommandRunner;

// The drives and volumes as the disk tools ("/usr/sbin/diskutil", "/usr/bin/tmutil",
// "/usr/bin/hdiutil") describe them, with the reason each may not be erased. Keeps nothing
// between calls.
class DriveInventory {
public:
    // Takes the runner and a snapshot of whether the process runs under a fixture home.
    explicit DriveInventory(std::shared_ptr<DriveCommandRunner> runner);

    std::vector<DriveVolume> volumes() const;
    // The listing before the fixture-home filter and the sort.
    std::vector<DriveVolume> unfilteredVolumes() const;
    void eject(const DriveVolume& volume) const;
    DiskList diskList() const;
    DiskInfo diskInfo(const std::string& identifier) const;
    // Absent when the check could not be made.
    std::optional<BlockedDisks> blockedDisks(const DiskList& list) const;

    // The eject without its checks (DriveSystem makes them).
    void runEject(const DriveVolume& volume) const;

    static std::optional<std::string> blockReason(const DriveVolume& volume, bool onBootDisk, bool diskIsInternal,
                                                  const std::optional<BlockedDisks>& blocked) {
        return DriveSystem::blockReason(volume, onBootDisk, diskIsInternal, blocked);
    }
    static const std::set<std::string>& hiddenVolumeNames();
    static std::string message(std::string_view output);
    // "disk" followed by ASCII digits only.
    static bool isPlainWholeDisk(std::string_view identifier);

    DriveCommandRunner& runner() const { return *runner_; }
    const std::shared_ptr<DriveCommandRunner>& sharedRunner() const { return runner_; }
    bool fixtureHome() const { return fixtureHome_; }

private:
    std::shared_ptr<DriveCommandRunner> runner_;
    bool fixtureHome_ = false;
};

// The drive system over the disk tools: the inventory's listing and the tools' eject and erase.
class DiskutilDriveSystem : public DriveSystem {
public:
    explicit DiskutilDriveSystem(std::shared_ptr<DriveCommandRunner> runner);
    explicit DiskutilDriveSystem(DriveInventory inventory);

    const DriveInventory& inventory() const { return inventory_; }

protected:
    std::vector<DriveVolume> listAll() override { return inventory_.unfilteredVolumes(); }
    bool isPlainWholeDisk(const std::string& identifier) const override {
        return DriveInventory::isPlainWholeDisk(identifier);
    }
    std::unique_ptr<DiskFacts> freshFacts() override;
    void ejectDisk(const DriveVolume& volume) override { inventory_.runEject(volume); }
    int eraseDisk(const std::string& wholeDisk, const WholeDiskFacts& confirmed, FormatTarget target,
                  const std::string& name, PartitionScheme scheme,
                  const std::function<void(const std::string&)>& onOutput, std::string& output) override;

private:
    DriveInventory inventory_;
};

} // namespace daziru::drives
