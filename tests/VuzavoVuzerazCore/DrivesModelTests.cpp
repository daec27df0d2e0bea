/*
 * Drives the model through listing, selection, speed tests, erasing and ejecting against a fake
 * service, and checks its state, its signals, its log and its stored settings. Each test sets the
 * fake's answers, gets a started model from the rig, calls the model and then settles the
 * scheduler so that background work and its report back are done. Timed behaviour, such as notices
 * and the delay before an erase result, is stepped through on the test clock. What is checked
 * between a call and settle() is the state the model takes on at once.
 */
#include "DrivesRig.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vuzavo::test {
namespace {

// Internal, so driveItem() already makes it impossible to erase or eject; the reason for the block
// is then changed from "internal" to "boot".
DriveItem bootVolume() {
    DriveItem boot = driveItem("nvme0n1p2", "System", true);
    boot.isBoot = true;
    boot.formatBlock = "boot";
    return boot;
}

TEST(DrivesModel, SelectionFallsBackAsDrivesGo) {
    DrivesRig rig;
    rig.fake->list = {bootVolume(), driveItem("sdb1", "b-ext"), driveItem("sdc1", "A-ext")};
    auto model = rig.started();
    // Of the two external drives, A-ext is listed last but comes first by name, and the internal
    // volume is passed over. The selection follows the sorted external drives, not the order of
    // the listing.
    EXPECT_EQ(model->selectedID(), "sdc1");
    EXPECT_EQ(model->externalDrives().front().name, "A-ext");

    rig.fake->list = {bootVolume(), driveItem("sdb1", "b-ext")};
    // The callback the model registered for volume changes, called here as a mount event would
    // call it.
    rig.volumesChanged();
    rig.settle();
    EXPECT_EQ(model->selectedID(), "sdb1");

    rig.fake->list = {bootVolume()};
    rig.volumesChanged();
    rig.settle();
    // With no external drive left, the selection falls back to the internal volume.
    EXPECT_EQ(model->selectedID(), "nvme0n1p2");

    rig.fake->listingFails = true;
    model->reload();
    rig.settle();
    // A failed listing empties the model rather than leaving the earlier drives on show, and the
    // selection goes with them.
    EXPECT_TRUE(model->volumes().empty());
    EXPECT_EQ(model->selectedID(), std::nullopt);
    EXPECT_EQ(model->listingError(), "the bus does not answer");
    EXPECT_FALSE(rig.log.linesStartingWith("drives: listing failed: the bus does not answer").empty());
}

// Without the disk service the model says why, once per change, and the unmounted drive is not
// offered for a test.
TEST(DrivesModel, ReadOnlyListingIsToldOnce) {
    DrivesRig rig;
    DriveItem loop = driveItem("loop1", "loop1");
    loop.link = DriveLink::diskImage;
    loop.isMounted = false;
    loop.isWritable = false;
    loop.isEjectable = false;
    loop.canFormat = false;
    loop.free = 0;
    rig.fake->list = {loop};
    rig.fake->readOnly = "The disk service (UDisks2) does not answer, so drives can only be listed.";
    auto model = rig.started();
    EXPECT_EQ(model->readOnlyReason(), rig.fake->readOnly);
    EXPECT_EQ(model->selectedID(), "loop1");
    EXPECT_EQ(model->blockerKey(), "drives.notMountedHint");
    model->reload();
    rig.settle();
    // Two listings gave the same reason, yet one line is logged.
    EXPECT_EQ(rig.log.linesStartingWith("drives: no UDisks2, listed read-only: The disk service (UDisks2) does not "
                                        "answer, so drives can only be listed.")
                  .size(),
              1u);
    rig.fake->readOnly.reset();
    model->reload();
    rig.settle();
    // The reason goes away with the next listing once the service has none to give.
    EXPECT_FALSE(model->readOnlyReason());
}

// A file system this machine cannot make is never chosen, not even by a hook.
TEST(DrivesModel, OnlyOfferedFileSystemsAreChosen) {
    DrivesRig rig;
    rig.fake->list = {driveItem("sdb1", "Stick")};
    rig.fake->choices = {DriveFormatChoice::fat32};
    auto model = rig.started();
    EXPECT_EQ(model->formatChoices(), std::vector<DriveFormatChoice>{DriveFormatChoice::fat32});
    model->requestFormat(model->volumes()[0]);
    ASSERT_TRUE(model->draft());
    EXPECT_EQ(model->draft()->choice, DriveFormatChoice::fat32);
    // A choice outside the offer is ignored and the earlier one stays, so the draft never holds
    // apfs here.
    model->setDraftChoice(DriveFormatChoice::apfs);
    EXPECT_EQ(model->draft()->choice, DriveFormatChoice::fat32);
    // The open draft is closed first; otherwise the check below that no draft opens would find the
    // old one.
    model->closeFormat();
    rig.fake->choices.clear();
    model->reload();
    rig.settle();
    model->requestFormat(model->volumes()[0]);
    // With nothing to erase into, no sheet opens and a notice tells the user instead.
    EXPECT_FALSE(model->draft());
    EXPECT_TRUE(model->notice());
}

TEST(DrivesModel, StartsOnceAndSpeaks) {
    DrivesRig rig;
    rig.fake->list = {bootVolume()};
    auto model = rig.started();
    // The second start must neither list nor speak again, so the counts below stay at one.
    model->start();
    rig.settle();
    EXPECT_EQ(rig.fake->listings, 1);
    EXPECT_EQ(rig.spoken, std::vector<std::string>{"drives_scan | drives: module opened"});
    EXPECT_TRUE(model->hasLoaded());
    EXPECT_EQ(rig.log.linesStartingWith("drives: listed 1").size(), 1u);
}

TEST(DrivesModel, MountEventDuringAListingListsOnceMore) {
    DrivesRig rig;
    rig.fake->list = {driveItem("sdb1", "Stick")};
    auto model = rig.started();
    ASSERT_EQ(rig.fake->listings, 1);

    // Set before reload(), so that the next listing stops at its start. waitForListings(2) then
    // makes sure the worker is already in there when the list and the events change.
    rig.fake->holdListing = true;
    model->reload();
    rig.fake->waitForListings(2);
    rig.fake->list.push_back(driveItem("sdc1", "Card"));
    rig.volumesChanged(); // mounted while the listing runs
    rig.volumesChanged();
    // Delivers the two events while the listing is still held.
    rig.scheduler.runPending();
    EXPECT_TRUE(model->isLoading());
    rig.fake->release();
    rig.settle();
    // One listing at the start, the held one, and a single further one for both events, which
    // makes 3.
    EXPECT_EQ(rig.fake->listings, 3);
    EXPECT_EQ(model->volumes().size(), 2u);
    EXPECT_FALSE(model->isLoading());
}

TEST(DrivesModel, SelectFitsTheTestSizeAndLeavesAResult) {
    DrivesRig rig;
    const std::int64_t gb = 1'000'000'000;
    rig.fake->list = {driveItem("sdb1", "Big", false, 100 * gb), driveItem("sdc1", "Small", false, 3 * gb)};
    auto model = rig.started();
    model->setTestSize(5 * gb);
    model->select(model->volumes()[1]);
    // 5 GB does not fit into the 3 GB free on the second drive, so the test size drops to 1 GB.
    EXPECT_EQ(model->testSize(), 1 * gb);
    EXPECT_EQ(rig.ticks, 1);
    model->select(model->volumes()[1]);
    EXPECT_EQ(rig.ticks, 1); // already selected: nothing
}

TEST(DrivesModel, SpeedTestRemembersAndStoresItsResult) {
    DrivesRig rig;
    rig.fake->list = {driveItem("sdb1", "Stick")};
    rig.fake->readings = {{DriveSpeedStep::preparing, 0, 0},
                          {DriveSpeedStep::writing, 0, 0},
                          {DriveSpeedStep::writing, 100, 0.5},
                          {DriveSpeedStep::writing, 300, 1},
                          {DriveSpeedStep::reading, 50, 0.5}};
    auto model = rig.started();
    std::vector<DriveSpeedRun> runs;
    // The run is gone once the test ends, so a copy is taken at each change to look at afterwards.
    QObject::connect(model.get(), &DrivesModel::changed, [&] {
        if (model->run()) runs.push_back(*model->run());
    });
    model->startSpeedTest();
    EXPECT_EQ(model->stage(), DrivesStage::speed);
    model->startSpeedTest(); // a second start does nothing
    rig.settle();

    EXPECT_EQ(model->stage(), DrivesStage::result);
    EXPECT_EQ(model->run(), std::nullopt);
    ASSERT_TRUE(model->outcome());
    // The outcome is what the service returned, not an average of the reported rates, which are
    // far lower here.
    EXPECT_EQ(model->outcome()->read, 400'000'000);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().step, DriveSpeedStep::reading);
    EXPECT_EQ(runs.back().writeSamples, 2); // the zero rate is not counted
    // (100 + 300) / 2 = 200. With the zero reading counted as a third sample it would be about
    // 133.
    EXPECT_DOUBLE_EQ(runs.back().writeAverage, 200);
    // One entry, although the start was asked for twice.
    EXPECT_EQ(rig.fake->tested, std::vector<std::string>{"sdb1"});
    EXPECT_EQ(model->remembered(model->volumes()[0]), model->outcome());
    auto stored = rig.defaults.value("drivesSpeedResults");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->contains(RememberedResults::key(model->volumes()[0])));
    EXPECT_EQ(rig.spoken.back(), "drives_speed_done | drives: speed test finished");
    EXPECT_TRUE(model->flash());
}

