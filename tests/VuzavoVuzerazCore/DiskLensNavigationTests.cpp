/*
 * Checks moving through a scanned tree: which rows a focused folder shows, which nodes can be
 * entered, and what a zoom records for its animation. NavRig writes a home with clearly different
 * sizes, and scanned() returns a model that is ready and past its reveal. A zoom changes focus and
 * layout at once and leaves a transition behind, which the scheduler clears later. Tests therefore
 * copy a layout or transition before the next step replaces it, and move the clock by hand to see
 * the clean-up.
 */
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/DiskLens/LensHooks.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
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
//   Documents/Reports/r.bin, Documents/Notes/n.txt, Documents/Empty/, Music/m.mp3, Pictures/p.jpg,
//   Tool.app/Contents/x, Link -> Music, and a volume folder "Stick".
struct NavRig {
    // The motion setting is kept outside the rig, so it is reset here and again in the destructor.
    // Otherwise a test that reduces motion could change the outcome of the next one.
    explicit NavRig(std::map<std::string, std::string> variables = {}) : home(std::move(variables)) {
        MotionTestAccess::reset();
        // The sizes fix the order of the rows: Documents holds 69000 bytes, Music 30000, Pictures
        // 12000 and Tool.app 5000.
        home.writeFile("Documents/Reports/r.bin", std::string(60000, 'r'));
        home.writeFile("Documents/Notes/n.txt", std::string(9000, 'n'));
        home.makeDir("Documents/Empty");
        home.writeFile("Music/m.mp3", std::string(30000, 'm'));
        home.writeFile("Pictures/p.jpg", std::string(12000, 'p'));
        home.writeFile("Tool.app/Contents/x", std::string(5000, 'x'));
        // The target is relative, so the link leads to the Music folder beside it.
        fs::create_symlink("Music", home / "Link");
        home.writeFile(".daziru-fixture/volumes/Stick/s.bin", std::string(7000, 's'));
    }
    ~NavRig() { MotionTestAccess::reset(); }

    // Makes a model, scans it and returns it ready. With no volume name, or one that matches
    // nothing, the volume chosen at construction stays. The model keeps pointers into the rig, so
    // it must not outlive it.
    std::unique_ptr<DiskLensModel> scanned(std::string_view volume = {}) {
        LensServices services = LensHooks::parse(LaunchHooks::read()).services(); // as the frame reads them
        services.scheduler = &scheduler;
        services.fullDiskAccess = [] { return true; };
        services.speak = [](const std::string&, const std::string&, bool, std::optional<int>) {};
        services.alignmentFeedback = [this] { ++haptics; };
        services.tick = [] {};
        services.impact = [] {};
        services.whoosh = [this] { ++whooshes; };
        auto model = std::make_unique<DiskLensModel>(LensEnvironment::make(), std::move(services));
        for (const auto& entry : model->volumes()) {
            if (entry.name == volume) model->choose(entry);
        }
        model->startScan();
        EXPECT_TRUE(scheduler.drainUntil([&] { return model->phase() != LensPhase::scanning; }, 20));
        EXPECT_EQ(model->phase(), LensPhase::ready);
        // The reveal lasts 0.86 s, so one second clears it.
        scheduler.advance(1); // past the reveal
        // Choosing a volume gives haptic feedback too. Starting from zero lets a test count just
        // its own zooms.
        haptics = 0;
        return model;
    }
    // Looks a node up by its path below the home. It needs a model with a tree, and throws for a
    // path the scan did not find.
    const DiskNode& node(const DiskLensModel& model, std::string_view relative) const {
        const DiskNode* found = model.tree()->root().node(home.str() + "/" + std::string(relative));
        if (!found) throw std::out_of_range(std::string(relative));
        return *found;
    }
    std::vector<std::string> focusLines() const { return log.linesStartingWith("lens: focus"); }

    FixtureHome home;
    TestScheduler scheduler;
    daziru::platform::LogCapture log;
    int haptics = 0;
    int whooshes = 0;
};

std::vector<std::string> names(const std::vector<const DiskNode*>& nodes) {
    std::vector<std::string> result;
    for (const auto* node : nodes) result.emplace_back(node->name());
    return result;
}

