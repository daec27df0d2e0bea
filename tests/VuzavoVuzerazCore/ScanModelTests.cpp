/*
 * Drives a ScanModel through its cycle of ready, scanning, done, cleaning and clean, and compares
 * its lists, totals, log lines and feedback counts at each stop. A ScanStage owns the model, a
 * simulated clock and the recorded effects; some tests measure real files in its fixture home,
 * others take made-up sizes from its FakeDisk. Environment functions and hook variables have to be
 * set before the stage makes the model, which takes them over at that point. Time moves only when
 * a test advances the clock or runs the stage until a condition holds, so delays can be checked to
 * the hundredth of a second. Tests that need a worker to be late hold it at the stage's gate.
 */
#include "VuzavoVuzeraz/Cleanup/ScanModel.h"
#include "tests/Support/ChildProcess.h"
#include "tests/VuzavoVuzerazCore/CleanupFixtures.h"
#include "tests/VuzavoVuzerazCore/ScanModelStage.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

using namespace vuzavo;
using namespace vuzavo::test;
namespace fs = std::filesystem;

namespace {

// The ids come in the category's own item order, so comparing the result with a list checks the
// sorting as well as the membership. With selectedOnly, an item that is listed but not ticked is
// left out.
std::vector<std::string> itemIDs(const ScanCategory& category, bool selectedOnly = false) {
    std::vector<std::string> ids;
    for (const auto& entry : category.items) {
        if (!selectedOnly || entry.selected) ids.push_back(entry.id);
    }
    return ids;
}

// The stage's fake disk scanned, then cleaned by a cleaner that answers with `outcomes`; none
// (and the test failed) when the scan or the clean does not finish.
ScanModel* scannedThenCleaned(ScanStage& stage, std::vector<CleanOutcome> outcomes) {
    // Replacing clean also drops the stage's own fake cleaner, so the fake disk stays as it was
    // and the given outcomes are all the model learns about the removal.
    auto environment = stage.fakeEnvironment();
    // The outcomes are handed back whatever the targets are. That lets a test report failures for
    // chosen items without having to provoke them.
    environment.clean = [outcomes = std::move(outcomes)](const std::vector<ScanCategory>&) { return outcomes; };
    auto& scan = stage.make(environment);
    scan.startScan();
    if (!stage.runUntilPhase(ScanPhase::done)) {
        // ADD_FAILURE records the failure without leaving the function, so the null return is what
        // tells the caller to stop; callers check it with ASSERT_NE before they use the model.
        ADD_FAILURE() << "the scan did not finish";
        return nullptr;
    }
    // Confirming acts only while the confirmation is open, so the request has to come first.
    scan.requestCleaning();
    scan.confirmCleaning();
    if (!stage.runUntilPhase(ScanPhase::clean)) {
        ADD_FAILURE() << "the clean did not finish";
        return nullptr;
    }
    // The stage owns the model: the pointer holds as long as the stage lives and makes no other
    // model.
    return &scan;
}

} // namespace

// Runs the live measuring and cleaning on real files, from an untouched home to the filled Trash,
// as the reference for a clean without failures.
TEST(ScanModel, ScansAndCleansAFixtureHome) {
    ScanStage stage;
    auto& home = stage.home;
    // The sums expected below are built from what writeSized returns, not from the lengths asked
    // for here.
    std::int64_t big = writeSized(home, "Library/Caches/org.big/blob", 20000);
    std::int64_t small = writeSized(home, "Library/Caches/com.example.app/data", 5000);
    std::int64_t log = writeSized(home, "Library/Logs/old.log", 3000);
    std::int64_t npm = writeSized(home, ".npm/_cacache/index", 3000);
    std::int64_t hub = writeSized(home, ".cache/huggingface/hub/models--tiny/weights", 9000);
    auto& scan = stage.make(stage.environment());

    scan.startScan();
    EXPECT_EQ(scan.phase(), ScanPhase::scanning);
    EXPECT_EQ(scan.scanCount(), 4); // caches, logs, npm, huggingface
    ASSERT_TRUE(stage.runUntilPhase(ScanPhase::done));
    // Four starts 0.14 s apart, a pause after the last, then the 0.45 s tail.
    EXPECT_NEAR(stage.scheduler.now(), 4 * 0.14 + 0.45, 1e-9);

    // Largest first; equal sizes (logs, npm) and the empty categories keep catalogue order.
    const std::vector<std::string> found = {"caches", "huggingface", "logs", "npm"};
    // These two guard the expected order itself. Logs and npm must really tie for the tie rule to
    // be tested, and huggingface must be larger than logs to stand before it.
    ASSERT_EQ(log, npm);
    ASSERT_GT(hub, log);
    // Builds the full expected list: the four found categories in size order, followed by each
    // remaining catalogue entry in the catalogue's order, since the model keeps categories it
    // found nothing for.
    auto expected = found;
    for (const auto& category : ScanCategory::all()) {
        if (std::find(found.begin(), found.end(), category.id) == found.end()) expected.push_back(category.id);
    }
    EXPECT_EQ(order(scan), expected);
    EXPECT_EQ(scan.finishedCount(), 4);
    EXPECT_EQ(scan.foundCount(), 4);
    EXPECT_EQ(scan.total(), big + small + log + npm + hub);
    EXPECT_EQ(scan.largest(), big + small);
    EXPECT_EQ(itemIDs(categoryOf(scan, "caches")),
              (std::vector<std::string>{"Library/Caches/org.big", "Library/Caches/com.example.app"}));
    EXPECT_EQ(scan.selectedTotal(), big + small + log + npm); // huggingface is not preselected
    EXPECT_EQ(scan.overallSelection(), SelectionState::some);
    // In phase done, progress means the selected share of all bytes found, not how far the scan
    // has come.
    EXPECT_DOUBLE_EQ(scan.progress(), static_cast<double>(scan.selectedTotal()) / scan.total());
    EXPECT_FALSE(categoryOf(scan, "pip").visible);

    scan.requestCleaning();
    EXPECT_TRUE(scan.isConfirming());
    EXPECT_TRUE(scan.runningTools().empty()); // no developer tool category is selected
    scan.confirmCleaning();
    EXPECT_EQ(scan.phase(), ScanPhase::cleaning);
    EXPECT_EQ(scan.cleaningTargets(), (std::vector<std::string>{"caches", "logs", "npm"}));
    // While the clean runs, freedTotal already holds the planned sum. The same check after the
    // clean then compares it with what was really removed; the two agree here because nothing
    // fails.
    EXPECT_EQ(scan.freedTotal(), big + small + log + npm);
    ASSERT_TRUE(stage.runUntilPhase(ScanPhase::clean));

    const std::string root = home.str();
    auto lines = stage.lines({"phase:", "clean:", "ui:"});
    // The lines are compared by their beginnings because the destination after the arrow is not
    // spelled out here. The order matters too: categories go in displayed order, and inside caches
    // the larger item goes first. Huggingface has no line because it was not selected.
    std::vector<std::string> begins = {
        "phase: scanning",
        "phase: done",
        "ui: confirm",
        "phase: cleaning",
        "clean: trashed " + root + "/Library/Caches/org.big -> ",
        "clean: trashed " + root + "/Library/Caches/com.example.app -> ",
        "clean: trashed " + root + "/Library/Logs/old.log -> ",
        "clean: trashed " + root + "/.npm/_cacache -> ",
        "clean: 4 items removed, 0 failed; moved " + std::to_string(big + small + log + npm) +
            " bytes to the Trash, freed 0 bytes for good",
        "phase: clean",
    };
    // Must stop the test on a mismatch, since the loop below indexes begins by the position in
    // lines.
    ASSERT_EQ(lines.size(), begins.size()) << ::testing::PrintToString(lines);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        EXPECT_TRUE(lines[index].starts_with(begins[index])) << lines[index];
    }
    EXPECT_EQ(stage.phases, (std::vector<std::string>{"scanning", "done", "cleaning", "clean"}));

    EXPECT_FALSE(fs::exists(home / "Library/Caches/org.big"));
    // The cache folder moves as one item, so its content is found under the folder's own name in
    // the Trash of the fixture home.
    EXPECT_TRUE(fs::exists(home / ".Trash/org.big/blob"));
    EXPECT_TRUE(fs::exists(home / ".cache/huggingface/hub/models--tiny"));
    EXPECT_EQ(scan.freedTotal(), big + small + log + npm);
    EXPECT_TRUE(scan.failures().empty());
    EXPECT_EQ(scan.cleaningRemaining(), 0);
    // A category that was cleaned completely ends empty and marked dissolved, while huggingface,
    // which was left out, keeps its bytes and its row.
    for (const char* id : {"caches", "logs", "npm"}) {
        EXPECT_TRUE(categoryOf(scan, id).items.empty()) << id;
        EXPECT_TRUE(categoryOf(scan, id).dissolved) << id;
    }
    EXPECT_EQ(categoryOf(scan, "huggingface").bytes, hub);
    EXPECT_FALSE(categoryOf(scan, "huggingface").dissolved);
    EXPECT_FALSE(scan.emptiedTrash());
    EXPECT_FALSE(scan.cleanedPermanently());
    // One clean gives one finish feedback, one whoosh and one impact, however many items and
    // categories it covered.
    EXPECT_EQ(stage.finishes, 1);
    EXPECT_EQ(stage.sound.counters().whooshes, 1);
    EXPECT_EQ(stage.sound.counters().impacts, 1);
}

