// The clutter model's part in Full Care, and the scripted run of its launch hooks, on the test clock.
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Frame/ScriptedRun.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "tests/VuzavoVuzerazCore/ClutterModelTestAccess.h"
#include "tests/VuzavoVuzerazCore/FullCareRig.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::test;
using daziru::clutter::FileKind;
namespace fs = std::filesystem;

namespace {

// A model over the current home (fixture or live) whose photo search finds the given groups.
struct HooksRig {
    // Declared first and so destroyed last: the model and the script below both hold on to this
    // scheduler.
    TestScheduler scheduler;
    daziru::platform::LogCapture log;
    // Read through the lambda at each question, so a test can grant or withdraw access after
    // make().
    bool access = true;
    // Copied out when the search runs, so the groups must be set before the scan or the word that
    // starts it.
    std::vector<SimilarPhotoGroup> photoGroups;
    std::unique_ptr<ClutterModel> model;
    std::unique_ptr<ScriptedRun> script;

    // The launch hooks are read as the frame reads them, when the model is made, and the
    // scripted run drives it.
    ClutterModel& make() {
        // Read at this point and not later, so the home that carries the variables has to be built
        // before make() is called.
        const ClutterHooks hooks = ClutterHooks::parse(LaunchHooks::read());
        ClutterServices services;
        services.hooks = hooks;
        services.scheduler = &scheduler;
        services.fullDiskAccess = [this] { return access; };
        services.speak = [](const std::string&, const std::string&, bool, std::optional<int>) {};
        services.alignmentFeedback = [] {};
        services.whoosh = [] {};
        services.impact = [] {};
        services.finishFeedback = [] {};
        // Answers with the prepared groups and ignores the options, the stop token and the
        // progress callback. It captures this, so the rig must stay where it was built while the
        // model lives.
        services.searchSimilarPhotos = [this](const daziru::clutter::SimilarPhotoOptions&, std::stop_token,
                                              const daziru::clutter::SimilarPhotoFinder::ProgressCallback&) {
            return photoGroups;
        };
        services.findSimilarPhotos = [](const std::vector<std::string>&, const std::string&) {
            return std::vector<SimilarPhotoGroup>{};
        };
        // On a second make() the old script goes first, as it was driving the model that the next
        // line replaces.
        script.reset();
        model = std::make_unique<ClutterModel>(ClutterEnvironment::make(), std::move(services));
        script = std::make_unique<ScriptedRun>(scheduler);
        // The script gets the same parsed hooks as the model. The services were moved away above,
        // which is why the hooks are kept in a local of their own.
        script->drive(*model, hooks);
        return *model;
    }
    bool finishScan() {
        // Gives up at the limit of 20 and then returns false without settling, so callers assert
        // the result before they look at the model. The settle afterwards delivers what the
        // finished scan still has queued.
        return scheduler.drainUntil([&] { return !model->hasScanTask(); }, 20) && scheduler.settle();
    }
    // Runs the hooks' timeline to its end (the longest is under ten seconds).
    void runTimeline() {
        // 200 steps of 0.1 make 20 seconds on the test clock, twice what the longest timeline
        // needs. Settling before each step lets the work of one moment finish before the next
        // timer comes due.
        for (int step = 0; step < 200; ++step) {
            scheduler.settle();
            scheduler.advance(0.1);
        }
        scheduler.settle();
    }
};

// The content depends on nothing but the length and the seed, so two calls with the same pair
// write identical files, which is how the tests make duplicates. Byte 9, for example, is the seed
// plus 279 % 251 = 28. Another seed gives other content at the same length.
void writeFilled(const fs::path& path, std::size_t length, char seed) {
    fs::create_directories(path.parent_path());
    std::string content(length, '\0');
    for (std::size_t i = 0; i < length; ++i) content[i] = static_cast<char>(seed + i * 31 % 251);
    std::ofstream(path, std::ios::binary) << content;
}

// A group of two in which the first photo is the best shot. The second is suggested for removal
// unless it lies in the photo library, in which case the group suggests nothing. The dimensions
// and sizes are fixed numbers and are not read from files.
SimilarPhotoGroup photoPair(const std::string& best, const std::string& other, bool otherInLibrary = false) {
    SimilarPhotoGroup group{{}, best, {daziru::clutter::BestShotReason::bestOverall}, {}};
    group.photos.push_back({best, 4000, 3000, 900});
    group.photos.push_back({other, 2000, 1500, 300});
    group.photos.back().isInPhotosLibrary = otherInLibrary;
    if (!otherInLibrary) group.suggestedRemovals = {other};
    return group;
}

} // namespace

