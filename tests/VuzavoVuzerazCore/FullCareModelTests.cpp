/*
 * Drives FullCareModel through its pass of scan, result, confirmation, run and done, with fake
 * contributors in place of the real modules. FullCareRig joins the model to a scheduler moved by
 * hand, a log and records of clips and navigation. Tests set a fake's finding, safe items and
 * delays, advance the clock and compare phases, sums and log lines. The later tests cover paths
 * claimed by two modules, contributors that do not answer and the launch hooks, where the exact
 * moment of a timer counts.
 */
#include "VuzavoVuzeraz/FullCare/FullCareModel.h"
#include "tests/VuzavoVuzerazCore/FullCareRig.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::test;
namespace fs = std::filesystem;

namespace {

// An item without paths, so it cannot overlap with another and its bytes count in full.
FullCareRunItem runItem(const std::string& id, std::int64_t bytes) { return {id, "symbol", "title " + id, 1, bytes}; }

// Scans with the cleanup and protection fakes holding safe items, up to the moment of the result.
void scanToResult(FullCareRig& rig) {
    // Leaves 500 + 200 + 40 = 740 safe bytes. Protection reports a count and not bytes, which
    // shows that a finding and the safe items are separate figures.
    rig.fake(AppModule::cleanup).finding = FullCareFinding::bytes(700);
    rig.fake(AppModule::cleanup).safe = {runItem("caches", 500), runItem("logs", 200)};
    rig.fake(AppModule::protection).finding = FullCareFinding::count(2);
    rig.fake(AppModule::protection).safe = {runItem("privacy-thumbnails", 40)};
    rig.model->startScan();
    rig.advance(FullCareModel::minimumScanSeconds); // every fake answers long before
    // A failed ASSERT leaves just this helper, not the calling test, which then goes on and
    // reports failures of its own.
    ASSERT_EQ(rig.model->phase(), FullCarePhase::result);
}

} // namespace

// Each phase word must lead back to its phase. Matching is exact, so "Ready" with a capital is
// refused, as is a word that is no phase.
TEST(FullCareModel, PhaseWordsAreTheLogWords) {
    for (const auto& [phase, name] : fullCarePhaseNames) {
        EXPECT_EQ(rawValue(phase), name);
        EXPECT_EQ(fullCarePhaseFromRawValue(name), phase);
    }
    EXPECT_EQ(fullCarePhaseFromRawValue("Ready"), std::nullopt);
    EXPECT_EQ(fullCarePhaseFromRawValue("reviewing"), std::nullopt);
}

// The scan ends at the later of two moments, the floor and the last answer. Contributors answering
// after 0.2 s still mean 2.6 s, while answers after 5 s mean 5 s and not 5 plus the floor.
TEST(FullCareModel, TheScanLastsAtLeastTheFloorAndNoLongerThanTheSlowestContributor) {
    struct Case {
        double delay;
        double resultAt; // seconds after the start
    };
    for (const Case& c : {Case{0.2, 2.6}, Case{5.0, 5.0}}) {
        FullCareRig rig;
        for (auto& fake : rig.fakes) fake->scanDelay = c.delay;
        const double start = rig.scheduler.now();
        rig.model->startScan();
        EXPECT_EQ(rig.model->phase(), FullCarePhase::scanning);
        EXPECT_TRUE(rig.model->isDriving());
        // Every contributor shows as scanning straight after the call, before the scheduler has
        // turned.
        for (auto& fake : rig.fakes) EXPECT_EQ(rig.model->state(fake->fullCareModule()), FullCareState::scanning());
        // Every scan is started before any answers: they overlap.
        rig.scheduler.runPending();
        for (auto& fake : rig.fakes) EXPECT_EQ(fake->scans, 1);
        // Stops 0.01 s short of the expected moment, so that a scan ending early fails here and
        // one ending late fails after the next step.
        rig.advance(c.resultAt - 0.01);
        EXPECT_EQ(rig.model->phase(), FullCarePhase::scanning) << c.delay;
        rig.advance(0.01);
        EXPECT_EQ(rig.model->phase(), FullCarePhase::result) << c.delay;
        EXPECT_NEAR(rig.scheduler.now() - start, c.resultAt, 1e-9);
        // Six ticks, as many as there are contributors, whether the answers come early or late.
        EXPECT_EQ(rig.ticks, 6);
        EXPECT_FALSE(rig.model->isDriving());
    }
}