// Starts without full disk access, then grants it after the scan, and checks that only the
// categories that were locked get measured late.
TEST(ScanModel, LocksWhatNeedsFullDiskAccessAndMeasuresItWhenAccessArrives) {
    ScanStage stage;
    stage.access = false;
    std::int64_t trashed = writeSized(stage.home, ".Trash/old.txt", 6000);
    writeSized(stage.home, "Library/Caches/a/data", 3000);
    std::vector<std::string> measured;
    auto environment = stage.environment();
    // Wraps the live measuring to note which categories reach it. The capture copies the old
    // function before the assignment replaces it; a call through environment.measure instead would
    // not reach the live one.
    environment.measure = [&, live = environment.measure](const ScanCategory& category,
                                                          const CategoryScanner::Progress& progress,
                                                          std::stop_token stop) {
        measured.push_back(category.id); // one worker at a time: the stage settles between timers
        return live(category, progress, stop);
    };
    auto& scan = stage.make(environment);
    EXPECT_FALSE(scan.hasFullDiskAccess());

    scan.startScan();
    // The Trash has a file in it, yet it is not counted: a locked category is never handed to a
    // worker.
    EXPECT_EQ(scan.scanCount(), 1);
    ASSERT_TRUE(stage.runUntilPhase(ScanPhase::done));
    EXPECT_EQ(measured, (std::vector<std::string>{"caches"}));
    // Locked categories are shown as finished with no bytes, so they stay visible without holding
    // up the end of the scan.
    for (const char* id : {"backups", "mailDownloads", "trash"}) {
        const auto& locked = categoryOf(scan, id);
        EXPECT_TRUE(locked.locked && locked.visible && locked.state == ScanCategory::State::finished) << id;
        EXPECT_EQ(locked.bytes, 0) << id;
    }
    EXPECT_EQ(scan.finishedCount(), scan.scanCount()); // the locked ones count in neither

    // Clears the lines of the scan, so that the comparison below sees only what the access change
    // logs.
    stage.log.clear();
    stage.access = true;
    scan.refreshAccess();
    EXPECT_TRUE(scan.hasFullDiskAccess());
    ASSERT_TRUE(stage.runUntil([&] { return categoryOf(scan, "trash").state == ScanCategory::State::finished; }));
    stage.settle();
    // The single line also shows that the late measurement causes no phase line: the model stays
    // in done while it measures the Trash.
    EXPECT_EQ(stage.log.lines(), (std::vector<std::string>{"access: full disk access granted"}));
    EXPECT_EQ(measured, (std::vector<std::string>{"caches", "trash"}));
    EXPECT_EQ(scan.phase(), ScanPhase::done);
    // The category measured late does not join the count of the scan that is already over.
    EXPECT_EQ(scan.scanCount(), 1);
    const auto& trash = categoryOf(scan, "trash");
    EXPECT_FALSE(trash.locked);
    EXPECT_EQ(trash.bytes, trashed);
    // With 6000 bytes written against 3000 in the caches, the Trash has to move to the front once
    // its size is known.
    EXPECT_EQ(order(scan).front(), "trash");              // sorted again
    for (const char* id : {"backups", "mailDownloads"}) { // nothing to measure: unlocked and hidden
        EXPECT_FALSE(categoryOf(scan, id).locked || categoryOf(scan, id).visible) << id;
    }

    // Losing access changes only the flag; granting it again outside phase done measures nothing.
    stage.access = false;
    // The first call notices the loss; the second finds nothing new. The Trash keeps the size
    // measured while access was there.
    scan.refreshAccess();
    scan.refreshAccess();
    EXPECT_FALSE(scan.hasFullDiskAccess());
    EXPECT_EQ(stage.log.lines().back(), "access: full disk access missing");
    EXPECT_EQ(categoryOf(scan, "trash").bytes, trashed);
}

