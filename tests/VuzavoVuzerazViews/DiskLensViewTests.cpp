/*
 * Drives the disk lens widgets over a real model of a small home written to disk, and checks their
 * geometry, hover, zoom, sheets, list rows, accessibility and repainting. A rig owns the home, a
 * scheduler and the model; a test scans through it, puts widgets on the model, and then changes
 * the model or moves the pointer and reads both sides. Time passes only when a test advances the
 * scheduler, so zooms can be looked at halfway or finished at will. Some tests also save pictures
 * of the widgets, which are written but not compared with anything. Nodes can be looked up only
 * after a scan.
 */
#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/DiskLens/Views/DiskLensView.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensConfirmSheet.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensEmptyTrashSheet.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensFolderList.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensFolderPanel.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensPainter.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensResultSheet.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensSidePanel.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensSunburst.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensTooltip.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensVolumeList.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/Views/BackdropView.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/FrameTicker.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetLayer.h"
#include "VuzavoVuzeraz/Shell/Views/StripCue.h"
#include "VuzavoVuzeraz/Shell/Views/ThemeIcons.h"
#include "VuzavoVuzeraz/Testing/DiskLensTestAccess.h"
#include "VuzavoVuzeraz/Testing/TestAccess.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"
#include "tests/VuzavoVuzerazViews/ScratchIconTheme.h"
#include "tests/VuzavoVuzerazViews/Settle.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::test;
using daziru::clutter::DiskNode;

namespace {

// A scanned fixture home with a few folders, files and a Trash entry.
struct LensRig {
    // Fills the home first and builds the model last, without scanning, so a test can look at the
    // idle screen or add more files before it calls scan(). The sizes differ on purpose of the
    // layout: Films holds 260000 bytes in three files, while Documents holds 80000 in two and
    // Music 70000 in one.
    LensRig() {
        // Done here and again in the destructor, because the motion state is reached without any
        // object and would otherwise carry over from one test to the next.
        MotionTestAccess::reset();
        home.writeFile("Films/Clips/a.mov", std::string(90000, 'a'));
        home.writeFile("Films/Clips/b.mov", std::string(50000, 'b'));
        home.writeFile("Films/long.mov", std::string(120000, 'l'));
        home.writeFile("Documents/Reports/r.pdf", std::string(60000, 'r'));
        home.writeFile("Documents/notes.txt", std::string(20000, 'n'));
        home.writeFile("Music/m.mp3", std::string(70000, 'm'));
        home.writeFile("Pictures/p.jpg", std::string(40000, 'p'));
        home.writeFile(".Trash/old.bin", std::string(8000, 'o'));
        home.writeFile(".daziru-fixture/volumes/Stick/s.bin", std::string(7000, 's'));
        home.writeFile("Apps/Tool.app/Contents/tool", std::string(30000, 't'));
        // The link leads to a folder that is itself in the home. The badge test expects it to show
        // as a link that can't be selected, beside the real Films.
        std::filesystem::create_directory_symlink(home.path() / "Films", home.path() / "Shortcut");
        // Marks Music as cloud-only and Pictures as unreadable by name; the badge test relies on
        // both names when it expects lens.cloud and lens.noAccess.
        home.writeFile(".daziru-fixture/lens.json", R"({"cloudOnly": ["Music"], "unreadable": ["Pictures"]})");
        LensServices services = DiskLensModelTestAccess::quietServices(scheduler);
        model = std::make_unique<DiskLensModel>(LensEnvironment::make(), std::move(services));
    }
    ~LensRig() { MotionTestAccess::reset(); }
    // Runs a scan to its end on the test's scheduler, then lets one more second pass. It returns
    // void because ASSERT_TRUE needs that; a failed assertion leaves only this method, so the
    // calling test is marked failed but goes on.
    void scan() {
        model->startScan();
        ASSERT_TRUE(scheduler.drainUntil([&] { return model->phase() != LensPhase::scanning; }, 20));
        scheduler.advance(1);
    }
    // The path must name a node of the scanned tree, since the result of the lookup is
    // dereferenced unchecked. It hands back a reference to the model's own node, which is why
    // tests can compare addresses with model.focus() or model.hoveredRow().
    const DiskNode& node(std::string_view path) const { return *model->node(path); }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // model goes before the scheduler its services were made with, and before the home folder it
    // scanned.
    FixtureHome home;
    TestScheduler scheduler;
    std::unique_ptr<DiskLensModel> model;
};

// Renders a widget at rest into a PNG named after the test's step, in a folder reached from the
// test binary's own. It checks that the folder and the file could be written, not what the picture
// shows.
void save(QWidget& widget, const QString& name) {
    // Only the whole screen has transitions of its own to finish here; for a bare chart or list
    // the cast gives null, so a chart caught in the middle of a zoom is saved that way.
    if (auto* screen = qobject_cast<DiskLensView*>(&widget)) screen->finishTransitions();
    // Sheets fade in on Qt's animation clock: show them at rest.
    finishLayerTransitions(&widget);
    // Widgets given to deleteLater() stay alive until this event is delivered, and a plain
    // processEvents() call doesn't do that. Sending it now keeps a sheet that was already dropped
    // out of the picture.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review/lens");
    ASSERT_TRUE(QDir().mkpath(folder));
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and rendering with DrawChildren alone leaves out the
    // widget's background, so whatever the widget doesn't paint keeps this colour.
    image.fill(paint::colour(Theme::night));
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    ASSERT_TRUE(image.save(QDir(folder).absoluteFilePath(name + QStringLiteral(".png"))));
}

} // namespace