// Finds a node's arc through the layout's index. Both lookups throw, so a node without a segment
// in this chart fails the test instead of reading a wrong arc.
const LensArc& arcOf(const LensLayout& layout, const DiskNode& node) {
    return layout.arcs.at(static_cast<std::size_t>(layout.indexByNode.at(&node)));
}

} // namespace

TEST(DiskLensNavigation, RowsFilterTheFocusedFolder) {
    NavRig rig;
    {
        // A model that was never scanned has no focus, and asking for its rows must give an empty
        // list.
        LensServices services;
        services.scheduler = &rig.scheduler;
        DiskLensModel idle(LensEnvironment::make(), services);
        EXPECT_TRUE(idle.rows().empty()); // no scan, no focus
    }
    auto model = rig.scanned();
    // Largest first; the excluded fixture folder never shows.
    const std::vector<std::string> all{"Documents", "Music", "Pictures", "Tool.app", "Link"};
    EXPECT_EQ(names(model->rows()), all);

    struct Case {
        std::string query;
        std::vector<std::string> rows;
    };
    // The query is trimmed, ignores case and matches anywhere in the name: "u" finds Documents,
    // Music and Pictures but not Tool.app or Link. A query of blanks alone filters nothing.
    // "daziru" finds nothing although the fixture folder's name contains it.
    for (const auto& c : std::vector<Case>{{" \t ", all},
                                           {"DOC", {"Documents"}},
                                           {"\tmus ", {"Music"}},
                                           {"u", {"Documents", "Music", "Pictures"}},
                                           {"daziru", {}},
                                           {"zzz", {}}}) {
        DiskLensModelTestAccess::search(*model, c.query);
        EXPECT_EQ(names(model->rows()), c.rows) << '"' << c.query << '"';
    }

    DiskLensModelTestAccess::search(*model, "");
    // The removal is noted in the model without a new scan, so the rows must leave out a node the
    // tree still holds.
    DiskLensModelTestAccess::remove(*model, rig.node(*model, "Pictures"));
    EXPECT_EQ(names(model->rows()), (std::vector<std::string>{"Documents", "Music", "Tool.app", "Link"}));
}

TEST(DiskLensNavigation, WhatCanBeEntered) {
    NavRig rig;
    auto model = rig.scanned();
    struct Case {
        std::string path;
        bool enters;
    };
    // Only a folder with something in it can be entered. An application bundle counts as one item
    // although it is a folder on disk, and a link is not followed even when it leads to a folder.
    for (const auto& c : std::vector<Case>{{"Documents", true},
                                           {"Documents/Reports", true},
                                           {"Tool.app", false},
                                           {"Music/m.mp3", false},
                                           {"Link", false},
                                           {"Documents/Empty", false}}) {
        EXPECT_EQ(model->canEnter(rig.node(*model, c.path)), c.enters) << c.path;
    }
    // A folder whose only child was removed is empty now.
    DiskLensModelTestAccess::remove(*model, rig.node(*model, "Music/m.mp3"));
    EXPECT_FALSE(model->canEnter(rig.node(*model, "Music")));
}

TEST(DiskLensNavigation, NamesColoursAndIcons) {
    NavRig rig;
    auto model = rig.scanned();
    const DiskNode& root = model->tree()->root();
    // The root shows the volume's name and not that of its folder on disk. For Stick, further
    // down, the same rule gives "Stick".
    EXPECT_EQ(model->name(root), "Home");
    EXPECT_EQ(model->name(rig.node(*model, "Documents")), "Documents");

    const DiskNode& documents = rig.node(*model, "Documents");
    EXPECT_FALSE(model->color(root)); // the focus is the hole, not a segment
    ASSERT_TRUE(model->color(documents));
    EXPECT_EQ(*model->color(documents), arcOf(*model->layout(), documents).color);

    EXPECT_EQ(model->icon(root), (LensIcon{"user-home", "folder"}));
    EXPECT_EQ(model->icon(documents).name, "folder");
    EXPECT_EQ(model->icon(rig.node(*model, "Tool.app")).name, "package-x-generic");
    const LensIcon& song = model->icon(rig.node(*model, "Music/m.mp3"));
    EXPECT_EQ(song.generic, "audio-x-generic");
    // Compares addresses, not values: a second request must return the very same stored icon.
    EXPECT_EQ(&model->icon(rig.node(*model, "Music/m.mp3")), &song); // kept, not looked up again

    // A second model on the same rig. The first stays alive beside it and shares its scheduler.
    auto stick = rig.scanned("Stick");
    EXPECT_EQ(stick->name(stick->tree()->root()), "Stick");
}