// Selections go into the stage's defaults, and a later scan of the same model reads them back. The
// sequence covers single items, whole categories and the select-all switch.
TEST(ScanModel, RemembersSelectionsAcrossScans) {
    ScanStage stage;
    writeSized(stage.home, "Library/Caches/org.big/blob", 20000);
    writeSized(stage.home, "Library/Caches/com.example.app/data", 5000);
    writeSized(stage.home, "Library/Logs/old.log", 3000);
    writeSized(stage.home, ".cache/huggingface/hub/models--tiny/weights", 9000);
    auto& scan = stage.make(stage.environment());
    scan.startScan();
    ASSERT_TRUE(stage.runUntilPhase(ScanPhase::done));

    // Leaves the caches partly selected, the state from which toggling the category further down
    // has to select everything.
    scan.toggleItem("Library/Caches/org.big", "caches");
    scan.toggleCategory("huggingface"); // none selected: selects all
    scan.toggleCategory("logs");        // all selected: clears
    // Each toggle that changes something gives one alignment feedback, so this counter also shows
    // which calls took effect.
    EXPECT_EQ(stage.alignments, 3);
    EXPECT_EQ(itemIDs(categoryOf(scan, "caches"), true), (std::vector<std::string>{"Library/Caches/com.example.app"}));
    scan.toggleCategory("caches"); // partly selected: selects all
    EXPECT_EQ(itemIDs(categoryOf(scan, "caches"), true).size(), 2u);
    // Deselects the item once more, so that the second scan has an exception inside a selected
    // category to remember.
    scan.toggleItem("Library/Caches/org.big", "caches");

    // Unmeasured or unknown categories and items: no feedback, nothing stored.
    for (const char* id : {"trash", "pip", "nope"}) scan.toggleCategory(id);
    scan.toggleItem("nope", "caches");
    // The three toggles before, plus the category and the item just toggled, make five; the four
    // calls without effect add none.
    EXPECT_EQ(stage.alignments, 5);

    // After a reset the categories equal the bare catalogue, so whatever selection shows up after
    // the next scan must come from the store.
    scan.reset();
    EXPECT_EQ(scan.phase(), ScanPhase::ready);
    EXPECT_EQ(scan.categories(), ScanCategory::all());
    // This item did not exist when the logs were cleared, so it has no choice of its own and shows
    // which default a new item takes.
    writeSized(stage.home, "Library/Logs/new.log", 3000);
    scan.startScan();
    ASSERT_TRUE(stage.runUntilPhase(ScanPhase::done));
    EXPECT_EQ(itemIDs(categoryOf(scan, "caches"), true), (std::vector<std::string>{"Library/Caches/com.example.app"}));
    EXPECT_EQ(itemIDs(categoryOf(scan, "huggingface"), true).size(), 1u);
    EXPECT_TRUE(itemIDs(categoryOf(scan, "logs"), true).empty()) << "the cleared default also holds for new items";

    scan.setAll(true);
    EXPECT_EQ(scan.overallSelection(), SelectionState::all);
    scan.setAll(false);
    EXPECT_EQ(scan.overallSelection(), SelectionState::none);
    // Each setAll counts as one feedback, not one per category: five before plus two.
    EXPECT_EQ(stage.alignments, 7);
    scan.reset();
    scan.startScan();
    ASSERT_TRUE(stage.runUntilPhase(ScanPhase::done));
    // The cleared state is remembered as well; otherwise the preselected categories would come
    // back ticked after the rescan.
    EXPECT_EQ(scan.selectedTotal(), 0);
}

// Covers two ways a removal can fall short, a refusal by the file system and an item the cleaner
// never mentions, next to one removal that works.
TEST(ScanModel, AFailedOrUnreportedItemStaysListedAndSelected) {
    // Run as the unprivileged user, so the root-owned caches folder refuses to give up its item.
    ScanStage stage;
    auto& home = stage.home;
    writeSized(home, "Library/Caches/stuck/data", 5000);
    std::int64_t first = writeSized(home, "Library/Logs/a.log", 3000);
    writeSized(home, "Library/Logs/b.log", 3000);
    // The Trash exists before the home is opened to everyone, so the unprivileged child does not
    // depend on creating it.
    home.makeDir(".Trash");
    openToEveryone(home);
    // Moving an entry out of a folder needs write permission on the folder, not on the entry.
    // Giving a file to root needs privileges itself, so the test has to start as root and stops
    // here otherwise.
    ASSERT_EQ(::chown((home / "Library/Caches").c_str(), 0, 0), 0);

    // The model runs in a child process, so the parent keeps its privileges. Findings travel back
    // as text because a gtest failure recorded in the child would not count in the parent; an
    // empty text means that all checks held.
    std::string failure = daziru::test::runInChild([&]() -> std::string {
        if (auto error = daziru::test::becomeNobody(); !error.empty()) return error;
        // The child ends with _exit: the scheduler's workers are joined here, not by a destructor.
        std::string problems = [&]() -> std::string {
            std::ostringstream problems;
            auto environment = stage.environment();
            // A cleaner that loses one item: it neither removes nor reports "b.log".
            environment.clean = [](const std::vector<ScanCategory>& targets) {
                // The job is taken out after planning and before running, so the model still
                // expects an answer for b.log and gets none.
                auto jobs = Cleaner::plan(targets);
                std::erase_if(jobs, [](const CleanJob& job) { return job.title == "b.log"; });
                return Cleaner::run(jobs);
            };
            auto& scan = stage.make(environment);
            scan.startScan();
            if (!stage.runUntilPhase(ScanPhase::done)) return "scan did not finish";
            scan.requestCleaning();
            scan.confirmCleaning();
            if (!stage.runUntilPhase(ScanPhase::clean)) return "clean did not finish";

            // A failed item's id joins the category id and the item id with a bar. The item
            // without an outcome gets the reason other, while the refused one keeps the reason the
            // cleaner reported.
            std::vector<FailedItem> expected = {
                {"logs|Library/Logs/b.log", "logs", "b.log", CleanFailure::other},
                {"caches|Library/Caches/stuck", "caches", "stuck", CleanFailure::permission},
            };
            if (scan.failures() != expected) problems << "failures differ; ";
            if (itemIDs(categoryOf(scan, "caches"), true) != std::vector<std::string>{"Library/Caches/stuck"}) {
                problems << "the refused item is not listed and selected; ";
            }
            if (itemIDs(categoryOf(scan, "logs"), true) != std::vector<std::string>{"Library/Logs/b.log"}) {
                problems << "the unreported item is not listed and selected; ";
            }
            if (categoryOf(scan, "caches").bytes == 0 || categoryOf(scan, "caches").dissolved)
                problems << "caches emptied; ";
            // Only a.log went to the Trash, so the freed sum falls back from the planned three
            // items to this one.
            if (scan.freedTotal() != first) problems << "freed " << scan.freedTotal() << "; ";
            auto summary = stage.log.linesStartingWith("clean: 1 items removed");
            // The item that was never reported counts as failed in the summary too: one refused
            // and one unreported make two.
            if (summary != std::vector<std::string>{"clean: 1 items removed, 2 failed; moved " + std::to_string(first) +
                                                    " bytes to the Trash, freed 0 bytes for good"}) {
                problems << "summary: " << ::testing::PrintToString(summary);
            }
            return problems.str();
        }();
        // Every return of the inner function leads here, so the workers are joined after an early
        // "did not finish" as well.
        stage.scheduler.joinWorkers();
        return problems;
    });
    EXPECT_EQ(failure, "");
    // The parent looks at the files themselves, independently of what the model in the child
    // believed.
    EXPECT_TRUE(fs::exists(home / "Library/Caches/stuck/data"));
    EXPECT_TRUE(fs::exists(home / "Library/Logs/b.log"));
    EXPECT_FALSE(fs::exists(home / "Library/Logs/a.log"));
}