TEST(ClutterFullCare, AnswersAsAContributorThatOnlyReports) {
    FixtureHome home;
    HooksRig rig;
    auto& model = rig.make();
    EXPECT_EQ(model.fullCareModule(), AppModule::clutter);
    EXPECT_EQ(model.fullCareCaption(), "clutter.smartCaption");
    EXPECT_TRUE(model.fullCareSafeItems().empty());
    EXPECT_TRUE(model.fullCareWarnings().empty());
    std::optional<FullCareRunResult> run;
    model.fullCareRunSafe({}, [&](FullCareRunResult result) { run = result; });
    // The scheduler has not moved since the call, so the answer must have come before
    // fullCareRunSafe returned. An empty optional would mean that the callback was never called.
    EXPECT_EQ(run, (FullCareRunResult{0, 0}));

    // Without access: unavailable, and the model stays untouched.
    rig.access = false;
    std::optional<FullCareFinding> finding;
    model.fullCareScan([&](FullCareFinding found) { finding = found; });
    EXPECT_EQ(finding, FullCareFinding::unavailable());
    // A question from Full Care must not count as opening the clutter screen: the model neither
    // starts nor turns to asking for access.
    EXPECT_FALSE(model.hasStarted());
    EXPECT_FALSE(model.needsAccess());

    // With access: a silent scan without photo search; a second call shares it.
    rig.access = true;
    // Two identical files of 2 MB give the scan a duplicate to report, so the finding can be more
    // than zero.
    writeFilled(home.path() / "Documents/a.bin", 2'000'000, 'a');
    writeFilled(home.path() / "Downloads/a.bin", 2'000'000, 'a');
    finding.reset();
    std::optional<FullCareFinding> shared;
    model.fullCareScan([&](FullCareFinding found) { finding = found; });
    model.fullCareScan([&](FullCareFinding found) { shared = found; });
    EXPECT_TRUE(model.hasScanTask());
    // Unlike the refusal above, this answer waits for the scan, so nothing may arrive before the
    // scheduler runs.
    EXPECT_FALSE(finding);
    ASSERT_TRUE(rig.finishScan());
    ASSERT_TRUE(finding);
    EXPECT_EQ(finding->kind, FullCareFinding::Kind::bytes);
    EXPECT_GT(finding->value, 0);
    EXPECT_EQ(*finding, FullCareFinding::bytes(model.reviewBytes()));
    EXPECT_EQ(shared, finding);
    EXPECT_EQ(model.photoRun(), 0);
    // One start line for two calls shows that the second joined the running scan. Both callbacks
    // still have to be answered, with the same finding.
    EXPECT_EQ(rig.log.linesStartingWith("clutter: scan started").size(), 1u);
    EXPECT_EQ(model.fullCareLiveBytes(), model.reviewBytes());
}

