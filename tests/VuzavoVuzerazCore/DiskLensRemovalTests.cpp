/*
 * Checks how marked items are confirmed, moved to the Trash and reported, how the Trash is
 * emptied, and how launch hooks drive the model. LensRemovalRig joins a fixture home, the hooks, a
 * test clock, a model and the script that plays the hooks. A removal goes from a mark through
 * requestRemoval() and confirm() to a result, which arrives while the scheduler runs. Some tests
 * move real files inside the fixture; others pass a ready-made report to the model to reach
 * outcomes that are hard to cause on disk. In both cases the tree is kept and removed nodes are
 * noted in an overlay.
 */
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/DiskLens/LensHooks.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Frame/ScriptedRun.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Testing/DiskLensTestAccess.h"
#include "VuzavoVuzeraz/Testing/TestAccess.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

using namespace vuzavo;
using namespace vuzavo::test;
using daziru::clutter::DiskNode;
using daziru::clutter::RemovalOutcome;
using daziru::clutter::RemovalRefusal;
using daziru::platform::LogCapture;
using daziru::platform::RemovalCause;
namespace fs = std::filesystem;

namespace {

// Films/film.mov, Films/Clips/c.mov, Documents/Notes/n.txt, Documents/report.pdf, Music/m.mp3 and two Trash entries.
struct LensRemovalRig {
    // Order matters here: the files must exist and the variables be set before the hooks are read
    // and the model is made. The script is attached last, since it needs both the model and the
    // hooks.
    explicit LensRemovalRig(std::map<std::string, std::string> variables = {}) : home(std::move(variables)) {
        MotionTestAccess::reset();
        // Films is a folder of the user's own, so it may be removed whole. Music and Documents are
        // protected as folders, and just what is inside them can go.
        home.writeFile("Films/film.mov", std::string(80000, 'f'));
        home.writeFile("Films/Clips/c.mov", std::string(20000, 'c'));
        home.writeFile("Documents/Notes/n.txt", std::string(9000, 'n'));
        home.writeFile("Documents/report.pdf", std::string(15000, 'r'));
        home.writeFile("Music/m.mp3", std::string(30000, 'm'));
        home.writeFile(".Trash/old.bin", std::string(5000, 'o'));
        home.writeFile(".Trash/Folder/x.bin", std::string(3000, 'x'));
        hooks = LensHooks::parse(LaunchHooks::read()); // as the frame reads them
        LensServices services = hooks.services();
        services.scheduler = &scheduler;
        services.fullDiskAccess = [] { return true; };
        services.speak = [](const std::string&, const std::string&, bool, std::optional<int>) {};
        services.alignmentFeedback = [] {};
        services.tick = [] {};
        services.impact = [] {};
        services.whoosh = [] {};
        services.finishFeedback = [] {};
        model = std::make_unique<DiskLensModel>(LensEnvironment::make(), std::move(services));
        // Attached before any scan, so hooks that wait for a finished scan can see it happen.
        script.drive(*model, hooks);
    }
    ~LensRemovalRig() { MotionTestAccess::reset(); }
    // The ASSERT macros return from this helper alone, so after a failed scan the calling test
    // still goes on with its next line.
    void scan() {
        model->startScan();
        ASSERT_TRUE(scheduler.drainUntil([&] { return model->phase() != LensPhase::scanning; }, 20));
        ASSERT_EQ(model->phase(), LensPhase::ready);
    }
    // Takes a path below the scanned root. It returns a reference into the model's tree, which
    // holds until a new scan replaces that tree.
    const DiskNode& node(std::string_view relative) const {
        const DiskNode* found = model->node(relative);
        if (!found) throw std::out_of_range(std::string(relative));
        return *found;
    }
    // The root's path as the tree gives it, used to build expected log lines. It needs a finished
    // scan, since there is no tree before one.
    std::string root() const { return model->tree()->root().path(); }