// A measurement belongs to the state in which it was started. If the model has moved on, the late
// result must not add bytes, items or a category to clean.
TEST(ScanModel, DropsMeasurementsThatOutliveTheirScan) {
    // The access refresh measures the Trash; a clean or a reset comes first.
    enum class Then { clean, reset };
    for (Then then : {Then::clean, Then::reset}) {
        SCOPED_TRACE(then == Then::clean ? "clean" : "reset");
        ScanStage stage;
        // Keeps the Trash out of the scan, so that its measurement starts only with the refresh in
        // phase done.
        stage.access = false;
        writeSized(stage.home, ".Trash/old.txt", 6000);
        std::int64_t cached = writeSized(stage.home, "Library/Caches/a/data", 3000);
        auto& gate = stage.gate;
        auto environment = stage.environment();
        environment.measure = [&, live = environment.measure](const ScanCategory& category,
                                                              const CategoryScanner::Progress& progress,
                                                              std::stop_token) {
            // Only the Trash worker is held; the caches are measured normally, so the scan itself
            // can finish.
            if (category.id == "trash") gate.wait();
            // Not stopped, so the late result is a full one.
            return live(category, progress, {});
        };
        auto& scan = stage.make(environment);
        scan.startScan();
        ASSERT_TRUE(stage.runUntilPhase(ScanPhase::done));
        stage.access = true;
        scan.refreshAccess();
        // Starts the measurement without waiting for its reply. Settling would wait for a worker
        // that is held at the gate.
        stage.scheduler.runPending();
        ASSERT_EQ(categoryOf(scan, "trash").state, ScanCategory::State::running);
        // Waits in real time, since the simulated clock says nothing about the worker's thread.
        // Without it the clean or reset could come before measuring began, and no late result
        // would be tested.
        ASSERT_TRUE(gate.awaitReached());

        if (then == Then::clean) {
            scan.requestCleaning();
            scan.confirmCleaning();
            ASSERT_EQ(scan.phase(), ScanPhase::cleaning);
            // Not measured after all: shown locked again, with nothing to remove.
            EXPECT_TRUE(categoryOf(scan, "trash").locked);
            EXPECT_EQ(categoryOf(scan, "trash").state, ScanCategory::State::finished);
        } else {
            scan.reset();
        }
        // Only now, with the model already in its next state, may the worker deliver the Trash's
        // full measurement.
        gate.open();
        if (then == Then::clean) {
            ASSERT_TRUE(stage.runUntilPhase(ScanPhase::clean));
            // The freed sum and the targets show that the late Trash result did not slip into the
            // clean that was under way.
            EXPECT_EQ(scan.freedTotal(), cached);
            EXPECT_EQ(scan.cleaningTargets(), std::vector<std::string>{"caches"});
            EXPECT_TRUE(categoryOf(scan, "trash").locked);
        } else {
            // Settling lets the late reply arrive; the categories must still equal the untouched
            // catalogue afterwards.
            ASSERT_TRUE(stage.scheduler.settle());
            EXPECT_EQ(scan.phase(), ScanPhase::ready);
            EXPECT_EQ(scan.categories(), ScanCategory::all());
        }
        EXPECT_EQ(categoryOf(scan, "trash").bytes, 0);
        EXPECT_TRUE(categoryOf(scan, "trash").items.empty());
        // The file has to survive in both cases, since the Trash was never among the cleaned
        // categories.
        EXPECT_TRUE(fs::exists(stage.home / ".Trash/old.txt"));
    }
}