TEST(ClutterFullCare, AnOpenResultAnswersAtOnceAndTheReviewPicksTheFullerTab) {
    FixtureHome home;
    HooksRig rig;
    auto& model = rig.make();
    const std::string p = home.str();
    // Puts the lists straight into the model without a scan. Two copies of 500 bytes with one of
    // them kept leave 500 to gain, the same as the one large file.
    ClutterModelTestAccess::fill(model, std::vector{largeFile(p + "/Movies/a.mov", 500)},
                                 std::vector{duplicates("h", 500, {p + "/Documents/x", p + "/Desktop/x"})},
                                 std::nullopt, std::vector<daziru::clutter::DownloadItem>{});
    ClutterModelTestAccess::setResult(model, ClutterResult{});
    std::optional<FullCareFinding> finding;
    model.fullCareScan([&](FullCareFinding found) { finding = found; });
    // With a result open the answer is taken from the figures at hand. No scan may start, since it
    // would replace what the user is looking at.
    EXPECT_FALSE(model.hasScanTask());
    EXPECT_EQ(finding, FullCareFinding::bytes(model.reviewBytes()));

    // Starts from a tab that is neither of the two candidates, so the change to the large files
    // can be seen.
    model.show(ClutterTab::photos);
    model.fullCareReview(); // equal figures: the large files
    EXPECT_EQ(model.tab(), ClutterTab::large);
    // One byte less for the large file, 499 against 500, is enough to tip the choice to the
    // duplicates. The groups already in the model are passed in again unchanged.
    ClutterModelTestAccess::fill(model, std::vector{largeFile(p + "/Movies/a.mov", 499)}, *model.duplicateGroups(),
                                 std::nullopt, std::vector<daziru::clutter::DownloadItem>{});
    model.fullCareReview();
    EXPECT_EQ(model.tab(), ClutterTab::duplicates);
}

