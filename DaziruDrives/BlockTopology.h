#pragma once

#include "DaziruPlatform/Volumes.h"

#include <string>
#include <string_view>
#include <vector>

namespace daziru::drives {

// How block devices stack on Linux, read from sysfs: a partition lies on its disk, a
// device-mapper device (LVM, LUKS) on its slaves. Roots are passed in so tests run on a
// fixture tree.
class BlockTopology {
public:
    explicit BlockTopology(std::string sysRoot = "/sys", std::string devRoot = "/dev")
        : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot)) {}

    // The kernel name of a device ("/dev/sdb1", "/dev/mapper/root" or "sdb1").
    std::string kernelName(std::string_view device) const;
    // The physical whole disks under a device, through partitions and device-mapper parents;
    // empty when the device is not a block device.
    std::vector<std::string> physicalDisks(std::string_view device) const;
    // The kernel name of a whole disk: ASCII letters and digits only, "/sys/block/<name>" exists
    // and holds no "partition" file.
    bool isWholeDisk(std::string_view name) const;
    // The disks holding the file system of the path, by the longest mount point that holds it
    // (after links are resolved); empty when none is found.
    std::vector<std::string> disksHolding(std::string_view path, const std::vector<platform::MountEntry>& mounts) const;

private:
    void collect(const std::string& name, std::vector<std::string>& into, int depth) const;

    std::string sysRoot_;
    std::string devRoot_;
};

// Whether a mount point lies where removable volumes are mounted ("/media/", "/run/media/",
// "/mnt/", and the disk tool's "/Volumes/").
bool inVolumesFolder(std::string_view mountPoint);

} // namespace daziru::drives