TEST(LensSunburstGeometry, RadiusRingsFractionsAndTips) {
    LensRig rig;
    rig.scan();
    LensSunburst chart(*rig.model);
    chart.resize(100, 100);
    // Half the side is 50, yet the radius is 60: at this size the chart is larger than its widget
    // rather than shrunk to fit.
    EXPECT_EQ(chart.radius(), 60);
    EXPECT_EQ(chart.centre(), QPointF(50, 50));
    chart.resize(800, 600);
    // Ring i runs from radii[i] up to, but not including, radii[i + 1]. A point exactly at
    // radii[2] is therefore in ring 2, and radii[6] is already outside the chart.
    const auto knots = chart.geometry().radii;
    const QPointF c = chart.centre();
    // A ring boundary belongs to the outer ring; the outer radius hits nothing.
    EXPECT_EQ(chart.arcIndex(c - QPointF(0, knots[2])).first, 2);
    EXPECT_FALSE(chart.arcIndex(c - QPointF(0, knots[6])).first);
    EXPECT_EQ(chart.arcIndex(c).first, 0);
    // Fractions of the turn start straight up and grow clockwise: directly above the centre is 0,
    // and a hair to the left of that is almost a whole turn, about 0.9998.
    EXPECT_EQ(LensPainter::fraction(c - QPointF(0, 10), c), 0);
    EXPECT_GT(LensPainter::fraction(c + QPointF(-0.01, -10), c), 0.99);
    // Tooltip placement.
    EXPECT_EQ(LensTooltip::origin({100, 100}, {800, 600}), QPointF(116, 24));
    // The numbers fit a box of 250 by 60 set 16 away from the pointer. On the right it would end
    // at 700 + 16 + 250 = 966, past 800, so it goes left: 700 - 16 - 250 = 434.
    EXPECT_EQ(LensTooltip::origin({700, 500}, {800, 600}), QPointF(434, 516));
    // Above the pointer the box would start at 10 - 16 - 60 = -66, so it goes below, at 10 + 16 =
    // 26.
    EXPECT_EQ(LensTooltip::origin({10, 10}, {800, 600}), QPointF(26, 26));
    // Below the pointer the box would end at 590 + 16 + 60 = 666, past 600, so it goes above: 590
    // - 16 - 60 = 514.
    EXPECT_EQ(LensTooltip::origin({790, 590}, {800, 600}), QPointF(524, 514));
    // Zooms: a cubic ease, and a zero duration shows the end at once.
    EXPECT_EQ(LensPainter::zoomProgress(0.3, 0.6), 0.5);
    EXPECT_EQ(LensPainter::zoomProgress(0.0, 0.0), 1);
    // A narrow arc is never labelled; a label box must fit in the band.
    const LensGeometry g(200, 1);
    EXPECT_TRUE(LensPainter::labelCenter({0, 0}, g, 0.45, 0.55, {30, 12}));
    EXPECT_FALSE(LensPainter::labelCenter({0, 0}, g, 0.1, 0.12, {60, 12}));
    // At the outer radius of 80 this slice is only about 0.005 pixels long (0.00001 of a turn),
    // and it yields an empty path instead of a sliver.
    EXPECT_TRUE(LensPainter::band({0, 0}, 0.1, 0.10001, 50, 80).isEmpty());
}