// Checks start times, partial progress and sorting with made-up sizes, and the split of one
// measurement into two rows.
TEST(ScanModel, MeasuresStaggeredWithPartialCountsDerivedCategoriesAndAStableSort) {
    ScanStage stage;
    // The caches total 800 bytes and are marked as partly denied. Further down, the item in the
    // group simulatorsUnavailable is to leave its parent for a category of its own.
    stage.disk.add("caches", {item("c1", 500), item("c2", 300)}, /*denied*/ true);
    stage.disk.results["logs"] = std::nullopt; // exists, but measuring yields nothing
    stage.disk.add("simulators", {item("dev-a", 400), item("dev-b", 100, "simulatorsUnavailable")});
    stage.disk.add("gradle", {item("g", 200)});
    stage.disk.add("npm", {item("n", 200)});
    stage.disk.add("pip", {});
    stage.disk.add("backups", {}, false, /*unreadable*/ true);
    auto& scan = stage.makeFake();
    int denied = 0;
    QObject::connect(&scan, &ScanModel::deniedCountChanged, [&] { ++denied; });

    scan.startScan();
    // Logs count as well: an entry without a result still makes the category exist. The derived
    // simulatorsUnavailable has no entry and is not counted.
    EXPECT_EQ(scan.scanCount(), 7);
    // The first category starts at once within startScan; the second waits for its turn 0.14 s
    // later.
    EXPECT_EQ(categoryOf(scan, "caches").state, ScanCategory::State::running);
    EXPECT_EQ(categoryOf(scan, "logs").state, ScanCategory::State::idle);
    // Everything has replied by the time the last one starts; the scan still waits 0.14 + 0.45 s.
    ASSERT_TRUE(stage.runUntil([&] { return stage.disk.starts().size() == 7; }));
    stage.settle();
    EXPECT_EQ(scan.phase(), ScanPhase::scanning);
    EXPECT_EQ(scan.finishedCount(), 6); // logs gave no result, so progress ends below 1
    EXPECT_DOUBLE_EQ(scan.progress(), 6.0 / 7);
    ASSERT_TRUE(stage.runUntilPhase(ScanPhase::done));
    EXPECT_NEAR(stage.scheduler.now(), 7 * 0.14 + 0.45, 1e-9);

    auto starts = stage.disk.starts();
    std::vector<std::string> startOrder;
    for (std::size_t index = 0; index < starts.size(); ++index) {
        startOrder.push_back(starts[index].first);
        EXPECT_NEAR(starts[index].second, 0.14 * index, 1e-9);
    }
    // This is neither the order in which the entries were added nor the alphabetical order of the
    // fake disk's map, so the order must come from the model.
    EXPECT_EQ(startOrder,
              (std::vector<std::string>{"caches", "logs", "backups", "simulators", "gradle", "npm", "pip"}));

    // The sizes after the split are caches 800, simulators 400, gradle 200, npm 200 and
    // simulatorsUnavailable 100. Simulators lost the 100 bytes of dev-b to the derived row, and
    // the tie between gradle and npm keeps its order.
    auto sorted = order(scan);
    EXPECT_EQ(sorted.front(), "caches");
    EXPECT_EQ(std::vector<std::string>(sorted.begin() + 1, sorted.begin() + 5),
              (std::vector<std::string>{"simulators", "gradle", "npm", "simulatorsUnavailable"}));
    EXPECT_EQ(itemIDs(categoryOf(scan, "simulators")), std::vector<std::string>{"dev-a"});
    EXPECT_EQ(itemIDs(categoryOf(scan, "simulatorsUnavailable")), std::vector<std::string>{"dev-b"});
    EXPECT_TRUE(categoryOf(scan, "simulatorsUnavailable").visible);
    EXPECT_EQ(categoryOf(scan, "simulatorsUnavailable").state, ScanCategory::State::finished);
    EXPECT_FALSE(categoryOf(scan, "logs").visible);
    EXPECT_TRUE(categoryOf(scan, "caches").partiallyDenied);
    // Only the caches count as denied. Backups, marked unreadable, does not raise the number, and
    // the signal came exactly once.
    EXPECT_EQ(scan.deniedCount(), 1);
    EXPECT_EQ(denied, 1);
    EXPECT_GT(stage.sound.counters().ticks, 0);

    // Without grouped items the derived category stays hidden.
    stage.disk.add("simulators", {item("dev-a", 400)});
    scan.reset();
    scan.startScan();
    // The count goes back to zero when a scan starts, although the caches on the fake disk are
    // still marked as denied and have yet to be measured.
    EXPECT_EQ(scan.deniedCount(), 0);
    ASSERT_TRUE(stage.runUntilPhase(ScanPhase::done));
    EXPECT_FALSE(categoryOf(scan, "simulatorsUnavailable").visible);
    EXPECT_EQ(categoryOf(scan, "simulatorsUnavailable").state, ScanCategory::State::finished);
}

TEST(ScanModel, AnEmptyScanIsDoneAfterTheTail) {
    ScanStage stage;
    auto& scan = stage.makeFake();
    scan.startScan();
    scan.startScan(); // only from ready
    EXPECT_EQ(stage.log.linesStartingWith("phase:"), std::vector<std::string>{"phase: scanning"});
    EXPECT_EQ(scan.scanCount(), 0);
    stage.scheduler.advance(0.43);
    EXPECT_EQ(scan.phase(), ScanPhase::scanning);
    // No category is scanned and no byte is found, so a plain ratio would divide zero by zero both
    // here and in phase done; progress is expected to be 0 instead.
    EXPECT_EQ(scan.progress(), 0);
    stage.scheduler.advance(0.02);
    EXPECT_EQ(scan.phase(), ScanPhase::done);
    EXPECT_EQ(scan.progress(), 0);
    EXPECT_EQ(scan.overallSelection(), SelectionState::none);
}

// The hook names a category to open shortly after the scan. Only one that was measured and has
// items may open.
TEST(ScanModel, TheDetailHookOpensOnlyAFoundCategory) {
    struct Case {
        std::string name;
        bool opens;
    };
    // The caches have an item, nope is no known id, pip exists but is empty, and the Trash has an
    // item but stays locked without access.
    for (const Case& c : {Case{"caches", true}, Case{"nope", false}, Case{"pip", false}, Case{"trash", false}}) {
        SCOPED_TRACE(c.name);
        ScanStage stage({{"DAZIRU_DETAIL", c.name}});
        stage.access = false;
        stage.disk.add("caches", {item("c1", 500)});
        stage.disk.add("pip", {});
        stage.disk.add("trash", {item("t", 10)});
        auto& scan = stage.makeFake();
        scan.startScan();
        ASSERT_TRUE(stage.runUntilPhase(ScanPhase::done));
        // The clock stands at the moment the scan ended. The two steps reach 0.69 s and 0.71 s,
        // one on each side of the opening 0.7 s after done.
        stage.scheduler.advance(0.69);
        EXPECT_FALSE(scan.detailID());
        stage.scheduler.advance(0.02);
        EXPECT_EQ(scan.detailID(), c.opens ? std::optional<std::string>(c.name) : std::nullopt);
    }
}

// Each failed item carries the reason the cleaner gave and its subtitle: a program's "Cache",
// "Code Cache" and "GPUCache" all titled "Code" stay apart.
TEST(ScanModel, AFailedItemKeepsItsReasonAndSubtitle) {
    ScanStage stage;
    // The ids differ by folder while the title is the same for all three, so only the id and the
    // subtitle can tell them apart.
    auto code = [](const char* folder, std::int64_t bytes) {
        ScanItem made = item(std::string(".config/Code/") + folder, bytes);
        made.title = "Code";
        made.subtitle = folder;
        return made;
    };
    stage.disk.add("caches", {code("Cache", 3000), code("Code Cache", 2000), code("GPUCache", 1000), item("c", 10)});
    // What the cleaner answers.
    const std::vector<CleanOutcome> outcomes = {
        {"caches", ".config/Code/Cache", "Code", 0, CleanFailure::diskFull},
        {"caches", ".config/Code/Code Cache", "Code", 0, CleanFailure::noTrash},
        {"caches", ".config/Code/GPUCache", "Code", 0, CleanFailure::readOnly},
        {"caches", "c", "c", 0, CleanFailure::permission},
    };
    ScanModel* scan = scannedThenCleaned(stage, outcomes);
    ASSERT_NE(scan, nullptr);
    // Failures are sorted by title without regard to case: "c" comes before "Code" although the
    // cleaner answered it last. The three with equal titles keep apart through their ids and
    // subtitles.
    const std::vector<FailedItem> expected = {
        {"caches|c", "caches", "c", CleanFailure::permission, std::nullopt},
        {"caches|.config/Code/Cache", "caches", "Code", CleanFailure::diskFull, "Cache"},
        {"caches|.config/Code/Code Cache", "caches", "Code", CleanFailure::noTrash, "Code Cache"},
        {"caches|.config/Code/GPUCache", "caches", "Code", CleanFailure::readOnly, "GPUCache"},
    };
    EXPECT_EQ(scan->failures(), expected);
}

