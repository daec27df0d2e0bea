/*
 * Runs real scans of small homes on disk and checks what the clutter model reports about them: tab
 * states, lists, byte figures, log lines and spoken clips. A rig holds the fixture home, a test
 * scheduler and the recorders; a test writes files, makes a model, calls scan and then drains the
 * scheduler until the scan task is gone. Environment variables have to be set before the model is
 * made, because the launch hooks are read at that point. The photo search runs beside the scan and
 * can outlast it, so tests that need its result wait for it separately. Further tests cover the
 * throttle, hidden paths and raw values without scanning.
 */
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"
#include "VuzavoVuzeraz/Testing/TestAccess.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/DaziruClutter/ImageWriter.h"
#include "tests/DaziruClutter/ZipWriter.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/FileTimes.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

using namespace vuzavo;
using namespace vuzavo::test;
namespace fs = std::filesystem;

namespace {

// A fixture home with a test clock, a recorded voice and a log capture.
struct ClutterRig {
    explicit ClutterRig(std::map<std::string, std::string> variables = {}) : home(std::move(variables)) {}

    // Declared first, so the home is set up before the other members and removed after them.
    // Models made by the rig hold pointers into it and must be destroyed before it; the tests
    // declare them after the rig.
    FixtureHome home;
    TestScheduler scheduler;
    daziru::platform::LogCapture log;
    std::vector<std::string> spoken; // "group trigger preference"
    // Read through a callback each time the model asks, so a test can still change it after the
    // model is made.
    bool access = true;

    // The launch hooks are read as the frame reads them, when the model is made.
    ClutterServices services() {
        ClutterServices services;
        services.hooks = ClutterHooks::parse(LaunchHooks::read());
        services.scheduler = &scheduler;
        services.fullDiskAccess = [this] { return access; };
        services.speak = [this](const std::string& group, const std::string& trigger, bool interrupt,
                                std::optional<int> prefer) {
            // Joins the parts with bars, for example "clutter_found | clutter: duplicates found |
            // interrupt | 1". The last two parts are left out when the clip does not interrupt or
            // no preference is given.
            spoken.push_back(group + " | " + trigger + (interrupt ? " | interrupt" : "") +
                             (prefer ? " | " + std::to_string(*prefer) : ""));
        };
        services.alignmentFeedback = [] {};
        return services;
    }
    // A given environment is used as it is, which lets a test point the model at another home. The
    // hooks are read anew for each model.
    std::unique_ptr<ClutterModel> make(std::optional<ClutterEnvironment> environment = std::nullopt) {
        return std::make_unique<ClutterModel>(environment ? *environment : ClutterEnvironment::make(), services());
    }
    // Drains until the scan task is gone, with a limit of 20, and then lets the scheduler settle;
    // false if either step fails. It does not wait for the photo search.
    bool finish(const ClutterModel& model) {
        return scheduler.drainUntil([&] { return !model.hasScanTask(); }, 20) && scheduler.settle();
    }
    std::vector<std::string> clutterLines() const { return log.linesStartingWith("clutter: "); }
};

// A file of the given length whose blocks are not written (it occupies almost nothing).
void writeSparse(const FixtureHome& home, std::string_view relative, std::uintmax_t length) {
    // The file has to exist before it can be resized. Growing it leaves a hole, and resize_file
    // throws here if it fails, so a test cannot go on with a file of the wrong length.
    auto path = home.writeFile(relative);
    fs::resize_file(path, length);
}

// A file of the given length with content that depends on the seed.
void writeFilled(const FixtureHome& home, std::string_view relative, std::size_t length, char seed) {
    std::string content(length, '\0');
    // The remainder is taken before the seed is added. With seed 'a' (97) the first bytes are 97,
    // 128 and 159, and the pattern repeats after 251 bytes. Equal seed and length therefore give
    // duplicates, while another seed differs from the first byte on.
    for (std::size_t index = 0; index < length; ++index) content[index] = static_cast<char>(seed + index * 31 % 251);
    home.writeFile(relative, content);
}

// The blocks a file occupies, not its length. This depends on the file system, so the expected
// sums are measured rather than written down.
std::int64_t allocated(const fs::path& path) { return daziru::platform::allocatedSize(path.string()); }

std::vector<std::string> filePaths(const std::vector<daziru::clutter::ClutterFile>& files) {
    std::vector<std::string> paths;
    for (const auto& file : files) paths.push_back(file.path);
    return paths;
}

} // namespace