TEST(LensSunburstGeometry, HoverClickAndPretendPointer) {
    LensRig rig;
    rig.scan();
    auto& model = *rig.model;
    LensSunburst chart(model);
    chart.resize(800, 600);
    const auto& layout = *model.layout();
    // Arcs are found through the node's address, so the node has to come from the same tree the
    // layout was made from.
    const int films = layout.indexByNode.at(&rig.node("Films"));
    const LensArc& arc = layout.arcs[static_cast<std::size_t>(films)];
    const auto knots = chart.geometry().radii;
    // Arc ends are fractions of a turn counted from the top, while cosine and sine count from the
    // right, hence the quarter turn taken off. Fraction 0 becomes -90 degrees, which gives (0,
    // -r): straight up, as y grows downwards.
    const double angle = (arc.start + arc.end) / 2 * 2 * M_PI - M_PI / 2;
    // Halfway through ring 1, where the direct children of the focused folder lie, and well clear
    // of both boundaries.
    const double r = (knots[1] + knots[2]) / 2;
    const QPointF at = chart.centre() + QPointF(r * std::cos(angle), r * std::sin(angle));
    chart.pointerMoved(at);
    ASSERT_TRUE(model.hover());
    EXPECT_EQ(model.hover()->arc, films);
    EXPECT_EQ(model.hoveredRow(), &rig.node("Films"));
    ASSERT_TRUE(chart.tooltip());
    EXPECT_EQ(chart.tooltip()->title, QStringLiteral("Films"));
    model.toggle(rig.node("Films"));
    // Only Films was toggled, yet the arc of the folder inside it counts as selected too: a
    // selection covers what lies below it.
    EXPECT_TRUE(chart.selectedArcs(layout).contains(layout.indexByNode.at(&rig.node("Films/Clips"))));
    save(chart, QStringLiteral("chart-hover-selection"));
    chart.pointerMoved(chart.centre()); // ring 0 clears the chart's hover
    EXPECT_FALSE(model.hover());
    chart.clicked(at);
    // The focus changes with the click itself, while the picture follows: the chart still moves
    // 0.3 seconds later and has come to rest after 1.3.
    EXPECT_EQ(model.focus(), &rig.node("Films"));
    rig.scheduler.advance(0.3); // mid-zoom
    EXPECT_TRUE(chart.animating());
    save(chart, QStringLiteral("chart-zoom-mid"));
    rig.scheduler.advance(1);
    EXPECT_FALSE(chart.animating());
}

TEST(DiskLensScreen, PhasesSheetsAndPanels) {
    LensRig rig;
    auto& model = *rig.model;
    DiskLensView view(model);
    view.resize(1180, 740);
    view.show();
    save(view, QStringLiteral("screen-idle"));
    EXPECT_FALSE(view.rescanButton()->isVisible());
    EXPECT_TRUE(view.crumbs().empty());
    model.setPickerOpen(true);
    EXPECT_TRUE(view.picker()->isVisible());
    save(view, QStringLiteral("screen-picker"));
    model.setPickerOpen(false);
    rig.scan();
    EXPECT_TRUE(view.rescanButton()->isVisible());
    ASSERT_EQ(view.crumbs().size(), 1U);
    model.zoom(rig.node("Films"));
    rig.scheduler.advance(1);
    EXPECT_EQ(view.crumbs().size(), 2U);
    model.toggle(rig.node("Films/long.mov"));
    // Fetched once and used again after later zooms and sheets, so the side panel has to keep this
    // same panel object throughout.
    auto* folder = view.sidePanel()->folderPanel();
    EXPECT_TRUE(folder->revealButton()->isEnabled());
    save(view, QStringLiteral("screen-ready"));
    model.requestRemoval();
    ASSERT_TRUE(view.confirmSheet());
    // One item is marked, so this is the height that LensConfirmSheet::listHeight(1) gives.
    EXPECT_EQ(view.confirmSheet()->shownListHeight(), 43);
    save(view, QStringLiteral("sheet-confirm"));
    model.confirm();
    // The removal runs as work on the scheduler, so the result has to be waited for; settling
    // afterwards lets the view bring up its sheet.
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model.result().has_value(); }, 20));
    rig.scheduler.settle();
    ASSERT_TRUE(view.resultSheet());
    save(view, QStringLiteral("sheet-result"));
    model.dismissResult();
    // A Trash focus offers emptying it, with the permanent notice.
    model.zoom(model.tree()->root());
    rig.scheduler.advance(1);
    model.zoom(rig.node(".Trash"));
    rig.scheduler.advance(1);
    EXPECT_TRUE(folder->emptiesTrash());
    EXPECT_EQ(folder->mainButton()->titleKey(), QStringLiteral("lens.emptyTrash"));
    EXPECT_TRUE(folder->showsPermanentNotice());
    model.requestEmptyTrash();
    // Unlike the removal's confirm sheet, which is there right after the request, this one needs
    // scheduled work to finish before there is anything to confirm.
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model.trashConfirm().has_value(); }, 20));
    rig.scheduler.settle();
    ASSERT_TRUE(view.emptyTrashSheet());
    save(view, QStringLiteral("sheet-empty-trash"));
}