// An item that vanished before the clean reached it is reported already gone, and what remains
// counts only what is still there: a refused item stays with its bytes, the vanished one does not.
TEST(ScanModel, AVanishedItemIsNotCountedAsRemaining) {
    // The scan finds 7000 + 3000 + 1000 = 11000 bytes. Afterwards only the refused 3000 may be
    // left, in the category as well as in both totals.
    ScanStage stage;
    stage.disk.add("caches", {item("gone", 7000), item("refused", 3000), item("removed", 1000)});
    // What the cleaner answers.
    const std::vector<CleanOutcome> outcomes = {
        {"caches", "gone", "gone", 0, CleanFailure::missing},
        {"caches", "refused", "refused", 0, CleanFailure::permission},
        {"caches", "removed", "removed", 1000, std::nullopt},
    };
    ScanModel* scan = scannedThenCleaned(stage, outcomes);
    ASSERT_NE(scan, nullptr);
    // The vanished item is still listed among the failures, with the reason missing, even though
    // it no longer has a row in its category.
    const std::vector<FailedItem> expected = {
        {"caches|gone", "caches", "gone", CleanFailure::missing, std::nullopt},
        {"caches|refused", "caches", "refused", CleanFailure::permission, std::nullopt},
    };
    EXPECT_EQ(scan->failures(), expected);
    EXPECT_EQ(itemIDs(categoryOf(*scan, "caches"), true), std::vector<std::string>{"refused"});
    EXPECT_EQ(categoryOf(*scan, "caches").bytes, 3000);
    EXPECT_EQ(scan->keptTotal(), 3000);
    EXPECT_EQ(scan->total(), 3000);
}

// The cleaner is held at the gate for longer than the animation lasts, which separates what the
// model shows while waiting from what it shows once the outcomes are in.
TEST(ScanModel, ACleanPacesItsAnimationThenAppliesTheOutcomes) {
    ScanStage stage;
    // The item without bytes checks that an empty item is still planned, animated and accounted
    // for.
    stage.disk.add("caches", {item("c1", 1000), item("c2", 500), item("c3", 0)});
    stage.disk.add("logs", {item("l1", 800), item("l2", 200)});
    auto& gate = stage.gate;
    auto environment = stage.fakeEnvironment();
    environment.clean = [&](const std::vector<ScanCategory>&) {
        gate.wait();
        return std::vector<CleanOutcome>{
            {"caches", "c1", "c1", 1000, std::nullopt},
            {"caches", "c2", "Beta", 0, CleanFailure::blocked},
            {"logs", "l1", "beta", 0, CleanFailure::permission},
            // c3 is not reported at all
        };
    };
    auto& scan = stage.make(environment);
    scan.startScan();
    ASSERT_TRUE(stage.runUntilPhase(ScanPhase::done));
    scan.toggleItem("l2", "logs"); // logs is cleaned only in part
    // The plan covers c1, c2 and c3 with 1500 bytes and l1 with 800, together 2300; l2 with its
    // 200 is deselected and stays out.
    const std::int64_t planned = 1500 + 800;

    scan.requestCleaning();
    scan.confirmCleaning();
    const double start = stage.scheduler.now();
    EXPECT_EQ(scan.cleaningStart(), start);
    EXPECT_EQ(scan.cleaningTargets(), (std::vector<std::string>{"caches", "logs"}));
    // The duration grows by 0.03 s for each selected item: 3.6 + 4 * 0.03 = 3.72 s for c1, c2, c3
    // and l1.
    EXPECT_NEAR(scan.cleaningDuration(), 3.6 + 0.03 * 4, 1e-12);
    const auto& bursts = scan.cleaningBursts();
    ASSERT_EQ(bursts.at("caches").size(), 3u);
    // A burst's strength is the item's share of the largest selected item in its category, raised
    // to 0.35: 1000 of 1000 gives 1, 500 of 1000 gives about 0.78, and 0 gives 0.
    EXPECT_DOUBLE_EQ(bursts.at("caches")[0], 1);
    EXPECT_DOUBLE_EQ(bursts.at("caches")[1], std::pow(0.5, 0.35));
    EXPECT_DOUBLE_EQ(bursts.at("caches")[2], 0);
    EXPECT_EQ(bursts.at("logs"), std::vector<double>{1});
    EXPECT_EQ(scan.freedTotal(), planned);
    EXPECT_EQ(scan.cleaningRemaining(), planned);
    // During the clean, progress is the remaining planned sum over all bytes found: 2300 / 2500 =
    // 0.92 at the start.
    EXPECT_DOUBLE_EQ(scan.progress(), static_cast<double>(planned) / (planned + 200));

    const double duration = scan.cleaningDuration();
    std::optional<double> cachesPulled, logsPulled;
    // Runs a full second past the animation, so the loop also covers the wait for a cleaner that
    // has not answered.
    while (stage.scheduler.now() - start < duration + 1) {
        stage.scheduler.advance(0.07);
        double elapsed = stage.scheduler.now() - start;
        // The remainder follows the curve 3a² - 2a³, slow at both ends: halfway through, a = 0.5
        // leaves half of 2300, which is 1150. It never shows less than a fiftieth of the plan,
        // here 46 bytes, until the cleaner answers.
        double a = std::min(1.0, elapsed / duration);
        auto shown = static_cast<std::int64_t>((1 - (3 * a * a - 2 * a * a * a)) * planned);
        EXPECT_EQ(scan.cleaningRemaining(), std::max(shown, planned / 50)) << elapsed;
        // A fully selected category leaves by dissolving, while a partly selected one only loses
        // its selected items. The logs are therefore recognised by the one item that is left.
        if (!cachesPulled && categoryOf(scan, "caches").dissolved) cachesPulled = elapsed;
        if (!logsPulled && categoryOf(scan, "logs").items.size() == 1) logsPulled = elapsed;
    }
    ASSERT_TRUE(cachesPulled && logsPulled);
    // Categories leave one after another: the first after 0.25 s, the next later by 62 percent of
    // the duration divided by the two targets, so at 0.25 + 3.72 * 0.62 / 2 = 1.40 s. The
    // tolerance of 0.07 s is the loop's step.
    EXPECT_GE(*cachesPulled, 0.25);
    EXPECT_LT(*cachesPulled, 0.25 + 0.07);
    EXPECT_GE(*logsPulled, 0.25 + duration * 0.62 / 2);
    EXPECT_LT(*logsPulled, 0.25 + duration * 0.62 / 2 + 0.07);
    EXPECT_EQ(categoryOf(scan, "caches").bytes, 1500) << "a dissolved category keeps its bytes until the outcomes";
    EXPECT_EQ(categoryOf(scan, "logs").bytes, 200);
    // The animation is over, the removal is not: the remainder waits at 2 percent.
    EXPECT_EQ(scan.phase(), ScanPhase::cleaning);
    EXPECT_EQ(scan.cleaningRemaining(), planned / 50);

    gate.open();
    ASSERT_TRUE(stage.scheduler.drainUntil([&] { return scan.phase() == ScanPhase::clean; }));
    EXPECT_EQ(scan.cleaningRemaining(), 0);
    // The planned 2300 give way to the 1000 bytes of c1, the only item reported as removed.
    EXPECT_EQ(scan.freedTotal(), 1000);
    // The name shown is the title from the outcome, "Beta", not the item's own "c2". Sorting
    // ignores case, so c3 comes after both, and having no outcome it gets the reason other.
    std::vector<FailedItem> failures = {
        {"caches|c2", "caches", "Beta", CleanFailure::blocked},
        {"logs|l1", "logs", "beta", CleanFailure::permission},
        {"caches|c3", "caches", "c3", CleanFailure::other},
    };
    EXPECT_EQ(scan.failures(), failures);
    // The items that were not removed return with their selection, and the category is no longer
    // dissolved.
    EXPECT_EQ(itemIDs(categoryOf(scan, "caches"), true), (std::vector<std::string>{"c2", "c3"}));
    EXPECT_EQ(categoryOf(scan, "caches").bytes, 500);
    EXPECT_FALSE(categoryOf(scan, "caches").dissolved);
    // The returned l1 takes its old place before l2, and l2 stays deselected as the test left it.
    EXPECT_EQ(itemIDs(categoryOf(scan, "logs")), (std::vector<std::string>{"l1", "l2"}));
    EXPECT_EQ(itemIDs(categoryOf(scan, "logs"), true), std::vector<std::string>{"l1"});
    EXPECT_EQ(stage.log.linesStartingWith("clean:"),
              (std::vector<std::string>{
                  "clean: 1 items removed, 3 failed; moved 1000 bytes to the Trash, freed 0 bytes for good"}));
    EXPECT_EQ(scan.progress(), 0);
}