// Zero bytes, a count of zero and unavailable all mean nothing found. A single byte or a count of
// one, from whichever contributor, is enough for the other clip.
TEST(FullCareModel, TheClosingClipSaysWhetherAnythingWasFound) {
    using F = FullCareFinding;
    struct Case {
        std::vector<F> findings;
        std::string clip;
    };
    const Case cases[] = {
        {{F::bytes(0), F::count(0), F::unavailable(), F::bytes(0), F::count(0), F::unavailable()}, "nothing"},
        {{F::bytes(0), F::count(0), F::unavailable(), F::bytes(0), F::count(1), F::unavailable()}, "found"},
        {{F::bytes(1), F::bytes(0), F::bytes(0), F::bytes(0), F::bytes(0), F::bytes(0)}, "found"},
    };
    for (const Case& c : cases) {
        FullCareRig rig;
        // The findings are given in the order of the rig's fakes, one for each.
        for (std::size_t i = 0; i < rig.fakes.size(); ++i) rig.fakes[i]->finding = c.findings[i];
        rig.model->startScan();
        // Three seconds go past the 2.6 s floor, so the result and its clip are reached.
        rig.advance(3);
        EXPECT_EQ(rig.clips, (std::vector<std::string>{"fullcare_scan", c.clip}));
        EXPECT_EQ(rig.triggers, (std::vector<std::string>{"full care: scan started", "full care: scan finished"}));
        EXPECT_TRUE(rig.interrupts);
    }
}

TEST(FullCareModel, OperationsOutsideTheirGuardsChangeAndWriteNothing) {
    FullCareRig rig;
    // Ready: nothing to run or confirm.
    rig.model->requestRun();
    rig.model->confirmRun();
    EXPECT_FALSE(rig.model->isConfirming());
    // The change counter also catches a refused call that alters nothing visible but still redraws
    // the screen.
    EXPECT_EQ(rig.changes, 0);

    rig.model->startScan();
    rig.log.clear();
    // Taken after the scan has started, so that just the refused calls below can raise it.
    const int changes = rig.changes;
    rig.model->startScan(); // while scanning
    rig.model->requestRun();
    EXPECT_EQ(rig.changes, changes);
    EXPECT_TRUE(rig.log.lines().empty());
    rig.advance(3);

    // Result without anything safe: no confirmation, no line.
    rig.log.clear();
    rig.model->requestRun();
    EXPECT_FALSE(rig.model->isConfirming());
    EXPECT_TRUE(rig.log.lines().empty());

    // Result with something safe: confirming blocks a new scan; confirming again does nothing.
    rig.fake(AppModule::cleanup).safe = {runItem("caches", 10)};
    // The safe items were added after the scan had ended, and the request still sees them, since
    // they are asked for anew. The second request writes no second "confirm" line.
    rig.model->requestRun();
    rig.model->requestRun();
    EXPECT_EQ(rig.fullCareLines(), std::vector<std::string>{"fullcare: confirm"});
    // A new scan now would take away the result the open confirmation refers to, so it is ignored
    // until the user decides.
    rig.model->startScan();
    EXPECT_EQ(rig.model->phase(), FullCarePhase::result);
    rig.model->cancelRun();
    EXPECT_FALSE(rig.model->isConfirming());
    EXPECT_EQ(rig.model->animation(), Animation::easeOut(0.25));
    // The confirmation was cancelled above, so this call must not start a run.
    rig.model->confirmRun(); // not confirming
    EXPECT_EQ(rig.model->phase(), FullCarePhase::result);

    // Running: neither a scan nor a second run.
    rig.fake(AppModule::cleanup).runDelay = 1;
    rig.model->requestRun();
    // The run takes a second that is not advanced here, so the phase stays running for the checks
    // below.
    rig.model->confirmRun();
    EXPECT_EQ(rig.model->phase(), FullCarePhase::running);
    rig.log.clear();
    rig.model->startScan();
    rig.model->requestRun();
    rig.model->confirmRun();
    EXPECT_TRUE(rig.log.lines().empty());
    EXPECT_EQ(rig.clips.back(), "clean");
}

