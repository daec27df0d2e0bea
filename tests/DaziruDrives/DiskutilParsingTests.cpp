/*
 * Checks the way from property-list text to typed disk data. PlistDictionary finds and parses the
 * list and offers typed access to its values; DiskList builds the layout of volumes, containers
 * and physical disks from one such dictionary, and DiskInfo holds the details of a single disk.
 * Recorded lists come from fixture(), small ones are written in place. Parsing returns something
 * that may be empty, which is how refused input shows.
 */
#include "DaziruDrives/DiskutilParsing.h"
#include "DaziruPlatform/PropertyList.h"
#include "tests/DaziruDrives/ScriptedRunner.h"

#include <gtest/gtest.h>

namespace daziru::drives {
namespace {

using test::fixture;

// Wraps the body without checking or escaping it, so a test can also pass an unbalanced one.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

TEST(PlistDictionary, ReadsAroundWarningsAndTrailingText) {
    auto text = "Warning: something\n" + plist("<dict><key>A</key><string> x </string></dict>") + "trailing line\n";
    auto read = PlistDictionary::fromText(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->string("A"), "x");
    // A later "</plist>" in what follows the list, and one inside a string of the list itself.
    EXPECT_TRUE(PlistDictionary::fromText(plist("<dict/>") + "note: </plist> again"));
    // Together with the case above, this rules out both shortcuts for finding the end of the list:
    // the last closing tag may belong to trailing text, and the first may be part of a string.
    auto inside = PlistDictionary::fromText(plist("<dict><key>A</key><string><![CDATA[a</plist>b]]></string></dict>"));
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->string("A"), "a</plist>b");
}

TEST(PlistDictionary, RejectsWhatIsNoDictionary) {
    for (std::string text : {std::string("garbage"), std::string(),
                             plist("<array><dict/></array>"),
                             plist("<dict><key>A</key><string>x</string>"), // truncated
                             std::string("<?xml version=\"1.0\"?><plist><dict><key>A</key><strin")})
        EXPECT_FALSE(PlistDictionary::fromText(text)) << text;
}

TEST(PlistDictionary, BinaryListsRead) {
    platform::PropertyDictionary root;
    // The identifier alone is enough for a DiskInfo, and the same entry point takes binary lists
    // as well as XML.
    root.set("DeviceIdentifier", platform::PropertyList("disk4"));
    auto binary = platform::serializePropertyList(platform::PropertyList(root), platform::PropertyListFormat::binary);
    ASSERT_TRUE(binary);
    auto info = DiskInfo::fromText(*binary);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->identifier, "disk4");
}

TEST(PlistDictionary, AccessorsTreatWrongTypesAsAbsent) {
    auto read = PlistDictionary::fromText(plist(R"(<dict>
        <key>Blank</key><string>   </string>
        <key>YesText</key><string>YES</string>
        <key>OneText</key><string>1</string>
        <key>One</key><integer>1</integer>
        <key>When</key><date>2024-01-01T00:00:00Z</date>
        <key>Huge</key><integer>18446744073709551615</integer>
        <key>Max</key><integer>9223372036854775807</integer>
        <key>Number</key><integer>5</integer>
        <key>Mixed</key><array><dict/><string>x</string></array>
    </dict>)"));
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->string("Blank"));
    EXPECT_EQ(read->boolean("YesText"), true);
    // Text other than a yes word reads as false, not as absent, although the integer 1 below is
    // true. A date has no truth value and is absent.
    EXPECT_EQ(read->boolean("OneText"), false);
    EXPECT_EQ(read->boolean("One"), true);
    EXPECT_FALSE(read->boolean("When"));
    // 2^64 - 1 does not fit into int64 and counts as absent instead of wrapping to -1; the largest
    // value that fits is still read.
    EXPECT_FALSE(read->int64("Huge"));
    EXPECT_EQ(read->int64("Max"), INT64_MAX);
    EXPECT_FALSE(read->string("Number"));
    EXPECT_FALSE(read->int64("YesText"));
    // One element of the wrong type empties the whole result; the dictionary beside it is not
    // picked out.
    EXPECT_TRUE(read->dictionaries("Mixed").empty());
}

TEST(DiskList, ReadsTheRecordedMac) {
    DiskList list(*PlistDictionary::fromText(fixture("list.plist")));
    // disk3 is missing because it is an APFS container and not hardware. The boot volume disk3s1
    // therefore leads through container disk3 to the physical disk0.
    EXPECT_EQ(list.physicalWholeDisks, (std::vector<std::string>{"disk0", "disk4"}));
    EXPECT_EQ(list.bootVolume, "disk3s1");
    EXPECT_EQ(list.bootContainer, "disk3");
    EXPECT_EQ(list.bootPhysicalDisk, "disk0");
    std::vector<std::string> ids;
    for (const auto& volume : list.volumes) ids.push_back(volume.identifier);
    // The root snapshot disk3s1s1 is gone; the boot volume reads as mounted at "/".
    EXPECT_EQ(ids, (std::vector<std::string>{"disk0s1", "disk0s2", "disk3s1", "disk3s5", "disk4s1"}));
    EXPECT_EQ(list.volumes[2].mountPoint, "/");
    EXPECT_EQ(list.volumes[2].container, "disk3");
    EXPECT_EQ(list.physicalDisk("/Volumes/STICK/a/b"), "disk4");
    // No volume of its own holds this path, so it resolves to the boot disk.
    EXPECT_EQ(list.physicalDisk("/Users/me"), "disk0");
}