// Uses enough items to reach the upper limits of the duration and the bursts, together with the
// categories that are deleted for good.
TEST(ScanModel, CleaningDurationAndFlags) {
    ScanStage stage;
    std::vector<ScanItem> many;
    // The sizes run from 100 to 149, so one list of 50 items adds up to 5000 + 1225 = 6225 bytes.
    for (int index = 0; index < 50; ++index) many.push_back(item("m" + std::to_string(index), 100 + index));
    stage.disk.add("caches", many);
    stage.disk.add("derivedData", many);
    stage.disk.add("logs", many);
    stage.disk.add("trash", {item("t", 10)});
    stage.disk.add("simulators", {item("s", 10)});
    auto& scan = stage.makeFake();
    scan.startScan();
    ASSERT_TRUE(stage.runUntilPhase(ScanPhase::done));
    // Neither of these is preselected, so toggling selects them; both are deleted for good instead
    // of going to the Trash.
    scan.toggleCategory("trash");
    scan.toggleCategory("simulators");
    EXPECT_EQ(scan.permanentCategories().size(), 2u);
    scan.requestCleaning();
    EXPECT_EQ(scan.runningTools(),
              std::vector<std::string>{"Xcode"}); // derived data and simulators are developer tools
    scan.confirmCleaning();
    // With 152 selected items, 3.6 + 0.03 * 152 would be 8.16 s; the duration stops at 6.4 s. In
    // the same way, 50 items give only 44 bursts.
    EXPECT_DOUBLE_EQ(scan.cleaningDuration(), 6.4);
    EXPECT_EQ(scan.cleaningBursts().at("caches").size(), 44u);
    EXPECT_TRUE(scan.emptiedTrash());
    EXPECT_TRUE(scan.cleanedPermanently());
    ASSERT_TRUE(stage.runUntilPhase(ScanPhase::clean));
    EXPECT_EQ(scan.keptTotal(), 0);
    for (const auto& category : scan.categories()) {
        if (category.id != "trash") {
            EXPECT_TRUE(category.dissolved) << category.id;
        }
    }
    // The Trash was emptied, then took the caches, derived data and logs: its row shows them.
    ASSERT_TRUE(stage.runUntil([&] { return categoryOf(scan, "trash").state == ScanCategory::State::finished; }));
    // The Trash holds the three lists of 6225 bytes, 18675 in all. Its old item is gone, and the
    // simulators' 10 bytes never passed through it.
    EXPECT_EQ(categoryOf(scan, "trash").bytes, 3 * 6225);
    EXPECT_FALSE(categoryOf(scan, "trash").dissolved);
}

TEST(ScanModel, TheTestRunningHookNamesTheRunningTools) {
    // The spaces and the comma check that the value is split and trimmed. The stage itself reports
    // only Xcode, so the name Other can come from nowhere but the hook.
    ScanStage stage(std::map<std::string, std::string>{{"DAZIRU_TEST_RUNNING", " Xcode ,Other"}});
    stage.disk.add("derivedData", {item("d", 10)});
    auto& scan = stage.makeFake();
    scan.startScan();
    ASSERT_TRUE(stage.runUntilPhase(ScanPhase::done));
    // Toggling a category that is already selected would clear it, so this happens only when
    // nothing is selected yet.
    if (!scan.selectedTotal()) scan.toggleCategory("derivedData");
    scan.requestCleaning();
    EXPECT_EQ(scan.runningTools(), (std::vector<std::string>{"Xcode", "Other"})) << "in place of the processes";
}