TEST(DiskLensNavigation, ZoomInAndBackOut) {
    NavRig rig;
    auto model = rig.scanned();
    const DiskNode& root = model->tree()->root();
    const DiskNode& documents = rig.node(*model, "Documents");
    // Copies, because the zoom below replaces the model's layout and a reference would then show
    // the new chart.
    const LensLayout rootLayout = *model->layout();
    const LensArc segment = arcOf(rootLayout, documents);
    // Sets a query so that the check after the zoom can show that entering a folder clears it.
    DiskLensModelTestAccess::search(*model, "doc");

    model->zoom(documents);
    EXPECT_EQ(model->focus(), &documents);
    ASSERT_TRUE(model->layout());
    EXPECT_EQ(model->layout()->focus, &documents);
    EXPECT_EQ(model->search(), "");
    ASSERT_TRUE(model->transition());
    const LensTransition in = *model->transition();
    // Going in, outer is the chart being left and inner the new one. Start, end and tint are those
    // of the segment the folder had in the outer chart, which is the place the new chart grows
    // from.
    EXPECT_EQ(in.outer, rootLayout);
    EXPECT_EQ(in.inner, *model->layout());
    EXPECT_DOUBLE_EQ(in.start, segment.start);
    EXPECT_DOUBLE_EQ(in.end, segment.end);
    EXPECT_EQ(in.depth, 1);
    EXPECT_EQ(in.tint, segment.color);
    EXPECT_TRUE(in.zoomsIn);
    EXPECT_FALSE(in.fades);
    EXPECT_EQ(in.began, rig.scheduler.now());
    EXPECT_DOUBLE_EQ(in.duration, 0.6);
    EXPECT_EQ(rig.focusLines(), (std::vector<std::string>{"lens: focus " + documents.path() + ", " +
                                                          std::to_string(model->layout()->arcs.size()) + " segments"}));
    EXPECT_EQ(rig.whooshes, 1);
    EXPECT_EQ(rig.haptics, 1);

    // Cleared 0.64 s after it began.
    rig.scheduler.advance(0.63);
    EXPECT_TRUE(model->transition());
    rig.scheduler.advance(0.02);
    EXPECT_FALSE(model->transition());

    // One level deeper, then straight back to the root: the segment is measured in the root's chart.
    const DiskNode& reports = rig.node(*model, "Documents/Reports");
    model->zoom(reports);
    const LensLayout reportsLayout = *model->layout();
    // Jumps two levels at once, from Reports to the root, without stopping at Documents.
    model->zoom(root);
    ASSERT_TRUE(model->transition());
    const LensTransition out = *model->transition();
    EXPECT_FALSE(out.zoomsIn);
    EXPECT_FALSE(out.fades);
    // Outer is the wider chart in both directions, so on the way out it is the chart being entered
    // and inner the one being left.
    EXPECT_EQ(out.outer, rootLayout);
    EXPECT_EQ(out.inner, reportsLayout);
    const LensArc deep = arcOf(rootLayout, reports);
    EXPECT_DOUBLE_EQ(out.start, deep.start);
    EXPECT_DOUBLE_EQ(out.end, deep.end);
    // Reports lies two levels below the root, so its segment is in the second ring.
    EXPECT_EQ(out.depth, 2);
    EXPECT_EQ(out.tint, deep.color);
    EXPECT_EQ(model->focus(), &root);
    // One whoosh for each zoom so far: into Documents, into Reports and back to the root.
    EXPECT_EQ(rig.whooshes, 3);
}