TEST(FullCareModel, OneFullPassLogsInOrderAndKeepsOneResultPerRunner) {
    FullCareRig rig;
    // Answers in another order than the contributors'.
    rig.fake(AppModule::contacts).scanDelay = 0.05;
    // Cleanup is the first contributor but answers last. Its line therefore stands at the end of
    // the findings in the log, which follows the arrival of the answers.
    rig.fake(AppModule::cleanup).scanDelay = 0.3;
    scanToResult(rig);
    // 500 + 200 from cleanup and 40 from protection.
    EXPECT_EQ(rig.model->safeBytes(), 740);
    EXPECT_EQ(rig.model->safeBytes(rig.fake(AppModule::cleanup)), 700);
    EXPECT_EQ(rig.model->safeItems().size(), 3u);

    // Ten bytes fewer than offered and one failure, so the sums after the run can be told apart
    // from those before it.
    rig.fake(AppModule::cleanup).result = FullCareRunResult{690, 1};
    rig.fake(AppModule::cleanup).runDelay = 2;
    rig.fake(AppModule::protection).result = FullCareRunResult{40, 2};
    rig.model->requestRun();
    EXPECT_TRUE(rig.model->isConfirming());
    rig.model->confirmRun();
    EXPECT_FALSE(rig.model->isConfirming());
    rig.advance(1);
    // One second into cleanup's two. Runs do not overlap as scans do; protection has to wait for
    // the answer.
    EXPECT_TRUE(rig.fake(AppModule::protection).runStarts.empty()) << "one runner after the other";
    rig.advance(2);
    EXPECT_EQ(rig.model->phase(), FullCarePhase::done);
    ASSERT_EQ(rig.fake(AppModule::protection).runStarts.size(), 1u);
    EXPECT_GE(rig.fake(AppModule::protection).runStarts[0], rig.fake(AppModule::cleanup).runStarts[0] + 2);
    EXPECT_TRUE(rig.fake(AppModule::clutter).runStarts.empty()) << "no safe items, no run";

    EXPECT_EQ(rig.model->results(), (std::map<AppModule, FullCareRunResult>{{AppModule::cleanup, {690, 1}},
                                                                            {AppModule::protection, {40, 2}}}));
    EXPECT_EQ(rig.model->failed(), 3);
    // The tile keeps what the scan found, 700, beside the 690 the run removed.
    EXPECT_EQ(rig.model->state(AppModule::cleanup), FullCareState::finished(FullCareFinding::bytes(700)));
    // The run is announced with the 740 bytes offered and closes with the 690 + 40 = 730 removed.
    // The results give no Trash share, so all of it counts as freed for good.
    EXPECT_EQ(rig.fullCareLines(),
              (std::vector<std::string>{
                  "fullcare: scanning",
                  "fullcare: contacts -> bytes(0)",
                  "fullcare: protection -> count(2)",
                  "fullcare: clutter -> bytes(0)",
                  "fullcare: applications -> bytes(0)",
                  "fullcare: performance -> bytes(0)",
                  "fullcare: cleanup -> bytes(700)",
                  "fullcare: result",
                  "fullcare: confirm",
                  "fullcare: run of 740 bytes",
                  "fullcare: running",
                  "fullcare: cleanup: 1 failed; moved 0 bytes to the Trash, freed 690 bytes for good",
                  "fullcare: protection: 2 failed; moved 0 bytes to the Trash, freed 40 bytes for good",
                  "fullcare: removed 730 bytes: 0 moved to the Trash, 730 freed for good, 3 failed",
                  "fullcare: done",
              }));
    EXPECT_EQ(rig.clips, (std::vector<std::string>{"fullcare_scan", "found", "clean", "fullcare_done"}));

    // A new scan clears the results.
    rig.model->startScan();
    // Old results must not stand beside new findings, so they go as soon as the scan starts.
    EXPECT_TRUE(rig.model->results().empty());
    EXPECT_EQ(rig.model->failed(), 0);
}