    // The order of the members matters: the script is built from the scheduler, and destruction
    // runs from the bottom up, so the script goes before the model it drives and the home goes
    // last.
    FixtureHome home;
    LensHooks hooks;
    TestScheduler scheduler;
    std::unique_ptr<DiskLensModel> model;
    ScriptedRun script{scheduler}; // the frame's, playing the hooks
};

} // namespace

TEST(DiskLensRemoval, MarkedFolderGoesToTheFixtureTrashWithoutRescan) {
    LensRemovalRig rig;
    rig.scan();
    // Starts after the scan, so the scan's own lines do not mix with those of the removal.
    LogCapture log;
    auto& model = *rig.model;
    model.requestRemoval(); // nothing marked
    EXPECT_FALSE(model.pending());
    EXPECT_TRUE(log.lines().empty());

    const DiskNode& movies = rig.node("Films");
    // Both figures are read before the removal, because the overlay and the layout change with it.
    const auto bytes = model.overlay().size(movies);
    const auto total = model.layout()->total;
    // Puts the focus inside the folder that is about to go, so the removal must also find a new
    // focus.
    model.zoom(rig.node("Films/Clips"));
    model.toggle(movies);
    model.requestRemoval();
    ASSERT_TRUE(model.pending());
    model.confirm();
    EXPECT_FALSE(model.pending());
    // confirm() closes the question and starts the work, but no result is there yet. It comes with
    // the scheduler run below.
    EXPECT_TRUE(model.isRemoving());
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model.result().has_value(); }, 20));

    const std::string root = rig.root();
    const std::string home = rig.home.str();
    // The whole course in order. The zoom shows one segment, as Clips holds a single file. The
    // last line repeats the bytes that were confirmed.
    EXPECT_EQ(log.linesStartingWith("lens: "),
              (std::vector<std::string>{
                  "lens: focus " + root + "/Films/Clips, 1 segments",
                  "lens: confirm 1 items, " + std::to_string(bytes) + " bytes",
                  "lens: removing 1 items, root " + root,
                  "lens: trashed " + root + "/Films -> " + home + "/.Trash/Films",
                  "lens: removal done, 1 trashed, " + std::to_string(bytes) + " bytes, 0 kept",
              }));
    EXPECT_TRUE(fs::exists(rig.home / ".Trash/Films/film.mov"));
    EXPECT_EQ(model.result(), (LensResult{bytes, 1, {}}));
    EXPECT_FALSE(model.isRemoving());
    EXPECT_TRUE(model.selection().empty());
    EXPECT_TRUE(model.partial().empty());
    // The focus was inside the trashed folder: it moves up to the root; the chart shrinks in place.
    EXPECT_EQ(model.focus(), &model.tree()->root());
    // The chart is laid out again from the same tree with the removed bytes taken off, with no new
    // scan.
    EXPECT_EQ(model.layout()->total, total - bytes);
    EXPECT_EQ(model.phase(), LensPhase::ready);
    // The node itself still exists, because removal does not touch the tree. That is why its
    // address can still be used as a key.
    EXPECT_FALSE(model.layout()->indexByNode.contains(&movies));
    model.dismissResult();
    EXPECT_FALSE(model.result());
}

