/*
 * Checks how marking works in a scanned disk tree: which nodes take a mark, how a folder's mark
 * replaces those beneath it, and how partial folders, select-all state, order and byte totals
 * follow from the marks. Each test builds its own rig, which writes a fixture home, scans it
 * through a model driven by a test scheduler and then zeroes the feedback counters. Tests name
 * nodes by paths relative to the home and compare results in the same form. The last test uses the
 * scanned nodes but drives a selection object directly, passing in the rows, the eligibility rule
 * and the size function that it needs.
 */
#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Testing/DiskLensTestAccess.h"
#include "VuzavoVuzeraz/Testing/TestAccess.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::test;
using daziru::clutter::DiskNode;
namespace fs = std::filesystem;

namespace {

// A scanned fixture home:
//   Projects/Reports/r.bin, Projects/Notes/n.txt, Albums/m.mp3, Sketches/p.jpg, Sketches/q.jpg
//   (same size), .Trash/t.bin, Link -> Albums, and the excluded fixture folder.
struct SelectRig {
    SelectRig() {
        // Runs before the model exists and again in the destructor, so motion state changed by one
        // test is not carried into the next.
        MotionTestAccess::reset();
        home.writeFile("Projects/Reports/r.bin", std::string(60000, 'r'));
        home.writeFile("Projects/Notes/n.txt", std::string(9000, 'n'));
        home.writeFile("Albums/m.mp3", std::string(30000, 'm'));
        home.writeFile("Sketches/p.jpg", std::string(12000, 'p'));
        home.writeFile("Sketches/q.jpg", std::string(12000, 'q'));
        home.writeFile(".Trash/t.bin", std::string(4000, 't'));
        // The link target is relative, so it resolves against the link's own folder wherever the
        // fixture home lies.
        fs::create_symlink("Albums", home / "Link");
        home.writeFile(".daziru-fixture/volumes/Stick/s.bin", std::string(7000, 's'));
        model = scanned();
    }
    ~SelectRig() { MotionTestAccess::reset(); }

    // The services capture this rig and point at its scheduler, so the returned model must not
    // outlive the rig.
    std::unique_ptr<DiskLensModel> scanned() {
        LensServices services;
        services.scheduler = &scheduler;
        services.fullDiskAccess = [] { return true; };
        services.speak = [](const std::string&, const std::string&, bool, std::optional<int>) {};
        services.alignmentFeedback = [this] { ++haptics; };
        services.tick = [this] { ++ticks; };
        services.impact = [] {};
        services.whoosh = [] {};
        auto made = std::make_unique<DiskLensModel>(LensEnvironment::make(), std::move(services));
        made->startScan();
        // Waits for the phase to leave scanning rather than to reach ready, so a scan that ends in
        // another phase stops the wait too and is reported by the next check.
        EXPECT_TRUE(scheduler.drainUntil([&] { return made->phase() != LensPhase::scanning; }, 20));
        EXPECT_EQ(made->phase(), LensPhase::ready);
        scheduler.advance(1);
        // Zeroed after the scan and the extra scheduler step, so tests count only the feedback
        // their own actions cause.
        haptics = 0;
        ticks = 0;
        return made;
    }
    // Looks a node up by its path below the home, with the empty string meaning the root. An
    // unknown path throws, so a mistyped name fails the test instead of dereferencing null.
    const DiskNode& node(std::string_view relative) const {
        const DiskNode& root = model->tree()->root();
        if (relative.empty()) return root;
        const DiskNode* found = root.node(root.path() + "/" + std::string(relative));
        if (!found) throw std::out_of_range(std::string(relative));
        return *found;
    }
    void toggle(std::string_view relative) { model->toggle(node(relative)); }
    std::set<std::string> marked() const {
        std::set<std::string> result;
        for (const auto& [key, value] : model->selection()) result.insert(relative(*value));
        return result;
    }
    std::set<std::string> partial() const {
        std::set<std::string> result;
        for (const auto* value : model->partial()) result.insert(relative(*value));
        return result;
    }
    // Reverses node(), except that the root comes back as "/" and not as the empty string. The
    // root needs its own case because substr would start one past the end of its path and throw.
    // With root "/h", the path "/h/Albums" is cut at 3 and gives "Albums".
    std::string relative(const DiskNode& value) const {
        const std::string root = model->tree()->root().path();
        const std::string path = value.path();
        return path == root ? std::string("/") : path.substr(root.size() + 1);
    }

    FixtureHome home;
    TestScheduler scheduler;
    int haptics = 0;
    int ticks = 0;
    // Declared last so that it is destroyed first, while the scheduler and the counters its
    // callbacks use are still alive.
    std::unique_ptr<DiskLensModel> model;
};

} // namespace

