/*
 * Checks how the inventory turns the answers of diskutil, hdiutil and tmutil into a list of
 * volumes, each with a reason why it may not be erased, or none. Tests start from one recorded Mac
 * with an internal boot volume and a USB stick, replace single answers and list again. A failed
 * safety query blocks the stick, while a failed disk listing makes the whole call throw. The last
 * test takes listed volumes on to eject().
 */
#include "DaziruDrives/DriveInventory.h"
#include "DaziruPlatform/Environment.h"
#include "tests/DaziruDrives/ScriptedRunner.h"

#include <gtest/gtest.h>

namespace daziru::drives {
namespace {

using test::diskutilInfo;
using test::diskutilList;
using test::fixture;
using test::replaced;
using test::ScriptedRunner;

// Flattens a listing to one line per volume, so a single comparison covers order, count, name,
// connection and block reason. "erasable" stands for a volume without a reason.
std::vector<std::string> lines(const std::vector<DriveVolume>& volumes) {
    std::vector<std::string> out;
    for (const auto& volume : volumes)
        out.push_back(volume.id + " \"" + volume.name + "\" " + std::string(rawValue(volume.connection)) + " " +
                      volume.formatBlockReason.value_or("erasable"));
    return out;
}

// Wraps a body in the bare plist element, without an XML declaration or document type, so the
// parser has to manage without them.
std::string plistWithoutProlog(const std::string& body) { return "<plist version=\"1.0\">" + body + "</plist>"; }

TEST(DriveInventory, ListsTheRecordedMac) {
    auto runner = std::make_shared<ScriptedRunner>();
    test::recordMac(*runner);
    auto volumes = DriveInventory(runner).volumes();
    EXPECT_EQ(lines(volumes),
              (std::vector<std::string>{"disk3s1 \"Macintosh HD\" internal boot", "disk4s1 \"STICK\" usb erasable"}));
    const DriveVolume& boot = volumes[0];
    EXPECT_TRUE(boot.isBootVolume);
    EXPECT_TRUE(boot.isWritable);
    EXPECT_FALSE(boot.isEjectable);
    // The volume disk3s1 lives in an APFS container with its own disk number. The inventory
    // follows it to the physical disk, which is what the startup disk check needs.
    EXPECT_EQ(boot.wholeDisk, "disk0");
    const DriveVolume& stick = volumes[1];
    // The tool's own media name is "SanDisk Ultra Media"; the last word is dropped for display.
    EXPECT_EQ(stick.mediaName, "SanDisk Ultra");
    EXPECT_EQ(stick.mountPoint, "/Volumes/STICK");
    EXPECT_EQ(stick.fileSystem, DriveFileSystem::fat32);
    EXPECT_EQ(stick.fileSystemDescription, "MS-DOS (FAT32)");
    EXPECT_TRUE(stick.isEjectable);
    EXPECT_EQ(stick.wholeDiskSize, 32015679488);
    // One info run per device that answers, every query with a time-out.
    auto infos = runner->callsWith("diskutil info");
    EXPECT_EQ(infos.size(), 5u);
    for (const auto& timeout : runner->timeouts()) EXPECT_EQ(timeout, 30.0);
}

// When a safety question can't be answered the stick is blocked instead of assumed harmless. The
// exception is tmutil's exit 1 with "No destinations configured", which is a proper answer and
// leaves the stick erasable.
TEST(DriveInventory, SafetyQueries) {
    struct Case {
        const char* name;
        std::function<void(ScriptedRunner&)> answers;
        const char* stick;
    } cases[] = {
        {"tmutil fails", [](ScriptedRunner& r) { r.answer(test::tmutilInfo, 1, "tmutil: unexpected failure"); },
         "checkFailed"},
        {"tmutil cannot start", [](ScriptedRunner& r) { r.cannotStart(test::tmutilInfo); }, "checkFailed"},
        {"no destinations",
         [](ScriptedRunner& r) { r.answer(test::tmutilInfo, 1, "tmutil: No destinations configured.\n"); }, "erasable"},
        {"hdiutil fails", [](ScriptedRunner& r) { r.answer(test::hdiutilInfo, 1, ""); }, "checkFailed"},
        {"backup on the stick",
         [](ScriptedRunner& r) {
             // The blanks around the path are deliberate: the mount point must be trimmed before
             // it is compared.
             r.answer(test::tmutilInfo, 0,
                      plistWithoutProlog(
                          "<dict><key>Destinations</key><array><dict><key>MountPoint</key><string> /Volumes/STICK "
                          "</string></dict></array></dict>"));
         },
         "timeMachine"},
        {"unmounted backup found by its name",
         [](ScriptedRunner& r) {
             // No mount point is given here, so the name is the only thing left to match.
             r.answer(test::tmutilInfo, 0,
                      plistWithoutProlog(
                          "<dict><key>Destinations</key><array><dict><key>Name</key><string>STICK</string></dict>"
                          "</array></dict>"));
         },
         "timeMachine"},
        {"image file on the stick",
         [](ScriptedRunner& r) {
             // The image file lies on the stick, so erasing the stick would pull the storage from
             // under an attached image.
             r.answer(test::hdiutilInfo, 0,
                      plistWithoutProlog(
                          "<dict><key>images</key><array><dict><key>image-path</key><string>/Volumes/STICK/a.dmg"
                          "</string></dict></array></dict>"));
         },
         "hostsDiskImage"},
    };
    for (const auto& c : cases) {
        auto runner = std::make_shared<ScriptedRunner>();
        test::recordMac(*runner);
        c.answers(*runner);
        auto volumes = DriveInventory(runner).volumes();
        // Blocked volumes stay in the list; they just carry a reason. The size check also guards
        // the index below.
        ASSERT_EQ(volumes.size(), 2u) << c.name;
        EXPECT_EQ(volumes[1].formatBlockReason.value_or("erasable"), c.stick) << c.name;
        // The boot reason takes precedence, even when a safety query has failed.
        EXPECT_EQ(volumes[0].formatBlockReason, "boot") << c.name;
    }
}

// With no mounted volume on it, the disk is listed as a whole, under disk4 and its media name.
TEST(DriveInventory, UnmountedDisksStayBlocked) {
    auto runner = std::make_shared<ScriptedRunner>();
    test::recordMac(*runner);
    runner->answer(diskutilList, 0,
                   replaced(fixture("list.plist"), "<key>MountPoint</key><string>/Volumes/STICK</string>", ""));
    EXPECT_EQ(
        lines(DriveInventory(runner).volumes()),
        (std::vector<std::string>{"disk3s1 \"Macintosh HD\" internal boot", "disk4 \"SanDisk Ultra\" usb erasable"}));
    // The entry is now called "SanDisk Ultra", so matching the backup name STICK works only if the
    // names of unmounted partitions are compared too.
    runner->answer(
        test::tmutilInfo, 0,
        plistWithoutProlog("<dict><key>Destinations</key><array><dict><key>Name</key><string>STICK</string></dict>"
                           "</array></dict>"));
    EXPECT_EQ(DriveInventory(runner).volumes()[1].formatBlockReason, "timeMachine");
}

TEST(DriveInventory, MissingWholeDiskDetailsBlockAsInternal) {
    auto runner = std::make_shared<ScriptedRunner>();
    test::recordMac(*runner);
    // Without these details nothing shows that the disk is external, so it is treated as internal
    // and stays blocked.
    runner->answer(diskutilInfo("disk4"), 1, "Could not find disk: disk4");
    auto volumes = DriveInventory(runner).volumes();
    EXPECT_EQ(volumes.back().formatBlockReason, "internal");
}

// The same answers give two volumes in the first test; under this override the USB stick is left
// out.
TEST(DriveInventory, FixtureHomeKeepsInternalOnly) {
    platform::EnvironmentOverride environment(std::map<std::string, std::string>{{"DAZIRU_HOME", ""}});
    auto runner = std::make_shared<ScriptedRunner>();
    test::recordMac(*runner);
    EXPECT_EQ(lines(DriveInventory(runner).volumes()),
              (std::vector<std::string>{"disk3s1 \"Macintosh HD\" internal boot"}));
}

TEST(DriveInventory, ListingFailureIsTheOnlyError) {
    auto runner = std::make_shared<ScriptedRunner>();
    test::recordMac(*runner);
    // The thrown message is the line with "Error", not the first line of the output.
    runner->answer(diskutilList, 1, "Unable to run\nError: disk arbitration is gone\n");
    try {
        DriveInventory(runner).volumes();
        FAIL() << "no error";
    } catch (const DriveError& error) {
        EXPECT_EQ(test::describe(error), "commandFailed: Error: disk arbitration is gone");
    }
}

TEST(DriveInventory, Eject) {
    auto runner = std::make_shared<ScriptedRunner>();
    test::recordMac(*runner);
    DriveInventory inventory(runner);
    auto volumes = inventory.volumes();
    try {
        // The refusal must come before a command runs, which the empty call list below confirms.
        inventory.eject(volumes[0]);
        FAIL() << "no error";
    } catch (const DriveError& error) {
        EXPECT_EQ(test::describe(error), "refused: Internal and system disks cannot be ejected.");
    }
    EXPECT_TRUE(runner->callsWith("eject").empty());
    // The volume is disk4s1, but the command names the whole disk, so its other partitions go with
    // it.
    runner->answer("/usr/sbin/diskutil eject /dev/disk4", 0, "Disk /dev/disk4 ejected");
    inventory.eject(volumes[1]);
    DriveVolume image = volumes[1];
    // The connection alone decides the tool: a disk image is detached with hdiutil instead of
    // ejected with diskutil.
    image.connection = DriveConnection::diskImage;
    runner->answer("/usr/bin/hdiutil detach /dev/disk4", 1, "hdiutil: detach failed - Resource busy");
    try {
        inventory.eject(image);
        FAIL() << "no error";
    } catch (const DriveError& error) {
        EXPECT_EQ(test::describe(error), "commandFailed: hdiutil: detach failed - Resource busy");
    }
    // A partition is not accepted as a whole disk. The count stays at 1, from the failed detach
    // above, so no second command was sent.
    image.wholeDisk = "disk4s1";
    EXPECT_THROW(inventory.eject(image), DriveError);
    EXPECT_EQ(runner->callsWith("detach").size(), 1u);
}

} // namespace
} // namespace daziru::drives
