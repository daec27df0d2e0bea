/*
 * Exercises the simulated drives service, the scripted stages that launch variables ask for, and
 * the choice of service and settings made from those variables. The simulation tests call the
 * service directly with a sleep function that takes no time. The stage tests fill in a rig's
 * variables, build the model through it, move the test clock past the script's wait and then look
 * at the draft, the result, the log and what was erased. The environment tests parse the variables
 * and look at which service comes out and whether results are stored. Variables and services have
 * to be set before the model is made.
 */
#include "DrivesRig.h"

#include "VuzavoVuzeraz/Drives/PreviewDrivesService.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>

namespace vuzavo::test {
namespace {

// A preview service whose waits take no real time; it adds them up instead.
struct InstantPreview {
    // Shared, so the sleep function handed to a service holds its own reference and stays valid
    // whatever becomes of this struct. Atomic, so a test may read it while a wait happens on
    // another thread.
    std::shared_ptr<std::atomic<double>> waited = std::make_shared<std::atomic<double>>(0);
    PreviewDrivesService::Sleep sleep() {
        return [waited = waited](double seconds, std::stop_token stop) {
            // A requested stop throws before the time is added, so a cancelled wait does not count
            // towards the sum.
            if (stop.stop_requested()) throw DrivesFailure::cancelled();
            // Load and store are two steps, so the sum is exact for one waiting thread at a time.
            waited->store(waited->load() + seconds);
        };
    }
};

TEST(PreviewDrivesService, SpeedTestOfTheSanDisk) {
    InstantPreview clock;
    PreviewDrivesService service(std::nullopt, clock.sleep(), [] { return 9.0; });
    EXPECT_EQ(service.volumes().size(), 6u);
    std::vector<DriveSpeedReading> readings;
    auto outcome = service.speedTest("disk5s2", 1'000'000'000,
                                     [&](const DriveSpeedReading& reading) { readings.push_back(reading); }, {});
    // The fields are write rate, read rate, bytes tested and date. The size comes back as it was
    // passed in, and the date is the 9.0 of the injected clock.
    EXPECT_EQ(outcome, (DriveSpeedOutcome{388e6, 421e6, 1'000'000'000, 9.0}));
    EXPECT_EQ(readings.size(), 71u);
    // The sum is built from many small doubles, so it is compared with a tolerance rather than
    // exactly.
    EXPECT_NEAR(clock.waited->load(), 7.3, 1e-9);
    // Of the 71 readings, index 35 is the last of the write step and has reached 1.0. Index 36
    // begins the read step, which leaves 35 readings from there to the end.
    EXPECT_EQ(readings[35].step, DriveSpeedStep::writing);
    EXPECT_EQ(readings[35].fraction, 1.0);
    EXPECT_EQ(readings[36].step, DriveSpeedStep::reading);
}

TEST(PreviewDrivesService, HeldTestStopsAdvancingUntilCancelled) {
    std::stop_source stop;
    int calls = 0;
    // The service is held at the "speed" stage, where the test does not finish by itself. The
    // sleep function therefore asks for the stop from inside its 60th call and throws in that same
    // call, so no second thread is needed.
    PreviewDrivesService service("speed", [&](double, std::stop_token token) {
        if (++calls == 60) stop.request_stop();
        if (token.stop_requested()) throw DrivesFailure::cancelled();
    });
    double last = 0;
    EXPECT_THROW(service.speedTest("disk6s1", 1, [&](const DriveSpeedReading& reading) { last = reading.fraction; },
                                   stop.get_token()),
                 DrivesFailure);
    // The last fraction reported before the cancel is the point where the held test stands still.
    EXPECT_DOUBLE_EQ(last, 0.58);
}

TEST(PreviewDrivesService, ErasesOnlyFormattableSamples) {
    InstantPreview clock;
    PreviewDrivesService service(std::nullopt, clock.sleep());
    const auto& samples = PreviewDrivesService::samples();
    for (const char* id : {"disk3s1", "disk7s1", "disk8s2"}) {
        // The items carry an id and nothing else, so the refusal has to come from what the service
        // knows of that id, not from flags the caller filled in.
        DriveItem drive;
        drive.id = id;
        EXPECT_THROW(service.format(drive, DriveFormatChoice::exfat, "X", {}, {}), DrivesFailure) << id;
    }
    std::vector<std::optional<double>> reports;
    DriveItem made = service.format(samples[1], DriveFormatChoice::fat32, "CARD",
                                    [&](std::optional<double> fraction) { reports.push_back(fraction); }, {});
    // Reports are optional because an erase may have no fraction to tell; each call counts here,
    // with or without a value.
    EXPECT_EQ(reports.size(), 46u);
    EXPECT_EQ(made.name, "CARD");
    EXPECT_EQ(made.fileSystemName, "FAT32");
    // The new volume has its 32 GB less 40 MB, which is 31,960,000,000 bytes free.
    EXPECT_EQ(made.free, 32'000'000'000 - 40'000'000);
    EXPECT_EQ(service.volumes()[1], made) << "the next listing shows what the erase made";
}

// A Linux PC's stick erased to exFAT lists as exFAT with the erase's free space from then on,
// its one volume named as the erase named it; the other drives stay as they were.
TEST(PreviewDrivesService, AnEraseOnTheLinuxSamplesStaysInTheListing) {
    InstantPreview clock;
    PreviewDrivesService service(std::nullopt, clock.sleep(), {}, DriveSampleSet::linuxPC);
    // A copy of the listing taken before the erase. It serves as the comparison below and keeps
    // the iterator into it valid while the service changes its own list.
    const std::vector<DriveItem> before = service.volumes();
    const auto stick = std::find_if(before.begin(), before.end(), [](const DriveItem& d) { return d.id == "sdb1"; });
    ASSERT_NE(stick, before.end());
    // The stick has to start as another file system, or the later check for exfat would prove
    // nothing.
    ASSERT_EQ(stick->fileSystemName, "vfat");
    service.format(*stick, DriveFormatChoice::exfat, "PHOTOS", {}, {});
    const std::vector<DriveItem> after = service.volumes();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (after[i].id != "sdb1") {
            EXPECT_EQ(after[i], before[i]) << after[i].id;
            continue;
        }
        EXPECT_EQ(after[i].name, "PHOTOS");
        EXPECT_EQ(after[i].fileSystemName, "exfat");
        EXPECT_EQ(after[i].free, 63'960'000'000);
        // The names of the disk's volumes are held apart from the volume's own name, so the erase
        // has to renew both.
        EXPECT_EQ(after[i].diskVolumes, std::vector<std::string>{"PHOTOS"});
    }
}

// A rig whose model talks to the simulated service instead of the fake one, so a stage plays
// against the sample drives.
struct HookRig : DrivesRig {
    InstantPreview clock;
    void preview(const std::string& stage, const std::string& select) {
        // The stage goes to three places: the environment's demo, the variable the hooks are
        // parsed from, and the service, which holds at that stage. Call this before staged(),
        // because the service is handed over when the model is made.
        demo = stage;
        hooks.variables["DAZIRU_DRIVES_DEMO"] = stage;
        hooks.variables["DAZIRU_DRIVES_SELECT"] = select;
        service = std::make_shared<PreviewDrivesService>(stage, clock.sleep());
    }
    // Started, with the hook's 0.4 s passed and its work done.
    std::unique_ptr<DrivesModel> staged() {
        auto model = started();
        // Two steps, so that a 0.4 s wait begun during the first 0.05 s has run out by the end of
        // the second. The work it starts is then settled.
        scheduler.advance(0.05);
        scheduler.advance(0.4);
        settle();
        return model;
    }
};

TEST(DrivesHooks, SheetAndConfirmStages) {
    {
        HookRig rig;
        rig.preview("sheet", "disk5s2");
        rig.hooks.variables["DAZIRU_DRIVES_FS"] = "fat32";
        auto model = rig.staged();
        ASSERT_TRUE(model->draft());
        EXPECT_EQ(model->draft()->choice, DriveFormatChoice::fat32);
        // With no name given, the draft starts with the drive's present name.
        EXPECT_EQ(model->draft()->name, "Extreme Pro");
        EXPECT_FALSE(model->draft()->isConfirming);
    }
    HookRig rig;
    rig.preview("confirm", "disk5s2");
    auto model = rig.staged();
    ASSERT_TRUE(model->draft());
    EXPECT_TRUE(model->draft()->isConfirming);
    // The stage types the name one letter short of "Extreme Pro". The erase() below therefore
    // finds no match and the stage stays idle, so a staged confirm sheet cannot erase by itself.
    EXPECT_EQ(model->draft()->typedName, "Extreme P");
    model->erase();
    EXPECT_EQ(model->stage(), DrivesStage::idle);
}

TEST(DrivesHooks, FormatDoneReachesTheResult) {
    HookRig rig;
    rig.preview("formatdone", "disk4s1");
    auto model = rig.staged();
    // A finished erase shows its result 0.9 s after its work is done, so the clock has to move
    // once more.
    rig.scheduler.advance(0.9);
    rig.settle();
    ASSERT_TRUE(model->formatResult());
    EXPECT_EQ(model->formatResult()->kind, DriveFormatResult::Kind::done);
    // No file system variable is set here, and the erase is made as ExFAT; the name is the one the
    // drive had.
    EXPECT_EQ(model->formatResult()->item.fileSystemName, "ExFAT");
    EXPECT_EQ(model->volumes()[1].name, "EOS_DIGITAL");
}

TEST(DrivesHooks, NothingStagedOnADriveThatMayNotBeErased) {
    HookRig rig;
    // disk8s2 is one of the samples whose format() throws. The selection is still followed, but no
    // draft is opened for the stage to work on.
    rig.preview("format", "disk8s2");
    auto model = rig.staged();
    EXPECT_EQ(model->selectedID(), "disk8s2");
    EXPECT_FALSE(model->draft());
    EXPECT_EQ(model->stage(), DrivesStage::idle);
}

TEST(DrivesHooks, ResultStageInADemoKeepsTheSettings) {
    HookRig rig;
    rig.preview("result", "disk8s2");
    auto model = rig.staged();
    EXPECT_EQ(model->selectedID(), "disk8s2");
    EXPECT_EQ(model->stage(), DrivesStage::result);
    EXPECT_TRUE(model->remembered(model->volumes()[5]));
    // The rig leaves storesResults true, so the missing key comes from the result being staged,
    // not from that switch. The model still remembers the result in memory.
    EXPECT_FALSE(rig.defaults.value("drivesSpeedResults"));
}

// Staged on the listing's own choice instead, the erase went to a drive nobody named.
TEST(DrivesHooks, ASelectionThatNamesNoListedDriveStopsTheRun) {
    HookRig rig;
    rig.demo = "formatdone";
    rig.realDemo = true;
    rig.hooks.variables["DAZIRU_DRIVES_SELECT"] = "loop9";
    // By its name and its disk image link this drive is one the script would erase, as the
    // marked-drive test below shows. The unknown id in the variable is thus the one thing that
    // keeps it from being erased.
    DriveItem loop = driveItem("loop3", "ZIVURIZEDO image");
    loop.link = DriveLink::diskImage;
    rig.fake->list = {loop};
    auto model = rig.staged();
    rig.scheduler.advance(1);
    rig.settle();
    EXPECT_TRUE(rig.fake->erased.empty());
    EXPECT_FALSE(model->draft());
    // The reason is logged exactly once, with the refused id quoted.
    EXPECT_EQ(rig.log.linesStartingWith(
                  "drives: DAZIRU_DRIVES_SELECT names no listed drive (\"loop9\"), so the scripted run does nothing")
                  .size(),
              1u);
}

TEST(DrivesHooks, AFileSystemThatCannotBeMadeStopsTheRun) {
    HookRig rig;
    // realDemo stays false, so the drive's unmarked name is not what stops this run; the log line
    // checked below gives the file system as the reason.
    rig.demo = "formatdone";
    rig.hooks.variables["DAZIRU_DRIVES_DEMO"] = "formatdone";
    rig.hooks.variables["DAZIRU_DRIVES_SELECT"] = "sdb1";
    rig.hooks.variables["DAZIRU_DRIVES_FS"] = "apfs";
    rig.fake->list = {driveItem("sdb1", "Stick")};
    rig.fake->choices = {DriveFormatChoice::exfat, DriveFormatChoice::fat32};
    auto model = rig.staged();
    rig.scheduler.advance(1);
    rig.settle();
    EXPECT_TRUE(rig.fake->erased.empty());
    EXPECT_FALSE(model->draft());
    EXPECT_EQ(rig.log.linesStartingWith("drives: DAZIRU_DRIVES_FS names a file system this machine cannot make (apfs)")
                  .size(),
              1u);
}

TEST(DrivesHooks, RealDrivesAreStagedOnlyWhenMarked) {
    HookRig rig;
    rig.demo = "formatdone";
    rig.realDemo = true;
    rig.hooks.variables["DAZIRU_DRIVES_SELECT"] = "sdb1";
    // The name alone is not enough: driveItem() makes this a USB drive. The second half uses the
    // same kind of name with a disk image link, and that one is erased.
    DriveItem marked = driveItem("sdb1", "ZIVURIZEDO stick"); // marked, but a physical drive
    rig.fake->list = {marked};
    auto model = rig.staged();
    EXPECT_FALSE(model->draft());
    EXPECT_TRUE(rig.fake->erased.empty());

    HookRig image;
    image.demo = "formatdone";
    image.realDemo = true;
    image.hooks.variables["DAZIRU_DRIVES_SELECT"] = "loop3";
    DriveItem loop = driveItem("loop3", "ZIVURIZEDO image");
    loop.link = DriveLink::diskImage;
    image.fake->list = {loop};
    auto staged = image.staged();
    // The erase keeps the drive's own name, so a marked image is still marked after a run.
    EXPECT_EQ(image.fake->erased, std::vector<std::string>{"loop3 as ZIVURIZEDO image"});
}

TEST(DrivesEnvironment, ScriptedRunsWithoutAFixtureHomeKeepResultsInMemory) {
    KeepStandardDefaults keep;
    LaunchHooks hooks;
    // With no variables set, results go to the settings. The fake service turns that off, checked
    // next.
    EXPECT_TRUE(DrivesEnvironment::make(DrivesHooks::parse(hooks)).storesResults);
    hooks.variables["DAZIRU_DRIVES_FAKE"] = "1";
    DrivesEnvironment environment = DrivesEnvironment::make(DrivesHooks::parse(hooks));
    EXPECT_FALSE(environment.storesResults);
    // The cast gives null for any other service type, so this proves that the simulation was
    // chosen.
    EXPECT_TRUE(dynamic_cast<PreviewDrivesService*>(environment.service.get()));
    hooks.variables["DAZIRU_DRIVES_DEMO"] = "read";
    DrivesEnvironment demo = DrivesEnvironment::make(DrivesHooks::parse(hooks));
    auto preview = dynamic_cast<PreviewDrivesService*>(demo.service.get());
    ASSERT_TRUE(preview);
    // The demo stage is also the stage at which the simulated service holds.
    EXPECT_EQ(preview->hold(), "read");
}

// A home in the Linux layout gets sample drives named as a Linux PC names them, from the same
// simulation: nothing of the machine the test runs on, and nothing only a Mac has.
TEST(DrivesEnvironment, ALinuxLayoutHomeGetsTheLinuxPCsSampleDrives) {
    KeepStandardDefaults keep;
    FixtureHome home;
    // The layout file has to be there before make(), which is what picks the sample set.
    home.writeFile(".daziru-fixture/layout", "linux");
    LaunchHooks hooks;
    hooks.variables["DAZIRU_DRIVES_FAKE"] = "1";
    DrivesEnvironment environment = DrivesEnvironment::make(DrivesHooks::parse(hooks));
    auto* preview = dynamic_cast<PreviewDrivesService*>(environment.service.get());
    ASSERT_TRUE(preview);
    EXPECT_FALSE(environment.watchesMachine) << "the machine's mount table is nothing to the samples";
    const std::vector<DriveItem> drives = preview->volumes();
    ASSERT_FALSE(drives.empty());
    const std::set<std::string> linuxFileSystems{"ext4", "btrfs", "vfat", "exfat"};
    std::set<DriveLink> links;
    for (const DriveItem& drive : drives) {
        EXPECT_FALSE(drive.id.starts_with("disk")) << drive.id;
        EXPECT_TRUE(linuxFileSystems.contains(drive.fileSystemName)) << drive.id << " " << drive.fileSystemName;
        EXPECT_FALSE(drive.diskID.empty()) << drive.id;
        links.insert(drive.link);
    }
    // Comparing whole sets checks both ways: each of the four links occurs among the samples, and
    // no other does.
    EXPECT_EQ(links, (std::set<DriveLink>{DriveLink::builtIn, DriveLink::usb, DriveLink::sdCard, DriveLink::diskImage}));
    EXPECT_EQ(drives.front().id, "nvme0n1p2");
    EXPECT_TRUE(drives.front().isBoot);

    // Erasing and measuring work on these samples as on the Mac ones.
    InstantPreview clock;
    // A second service over the same sample set, with instant waits and a fixed date, so nothing
    // below waits in real time.
    PreviewDrivesService service(std::nullopt, clock.sleep(), [] { return 9.0; }, preview->sampleSet());
    DriveItem stick;
    stick.id = "sdb1";
    EXPECT_EQ(service.format(stick, DriveFormatChoice::fat32, "CAMERA", {}, {}).name, "CAMERA");
    // The boot volume and the disk image are refused as samples that may not be erased. disk5s2
    // belongs to the Mac samples and is refused here because this set does not have it.
    for (const char* id : {"nvme0n1p2", "loop3", "disk5s2"}) {
        DriveItem drive;
        drive.id = id;
        EXPECT_THROW(service.format(drive, DriveFormatChoice::exfat, "X", {}, {}), DrivesFailure) << id;
    }
    EXPECT_EQ(service.speedTest("sdb1", 1, {}, {}).write, 142e6);
}

// The erase sheet of the sample drives offers what an erase on that machine can make: a Linux
// PC's disk service makes ExFAT and FAT32, not a Mac's own file systems, and the simulation
// refuses the others as the live drives do.
TEST(DrivesEnvironment, SampleErasesOfferTheFileSystemsOfTheirMachine) {
    using C = DriveFormatChoice;
    struct Case {
        const char* layout; // the fixture home's layout, none for the macOS one
        std::vector<C> offered;
        std::string made; // the file system an erase into FAT32 leaves
    };
    // The same FAT32 erase is named "FAT32" in one listing and "vfat" in the other, so the
    // expected name is part of the case.
    const Case cases[] = {
        {nullptr, {C::apfs, C::macExtended, C::exfat, C::fat32}, "FAT32"},
        {"linux", {C::exfat, C::fat32}, "vfat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout ? c.layout : "macOS");
        KeepStandardDefaults keep;
        FixtureHome home;
        if (c.layout) home.writeFile(".daziru-fixture/layout", c.layout);
        LaunchHooks hooks;
        hooks.variables["DAZIRU_DRIVES_FAKE"] = "1";
        DrivesEnvironment environment = DrivesEnvironment::make(DrivesHooks::parse(hooks));
        auto* preview = dynamic_cast<PreviewDrivesService*>(environment.service.get());
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->formatChoices(), c.offered);
        InstantPreview clock;
        PreviewDrivesService service(std::nullopt, clock.sleep(), [] { return 9.0; }, preview->sampleSet());
        const std::vector<DriveItem> drives = service.volumes();
        // The search runs over a copy of the listing, so the iterator stays valid through the
        // repeated erases below.
        const auto formattable =
            std::find_if(drives.begin(), drives.end(), [](const DriveItem& drive) { return drive.canFormat; });
        ASSERT_NE(formattable, drives.end());
        // Walks the full list of choices rather than the offered ones, so that a choice left out
        // of the offer has to be refused as well.
        for (C choice : kAllDriveFormatChoices) {
            const bool offered = std::find(c.offered.begin(), c.offered.end(), choice) != c.offered.end();
            if (offered) {
                EXPECT_NO_THROW(service.format(*formattable, choice, "X", {}, {})) << rawValue(choice);
            } else {
                EXPECT_THROW(service.format(*formattable, choice, "X", {}, {}), DrivesFailure) << rawValue(choice);
            }
        }
        // The loop leaves the drive in whichever offered file system came last, so one more erase
        // to FAT32, offered in both cases, settles what is compared.
        EXPECT_EQ(service.format(*formattable, C::fat32, "X", {}, {}).fileSystemName, c.made);
    }
}

} // namespace
} // namespace vuzavo::test
