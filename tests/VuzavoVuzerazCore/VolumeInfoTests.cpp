/*
 * Checks how mounted volumes are sorted, read from a mount table and loaded from the running
 * system. The parser takes the table as text and asks a callback for each capacity, so the middle
 * test needs no real disks; the last one uses the live table.
 */
#include "VuzavoVuzeraz/Monitor/VolumeInfo.h"

#include <gtest/gtest.h>

#include <map>

using namespace vuzavo;

TEST(VolumeInfo, SortsByNameIgnoringCaseAndKeepsEqualNamesInOrder) {
    // "Backup" and "backup" compare as equal, so the sort must be stable to keep 2 before 4.
    std::vector<VolumeInfo> volumes{{"data", 1, 1}, {"Backup", 2, 2}, {"archive", 3, 3}, {"backup", 4, 4}};
    VolumeInfo::sortByName(volumes);
    std::vector<std::string> names;
    for (auto& volume : volumes) names.push_back(volume.name);
    EXPECT_EQ(names, (std::vector<std::string>{"archive", "Backup", "backup", "data"}));
}

TEST(VolumeInfo, ReadsTheMountTableAndPassesOverWhatHoldsNoData) {
    const std::string table =
        "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
        "23 27 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw\n"
        "25 23 0:23 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
        "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "28 27 254:0 /home/user/shared /srv/shared rw shared:1 - ext4 /dev/vda rw\n" // bind mount
        "29 27 8:17 / /media/user/My\\040Backup rw,nosuid shared:5 - exfat /dev/sdb1 rw\n"
        "30 27 8:17 / /mnt/again rw - exfat /dev/sdb1 rw\n"                             // same device
        "31 27 7:3 / /snap/core/1 ro - squashfs /dev/loop3 ro\n"
        "32 27 0:50 / /run/user/1000 rw - tmpfs tmpfs rw\n"
        "33 27 8:33 / /media/user/empty rw - vfat /dev/sdc1 rw\n"                        // total 0
        "34 27 8:49 / /media/user/gone rw - ext4 /dev/sdd1 rw\n"                         // unreadable
        "garbage line\n";
    // /mnt/again has a capacity here, so its absence from the result comes from its repeated
    // device 8:17 and not from a failed measurement.
    std::map<std::string, VolumeInfo::Capacity> capacities{
        {"/", {252'000'000'000, 49'000'000'000, 190'000'000'000}},
        {"/media/user/My Backup", {2'000'000'000'000, 1'500'000'000'000, 500'000'000'000}},
        {"/mnt/again", {2'000'000'000'000, 1'500'000'000'000, 500'000'000'000}},
        {"/media/user/empty", {0, 0}},
    };
    std::vector<std::string> measured;
    auto volumes = VolumeInfo::parse(table, [&](const std::string& mountPoint, VolumeInfo::Capacity& capacity) {
        measured.push_back(mountPoint);
        auto found = capacities.find(mountPoint);
        // Returning false marks a mount as unreadable, and the parser then drops it.
        if (found == capacities.end()) return false;
        capacity = found->second;
        return true;
    });
    // A volume is named after the last part of its mount point, with \040 decoded to a space; the
    // root keeps "/".
    EXPECT_EQ(volumes, (std::vector<VolumeInfo>{{"/", 252'000'000'000, 49'000'000'000, 190'000'000'000},
                                                {"My Backup", 2'000'000'000'000, 1'500'000'000'000, 500'000'000'000}}));
    // proc, tmpfs and squashfs mounts are ruled out before being measured. The empty and the
    // unreadable volume are measured first and dropped afterwards.
    EXPECT_EQ(measured, (std::vector<std::string>{"/", "/media/user/My Backup", "/media/user/empty", "/media/user/gone"}));
}

TEST(VolumeInfo, TheLiveTableHoldsTheRoot) {
    auto volumes = VolumeInfo::load();
    ASSERT_FALSE(volumes.empty());
    // The volumes depend on the machine, so only bounds that hold on any of them are checked.
    for (auto& volume : volumes) {
        EXPECT_GT(volume.total, 0u) << volume.name;
        EXPECT_GE(volume.free, 0) << volume.name;
    }
}