TEST(DiskLensNavigation, ZoomsThatChangeNothingAndJumps) {
    NavRig rig;
    auto model = rig.scanned();
    const auto* root = model->focus();
    // None of these can be entered. Such a zoom must leave no trace: no transition, no log line,
    // no sound and no haptic.
    for (const char* path : {"Music/m.mp3", "Documents/Empty", "Tool.app", "Link"}) {
        model->zoom(rig.node(*model, path));
        EXPECT_EQ(model->focus(), root) << path;
    }
    model->zoom(*root); // the focus itself
    EXPECT_FALSE(model->transition());
    EXPECT_TRUE(rig.focusLines().empty());
    EXPECT_EQ(rig.whooshes, 0);
    EXPECT_EQ(rig.haptics, 0);

    // Between sibling branches the chart cross-fades whatever the motion setting.
    model->zoom(rig.node(*model, "Documents"));
    // Neither folder contains the other, so there is no segment to grow from. The transition takes
    // the full circle from 0 to 1 at depth 1 with the default tint, and fades.
    model->zoom(rig.node(*model, "Music"));
    ASSERT_TRUE(model->transition());
    const auto& jump = *model->transition();
    EXPECT_EQ(std::tuple(jump.start, jump.end, jump.depth, jump.zoomsIn, jump.fades),
              std::tuple(0.0, 1.0, 1, true, true));
    EXPECT_EQ(jump.tint, DiskLensModel::defaultTint);
}

TEST(DiskLensNavigation, ReducedMotionFadesBothWays) {
    NavRig rig(std::map<std::string, std::string>{{"DAZIRU_REDUCE_MOTION", "1"}});
    auto model = rig.scanned();
    model->zoom(rig.node(*model, "Documents"));
    ASSERT_TRUE(model->transition());
    EXPECT_TRUE(model->transition()->zoomsIn);
    EXPECT_TRUE(model->transition()->fades);
    // Started while the first transition is still running, which the new one replaces. Reduced
    // motion keeps the direction and changes just the way it is shown.
    model->zoom(model->tree()->root());
    ASSERT_TRUE(model->transition());
    EXPECT_FALSE(model->transition()->zoomsIn);
    EXPECT_TRUE(model->transition()->fades);
}

TEST(DiskLensNavigation, ZoomDurationFromTheEnvironment) {
    struct Case {
        std::optional<std::string> text;
        double seconds;
    };
    // Blanks around the number are trimmed and zero is allowed. Text that is not a number,
    // negative values and infinity fall back to 0.6, and large values are capped at 60.
    for (const auto& c : std::vector<Case>{{std::nullopt, 0.6},
                                           {"2", 2},
                                           {" 0.25 ", 0.25},
                                           {"0", 0},
                                           {"slow", 0.6},
                                           {"-1", 0.6},
                                           {"inf", 0.6},
                                           {"3600", 60}}) {
        EXPECT_DOUBLE_EQ(LensHooks::zoomDuration(c.text), c.seconds) << c.text.value_or("(none)");
    }

    NavRig rig(std::map<std::string, std::string>{{"DAZIRU_LENS_ZOOM_SECONDS", "2"}});
    auto model = rig.scanned();
    model->zoom(rig.node(*model, "Documents"));
    ASSERT_TRUE(model->transition());
    EXPECT_DOUBLE_EQ(model->transition()->duration, 2);
    // The same 0.04 s is added to a duration set from outside: 2.03 s is before 2.04 s, and 2.05 s
    // after it.
    rig.scheduler.advance(2.03);
    EXPECT_TRUE(model->transition());
    rig.scheduler.advance(0.02);
    EXPECT_FALSE(model->transition());
}

TEST(DiskLensNavigation, AnEarlierCleanUpLeavesALaterZoomAlone) {
    NavRig rig;
    auto model = rig.scanned();
    model->zoom(rig.node(*model, "Documents"));
    rig.scheduler.advance(0.1);
    model->zoom(rig.node(*model, "Documents/Reports"));
    const double began = rig.scheduler.now();
    // The first zoom's clean-up is due at 0.64 s and the second's at 0.1 + 0.64 = 0.74 s. The
    // clock now stands at 0.7 s, so the first has run and must have left the newer transition
    // alone.
    rig.scheduler.advance(0.6); // past the first zoom's clean-up
    ASSERT_TRUE(model->transition());
    EXPECT_EQ(model->transition()->began, began);
    // The clock reaches 0.75 s, just past the second clean-up.
    rig.scheduler.advance(0.05);
    EXPECT_FALSE(model->transition());

    // A new scan drops a running transition.
    model->zoom(rig.node(*model, "Documents"));
    ASSERT_TRUE(model->transition());
    model->startScan();
    EXPECT_FALSE(model->transition());
    // The new scan is of no further interest, so it is stopped before the test ends.
    model->stopScan();
}
