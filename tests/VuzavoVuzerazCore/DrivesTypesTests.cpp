/*
 * Pins the value rules behind the drives screen: cleaning and comparing volume names, choosing
 * text keys, writing rates, keying remembered results, and picking a drive and a test size. The
 * tests build DriveItem values in memory, change single fields and compare what the functions
 * return, so no state passes from one test to the next. Tables of input and expected output hold
 * the edge values, and a changed threshold or order shows up as one failing row.
 */
#include "DrivesRig.h"

#include "VuzavoVuzeraz/Drives/DrivesFormat.h"
#include "VuzavoVuzeraz/Drives/DrivesSelection.h"
#include "VuzavoVuzeraz/Drives/RememberedResults.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vuzavo::test {
namespace {

// FAT32 names are upper-cased, trimmed and cut to 11 characters, and characters such as "!" and
// "é" are dropped. APFS and exFAT names lose the surrounding blanks here but keep their case and
// accents, and the 300-character APFS name is not cut.
TEST(DriveFormatChoice, CleansNamesForEachFileSystem) {
    struct Case {
        DriveFormatChoice choice;
        std::string name;
        std::string cleaned;
    };
    // Dropping non-ASCII bytes alone would leave the plain "e" and give "CAFE DISK". The expected
    // "CAF DISK" holds only if the letter and its accent are composed into one character before
    // the FAT32 filter runs.
    const std::string decomposedCafe = "Cafe\xCC\x81 Disk"; // "e" followed by a combining acute accent
    // "Long name of a card" becomes "LONG NAME O", which is exactly 11 characters with both spaces
    // counted. Names made of blanks or of "!" alone come out empty, so a caller must be ready for
    // an empty result.
    const Case cases[] = {
        {DriveFormatChoice::fat32, "Photos 2024!", "PHOTOS 2024"},
        {DriveFormatChoice::fat32, "Café Disk", "CAF DISK"},
        {DriveFormatChoice::fat32, decomposedCafe, "CAF DISK"},
        {DriveFormatChoice::fat32, "Long name of a card", "LONG NAME O"},
        {DriveFormatChoice::fat32, "  \t ", ""},
        {DriveFormatChoice::fat32, "!!!", ""},
        {DriveFormatChoice::apfs, "  Backup  ", "Backup"},
        {DriveFormatChoice::apfs, std::string(300, 'x'), std::string(300, 'x')},
        {DriveFormatChoice::exfat, "\tCafé\t", "Café"},
        {DriveFormatChoice::exfat, decomposedCafe, "Café Disk"},
    };
    for (const auto& c : cases) EXPECT_EQ(cleaned(c.choice, c.name), c.cleaned) << c.name;
}

// The comparison forgives a trailing blank and a different Unicode spelling of the same letter,
// but neither another case nor a missing last letter.
TEST(DriveFormatChoice, TypedNameMustRepeatTheDriveName) {
    EXPECT_TRUE(sameName("Backup ", "Backup"));
    EXPECT_TRUE(sameName("Cafe\xCC\x81", "Café"));
    EXPECT_FALSE(sameName("backup", "Backup"));
    EXPECT_FALSE(sameName("Backu", "Backup"));
}

TEST(DriveItem, FormatBlockKeys) {
    DriveItem drive = driveItem("sdb1", "Stick");
    drive.canFormat = false;
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {std::nullopt, std::nullopt},
        {"network", "drives.blockNetwork"},
        {"workspaceImage", "drives.blockWorkspace"},
        {"hostsDiskImage", "drives.blockHostsImage"},
        {"timeMachine", "drives.blockTimeMachine"},
        {"checkFailed", "drives.blockUnchecked"},
        {"systemMount", "drives.blockSystem"},
        {"noService", std::nullopt}, // said once for the whole listing
        {"internal", std::nullopt},
    };
    // One drive is reused for all rows, so the reason is the only thing that differs between them.
    // A reason without a key of its own yields nullopt, the same as no reason.
    for (const auto& [reason, key] : cases) {
        drive.formatBlock = reason;
        EXPECT_EQ(formatBlockKey(drive), key) << reason.value_or("none");
    }
    // The table above gave "drives.blockUnchecked" for this reason on an external drive; marking
    // the drive internal silences it.
    drive.formatBlock = "checkFailed";
    drive.isInternal = true;
    EXPECT_EQ(formatBlockKey(drive), std::nullopt);
    EXPECT_EQ(formatBlockText(driveItem("sdc1", "Other")), std::nullopt);
}