TEST(DrivesModel, ReportsAfterTheEndChangeNothing) {
    DrivesRig rig;
    rig.fake->list = {driveItem("sdb1", "Stick")};
    auto model = rig.started();
    model->startSpeedTest();
    rig.settle();
    ASSERT_EQ(model->stage(), DrivesStage::result);
    int changes = 0;
    // Connected after the test has ended, so the counter sees just what the late report causes.
    QObject::connect(model.get(), &DrivesModel::changed, [&] { ++changes; });
    // Calls the progress callback that the fake kept from the finished test.
    rig.fake->lateProgress({DriveSpeedStep::reading, 5, 0.9});
    rig.settle();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(model->run(), std::nullopt);
}

TEST(DrivesModel, ANewerNoticeStaysItsOwnFiveSeconds) {
    DrivesRig rig;
    rig.fake->list = {driveItem("sdb1", "Stick"), driveItem("sdc1", "Card")};
    rig.fake->ejectFails = true;
    auto model = rig.started();
    model->eject(model->volumes()[0]);
    rig.settle();
    rig.scheduler.advance(3);
    model->eject(model->volumes()[1]);
    rig.settle();
    const std::string second = text("drives.ejectFailed", {"Card"}).toStdString();
    EXPECT_EQ(model->notice(), second);
    // The notices came at 0 s and 3 s. The clock is now at 5.5 s, past the first one's end, and
    // the next 2.5 s reach 8 s, when the second one's own five seconds are over.
    rig.scheduler.advance(2.5); // the first notice's timer finds a newer one
    EXPECT_EQ(model->notice(), second);
    rig.scheduler.advance(2.5);
    EXPECT_EQ(model->notice(), std::nullopt);
}