TEST(DiskList, SnapshotOnlyBootAndMultiStoreContainers) {
    // Only the snapshot disk3s1s1 is mounted at "/", and the volume below it has no mount point.
    // The container spans two stores, disk0s2 and disk1s2, so booting depends on both disk0 and
    // disk1.
    auto text = plist(R"(<dict><key>AllDisksAndPartitions</key><array>
      <dict><key>DeviceIdentifier</key><string>disk3</string>
        <key>APFSPhysicalStores</key><array>
          <dict><key>DeviceIdentifier</key><string>disk0s2</string></dict>
          <dict><key>DeviceIdentifier</key><string>disk1s2</string></dict></array>
        <key>APFSVolumes</key><array>
          <dict><key>DeviceIdentifier</key><string>disk3s1s1</string><key>MountPoint</key><string>/</string></dict>
          <dict><key>DeviceIdentifier</key><string>disk3s1</string></dict></array></dict>
      <dict><key>DeviceIdentifier</key><string>disk5</string>
        <key>APFSPhysicalStores</key><array><dict/></array></dict>
    </array></dict>)");
    DiskList list(*PlistDictionary::fromText(text));
    EXPECT_EQ(list.bootVolume, "disk3s1");
    EXPECT_EQ(list.bootPhysicalDisks, (std::vector<std::string>{"disk0", "disk1"}));
    ASSERT_EQ(list.volumes.size(), 1u);
    EXPECT_EQ(list.volumes[0].identifier, "disk3s1");
    // The store entry of disk5 names no device, so disk5 counts as physical, unlike disk3 with its
    // two named stores.
    EXPECT_EQ(list.physicalWholeDisks, (std::vector<std::string>{"disk5"}));
}

TEST(DiskList, IdentifierHelpersAndLongestMount) {
    EXPECT_EQ(DiskList::wholeDisk("disk3s2s1"), "disk3");
    EXPECT_EQ(DiskList::wholeDisk("disk12"), "disk12");
    // Names without a disk number or with another prefix come back unchanged.
    EXPECT_EQ(DiskList::wholeDisk("disk"), "disk");
    EXPECT_EQ(DiskList::wholeDisk("sdb1"), "sdb1");
    // Only the snapshot part is cut: disk3s1s1 becomes disk3s1, while a plain volume stays as it
    // is.
    EXPECT_EQ(DiskList::parentVolume("disk3s1s1"), "disk3s1");
    EXPECT_EQ(DiskList::parentVolume("disk3s1"), "disk3s1");
    DiskList list;
    list.volumes = {{"disk5s1", "Stick", "/Volumes/Stick", false, "disk5", {}},
                    {"disk6s1", "Stick 1", "/Volumes/Stick 1", false, "disk6", {}}};
    EXPECT_EQ(list.physicalDisk("/Volumes/Stick 1/file"), "disk6");
    // A plain prefix comparison would match /Volumes/Stick here; a mount point has to end at a
    // path separator. With no volume at "/" in this list, nothing else can match.
    EXPECT_FALSE(list.physicalDisk("/Volumes/Sticky/file"));
}

TEST(DiskInfo, DerivedValues) {
    auto info = DiskInfo::fromText(fixture("info-disk4.plist"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->displayMediaName(), "SanDisk Ultra");
    EXPECT_EQ(info->connection(), DriveConnection::usb);
    EXPECT_EQ(info->uniqueIds, (std::vector<std::string>{"DiskUUID=6C1E5B7A-0A44-4B55-9C59-6C44A1C5F2B0"}));
    auto boot = DiskInfo::fromText(fixture("info-boot.plist"));
    ASSERT_TRUE(boot);
    EXPECT_EQ(boot->totalSize, 494384795648);
    EXPECT_EQ(boot->apfsPhysicalStores, (std::vector<std::string>{"disk0s2"}));
    EXPECT_EQ(boot->fileSystem(), DriveFileSystem::apfs);
    EXPECT_EQ(boot->connection(), DriveConnection::internal);

    DiskInfo image;
    image.busProtocol = "DISK Image";
    // Set on purpose to show the order of the checks: the bus name, compared without regard to
    // case, wins over the internal flag.
    image.isInternal = true;
    EXPECT_EQ(image.connection(), DriveConnection::diskImage);
    // The device node contains the name disk4, but it does not replace a missing DeviceIdentifier.
    EXPECT_FALSE(DiskInfo::fromText(plist("<dict><key>DeviceNode</key><string>/dev/disk4</string></dict>")));
}

} // namespace
} // namespace daziru::drives
