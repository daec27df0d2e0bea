// The clutter screen end to end over a model filled as a finished scan would fill it: the frame,
// side panel, photos tab, compare sheet and the removal layers. The review test writes the screen
// in its states as PNG files under build/<preset>/review/clutter-screen.
#include "LayoutFaults.h"
#include "QtApp.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterCompareSheet.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterPhotosTab.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterSheets.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterSidePanel.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterSuggestControl.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterView.h"
#include "VuzavoVuzeraz/Effects/Views/AccessBanner.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SelectAllControl.h"
#include "tests/VuzavoVuzerazCore/ClutterModelTestAccess.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QThread>

#include <filesystem>
#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::test;
using daziru::clutter::FileKind;
using daziru::clutter::RemovalRefusal;
namespace fs = std::filesystem;

namespace {

// The widget is grabbed in its present state, so settle it first. A failed ASSERT leaves only this
// helper: the test is marked as failed, but its caller runs on.
void saveReview(QWidget& widget, const QString& name) {
    const QImage image = widget.grab().toImage();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review/clutter-screen");
    QDir().mkpath(folder);
    ASSERT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG"));
}

// Waits by time, not for a condition: thirty rounds with a 5 ms sleep give at least 150 ms in
// which timers, animations and late events can take their turn. The sleep matters, because
// processEvents returns early once nothing is pending.
void settleScreen() {
    for (int round = 0; round < 30; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// Makes only the record; nothing is read from disk, so size and sharpness are whatever the test
// states. The height follows from the width at 4:3 in whole numbers: 4032 gives 3024 and 800 gives
// 600.
SimilarPhoto photo(std::string url, int width, std::int64_t size, double sharpness, bool library = false) {
    SimilarPhoto made{std::move(url), width, width * 3 / 4, size};
    made.sharpness = sharpness;
    made.isInPhotosLibrary = library;
    return made;
}

// The first photo becomes the best one, so the list must not be empty and its order matters.
SimilarPhotoGroup group(std::vector<SimilarPhoto> photos) {
    SimilarPhotoGroup made;
    made.photos = std::move(photos);
    made.best = made.photos.front().url;
    // The best shot of a group whose other members include copies saved from it.
    made.bestReasons = {daziru::clutter::BestShotReason::original, daziru::clutter::BestShotReason::sharpest,
                        daziru::clutter::BestShotReason::highestResolution};
    // Starts after the best photo and passes over library photos. Five ordinary photos thus give
    // four suggestions, while a pair whose second photo is in the library gives none.
    for (std::size_t i = 1; i < made.photos.size(); ++i) {
        if (!made.photos[i].isInPhotosLibrary) made.suggestedRemovals.push_back(made.photos[i].url);
    }
    return made;
}

// A rig whose model holds a home with photos on disk (so pictures load), filled lists and groups.
struct ScreenRig : ClutterListRig {
    ScreenRig() {
        // Showing the screen starts no scan: access is missing.
        ClutterServices services;
        services.scheduler = &scheduler;
        services.fullDiskAccess = [] { return false; };
        // Speech and feedback are replaced by functions that do nothing, so the model can call
        // them without any effect on the machine.
        services.speak = [](const std::string&, const std::string&, bool, std::optional<int>) {};
        services.alignmentFeedback = [] {};
        // The services are moved into the model, so they have to be complete by this line.
        model = std::make_unique<ClutterModel>(ClutterEnvironment::make(), std::move(services));
        fs::create_directories(path("Pictures"));
        // The pictures differ slightly: the background hue goes from 30 to 62 in steps of 8 and
        // the ellipse moves 6 pixels each time, so they look like shots of one scene and can still
        // be told apart on the sheets.
        for (int i = 0; i < 5; ++i) {
            QImage image(400, 300, QImage::Format_RGB32);
            QPainter p(&image);
            p.fillRect(image.rect(), QColor::fromHsv(30 + i * 8, 140, 200));
            p.setBrush(QColor::fromHsv(200, 120, 120 + i * 10));
            p.drawEllipse(QPointF(200 + i * 6, 150), 90, 70);
            // The painter has to let go of the image before it is saved.
            p.end();
            image.save(QString::fromStdString(path("Pictures/beach-" + std::to_string(i) + ".png")), "PNG");
        }
    }
    // Puts two large files, one set of three duplicates, two photo groups and one download into
    // the model, bypassing the scan. The stated photo sizes are not those of the 400 by 300 files
    // on disk. beach-1.png is in both groups, and since the selection goes by path, selecting it
    // in one selects it in the other.
    void fill() {
        auto p = [this](const std::string& relative) { return path(relative); };
        ClutterModelTestAccess::fill(
            *model,
            std::vector{largeFile(p("Movies/holiday.mov"), 2'400'000'000, FileKind::video, 400),
                        largeFile(p("Documents/backup.zip"), 900'000'000, FileKind::archive, 90)},
            std::vector{
                duplicates("h", 52'000'000, {p("Documents/talk.key"), p("Desktop/talk.key"), p("Downloads/talk.key")})},
            std::vector{
                group({photo(p("Pictures/beach-0.png"), 4032, 3'100'000, 420),
                       photo(p("Pictures/beach-1.png"), 2016, 1'200'000, 210),
                       photo(p("Pictures/beach-2.png"), 1024, 600'000, 0),
                       photo(p("Pictures/beach-3.png"), 1024, 500'000, 100),
                       photo(p("Pictures/beach-4.png"), 800, 400'000, 90)}),
                group({photo(p("Pictures/beach-1.png"), 3000, 2'000'000, 300),
                       photo(p("Pictures/Photos Library.photoslibrary/beach.png"), 3000, 2'000'000, 150, true)})},
            std::vector{download(p("Downloads/setup.deb"), 80'000'000, FileKind::installer)});
        // Views made before the fill learn of the new lists through this signal.
        emit model->changed();
    }
};

} // namespace

TEST(ClutterSheets, ListHeightsCountersAndResultOrder) {
    // The height is 24 for each of the first count plus 39 for each of the second, up to a limit:
    // 40 and 2 would need 1,038 and get 290.
    EXPECT_EQ(ClutterConfirmSheet::listHeight(1, 1), 63);
    EXPECT_EQ(ClutterConfirmSheet::listHeight(3, 2), 24 * 3 + 39 * 2);
    EXPECT_EQ(ClutterConfirmSheet::listHeight(40, 2), 290);

    // The counter names the item being worked on, one more than those done, but never passes the
    // total: 1 done of 3 reads "2 / 3", 3 of 3 stays "3 / 3" and an empty run reads "0 / 0".
    const std::vector<std::pair<ClutterRunState, QString>> counters = {
        {{0, 3, ""}, "1 / 3"}, {{1, 3, "b"}, "2 / 3"}, {{3, 3, ""}, "3 / 3"}, {{0, 0, ""}, "0 / 0"}};
    for (const auto& [run, text] : counters) EXPECT_EQ(ClutterRunStage::counter(run), text);

    // Paths sort without regard to case, so A.txt comes before b.txt although it was given second.
    // The two that differ only in case also have a fixed order, the capital first.
    std::vector<ClutterResultSheet::Row> rows = {
        {"/h/b.txt", "2"}, {"/h/A.txt", "1"}, {"/h/c/d.txt", "3"}, {"/h/a.txt", "0"}};
    std::vector<std::string> order;
    for (const auto& row : ClutterResultSheet::sorted(rows)) order.push_back(row.url);
    EXPECT_EQ(order, (std::vector<std::string>{"/h/A.txt", "/h/a.txt", "/h/b.txt", "/h/c/d.txt"}));
    // A row takes 31, and the list stops growing at four rows: five would need 155 and get 124.
    EXPECT_EQ(ClutterResultSheet::listHeight(3), 93);
    EXPECT_EQ(ClutterResultSheet::listHeight(5), 124);
}

TEST(ClutterSheets, ConfirmationOfOneItemAndTheResultRows) {
    ScreenRig rig;
    QWidget host;
    // The sheets below are children of this host but live on the stack. Being declared after it
    // they are destroyed first and leave its child list, so the host doesn't delete them a second
    // time.
    host.resize(1200, 800);
    ClutterConfirmSheet confirm(&host, *rig.model, {{ClutterTab::large, {{rig.path("Movies/a.mov"), 100}}}});
    EXPECT_EQ(confirm.shownListHeight(), 63);
    EXPECT_EQ(confirm.cardWidth(), 560);

    ClutterResult result;
    result.freed = 100;
    // The refused paths are given with Zeta before alpha, as a plain byte comparison would leave
    // them; the sheet has to turn them round.
    result.trashed = 1;
    result.refused = {{rig.path("Zeta/x"), RemovalRefusal::protectedLocation},
                      {rig.path("alpha/y"), RemovalRefusal::photosLibrary}};
    // One path is both here and in trashFull. That second list only changes the reason shown for
    // the failed file, while the other failure keeps the plain "Failed".
    result.failed = {rig.path("b"), rig.path("A")};
    result.trashFull = {rig.path("A")}; // the Trash had no free name for it
    ClutterResultSheet sheet(&host, *rig.model, result);
    ASSERT_EQ(sheet.refusedRows().size(), 2u);
    EXPECT_EQ(sheet.refusedRows()[0].url, rig.path("alpha/y"));
    EXPECT_EQ(sheet.refusedRows()[0].reason, "Photos library");
    EXPECT_EQ(sheet.failedRows()[0].url, rig.path("A"));
    EXPECT_EQ(sheet.failedRows()[0].reason, "Trash full: empty it first");
    EXPECT_EQ(sheet.failedRows()[1].reason, "Failed");
    EXPECT_FALSE(sheet.hasOnDismiss()); // only Done closes it
}

TEST(ClutterCompare, WidthColumnsAndKeepOnly) {
    // One or two photos share the narrow sheet, and from three on the width stays at 906 however
    // many there are.
    EXPECT_EQ(ClutterCompareSheet::sheetWidth(1), 620);
    EXPECT_EQ(ClutterCompareSheet::sheetWidth(2), 620);
    EXPECT_EQ(ClutterCompareSheet::sheetWidth(3), 906);
    EXPECT_EQ(ClutterCompareSheet::sheetWidth(7), 906);

    ScreenRig rig;
    // Has to come before photoGroups() is dereferenced, as the groups exist only once the model is
    // filled.
    rig.fill();
    QWidget host;
    host.resize(1300, 900);
    const auto& groups = *rig.model->photoGroups();
    ClutterCompareSheet five(&host, *rig.model, groups[0]);
    EXPECT_EQ(five.cardWidth(), 906);
    ASSERT_EQ(five.columns().size(), 5u);
    // Three columns of 278 take 834 of the sheet's 906. Five would need 1,390, more than the sheet
    // is wide.
    EXPECT_EQ(five.columns()[0]->width(), 278);
    EXPECT_EQ(ClutterCompareColumn::percent(210.0 / 420), "50 %");
    EXPECT_EQ(ClutterCompareColumn::percent(1), "100 %");
    // Half a percent is shown as 1 %, not as 0 %.
    EXPECT_EQ(ClutterCompareColumn::percent(0.005), "1 %");

    // Keep only the library photo's partner: the library photo stays unselected, the partner too.
    ClutterCompareSheet two(&host, *rig.model, groups[1]);
    EXPECT_EQ(two.cardWidth(), 620);
    EXPECT_EQ(two.columns()[1]->statusKey(), "clutter.viewOnly");
    EXPECT_FALSE(two.columns()[1]->keepOnlyButton()->isVisible());
    // Keeping one photo means selecting the others, but the only other one here is in the Photos
    // library and can't be selected, so the selection stays empty.
    two.columns()[0]->keepOnlyButton()->click();
    EXPECT_FALSE(rig.model->selection().isSelected(groups[1].photos[1].url));
    EXPECT_TRUE(rig.model->selection().paths().empty());

    // Keep only the third photo of five: the four others are selected.
    five.columns()[2]->keepOnlyButton()->click();
    // The count belongs to this click alone, since the selection was checked to be empty just
    // before.
    EXPECT_EQ(rig.model->selection().paths().size(), 4u);
    EXPECT_FALSE(rig.model->selection().isSelected(groups[0].photos[2].url));
    EXPECT_EQ(five.columns()[2]->statusKey(), "clutter.lastCopy"); // the one unselected photo stays
    EXPECT_EQ(five.columns()[0]->statusKey(), "clutter.toTrash");
    // The sum leaves out the 600,000 bytes of the photo that is kept and comes to 5,200,000.
    EXPECT_EQ(five.selectedBytes(), 3'100'000 + 1'200'000 + 500'000 + 400'000);
}

TEST(ClutterSidePanelTest, TheHeadlineFollowsTheSelection) {
    ScreenRig rig;
    ClutterSidePanel panel(*rig.model);
    // The panel is built on an unfilled model on purpose: the same panel must move from ready to
    // done when the lists arrive, without being made again.
    EXPECT_EQ(panel.phase(), ScanPhase::ready);
    EXPECT_FALSE(panel.trashButton()->isActionEnabled());
    rig.fill();
    EXPECT_EQ(panel.phase(), ScanPhase::done);
    EXPECT_EQ(panel.captionKey(), "clutter.found");
    // Number and unit are held apart, and joined by a space they must equal the usual byte text.
    // With nothing selected the figure is all that could be reclaimed; after a selection it is the
    // selected bytes.
    EXPECT_EQ(panel.headlineNumber() + " " + panel.headlineUnit(), ByteFormat::string(rig.model->reclaimableBytes()));
    rig.model->setAll({rig.path("Movies/holiday.mov")}, true);
    EXPECT_EQ(panel.captionKey(), "clutter.selected");
    EXPECT_EQ(panel.headlineNumber() + " " + panel.headlineUnit(), ByteFormat::string(2'400'000'000));
    EXPECT_TRUE(panel.trashButton()->isActionEnabled());
    EXPECT_FALSE(panel.clearButton()->isHidden());
    // A run state alone puts the panel into its cleaning phase, even at 0 of 1 done; the selection
    // is left as it was.
    ClutterModelTestAccess::setRun(*rig.model, ClutterRunState{0, 1, ""});
    EXPECT_EQ(panel.phase(), ScanPhase::cleaning);
    EXPECT_TRUE(panel.trashButton()->isBusy());
    EXPECT_EQ(panel.trashButton()->titleKey(), "button.cleaning");
    EXPECT_EQ(panel.tile(ClutterTab::duplicates)->countText(), "1 group");
    EXPECT_EQ(panel.tile(ClutterTab::large)->countText(), "2 files");
}

TEST(ClutterSidePanelTest, ASparseFileTileShowsItsLengthAndWhatItTakes) {
    ScreenRig rig;
    ClutterSidePanel panel(*rig.model);
    auto sparse = largeFile(rig.path("VMs/disk.img"), 10'000'000'000, FileKind::diskImage);
    // The file claims 10,000,000,000 bytes but occupies 8,192. The tile must give both, while the
    // headline goes by the occupied figure.
    sparse.allocatedSize = 8192;
    ClutterModelTestAccess::fill(*rig.model, std::vector{sparse}, std::vector<daziru::clutter::DuplicateGroup>{},
                                 std::vector<SimilarPhotoGroup>{}, std::vector<daziru::clutter::DownloadItem>{});
    // The panel was made before the fill, so it has to be told.
    emit rig.model->changed();
    const ClutterTabTile& tile = *panel.tile(ClutterTab::large);
    const QString taken = ByteFormat::string(8192) + " on disk";
    EXPECT_EQ(tile.figureText(), "10 GB");
    EXPECT_EQ(tile.stateText(), "1 file · " + taken);
    // Where both do not fit, what the file takes stays and the count, which the header repeats, goes.
    const QFont font = paint::font(9.5, QFont::Normal, paint::Design::monospaced);
    // The room offered is one more than the width of the disk text, enough for it but not with the
    // count in front.
    EXPECT_EQ(tile.stateText(std::pair{font, paint::textWidth(taken, font) + 1}), taken);
    // The headline counts what a removal would free.
    EXPECT_EQ(panel.headlineNumber() + " " + panel.headlineUnit(), ByteFormat::string(8192));
}

// With a selection the actions row holds "Scan Again" and "Select None": in the least panel of a
// short window there is no room for both titles, so "Select None" shows its symbol alone and
// keeps its title as tooltip and accessible name; a full panel shows both titles.
TEST(ClutterSidePanelTest, BothActionsFitTheRowAtEveryPanelWidth) {
    ScreenRig rig;
    rig.fill();
    rig.model->setAll({rig.path("Movies/holiday.mov")}, true);
    ClutterSidePanel panel(*rig.model);
    panel.show();
    for (const int width : {int(ClutterSidePanel::leastPanelWidth), 300, int(ClutterSidePanel::panelWidth)}) {
        // One panel is resized from narrow to wide, so the button must also get its title back
        // after having shown only the symbol.
        panel.resize(width, 540);
        settleScreen();
        // The faults are joined into one text and compared with an empty one, so a failure prints
        // them together with the width at which they occurred.
        EXPECT_EQ(vuzavo::testing::layoutFaults(panel).join(u'\n').toStdString(), "") << width;
        QuietButton* clear = panel.clearButton();
        EXPECT_EQ(clear->isSymbolOnly(), width < 300) << width;
        EXPECT_EQ(clear->accessibleName(), "Select None") << width;
        // The tooltip is there only while the title is hidden; the accessible name stays at each
        // width.
        EXPECT_EQ(clear->toolTip(), clear->isSymbolOnly() ? "Select None" : "") << width;
        saveReview(panel, QStringLiteral("panel-selection-%1").arg(width));
    }
}

TEST(ClutterPhotos, TheGridPaintsOnlyTheCardsInView) {
    ScreenRig rig;
    std::vector<SimilarPhotoGroup> many;
    // Sixty groups are far more than a tab 600 high can show, so painting them all would break the
    // limit of eight below.
    for (int i = 0; i < 60; ++i)
        many.push_back(group({photo(rig.path("P/" + std::to_string(i) + "a.png"), 100, 10, 1),
                              photo(rig.path("P/" + std::to_string(i) + "b.png"), 100, 10, 1)}));
    ClutterModelTestAccess::fill(*rig.model, {}, {}, many, {});
    ClutterPhotosTab tab(*rig.model);
    tab.resize(800, 600);
    tab.show();
    settleScreen();
    EXPECT_EQ(ClutterPhotoGrid::columns(752), 2);
    EXPECT_EQ(ClutterPhotoGrid::columns(249), 1);
    // A width of 500 gives a single column, held to 380 instead of filling the space. At 524 two
    // columns of 256 fit, with 12 left between them.
    EXPECT_EQ(ClutterPhotoGrid::columnWidth(500), 380);
    EXPECT_EQ(ClutterPhotoGrid::columnWidth(524), 256);
    // repaint() paints before it returns, where update() would only queue the work, so the counter
    // can be read right after it.
    tab.grid()->viewport()->repaint();
    // The lower bound keeps the test from passing on a grid that painted nothing.
    EXPECT_GT(tab.grid()->paintedCards(), 0u);
    EXPECT_LE(tab.grid()->paintedCards(), 8u);
    EXPECT_EQ(ClutterPhotoGrid::shownCount(group({photo("a", 1, 1, 1), photo("b", 1, 1, 1)})), 2u);
}

TEST(ClutterScreen, ReviewOfEveryState) {
    ScreenRig rig;
    // One view goes through the states in turn, so each step also checks that the view leaves the
    // state before it. The order matters: later steps build on the lists and selections of earlier
    // ones.
    ClutterView view(*rig.model);
    view.resize(1280, 820);
    view.show();

    ClutterModelTestAccess::setNeedsAccess(*rig.model, true);
    settleScreen();
    EXPECT_EQ(view.body(), view.start());
    EXPECT_FALSE(view.start()->banner()->isHidden());
    saveReview(view, "access");

    ClutterModelTestAccess::setScanning(*rig.model, 1234, rig.path("Documents/reports/2024/summary.pdf"));
    settleScreen();
    EXPECT_EQ(view.body(), view.scanning());
    EXPECT_EQ(view.scanning()->headline(), "1,234 files");
    saveReview(view, "scanning");

    rig.fill();
    // Each picture is named after the raw value of its tab, so a tab added to the list gets its
    // own file without a change here.
    for (auto tab : kAllClutterTabs) {
        rig.model->show(tab);
        settleScreen();
        ASSERT_NE(view.body(), nullptr);
        saveReview(view, QString::fromLatin1(rawValue(tab).data()));
    }
    rig.model->show(ClutterTab::photos);
    // Selecting one photo first lets the sheet show a photo marked for removal beside unmarked
    // ones.
    rig.model->setAll({rig.path("Pictures/beach-3.png")}, true);
    rig.model->compare(&(*rig.model->photoGroups())[0]);
    settleScreen();
    ASSERT_TRUE(view.compareSheet());
    saveReview(view, "compare");
    // A null group closes the sheet. The view follows once events have run, which is why the check
    // waits for the settling.
    rig.model->compare(nullptr);
    settleScreen();
    EXPECT_FALSE(view.compareSheet());

    rig.model->setAll({rig.path("Movies/holiday.mov"), rig.path("Desktop/talk.key")}, true);
    // This only asks: the confirmation opens and nothing is removed.
    rig.model->requestRemoval();
    settleScreen();
    ASSERT_TRUE(view.confirmSheet());
    saveReview(view, "confirm");

    // From here the removal is played by hand. The pending request is cleared and a run state set
    // directly, so no file is moved, and the layers follow the model's state alone.
    ClutterModelTestAccess::setPending(*rig.model, std::nullopt);
    ClutterModelTestAccess::setRun(*rig.model, ClutterRunState{1, 4, "holiday.mov"});
    settleScreen();
    ASSERT_TRUE(view.runStage());
    EXPECT_EQ(view.runStage()->counterText(), "2 / 4");
    saveReview(view, "run");

    // The run is ended before the result is set, and the view must then show the result sheet with
    // the run stage gone.
    ClutterModelTestAccess::setRun(*rig.model, std::nullopt);
    ClutterResult result;
    // The figures are set, not computed: 2,452,000,000 is the 2,400,000,000 of the film plus
    // 52,000,000 for one copy of the talk.
    result.freed = 2'452'000'000;
    result.trashed = 3;
    result.refused = {{rig.path("Pictures/Photos Library.photoslibrary/beach.png"), RemovalRefusal::photosLibrary}};
    result.failed = {rig.path("Downloads/locked.dmg")};
    ClutterModelTestAccess::setResult(*rig.model, result);
    settleScreen();
    ASSERT_TRUE(view.resultSheet());
    EXPECT_FALSE(view.runStage());
    saveReview(view, "result");
}

TEST(ClutterScreen, TheHeaderCountsAndSelectsWhatTheFiltersShow) {
    ScreenRig rig;
    std::vector<daziru::clutter::ClutterFile> files;
    // The ten files share size and kind and differ only in name, two with "trip" and eight with
    // "clip", so the search text alone decides which are shown.
    for (int i = 0; i < 10; ++i)
        files.push_back(
            largeFile(rig.path("Movies/" + std::string(i < 2 ? "trip" : "clip") + std::to_string(i) + ".mov"),
                      200'000'000, FileKind::video));
    ClutterModelTestAccess::fill(*rig.model, files, std::vector<daziru::clutter::DuplicateGroup>{},
                                 std::vector<SimilarPhotoGroup>{}, std::vector<daziru::clutter::DownloadItem>{});
    ClutterHeader header(*rig.model);
    rig.model->setLargeSearch("trip");
    EXPECT_TRUE(header.showsControl());
    EXPECT_EQ(header.countText(), "2 files");
    // The click must reach only the two files the search shows; taking all ten would select files
    // the user can't see.
    header.selectAll()->click();
    EXPECT_EQ(rig.model->selection().paths().size(), 2u);
    rig.model->setLargeSearch("nothing matches");
    EXPECT_EQ(header.countText(), "0 files");
    EXPECT_TRUE(header.showsControl()); // the gate is the unfiltered count

    // An empty ready tab shows neither count nor control.
    rig.model->show(ClutterTab::duplicates);
    EXPECT_FALSE(header.showsControl());
    // The duplicates were filled with an empty list, so this tab counts as ready with nothing in
    // it, and the suggestion control is hidden as well.
    EXPECT_TRUE(header.suggest()->isHidden());
}
