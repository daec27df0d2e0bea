#pragma once

#include "DaziruDrives/BlockTopology.h"
#include "DaziruDrives/DriveSystem.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::drives {

class DriveCommandRunner;

// What statvfs tells of a mounted file system.
struct MountSpace {
    std::int64_t total = 0;
    std::int64_t available = 0;
    bool readOnly = false;
};
// The space of the file system mounted at a path; none when it cannot be read.
using MountSpaceReader = std::function<std::optional<MountSpace>(const std::string& mountPoint)>;
std::optional<MountSpace> statMountSpace(const std::string& mountPoint);

// Where the Linux drive system looks. Tests point them at recorded answers and fixture trees.
struct UDisksPlaces {
    std::string busctl = "/usr/bin/busctl";
    std::string lsblk = "/usr/bin/lsblk";
    std::string sysRoot = "/sys";
    std::string devRoot = "/dev";
    std::string mountInfo = "/proc/self/mountinfo";
    // The active swap areas and the file systems the system mounts by itself.
    std::string swaps = "/proc/swaps";
    std::string fstab = "/etc/fstab";
    // The user's home folder; empty: the process's own.
    std::string home;
    MountSpaceReader space = statMountSpace;
};

// The name a drive is shown with, from the vendor and model its tools give: a bare hexadecimal
// id ("0x1af4", a virtio disk's PCI vendor) or the ATA layer's placeholder vendor names nothing
// and is left out.
std::string productName(std::string_view vendor, std::string_view model);

// One whole disk as the Linux layer sees it.
struct LinuxDisk {
    std::string name;      // kernel name ("sdb", "mmcblk0", "loop3")
    std::string mediaName; // vendor and model, or the image file's name for a loop device
    std::int64_t size = 0;
    bool removable = false;
    bool hintSystem = false;
    bool ejectable = false;
    std::string bus; // "usb", "sdio", "ieee1394", ...
    bool isLoop = false;
    std::vector<std::string> uniqueIds;
};

// One mounted or mountable file system.
struct LinuxVolume {
    std::string name;      // kernel name ("sdb1", "dm-2")
    std::string wholeDisk; // kernel name of its physical whole disk
    std::optional<std::string> mountPoint;
    std::string label;
    std::string fileSystemType; // "vfat", "exfat", "ext4", ...
    std::int64_t size = 0;
    bool readOnly = false;
    bool hidden = false; // the desktop is told to ignore it
};

struct LinuxListing {
    std::vector<LinuxVolume> volumes;
    std::vector<LinuxDisk> disks;
    // Disks holding "/" or the home folder's file system.
    std::vector<std::string> bootDisks;
    // Other disks the running system uses, each with what it holds ("/boot/efi", "swap /dev/sdb2").
    std::map<std::string, std::string> systemDisks;
    // Listed from lsblk: nothing can be ejected or erased.
    bool readOnly = false;
    std::optional<BlockedDisks> blocked;
};

// The drive system over UDisks2 on the system bus, reached with busctl through the tool runner
// (its JSON answers read with nlohmann-json). Without the bus or the service it lists read-only
// from lsblk and refuses to eject or erase.
class UDisksDriveSystem : public DriveSystem {
public:
    explicit UDisksDriveSystem(std::shared_ptr<DriveCommandRunner> runner, UDisksPlaces places = {});
    UDisksDriveSystem(std::shared_ptr<DriveCommandRunner> runner, UDisksPlaces places, bool fixtureHome);

    // The listing's DriveVolume values from the Linux facts (the rules of the listing, shared by
    // the bus and lsblk).
    static std::vector<DriveVolume> volumesOf(const LinuxListing& listing, const MountSpaceReader& space = statMountSpace);
    // Why nothing can be ejected or erased: the latest listing did not come from the disk
    // service; none when it did.
    std::optional<std::string> readOnlyReason() const override;
    // Those UDisks2 says it can make (its mkfs tools are installed), asked once; none without the
    // service.
    std::vector<FormatTarget> formatTargets() override;

protected:
    std::vector<DriveVolume> listAll() override;
    bool isPlainWholeDisk(const std::string& identifier) const override;
    std::unique_ptr<DiskFacts> freshFacts() override;
    void ejectDisk(const DriveVolume& volume) override;
    int eraseDisk(const std::string& wholeDisk, const WholeDiskFacts& confirmed, FormatTarget target,
                  const std::string& name, PartitionScheme scheme,
                  const std::function<void(const std::string&)>& onOutput, std::string& output) override;

private:
    friend class UDisksFacts;
    struct BusState;

    // The managed objects; throws DriveError when the bus or the service does not answer.
    BusState busState() const;
    LinuxListing listingOf(const BusState& state) const;
    LinuxListing lsblkListing() const;
    std::vector<std::string> bootDisks(const std::vector<platform::MountEntry>& mounts) const;
    std::vector<std::string> rootDisks(const std::vector<platform::MountEntry>& mounts) const;
    std::map<std::string, std::string> systemDisks(const std::vector<platform::MountEntry>& mounts) const;
    std::string home() const;

    std::shared_ptr<DriveCommandRunner> runner_;
    UDisksPlaces places_;
    BlockTopology topology_;
    // What the latest listing and the file system question found, shared by the threads that
    // ask (held apart so the system stays movable).
    struct Memo {
        std::atomic<bool> listedReadOnly = false;
        std::mutex lock;
        std::optional<std::vector<FormatTarget>> targets;
    };
    std::unique_ptr<Memo> memo_ = std::make_unique<Memo>();
};

} // namespace daziru::drives