// An idle model has a tab selected but nothing to start from it: choosing the photos tab notifies
// the views, yet the photo search needs a scan to have run first.
TEST(ClutterModel, BeforeTheFirstScanEveryTabIsIdle) {
    ClutterRig rig;
    auto model = rig.make();
    for (auto tab : kAllClutterTabs) {
        EXPECT_EQ(model->state(tab), ClutterTabState::idle()) << rawValue(tab);
        EXPECT_EQ(model->count(tab), 0);
        EXPECT_EQ(model->bytes(tab), 0);
    }
    EXPECT_FALSE(model->isScanning());
    EXPECT_FALSE(model->isBusy());
    EXPECT_EQ(model->reclaimableBytes(), 0);

    int changes = 0;
    QObject::connect(model.get(), &ClutterModel::changed, [&] { ++changes; });
    // The large tab is the one a new model starts on.
    model->show(ClutterTab::large);
    EXPECT_EQ(changes, 0); // the same tab again is no change
    model->show(ClutterTab::photos);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model->tab(), ClutterTab::photos);
    EXPECT_EQ(model->photoRun(), 0); // nothing scanned yet, so no photo search
}

// One home that holds a case for each rule of the scan: large, old, duplicated, hidden and
// downloaded files. The totals, the log and the spoken clips are then checked against the same
// files.
TEST(ClutterModel, ScansAFixtureHomeIntoThreeTabs) {
    ClutterRig rig;
    auto& home = rig.home;
    const std::string base = home.str();
    // Gives the copy on the desktop a last use 400 days ago, keyed by its path below the home.
    home.writeFile(".daziru-fixture/clutter.json", R"({"lastUsedDaysAgo": {"Desktop/old copy.bin": 400}})");
    // Listed as large although it occupies almost nothing: the limit goes by length, while the
    // byte figures add up occupied blocks.
    writeSparse(home, "Movies/big.mov", 120'000'000);
    writeSparse(home, "Movies/.hidden", 120'000'001);           // a hidden name
    writeFilled(home, "Documents/old.bin", 11'000'000, 'a');    // the kept copy
    writeFilled(home, "Desktop/old copy.bin", 11'000'000, 'a'); // old, and a duplicate to remove
    // Old by its usage date; the finder also waits for the modification date to be old.
    fs::last_write_time(home / "Desktop/old copy.bin", fs::file_time_type::clock::now() - std::chrono::hours(24 * 500));
    // A second pair of duplicates, too small and too new for the large list, so it counts under
    // duplicates alone.
    writeFilled(home, "Documents/report.pdf", 1'200'000, 'r');
    writeFilled(home, "Desktop/report copy.pdf", 1'200'000, 'r');
    // Three files share this content. The copy in .git makes the whole group drop out, and the log
    // counts it as the one group with hidden copies.
    writeFilled(home, "Documents/tree.txt", 1'100'000, 'g');
    writeFilled(home, "Code/app/.git/tree.txt", 1'100'000, 'g'); // a copy in a hidden folder
    writeFilled(home, ".cache/blob", 1'100'000, 'g');            // never scanned at all
    home.writeFile("Downloads/notes.txt", "notes");
    // A folder in Downloads is one item of the review, so together with notes.txt the count is 2.
    home.makeDir("Downloads/unpacked");
    auto model = rig.make();

    // The states are read before the scheduler is drained, so each tab still shows its first stage
    // with empty progress.
    model->scan(true);
    EXPECT_TRUE(model->hasStarted());
    EXPECT_TRUE(model->isScanningTree());
    EXPECT_TRUE(model->isScanning());
    EXPECT_EQ(model->state(ClutterTab::large), ClutterTabState::scanning(ClutterStage::reading, {}));
    EXPECT_EQ(model->state(ClutterTab::duplicates), ClutterTabState::scanning(ClutterStage::reading, {}));
    EXPECT_EQ(model->state(ClutterTab::downloads), ClutterTabState::scanning(ClutterStage::reading, {}));
    EXPECT_EQ(model->state(ClutterTab::photos), ClutterTabState::scanning(ClutterStage::photos, {}));
    EXPECT_EQ(model->photoRun(), 1); // the photo search starts with a speaking scan
    ASSERT_TRUE(rig.finish(*model));

    EXPECT_FALSE(model->isScanning());
    // The photos tab is left out, as its search may still be running at this point.
    for (auto tab : {ClutterTab::large, ClutterTab::duplicates, ClutterTab::downloads}) {
        EXPECT_EQ(model->state(tab), ClutterTabState::ready()) << rawValue(tab);
    }
    ASSERT_TRUE(model->largeFiles());
    // Sorted by occupied size, so the 11 MB copy comes before the far longer but sparse movie. The
    // copy in Documents is missing because its modification date is new.
    EXPECT_EQ(filePaths(*model->largeFiles()),
              (std::vector<std::string>{base + "/Desktop/old copy.bin", base + "/Movies/big.mov"}));

    ASSERT_TRUE(model->duplicateGroups());
    const auto& groups = *model->duplicateGroups();
    ASSERT_EQ(groups.size(), 2u); // the group with a copy under .git is dropped
    // The larger group comes first: 11 MB before 1.2 MB.
    EXPECT_EQ(groups[0].suggestedKeep, base + "/Documents/old.bin");
    EXPECT_EQ(groups[0].suggestedRemovals, std::vector<std::string>{base + "/Desktop/old copy.bin"});
    EXPECT_EQ(groups[1].suggestedRemovals, std::vector<std::string>{base + "/Desktop/report copy.pdf"});

    ASSERT_TRUE(model->downloads());
    EXPECT_EQ(model->count(ClutterTab::downloads), 2);
    EXPECT_EQ(model->selection().folders(), std::set<std::string>{base + "/Downloads/unpacked"});

    std::int64_t oldCopy = allocated(home / "Desktop/old copy.bin");
    std::int64_t reportCopy = allocated(home / "Desktop/report copy.pdf");
    std::int64_t bigMovie = allocated(home / "Movies/big.mov");
    EXPECT_EQ(model->bytes(ClutterTab::large), bigMovie + oldCopy);
    // Counts the suggested removals and not the copies to keep.
    EXPECT_EQ(model->bytes(ClutterTab::duplicates), oldCopy + reportCopy);
    // The old copy is both a large-list file and a suggested removal: it counts once.
    EXPECT_EQ(model->reviewBytes(), bigMovie + oldCopy + reportCopy);
    EXPECT_EQ(model->reclaimableBytes(), model->reviewBytes());
    // With a path in both lists, the large tab takes it.
    EXPECT_EQ(model->selection().membership().at(base + "/Desktop/old copy.bin"), ClutterTab::large);
    // The path being read is cleared at the end while the count stays. Nine of the files written
    // above lie outside .cache and .daziru-fixture, hence more than 8.
    EXPECT_EQ(model->treeProgress().path, "");
    EXPECT_GT(model->treeProgress().done, 8);

    auto lines = rig.clutterLines();
    // The photo search runs beside the scan; its lines may come at any point.
    std::erase_if(lines, [](const std::string& line) { return line.find("photo") != std::string::npos; });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "clutter: scan started in " + base);
    // Looks for a line anywhere, because the searches finish on different threads and their lines
    // have no fixed order. The first and last lines are fixed and checked by position.
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("clutter: 2 downloads, 0 installers already installed"));
    // The one left out is Movies/.hidden, which is longer than the listed movie.
    EXPECT_TRUE(has("clutter: 2 large or old files, " + std::to_string(bigMovie + oldCopy) +
                    " bytes, 1 in hidden folders left out"));
    EXPECT_TRUE(has("clutter: 2 duplicate groups, " + std::to_string(oldCopy + reportCopy) +
                    " bytes reclaimable, 1 with hidden copies left out"));
    EXPECT_EQ(lines.back(),
              "clutter: scan finished, reclaimable " + std::to_string(model->reclaimableBytes()) + " bytes");
    // However many files the walk reads, it leaves a single summary line.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with("clutter: tree "); }),
              1);

    EXPECT_EQ(rig.spoken, (std::vector<std::string>{"clutter_scan | clutter: scan started | interrupt",
                                                    "clutter_found | clutter: duplicates found | interrupt | 1"}));
}