TEST(DiskLensRemoval, OutcomesBecomeKeptItemsAndLogLines) {
    LensRemovalRig rig;
    rig.scan();
    auto& model = *rig.model;
    // One outcome with what should follow from it: the log line, the reason in the kept list if it
    // is listed there, and whether the node leaves the chart.
    struct Row {
        std::string path;
        RemovalOutcome outcome;
        std::string line;
        std::optional<LensKeptReason> kept;
        bool leavesChart;
        bool counted;
    };
    const std::string root = rig.root();
    // Each kind of outcome once or twice. An item already gone leaves the chart and is still
    // listed as missing. One covered by its parent is logged but not listed. One that was not
    // attempted is listed as failed. Without a known destination the line says just "Trash". The
    // note stands before Documents, so it has left the chart by the time its parent is counted.
    std::vector<Row> rows{
        {"Music/m.mp3", RemovalOutcome::refused(RemovalRefusal::systemPath),
         "lens: refused " + root + "/Music/m.mp3 (systemPath)", LensKeptReason::system, false, false},
        {"Music", RemovalOutcome::refused(RemovalRefusal::protectedLocation),
         "lens: refused " + root + "/Music (protectedLocation)", LensKeptReason::protectedLocation, false, false},
        {"Documents/Notes/n.txt", RemovalOutcome::alreadyGone(),
         "lens: already gone " + root + "/Documents/Notes/n.txt", LensKeptReason::missing, true, false},
        {"Films/Clips/c.mov", RemovalOutcome::coveredByParent(),
         "lens: gone with its folder " + root + "/Films/Clips/c.mov", std::nullopt, false, false},
        {"Films/Clips", RemovalOutcome::failed({"NSCocoaErrorDomain", 513, "denied"}),
         "lens: failed " + root + "/Films/Clips (other, NSCocoaErrorDomain 513): denied", LensKeptReason::failed, false,
         false},
        {"Documents/report.pdf",
         RemovalOutcome::failed({"trash", 5, "no free name in the Trash for x", true, RemovalCause::trashFull}),
         "lens: failed " + root + "/Documents/report.pdf (trashFull, trash 5): no free name in the Trash for x",
         LensKeptReason::trashFull, false, false},
        {"Films/film.mov", RemovalOutcome::cancelled(), "lens: not attempted " + root + "/Films/film.mov",
         LensKeptReason::failed, false, false},
        {"Documents", RemovalOutcome::trashed(std::nullopt), "lens: trashed " + root + "/Documents -> Trash",
         std::nullopt, true, true},
    };
    daziru::clutter::RemovalReport report;
    std::vector<const DiskNode*> nodes;
    std::vector<LensKeptItem> kept;
    // Nodes and outcomes are filled in step, so the same index means the same item in both and in
    // the rows.
    for (const auto& row : rows) {
        nodes.push_back(&rig.node(row.path));
        report.outcomes.push_back({{row.path, 0}, row.outcome});
        if (row.kept) kept.push_back({root + "/" + row.path, *row.kept});
    }
    // What the missing note held beneath Documents is not counted twice.
    const auto documents =
        model.overlay().size(rig.node("Documents")) - model.overlay().size(rig.node("Documents/Notes/n.txt"));
    LogCapture log;
    // Hands the model a finished report, so the outcomes can be checked without having to bring
    // each of them about on disk.
    DiskLensModelTestAccess::apply(model, report, nodes);
    auto lines = log.linesStartingWith("lens: ");
    // One line for each outcome and one for the summary.
    ASSERT_EQ(lines.size(), rows.size() + 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(lines[i], rows[i].line);
        EXPECT_EQ(model.overlay().removed.contains(nodes[i]), rows[i].leavesChart) << rows[i].path;
    }
    // Six kept: two refused, one missing, two failed and one not attempted. Only Documents counts
    // as trashed, with the size of the note taken off.
    EXPECT_EQ(lines.back(), "lens: removal done, 1 trashed, " + std::to_string(documents) + " bytes, 6 kept");
    EXPECT_EQ(model.result(), (LensResult{documents, 1, kept}));
}

