/*
 * Pins down the text helpers and the sorting, blocking and adding rules of drives on plain values,
 * without a command runner. Drives are built by hand with a few fields set, so a failure points at
 * a rule and not at a recorded machine.
 */
#include "DaziruDrives/DriveSystem.h"
#include "DaziruDrives/DriveText.h"

#include <gtest/gtest.h>

namespace daziru::drives {
namespace {

TEST(DriveText, CharactersAreGraphemeClusters) {
    EXPECT_EQ(DriveText::characterCount("e\u0301"), 1u);
    EXPECT_EQ(DriveText::characterCount("👩‍👩‍👧"), 1u);
    // The letter and its combining accent count as one character, so two characters are that pair
    // plus x; a cut by code points would return the pair alone.
    EXPECT_EQ(DriveText::firstCharacters("e\u0301xyz", 2), "e\u0301x");
    EXPECT_EQ(DriveText::trimWhitespaceAndNewlines("\u00a0\u2029 a b\u3000\n"), "a b");
    EXPECT_EQ(DriveText::trimSpacesAndTabs("\t a\n"), "a\n");
}

TEST(DriveSystem, SortsInternalBootThenFinderOrder) {
    auto volume = [](std::string name, bool internal, bool boot) {
        DriveVolume made;
        made.name = std::move(name);
        made.isInternal = internal;
        made.isBootVolume = boot;
        return made;
    };
    std::vector<DriveVolume> volumes = {volume("Stick 10", false, false), volume("stick 2", false, false),
                                        volume("Data", true, false), volume("Macintosh HD", true, true),
                                        volume("Ärger", false, false)};
    DriveSystem::sortVolumes(volumes);
    std::vector<std::string> names;
    for (const auto& v : volumes) names.push_back(v.name);
    // Boot comes first, then internal, then the names: case is ignored, Ä sorts with A, and digits
    // compare as numbers, so 2 stands before 10.
    EXPECT_EQ(names, (std::vector<std::string>{"Macintosh HD", "Data", "Ärger", "stick 2", "Stick 10"}));
}

TEST(DriveSystem, BlockReasonRules) {
    DriveVolume image;
    image.connection = DriveConnection::diskImage;
    image.wholeDisk = "disk9";
    BlockedDisks table = {{"disk9", "hostsDiskImage"}};
    EXPECT_EQ(DriveSystem::blockReason(image, false, false, table), "unmountedImage");
    image.mountPoint = "/Users/me/work";
    EXPECT_EQ(DriveSystem::blockReason(image, false, false, table), "workspaceImage");
    image.mountPoint = "/Volumes/Image";
    EXPECT_EQ(DriveSystem::blockReason(image, false, false, table), "hostsDiskImage");
    // A missing table means the check itself failed and blocks the drive, unlike a table without
    // an entry for it.
    EXPECT_EQ(DriveSystem::blockReason(image, false, false, std::nullopt), "checkFailed");
    // The startup disk wins over the entry that disk9 has in the table.
    EXPECT_EQ(DriveSystem::blockReason(image, true, true, table), "boot");
    DriveVolume network;
    network.connection = DriveConnection::network;
    EXPECT_EQ(DriveSystem::blockReason(network, false, false, BlockedDisks{}), "network");
    EXPECT_EQ(saturatingAdd(INT64_MAX - 5, 1'000'000'000), INT64_MAX);
    EXPECT_EQ(saturatingAdd(5, 6), 11);
}

} // namespace
} // namespace daziru::drives
