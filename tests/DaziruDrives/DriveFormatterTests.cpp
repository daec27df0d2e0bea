/*
 * Drives the formatter with recorded and altered tool answers, so no real disk is touched. A test
 * lists the stick through DriveInventory, changes what the tools or the volume say, then calls
 * format(), which checks the drive again before it sends the erase. The order matters: the listing
 * has to come first, so that the re-check meets a changed situation. Outcomes are read from the
 * DriveError, the progress reports and the commands the scripted runner recorded.
 */
#include "DaziruDrives/DriveFormatter.h"
#include "DaziruDrives/DriveInventory.h"
#include "DaziruPlatform/Environment.h"
#include "tests/DaziruDrives/ScriptedRunner.h"

#include <gtest/gtest.h>

#include <mutex>

namespace daziru::drives {
namespace {

using test::diskutilInfo;
using test::diskutilList;
using test::fixture;
using test::replaced;
using test::ScriptedRunner;

// Shared by the scripted answers, which append the format, name, scheme and device, and by the
// checks that look for an erase among the recorded calls.
const std::string eraseCall = "/usr/sbin/diskutil eraseDisk";

// Collects progress for later comparison. The callback keeps a pointer to this object, so the
// object must outlive the format() call that uses it; the lock guards the list while reports
// arrive.
struct Reports {
    std::mutex lock;
    std::vector<FormatProgress> list;
    DriveSystem::Progress callback() {
        return [this](const FormatProgress& report) {
            std::lock_guard guard(lock);
            list.push_back(report);
        };
    }
    std::vector<double> fractions() {
        std::vector<double> out;
        // A report without a fraction becomes -1, which can't be mistaken for real progress
        // between 0 and 1.
        for (const auto& report : list) out.push_back(report.fraction.value_or(-1));
        return out;
    }
};

// Takes the volume from a real listing, so it carries the size, names and serial that the re-check
// compares. If the stick is missing, the failure is recorded but the test goes on with an empty
// volume.
DriveVolume listedStick(const std::shared_ptr<ScriptedRunner>& runner) {
    for (const auto& volume : DriveInventory(runner).volumes())
        if (volume.id == "disk4s1") return volume;
    ADD_FAILURE() << "no disk4s1 listed";
    return {};
}

DriveFormatter quickFormatter(const std::shared_ptr<DriveCommandRunner>& runner) {
    DriveFormatter formatter(runner);
    // The wait for the new volume polls up to 20 times, so a one-millisecond pause keeps the tests
    // quick.
    formatter.mountWaitInterval = std::chrono::milliseconds(1);
    return formatter;
}

// One way to make an erase unacceptable. answers changes what the tools say after the listing,
// volume changes the listed entry itself, and an empty function leaves that side alone.
struct Refusal {
    const char* name;
    std::function<void(ScriptedRunner&)> answers;
    std::function<void(DriveVolume&)> volume;
    const char* expected;
};

TEST(DriveFormatter, RefusesEveryUnsafeErase) {
    const std::string disk4 = fixture("info-disk4.plist");
    auto info4 = [&](const std::string& from, const std::string& to) {
        // The inner lambda copies its strings because it runs later, in the loop, when the
        // arguments passed to info4 no longer exist.
        return [=](ScriptedRunner& runner) { runner.answer(diskutilInfo("disk4"), 0, replaced(disk4, from, to)); };
    };
    auto wholeDisk = [](const char* id) { return [=](DriveVolume& volume) { volume.wholeDisk = id; }; };
    const Refusal rows[] = {
        {"boot physical disk", {}, wholeDisk("disk0"), "refused: This is the startup disk."},
        {"root without stores or parent",
         [](ScriptedRunner& runner) {
             // Renaming both keys hides the physical stores and the parent disk from the parser.
             // With neither, the formatter can't tell which disk the Mac started from, and it must
             // refuse rather than assume the stick is a different one.
             runner.answer(diskutilInfo("/"), 0,
                           replaced(replaced(fixture("info-boot.plist"), "<key>APFSPhysicalStores</key>", "<key>X</key>"),
                                    "<key>ParentWholeDisk</key>", "<key>Y</key>"));
         },
         {}, "refused: The startup disk could not be determined."},
        {"internal whole disk", info4("<key>Internal</key><false/>", "<key>Internal</key><true/>"), {},
         "refused: This is an internal disk."},
        {"os internal whole disk", info4("<key>WholeDisk</key>", "<key>OSInternalMedia</key><true/><key>WholeDisk</key>"),
         {}, "refused: This is an internal disk."},
        {"not a whole disk", info4("<key>WholeDisk</key><true/>", "<key>WholeDisk</key><false/>"), {},
         "refused: The device disk4 does not match."},
        {"other device node", info4("/dev/disk4<", "/dev/disk40<"), {}, "refused: The device disk4 does not match."},
        {"other media name", info4("SanDisk Ultra Media", "Kingston DataTraveler Media"), {},
         "refused: The drive has changed since it was listed. Please refresh."},
        {"same media, other size", info4("32015679488", "32015679489"), {},
         "refused: The drive has changed since it was listed. Please refresh."},
        {"same media, other serial", info4("6C1E5B7A", "00000000"), {},
         "refused: The drive has changed since it was listed. Please refresh."},
        {"chosen volume gone",
         [](ScriptedRunner& runner) {
             // The stick keeps its disk but its volume moves from disk4s1 to disk4s2. The whole
             // disk still matches, so the refusal has to come from the chosen volume's identifier.
             runner.answer(diskutilList, 0, replaced(fixture("list.plist"), "disk4s1", "disk4s2"));
             runner.answer(diskutilInfo("disk4s2"), 0, replaced(fixture("info-disk4s1.plist"), "disk4s1", "disk4s2"));
         },
         {}, "refused: The drive has changed since it was listed. Please refresh."},
        {"hdiutil exit 1", [](ScriptedRunner& runner) { runner.answer(test::hdiutilInfo, 1, "hdiutil: info failed"); },
         {}, "refused: The drive could not be checked safely."},
        {"hdiutil garbage", [](ScriptedRunner& runner) { runner.answer(test::hdiutilInfo, 0, "garbage"); }, {},
         "refused: The drive could not be checked safely."},
        {"hdiutil top-level array",
         [](ScriptedRunner& runner) { runner.answer(test::hdiutilInfo, 0, "<plist><array><dict/></array></plist>"); }, {},
         "refused: The drive could not be checked safely."},
        {"tmutil exit 1", [](ScriptedRunner& runner) { runner.answer(test::tmutilInfo, 1, "tmutil: failed"); }, {},
         "refused: The drive could not be checked safely."},
        {"no volumes left", [](ScriptedRunner& runner) { runner.answer(diskutilInfo("disk4s1"), 1, "Could not find"); },
         {}, "refused: This drive cannot be formatted."},
        {"partition identifier", {}, wholeDisk("disk4s1"), "refused: Unexpected device disk4s1."},
        {"bare disk", {}, wholeDisk("disk"), "refused: Unexpected device disk."},
        {"leading dash", {}, wholeDisk("-disk4"), "refused: Unexpected device -disk4."},
        {"non-ASCII digit", {}, wholeDisk("disk\u0664"), "refused: Unexpected device disk\u0664."},
        {"line break", {}, wholeDisk("disk4\n"), "refused: Unexpected device disk4\n."},
        {"listed as internal", {}, [](DriveVolume& volume) { volume.connection = DriveConnection::internal; },
         "refused: This drive cannot be formatted."},
        {"listed with a reason", {}, [](DriveVolume& volume) {
             // The reason is a short code in the volume, and the refusal turns it into a sentence
             // for the user.
             volume.canFormat = false;
             volume.formatBlockReason = "timeMachine";
         },
         "refused: This drive is a Time Machine backup destination."},
    };
    for (const auto& row : rows) {
        // A fresh runner per row keeps one row's altered answers out of the next.
        auto runner = std::make_shared<ScriptedRunner>();
        test::recordMac(*runner);
        DriveVolume volume = listedStick(runner);
        // Proves the unaltered stick may be formatted, so the refusal below comes from the row's
        // change and not from the recording.
        ASSERT_TRUE(volume.canFormat) << row.name;
        // Applied after the listing on purpose: the formatter must notice what changed between
        // listing and erasing.
        if (row.answers) row.answers(*runner);
        if (row.volume) row.volume(volume);
        std::string outcome = "no error";
        try {
            quickFormatter(runner).format(volume, FormatTarget::exfat, "New", std::nullopt, {});
        } catch (const DriveError& error) {
            outcome = test::describe(error);
        }
        EXPECT_EQ(outcome, row.expected) << row.name;
        // The message alone is not enough; the erase command must never have been sent.
        EXPECT_TRUE(runner->callsWith(eraseCall).empty()) << row.name;
    }
}

// The stop is requested before format() starts, so the call must end with a cancelled error ahead
// of the erase.
TEST(DriveFormatter, CancelledBeforeTheEraseErasesNothing) {
    auto runner = std::make_shared<ScriptedRunner>();
    test::recordMac(*runner);
    DriveVolume volume = listedStick(runner);
    std::stop_source stop;
    stop.request_stop();
    try {
        quickFormatter(runner).format(volume, FormatTarget::exfat, "New", std::nullopt, {}, stop.get_token());
        FAIL() << "no error";
    } catch (const DriveError& error) {
        EXPECT_EQ(error.kind(), DriveError::Kind::cancelled);
    }
    EXPECT_TRUE(runner->callsWith(eraseCall).empty());
}

// The name " my/stick: " loses its outer blanks, and the slash and colon become dashes, which
// gives my-stick-. The test runs once with output in pieces and once with it delivered whole.
TEST(DriveFormatter, ErasesWithTheCleanedNameAndReportsProgress) {
    for (bool streaming : {true, false}) {
        auto runner = std::make_shared<ScriptedRunner>();
        test::recordMac(*runner);
        DriveVolume volume = listedStick(runner);
        const std::string command = "/usr/sbin/diskutil eraseDisk ExFAT my-stick- MBR /dev/disk4";
        ScriptedRunner::Answer erase;
        // The bar is cut in the middle of its line: one piece ends after 10% and the next begins
        // with 20%. Both belong to the same line, and each piece yields its own report.
        erase.pieces = {"Started erase on disk4\n", "[ / 0%..10%..", "20%.. ]\n", "Finished erase on disk4"};
        for (const auto& piece : erase.pieces) erase.output += piece;
        runner->answer(command, erase);
        std::shared_ptr<DriveCommandRunner> used = runner;
        // The wrapper passes calls on to the same scripted runner, so the commands and time-outs
        // can be checked in both rounds.
        if (!streaming) used = std::make_shared<test::PlainRunner>(runner);
        Reports reports;
        DriveVolume made = quickFormatter(used).format(volume, FormatTarget::exfat, " my/stick: ", std::nullopt,
                                                       reports.callback());
        EXPECT_EQ(made.id, "disk4s1");
        EXPECT_EQ(runner->callsWith(eraseCall), std::vector<std::string>{command});
        // Streamed, the bar is seen as it grows; all at once, only its last percentage counts.
        std::vector<double> expected = {0, 0, 0.1, 0.2, 1, 1};
        // With the whole text at hand at once, 10% is already overtaken by 20% and isn't reported.
        if (!streaming) expected = {0, 0, 0.2, 1, 1};
        EXPECT_EQ(reports.fractions(), expected);
        EXPECT_EQ(reports.list.front().message, "Checking disk4");
        // This report carries the bar's percentage, yet its message is still the last ordinary
        // line, not the text of the bar.
        EXPECT_EQ(reports.list[2].message, "Started erase on disk4");
        EXPECT_EQ(reports.list.back().message, "Finished");
        // Queries have a time-out, the erase none.
        auto calls = runner->calls();
        // Both lists have one entry per command in the same order, so index i pairs a command with
        // its time-out.
        auto timeouts = runner->timeouts();
        for (std::size_t i = 0; i < calls.size(); ++i)
            EXPECT_EQ(timeouts[i], calls[i].starts_with(eraseCall) ? std::nullopt : std::optional<double>(30)) << calls[i];
    }
}

// After the erase the formatter lists the disks again until the new volume is mounted. A partition
// that is present but has no mount point doesn't count yet.
TEST(DriveFormatter, WaitsForTheNewVolume) {
    const std::string unmounted =
        replaced(fixture("list.plist"), "<key>MountPoint</key><string>/Volumes/STICK</string>", "");
    for (bool appears : {true, false}) {
        auto runner = std::make_shared<ScriptedRunner>();
        test::recordMac(*runner);
        // Listed before the answers are queued, so this listing doesn't use up one meant for the
        // re-check.
        DriveVolume volume = listedStick(runner);
        runner->answer(eraseCall + " MS-DOS FAT32 NEW MBR /dev/disk4", 0, "Finished erase on disk4\n");
        // Two listings of the re-check, then the rounds of the wait.
        runner->answer(diskutilList, 0, fixture("list.plist"));
        runner->then(diskutilList, 0, fixture("list.plist"));
        // Two rounds see the volume unmounted. If no further answer follows, this last one serves
        // the remaining rounds as well.
        runner->then(diskutilList, 0, unmounted);
        runner->then(diskutilList, 0, unmounted);
        if (appears) runner->then(diskutilList, 0, fixture("list.plist"));
        std::string outcome = "no error";
        try {
            quickFormatter(runner).format(volume, FormatTarget::fat32, "new", std::nullopt, {});
        } catch (const DriveError& error) {
            outcome = test::describe(error);
        }
        auto calls = runner->calls();
        // Counting starts at the erase, which leaves out the listings of the re-check. When the
        // volume appears, that gives two unmounted rounds and one mounted round, so 3; otherwise
        // the wait gives up after 20.
        auto erase = std::find_if(calls.begin(), calls.end(), [](const std::string& c) { return c.starts_with(eraseCall); });
        auto listings = std::count(erase, calls.end(), std::string(diskutilList));
        if (appears) {
            EXPECT_EQ(outcome, "no error");
            EXPECT_EQ(listings, 3);
        } else {
            // The message says that the disk was erased, because by now the old contents are gone
            // even though the call fails.
            EXPECT_EQ(outcome, "commandFailed: The disk was erased but its new volume did not appear.");
            EXPECT_EQ(listings, 20);
        }
    }
}

// The tool exits with 1 after printing two lines, and the one with "Error" is reported instead of
// the first.
TEST(DriveFormatter, FailedEraseReportsTheToolsLine) {
    auto runner = std::make_shared<ScriptedRunner>();
    test::recordMac(*runner);
    DriveVolume volume = listedStick(runner);
    runner->answer(eraseCall + " JHFS+ Backup GPT /dev/disk4", 1, "Started erase on disk4\nError: -69877: Couldn't open device\n");
    try {
        quickFormatter(runner).format(volume, FormatTarget::macExtended, "Backup", std::nullopt, {});
        FAIL() << "no error";
    } catch (const DriveError& error) {
        EXPECT_EQ(test::describe(error), "commandFailed: Error: -69877: Couldn't open device");
    }
}

// FAT32 keeps 11 characters in capitals, so "Test ZIVURIZEDO" comes back as "TEST ZIVURI". The
// formatter must find the new volume without the filter that an ordinary listing applies, or a
// successful erase would end as a volume that never appeared.
TEST(DriveFormatter, FixtureHomeFindsTheErasedImageUnderItsShortenedName) {
    platform::EnvironmentOverride environment(std::map<std::string, std::string>{{"DAZIRU_HOME", ""}});
    auto runner = std::make_shared<ScriptedRunner>();
    test::recordMac(*runner);
    // Turns a recorded USB answer into one for a disk image with the given volume name.
    auto image = [](std::string text, const std::string& name) {
        text = replaced(text, "STICK", name);
        return replaced(text, "<string>USB</string>", "<string>Disk Image</string>");
    };
    runner->answer(diskutilInfo("disk4"), 0, image(fixture("info-disk4.plist"), ""));
    runner->answer(diskutilInfo("disk4s1"), 0, image(fixture("info-disk4s1.plist"), "Test ZIVURIZEDO"));
    runner->answer(diskutilList, 0, replaced(fixture("list.plist"), "STICK", "Test ZIVURIZEDO"));
    DriveVolume volume = listedStick(runner);
    // The rest only means something if the image was listed as an image and may be formatted, so
    // the test stops here otherwise.
    ASSERT_EQ(volume.connection, DriveConnection::diskImage);
    ASSERT_TRUE(volume.canFormat) << volume.formatBlockReason.value_or("");
    runner->answer(eraseCall + " MS-DOS FAT32 TEST ZIVURI MBR /dev/disk4", 0, "Finished erase on disk4\n");
    // The re-check still sees the old name; after the erase the volume carries its FAT32 name,
    // which the fixture-home filter of a listing would hide.
    runner->then(diskutilInfo("disk4s1"), 0, image(fixture("info-disk4s1.plist"), "TEST ZIVURI"));
    DriveFormatter formatter = quickFormatter(runner);
    DriveVolume made = formatter.format(volume, FormatTarget::fat32, "Test ZIVURIZEDO", std::nullopt, {});
    EXPECT_EQ(made.name, "TEST ZIVURI");
    EXPECT_TRUE(DriveInventory(runner).volumes().size() == 1); // only the internal boot volume
}

// FAT32 names are folded to plain capitals before the cut to 11: "Müßig Drive 2024" becomes
// "MUSSIG DRIVE 2024" and then "MUSSIG DRIV". A blank left at the end by the cut is dropped, so
// "abcdefghij klmn" keeps 10 characters. Names without visible text fall back to "Untitled".
TEST(DriveFormatter, SanitizedNames) {
    struct Case {
        const char* wished;
        FormatTarget target;
        const char* expected;
    } cases[] = {
        {"  \t\n", FormatTarget::apfs, "Untitled"},
        {" ", FormatTarget::macExtended, "Untitled"},
        {"", FormatTarget::exfat, "Untitled"},
        {"  ", FormatTarget::fat32, "UNTITLED"},
        {"a/b:c", FormatTarget::apfs, "a-b-c"},
        {"a/b:c", FormatTarget::fat32, "A_B_C"},
        {"Müßig Drive 2024", FormatTarget::fat32, "MUSSIG DRIV"},
        {"Ｃａｆé", FormatTarget::fat32, "CAFE"},
        {"Test ZIVURIZEDO", FormatTarget::fat32, "TEST ZIVURI"},
        {"abcdefghij klmn", FormatTarget::fat32, "ABCDEFGHIJ"},
        {"exactly fifteen x", FormatTarget::exfat, "exactly fifteen"},
        {"exactly fourte x", FormatTarget::exfat, "exactly fourte"},
        {"a\u200bb\u0007c", FormatTarget::exfat, "a b c"},
        {"🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪", FormatTarget::exfat,
         "🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪🇩🇪"},
        {"e\u0301e\u0301", FormatTarget::fat32, "EE"},
    };
    // ExFAT allows 15 characters, and a flag made of two code points counts as one, so no flag is
    // split. Invisible and control characters become blanks.
    for (const auto& c : cases)
        EXPECT_EQ(DriveFormatter::sanitizedName(c.wished, c.target), c.expected) << c.wished;
    std::string longName(205, 'x');
    // Index 199 is the 200th character, the last one that survives the cut. For APFS the blank
    // there stays, unlike the trailing blank of a shortened FAT32 or ExFAT name.
    longName[199] = ' ';
    auto cut = DriveFormatter::sanitizedName(longName, FormatTarget::apfs);
    EXPECT_EQ(cut.size(), 200u);
    EXPECT_EQ(cut.back(), ' ');
}

} // namespace
} // namespace daziru::drives