// Without access startIfNeeded sets needsAccess and goes no further, without even a log line. A
// direct call of scan runs regardless and clears the flag, though access is still false here.
TEST(ClutterModel, AccessGatesOnlyTheAutomaticStart) {
    ClutterRig rig;
    rig.access = false;
    auto model = rig.make();
    model->startIfNeeded();
    EXPECT_TRUE(model->needsAccess());
    EXPECT_FALSE(model->hasStarted());
    EXPECT_FALSE(model->hasScanTask());
    EXPECT_TRUE(rig.clutterLines().empty());

    model->scan(true);
    EXPECT_FALSE(model->needsAccess());
    EXPECT_TRUE(model->hasScanTask());
    model->scan(true);                        // refused while a scan runs
    // Counted before draining, so nothing from the running scan has been added yet. The refused
    // call left no line of its own and did not start a second photo search.
    EXPECT_EQ(rig.clutterLines().size(), 2u); // the scan's start and the photo search's
    EXPECT_EQ(model->photoRun(), 1);
    ASSERT_TRUE(rig.finish(*model));
    // An empty home: nothing found.
    EXPECT_EQ(rig.spoken.back(), "nothing | clutter: scan finished | interrupt");

    // Appearing again after a finished scan and photo search starts neither again.
    model->startIfNeeded();
    EXPECT_FALSE(model->hasScanTask());
    EXPECT_EQ(model->photoRun(), 1);
}