// A lived-in home: large files beside tiny hidden folders (a Trash item with its note, a menu
// entry, an icon, a script). Once its transitions are over, the chart paints nothing through two
// seconds of the window's frames after a scan, nor after a removal, whose result sheet turns its
// Done button's light over the chart's centre for as long as it shows.
TEST(DiskLensScreen, ChartPaintsNothingAtRestAfterAScanAndAfterARemoval) {
    LensRig rig;
    // Declared after the rig and before the view, so it covers the view's whole life and ends
    // before the scheduler it refers to.
    MainSchedulerOverride main(rig.scheduler);
    rig.home.writeFile("Movies/holiday.mp4", std::string(400000, 'v'));
    // A Trash item is a pair: the file under files and, under info, a note with the same name plus
    // .trashinfo.
    rig.home.writeFile(".local/share/Trash/files/draft.txt", "an old draft\n");
    rig.home.writeFile(".local/share/Trash/info/draft.txt.trashinfo",
                       "[Trash Info]\nPath=/home/sam/draft.txt\nDeletionDate=2026-11-02T10:15:00\n");
    rig.home.writeFile(".local/share/applications/notes.desktop", "[Desktop Entry]\nType=Application\nName=Notes\n");
    rig.home.writeFile(".local/share/icons/hicolor/48x48/apps/notes.png", std::string(300, 'i'));
    rig.home.writeFile(".local/bin/backup", "#!/bin/sh\n");
    auto& model = *rig.model;
    DiskLensView view(model);
    view.resize(1180, 740);
    view.show();
    // The backdrop's slow drift shows through the chart by design: held still, so that only what
    // the chart draws and what lies over it count.
    view.findChild<BackdropView*>()->hide();
    auto* chart = view.findChild<LensSunburst*>();
    ASSERT_TRUE(chart);
    // Counts the paint events that reach the watched widget. Returning false lets them through, so
    // the chart still paints as usual while it is counted.
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++count;
            return false;
        }
    };
    // Brings the view to rest, then counts the chart's paints over two seconds of frames. The
    // filter goes on only after pending paints have settled, or the last ones of a transition
    // would be counted as paints at rest.
    auto paintsAtRest = [&] {
        rig.scheduler.advance(1);
        view.finishTransitions();
        EXPECT_TRUE(settlePaints(&view, {chart}));
        EXPECT_FALSE(chart->animating());
        Paints paints;
        chart->installEventFilter(&paints);
        FrameDriver& driver = FrameDriver::of(&view);
        for (int frame = 0; frame < 2 * 15; ++frame) { // two seconds at the calm rate
            rig.scheduler.advance(1.0 / 15);
            // The order matters: the clock moves, the frame acts on the new time, and the event
            // loop then delivers the paints that were asked for. Without the last step, update()
            // calls would stay queued and the count could be 0 for the wrong reason.
            driver.runFrame();
            QCoreApplication::processEvents();
        }
        chart->removeEventFilter(&paints);
        return paints.count;
    };
    rig.scan();
    EXPECT_EQ(paintsAtRest(), 0);
    model.toggle(rig.node("Films"));
    model.requestRemoval();
    model.confirm();
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model.result().has_value(); }, 20));
    rig.scheduler.settle();
    ASSERT_TRUE(view.resultSheet());
    EXPECT_EQ(paintsAtRest(), 0);
}