// Calls each operation where it has nothing to do, and uses the count of change signals and the
// log to show that it leaves no trace.
TEST(ScanModel, OperationsOutsideTheirPhaseOrWithoutEffectChangeNothing) {
    ScanStage stage;
    stage.disk.add("caches", {item("c1", 500)});
    stage.disk.add("huggingface", {item("h1", 700)});
    auto& scan = stage.makeFake();
    stage.log.clear(); // the model's catalogue resolved the fixture home

    // Phase ready.
    scan.reset();
    scan.requestCleaning();
    scan.toggleCategory("caches");
    scan.openDetails("caches");
    bool returned = false;
    // The completion is called even though there is nothing to clean, so a caller that waits for
    // it can go on.
    scan.cleanSafeSelection([&] { returned = true; });
    EXPECT_TRUE(returned);
    EXPECT_EQ(stage.changes, 0);
    EXPECT_EQ(stage.log.lines(), std::vector<std::string>{});

    scan.startScan();
    scan.reset(); // scanning
    EXPECT_EQ(scan.phase(), ScanPhase::scanning);
    ASSERT_TRUE(stage.runUntilPhase(ScanPhase::done));

    // The five calls below must not send a single change signal, which is stricter than comparing
    // the phase.
    int before = stage.changes;
    scan.cancelCleaning();                                      // not confirming
    scan.confirmCleaning();                                     // not confirming
    scan.setItems("caches", std::set<std::string>{"c1"}, true); // already selected
    scan.closeDetails();                                        // nothing open
    scan.openDetails("pip");                                    // no such finished category with items
    EXPECT_EQ(stage.changes, before);
    EXPECT_EQ(scan.phase(), ScanPhase::done);

    scan.openDetails("caches");
    EXPECT_EQ(scan.detailID(), std::optional<std::string>("caches"));
    EXPECT_EQ(scan.animation(), Animation::spring(0.45, 0.86));
    scan.requestCleaning();
    EXPECT_FALSE(scan.detailID()); // the detail panel closes
    EXPECT_TRUE(scan.runningTools().empty()) << "tools run, but no developer category is selected";
    scan.requestCleaning(); // already open
    // The second request while the confirmation is open writes no second line, and neither does
    // the one with nothing selected further down.
    EXPECT_EQ(stage.log.linesStartingWith("ui:").size(), 1u);
    scan.cancelCleaning();
    EXPECT_FALSE(scan.isConfirming());

    scan.setAll(false);
    scan.requestCleaning(); // nothing selected
    EXPECT_FALSE(scan.isConfirming());
    EXPECT_EQ(stage.log.linesStartingWith("ui:").size(), 1u);
    // Selected bytes alone are not enough here: huggingface is not among the safe categories, so
    // the safe clean calls back at once and the phase stays done.
    scan.toggleCategory("huggingface"); // selected, but not safe
    returned = false;
    scan.cleanSafeSelection([&] { returned = true; });
    EXPECT_TRUE(returned);
    EXPECT_EQ(scan.phase(), ScanPhase::done);
}

// Follows the path Full Care takes: a fresh scan, a clean without a confirmation, and another
// fresh scan that is asked for too early.
TEST(ScanModel, FullCareScansFreshAndCleansTheSafeSelection) {
    ScanStage stage;
    stage.disk.add("caches", {item("c1", 500)});
    stage.disk.add("huggingface", {item("h1", 700)});
    auto& scan = stage.makeFake();

    int scanned = 0;
    scan.scanFresh([&] { ++scanned; });
    EXPECT_EQ(scan.phase(), ScanPhase::scanning);
    scan.scanFresh([&] { ++scanned; }); // during a scan: only waits for it
    // Both callers are answered by the same scan; the phase list at the end shows no extra one in
    // between.
    ASSERT_TRUE(stage.runUntil([&] { return scanned == 2; }));
    EXPECT_EQ(scan.phase(), ScanPhase::done);

    scan.toggleCategory("huggingface");
    // Huggingface is selected now, yet its 700 bytes stay out of the safe sum.
    EXPECT_EQ(scan.safeTotal(), 500);
    EXPECT_EQ(scan.safeCategories().size(), 1u);
    bool cleaned = false;
    scan.openDetails("caches");
    // The checks sit inside the callback because the fresh scan requested below resets the model
    // soon after the clean. At the moment of the call the phase must still be clean and the
    // results readable.
    scan.cleanSafeSelection([&] {
        cleaned = true;
        EXPECT_EQ(scan.phase(), ScanPhase::clean);
        EXPECT_EQ(scan.cleaningTargets(), std::vector<std::string>{"caches"});
        EXPECT_EQ(scan.freedTotal(), 500);
        EXPECT_EQ(categoryOf(scan, "huggingface").bytes, 700);
    });
    EXPECT_EQ(scan.phase(), ScanPhase::cleaning);
    EXPECT_FALSE(scan.detailID());
    // Called during a clean, a fresh scan waits for it, resets and scans.
    scan.scanFresh([&] { ++scanned; });
    ASSERT_TRUE(stage.runUntil([&] { return cleaned; }));
    ASSERT_TRUE(stage.runUntil([&] { return scanned == 3; }));
    EXPECT_EQ(scan.phase(), ScanPhase::done);
    // A safe clean never opens the confirmation, so no such line may appear in the log.
    EXPECT_TRUE(stage.log.linesStartingWith("ui:").empty());
    // The ready between clean and the second scanning is the reset made by the waiting fresh scan.
    EXPECT_EQ(stage.phases,
              (std::vector<std::string>{"scanning", "done", "cleaning", "clean", "ready", "scanning", "done"}));
    EXPECT_EQ(scan.freedTotal(), 500) << "the results of the last clean stay until the next one";
}

// The scripted run opens the confirmation 1.5 s after the scan and accepts it 1.8 s later; the
// hold variable leaves it open.
TEST(ScanModel, TheAutomaticCleanConfirmsUnlessHeld) {
    for (bool hold : {false, true}) {
        SCOPED_TRACE(hold ? "held" : "not held");
        std::map<std::string, std::string> variables{{"DAZIRU_AUTOSCAN", "1"}, {"DAZIRU_AUTOCLEAN", "1"}};
        if (hold) variables.emplace("DAZIRU_HOLD_CONFIRM", "1");
        ScanStage stage(variables);
        stage.disk.add("caches", {item("c1", 500)});
        auto& scan = stage.makeFake();
        scan.startScan();
        ASSERT_TRUE(stage.runUntilPhase(ScanPhase::done));
        // The steps reach 1.49 s and 1.51 s after done, just before and just after the
        // confirmation opens.
        stage.scheduler.advance(1.49);
        EXPECT_FALSE(scan.isConfirming());
        stage.scheduler.advance(0.02); // 1.5 s after done
        EXPECT_TRUE(scan.isConfirming());
        EXPECT_EQ(stage.log.linesStartingWith("ui:"), std::vector<std::string>{"ui: confirm"});
        // The clock stands 0.01 s past the opening, so these steps reach 1.79 s and 1.81 s after
        // it, one on each side of the 1.8 s.
        stage.scheduler.advance(1.78);
        EXPECT_EQ(scan.phase(), ScanPhase::done);
        stage.scheduler.advance(0.02); // 1.8 s after the confirmation opened
        EXPECT_EQ(scan.phase(), hold ? ScanPhase::done : ScanPhase::cleaning);
        EXPECT_EQ(scan.isConfirming(), hold);
        // Lets the worker of a clean that has started reply while the stage still exists.
        stage.scheduler.settle();
    }
}