// A move that fails says why, as the Trash or the system told it: the log line names the cause and
// the node stays with the reason the result sheet shows.
TEST(DiskLensRemoval, AFailedMoveKeepsItsCause) {
    LensRemovalRig rig;
    rig.scan();
    auto& model = *rig.model;
    struct Row {
        std::string path;
        daziru::clutter::ClutterFileError error;
        const char* cause;
        LensKeptReason kept;
    };
    // The second and fourth rows share code 13 but differ in cause, so the kept reason has to come
    // from the cause and not from the number.
    const std::vector<Row> rows{
        {"Films/film.mov",
         {"trash", 28, "cannot write: No space left on device", false, RemovalCause::diskFull},
         "diskFull",
         LensKeptReason::diskFull},
        {"Documents/report.pdf",
         {"trash", 13, "no usable Trash at /media/x", false, RemovalCause::noTrash},
         "noTrash",
         LensKeptReason::noTrash},
        {"Music/m.mp3",
         {"trash", 30, "cannot move: Read-only file system", false, RemovalCause::readOnly},
         "readOnly",
         LensKeptReason::readOnly},
        {"Films/Clips/c.mov",
         {"removal", 13, "cannot open: Permission denied", false, RemovalCause::permission},
         "permission",
         LensKeptReason::permission},
    };
    daziru::clutter::RemovalReport report;
    std::vector<const DiskNode*> nodes;
    std::vector<LensKeptItem> kept;
    const std::string root = rig.root();
    for (const auto& row : rows) {
        nodes.push_back(&rig.node(row.path));
        report.outcomes.push_back({{row.path, 0}, RemovalOutcome::failed(row.error)});
        kept.push_back({root + "/" + row.path, row.kept});
    }
    LogCapture log;
    DiskLensModelTestAccess::apply(model, report, nodes);
    auto lines = log.linesStartingWith("lens: failed ");
    ASSERT_EQ(lines.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The shape of the line is the path, then cause, domain and code in brackets, then the
        // message.
        EXPECT_EQ(lines[i], "lens: failed " + root + "/" + rows[i].path + " (" + rows[i].cause + ", " +
                                rows[i].error.domain + " " + std::to_string(rows[i].error.code) +
                                "): " + rows[i].error.message);
    }
    // Ends the test here if there is no result, because the next line reads through it.
    ASSERT_TRUE(model.result());
    EXPECT_EQ(model.result()->kept, kept);
}

// What the removal would refuse is never offered: the home's own folders (Music, Documents,
// .config, .local/share, ...) are locked with their reason, so everything select-all marks goes.
TEST(DiskLensRemoval, NeverOffersAPlaceItRefuses) {
    LensRemovalRig rig;
    // Each file also creates the folders above it, which gives the scan the protected places
    // tested below.
    for (const char* file :
         {"Downloads/x.iso", "Desktop/n.txt", ".config/app/settings.ini", ".local/share/app/data.db", "notes.txt"})
        rig.home.writeFile(file, std::string(4000, 'z'));
    rig.scan();
    auto& model = *rig.model;
    // Toggling a locked node must do nothing. If it were marked, the removal would refuse it later
    // and it would end up in the kept list.
    for (const char* path : {"Music", "Documents", "Downloads", "Desktop", ".config", ".local", ".local/share"}) {
        EXPECT_EQ(model.refusal(rig.node(path)), RemovalRefusal::protectedLocation) << path;
        EXPECT_FALSE(model.isSelectable(rig.node(path))) << path;
        model.toggle(rig.node(path));
        EXPECT_TRUE(model.selection().empty()) << path;
    }
    // The lock is on the place itself and does not reach what it holds: .local/share is locked,
    // .local/share/app is not.
    for (const char* path : {"Films", "Music/m.mp3", ".local/share/app", "notes.txt"})
        EXPECT_FALSE(model.refusal(rig.node(path))) << path;
    // At the root this marks Films and notes.txt and passes over the locked folders and the Trash.
    model.selectAll(true);
    model.zoom(rig.node(".local/share"));
    // Adds to the marks made at the root, which the zoom has kept. The new one is
    // .local/share/app.
    model.selectAll(true);
    std::set<std::string> marked;
    // Cuts off the root's path and the slash after it, hence the + 1.
    for (const auto* node : model.selectedNodes()) marked.insert(node->path().substr(rig.root().size() + 1));
    EXPECT_EQ(marked, (std::set<std::string>{"Films", "notes.txt", ".local/share/app"}));
    model.requestRemoval();
    ASSERT_TRUE(model.pending());
    model.confirm();
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model.result().has_value(); }, 20));
    // Nothing kept and three trashed: each item that could be marked was also accepted by the
    // removal.
    EXPECT_TRUE(model.result()->kept.empty());
    EXPECT_EQ(model.result()->trashedCount, 3);
}