// The folder list draws its icons from what it drew first: through two seconds of frames in which
// every row repaints (as under the pointer or a light passing over it), the icon theme is asked
// nothing, though every name is one it lacks (the costliest answer: a walk through all its folders).
TEST(DiskLensScreen, FolderListRepaintsWithoutAskingTheIconTheme) {
    ScratchIconTheme theme(QStringLiteral("lens-list-rest"));
    LensRig rig;
    rig.scan();
    LensFolderList list(*rig.model);
    list.resize(396, 600);
    // The counter is shared by the whole process, so only differences between two readings mean
    // anything.
    const int start = ThemeIcons::lookups();
    list.show();
    QCoreApplication::processEvents();
    // repaint() paints at once, where update() would merge several requests into one later paint.
    // The rows are drawn on the viewport, so that is what has to be repainted.
    list.viewport()->repaint();
    ASSERT_GT(ThemeIcons::lookups(), start) << "the first paint looks the icons up";
    const int looked = ThemeIcons::lookups();
    for (int frame = 0; frame < 2 * 15; ++frame) {
        rig.scheduler.advance(1.0 / 15);
        list.viewport()->repaint();
    }
    EXPECT_EQ(ThemeIcons::lookups() - looked, 0);
}

TEST(DiskLensScreen, ListHeightsOrderAndBars) {
    EXPECT_EQ(LensConfirmSheet::listHeight(1), 43);
    // Seven rows at the 43 of a single row would take 301, so the height isn't simply the row
    // count times 43.
    EXPECT_EQ(LensConfirmSheet::listHeight(7), 260);
    EXPECT_EQ(LensResultSheet::listHeight(6), 165);
    auto kept = LensResultSheet::keptOrder(
        {{"/h/b", LensKeptReason::failed}, {"/h/A", LensKeptReason::system}, {"/h/a", LensKeptReason::missing}});
    EXPECT_EQ(kept[0].url, "/h/A");
    EXPECT_EQ(kept[1].url, "/h/a");
    EXPECT_EQ(kept[2].url, "/h/b");
    // A move that failed says why on the result sheet.
    struct Said {
        LensKeptReason reason;
        const char* words;
    };
    for (const Said& said :
         {Said{LensKeptReason::permission, "No permission"}, Said{LensKeptReason::diskFull, "The disk is full"},
          Said{LensKeptReason::readOnly, "The drive is read-only"},
          Said{LensKeptReason::noTrash, "No Trash on this drive"},
          Said{LensKeptReason::trashFull, "Trash full: empty it first"},
          Said{LensKeptReason::changed, "It has changed since the scan"}, Said{LensKeptReason::failed, "Failed"}})
        EXPECT_EQ(text(LensFormat::reason(said.reason).title), QString::fromLatin1(said.words)) << said.words;
    LensVolume volume{LensVolume::Kind::external, "Disk", "/mnt/d", 100, 150};
    // With 150 free of 100 in total the plain sum would be (100 - 150) / 100 = -0.5; the fraction
    // stops at 0. With 25 free it is 0.75.
    EXPECT_EQ(LensFormat::usedFraction(volume), 0.0);
    volume.free = 25;
    EXPECT_EQ(LensFormat::usedFraction(volume), 0.75);
    volume.total = 0;
    // A total of 0 can't be divided by, so there is no fraction at all, though the capacity text
    // is still given.
    EXPECT_FALSE(LensFormat::usedFraction(volume));
    EXPECT_TRUE(LensFormat::capacity(volume));
}