TEST(DrivesModel, ScriptedRunsWithoutAFixtureHomeStoreNothing) {
    for (bool stores : {false, true}) {
        DrivesRig rig;
        rig.storesResults = stores;
        rig.fake->list = {driveItem("sdb1", "Stick")};
        auto model = rig.started();
        model->startSpeedTest();
        rig.settle();
        // The result is remembered in memory in both cases; the switch decides about the settings
        // alone.
        EXPECT_TRUE(model->remembered(model->volumes()[0]));
        EXPECT_EQ(rig.defaults.value("drivesSpeedResults").has_value(), stores);
    }
}

TEST(DrivesModel, FailedAndCancelledTests) {
    DrivesRig rig;
    rig.fake->list = {driveItem("sdb1", "Stick")};
    rig.fake->speedFailure = DrivesFailure::refused();
    auto model = rig.started();
    model->startSpeedTest();
    rig.settle();
    EXPECT_EQ(model->stage(), DrivesStage::idle);
    EXPECT_EQ(model->notice(), text("drives.refused").toStdString());
    // A failure is shown for five seconds.
    rig.scheduler.advance(5);
    EXPECT_EQ(model->notice(), std::nullopt);

    rig.fake->speedFailure.reset();
    rig.fake->cancelTest = true;
    model->startSpeedTest();
    rig.settle();
    EXPECT_EQ(model->stage(), DrivesStage::idle);
    // A cancel, unlike a failure, leaves no notice, and neither of the two leaves a remembered
    // result.
    EXPECT_EQ(model->notice(), std::nullopt);
    EXPECT_TRUE(model->rememberedResults().empty());
}

TEST(DrivesModel, EraseProgressNeverGoesBack) {
    DrivesRig rig;
    rig.fake->list = {driveItem("sdb1", "Backup")};
    // 0.5 and 0.7 get through. 0.3, 0.0 and 0.6 are below what was already shown, the empty report
    // adds no value, and the end brings 1.0.
    rig.fake->formatReports = {0.5, 0.3, std::nullopt, 0.0, 0.7, 0.6};
    auto model = rig.started();
    std::vector<double> seen;
    QObject::connect(model.get(), &DrivesModel::changed, [&] {
        if (model->formatFraction()) seen.push_back(*model->formatFraction());
    });
    model->requestFormat(model->volumes()[0]);
    model->setDraftChoice(DriveFormatChoice::fat32);
    model->setDraftName("  Photos 2024! ");
    model->confirmFormat();
    ASSERT_TRUE(model->draft());
    // For FAT32 the confirmed name is trimmed, put in capitals and loses its exclamation mark.
    EXPECT_EQ(model->draft()->name, "PHOTOS 2024");
    model->setDraftTypedName("backup");
    model->erase();
    EXPECT_EQ(model->stage(), DrivesStage::idle); // the wrong case: nothing
    // A space after the name is forgiven; a difference in case was not.
    model->setDraftTypedName("Backup ");
    model->erase();
    EXPECT_EQ(model->stage(), DrivesStage::formatting);
    rig.settle();
    EXPECT_EQ(rig.fake->erased, std::vector<std::string>{"sdb1 as PHOTOS 2024"});
    EXPECT_EQ(seen, (std::vector<double>{0.5, 0.7, 1.0}));
    // The work is done, but the result waits until the clock has moved on by 0.9 s.
    EXPECT_EQ(model->formatResult(), std::nullopt);
    rig.scheduler.advance(0.9);
    rig.settle();
    ASSERT_TRUE(model->formatResult());
    EXPECT_EQ(model->formatResult()->kind, DriveFormatResult::Kind::done);
    EXPECT_EQ(model->stage(), DrivesStage::idle);
    EXPECT_EQ(model->selectedID(), "sdb1"); // the listing does not show the new id: it falls back
}