// Claims go in the order of the contributors: cleanup comes first and keeps its 530 bytes whole,
// and protection is offered what is left.
TEST(FullCareModel, APathTwoContributorsWouldRemoveCountsOnceForTheFirst) {
    FullCareRig rig;
    FakeContributor& cleanup = rig.fake(AppModule::cleanup);
    FakeContributor& protection = rig.fake(AppModule::protection);
    cleanup.finding = FullCareFinding::bytes(530);
    cleanup.safe = {{"caches",
                     "s",
                     "Caches",
                     3,
                     530,
                     {{"/h/.cache/google-chrome", 300}, {"/h/.cache/mozilla", 200}, {"/h/.cache/thumbnails/big", 30}}}};
    protection.finding = FullCareFinding::count(0);
    protection.safe = {
        // Partly inside the user caches: only the part outside stays.
        {"privacy-cache-chrome",
         "s",
         "Chrome",
         9,
         300,
         {{"/h/.cache/google-chrome/Default", 250}, {"/h/.config/google-chrome/Default/GPUCache", 50}}},
        // Wholly inside: not offered at all.
        {"privacy-cache-firefox", "s", "Firefox", 4, 150, {{"/h/.cache/mozilla/firefox/x", 150}}},
        // Holds an item of the user caches, which is gone by the time this runs.
        {"privacy-thumbnails", "s", "Thumbnails", 2, 100, {{"/h/.cache/thumbnails", 100}}},
        // A sibling whose name merely begins like a claimed folder is its own.
        {"other", "s", "Other", 1, 7, {{"/h/.cache/mozilla-other", 7}}},
    };
    rig.model->startScan();
    rig.advance(FullCareModel::minimumScanSeconds);
    ASSERT_EQ(rig.model->phase(), FullCarePhase::result);

    std::vector<std::pair<std::string, std::int64_t>> offered;
    for (const auto& item : rig.model->safeItems()) offered.emplace_back(item.id, item.bytes);
    // Chrome keeps 300 - 250 = 50 bytes. Firefox has 150 - 150 = 0 left and disappears. Thumbnails
    // loses the 30 bytes cleanup takes from inside it and keeps 70. The 7 of "mozilla-other" are
    // untouched, because a path has to match by whole folder names.
    EXPECT_EQ(offered, (std::vector<std::pair<std::string, std::int64_t>>{
                           {"caches", 530}, {"privacy-cache-chrome", 50}, {"privacy-thumbnails", 70}, {"other", 7}}));
    EXPECT_EQ(rig.model->safeBytes(*rig.model->contributors()[1]), 127);
    // 530 + 127, where 127 is 50 + 70 + 7.
    EXPECT_EQ(rig.model->safeBytes(), 657);

    cleanup.result = FullCareRunResult{530, 0, 530};
    protection.result = FullCareRunResult{127, 0, 127};
    rig.model->requestRun();
    rig.model->confirmRun();
    rig.advance(1);
    ASSERT_EQ(rig.model->phase(), FullCarePhase::done);
    ASSERT_EQ(cleanup.leaveOuts.size(), 1u);
    // The first runner has nobody before it and so gets nothing to leave out.
    EXPECT_TRUE(cleanup.leaveOuts[0].empty());
    ASSERT_EQ(protection.leaveOuts.size(), 1u);
    // Just the paths that lie inside an earlier claim are passed on. The thumbnails folder is not
    // among them: it contains a claimed item but still has bytes of its own to remove.
    EXPECT_EQ(protection.leaveOuts[0],
              (std::set<std::string>{"/h/.cache/google-chrome/Default", "/h/.cache/mozilla/firefox/x"}));
    const auto lines = rig.fullCareLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "fullcare: run of 657 bytes"), lines.end());
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "fullcare: protection leaves out 2 paths an earlier module removes"),
        lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "fullcare: removed 657 bytes: 657 moved to the Trash, 0 freed for good, 0 failed"),
              lines.end());
}