// A silent scan leaves the photos tab waiting, and showing that tab then starts the search. Before
// the first scan the same call starts nothing.
TEST(ClutterModel, ASilentScanSpeaksNotAndLeavesPhotosToTheScreen) {
    ClutterRig rig;
    // A single small text file gives one download and nothing for the large or duplicate lists,
    // which decides the clip spoken at the end.
    rig.home.writeFile("Downloads/setup.txt", "x");
    auto model = rig.make();
    model->scan(false);
    ASSERT_TRUE(rig.finish(*model));
    EXPECT_TRUE(rig.spoken.empty());
    EXPECT_EQ(model->photoRun(), 0);
    EXPECT_EQ(model->state(ClutterTab::photos), ClutterTabState::waiting());
    model->show(ClutterTab::photos);
    EXPECT_EQ(model->photoRun(), 1);
    model->startIfNeeded(); // the search runs already
    EXPECT_EQ(model->photoRun(), 1);

    // Only downloads found: the general clip.
    model->scan(true);
    ASSERT_TRUE(rig.finish(*model));
    EXPECT_EQ(rig.spoken.back(), "found | clutter: scan finished | interrupt");
}

// The value is matched exactly: "off" suppresses the search, while "OFF" is ignored with a log
// line and the search runs as usual.
TEST(ClutterModel, PhotosOffSuppressesThePhotoSearch) {
    ClutterRig rig(std::map<std::string, std::string>{{"DAZIRU_CLUTTER_PHOTOS", "off"}});
    auto model = rig.make();
    model->scan(true);
    ASSERT_TRUE(rig.finish(*model));
    EXPECT_EQ(model->photoRun(), 0);
    rig.home.env().set("DAZIRU_CLUTTER_PHOTOS", "OFF"); // the hooks are read at launch: a new model
    model = rig.make();
    model->scan(true);
    ASSERT_TRUE(rig.finish(*model));
    EXPECT_EQ(model->photoRun(), 1);
    // The log covers both models, so this also shows that the accepted value wrote no such line.
    EXPECT_EQ(rig.log.linesStartingWith("hooks: "),
              std::vector<std::string>{"hooks: ignored DAZIRU_CLUTTER_PHOTOS=OFF (not understood)"});
}

// Ready means here that the scan has ended, not that it could read anything. The failure is kept
// apart from the state and has a test of its own further down.
TEST(ClutterModel, AnUnreadableHomeGivesEmptyReadyTabs) {
    ClutterRig rig;
    auto environment = ClutterEnvironment::make();
    // Replaced after the environment is made, so the rest of it still belongs to the fixture home.
    environment.home = rig.home.str() + "/missing";
    auto model = rig.make(environment);
    model->scan(false);
    ASSERT_TRUE(rig.finish(*model));
    for (auto tab : {ClutterTab::large, ClutterTab::duplicates, ClutterTab::downloads}) {
        EXPECT_EQ(model->state(tab), ClutterTabState::ready()) << rawValue(tab);
        EXPECT_EQ(model->count(tab), 0);
    }
    auto lines = rig.clutterLines();
    // The scan does not stop at the unreadable home: the downloads are still reviewed and the
    // closing line is still written.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "clutter: the home folder could not be read"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "clutter: 0 downloads, 0 installers already installed"),
              lines.end());
    EXPECT_EQ(lines.back(), "clutter: scan finished, reclaimable 0 bytes");
}