TEST(DiskLensRemoval, FocusMovesToTheNearestEnterableAncestor) {
    LensRemovalRig rig;
    rig.scan();
    auto& model = *rig.model;
    model.zoom(rig.node("Films"));
    // Lets the transition of the zoom run out, so one found at the end could only come from the
    // removal.
    rig.scheduler.advance(2);
    // Every child of the focus goes: the emptied folder can no longer be entered.
    daziru::clutter::RemovalReport report;
    // Both items carry the same path, so the outcomes must be paired with the nodes by their
    // position.
    report.outcomes = {{{"", 0}, RemovalOutcome::trashed("t1")}, {{"", 0}, RemovalOutcome::trashed("t2")}};
    DiskLensModelTestAccess::apply(model, report, {&rig.node("Films/film.mov"), &rig.node("Films/Clips")});
    // film.mov and Clips are all that Films holds. With both gone it counts as empty, and the
    // nearest folder that can still be entered is the root.
    EXPECT_EQ(model.focus(), &model.tree()->root());
    EXPECT_FALSE(model.transition());
}

TEST(DiskLensRemoval, EmptyingTheTrashCountsConfirmsAndRescans) {
    LensRemovalRig rig;
    rig.scan();
    auto& model = *rig.model;
    EXPECT_TRUE(model.isInTrash(rig.node(".Trash/Folder")));
    LogCapture log;
    // Does nothing without a count to confirm. The first log line checked below belongs to the
    // real request.
    model.confirmEmptyTrash(); // nothing counted yet
    model.requestEmptyTrash();
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model.trashConfirm().has_value(); }, 20));
    // Counts the entries at the top of the Trash: old.bin and Folder. The file inside Folder adds
    // to the bytes but not to the count.
    EXPECT_EQ(model.trashConfirm()->count, 2);
    EXPECT_TRUE(model.trashConfirm()->readable);
    const auto bytes = model.trashConfirm()->bytes;
    EXPECT_GT(bytes, 0);
    model.confirmEmptyTrash();
    EXPECT_TRUE(model.isRemoving());
    // Needs both conditions. The phase is still ready from the first scan while the Trash is being
    // emptied, and the rescan that follows has to finish as well.
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model.phase() == LensPhase::ready && !model.isRemoving(); }, 20));
    EXPECT_FALSE(fs::exists(rig.home / ".Trash/old.bin"));
    auto lines = log.linesStartingWith("lens: ");
    // At least three, because the rescan goes on to write lines of its own after its start.
    ASSERT_GE(lines.size(), 3U);
    EXPECT_EQ(lines[0], "lens: confirm emptying the Trash, 2 entries, " + std::to_string(bytes) + " bytes");
    EXPECT_EQ(lines[1], "lens: Trash emptied, " + std::to_string(bytes) + " bytes freed, 0 entries stayed");
    EXPECT_TRUE(lines[2].starts_with("lens: scan started "));
}

TEST(DiskLensRemoval, FreeSpaceIsReadAgainAfterARemovalAndAfterEmptyingTheTrash) {
    // The fixture's facts stand for what the disk says; a move to the Trash frees nothing there.
    LensRemovalRig rig;
    // Writes the total and free space the fixture reports for the home. The model sees a new
    // figure when it next reads its volumes, not at the moment of writing.
    auto diskSays = [&](int free) {
        rig.home.writeFile(".daziru-fixture/lens.json",
                           R"({"home": {"total": 900000, "free": )" + std::to_string(free) + "}}");
    };
    diskSays(1000);
    // The model listed its volumes when the rig was built, before the file existed, so it has to
    // read them again.
    rig.model->refreshVolumes();
    rig.scan();
    auto& model = *rig.model;
    EXPECT_EQ(model.volume().free, 1000);

    // Films holds 100000 bytes, so adding its size to the old figure would give far more than
    // 1200. Finding exactly 1200 shows that the value was read and not calculated.
    diskSays(1200); // what the disk says after the move, whatever the lens removed
    model.toggle(rig.node("Films"));
    model.requestRemoval();
    model.confirm();
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model.result().has_value(); }, 20));
    EXPECT_EQ(model.volume().free, 1200);
    EXPECT_EQ(model.volumes().front().free, 1200);
    // The scanned volume's figure at the foot is the same reading as the list's.
    ASSERT_TRUE(model.scannedVolume());
    EXPECT_EQ(model.scannedVolume()->free, 1200);
    // Changes the figure once more with no removal in between, so that refreshing alone must bring
    // the scanned volume up to date.
    diskSays(1300);
    model.refreshVolumes(); // as when the picker opens or the mounts change
    EXPECT_EQ(model.scannedVolume()->free, 1300);

    diskSays(90000);
    model.dismissResult();
    model.requestEmptyTrash();
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model.trashConfirm().has_value(); }, 20));
    model.confirmEmptyTrash();
    // Waits for the rescan after the emptying too, and then expects the figure that was written
    // before it.
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return !model.isRemoving() && model.phase() == LensPhase::ready; }, 20));
    EXPECT_EQ(model.volume().free, 90000);
}