// Cleanup finds a cache inside an orphaned application folder and a cache folder in which the
// Applications search finds an orphan too: the swirl counts every place once, while the scan runs
// and after it. The run takes the first cache to the Trash and fails on the second, so the
// Applications tile keeps the rest of its folder and all of its orphan inside the second.
TEST(FullCareModel, APlaceTwoContributorsFoundCountsOnceAndARunLeavesTheRest) {
    // The folders are real, because this test also looks at what is left on disk after the run.
    daziru::test::TempDir root;
    const std::string orphan = root.makeDir(".config/orphan/cache").parent_path().string();
    const std::string cache = root.makeDir(".cache/tool/orphan").parent_path().string();
    FullCareRig rig;
    FakeContributor& cleanup = rig.fake(AppModule::cleanup);
    FakeContributor& apps = rig.fake(AppModule::applications);
    cleanup.scanDelay = 1;
    cleanup.liveBytes = 3500;
    cleanup.finding = FullCareFinding::bytes(3500);
    // The first place lies inside the orphan folder the Applications fake reports, the second
    // contains that fake's other orphan. The two overlaps thus run in opposite directions.
    cleanup.found = {{orphan + "/cache", 1000}, {cache, 2500}};
    cleanup.safe = {{"caches", "s", "Caches", 2, 3500, {{orphan + "/cache", 1000}, {cache, 2500}}}};
    apps.finding = FullCareFinding::bytes(3100);
    apps.found = {{orphan, 1100}, {cache + "/orphan", 2000}};
    rig.fake(AppModule::protection).finding = FullCareFinding::count(2);

    rig.model->startScan();
    rig.advance(0.5); // the orphans are in, the Cleanup scan is still counting
    // Of the 1100-byte orphan folder 1000 are already counted as its cache, which leaves 100. The
    // 2000-byte orphan lies wholly within the 2500-byte cache and adds nothing. Cleanup has not
    // answered yet, so its part comes from its live bytes.
    EXPECT_EQ(rig.model->foundBytes(), 3500 + 100);
    rig.advance(1); // every answer is in; the scan still lasts
    ASSERT_EQ(rig.model->phase(), FullCarePhase::scanning);
    EXPECT_EQ(rig.model->foundBytes(), 3500 + 100);
    rig.advance(FullCareModel::minimumScanSeconds);
    ASSERT_EQ(rig.model->phase(), FullCarePhase::result);
    EXPECT_EQ(rig.model->foundBytes(), 3500 + 100);
    // Before a run there is nothing left over to speak of, so the tile has no remainder to show.
    EXPECT_EQ(rig.model->leftBytes(AppModule::applications), std::nullopt);

    cleanup.result = FullCareRunResult{1000, 1, 1000};
    rig.model->requestRun();
    rig.model->confirmRun();
    // Happens before the clock moves, so the folder is gone when the pass reaches done. The result
    // itself names no path, just 1000 bytes and one failure.
    fs::remove_all(orphan + "/cache"); // what the run took; the other cache failed and stays
    rig.advance(1);
    ASSERT_EQ(rig.model->phase(), FullCarePhase::done);
    // 100 bytes of the first orphan folder and the 2000 inside the cache that failed. Subtracting
    // all that cleanup had claimed would hide the second orphan although it is still there.
    EXPECT_EQ(rig.model->leftBytes(AppModule::applications), 3100 - 1000);
    EXPECT_EQ(rig.model->leftBytes(AppModule::cleanup), std::nullopt); // it ran: its result shows
    EXPECT_EQ(rig.model->leftBytes(AppModule::protection), std::nullopt); // found no bytes
}