// The hook's 1500 is in milliseconds, so each hold lasts 1.5 on the test clock. Advancing 1.4 must
// leave the stage as it is, and 0.2 more, 1.6 in total, must end it.
TEST(ClutterModel, TheSlowDownHoldsTheTreeAndTheComparison) {
    ClutterRig rig(std::map<std::string, std::string>{{"DAZIRU_CLUTTER_SLOW", "1500"}});
    writeFilled(rig.home, "Documents/a.bin", 1'100'000, 'a');
    writeFilled(rig.home, "Desktop/a.bin", 1'100'000, 'a');
    auto model = rig.make();
    model->scan(false);
    // The reading itself runs in real time and the hold on the test clock. A pending timer shows
    // that the hold has begun; advancing earlier would not count towards it.
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return rig.scheduler.pendingTimers() > 0; }, 20));
    EXPECT_TRUE(model->isScanningTree());
    EXPECT_EQ(model->state(ClutterTab::duplicates).stage, ClutterStage::reading);
    rig.scheduler.advance(1.4);
    EXPECT_TRUE(model->isScanningTree());
    rig.scheduler.advance(0.2);
    EXPECT_FALSE(model->isScanningTree());
    EXPECT_EQ(model->state(ClutterTab::duplicates).stage, ClutterStage::comparing);

    // Hashing ends, and the comparing stage still lasts the slow-down.
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return rig.scheduler.pendingTimers() > 0; }, 20));
    auto comparing = model->state(ClutterTab::duplicates);
    EXPECT_EQ(comparing.kind, ClutterTabState::Kind::scanning);
    EXPECT_EQ(comparing.stage, ClutterStage::comparing);
    EXPECT_EQ(comparing.progress.done, comparing.progress.total); // the final report of hashing came through
    rig.scheduler.advance(1.4);
    // Hashing is done, but its groups are held back until the stage ends.
    EXPECT_FALSE(model->duplicateGroups());
    rig.scheduler.advance(0.2);
    ASSERT_TRUE(rig.finish(*model));
    EXPECT_EQ(model->count(ClutterTab::duplicates), 1);

    // Negative or unreadable values hold nothing.
    for (const char* value : {"-5", "abc", "1.5", "+"}) {
        // The home is the same each time, so a leftover timer could come from nothing but the hook
        // value.
        rig.home.env().set("DAZIRU_CLUTTER_SLOW", value);
        model = rig.make();
        model->scan(false);
        ASSERT_TRUE(rig.finish(*model)) << value;
        EXPECT_EQ(rig.scheduler.pendingTimers(), 0u) << value;
    }
}

// The test passes its own times, so it needs no sleeping. The first call goes through, then the
// interval is 80 ms with its end included: 79 is refused, 80 passes, and 100 is refused as just 20
// after that pass.
TEST(ClutterModel, TheThrottlePassesOncePerInterval) {
    ClutterThrottle throttle;
    auto start = ClutterThrottle::Clock::now();
    EXPECT_TRUE(throttle.pass(start));
    EXPECT_FALSE(throttle.pass(start + std::chrono::milliseconds(79)));
    EXPECT_TRUE(throttle.pass(start + std::chrono::milliseconds(80)));
    EXPECT_FALSE(throttle.pass(start + std::chrono::milliseconds(100))); // measured from the last pass

    // Without an argument the throttle takes its own time, and a new one lets the first call
    // through.
    ClutterThrottle live;
    EXPECT_TRUE(live.pass());
}

// A path counts as hidden when some part of it below the home starts with a dot, be it a folder or
// the file itself.
TEST(ClutterModel, HiddenPlacesLieBelowTheHome) {
    ClutterRig rig;
    auto model = rig.make();
    const std::string base = rig.home.str();
    // The last two paths contain a dot name but lie outside the home. Comparing the prefix without
    // a slash after it would wrongly take the sibling for a part of the home.
    const std::pair<std::string, bool> cases[] = {
        {base + "/.cache/big.bin", true},
        {base + "/Movies/.hidden", true},
        {base + "/Code/app/.git/objects/x", true},
        {base + "/Movies/big.mov", false},
        {base, false},
        {base + "/", false},
        {base + ".other/file", false}, // a sibling that shares the prefix
        {"/elsewhere/.secret", false},
    };
    for (const auto& [path, hidden] : cases) EXPECT_EQ(model->isInHiddenPlace(path), hidden) << path;
}