TEST(DiskLensSelection, RefusedNodesChangeNothing) {
    SelectRig rig;
    for (std::string_view path : {".Trash", ".Trash/t.bin", "", "Link", ".daziru-fixture"}) {
        EXPECT_FALSE(rig.model->isSelectable(rig.node(path))) << path;
        rig.toggle(path);
        EXPECT_TRUE(rig.model->selection().empty()) << path;
    }
    EXPECT_TRUE(rig.model->isInTrash(rig.node(".Trash/t.bin")));
    EXPECT_FALSE(rig.model->isInTrash(rig.node("Albums")));
    EXPECT_EQ(rig.haptics, 0);
    EXPECT_EQ(rig.ticks, 0);

    // Nothing under a marked folder is marked on its own.
    rig.toggle("Projects");
    // Neither of these two toggles gives feedback: the counts of 1 below come from marking
    // Projects alone.
    rig.toggle("Projects/Notes/n.txt");
    rig.toggle("Projects/Reports");
    EXPECT_EQ(rig.marked(), (std::set<std::string>{"Projects"}));
    EXPECT_EQ(rig.ticks, 1);
    EXPECT_EQ(rig.haptics, 1);
}

TEST(DiskLensSelection, TogglingKeepsMarksApartAndTracksPartialFolders) {
    SelectRig rig;
    // One toggle and the complete marks and partial folders expected after it. Steps build on each
    // other, so their order matters: unmarking r.bin in the third removes Reports from the partial
    // set, while Projects stays because n.txt is still marked.
    struct Step {
        std::string toggle;
        std::set<std::string> marked;
        std::set<std::string> partial;
    };
    for (const auto& step : std::vector<Step>{
             {"Projects/Reports/r.bin", {"Projects/Reports/r.bin"}, {"/", "Projects", "Projects/Reports"}},
             {"Projects/Notes/n.txt",
              {"Projects/Reports/r.bin", "Projects/Notes/n.txt"},
              {"/", "Projects", "Projects/Reports", "Projects/Notes"}},
             {"Projects/Reports/r.bin", {"Projects/Notes/n.txt"}, {"/", "Projects", "Projects/Notes"}},
             {"Albums/m.mp3", {"Projects/Notes/n.txt", "Albums/m.mp3"}, {"/", "Projects", "Projects/Notes", "Albums"}},
             // A folder replaces the marks beneath it.
             {"Projects", {"Projects", "Albums/m.mp3"}, {"/", "Albums"}},
             {"Albums/m.mp3", {"Projects"}, {"/"}},
             {"Projects", {}, {}},
         }) {
        rig.toggle(step.toggle);
        EXPECT_EQ(rig.marked(), step.marked) << step.toggle;
        EXPECT_EQ(rig.partial(), step.partial) << step.toggle;
    }
    // Seven steps give seven of each, so unmarking gives the same feedback as marking.
    EXPECT_EQ(rig.ticks, 7);
    EXPECT_EQ(rig.haptics, 7);
}

TEST(DiskLensSelection, SelectAllAndItsState) {
    SelectRig rig;
    auto& model = *rig.model;
    EXPECT_EQ(model.listSelectionState(), SelectionState::none);

    // A mark two levels below a row: no row covered, yet the panel holds marks.
    rig.toggle("Projects/Reports/r.bin");
    EXPECT_EQ(model.listSelectionState(), SelectionState::some);
    rig.toggle("Albums");
    // Albums is now covered as a row, but Projects is only partly marked and Sketches not at all.
    EXPECT_EQ(model.listSelectionState(), SelectionState::some);

    rig.haptics = rig.ticks = 0;
    model.selectAll(true);
    // Projects takes the place of the earlier mark on r.bin. Trash, the link and the excluded
    // folder stay unmarked, and they do not keep the state from being all.
    EXPECT_EQ(rig.marked(), (std::set<std::string>{"Projects", "Albums", "Sketches"}));
    EXPECT_EQ(rig.partial(), (std::set<std::string>{"/"}));
    EXPECT_EQ(model.listSelectionState(), SelectionState::all);
    // The whole action gives a single haptic and no tick, unlike toggle(), which gives one of
    // each.
    EXPECT_EQ(rig.haptics, 1);
    EXPECT_EQ(rig.ticks, 0);

    // Unmarking all also drops marks deeper under the rows.
    model.selectAll(false);
    rig.toggle("Projects/Notes/n.txt");
    model.selectAll(false);
    EXPECT_TRUE(model.selection().empty());
    EXPECT_TRUE(model.partial().empty());
    EXPECT_EQ(model.listSelectionState(), SelectionState::none);

    // Only the rows matching the search text take part.
    DiskLensModelTestAccess::search(model, "alb");
    model.selectAll(true);
    EXPECT_EQ(rig.marked(), (std::set<std::string>{"Albums"}));
    EXPECT_EQ(model.listSelectionState(), SelectionState::all);
    DiskLensModelTestAccess::search(model, "");
    // The mark has not changed, only the rows it is measured against: with the search cleared,
    // Projects and Sketches count again and are unmarked.
    EXPECT_EQ(model.listSelectionState(), SelectionState::some);
    model.selectAll(false);

    // A marked focus covers every row, and unmarking all leaves it in place.
    rig.toggle("Projects");
    model.zoom(rig.node("Projects"));
    EXPECT_EQ(model.listSelectionState(), SelectionState::all);
    model.selectAll(false);
    EXPECT_EQ(rig.marked(), (std::set<std::string>{"Projects"}));

    // A panel of Trash items only.
    model.zoom(rig.node(".Trash"));
    // The mark on Projects lies outside this panel and does not affect its state.
    EXPECT_EQ(model.listSelectionState(), SelectionState::none);
    model.selectAll(true);
    EXPECT_EQ(rig.marked(), (std::set<std::string>{"Projects"}));
}