// A home reached through a link (HOME=/home/u with /home a link to /data/home) is one place
// whichever way a module spells it: one module's resolved and another's unresolved paths still
// count once. A link that is itself removed is not the place it points to.
TEST(FullCareModel, PathsThroughALinkedHomeCountOnceAndTheShownPathsStayAsGiven) {
    daziru::test::TempDir root;
    root.writeFile("data/home/u/.cache/chrome/Default/x");
    root.writeFile("data/home/u/.cache/real/y");
    // The whole home can now be reached by two spellings, through "home" and through "data/home".
    fs::create_directory_symlink(root / "data/home", root / "home");
    // A link inside the cache. Removing it leaves its target "real" in place, so the two must
    // count as separate places.
    fs::create_directory_symlink(root / "data/home/u/.cache/real", root / "data/home/u/.cache/link");
    const std::string linked = root.str() + "/home/u";
    const std::string real = root.str() + "/data/home/u";

    FullCareRig rig;
    FakeContributor& cleanup = rig.fake(AppModule::cleanup);
    FakeContributor& protection = rig.fake(AppModule::protection);
    // Cleanup claims through the linked spelling, while the first three items of protection use
    // the resolved one, so comparing the plain strings would find no overlap.
    cleanup.safe = {{"caches", "s", "Caches", 2, 330, {{linked + "/.cache/chrome", 300}, {linked + "/.cache/link", 30}}}};
    protection.safe = {
        {"chrome", "s", "Chrome", 1, 250, {{real + "/.cache/chrome/Default", 250}}},
        {"real", "s", "Real", 1, 40, {{real + "/.cache/real", 40}}},
        {"cache", "s", "Cache", 1, 1000, {{real + "/.cache/", 1000}}},
        {"gone", "s", "Gone", 1, 5, {{linked + "/.cache/chrome/Default/missing/deeper", 5}}},
    };
    std::vector<std::pair<std::string, std::int64_t>> offered;
    for (const auto& item : rig.model->safeItems()) offered.emplace_back(item.id, item.bytes);
    // "chrome" lies inside a claimed folder and goes. "real" stays with its 40, since just the
    // link to it was claimed. "cache" holds both claims and keeps 1000 - 300 - 30 = 670. "gone"
    // goes too: its last folders do not exist, but the part that does leads into the claimed one.
    EXPECT_EQ(offered, (std::vector<std::pair<std::string, std::int64_t>>{
                           {"caches", 330}, {"real", 40}, {"cache", 1000 - 330}}));
    const auto& shares = rig.model->shares();
    // Both entries are spelled as the contributor gave them, one resolved and one through the
    // link, so it can recognise its own paths in the set.
    EXPECT_EQ(shares[1].leaveOut, (std::set<std::string>{real + "/.cache/chrome/Default",
                                                         linked + "/.cache/chrome/Default/missing/deeper"}));
    EXPECT_EQ(shares[1].items[1].paths, (std::vector<FullCarePath>{{real + "/.cache/", 1000}})); // as given
}

// A contributor without a change signal is asked on every read: its shares are never stale.
TEST(FullCareModel, TheSharesFollowEveryChangeOfAContributorsItems) {
    FullCareRig rig;
    FakeContributor& cleanup = rig.fake(AppModule::cleanup);
    FakeContributor& protection = rig.fake(AppModule::protection);
    cleanup.safe = {{"caches", "s", "Caches", 1, 100, {{"/h/.cache", 100}}}};
    protection.safe = {{"browser", "s", "Browser", 1, 60, {{"/h/.cache/browser", 60}}}};
    // The browser folder lies inside the claimed cache, so protection adds nothing to the 100.
    EXPECT_EQ(rig.model->safeBytes(), 100);
    cleanup.safe.clear();
    // With the claim gone, protection gets its 60 bytes back, though nothing about protection
    // itself has changed.
    EXPECT_EQ(rig.model->safeBytes(), 60);
    EXPECT_EQ(rig.model->safeBytes(protection), 60);
    cleanup.safe = {{"caches", "s", "Caches", 1, 100, {{"/h/.cache", 100}}}};
    EXPECT_EQ(rig.model->safeBytes(protection), 0);
}