TEST(DiskLensRemoval, AnUnreadableTrashCannotBeConfirmed) {
    // Taking the permissions away does not stop root from reading, so the case cannot be set up
    // there.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    LensRemovalRig rig;
    rig.scan();
    auto& model = *rig.model;
    fs::permissions(rig.home / ".Trash", fs::perms::none);
    model.requestEmptyTrash();
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model.trashConfirm().has_value(); }, 20));
    // The request still gets an answer, with nothing counted and marked as not readable.
    EXPECT_EQ(*model.trashConfirm(), (TrashBin::Contents{0, 0, false}));
    // An answer marked unreadable cannot be confirmed: the call starts no work.
    model.confirmEmptyTrash();
    EXPECT_FALSE(model.isRemoving());
    fs::permissions(rig.home / ".Trash", fs::perms::owner_all);
}

TEST(DiskLensHooks, TreeHooksWalkSelectAndHoverOnTheTestClock) {
    // One value for each tree hook, most with a part that fails. The second film.mov has a blank
    // before it, which is trimmed away, so it is a repeat. Documents exists but has no segment
    // once the focus is on Films.
    LensRemovalRig rig({{"DAZIRU_LENS_FOCUS", "Films/Nope/Deeper"},
                        {"DAZIRU_LENS_SELECT", "Films/film.mov, Films/film.mov,.Trash/old.bin"},
                        {"DAZIRU_LENS_HOVER", "Documents"},
                        {"DAZIRU_LENS_POINTER", "12,-30.5"},
                        {"DAZIRU_LENS_CLICK", "3, 4"}});
    LogCapture log;
    rig.scan();
    auto& model = *rig.model;
    const std::string root = rig.root();
    // The clock stands at 1.1 s after the scan and the focus has not moved. At 1.3 s it has taken
    // its first step, into Films.
    rig.scheduler.advance(1.1);
    EXPECT_EQ(model.focus(), &model.tree()->root());
    rig.scheduler.advance(0.2);
    EXPECT_EQ(model.focus(), &rig.node("Films"));
    // Brings the clock to 2.15 s, enough for the second step to fail and for the selection and
    // hover to follow.
    rig.scheduler.advance(0.6 + 0.25);
    // The walk stops at the first name it cannot find, so Nope is reported and Deeper is not. The
    // lines also show the order: focus, then selection, then hover.
    EXPECT_EQ(log.linesStartingWith("lens: hook"),
              (std::vector<std::string>{
                  "lens: hook focus not found Films/Nope", "lens: hook cannot select Films/film.mov",
                  "lens: hook cannot select .Trash/old.bin", "lens: hook hover has no segment Documents"}));
    // The repeated path is reported and leaves the mark alone. If it toggled, film.mov would no
    // longer be marked.
    EXPECT_EQ(model.selection().size(), 1U);
    EXPECT_TRUE(model.selection().contains(&rig.node("Films/film.mov")));
    EXPECT_EQ(model.pretendPointer(), (LensPoint{12, -30.5}));
    // One second more, so a click that was merely late would have shown up by now.
    rig.scheduler.advance(1);
    EXPECT_FALSE(model.pretendClick()); // a blank after the comma makes the point unreadable
}