// Raw values are matched exactly: "Large" with a capital is no tab, and 180 days is not rounded to
// the 182 of months6. An unknown value gives an empty optional instead of a default.
TEST(ClutterModel, RawValuesOfTheTabAndFilterTypes) {
    for (auto tab : kAllClutterTabs) EXPECT_EQ(clutterTabFromRawValue(rawValue(tab)), tab);
    EXPECT_FALSE(clutterTabFromRawValue("Large"));
    EXPECT_EQ(clutterSizeFilterFromRaw(500'000'000), ClutterSizeFilter::mb500);
    EXPECT_FALSE(clutterSizeFilterFromRaw(1));
    EXPECT_EQ(clutterAgeFilterFromRaw(182), ClutterAgeFilter::months6);
    EXPECT_FALSE(clutterAgeFilterFromRaw(180));
    EXPECT_EQ(clutterDownloadSortFromRawValue("size"), ClutterDownloadSort::size);
    EXPECT_FALSE(clutterDownloadSortFromRawValue("name"));

    // Scanning states compare stage and progress; the others only their case.
    EXPECT_NE(ClutterTabState::scanning(ClutterStage::reading, {1, 0, 0, ""}),
              ClutterTabState::scanning(ClutterStage::reading, {2, 0, 0, ""}));
    EXPECT_NE(ClutterTabState::scanning(ClutterStage::reading, {}),
              ClutterTabState::scanning(ClutterStage::comparing, {}));
    EXPECT_EQ(ClutterTabState::ready(), ClutterTabState::ready());
    EXPECT_NE(ClutterTabState::ready(), ClutterTabState::waiting());

    SimilarPhotoGroup group{
        {{"/p/a.jpg", 1, 1, 9'000'000}, {"/p/b.jpg", 1, 1, 1'000'000}, {"/p/c.jpg", 1, 1, 2'500'000}},
        "/p/a.jpg",
        {},
        {"/p/b.jpg", "/p/c.jpg"}};
    // Adds up the suggested removals and leaves out the best photo: 1,000,000 + 2,500,000 =
    // 3,500,000, without the 9,000,000.
    EXPECT_EQ(ClutterModel::reclaimable(group), 3'500'000);
}

// Scans one folder twice, with HOME naming it directly and then through a symbolic link. The list
// of recently used files names the link in both scans, so its entries have to be matched to the
// walked files whichever way the home is written.
TEST(ClutterModel, AHomeReachedThroughALinkGivesTheSameFigures) {
    LiveHome live;
    const fs::path real = live / "real";
    const std::string base = real.string();
    fs::create_directories(real);
    fs::create_directory_symlink(real, live / "link");
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(24 * 500);
    // The times are set last, because writing and resizing both change the modification date.
    auto write = [&](const std::string& relative, std::uintmax_t length) {
        fs::create_directories((real / relative).parent_path());
        std::ofstream(real / relative).put('x');
        fs::resize_file(real / relative, length);
        fs::last_write_time(real / relative, longAgo);
    };
    // The movie is there for its length. The next two are hidden and make up the 2 left out in the
    // log; the last two are old by their times and are told apart by the visit dates written
    // below.
    write("Movies/big.mov", 120'000'000);
    write("Movies/.hidden.mov", 120'000'001);
    write("Code/app/.git/pack.bin", 130'000'000);
    write("Documents/opened.bin", 11'000'000); // old by its times, yet the desktop saw it opened
    write("Documents/stale.bin", 11'000'000);
    // A list written under the home as the user knows it, through the link.
    auto day = [](int daysAgo) {
        // The time is formatted in UTC to match the Z at its end, for example
        // 2024-01-31T08:00:00Z. That takes 20 characters and a terminator, so 32 are enough.
        auto time =
            std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - std::chrono::hours(24 * daysAgo));
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&time));
        return std::string(text);
    };
    // An output stream does not create missing folders. The stream below is a temporary that
    // closes at the end of its statement, so the list is complete before the first scan.
    fs::create_directories(real / ".local/share");
    std::ofstream(real / ".local/share/recently-used.xbel")
        << "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\">\n"
        << "<bookmark href=\"file://" << (live / "link").string() << "/Documents/opened.bin\" visited=\"" << day(10)
        << "\"/>\n"
        << "<bookmark href=\"file://" << (live / "link").string() << "/Documents/stale.bin\" visited=\"" << day(300)
        << "\"/>\n"
        << "</xbel>\n";

    // What one scan yields and the two scans must agree on; paths and sources run in parallel, one
    // entry per large file.
    struct Figures {
        std::vector<std::string> large;
        std::vector<std::string> sources;
        std::vector<std::string> lines;
    };
    // Both variables are set and the sandbox is reset before the environment is made, so each scan
    // starts from the home it was given. The scan is silent, which keeps the photo search out of
    // it.
    auto scanWith = [&](const fs::path& homeVariable) {
        live.env().set("HOME", homeVariable.string());
        live.env().set("XDG_DATA_HOME", homeVariable.string() + "/.local/share");
        SandboxTestAccess::reset();
        TestScheduler scheduler;
        daziru::platform::LogCapture log;
        ClutterServices services;
        services.scheduler = &scheduler;
        services.fullDiskAccess = [] { return true; };
        services.speak = [](const std::string&, const std::string&, bool, std::optional<int>) {};
        services.alignmentFeedback = [] {};
        auto model = std::make_unique<ClutterModel>(ClutterEnvironment::make(), services);
        model->scan(false);
        EXPECT_TRUE(scheduler.drainUntil([&] { return !model->hasScanTask(); }, 20) && scheduler.settle());
        Figures figures;
        if (model->largeFiles()) {
            for (const auto& file : *model->largeFiles()) {
                figures.large.push_back(file.path);
                figures.sources.push_back(std::string(daziru::clutter::rawValue(file.lastUsedSource)));
            }
        }
        for (const auto& line : log.linesStartingWith("clutter: ")) {
            // Keeps the lines with the counts of hidden files and drops the rest, such as the
            // opening line, which names the home.
            if (line.find("hidden") != std::string::npos) figures.lines.push_back(line);
        }
        // The large-file and duplicate searches finish on different threads, in either order.
        std::sort(figures.lines.begin(), figures.lines.end());
        return figures;
    };
    Figures direct = scanWith(real);
    // Runs second, so HOME still names the link when the path under the real folder is shortened
    // at the end.
    Figures linked = scanWith(live / "link");
    // Equal (sparse) sizes, so by path; the movie's access after its last change is a use too.
    EXPECT_EQ(direct.large, (std::vector<std::string>{base + "/Documents/stale.bin", base + "/Movies/big.mov"}));
    // opened.bin, visited 10 days ago, is not listed, while stale.bin at 300 days is. The recorded
    // visit outweighs file times that are 500 days old.
    EXPECT_EQ(direct.sources, (std::vector<std::string>{"spotlight", "spotlight"}));
    // The linked scan reports the same paths, which means they lie under the real folder there
    // too.
    EXPECT_EQ(linked.large, direct.large);
    EXPECT_EQ(linked.sources, direct.sources);
    EXPECT_EQ(linked.lines, direct.lines);
    // One line from the large files and one from the duplicates.
    ASSERT_EQ(direct.lines.size(), 2u);
    EXPECT_TRUE(std::any_of(
        direct.lines.begin(), direct.lines.end(),
        [](const std::string& line) { return line.find(", 2 in hidden folders left out") != std::string::npos; }))
        << direct.lines[0] << " / " << direct.lines[1];
    // Shown under the home as given, with a tilde.
    EXPECT_EQ(PathFormat::shortPath(QString::fromStdString(base + "/Movies/big.mov")), "~/Movies/big.mov");
}