TEST(FullCareModel, AContributorThatNeverAnswersIsGivenUpAndItsLateAnswerIgnored) {
    // Scan: no answer for 120 s counts as unavailable; the others' findings stand.
    FullCareRig rig;
    // Without a finding the fake does not answer but keeps the callback, which the test calls by
    // hand further down.
    rig.fake(AppModule::clutter).finding.reset();
    rig.fake(AppModule::protection).finding = FullCareFinding::count(1);
    rig.model->startScan();
    rig.advance(FullCareModel::scanTimeout - 0.01);
    EXPECT_EQ(rig.model->phase(), FullCarePhase::scanning);
    rig.advance(0.01);
    EXPECT_EQ(rig.model->phase(), FullCarePhase::result);
    // The contributor that stayed silent is closed as unavailable, so the pass can go on instead
    // of hanging in the scanning phase.
    EXPECT_EQ(rig.model->state(AppModule::clutter), FullCareState::finished(FullCareFinding::unavailable()));
    EXPECT_EQ(rig.log.linesStartingWith("fullcare: clutter"),
              std::vector<std::string>{"fullcare: clutter -> unavailable"});
    // The one item protection counted still decides the clip; the silent contributor does not
    // spoil the answer of the others.
    EXPECT_EQ(rig.clips.back(), "found");
    ASSERT_TRUE(rig.fake(AppModule::clutter).heldScan);
    // The late answer must not turn the tile into 99 bytes after the result has been shown. It
    // leaves a log line and nothing more.
    rig.fake(AppModule::clutter).heldScan(FullCareFinding::bytes(99));
    rig.advance(0.1);
    EXPECT_EQ(rig.model->state(AppModule::clutter), FullCareState::finished(FullCareFinding::unavailable()));
    EXPECT_EQ(rig.log.linesStartingWith("fullcare: clutter").back(), "fullcare: clutter answered late, ignored");

    // Run: no answer for 600 s counts as freed 0, failed 1, and the next runner goes on.
    FullCareRig run;
    scanToResult(run);
    // Without a result the fake holds the run's callback in the same way as the scan's.
    run.fake(AppModule::cleanup).result.reset();
    run.fake(AppModule::protection).result = FullCareRunResult{40, 0};
    run.model->requestRun();
    run.model->confirmRun();
    run.advance(FullCareModel::runTimeout - 0.01);
    EXPECT_EQ(run.model->phase(), FullCarePhase::running);
    // Goes past the time limit and leaves room for protection, which starts only after cleanup has
    // been given up.
    run.advance(0.2);
    EXPECT_EQ(run.model->phase(), FullCarePhase::done);
    EXPECT_EQ(run.model->results(),
              (std::map<AppModule, FullCareRunResult>{{AppModule::cleanup, {0, 1}}, {AppModule::protection, {40, 0}}}));
    // A late 500 bytes must not replace the recorded failure, because the totals have already been
    // written to the log.
    run.fake(AppModule::cleanup).heldRun({500, 0});
    run.advance(0.1);
    EXPECT_EQ(run.model->results().at(AppModule::cleanup), (FullCareRunResult{0, 1}));
    auto lines = run.log.linesStartingWith("fullcare: cleanup");
    EXPECT_EQ(lines,
              (std::vector<std::string>{"fullcare: cleanup -> bytes(700)",
                                        "fullcare: cleanup: 1 failed; moved 0 bytes to the Trash, freed 0 bytes for good",
                                        "fullcare: cleanup answered late, ignored"}));
}

// The variable is set but empty, which is enough to start a scan 0.7 s after launch.
TEST(FullCareModel, TheLaunchHookStartsOneScanFromReadyOnly) {
    FullCareRig rig(FullCareRig::Variables{{"DAZIRU_FULLCARE", ""}});
    rig.script->launched();
    rig.advance(0.69);
    EXPECT_EQ(rig.model->phase(), FullCarePhase::ready);
    rig.advance(0.01);
    EXPECT_EQ(rig.model->phase(), FullCarePhase::scanning);
    // A second launch call finds the model scanning and must not scan again; ten seconds later the
    // log still has a single scan line.
    rig.script->launched(); // left ready
    rig.advance(10);
    EXPECT_EQ(rig.log.linesStartingWith("fullcare: scanning").size(), 1u);

    FullCareRig none;
    none.script->launched();
    none.advance(10);
    EXPECT_EQ(none.model->phase(), FullCarePhase::ready);
}