TEST(DiskLensHooks, HoverInTheChart) {
    LensRemovalRig rig(std::map<std::string, std::string>{{"DAZIRU_LENS_HOVER", "Films/Clips"}});
    rig.scan();
    rig.scheduler.advance(1.3);
    auto& model = *rig.model;
    ASSERT_TRUE(model.pretendHover());
    // The pretended hover is an index into the arcs of the current layout, so it has to be looked
    // up there to find its node.
    EXPECT_EQ(model.layout()->arcs[static_cast<std::size_t>(*model.pretendHover())].node, &rig.node("Films/Clips"));
    // Clips is in the second ring and has no row at the root. The row that lights up is Films, the
    // child of the focus that contains it.
    EXPECT_EQ(model.hoveredRow(), &rig.node("Films"));
    EXPECT_TRUE(model.rowHoverFromChart());
}

// Without a fixture home the model lists this machine's volumes: a live test.
TEST(DiskLensHooksLive, AnActionWithoutAFixtureHomeIsIgnored) {
    // Asks for a removal to be run on Music in a home that does not come from DAZIRU_HOME. The
    // action must be refused, or it would act on ordinary files.
    LiveHome live({{"DAZIRU_LENS_ACTION", "run"}, {"DAZIRU_LENS_SELECT", "Music"}});
    fs::create_directories(live / "Music");
    TestScheduler scheduler;
    const LensHooks hooks = LensHooks::parse(LaunchHooks::read());
    // The hooks are laid over quiet test services, and the model gets the test clock with them.
    DiskLensModel model(LensEnvironment::make(), hooks.services(DiskLensModelTestAccess::quietServices(scheduler)));
    ScriptedRun script(scheduler);
    script.drive(model, hooks);
    LogCapture log;
    model.startScan();
    ASSERT_TRUE(scheduler.drainUntil([&] { return model.phase() != LensPhase::scanning; }, 20));
    // Gives the timed hooks five seconds to come due, so that an action that was not ignored would
    // show.
    scheduler.advance(5);
    EXPECT_EQ(log.linesStartingWith("lens: DAZIRU"),
              (std::vector<std::string>{"lens: DAZIRU_LENS_ACTION ignored, it only works together with DAZIRU_HOME"}));
    EXPECT_FALSE(model.pending());
    EXPECT_TRUE(fs::exists(live / "Music"));
}

TEST(DiskLensHooks, LaunchHooksPickVolumeScanAndPicker) {
    LensRemovalRig rig({{"DAZIRU_LENS_VOLUME", "Nowhere"}, {"DAZIRU_LENS_SCAN", ""}, {"DAZIRU_LENS_PICKER", ""}});
    auto& model = *rig.model;
    // A copy, to compare with after appear(). No volume is called Nowhere, so the choice must stay
    // as it was.
    const auto chosen = model.volume();
    model.appear();
    EXPECT_EQ(model.volume(), chosen);
    // The scan is expected between 0.55 s and 0.65 s after the first showing.
    rig.scheduler.advance(0.55);
    EXPECT_EQ(model.phase(), LensPhase::idle);
    rig.scheduler.advance(0.1);
    EXPECT_EQ(model.phase(), LensPhase::scanning);
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model.phase() == LensPhase::ready; }, 20));
    // Takes the clock to about 2.4 s after the first showing, as 0.65 s have passed already. The
    // next 0.2 s step then crosses the 2.5 s at which the picker opens.
    rig.scheduler.advance(2.5 - 0.65 - 0.1);
    EXPECT_FALSE(model.pickerOpen());
    rig.scheduler.advance(0.2);
    EXPECT_TRUE(model.pickerOpen());
    model.appear(); // only the first showing counts
    // Nothing is waiting on the scheduler, so the second call has not set up the hooks again.
    EXPECT_FALSE(rig.scheduler.nextDue());
}

