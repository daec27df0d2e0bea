/*
 * Checks the fixed vocabulary of drives: the texts for block reasons, the raw strings of the
 * enums, the defaults per format target and the equality of volumes.
 */
#include "DaziruDrives/DriveTypes.h"

#include <gtest/gtest.h>

namespace daziru::drives {
namespace {

TEST(DriveTypes, ExplanationMatchesExactlyAndFailsClosed) {
    EXPECT_EQ(FormatBlockReason::explanation("timeMachine"), "This drive is a Time Machine backup destination.");
    EXPECT_EQ(FormatBlockReason::explanation("boot"), "This is the startup disk.");
    // An unknown reason, even one that differs only in case or a trailing blank, falls back to the
    // failed check, so a drive is never described as free of a problem.
    for (std::string_view other : {"checkFailed", "", "Internal", "internal "})
        EXPECT_EQ(FormatBlockReason::explanation(other), "The drive could not be checked safely.") << other;
}

TEST(DriveTypes, RawValuesRoundTripAndRejectOthers) {
    // Going to the raw string and back must give the same value, which also catches two values
    // sharing one string.
    for (auto system : allDriveFileSystems()) EXPECT_EQ(driveFileSystem(rawValue(system)), system);
    for (auto target : allFormatTargets()) EXPECT_EQ(formatTarget(rawValue(target)), target);
    EXPECT_EQ(partitionScheme("GPT"), PartitionScheme::gpt);
    EXPECT_FALSE(partitionScheme("gpt"));
    EXPECT_FALSE(driveConnection("USB"));
    EXPECT_EQ(speedPhase("cleaningUp"), SpeedPhase::cleaningUp);
    EXPECT_EQ(defaultScheme(FormatTarget::exfat), PartitionScheme::mbr);
    EXPECT_EQ(defaultScheme(FormatTarget::apfs), PartitionScheme::gpt);
    EXPECT_EQ(diskutilName(FormatTarget::macExtended), "JHFS+");
    EXPECT_EQ(diskutilName(FormatTarget::fat32), "MS-DOS FAT32");
}

TEST(DriveTypes, VolumesCompareEveryField) {
    DriveVolume first{.id = "disk4s1", .wholeDisk = "disk4"};
    EXPECT_FALSE(first.mountPoint);
    EXPECT_FALSE(first.formatBlockReason);
    DriveVolume second = first;
    // One differing field, here the free space, is enough to make two volumes unequal.
    second.free = 1;
    EXPECT_NE(first, second);
}

} // namespace
} // namespace daziru::drives