TEST(FullCareModel, TheReviewHookWinsOverTheRunHooksWhichActOnceAfterTheFirstScan) {
    // A known module with a contributor: reviewed, then shown; the run hook is not applied.
    FullCareRig review({{"DAZIRU_FULLCARE", "run"}, {"DAZIRU_FULLCARE_REVIEW", "protection"}});
    scanToResult(review);
    // The review comes 1.2 s after the result; the clock stops just short of it and then steps
    // onto it.
    review.advance(1.19);
    EXPECT_EQ(review.fake(AppModule::protection).reviews, 0);
    review.advance(0.01);
    EXPECT_EQ(review.fake(AppModule::protection).reviews, 1);
    EXPECT_EQ(review.navigation.shows, std::vector<AppModule>{AppModule::protection});
    // Long past the moment the run hook would have opened the confirmation.
    review.advance(10);
    EXPECT_FALSE(review.model->isConfirming());

    // A module without a contributor, or no module at all: the run hooks apply, once.
    for (const char* word : {"drives", "Protection"}) {
        FullCareRig rig({{"DAZIRU_FULLCARE", "run"}, {"DAZIRU_FULLCARE_REVIEW", word}});
        scanToResult(rig);
        // The confirmation opens by 1.5 s after the result, and the run has begun 1.8 s later.
        rig.advance(1.5);
        EXPECT_TRUE(rig.model->isConfirming()) << word;
        rig.advance(1.8);
        EXPECT_EQ(rig.model->phase(), FullCarePhase::running) << word;
        rig.advance(5);
        EXPECT_TRUE(rig.navigation.shows.empty());
        // The run has finished by now. A second scan reaches a result again, and the hook must not
        // open another confirmation.
        rig.model->startScan();
        rig.advance(10);
        EXPECT_EQ(rig.log.linesStartingWith("fullcare: confirm").size(), 1u) << "hooks act once per process";
        // A word that names no module is warned about once, with its name.
        const bool known = std::string_view(word) == "drives";
        EXPECT_EQ(rig.log.linesStartingWith("hooks: "),
                  known
                      ? std::vector<std::string>{}
                      : std::vector<std::string>{"hooks: ignored DAZIRU_FULLCARE_REVIEW=Protection (not understood)"});
    }
}

TEST(FullCareModel, TheRunHookWithoutAFixtureHomeOpensTheConfirmationAndNeverRuns) {
    // The second argument leaves out the fixture home. On a real home the hook may open the
    // confirmation, but the removal itself is left to a person.
    FullCareRig rig(FullCareRig::Variables{{"DAZIRU_FULLCARE", "run"}}, false);
    scanToResult(rig);
    rig.advance(1.5);
    EXPECT_TRUE(rig.model->isConfirming());
    EXPECT_EQ(rig.log.linesStartingWith("test: "),
              std::vector<std::string>{"test: DAZIRU_FULLCARE=run ignored, it only works together with DAZIRU_HOME"});
    // Checked before time moves on: a timer still waiting here could confirm the run later.
    EXPECT_EQ(rig.scheduler.pendingTimers(), 0u) << "no timer is left that could confirm";
    // Twice the longest wait for a runner, so a delayed start would have shown by now.
    rig.advance(FullCareModel::runTimeout * 2);
    EXPECT_EQ(rig.model->phase(), FullCarePhase::result);
    EXPECT_TRUE(rig.fake(AppModule::cleanup).runStarts.empty());
    EXPECT_TRUE(rig.log.linesStartingWith("fullcare: running").empty());

    // "confirm" only opens the confirmation, with or without a fixture home.
    FullCareRig confirm(FullCareRig::Variables{{"DAZIRU_FULLCARE", "confirm"}});
    scanToResult(confirm);
    // Well beyond the 3.3 s after which the "run" word has started its run, so "confirm" is shown
    // to stop at the open question.
    confirm.advance(20);
    EXPECT_TRUE(confirm.model->isConfirming());
    EXPECT_EQ(confirm.model->phase(), FullCarePhase::result);
}