// Rates are bytes per second shown in millions: one decimal below 100, whole numbers with grouping
// from there on, and a negative rate as zero. The number of decimals follows the unrounded value,
// so 99.96e6 rounds to "100.0" while exactly 100e6 gives "100".
TEST(DrivesFormat, MegabytesInTheLocale) {
    QLocale english(QLocale::English, QLocale::UnitedStates);
    const std::pair<double, const char*> cases[] = {
        {0, "0.0"}, {-5, "0.0"}, {42.5e6, "42.5"}, {99.96e6, "100.0"}, {100e6, "100"}, {1234.56e6, "1,235"},
    };
    for (const auto& [rate, written] : cases) EXPECT_EQ(DrivesFormat::megabytes(rate, english), written) << rate;
    EXPECT_EQ(DrivesFormat::megabytes(42.5e6, QLocale(QLocale::German, QLocale::Germany)), "42,5");
}

// Each lower bound belongs to its class: 700e6 is still a fast SSD and 699.9e6 is not, 15e6 is
// still USB 2 and 14.99e6 is slow.
TEST(DrivesFormat, SpeedClassByReadRate) {
    const std::pair<double, const char*> cases[] = {
        {2000e6, "drives.classInternal"}, {700e6, "drives.classFastSSD"}, {699.9e6, "drives.classSSD"},
        {120e6, "drives.classDisk"},      {50e6, "drives.classStick"},    {15e6, "drives.classUSB2"},
        {14.99e6, "drives.classSlow"},
    };
    for (const auto& [read, key] : cases) {
        // The outcome's fields are write, read, size and date. A write rate of 9e9 here and of 0
        // on the next line shows that writing has no influence on the class.
        EXPECT_STREQ(DrivesFormat::speedClassKey({9e9, read, 1, 0}), key) << read;
        EXPECT_NE(DrivesFormat::speedClass({0, read, 1, 0}), QString::fromLatin1(key)); // the table has a text
    }
}

// Joined with a bar, the name "A|B" with the medium "C" and the name "A" with the medium "B|C"
// both read "A|B|C". The current key has to tell such drives apart, or one would show the other's
// result.
TEST(RememberedResults, KeysKeepFieldsApart) {
    DriveItem first = driveItem("a", "A|B");
    first.mediaName = "C";
    DriveItem second = driveItem("b", "A");
    second.mediaName = "B|C";
    EXPECT_NE(RememberedResults::key(first), RememberedResults::key(second));
    EXPECT_EQ(RememberedResults::legacyKey(first), RememberedResults::legacyKey(second)); // the old fault
    // The id plays no part: a re-plugged drive keeps its result.
    DriveItem replugged = first;
    replugged.id = "z";
    EXPECT_EQ(RememberedResults::key(first), RememberedResults::key(replugged));
}

// An entry without a date is skipped by itself and its neighbours survive. Unknown fields such as
// "extra" are ignored, and whole numbers are accepted where the outcome holds fractions.
TEST(RememberedResults, ReadsBothKeyFormsAndSkipsIncompleteEntries) {
    DriveItem old = driveItem("sdb1", "Stick");
    DriveItem current = driveItem("sdc1", "Card");
    DriveItem undated = driveItem("sdd1", "Undated");
    nlohmann::json stored = {
        {RememberedResults::legacyKey(old), {{"write", 1.5}, {"read", 2}, {"size", 1000}, {"date", 3.25}}},
        {RememberedResults::key(current), {{"write", 4}, {"read", 5}, {"size", 6}, {"date", 7}, {"extra", true}}},
        {RememberedResults::key(undated), {{"write", 4}, {"read", 5}, {"size", 6}}},
    };
    auto results = RememberedResults::decode(stored);
    ASSERT_TRUE(results);
    // The entry is stored under the legacy key, yet the lookup takes the drive alone, so find has
    // to try both key forms.
    EXPECT_EQ(RememberedResults::find(*results, old), (DriveSpeedOutcome{1.5, 2, 1000, 3.25}));
    EXPECT_EQ(RememberedResults::find(*results, current), (DriveSpeedOutcome{4, 5, 6, 7}));
    EXPECT_EQ(RememberedResults::find(*results, undated), std::nullopt);
    // A root that is an array refuses the whole decode, unlike a single incomplete entry, which
    // costs just itself.
    EXPECT_EQ(RememberedResults::decode(nlohmann::json::array()), std::nullopt);

    // A new result moves the old entry to the current key; the stored form reads back the same.
    RememberedResults::store(*results, old, {9, 9, 9, 9});
    // Were the legacy entry left behind, the drive would have two results, 1.5 and 9, under two
    // keys.
    EXPECT_FALSE(results->contains(RememberedResults::legacyKey(old)));
    EXPECT_EQ(RememberedResults::decode(RememberedResults::encode(*results)), results);
}