TEST(DrivesModel, DraftNamesEveryVolumeOfTheDisk) {
    DrivesRig rig;
    DriveItem first = driveItem("sdb1", "Photos");
    // The disk id is what ties volumes together: two share sdb, the third is on sdc and must stay
    // out of the draft.
    first.diskID = "sdb";
    DriveItem second = driveItem("sdb2", "Music");
    second.diskID = "sdb";
    DriveItem other = driveItem("sdc1", "Other");
    other.diskID = "sdc";
    rig.fake->list = {first, second, other};
    auto model = rig.started();
    // Asked for by its second volume, the draft still lists both volumes of the disk, in listing
    // order.
    model->requestFormat(second);
    ASSERT_TRUE(model->draft());
    ASSERT_EQ(model->draft()->diskVolumes.size(), 2u);
    EXPECT_EQ(model->draft()->diskVolumes[0].name, "Photos");
    EXPECT_EQ(model->draft()->diskVolumes[1].name, "Music");
    model->requestFormat(bootVolume());
    EXPECT_EQ(model->draft()->drive.id, "sdb2"); // an internal drive opens nothing
}

TEST(DrivesModel, RefusedEraseEndsInItsText) {
    DrivesRig rig;
    rig.fake->list = {driveItem("sdb1", "Backup")};
    rig.fake->formatFailure = DrivesFailure::failed("The disk is busy.");
    auto model = rig.started();
    model->requestFormat(model->volumes()[0]);
    model->confirmFormat();
    model->setDraftTypedName("Backup");
    model->erase();
    rig.settle();
    // A refusal is shown as soon as the work is settled, without the 0.9 s a successful erase
    // waits.
    ASSERT_TRUE(model->formatResult());
    EXPECT_EQ(model->formatResult()->message, "The disk is busy.");
    EXPECT_EQ(model->stage(), DrivesStage::idle);
}

TEST(DrivesModel, EjectOncePerDrive) {
    DrivesRig rig;
    rig.fake->list = {driveItem("sdb1", "Stick"), driveItem("sdc1", "Card")};
    auto model = rig.started();
    model->eject(model->volumes()[0]);
    // The first eject of this drive is still running, so the repeat is dropped: three calls, two
    // ejections.
    model->eject(model->volumes()[0]);
    model->eject(model->volumes()[1]);
    EXPECT_EQ(model->ejecting().size(), 2u);
    rig.settle();
    EXPECT_EQ(rig.fake->ejected.size(), 2u);
    EXPECT_TRUE(model->ejecting().empty());
    ASSERT_TRUE(model->notice());
    // The two ejections may end in either order, so either drive's notice may be the one left
    // standing.
    EXPECT_TRUE(*model->notice() == text("drives.ejected", {"Card"}).toStdString() ||
                *model->notice() == text("drives.ejected", {"Stick"}).toStdString());

    rig.fake->ejectFails = true;
    model->eject(model->volumes()[0]);
    rig.settle();
    EXPECT_EQ(model->notice(), text("drives.ejectFailed", {"Stick"}).toStdString());
}

TEST(DrivesModel, ReadsStoredResultsOfBothForms) {
    DrivesRig rig;
    DriveItem stick = driveItem("sdb1", "Stick");
    // Stored under the older key form and before the model is made. The model is never started, so
    // the remembered result does not depend on a listing.
    rig.defaults.setValue("drivesSpeedResults",
                          {{RememberedResults::legacyKey(stick), {{"write", 1}, {"read", 2}, {"size", 3}, {"date", 4}}}});
    auto model = rig.make();
    EXPECT_EQ(model->remembered(stick), (DriveSpeedOutcome{1, 2, 3, 4}));
}

} // namespace
} // namespace vuzavo::test