// The flag tells a tab that could not be read from one that is empty, which the ready state alone
// does not show.
TEST(ClutterModel, AnUnreadableHomeMarksItsTabsFailed) {
    ClutterRig rig;
    auto environment = ClutterEnvironment::make();
    environment.home = rig.home.str() + "/missing";
    auto model = rig.make(environment);
    model->scan(false);
    ASSERT_TRUE(rig.finish(*model));
    EXPECT_TRUE(model->failed(ClutterTab::large));
    EXPECT_TRUE(model->failed(ClutterTab::duplicates));
    EXPECT_FALSE(model->failed(ClutterTab::downloads)); // no Downloads folder is nothing to review, not a failure

    // A readable home scans clean again.
    environment.home = rig.home.str();
    // A second model over the same fixture home, this time with a folder that exists.
    auto second = rig.make(environment);
    second->scan(false);
    ASSERT_TRUE(rig.finish(*second));
    for (auto tab : kAllClutterTabs) EXPECT_FALSE(second->failed(tab)) << rawValue(tab);
}

// A full scan (the walk, Large & Old, the Downloads review with its installer check, duplicates
// and the photo search) leaves every access time as it found it: an old picture the photo search
// decodes and an old archive the installer check opens stay old, and are listed as such.
TEST(ClutterModel, AFullScanLeavesAccessTimesAsTheyWere) {
    ClutterRig rig;
    rig.home.writeFile(".daziru-fixture/layout", "linux");
    const auto now = std::chrono::system_clock::now();
    // The access is later than the change, so it counts as a use, and both are long enough ago for
    // the files to be old. On a file system mounted with relatime, reading a file last accessed
    // more than a day ago updates that time, so a careless read would show.
    const auto used = now - std::chrono::hours(24 * 400);
    const auto changed = now - std::chrono::hours(24 * 420);

    // A picture and a smaller copy of it, each with 11 MB behind its end (decoders stop at the
    // end marker), and a 12 MB archive holding an application.
    const std::string picture = (rig.home / "Pictures/harbour.png").string();
    const std::string small = (rig.home / "Pictures/harbour-small.png").string();
    fs::create_directories(rig.home / "Pictures");
    // The same pattern at two sizes, so the photo search has a pair to group.
    daziru::test::writePng(picture, daziru::test::patternImage(320, 240, 3));
    daziru::test::writePng(small, daziru::test::patternImage(160, 120, 3));
    for (const auto& path : {picture, small}) {
        // Appends after the image data, which leaves the picture decodable and makes the file long
        // enough for the list of old files.
        std::ofstream tail(path, std::ios::app | std::ios::binary);
        tail << std::string(11'000'000, '\0');
    }
    rig.home.writeFile("Downloads/Tool.zip", daziru::test::zipArchive({{"Tool.app/Contents/Info.plist", "<plist/>"},
                                                                       {"Tool.app/Contents/Resources/data.bin",
                                                                        std::string(12'000'000, 'z'), 0}}));
    const std::vector<fs::path> watched = {picture, small, rig.home / "Downloads/Tool.zip"};
    // Set after the last write, since any later one would move the modification time.
    for (const auto& path : watched) ASSERT_TRUE(daziru::test::setFileTimes(path, used, changed)) << path;
    // Reading the times with stat does not change them. Nanoseconds are kept so that even a small
    // shift is noticed.
    auto accessTimes = [&] {
        std::vector<std::pair<std::int64_t, long>> times;
        for (const auto& path : watched) {
            struct stat info {};
            ::stat(path.c_str(), &info);
            times.emplace_back(info.st_atim.tv_sec, info.st_atim.tv_nsec);
        }
        return times;
    };
    const auto before = accessTimes();

    auto model = rig.make();
    model->scan(true);
    ASSERT_TRUE(rig.finish(*model));
    // The photo search may outlast the scan. Comparing the times before it has finished would miss
    // files it has yet to open.
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->photoGroups().has_value(); }, 30));
    EXPECT_EQ(accessTimes(), before);

    ASSERT_TRUE(model->downloads());
    ASSERT_EQ(model->downloads()->size(), 1u);
    // This and the check of the photo groups show that the files were really opened. Without them,
    // unchanged access times would prove nothing.
    EXPECT_NE(model->downloads()->front().installerStatus.value, daziru::clutter::InstallerStatus::Case::notInstaller)
        << "the archive was looked into";
    ASSERT_EQ(model->photoGroups()->size(), 1u) << "the pictures were decoded";
    ASSERT_TRUE(model->largeFiles());
    auto large = filePaths(*model->largeFiles());
    std::sort(large.begin(), large.end());
    std::vector<std::string> expected;
    // The lists hold paths in key form, so the expected ones are converted the same way. Both
    // sides are sorted because the order does not matter here.
    for (const auto& path : watched) expected.push_back(clutterPathKey(path.string()));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(large, expected) << "all three are still old";
}