// Without a usable selection the choice falls to the first external drive by name, then to the
// boot volume, then to any internal one, and to nothing for an empty list.
TEST(DrivesSelection, OrderAndFallback) {
    DriveItem boot = driveItem("nvme0n1p2", "System", true);
    boot.isBoot = true;
    DriveItem data = driveItem("nvme0n1p3", "Data", true);
    std::vector<DriveItem> volumes = {data, boot, driveItem("sdb1", "b-ext"), driveItem("sdc1", "A-ext")};
    auto external = DrivesSelection::externalDrives(volumes);
    ASSERT_EQ(external.size(), 2u);
    // "A-ext" comes last in the listing but first here, so the order is by name and not by
    // position.
    EXPECT_EQ(external[0].name, "A-ext");
    EXPECT_EQ(DrivesSelection::internalDrives(volumes)[0].name, "Data");

    EXPECT_EQ(DrivesSelection::afterListing(volumes, std::nullopt), "sdc1");
    // A selected drive that is still listed is kept, although "A-ext" sorts before it.
    EXPECT_EQ(DrivesSelection::afterListing(volumes, "sdb1"), "sdb1");
    // Takes "sdc1" out of the listing, so the selection in the next call points at a drive that is
    // gone.
    volumes.pop_back();
    EXPECT_EQ(DrivesSelection::afterListing(volumes, "sdc1"), "sdb1");
    volumes.pop_back();
    // With no external drive left the boot volume wins, although "Data" stands before it in the
    // listing and in the sorted internal drives.
    EXPECT_EQ(DrivesSelection::afterListing(volumes, "sdb1"), "nvme0n1p2");
    EXPECT_EQ(DrivesSelection::afterListing({data}, std::nullopt), "nvme0n1p3");
    EXPECT_EQ(DrivesSelection::afterListing({}, "sdb1"), std::nullopt);
}

// A test needs its own size plus a reserve of 1 GB. With 5 GB free, the wanted 5 GB would need 6,
// so the fit falls back to 1 GB, which needs 2.
TEST(DrivesSelection, TestSizeFitAndBlocker) {
    const std::int64_t gb = 1'000'000'000;
    DriveItem drive = driveItem("sdb1", "Stick", false, 5 * gb);
    // Between the smallest and the middle size: the smallest is chosen.
    EXPECT_EQ(DrivesSelection::fittedTestSize(drive, 5 * gb), 1 * gb);
    // One byte short of the 2 GB that even the smallest size needs. With nothing that fits, the
    // wanted size is returned unchanged and blockerKey has to report the lack of space.
    drive.free = 1 * gb + gb - 1;
    EXPECT_EQ(DrivesSelection::fittedTestSize(drive, 5 * gb), 5 * gb);
    EXPECT_EQ(DrivesSelection::blockerKey({drive}, "sdb1", 1 * gb), "drives.noSpaceHint");
    drive.free = 2 * gb; // exactly the size and the reserve
    EXPECT_EQ(DrivesSelection::blockerKey({drive}, "sdb1", 1 * gb), std::nullopt);
    drive.isWritable = false;
    // Read-only and full at once: the read-only hint wins over the space hint, and the wanted size
    // is left alone because no size would help.
    drive.free = 1;
    EXPECT_EQ(DrivesSelection::fittedTestSize(drive, 10 * gb), 10 * gb);
    EXPECT_EQ(DrivesSelection::blockerKey({drive}, "sdb1", 1 * gb), "drives.readOnlyHint");
    EXPECT_EQ(DrivesSelection::blockerKey({drive}, std::nullopt, 1 * gb), "drives.pickDrive");
    // An id that is not in the list counts as no selection.
    EXPECT_EQ(DrivesSelection::blockerKey({drive}, "gone", 1 * gb), "drives.pickDrive");
}

} // namespace
} // namespace vuzavo::test