TEST(DiskLensHooks, PointValuesThatCannotBeWrittenAsWholeNumbersAreUnreadable) {
    struct Case {
        std::string text;
        std::optional<LensPoint> point;
    };
    // Values that are not finite or far too large are dropped like text that is no number.
    // "1e300,2" has one number left and fails, while "1e300,2,3" still has two and gives 2 and 3.
    // Fractions such as -4.5 are fine.
    for (const auto& c : std::vector<Case>{{"1,2", LensPoint{1, 2}},
                                           {",,3,,-4.5,", LensPoint{3, -4.5}},
                                           {"nan,2", std::nullopt},
                                           {"inf,2", std::nullopt},
                                           {"1e300,2", std::nullopt},
                                           {"1e300,2,3", LensPoint{2, 3}},
                                           {"1, 2", std::nullopt}}) {
        EXPECT_EQ(LensHooks::offset(c.text), c.point) << c.text;
    }
}

// The removal acts on what the scan saw: a file replaced or written to since, or one whose folder
// was moved away and made again, stays where it is and is listed as changed; the rest goes.
TEST(DiskLensRemoval, WhatChangedSinceTheScanStaysWithItsReason) {
    LensRemovalRig rig;
    rig.home.writeFile("Films/Old/old.mov", std::string(4000, 'o'));
    rig.scan();
    auto& model = *rig.model;
    const fs::path home = rig.home.str();
    // Marked before anything on disk changes. The marks refer to the nodes of the scan, with what
    // it saw of each file.
    for (const char* path : {"Films/film.mov", "Documents/report.pdf", "Films/Clips/c.mov", "Films/Old/old.mov",
                             "Documents/Notes/n.txt"}) {
        model.toggle(rig.node(path));
    }
    // The new file has the same name, size and contents as the old one, so comparing those would
    // not be enough to notice the change.
    fs::remove(home / "Films/film.mov"); // replaced
    rig.home.writeFile("Films/film.mov", std::string(80000, 'f'));
    std::ofstream(home / "Documents/report.pdf", std::ios::app) << "more"; // written to
    fs::rename(home / "Films/Clips", home / "Films/Clips moved");          // its folder moved away and made again
    rig.home.writeFile("Films/Clips/c.mov", std::string(20000, 'c'));
    // Nothing is left at the scanned path, so this item counts as missing and not as changed,
    // although the file lives on under another name.
    fs::rename(home / "Films/Old/old.mov", home / "Films/Old/kept.mov"); // moved away
    model.requestRemoval();
    model.confirm();
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model.result().has_value(); }, 20));

    const std::string root = rig.root();
    ASSERT_TRUE(model.result());
    // Of the five marked items just Documents/Notes/n.txt was left untouched, so it is the one
    // that goes.
    EXPECT_EQ(model.result()->trashedCount, 1);
    // Sorted by path, so the comparison does not depend on the order in which the items were
    // handled.
    std::map<std::string, LensKeptReason> kept;
    for (const LensKeptItem& item : model.result()->kept) kept[item.url] = item.reason;
    EXPECT_EQ(kept, (std::map<std::string, LensKeptReason>{{root + "/Films/film.mov", LensKeptReason::changed},
                                                           {root + "/Films/Clips/c.mov", LensKeptReason::changed},
                                                           {root + "/Films/Old/old.mov", LensKeptReason::missing},
                                                           {root + "/Documents/report.pdf", LensKeptReason::changed}}));
    // Checks the disk as well as the result: the kept files must really still be there, including
    // the renamed one.
    for (const char* path : {"Films/film.mov", "Documents/report.pdf", "Films/Clips/c.mov", "Films/Old/kept.mov"})
        EXPECT_TRUE(fs::exists(home / path)) << path;
    EXPECT_FALSE(fs::exists(home / "Documents/Notes/n.txt"));
    // An item kept as changed also stays in the chart, unlike one that is missing or trashed.
    EXPECT_FALSE(model.overlay().removed.contains(&rig.node("Films/film.mov")));
}