// A Downloads folder that is there but cannot be listed marks its tab failed and says why, rather
// than showing an empty, clean folder. Root lists every folder, so the scan runs as nobody there.
TEST(ClutterModel, AnUnreadableDownloadsFolderMarksItsTabFailed) {
    // Returns the reason for a failure, or an empty string, instead of using test assertions: the
    // body may run in a child process, where a recorded failure would not reach the parent.
    auto body = []() -> std::string {
        // Made inside the body, so in the child the home is created after the change of user and
        // belongs to the one who scans it.
        ClutterRig rig;
        rig.home.writeFile("Downloads/setup.deb", "x");
        fs::permissions(rig.home / "Downloads", fs::perms::none);
        auto model = rig.make();
        model->scan(false);
        bool finished = rig.finish(*model);
        // Restored before any return, so that the fixture can be removed whatever the outcome. The
        // file was written before the permissions were taken away for a like reason.
        fs::permissions(rig.home / "Downloads", fs::perms::owner_all);
        if (!finished) return "the scan did not finish";
        if (!model->failed(ClutterTab::downloads)) return "the downloads tab is not marked failed";
        // The home itself is readable, so the failure must stay with the one tab.
        if (model->failed(ClutterTab::large)) return "the large files tab failed too";
        auto lines = rig.clutterLines();
        const std::string line = "clutter: the Downloads folder could not be read: Permission denied";
        if (std::find(lines.begin(), lines.end(), line) == lines.end()) return "no line \"" + line + "\"";
        return {};
    };
    // Giving up root happens in a child so that the tests after this one keep their user. If the
    // change of user fails, its error becomes the result and the body does not run.
    std::string failure = ::geteuid() == 0 ? daziru::test::runInChild([&]() -> std::string {
        if (auto error = daziru::test::becomeNobody(); !error.empty()) return error;
        return body();
    })
                                           : body();
    EXPECT_EQ(failure, "");
}