// A 150 MB installer in Downloads is Cleanup's (an installer) and Clutter's (a large file): Full
// Care's FOUND counts it once, and once Cleanup's run took it, Clutter's tile holds nothing more.
TEST(ClutterFullCare, AFileCleanupFoundTooCountsOnceAndLeavesWithItsRun) {
    FixtureHome home;
    HooksRig rig;
    ClutterModel& clutter = rig.make();
    const fs::path deb = home.path() / "Downloads/tool_1.0_amd64.deb";
    fs::create_directories(deb.parent_path());
    {
        // Blocks reserved, not written: the size counts as allocated without 150 MB of writes.
        const int file = ::open(deb.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        ASSERT_EQ(::posix_fallocate(file, 0, 150'000'000), 0);
        ::close(file);
    }
    // Measured and not assumed to be 150'000'000, because the file system hands out whole blocks
    // and may reserve a little more. The figures expected below are built from this number.
    const std::int64_t debBytes = daziru::platform::allocatedSize(deb.string());
    FakeContributor cleanup(rig.scheduler, AppModule::cleanup);
    const std::string logs = home.str() + "/Library/Logs/old.log";
    // Cleanup reports the installer and a log of 3.5 MB, while Clutter reports the installer
    // alone. Adding the two findings would count the installer twice; the paths listed in found
    // let the model see the overlap.
    cleanup.finding = FullCareFinding::bytes(debBytes + 3'500'000);
    cleanup.found = {{deb.string(), debBytes}, {logs, 3'500'000}};
    cleanup.safe = {{"installers", "s", "Installers", 1, debBytes, {{deb.string(), debBytes}}}};
    cleanup.result = FullCareRunResult{debBytes, 0, debBytes};
    FakeNavigator navigation;
    FullCareServices services;
    services.scheduler = &rig.scheduler;
    services.speak = [](const std::string&, const std::string&, bool) { return std::optional<double>(); };
    services.tick = [] {};
    FullCareModel care({&cleanup, &clutter}, navigation, services);

    care.startScan();
    ASSERT_TRUE(rig.finishScan());
    // The files are scanned by now, but the result phase also waits for the minimum scan time, so
    // the test clock has to be moved past it.
    rig.scheduler.advance(FullCareModel::minimumScanSeconds);
    ASSERT_EQ(care.phase(), FullCarePhase::result);
    // Clutter's own tile keeps the full size of the installer. The overlap is taken out of the
    // common total, not out of the finding.
    ASSERT_EQ(care.state(AppModule::clutter), FullCareState::finished(FullCareFinding::bytes(debBytes)));
    EXPECT_EQ(care.foundBytes(), debBytes + 3'500'000);

    care.requestRun();
    care.confirmRun();
    // Removed before the clock moves on, so that the disk agrees with the result Cleanup reports
    // by the time the run is done.
    fs::remove(deb); // what Cleanup's run took
    rig.scheduler.advance(1);
    ASSERT_EQ(care.phase(), FullCarePhase::done);
    EXPECT_EQ(care.leftBytes(AppModule::clutter), 0);
}

TEST(ClutterHooks, TheOriginIsReadAsTwoOrFourFiniteNumbers) {
    using Numbers = std::optional<std::vector<double>>;
    // Pieces that are no number, not finite or too large are dropped first, and the count is
    // checked on what remains. So "40,west" leaves one number and is refused, while "40,west,60"
    // leaves two and passes. The two negative rows sit on either side of the size limit: -16777216
    // is dropped and -16777215 is kept.
    const std::vector<std::pair<std::optional<std::string>, Numbers>> cases = {
        {std::nullopt, std::nullopt},
        {"40, 60", std::vector<double>{40, 60}},
        {"40,60,1200,800", std::vector<double>{40, 60, 1200, 800}},
        {"1,2,3", std::nullopt},
        {"40,west", std::nullopt},
        {"40,west,60", std::vector<double>{40, 60}},
        {"nan,40,60", std::vector<double>{40, 60}},
        {"inf,-inf,40,60", std::vector<double>{40, 60}},
        {"1e300,40,60", std::vector<double>{40, 60}},
        {"-16777216,40,60", std::vector<double>{40, 60}},
        {"-16777215,40", std::vector<double>{-16777215, 40}},
        {",, 4.5 ,,6", std::vector<double>{4.5, 6}},
        {"", std::nullopt},
    };
    for (const auto& [text, numbers] : cases)
        EXPECT_EQ(ClutterHooks::originNumbers(text), numbers) << text.value_or("(unset)");
}

TEST(ClutterHooks, ValuesAreParsedOnceAndWhatIsNotUnderstoodIsNamed) {
    daziru::platform::LogCapture log;
    LaunchHooks launch;
    // Mixes values that are understood with near misses. Words are matched with their case, so
    // "Video" and "Run" fail, and 731 fails because it is not one of the known ages.
    launch.variables = {{"DAZIRU_CLUTTER_KIND", "Video"},    {"DAZIRU_CLUTTER_SIZE", "100000000"},
                        {"DAZIRU_CLUTTER_AGE", "731"},       {"DAZIRU_CLUTTER_TAB", "photos"},
                        {"DAZIRU_CLUTTER_ACTION", "Run"},    {"DAZIRU_CLUTTER_SELECT", "lock, large"},
                        {"DAZIRU_CLUTTER_ORIGIN", "1,2,3"},  {"DAZIRU_CLUTTER_SLOW", "250"},
                        {"DAZIRU_CLUTTER_COMPARE", "first"}, {"DAZIRU_CLUTTER_PHOTOLIB", ""}};
    const ClutterHooks hooks = ClutterHooks::parse(launch);
    EXPECT_EQ(hooks.size, ClutterSizeFilter::mb100);
    EXPECT_EQ(hooks.tab, ClutterTab::photos);
    // The blank after the comma is not part of the word.
    EXPECT_EQ(hooks.select, (std::vector<std::string>{"lock", "large"}));
    EXPECT_EQ(hooks.slowDownMs, 250);
    // This variable is a switch: being set is enough, even with an empty value.
    EXPECT_TRUE(hooks.photosLibrary);
    // Each refused value leaves its field empty, with no fallback to a nearby choice.
    EXPECT_FALSE(hooks.kind || hooks.age || hooks.action || hooks.origin || hooks.compare);
    EXPECT_TRUE(hooks.scripted());
    // The whole list is compared, so the order counts too. It is the order in which parse takes
    // the variables, not the one in which they are set above.
    EXPECT_EQ(log.linesStartingWith("hooks: "), (std::vector<std::string>{
                                                    "hooks: ignored DAZIRU_CLUTTER_ORIGIN=1,2,3 (not understood)",
                                                    "hooks: ignored DAZIRU_CLUTTER_KIND=Video (not understood)",
                                                    "hooks: ignored DAZIRU_CLUTTER_AGE=731 (not understood)",
                                                    "hooks: ignored DAZIRU_CLUTTER_COMPARE=first (not understood)",
                                                    "hooks: ignored DAZIRU_CLUTTER_ACTION=Run (not understood)",
                                                }));
    EXPECT_FALSE(ClutterHooks::parse(LaunchHooks::none()).scripted());
}

TEST(ClutterHooks, ThePlacementWaitsAndStopsOnceTheHooksRan) {
    FixtureHome home(std::map<std::string, std::string>{{"DAZIRU_CLUTTER_ORIGIN", "40,60"}});
    HooksRig rig;
    auto& model = rig.make();
    std::vector<std::vector<double>> placed;
    // Set after make(), because that is where the script is created, and before startIfNeeded(),
    // which starts the wait.
    rig.script->setWindowPlacer([&](const std::vector<double>& numbers) { placed.push_back(numbers); });
    rig.access = false; // the screen shows without scanning
    model.startIfNeeded();
    // The two steps close in on the delay: nothing has happened at 0.29 seconds, and at 0.31 the
    // window has been placed once.
    rig.scheduler.advance(0.29);
    EXPECT_TRUE(placed.empty());
    rig.scheduler.advance(0.02);
    EXPECT_EQ(placed, (std::vector<std::vector<double>>{{40, 60}}));
    model.startIfNeeded(); // shown again before the first scan: placed again
    rig.scheduler.advance(0.3);
    EXPECT_EQ(placed.size(), 2u);

    rig.access = true;
    model.scan(true);
    ASSERT_TRUE(rig.finishScan());
    rig.runTimeline();
    // The full second that follows is far longer than the delay, so a placement still waiting
    // would show up as a third entry.
    model.startIfNeeded(); // the script has run: no more placing
    rig.scheduler.advance(1);
    EXPECT_EQ(placed.size(), 2u);
}

// One case per row: the variables, then what the model shows once the timeline has run.
TEST(ClutterHooks, FiltersTabAndSelectionWords) {
    struct Case {
        std::map<std::string, std::string> variables;
        // The lines passed in are just the log lines about selecting or refusing, picked out by
        // the loop below.
        std::function<void(const ClutterModel&, const std::vector<std::string>& lines)> check;
    };
    const std::vector<Case> cases = {
        {{{"DAZIRU_CLUTTER_SIZE", "100000000"},
          {"DAZIRU_CLUTTER_AGE", "365"},
          {"DAZIRU_CLUTTER_KIND", "video"},
          {"DAZIRU_CLUTTER_SORT", "size"},
          {"DAZIRU_CLUTTER_TAB", "downloads"},
          {"DAZIRU_CLUTTER_SEARCH", ""}},
         [](const ClutterModel& m, const auto& lines) {
             // Age and kind each come from one variable but reach the criteria of both the large
             // files and the downloads, so both are checked.
             EXPECT_EQ(m.largeCriteria().size, ClutterSizeFilter::mb100);
             EXPECT_EQ(m.largeCriteria().age, ClutterAgeFilter::year1);
             EXPECT_EQ(m.downloadsCriteria().age, ClutterAgeFilter::year1);
             EXPECT_EQ(m.largeCriteria().kind, FileKind::video);
             EXPECT_EQ(m.downloadsCriteria().kind, FileKind::video);
             EXPECT_EQ(m.downloadsCriteria().sort, ClutterDownloadSort::size);
             EXPECT_EQ(m.tab(), ClutterTab::downloads);
             EXPECT_TRUE(lines.empty()); // no selection words, no selection line
         }},
        {{{"DAZIRU_CLUTTER_SIZE", "250000000"},
          {"DAZIRU_CLUTTER_AGE", "180"},
          {"DAZIRU_CLUTTER_KIND", "Video"},
          {"DAZIRU_CLUTTER_TAB", "Photos"},
          {"DAZIRU_CLUTTER_SORT", "name"}},
         [](const ClutterModel& m, const auto&) {
             // None of these values is understood, be it for its case or for a number without a
             // chip, so each setting keeps its default.
             EXPECT_EQ(m.largeCriteria().size, ClutterSizeFilter::any);
             EXPECT_EQ(m.largeCriteria().age, ClutterAgeFilter::any);
             EXPECT_FALSE(m.largeCriteria().kind);
             EXPECT_EQ(m.tab(), ClutterTab::large);
             EXPECT_EQ(m.downloadsCriteria().sort, ClutterDownloadSort::age);
         }},
        {{{"DAZIRU_CLUTTER_SELECT", "lock"}},
         [](const ClutterModel& m, const auto& lines) {
             // The home holds three identical copies of a.bin. The word tries to select them all,
             // the last remaining copy is refused, and two stay selected.
             EXPECT_EQ(m.selection().paths().size(), 2u); // the first copy stays
             ASSERT_EQ(lines.size(), 2u);
             EXPECT_TRUE(lines[0].starts_with("clutter: refused to select ~/")) << lines[0];
             EXPECT_EQ(lines[1], "clutter: 2 items selected, " + std::to_string(m.selection().bytes()) + " bytes");
         }},
        {{{"DAZIRU_CLUTTER_SELECT", "duplicates, duplicates"}},
         [](const ClutterModel& m, const auto& lines) {
             // Naming the word twice selects the same two copies again. It must not toggle them
             // off or count them twice.
             EXPECT_EQ(m.selection().paths().size(), 2u);
             EXPECT_EQ(lines.back(), "clutter: 2 items selected, " + std::to_string(m.selection().bytes()) + " bytes");
         }},
        {{{"DAZIRU_CLUTTER_SELECT", "suggested"}, {"DAZIRU_CLUTTER_PHOTOS", "off"}},
         [](const ClutterModel& m, const auto& lines) {
             EXPECT_EQ(m.photoRun(), 1); // the search started for the word, and was awaited
             // Two spare copies of a.bin and the lesser photo of the pair make three.
             EXPECT_EQ(m.selection().paths().size(), 3u);
             EXPECT_EQ(lines.back(), "clutter: 3 items selected, " + std::to_string(m.selection().bytes()) + " bytes");
         }},
        {{{"DAZIRU_CLUTTER_SELECT", "Documents/nothing.bin,Pictures/b.jpg"}, {"DAZIRU_CLUTTER_COMPARE", "-1"}},
         [](const ClutterModel& m, const auto&) {
             // Other entries are read as paths below the home. The one that matches nothing is
             // passed over without stopping the next.
             EXPECT_EQ(m.selection().paths(),
                       (std::set<std::string>{clutterPathKey(m.environment().home) + "/Pictures/b.jpg"}));
             EXPECT_FALSE(m.comparedGroup());
         }},
        {{{"DAZIRU_CLUTTER_COMPARE", "0"}, {"DAZIRU_CLUTTER_ACTION", "Run"}},
         [](const ClutterModel& m, const auto&) {
             // The number is an index into the photo groups. There is one group here, so 0 opens
             // it, while -1 above and 1 below open nothing. "Run" with a capital is not
             // understood, so no confirmation appears.
             ASSERT_TRUE(m.comparedGroup());
             EXPECT_FALSE(m.pending());
         }},
        {{{"DAZIRU_CLUTTER_COMPARE", "1"}},
         [](const ClutterModel& m, const auto&) { EXPECT_FALSE(m.comparedGroup()); }},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE("case " + std::to_string(index));
        // Built anew for each case and before the rig, since make() reads the variables. The files
        // of one case never reach the next.
        FixtureHome home(cases[index].variables);
        writeFilled(home.path() / "Desktop/a.bin", 1'500'000, 'a');
        writeFilled(home.path() / "Documents/a.bin", 1'500'000, 'a');
        writeFilled(home.path() / "Downloads/a.bin", 1'500'000, 'a');
        HooksRig rig;
        rig.photoGroups = {photoPair(home.str() + "/Pictures/a.jpg", home.str() + "/Pictures/b.jpg")};
        auto& model = rig.make();
        model.scan(true);
        ASSERT_TRUE(rig.finishScan());
        rig.runTimeline();
        std::vector<std::string> lines;
        // Other messages share the prefix, such as the one for a scan that starts, so only those
        // about the selection are kept.
        for (const auto& line : rig.log.linesStartingWith("clutter: ")) {
            if (line.find("selected") != std::string::npos || line.find("refused") != std::string::npos)
                lines.push_back(line);
        }
        cases[index].check(model, lines);

        // A second scan applies nothing again.
        model.compare(nullptr);
        // The comparison was closed just above and the new scan drops the selection, so whatever
        // is found afterwards could only come from the script running twice.
        model.scan(true);
        ASSERT_TRUE(rig.finishScan());
        rig.runTimeline();
        EXPECT_TRUE(model.selection().paths().empty());
        EXPECT_FALSE(model.comparedGroup());
    }
}

TEST(ClutterHooks, RunRemovesTheSuggestionsOnlyInAFixtureHome) {
    {
        FixtureHome home(std::map<std::string, std::string>{{"DAZIRU_CLUTTER_SELECT", "suggested"},
                                                            {"DAZIRU_CLUTTER_ACTION", "run"}});
        writeFilled(home.path() / "Documents/a.bin", 2'000'000, 'a');
        writeFilled(home.path() / "Downloads/a.bin", 2'000'000, 'a');
        writeFilled(home.path() / "Pictures/a.jpg", 60'000, 'p');
        writeFilled(home.path() / "Pictures/b.jpg", 30'000, 'q');
        HooksRig rig;
        rig.photoGroups = {photoPair(home.str() + "/Pictures/a.jpg", home.str() + "/Pictures/b.jpg")};
        auto& model = rig.make();
        model.scan(true);
        ASSERT_TRUE(rig.finishScan());
        rig.runTimeline();
        ASSERT_TRUE(model.result());
        // One copy of a.bin and the lesser photo: the better photo and the other copy stay in
        // place.
        EXPECT_EQ(model.result()->trashed, 2);
        std::vector<std::string> trash;
        for (const auto& entry : fs::directory_iterator(home.path() / ".Trash"))
            trash.push_back(entry.path().filename().string());
        // A directory is listed in no fixed order, so the names are sorted before they are
        // compared.
        std::sort(trash.begin(), trash.end());
        EXPECT_EQ(trash, (std::vector<std::string>{"a.bin", "b.jpg"}));
        // The script confirms the removal by itself here, so the phases run straight through to
        // the result.
        EXPECT_EQ(rig.log.linesStartingWith("phase: "),
                  (std::vector<std::string>{"phase: clutter removing 2 items", "phase: clutter result"}));
    }
    {
        // The same action in a home that was not set through DAZIRU_HOME. The script may select
        // and open the confirmation but may not remove anything.
        LiveHome home({{"DAZIRU_CLUTTER_SELECT", "duplicates"},
                       {"DAZIRU_CLUTTER_ACTION", "run"},
                       {"DAZIRU_CLUTTER_FORCE", "Documents/a.bin"}});
        writeFilled(home.path() / "Documents/a.bin", 2'000'000, 'a');
        writeFilled(home.path() / "Downloads/a.bin", 2'000'000, 'a');
        HooksRig rig;
        auto& model = rig.make();
        model.scan(true);
        ASSERT_TRUE(rig.finishScan());
        rig.runTimeline();
        EXPECT_TRUE(model.pending()); // the confirmation stays open
        // Calling run() directly is refused as well, and the two files are checked at the end to
        // be still there.
        EXPECT_FALSE(model.run());
        // The list of forced paths stays empty in a live home although the variable names a file.
        EXPECT_TRUE(model.forcedPaths().empty());
        EXPECT_EQ(rig.log.linesStartingWith("test: "),
                  (std::vector<std::string>{
                      "test: DAZIRU_CLUTTER_ACTION=run ignored, it only works together with DAZIRU_HOME"}));
        EXPECT_TRUE(fs::exists(home.path() / "Documents/a.bin"));
        EXPECT_TRUE(fs::exists(home.path() / "Downloads/a.bin"));
    }
}