TEST(DiskLensSelection, MarkedNodesAndSize) {
    SelectRig rig;
    auto& model = *rig.model;
    // Marked in a scrambled order, so the sequence expected below must come from sorting: largest
    // first, and by path for the two equally sized sketches.
    for (auto path : {"Sketches/q.jpg", "Albums", "Projects", "Sketches/p.jpg"}) rig.toggle(path);
    std::vector<std::string> order;
    for (const auto* value : model.selectedNodes()) order.push_back(rig.relative(*value));
    EXPECT_EQ(order, (std::vector<std::string>{"Projects", "Albums", "Sketches/p.jpg", "Sketches/q.jpg"}));

    // Sizes are read from the tree because allocated size depends on the file system and may
    // differ from the number of bytes written.
    const auto size = [&](std::string_view path) { return rig.node(path).allocatedSize(); };
    EXPECT_EQ(model.selectedBytes(),
              size("Projects") + size("Albums") + size("Sketches/p.jpg") + size("Sketches/q.jpg"));

    // Marking the folder replaces its files' marks: nothing is counted twice.
    rig.toggle("Sketches");
    EXPECT_EQ(model.selectedBytes(), size("Projects") + size("Albums") + size("Sketches"));

    // What an earlier removal took from a marked folder is no longer counted.
    DiskLensModelTestAccess::remove(model, rig.node("Projects/Reports/r.bin"));
    // The subtraction relies on the tree keeping the removed file and its size: node() must still
    // find r.bin, and the size of Projects must still include it.
    EXPECT_EQ(model.selectedBytes(),
              size("Projects") - size("Projects/Reports/r.bin") + size("Albums") + size("Sketches"));
}

TEST(LensSelection, MarksOverARowListWithoutAModel) {
    SelectRig rig;
    const DiskNode& root = rig.node("");
    const std::vector<const DiskNode*> rows = {&rig.node("Projects"), &rig.node("Albums"), &rig.node("Sketches")};
    auto anything = [](const DiskNode&) { return true; };
    // Compares addresses, which works because a lookup returns a reference to the node held in the
    // tree, not a copy.
    auto notAlbums = [&](const DiskNode& node) { return &node != &rig.node("Albums"); };
    auto size = [](const DiskNode& node) { return node.allocatedSize(); };

    LensSelection selection;
    selection.toggle(rig.node("Sketches/p.jpg"));
    selection.toggle(rig.node("Sketches/q.jpg"));
    // Partial folders include each ancestor up to the root, not just the direct parent.
    EXPECT_EQ(selection.partial(), (std::set<const DiskNode*>{&root, &rig.node("Sketches")}));
    EXPECT_EQ(selection.state(rows, anything), SelectionState::some); // marks beneath a row
    // Equal sizes by path; the sum over the marks.
    EXPECT_EQ(selection.nodes(size),
              (std::vector<const DiskNode*>{&rig.node("Sketches/p.jpg"), &rig.node("Sketches/q.jpg")}));
    EXPECT_EQ(selection.bytes(size), 2 * rig.node("Sketches/p.jpg").allocatedSize());

    // Select-all takes the rows the rule allows and drops the marks beneath them.
    selection.setAll(rows, true, notAlbums);
    // The two marks are Projects and Sketches: Albums is refused by the rule, and the marks on
    // both pictures give way to their folder.
    EXPECT_EQ(selection.marks().size(), 2u);
    EXPECT_TRUE(selection.contains(rig.node("Sketches")));
    EXPECT_FALSE(selection.contains(rig.node("Sketches/p.jpg")));
    EXPECT_TRUE(selection.hasMarkedAncestor(rig.node("Sketches/p.jpg")));
    // The same marks give two answers, since only rows the rule allows are counted: without Albums
    // both remaining rows are marked, with it one of three is missing.
    EXPECT_EQ(selection.state(rows, notAlbums), SelectionState::all);
    EXPECT_EQ(selection.state(rows, anything), SelectionState::some);
    selection.toggle(rig.node("Projects/Notes")); // under a mark: nothing
    EXPECT_EQ(selection.marks().size(), 2u);

    // A copy taken while two marks are held, so the inequality at the end shows that comparison
    // looks at the marks.
    const LensSelection before = selection;
    selection.setAll(rows, false, anything);
    EXPECT_TRUE(selection.isEmpty());
    EXPECT_TRUE(selection.partial().empty());
    EXPECT_NE(selection, before);
}