// A folder list with more rows than it has room for fades under a chevron at the end rows lie
// beyond: drawn with the cue and without, its foot differs, and scrolled to the end, its top.
TEST(DiskLensScreen, AFolderListLongerThanItsRoomSaysSoAtTheEnd) {
    LensRig rig;
    rig.scan();
    LensFolderList list(*rig.model);
    list.resize(396, 180);
    list.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = list.verticalScrollBar();
    // The rest of the test means nothing unless the rows overflow 180 pixels, so it stops here if
    // they fit.
    ASSERT_GT(bar->maximum(), 0) << list.rows().size() << " rows fit";
    StripCue* cue = list.cue();
    ASSERT_NE(cue, nullptr);
    // Draws the list with the cue hidden and with it shown, and counts the pixels that clearly
    // differ within a 17-pixel strip at the foot or the top. Both pictures hold the same rows, so
    // a difference comes from the cue alone.
    auto changed = [&](bool foot) {
        auto look = [&] {
            QImage image(list.size(), QImage::Format_RGB32);
            image.fill(paint::colour(Theme::night));
            list.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        cue->hide();
        const QImage plain = look();
        cue->show();
        const QImage cued = look();
        int count = 0;
        // For a height of 180 the foot strip covers rows 163 to 179, and the top strip rows 0 to
        // 16.
        const int top = foot ? list.height() - 17 : 0;
        for (int y = top; y < top + 17; ++y)
            for (int x = 0; x < list.width(); ++x)
                count += std::abs(qGray(cued.pixel(x, y)) - qGray(plain.pixel(x, y))) > 60 ? 1 : 0;
        return count;
    };
    // The first flag stands for rows hidden above, the second for rows hidden below; scrolling to
    // the end swaps them.
    EXPECT_EQ(cue->edges(), (StripCue::Edges{false, true}));
    EXPECT_GT(changed(true), 6);
    EXPECT_EQ(changed(false), 0);
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(cue->edges(), (StripCue::Edges{true, false}));
    EXPECT_GT(changed(false), 6);
    EXPECT_EQ(changed(true), 0);
}

TEST(DiskLensScreen, FolderRowsBadgesPackagesAndAccessibleText) {
    LensRig rig;
    rig.scan();
    auto& model = *rig.model;
    LensFolderList list(model);
    list.resize(396, 520);
    list.show();
    // Joins a row's badge keys with spaces, so one comparison checks which badges there are and in
    // what order.
    auto keys = [&](std::string_view path) {
        QStringList result;
        for (const auto& badge : list.badges(rig.node(path))) result.push_back(badge.key);
        return result.join(QLatin1Char(' '));
    };
    struct Case {
        std::string_view path;
        QString badges;
    };
    for (const Case& c : std::vector<Case>{{".Trash", QStringLiteral("lens.inTrash")},
                                           {".Trash/old.bin", QString()}, // inside the Trash: no badge of its own
                                           // A folder the removal refuses is locked with why.
                                           {"Music", QStringLiteral("lens.cloud lens.refusedProtected")},
                                           {"Pictures", QStringLiteral("lens.noAccess lens.refusedProtected")},
                                           {"Documents", QStringLiteral("lens.refusedProtected")},
                                           {"Documents/notes.txt", QString()},
                                           {"Apps/Tool.app", QStringLiteral("lens.package")},
                                           {"Shortcut", QStringLiteral("lens.link")},
                                           {"Films", QString()}}) {
        EXPECT_EQ(keys(c.path), c.badges) << c.path;
    }
    EXPECT_FALSE(model.isSelectable(rig.node("Shortcut")));
    EXPECT_FALSE(model.isSelectable(rig.node(".Trash")));
    EXPECT_FALSE(model.isSelectable(rig.node("Documents")));
    // The refusal holds for the Documents folder itself, not for what is in it.
    EXPECT_TRUE(model.isSelectable(rig.node("Documents/notes.txt")));

    // A package has no chevron and a click on its row marks it instead of entering it.
    model.zoom(rig.node("Apps"));
    rig.scheduler.advance(1);
    // Tool.app is the only entry in Apps, which makes it row 0 below and the single accessible
    // child.
    ASSERT_EQ(list.rows().size(), 1U);
    EXPECT_FALSE(model.canEnter(rig.node("Apps/Tool.app")));
    list.activate(0, false);
    EXPECT_TRUE(model.selection().contains(&rig.node("Apps/Tool.app")));
    EXPECT_EQ(model.focus(), &rig.node("Apps"));

    // A screen reader sees the rows in view as buttons named by their text, selected when marked.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&list);
    ASSERT_TRUE(access);
    ASSERT_EQ(access->childCount(), 1);
    QAccessibleInterface* row = access->child(0);
    ASSERT_TRUE(row && row->isValid());
    EXPECT_EQ(row->role(), QAccessible::Button);
    EXPECT_TRUE(row->state().selected);
    EXPECT_EQ(row->text(QAccessible::Name), list.accessibleText(rig.node("Apps/Tool.app")));
    EXPECT_TRUE(row->text(QAccessible::Name).startsWith(QStringLiteral("Tool.app, ")));
    EXPECT_TRUE(row->text(QAccessible::Name).endsWith(text(QStringLiteral("lens.package"))));
    // The row was marked by the click above, so pressing it through the accessibility interface
    // takes the mark off again, just as a second click would.
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(model.selection().contains(&rig.node("Apps/Tool.app")));

    // Back to the top folder, so that the saved picture shows the rows with their different
    // badges.
    model.zoom(model.tree()->root());
    rig.scheduler.advance(1);
    save(list, QStringLiteral("folder-rows"));
}
