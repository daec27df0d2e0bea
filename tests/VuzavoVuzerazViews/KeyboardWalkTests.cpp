// One keyboard walk per module, by the rule every screen keeps: the arrows move, Space marks,
// Return opens or acts, Escape goes back with the focus where it came from, Tab stays inside an
// open sheet, and whatever has the focus shows its ring.
#include "AppRig.h"
#include "QtApp.h"
#include "ReviewHome.h"
#include "ScreenReview.h"
#include "ShownText.h"
#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Applications/Views/AppDetail.h"
#include "VuzavoVuzeraz/Applications/Views/ApplicationsView.h"
#include "VuzavoVuzeraz/Applications/Views/AppsCollection.h"
#include "VuzavoVuzeraz/Applications/Views/AppsConfirmSheet.h"
#include "VuzavoVuzeraz/Applications/Views/AppsToolbar.h"
#include "VuzavoVuzeraz/Applications/Views/CircleButton.h"
#include "VuzavoVuzeraz/Cleanup/ScanModel.h"
#include "VuzavoVuzeraz/Cleanup/Views/CategoryCard.h"
#include "VuzavoVuzeraz/Cleanup/Views/CleanupScreen.h"
#include "VuzavoVuzeraz/Cleanup/Views/ConfirmPanel.h"
#include "VuzavoVuzeraz/Cleanup/Views/DetailBackButton.h"
#include "VuzavoVuzeraz/Cleanup/Views/SidePanel.h"
#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterCompareSheet.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterLargeTab.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterPhotosTab.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterSheets.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterSidePanel.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterSuggestControl.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterView.h"
#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsConfirmSheet.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsList.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsListBody.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsOverview.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsView.h"
#include "VuzavoVuzeraz/Contacts/Views/TabTile.h"
#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/DiskLens/Views/DiskLensView.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensConfirmSheet.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensFolderList.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensFolderPanel.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensResultSheet.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensSidePanel.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensVolumeList.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensVolumePanel.h"
#include "VuzavoVuzeraz/Drives/DrivesModel.h"
#include "VuzavoVuzeraz/Drives/Views/DriveCard.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesIconButton.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesSheets.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesSidePanel.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesView.h"
#include "VuzavoVuzeraz/Effects/Views/VoiceButton.h"
#include "VuzavoVuzeraz/Frame/Views/AppWindows.h"
#include "VuzavoVuzeraz/Frame/Views/StopPlace.h"
#include "VuzavoVuzeraz/FullCare/FullCareModel.h"
#include "VuzavoVuzeraz/FullCare/Views/FullCareConfirm.h"
#include "VuzavoVuzeraz/FullCare/Views/FullCarePanel.h"
#include "VuzavoVuzeraz/FullCare/Views/FullCareTile.h"
#include "VuzavoVuzeraz/FullCare/Views/FullCareView.h"
#include "VuzavoVuzeraz/FullCare/Views/RescanButton.h"
#include "VuzavoVuzeraz/Performance/PerformanceModel.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceLists.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceSheets.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceSidePanel.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceToolbar.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceView.h"
#include "VuzavoVuzeraz/Protection/ProtectionModel.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionMalwareList.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionPrivacyList.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionSheets.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionSidePanel.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionView.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/ChipRow.h"
#include "VuzavoVuzeraz/Shell/Views/DrawnOrder.h"
#include "VuzavoVuzeraz/Shell/Views/FocusTrap.h"
#include "VuzavoVuzeraz/Shell/Views/FocusVisible.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SearchField.h"
#include "VuzavoVuzeraz/Shell/Views/SelectAllControl.h"
#include "VuzavoVuzeraz/Shell/Views/SheetLayer.h"
#include "tests/DaziruPrivacy/PrivacyFixtures.h"
#include "tests/DaziruUninstall/BundleFixtures.h"
#include "tests/VuzavoVuzerazCore/PerformanceRig.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace vuzavo;
using namespace vuzavo::rig;

namespace {

QWidget* focus() { return QApplication::focusWidget(); }

void press(int key) { vuzavo::testing::pressKey(focus(), key); }

std::string describe(const QWidget* widget) {
    if (!widget) return "nothing";
    std::string name = widget->metaObject()->className();
    if (!widget->accessibleName().isEmpty()) name += " \"" + widget->accessibleName().toStdString() + "\"";
    return name;
}

// The part of a focused widget that carries the focus, in its coordinates: a list's current
// stop, else the whole widget.
QRect stopRect(QWidget* widget) {
    if (auto* list = qobject_cast<PaintedList*>(widget)) {
        if (auto stop = list->currentStop()) {
            return stop->rect.translated(0, -list->scrollOffset()).toAlignedRect().translated(list->viewport()->pos());
        }
    }
    return widget->rect();
}

// Whether a rectangle of a widget lies whole inside what its ancestors show of it.
bool inView(QWidget* widget, QRect rect) {
    QRect shown = widget->rect();
    for (QWidget* at = widget; !at->isWindow() && at->parentWidget(); at = at->parentWidget()) {
        shown = shown.translated(at->pos()) & at->parentWidget()->rect();
        rect.translate(at->pos());
    }
    return shown.contains(rect.adjusted(1, 1, -1, -1));
}

// Pixels that differ plainly between two pictures of one widget.
int changedPixels(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size()) return x.width() * x.height();
    int changed = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            const int delta =
                std::max({std::abs(qRed(p[column]) - qRed(q[column])), std::abs(qGreen(p[column]) - qGreen(q[column])),
                          std::abs(qBlue(p[column]) - qBlue(q[column]))});
            if (delta > 60) ++changed;
        }
    }
    return changed;
}

// A widget as it shows on the application's dark ground (a grab would lay it on the light palette,
// where a white ring hardly differs).
QImage picture(QWidget* widget) {
    QImage image(widget->size(), QImage::Format_RGB32);
    image.fill(QColor(4, 5, 15));
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Lets what moves on the wall clock (cards sliding in, sheets fading) come to rest.
void letMotionRest() {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 700) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

// The window size a walk runs at, as its pictures are named.
std::string& walkSize() {
    static std::string size;
    return size;
}

// The pictures of a walk's stops with their rings side by side, as review/keyboard/<where>-<size>.png
// beside the test program, for a person to look at.
void saveContactSheet(const std::vector<QImage>& pictures, const std::string& where) {
    constexpr int width = 1200, gap = 10;
    std::vector<QPoint> places;
    int x = gap, y = gap, lineHeight = 0;
    for (const QImage& picture : pictures) {
        const QSize size = picture.size().boundedTo(QSize(width - 2 * gap, 400));
        if (x + size.width() + gap > width) {
            x = gap;
            y += lineHeight + gap;
            lineHeight = 0;
        }
        places.emplace_back(x, y);
        x += size.width() + gap;
        lineHeight = std::max(lineHeight, size.height());
    }
    QImage sheet(width, y + lineHeight + gap, QImage::Format_RGB32);
    sheet.fill(QColor(4, 5, 15));
    QPainter painter(&sheet);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const QImage& picture = pictures[i];
        painter.drawImage(QRect(places[i], picture.size().boundedTo(QSize(width - 2 * gap, 400))), picture,
                          QRect(QPoint(), picture.size().boundedTo(QSize(width - 2 * gap, 400))));
    }
    painter.end();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review/keyboard");
    QDir().mkpath(folder);
    sheet.save(folder + QLatin1Char('/') +
               QString::fromStdString(where + " " + walkSize()).replace(QLatin1Char(' '), QLatin1Char('-')) +
               QStringLiteral(".png"));
}

// The whole window as it stands, as review/keyboard/<where>-<size>-window.png: a sheet's ring seen
// where it stands in the card.
void saveWindow(QWidget& window, const std::string& where) {
    finishLayerTransitions(&window);
    QCoreApplication::processEvents();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review/keyboard");
    QDir().mkpath(folder);
    window.grab().save(
        folder + QLatin1Char('/') +
        QString::fromStdString(where + " " + walkSize() + " window").replace(QLatin1Char(' '), QLatin1Char('-')) +
        QStringLiteral(".png"));
}

// Tab once round from the focus now, as a user reads the screen: every stop draws its ring (its
// picture with the focus differs from its picture after Tab took the focus on), lies in view, and
// gives the focus up to the next Tab. The stops in the order met.
std::vector<QWidget*> walkRound(const std::string& where) {
    std::vector<QWidget*> stops;
    std::vector<QImage> pictures;
    for (int step = 0; step < 150; ++step) {
        QCoreApplication::processEvents();
        QWidget* now = focus();
        if (!now) {
            ADD_FAILURE() << where << ": nothing has the focus";
            break;
        }
        if (std::find(stops.begin(), stops.end(), now) != stops.end()) break;
        stops.push_back(now);
        EXPECT_TRUE(paint::focusVisible());
        EXPECT_TRUE(inView(now, stopRect(now))) << where << ": " << describe(now) << " lies outside the view";
        const QImage focused = picture(now);
        pictures.push_back(focused);
        press(Qt::Key_Tab);
        QCoreApplication::processEvents();
        if (focus() == now) {
            ADD_FAILURE() << where << ": Tab does not leave " << describe(now);
            break;
        }
        EXPECT_GE(changedPixels(focused, picture(now)), 12) << where << ": " << describe(now) << " draws no ring";
    }
    saveContactSheet(pictures, where);
    return stops;
}

// Tab and Shift+Tab, each a full round and more, never take the focus out of an open sheet,
// and every stop on the way is a button or field the sheet shows.
void expectTabStaysIn(ModuleSheet* sheet) {
    ASSERT_TRUE(sheet);
    for (int key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        for (int step = 0; step < 12; ++step) {
            press(key);
            QWidget* now = focus();
            ASSERT_TRUE(now && (now == sheet || sheet->isAncestorOf(now)))
                << (key == Qt::Key_Tab ? "Tab" : "Shift+Tab") << " left the sheet for "
                << (now ? now->metaObject()->className() : "nothing");
            EXPECT_TRUE(now->isVisible());
        }
    }
}

// While a sheet is open no key reaches what lies behind it: from each of its stops the arrows and
// the page keys leave the focus on a stop of the sheet, shown whole, with the module and the sheet
// as they were. The focus ends where it started.
void expectKeysStayIn(App& app, ModuleSheet* sheet) {
    ASSERT_TRUE(sheet);
    QPointer<ModuleSheet> open = sheet;
    QWidget* start = focus();
    const AppModule module = app.navigation.module();
    std::vector<QWidget*> stops;
    for (int step = 0; step < 30 && std::find(stops.begin(), stops.end(), focus()) == stops.end(); ++step) {
        stops.push_back(focus());
        press(Qt::Key_Tab);
    }
    for (QWidget* stop : stops) {
        for (int key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left, Qt::Key_PageDown, Qt::Key_PageUp,
                        Qt::Key_End, Qt::Key_Home}) {
            stop->setFocus(Qt::TabFocusReason);
            press(key);
            app.settleWork();
            QCoreApplication::processEvents();
            ASSERT_TRUE(open && open->isVisible()) << "key " << key << " on " << describe(stop) << " closed the sheet";
            QWidget* now = focus();
            EXPECT_TRUE(now && (now == sheet || sheet->isAncestorOf(now)))
                << "key " << key << " on " << describe(stop) << " moved the focus behind the sheet to "
                << describe(now);
            if (now && now != sheet) {
                EXPECT_TRUE(inView(now, stopRect(now)))
                    << "key " << key << " on " << describe(stop) << ": " << describe(now) << " lies outside the view";
            }
            EXPECT_EQ(app.navigation.module(), module) << "key " << key << " on " << describe(stop);
        }
    }
    if (start) start->setFocus(Qt::TabFocusReason);
}

// The sheet open over a screen now, if any.
ModuleSheet* openSheet(QWidget* screen) {
    for (ModuleSheet* sheet : screen->findChildren<ModuleSheet*>())
        if (sheet->isVisible()) return sheet;
    return nullptr;
}

// A result that work opened, closed as a hurried user does: Return twice once it is seen. The
// first closes it; the second lands on a stop of the module's own, in view, and the module stays
// (the focus used to fall to the rail's first item, where that Return switched module).
void returnTwiceOnResult(App& app, MainView& view, const std::string& where) {
    app.settleWork();
    QCoreApplication::processEvents();
    QPointer<ModuleSheet> result = openSheet(view.currentScreen());
    ASSERT_TRUE(result) << where << ": no result open";
    const AppModule module = app.navigation.module();
    app.scheduler.advance(1); // the result has been seen
    for (int time = 0; time < 2; ++time) {
        press(Qt::Key_Return);
        app.settleWork();
        QCoreApplication::processEvents();
        EXPECT_TRUE(!result || !result->isVisible()) << where << ": Return " << time + 1 << " left the result open";
        EXPECT_EQ(app.navigation.module(), module) << where << ": Return " << time + 1 << " switched module";
        QWidget* now = focus();
        ASSERT_TRUE(now) << where;
        EXPECT_TRUE(view.currentScreen()->isAncestorOf(now))
            << where << ": the focus left the module for " << describe(now);
        EXPECT_TRUE(now->isVisible() && now->isEnabled()) << where << ": " << describe(now);
        EXPECT_TRUE(inView(now, stopRect(now))) << where << ": " << describe(now) << " lies outside the view";
        // The second Return may have asked again (a confirmation over the module): that stays.
        if (ModuleSheet* again = openSheet(view.currentScreen()); again && again != result) {
            press(Qt::Key_Escape);
            app.settleWork();
        }
    }
}

// Opens Clutter from the rail and, where it has not scanned yet, scans by Return on its Scan
// button; returns once the scan and the photo search have ended.
void scanClutterByKeys(App& app, MainView& view, ClutterView*& screen) {
    openFromRail(app, view, AppModule::clutter);
    ClutterModel& model = app.models.clutter();
    screen = qobject_cast<ClutterView*>(view.currentScreen());
    ASSERT_TRUE(screen);
    if (!model.hasStarted()) {
        ASSERT_TRUE(tabTo(view, screen->start()->scanButton()));
        press(Qt::Key_Return);
    }
    ASSERT_TRUE(
        app.runUntil([&] { return model.hasStarted() && !model.isScanning() && !model.isSearchingPhotos(); }, 120));
    app.settleWork();
}

} // namespace

// The walks run at the window's default size, at a small one and at twice the pixel density.
class KeyboardWalk : public ::testing::TestWithParam<vuzavo::testing::ReviewSize> {
protected:
    void SetUp() override {
        if (!vuzavo::testing::runsAt(GetParam())) GTEST_SKIP() << "needs QT_SCALE_FACTOR=" << GetParam().scale;
        walkSize() = std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height) +
                     (GetParam().scale != 1 ? "@" + std::to_string(GetParam().scale) + "x" : "");
    }
    MainView& showView(App& app) {
        MainView& view = app.showView();
        view.resize(GetParam().width, GetParam().height);
        QCoreApplication::processEvents();
        return view;
    }
};

// Cleanup: the arrows walk the cards, Space marks one, Return opens its details and Escape comes
// back onto it; Tab after the last card reaches Clean; the confirmation keeps Tab inside it and
// Escape gives the focus back to Clean.
TEST_P(KeyboardWalk, Cleanup) {
    // Reduced motion: the cards stand where they come to rest. Read again after this test's
    // variables are gone.
    struct ForgetMotion {
        ~ForgetMotion() { MotionTestAccess::reset(); }
    } forget;
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}, {"DAZIRU_REDUCE_MOTION", "1"}});
    MotionTestAccess::reset();
    app.file("Library/Caches/com.example.junk/cache.db", 5000);
    app.file("Library/Logs/com.example.app/run.log", 3000);
    app.file(".cache/huggingface/hub/models--tiny/weights.bin", 8000);
    // Enough categories that the cards run past the list's height.
    for (const char* place : {"Library/Developer/Xcode/DerivedData/App-1/x", "Library/Developer/Xcode/Archives/a/x",
                              ".gradle/caches/x", ".npm/_cacache/x", ".Trash/old.bin", ".pub-cache/hosted/x",
                              "Library/Application Support/MobileSync/Backup/phone/x", ".ollama/models/blobs/x",
                              "Library/Developer/CoreSimulator/Caches/x"})
        app.file(place, 4000);
    MainView& view = showView(app);
    view.activateWindow();
    QApplication::setActiveWindow(&view);
    ScanModel& scan = app.models.scan();
    auto* cleanup = qobject_cast<CleanupScreen*>(view.currentScreen());
    ASSERT_TRUE(cleanup);
    SidePanel* side = cleanup->sidePanel();
    ASSERT_TRUE(tabTo(view, side->button()));
    press(Qt::Key_Return);
    ASSERT_TRUE(app.runUntil([&] { return scan.phase() == ScanPhase::done; }));
    app.settleWork();

    // The cards as shown, under their section headers.
    std::vector<std::string> cards;
    for (const std::string& entry : side->listEntries())
        if (side->card(entry)) cards.push_back(entry);
    ASSERT_GE(cards.size(), 3u);
    // Shift+Tab from Clean reaches the last card, brought into view.
    ASSERT_TRUE(tabTo(view, side->button()));
    press(Qt::Key_Backtab);
    EXPECT_TRUE(inView(focus(), stopRect(focus()))) << describe(focus()) << " lies hidden";
    walkRound("Cleanup");
    ASSERT_TRUE(tabTo(view, side->card(cards.front())));
    // Down and Up move the focus from card to card in list order.
    for (std::size_t i = 1; i < cards.size(); ++i) {
        press(Qt::Key_Down);
        ASSERT_EQ(focus(), side->card(cards[i])) << "Down from card " << i - 1;
    }
    press(Qt::Key_Down);
    EXPECT_EQ(focus(), side->card(cards.back())) << "Down stops at the last card";
    press(Qt::Key_Up);
    EXPECT_EQ(focus(), side->card(cards[cards.size() - 2]));
    press(Qt::Key_Home);
    EXPECT_EQ(focus(), side->card(cards.front()));
    press(Qt::Key_End);
    EXPECT_EQ(focus(), side->card(cards.back()));

    // Space marks the focused card; Return opens its details, Escape comes back onto it.
    CategoryCard* card = side->card(cards.back());
    const auto marked = scan.category(cards.back())->selectedCount();
    press(Qt::Key_Space);
    EXPECT_NE(scan.category(cards.back())->selectedCount(), marked);
    if (scan.category(cards.back())->selectedCount() == 0) press(Qt::Key_Space);
    press(Qt::Key_Return);
    ASSERT_TRUE(scan.detailID());
    press(Qt::Key_Escape);
    EXPECT_FALSE(scan.detailID());
    EXPECT_EQ(focus(), card);

    // Tab after the last card reaches Clean.
    press(Qt::Key_Tab);
    EXPECT_EQ(focus(), side->button()) << "Tab after the last card";
    ASSERT_TRUE(tabTo(view, side->button()));

    // Clean asks; Tab stays in the sheet; Escape backs out onto Clean.
    press(Qt::Key_Return);
    ASSERT_TRUE(scan.isConfirming());
    expectTabStaysIn(cleanup->confirmPanel());
    walkRound("Cleanup confirmation");
    expectKeysStayIn(app, cleanup->confirmPanel());
    press(Qt::Key_Escape);
    app.settleWork();
    EXPECT_FALSE(scan.isConfirming());
    EXPECT_EQ(focus(), side->button());
    EXPECT_EQ(app.navigation.module(), AppModule::cleanup);
}

// Applications: the arrows walk the grid as it is drawn (Down to the tile below), Space marks a
// tile, Return opens its detail and Escape closes it with the focus back on the grid's same tile;
// the confirmation of an uninstall keeps Tab inside it and Escape gives the focus back.
TEST_P(KeyboardWalk, Applications) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    for (const char* name : {"Atlas", "Bramble", "Cedar", "Dune", "Ember", "Fjord", "Grove", "Harbor", "Isle"}) {
        const std::string id = std::string("com.example.") + name;
        daziru::uninstall::test::writeApp(app.folder / (std::string("Applications/") + name + ".app"), id, name);
    }
    MainView& view = showView(app);
    openFromRail(app, view, AppModule::applications);
    AppsModel& model = app.models.apps();
    auto* screen = qobject_cast<ApplicationsView*>(view.currentScreen());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(app.runUntil([&] { return !model.isLoading() && model.apps().size() >= 9; }, 120));
    app.settleWork();

    AppsCollection* grid = screen->collection();
    const std::size_t columns = std::size_t(grid->columns());
    ASSERT_GE(columns, 2u);
    ASSERT_GT(grid->visible().size(), columns + 1) << "two lines of tiles";
    ASSERT_TRUE(tabTo(view, grid));
    walkRound("Applications");
    auto tile = [&](std::size_t index) { return grid->itemRect(index).translated(0, grid->scrollOffset()); };
    auto current = [&] { return grid->currentStop() ? grid->currentStop()->rect : QRectF(); };
    ASSERT_TRUE(tabTo(view, grid));
    EXPECT_EQ(current(), tile(0));
    const std::vector<std::pair<int, std::size_t>> moves{{Qt::Key_Down, columns}, {Qt::Key_Right, columns + 1},
                                                         {Qt::Key_Up, 1},         {Qt::Key_Left, 0},
                                                         {Qt::Key_Up, 0},         {Qt::Key_Right, 1}};
    for (const auto& [key, index] : moves) {
        press(key);
        EXPECT_EQ(current(), tile(index)) << "key " << key << " to tile " << index;
    }

    // Space marks the tile; Return opens its detail; Escape closes it, back on the same tile.
    press(Qt::Key_Space);
    ASSERT_EQ(model.checked().size(), 1u);
    press(Qt::Key_Space);
    EXPECT_TRUE(model.checked().empty());
    press(Qt::Key_Return);
    ASSERT_TRUE(app.runUntil([&] { return model.focused() != nullptr && !model.isBusy(); }, 60));
    app.settleWork();
    const std::string opened = model.focused()->url;
    EXPECT_EQ(opened, grid->visible()[1].url);
    auto* detail = shown<AppDetail>(screen);
    ASSERT_TRUE(detail);
    ASSERT_TRUE(tabTo(view, detail->uninstallButton()));
    press(Qt::Key_Escape);
    app.settleWork();
    EXPECT_FALSE(model.focused());
    EXPECT_EQ(focus(), grid) << "Escape gives the keyboard back to the grid";
    EXPECT_EQ(current(), tile(1));

    // Uninstall asks; the sheet keeps Tab; Escape backs out onto Uninstall.
    press(Qt::Key_Return);
    ASSERT_TRUE(app.runUntil([&] { return model.focused() != nullptr && !model.isBusy(); }, 60));
    app.settleWork();
    detail = shown<AppDetail>(screen);
    ASSERT_TRUE(detail);
    ASSERT_TRUE(tabTo(view, detail->uninstallButton()));
    press(Qt::Key_Return);
    ASSERT_TRUE(app.runUntil([&] { return model.pending().has_value(); }, 60));
    app.settleWork();
    expectTabStaysIn(shown<AppsConfirmSheet>(screen));
    walkRound("Applications confirmation");
    expectKeysStayIn(app, shown<AppsConfirmSheet>(screen));
    press(Qt::Key_Escape);
    app.settleWork();
    EXPECT_FALSE(model.pending());
    EXPECT_EQ(focus(), detail->uninstallButton());
    EXPECT_EQ(app.navigation.module(), AppModule::applications);
}

// Performance: the arrows walk the task cards, Space marks one and the ring stays on it, Return
// leaves the mark as it is (a card has nothing to open); Run asks, the sheet keeps Tab and Escape
// gives the focus back to Run.
TEST_P(KeyboardWalk, Performance) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    app.folder.writeFile("Library/LaunchAgents/com.example.helper.plist",
                         vuzavo::test::agentPlist("com.example.helper"));
    MainView& view = showView(app);
    openFromRail(app, view, AppModule::performance);
    PerformanceModel& model = app.models.performance();
    auto* screen = qobject_cast<PerformanceView*>(view.currentScreen());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(app.runUntil([&] { return model.tasks().size() >= 2; }));
    app.settleWork();

    PerformanceTaskList* list = screen->taskList();
    ASSERT_TRUE(tabTo(view, list));
    auto card = [&](std::size_t index) { return list->cardRect(index).translated(0, list->scrollOffset()); };
    ASSERT_TRUE(list->currentStop());
    EXPECT_EQ(list->currentStop()->rect, card(0));
    press(Qt::Key_Down);
    EXPECT_EQ(list->currentStop()->rect, card(1));
    press(Qt::Key_Up);
    EXPECT_EQ(list->currentStop()->rect, card(0));

    const auto first = model.tasks().front().id;
    press(Qt::Key_Space);
    ASSERT_TRUE(model.selectedTasks().contains(first));
    EXPECT_TRUE(paint::focusVisible()) << "Space keeps the ring";
    press(Qt::Key_Return);
    EXPECT_TRUE(model.selectedTasks().contains(first)) << "Return does not unmark";
    EXPECT_EQ(model.selectedTasks().size(), 1u);
    EXPECT_TRUE(paint::focusVisible()) << "Return keeps the ring";
    EXPECT_EQ(focus(), list);

    // Run comes after the list it runs.
    GlowButton* run = screen->sidePanel()->mainButton();
    press(Qt::Key_Tab);
    EXPECT_EQ(focus(), run) << "Tab after the task list reached " << describe(focus());
    walkRound("Performance");
    ASSERT_TRUE(tabTo(view, run));
    press(Qt::Key_Return);
    ASSERT_TRUE(model.pendingRun());
    expectTabStaysIn(shown<ModuleSheet>(screen));
    walkRound("Performance confirmation");
    expectKeysStayIn(app, shown<ModuleSheet>(screen));
    press(Qt::Key_Escape);
    app.settleWork();
    EXPECT_FALSE(model.pendingRun());
    EXPECT_EQ(focus(), run);
    // Asked again, Return on its action runs the marked task; while it runs the focus stays in
    // the module, and its result is closed by Return twice.
    press(Qt::Key_Return);
    ASSERT_TRUE(model.pendingRun());
    QCoreApplication::processEvents();
    app.scheduler.advance(1); // the confirmation has been seen
    ASSERT_TRUE(tabTo(view, shown<ModuleSheet>(screen)->actionButton()));
    press(Qt::Key_Return);
    app.settleWork();
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen->isAncestorOf(focus())) << "the focus left the module for " << describe(focus());
    ASSERT_TRUE(app.runUntil([&] { return model.runResults().has_value(); }, 120));
    returnTwiceOnResult(app, view, "Performance result");

    // Launch items: a row's remove button asks; the sheet keeps the keys; Escape backs out.
    Chip* launch = screen->toolbar()->tabs()[std::size_t(PerformanceSection::launch)];
    ASSERT_TRUE(tabTo(view, launch));
    press(Qt::Key_Space);
    ASSERT_TRUE(app.runUntil([&] { return model.launchLoaded(); }, 60));
    app.settleWork();
    QCoreApplication::processEvents();
    PerformanceLaunchList* items = screen->launchList();
    ASSERT_TRUE(tabTo(view, items));
    press(Qt::Key_Home);
    press(Qt::Key_Left);
    press(Qt::Key_Return);
    ASSERT_TRUE(model.pendingRemoval()) << "Return on the first row's remove button asks";
    QCoreApplication::processEvents();
    auto* removal = shown<PerformanceSheet>(screen);
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->kind(), PerformanceSheet::Kind::remove);
    expectTabStaysIn(removal);
    walkRound("Performance launch item removal");
    expectKeysStayIn(app, removal);
    press(Qt::Key_Escape);
    app.settleWork();
    EXPECT_FALSE(model.pendingRemoval());
    EXPECT_EQ(focus(), items);
}

// Drives: Tab follows the side panel as it is drawn, with no stop that shows nothing: the refresh
// button, each card with its buttons, the size chips left to right, then the actions.
TEST_P(KeyboardWalk, Drives) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    MainView& view = showView(app);
    openFromRail(app, view, AppModule::drives);
    DrivesModel& model = app.models.drives();
    ASSERT_TRUE(app.runUntil([&] { return !model.isLoading() && model.hasLoaded(); }, 120));
    app.settleWork();
    QCoreApplication::processEvents(); // the listed cards are shown
    auto* screen = qobject_cast<DrivesView*>(view.currentScreen());
    ASSERT_TRUE(screen);
    DrivesSidePanel* side = screen->sidePanel();
    ASSERT_FALSE(side->cards().empty());

    std::vector<QWidget*> expected{side->refreshButton()};
    for (DriveCard* card : side->cards()) {
        expected.push_back(card);
        for (QWidget* button :
             {static_cast<QWidget*>(card->formatButton()), static_cast<QWidget*>(card->ejectButton())})
            if (button && button->isVisible() && button->isEnabled()) expected.push_back(button);
    }
    for (Chip* chip : side->chips()) expected.push_back(chip);
    const std::vector<QWidget*> actions{side->startButton(), side->cancelButton(), side->formatButton()};
    for (QWidget* action : actions)
        if (action->isVisible() && action->isEnabled()) expected.push_back(action);

    ASSERT_TRUE(tabTo(view, side->refreshButton()));
    std::vector<QWidget*> walked;
    for (std::size_t step = 0; step < expected.size(); ++step) {
        walked.push_back(focus());
        press(Qt::Key_Tab);
    }
    EXPECT_EQ(walked, expected);
    ASSERT_TRUE(tabTo(view, side->refreshButton()));
    walkRound("Drives");

    // The cards: End and Home reach the last and the first, Up and Down go card by card.
    ASSERT_GE(side->cards().size(), 2u);
    ASSERT_TRUE(tabTo(view, side->cards().front()));
    press(Qt::Key_End);
    EXPECT_EQ(focus(), side->cards().back());
    press(Qt::Key_Home);
    EXPECT_EQ(focus(), side->cards().front());
    press(Qt::Key_Down);
    EXPECT_EQ(focus(), side->cards()[1]);
    // The size chips: the arrows go along them and never out of the strip.
    std::vector<Chip*> chips;
    for (Chip* chip : side->chips())
        if (chip->isEnabled()) chips.push_back(chip);
    ASSERT_GE(chips.size(), 2u);
    ASSERT_TRUE(tabTo(view, chips.front()));
    for (int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left}) {
        press(key);
        EXPECT_EQ(focus(), chips.front()) << "key " << key;
    }
    press(Qt::Key_Right);
    EXPECT_EQ(focus(), chips[1]);
    press(Qt::Key_End);
    EXPECT_EQ(focus(), chips.back());

    // Format: a drive that can be formatted, chosen by Space on its card.
    QAbstractButton* format = side->formatButton();
    for (DriveCard* card : side->cards()) {
        if (format->isVisible() && format->isEnabled()) break;
        ASSERT_TRUE(tabTo(view, card));
        press(Qt::Key_Space);
        app.settleWork();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(format->isVisible() && format->isEnabled()) << "no drive offers to be formatted";
    ASSERT_TRUE(tabTo(view, format));
    press(Qt::Key_Return);
    app.settleWork();
    QCoreApplication::processEvents();
    DrivesFormatSheet* sheet = screen->formatSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(focus(), sheet->nameField()) << "the name field takes the keyboard";
    EXPECT_TRUE(inView(focus(), focus()->rect())) << "the name field lies outside the view";
    expectTabStaysIn(sheet);
    walkRound("Drives format");
    expectKeysStayIn(app, sheet);
    // Next leads to the erase page, where the typed-name field takes the keyboard in view.
    ASSERT_TRUE(tabTo(view, sheet->nextButton()));
    press(Qt::Key_Return);
    app.settleWork();
    QCoreApplication::processEvents();
    DrivesEraseSheet* erase = screen->eraseSheet();
    ASSERT_TRUE(erase);
    EXPECT_EQ(focus(), erase->typedField());
    EXPECT_TRUE(inView(erase->typedField(), erase->typedField()->rect()))
        << "the typed-name field lies outside the view";
    saveWindow(view, "Drives erase");
    expectTabStaysIn(erase);
    walkRound("Drives erase");
    expectKeysStayIn(app, erase);
    press(Qt::Key_Escape);
    app.settleWork();
    QCoreApplication::processEvents();
    EXPECT_FALSE(model.draft());
    EXPECT_EQ(focus(), format);
}

// Full Care: after a scan the arrows walk the tiles' review buttons; the panel's action asks, and
// while the confirmation is open Tab never reaches a tile behind its backdrop, Space finds Clean
// without opening anything, and Escape gives the focus back to the button that asked.
TEST_P(KeyboardWalk, FullCare) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    app.file("Library/Caches/com.example.junk/cache.db", 5000);
    app.file("Library/Logs/com.example.app/run.log", 3000);
    for (const char* name : {"Atlas", "Bramble"}) {
        daziru::uninstall::test::writeApp(app.folder / (std::string("Applications/") + name + ".app"),
                                          std::string("com.example.") + name, name);
    }
    daziru::privacy::test::makeChromiumProfile(app.folder / "Library/Application Support/Google/Chrome/Default", 3, 2);
    MainView& view = showView(app);
    openFromRail(app, view, AppModule::fullCare);
    FullCareModel& model = app.models.fullCare();
    auto* screen = qobject_cast<FullCareView*>(view.currentScreen());
    ASSERT_TRUE(screen);
    GlowButton* button = screen->panel()->button();
    ASSERT_TRUE(tabTo(view, button));
    press(Qt::Key_Return);
    ASSERT_TRUE(app.runUntil([&] { return model.phase() == FullCarePhase::result; }, 120));
    app.settleWork();
    QCoreApplication::processEvents();

    // The review buttons as the tiles show them, top to bottom.
    std::vector<QWidget*> reviews;
    for (FullCareTile* tile : screen->panel()->tiles())
        if (tile->reviewButton()->isVisible() && tile->reviewButton()->isEnabled())
            reviews.push_back(tile->reviewButton());
    ASSERT_GE(reviews.size(), 2u);
    ASSERT_TRUE(tabTo(view, reviews.front()));
    for (std::size_t i = 1; i < reviews.size(); ++i) {
        press(Qt::Key_Down);
        ASSERT_EQ(focus(), reviews[i]) << "Down from review " << i - 1;
    }
    for (std::size_t i = reviews.size() - 1; i > 0; --i) {
        press(Qt::Key_Up);
        ASSERT_EQ(focus(), reviews[i - 1]) << "Up from review " << i;
    }
    EXPECT_TRUE(paint::focusVisible());
    walkRound("Full Care");

    // The action asks; Tab and Shift+Tab stay in the sheet and never land on a tile's review.
    ASSERT_TRUE(tabTo(view, button));
    press(Qt::Key_Return);
    ASSERT_TRUE(model.isConfirming());
    QCoreApplication::processEvents();
    FullCareConfirm* sheet = screen->confirm();
    expectTabStaysIn(sheet);
    walkRound("Full Care confirmation");
    for (int key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        for (int step = 0; step < 8; ++step) {
            press(key);
            EXPECT_FALSE(qobject_cast<TileReviewButton*>(focus())) << "a tile's review behind the backdrop";
        }
    }
    expectKeysStayIn(app, sheet);
    // Space on the sheet itself only finds Clean: nothing opens and nothing runs.
    sheet->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Space);
    EXPECT_TRUE(model.isConfirming());
    EXPECT_EQ(app.navigation.module(), AppModule::fullCare);
    EXPECT_EQ(focus(), sheet->cleanButton());
    press(Qt::Key_Escape);
    app.settleWork();
    EXPECT_FALSE(model.isConfirming());
    EXPECT_EQ(focus(), button);
    EXPECT_EQ(app.navigation.module(), AppModule::fullCare);
}

// Contacts: the arrows walk the overview's tiles, Space and Return open a tile's list; in the list
// the arrows walk the cards' stops and Space marks a card; Clean up asks, the sheet keeps Tab and
// Escape gives the focus back to Clean up.
TEST_P(KeyboardWalk, Contacts) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}, {"DAZIRU_CONTACTS_FIXTURE", ""}});
    MainView& view = showView(app);
    openFromRail(app, view, AppModule::contacts);
    ContactsModel& model = app.models.contacts();
    ASSERT_TRUE(app.runUntil([&] { return model.phase().kind == ContactsPhase::Kind::ready; }));
    app.settleWork();
    QCoreApplication::processEvents();
    auto* screen = qobject_cast<ContactsView*>(view.currentScreen());
    ASSERT_TRUE(screen);
    ContactsOverview* overview = screen->overview();
    const auto& tiles = overview->tiles();

    ASSERT_TRUE(tabTo(view, tiles[0]));
    for (std::size_t i = 1; i < tiles.size(); ++i) {
        press(Qt::Key_Right);
        ASSERT_EQ(focus(), tiles[i]) << "Right from tile " << i - 1;
    }
    press(Qt::Key_Left);
    EXPECT_EQ(focus(), tiles[2]);
    press(Qt::Key_Left);
    ASSERT_EQ(focus(), tiles[1]);
    press(Qt::Key_Space);
    EXPECT_EQ(model.tab(), ContactsTab::shared);
    press(Qt::Key_Left);
    ASSERT_EQ(focus(), tiles[0]);
    press(Qt::Key_Return);
    EXPECT_EQ(model.tab(), ContactsTab::duplicates);
    EXPECT_EQ(focus(), tiles[0]);
    walkRound("Contacts");

    // The list: Down and Up walk the stops, End and Home reach its ends, Space marks the first card.
    ContactsListBody* body = screen->list()->body();
    ASSERT_TRUE(tabTo(view, body));
    ASSERT_GE(body->entries().size(), 2u);
    const ContactsListBody::Stop first = body->focusStop();
    EXPECT_EQ(first, (ContactsListBody::Stop{0, 0}));
    press(Qt::Key_End);
    EXPECT_EQ(body->focusStop().entry, int(body->entries().size()) - 1);
    press(Qt::Key_Home);
    EXPECT_EQ(body->focusStop(), first);
    press(Qt::Key_Down);
    EXPECT_NE(body->focusStop(), first);
    press(Qt::Key_Up);
    EXPECT_EQ(body->focusStop(), first);
    const std::string group = model.groups()[body->entries()[0].index].id;
    const bool marked = model.selection().groups().count(group) > 0;
    press(Qt::Key_Space);
    EXPECT_NE(model.selection().groups().count(group) > 0, marked);
    EXPECT_EQ(focus(), body);
    if (model.selection().groups().count(group) == 0) press(Qt::Key_Space);

    // Clean up asks; the sheet keeps Tab; Escape backs out onto Clean up.
    GlowButton* cleanup = overview->cleanupButton();
    ASSERT_TRUE(tabTo(view, cleanup));
    press(Qt::Key_Return);
    ASSERT_TRUE(model.isConfirming());
    QCoreApplication::processEvents();
    expectTabStaysIn(screen->confirmSheet());
    walkRound("Contacts confirmation");
    expectKeysStayIn(app, screen->confirmSheet());
    press(Qt::Key_Escape);
    app.settleWork();
    EXPECT_FALSE(model.isConfirming());
    EXPECT_EQ(focus(), cleanup);
    // Asked again, Return on its action cleans up; its result is closed by Return twice.
    press(Qt::Key_Return);
    ASSERT_TRUE(model.isConfirming());
    QCoreApplication::processEvents();
    app.scheduler.advance(1); // the confirmation has been seen
    ASSERT_TRUE(tabTo(view, screen->confirmSheet()->actionButton()));
    press(Qt::Key_Return);
    ASSERT_TRUE(app.runUntil([&] { return model.result().has_value(); }, 120));
    returnTwiceOnResult(app, view, "Contacts result");
}

// Protection: the arrows walk the privacy list's marks and buttons, Space marks and Return acts on
// the current one; Remove asks, the sheet keeps Tab and Escape gives the focus back to Remove.
TEST_P(KeyboardWalk, Protection) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    daziru::privacy::test::makeChromiumProfile(app.folder / "Library/Application Support/Google/Chrome/Default", 3, 2);
    app.file("Library/Caches/Google/Chrome/Default/Cache/data_0", 5000);
    // An agent with a made-up name, for the malware check to find.
    app.folder.writeFile("Library/LaunchAgents/x7k2q9zt.plist",
                         vuzavo::test::agentPlist("x7k2q9zt", (app.folder.path() / ".local/x7k2q9zt").string()));
    app.file(".local/x7k2q9zt", 100);
    MainView& view = showView(app);
    openFromRail(app, view, AppModule::protection);
    ProtectionModel& model = app.models.protection();
    ASSERT_TRUE(app.runUntil([&] { return model.hasScanned() && !model.isScanning(); }, 120));
    app.settleWork();
    QCoreApplication::processEvents();
    auto* screen = qobject_cast<ProtectionView*>(view.currentScreen());
    ASSERT_TRUE(screen);
    ProtectionListBase* list = screen->privacyList();
    ASSERT_TRUE(tabTo(view, list));
    walkRound("Protection");
    ASSERT_TRUE(tabTo(view, list));
    ASSERT_TRUE(list->current()) << "the list takes a current element with the focus";

    // Down reaches a mark; Down and Up come back onto it.
    for (int i = 0; i < 40 && !list->current()->checked; ++i) press(Qt::Key_Down);
    ASSERT_TRUE(list->current()->checked);
    const QString label = list->current()->label;
    press(Qt::Key_Down);
    EXPECT_NE(list->current()->label, label);
    press(Qt::Key_Up);
    EXPECT_EQ(list->current()->label, label);
    const bool was = *list->current()->checked;
    press(Qt::Key_Space);
    QCoreApplication::processEvents();
    ASSERT_TRUE(list->current() && list->current()->checked);
    EXPECT_NE(*list->current()->checked, was) << label.toStdString();
    EXPECT_TRUE(paint::focusVisible()) << "Space keeps the ring";
    if (!*list->current()->checked) press(Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(*list->current()->checked);
    EXPECT_EQ(focus(), list);

    // Remove asks; the sheet keeps Tab; Escape backs out onto Remove.
    GlowButton* remove = screen->sidePanel()->mainButton();
    ASSERT_TRUE(tabTo(view, remove));
    press(Qt::Key_Return);
    ASSERT_TRUE(app.runUntil([&] { return model.pending().has_value(); }, 60));
    QCoreApplication::processEvents();
    expectTabStaysIn(screen->confirmSheet());
    walkRound("Protection confirmation");
    expectKeysStayIn(app, screen->confirmSheet());
    // The body that runs past, focused: its ring, and the warning at its foot brought up by End.
    for (auto* body : screen->confirmSheet()->card()->findChildren<QAbstractScrollArea*>(Qt::FindDirectChildrenOnly)) {
        if (!(body->focusPolicy() & Qt::TabFocus)) continue;
        body->setFocus(Qt::TabFocusReason);
        press(Qt::Key_End);
        QCoreApplication::processEvents();
        saveWindow(view, "Protection confirmation");
    }
    press(Qt::Key_Escape);
    app.settleWork();
    EXPECT_FALSE(model.pending());
    EXPECT_EQ(focus(), remove);
    // Asked again, Return on its action removes; its result is closed by Return twice.
    press(Qt::Key_Return);
    ASSERT_TRUE(app.runUntil([&] { return model.pending().has_value(); }, 60));
    QCoreApplication::processEvents();
    app.scheduler.advance(1); // the confirmation has been seen
    ASSERT_TRUE(tabTo(view, screen->confirmSheet()->actionButton()));
    press(Qt::Key_Return);
    ASSERT_TRUE(app.runUntil([&] { return model.result().has_value(); }, 120));
    returnTwiceOnResult(app, view, "Protection result");

    // The malware check: its removal asks; the sheet keeps the keys; Escape backs out.
    ASSERT_TRUE(tabTo(view, screen->malwareChip()));
    press(Qt::Key_Space);
    ASSERT_EQ(model.tab(), ProtectionTab::malware);
    ASSERT_TRUE(app.runUntil([&] { return model.hasScanned() && !model.isScanning(); }, 120));
    app.settleWork();
    QCoreApplication::processEvents();
    // The finding marked by Space on its mark.
    ProtectionListBase* findings = screen->malwareList();
    ASSERT_TRUE(tabTo(view, findings));
    for (int i = 0; i < 40 && !(findings->current() && findings->current()->checked); ++i) press(Qt::Key_Down);
    ASSERT_TRUE(findings->current() && findings->current()->checked);
    if (!*findings->current()->checked) press(Qt::Key_Space);
    QCoreApplication::processEvents();
    ASSERT_TRUE(tabTo(view, remove));
    press(Qt::Key_Return);
    ASSERT_TRUE(app.runUntil([&] { return model.pending().has_value(); }, 60));
    QCoreApplication::processEvents();
    expectTabStaysIn(screen->confirmSheet());
    walkRound("Protection malware confirmation");
    expectKeysStayIn(app, screen->confirmSheet());
    press(Qt::Key_Escape);
    app.settleWork();
    EXPECT_FALSE(model.pending());
    EXPECT_EQ(focus(), remove);
}

// Clutter: the four tabs are tiles the arrows walk (and never leave) and Space or Return shows;
// a chip row keeps the arrows among its chips; every stop of every tab shows its ring; the
// confirmation keeps Tab inside with a ring at every stop, and Return on its action moves the
// selection to the Trash.
TEST_P(KeyboardWalk, Clutter) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    oldSparseFile(app.folder / "Movies/holiday.mov", 600'000'000, 400);
    for (const char* copy : {"Documents/talk.pdf", "Downloads/talk.pdf"}) app.file(copy, 1'200'000);
    app.file("Downloads/setup.deb", 3'000'000);
    MainView& view = showView(app);
    ClutterView* screen = nullptr;
    ASSERT_NO_FATAL_FAILURE(scanClutterByKeys(app, view, screen));
    ClutterModel& model = app.models.clutter();
    QCoreApplication::processEvents();

    ClutterSidePanel* side = screen->sidePanel();
    auto tile = [&](ClutterTab tab) { return static_cast<QWidget*>(side->tile(tab)); };
    ASSERT_TRUE(tabTo(view, tile(ClutterTab::large)));
    press(Qt::Key_Up);
    EXPECT_EQ(focus(), tile(ClutterTab::large)) << "Up stays among the tiles";
    press(Qt::Key_Down);
    EXPECT_EQ(focus(), tile(ClutterTab::duplicates));
    press(Qt::Key_Space);
    EXPECT_EQ(model.tab(), ClutterTab::duplicates);
    press(Qt::Key_End);
    EXPECT_EQ(focus(), tile(ClutterTab::downloads));
    press(Qt::Key_Down);
    EXPECT_EQ(focus(), tile(ClutterTab::downloads)) << "Down stays among the tiles";
    press(Qt::Key_Return);
    EXPECT_EQ(model.tab(), ClutterTab::downloads);
    letMotionRest();
    walkRound("Clutter downloads");

    // Large files: a chip row keeps the arrows.
    ASSERT_TRUE(tabTo(view, tile(ClutterTab::large)));
    press(Qt::Key_Space);
    ASSERT_EQ(model.tab(), ClutterTab::large);
    letMotionRest();
    walkRound("Clutter large files");
    ChipRow* row = shown<ChipRow>(screen);
    ASSERT_TRUE(row);
    std::vector<QWidget*> chips;
    for (int i = 0; i < row->itemCount(); ++i)
        if (qobject_cast<Chip*>(row->item(i))) chips.push_back(row->item(i));
    ASSERT_GE(chips.size(), 2u);
    ASSERT_TRUE(tabTo(view, chips.front()));
    for (int key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Left}) {
        press(key);
        EXPECT_EQ(focus(), chips.front()) << "key " << key << " left the strip for " << describe(focus());
    }
    press(Qt::Key_Right);
    EXPECT_EQ(focus(), chips[1]);

    // Duplicates: the suggested copies by Space, then the action asks.
    ASSERT_TRUE(tabTo(view, tile(ClutterTab::duplicates)));
    press(Qt::Key_Space);
    letMotionRest();
    walkRound("Clutter duplicates");
    ASSERT_TRUE(tabTo(view, screen->header()->suggest()));
    press(Qt::Key_Space);
    ASSERT_FALSE(model.selection().isEmpty());
    ASSERT_TRUE(tabTo(view, side->trashButton()));
    press(Qt::Key_Return);
    ASSERT_TRUE(model.pending());
    QCoreApplication::processEvents();
    ClutterConfirmSheet* sheet = screen->confirmSheet();
    expectTabStaysIn(sheet);
    walkRound("Clutter confirmation");
    expectKeysStayIn(app, sheet);
    press(Qt::Key_Escape);
    app.settleWork();
    EXPECT_FALSE(model.pending());
    EXPECT_EQ(focus(), side->trashButton());
    // Asked again, Return on its action moves the selection to the Trash.
    ASSERT_TRUE(tabTo(view, side->trashButton()));
    press(Qt::Key_Return);
    ASSERT_TRUE(model.pending());
    QCoreApplication::processEvents();
    sheet = screen->confirmSheet();
    ASSERT_TRUE(sheet);
    app.scheduler.advance(1); // the confirmation has been seen
    ASSERT_TRUE(tabTo(view, sheet->trashButton()));
    press(Qt::Key_Return);
    ASSERT_TRUE(app.runUntil([&] { return model.result().has_value(); }, 60));
    EXPECT_FALSE(model.pending());
    returnTwiceOnResult(app, view, "Clutter result");
}

// Similar Photos by the keyboard alone: the grid's stops are each card's photos, "Select
// Suggested" and the compare glyph, with the ring and kept in view; the arrows go among them (and
// never scroll the grid past them), Space checks a photo, Return opens Compare. There the photos
// and Done are stops, the arrows go along the photos, Space checks one and Return closes; the two
// photos checked go to the Trash.
TEST(KeyboardWalk, SimilarPhotos) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    // Three shots of one burst.
    for (int shot = 0; shot < 3; ++shot)
        scenePhoto(app.folder.path() / ("Pictures/IMG_2024071" + std::to_string(shot) + ".jpg"), shot * 6, 11);
    MainView& view = app.showView();
    ClutterView* screen = nullptr;
    ASSERT_NO_FATAL_FAILURE(scanClutterByKeys(app, view, screen));
    ClutterModel& model = app.models.clutter();
    ASSERT_TRUE(model.photoGroups() && model.photoGroups()->size() == 1);
    const SimilarPhotoGroup group = model.photoGroups()->front();
    ASSERT_EQ(group.photos.size(), 3u);
    auto checked = [&](std::size_t photo) {
        return model.selection().isSelected(clutterPathKey(group.photos[photo].url));
    };

    ClutterSidePanel* side = screen->sidePanel();
    ASSERT_TRUE(tabTo(view, side->tile(ClutterTab::photos)));
    press(Qt::Key_Space);
    ASSERT_EQ(model.tab(), ClutterTab::photos);
    letMotionRest();
    ClutterPhotoGrid* grid = shown<ClutterPhotoGrid>(screen);
    ASSERT_TRUE(grid);
    ASSERT_TRUE(tabTo(view, grid));
    // The grid's stops in drawn order: the three photos, "Select Suggested", the compare glyph.
    auto at = [&](const QRectF& rect) {
        const auto stop = grid->currentStop();
        return stop && stop->rect == rect.translated(0, grid->scrollOffset());
    };
    auto ringShown = [&] {
        EXPECT_TRUE(inView(grid, stopRect(grid))) << "the grid's stop lies outside the view";
        const QImage focused = picture(grid);
        grid->clearFocus();
        QCoreApplication::processEvents();
        const int changed = changedPixels(focused, picture(grid));
        grid->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        return changed;
    };
    EXPECT_TRUE(at(grid->photoRect(0, 0)));
    EXPECT_GE(ringShown(), 12) << "no ring on the first photo";
    const std::vector<std::pair<int, QRectF>> moves = {
        {Qt::Key_Right, grid->photoRect(0, 1)}, {Qt::Key_Right, grid->photoRect(0, 2)},
        {Qt::Key_Right, grid->photoRect(0, 2)}, {Qt::Key_Down, grid->compareRect(0)},
        {Qt::Key_Left, grid->suggestRect(0)},   {Qt::Key_Down, grid->suggestRect(0)},
        {Qt::Key_Right, grid->compareRect(0)},  {Qt::Key_Up, grid->photoRect(0, 2)},
        {Qt::Key_Left, grid->photoRect(0, 1)}};
    std::vector<QImage> pictures{picture(grid)};
    for (std::size_t i = 0; i < moves.size(); ++i) {
        press(moves[i].first);
        EXPECT_EQ(focus(), grid) << "move " << i;
        EXPECT_TRUE(at(moves[i].second)) << "move " << i;
        EXPECT_EQ(grid->verticalScrollBar()->value(), 0) << "move " << i << " scrolled the grid";
        pictures.push_back(picture(grid));
    }
    saveContactSheet(pictures, "Similar photos grid");
    EXPECT_GE(ringShown(), 12) << "no ring on the second photo";
    press(Qt::Key_Space);
    EXPECT_TRUE(checked(1)) << "Space checks the photo";
    press(Qt::Key_Return);
    app.settleWork();
    QCoreApplication::processEvents();
    ClutterCompareSheet* sheet = screen->compareSheet();
    ASSERT_TRUE(sheet) << "Return opens Compare";
    letMotionRest();

    // Compare: every photo a stop with its ring, Done too.
    expectTabStaysIn(sheet);
    const std::vector<QWidget*> stops = walkRound("Similar photos compare");
    EXPECT_EQ(std::find(stops.begin(), stops.end(), sheet->scroller()), stops.end())
        << "the strip is a stop of its own beside its photos";
    for (ClutterCompareColumn* column : sheet->columns())
        EXPECT_NE(std::find(stops.begin(), stops.end(), column), stops.end()) << describe(column) << " is no stop";
    EXPECT_NE(std::find(stops.begin(), stops.end(), sheet->defaultButton()), stops.end()) << "Done is no stop";
    ASSERT_TRUE(tabTo(view, sheet->columns()[0]));
    for (int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left}) {
        press(key);
        EXPECT_EQ(focus(), sheet->columns()[0]) << "key " << key << " left the first photo for " << describe(focus());
    }
    press(Qt::Key_End);
    EXPECT_EQ(focus(), sheet->columns()[2]);
    EXPECT_TRUE(inView(focus(), focus()->rect()));
    press(Qt::Key_Space);
    EXPECT_TRUE(checked(2)) << "Space checks the photo in Compare";
    EXPECT_EQ(sheet->columns()[2]->statusKey(), "clutter.toTrash");
    press(Qt::Key_Left);
    EXPECT_EQ(focus(), sheet->columns()[1]);
    press(Qt::Key_Return);
    app.settleWork();
    letMotionRest();
    EXPECT_FALSE(model.comparedGroup()) << "Return closes Compare";
    EXPECT_EQ(focus(), grid) << "the focus comes back to the grid";

    // The two checked photos go to the Trash.
    ASSERT_TRUE(tabTo(view, side->trashButton()));
    press(Qt::Key_Return);
    ASSERT_TRUE(model.pending());
    QCoreApplication::processEvents();
    app.scheduler.advance(1); // the confirmation has been seen
    ASSERT_TRUE(tabTo(view, screen->confirmSheet()->trashButton()));
    press(Qt::Key_Return);
    ASSERT_TRUE(app.runUntil([&] { return model.result().has_value(); }, 60));
    EXPECT_EQ(model.result()->trashed, 2);
    for (std::size_t photo = 0; photo < 3; ++photo)
        EXPECT_EQ(std::filesystem::exists(group.photos[photo].url), photo == 0) << group.photos[photo].url;
    returnTwiceOnResult(app, view, "Similar photos result");
}

// Disk Lens: before a scan the volume list is a list of the keyboard's (a ring on its current
// card, the arrows, Space choosing a volume or flipping the switch); after the scan every stop
// shows its ring; the removal's confirmation keeps Tab inside with a ring at every stop, and
// Space on its action moves the folder to the Trash.
TEST_P(KeyboardWalk, DiskLens) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    app.file("Films/Clips/a.mov", 90000);
    app.file("Films/long.mov", 120000);
    app.file("Documents/notes.txt", 20000);
    MainView& view = showView(app);
    openFromRail(app, view, AppModule::diskLens);
    DiskLensModel& model = app.models.diskLens();
    auto* screen = qobject_cast<DiskLensView*>(view.currentScreen());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(app.runUntil([&] { return !model.volumes().empty(); }, 60));
    app.settleWork();
    QCoreApplication::processEvents();

    LensVolumePanel* panel = screen->sidePanel()->volumePanel();
    LensVolumeList* volumes = panel->volumeList();
    ASSERT_TRUE(tabTo(view, volumes));
    walkRound("Disk Lens before a scan");
    ASSERT_TRUE(tabTo(view, volumes));
    const bool crosses = model.crossesVolumes();
    press(Qt::Key_End);
    press(Qt::Key_Space);
    EXPECT_NE(model.crossesVolumes(), crosses) << "the switch is the list's last stop";
    press(Qt::Key_Return);
    EXPECT_EQ(model.crossesVolumes(), crosses);
    press(Qt::Key_Home);
    press(Qt::Key_Space);
    EXPECT_EQ(model.volume().url, model.volumes().front().url);
    press(Qt::Key_Tab);
    EXPECT_EQ(focus(), panel->scanButton()) << "Tab from the list reaches Scan";
    press(Qt::Key_Return);
    ASSERT_TRUE(app.runUntil([&] { return model.phase() == LensPhase::ready; }, 120));
    app.settleWork();
    QCoreApplication::processEvents();
    letMotionRest();

    LensFolderPanel* folder = screen->sidePanel()->folderPanel();
    ASSERT_TRUE(tabTo(view, folder->list()));
    walkRound("Disk Lens");
    ASSERT_TRUE(tabTo(view, folder->list()));
    for (int i = 0; i < 20 && model.selection().empty(); ++i) {
        press(Qt::Key_Space);
        if (model.selection().empty()) press(Qt::Key_Down);
    }
    ASSERT_FALSE(model.selection().empty());
    ASSERT_TRUE(tabTo(view, folder->mainButton()));
    press(Qt::Key_Return);
    ASSERT_TRUE(model.pending());
    QCoreApplication::processEvents();
    LensConfirmSheet* sheet = screen->confirmSheet();
    expectTabStaysIn(sheet);
    walkRound("Disk Lens confirmation");
    expectKeysStayIn(app, sheet);
    press(Qt::Key_Escape);
    app.settleWork();
    EXPECT_FALSE(model.pending());
    EXPECT_EQ(focus(), folder->mainButton());
    // Asked again, Space on its action moves the folder to the Trash.
    press(Qt::Key_Return);
    ASSERT_TRUE(model.pending());
    QCoreApplication::processEvents();
    sheet = screen->confirmSheet();
    ASSERT_TRUE(sheet);
    GlowButton* action = shown<GlowButton>(sheet);
    ASSERT_TRUE(action);
    app.scheduler.advance(1); // the confirmation has been seen
    ASSERT_TRUE(tabTo(view, action));
    press(Qt::Key_Space);
    ASSERT_TRUE(app.runUntil([&] { return model.result().has_value(); }, 60));
    EXPECT_FALSE(model.pending());

    // The result: its Done shows its ring from the start; the keys stay in; Return closes it.
    app.settleWork();
    QCoreApplication::processEvents();
    LensResultSheet* result = screen->resultSheet();
    ASSERT_TRUE(result);
    // Its one stop: Done, in view, with its ring.
    QWidget* done = result->defaultButton();
    EXPECT_EQ(focus(), done) << "Done takes the focus as the result opens, not " << describe(focus());
    EXPECT_TRUE(paint::focusVisible());
    EXPECT_TRUE(inView(done, done->rect()));
    const QImage ringed = picture(done);
    saveContactSheet({ringed}, "Disk Lens result");
    result->setFocus(Qt::OtherFocusReason);
    EXPECT_GE(changedPixels(ringed, picture(done)), 12) << "Done draws no ring";
    done->setFocus(Qt::TabFocusReason);
    expectKeysStayIn(app, result);
    ASSERT_TRUE(tabTo(view, result->defaultButton()));
    returnTwiceOnResult(app, view, "Disk Lens result");
    EXPECT_FALSE(model.result().has_value());
}

// In a window too short for the modules (a 1080p screen at 200 %), the view scrolls them; a stop
// reached round the chain, where no move inside the scrolled frame brings it into view (Shift+Tab
// from the window itself to a side panel's last button, Tab from it back to the rail), is brought
// into view all the same.
TEST(FocusRound, AStopReachedRoundTheChainIsBroughtIntoView) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "drives"}});
    MainView& view = app.makeView();
    view.resize(900, 440);
    view.show();
    view.activateWindow();
    QApplication::setActiveWindow(&view);
    DrivesModel& model = app.models.drives();
    ASSERT_TRUE(app.runUntil([&] { return !model.isLoading() && model.hasLoaded(); }, 120));
    app.settleWork();
    QCoreApplication::processEvents();
    view.setFocus(Qt::OtherFocusReason);
    for (int key : {Qt::Key_Backtab, Qt::Key_Tab, Qt::Key_Backtab}) {
        press(key);
        QCoreApplication::processEvents();
        QWidget* now = focus();
        ASSERT_TRUE(now && now != &view);
        EXPECT_TRUE(inView(now, stopRect(now))) << "key " << key << ": " << describe(now) << " lies outside the view";
    }
}

namespace {

// A kind of sheet: the module it belongs to, a home with something for it, how a keyboard user
// asks for it (the focus on its opener), the opener in the screen shown now and, for a result, when
// the work the confirmation started has ended in it.
struct SheetKind {
    const char* name;
    AppModule module;
    std::map<std::string, std::string> variables;
    std::function<void(App&)> home;
    std::function<void(App&, MainView&)> ask;
    std::function<QWidget*(MainView&)> opener;
    std::function<bool(App&)> resulted;
};

template <class View>
View* screenOf(MainView& view) {
    return qobject_cast<View*>(view.currentScreen());
}

// Marks list entries by Space from the list's first stop on, until `marked` holds, once the list
// has been seen (the focus may have landed on it by itself as work ended, when a key at once does
// nothing).
void markInList(App& app, QWidget& view, QWidget* list, const std::function<bool()>& marked) {
    ASSERT_TRUE(tabTo(view, list));
    app.scheduler.advance(1);
    for (int i = 0; i < 40 && !marked(); ++i) {
        press(Qt::Key_Space);
        if (!marked()) press(Qt::Key_Down);
    }
    ASSERT_TRUE(marked());
}

void pressOn(QWidget& view, QWidget* button) {
    ASSERT_TRUE(tabTo(view, button));
    press(Qt::Key_Return);
}

// Scans the home's drive from Disk Lens, shown, until the chart and the folder list stand.
void scanDiskLens(App& app, MainView& view) {
    DiskLensModel& model = app.models.diskLens();
    ASSERT_TRUE(app.runUntil([&] { return !model.volumes().empty(); }, 60));
    app.settleWork();
    QCoreApplication::processEvents();
    auto* screen = screenOf<DiskLensView>(view);
    ASSERT_NO_FATAL_FAILURE(pressOn(view, screen->sidePanel()->volumePanel()->scanButton()));
    ASSERT_TRUE(app.runUntil([&] { return model.phase() == LensPhase::ready; }, 120));
    // The live panel fades out on the wall clock; the keys that follow come later.
    screen->sidePanel()->finishTransitions();
    app.settleWork();
    QCoreApplication::processEvents();
}

const std::vector<SheetKind>& sheetKinds() {
    static const std::vector<SheetKind> kinds = [] {
        std::vector<SheetKind> confirmations{
            {"Cleanup",
             AppModule::cleanup,
             {},
             [](App& app) { app.file("Library/Caches/com.example.junk/cache.db", 5000); },
             [](App& app, MainView& view) {
                 ScanModel& scan = app.models.scan();
                 ASSERT_NO_FATAL_FAILURE(pressOn(view, screenOf<CleanupScreen>(view)->sidePanel()->button()));
                 ASSERT_TRUE(app.runUntil([&] { return scan.phase() == ScanPhase::done; }));
                 app.settleWork();
                 ASSERT_NO_FATAL_FAILURE(pressOn(view, screenOf<CleanupScreen>(view)->sidePanel()->button()));
             },
             [](MainView& view) -> QWidget* { return screenOf<CleanupScreen>(view)->sidePanel()->button(); },
             {}},
            {"Clutter",
             AppModule::clutter,
             {},
             [](App& app) {
                 for (const char* copy : {"Documents/talk.pdf", "Downloads/talk.pdf"}) app.file(copy, 1'200'000);
             },
             [](App& app, MainView& view) {
                 ClutterView* screen = nullptr;
                 ASSERT_NO_FATAL_FAILURE(scanClutterByKeys(app, view, screen));
                 ASSERT_NO_FATAL_FAILURE(pressOn(view, screen->sidePanel()->tile(ClutterTab::duplicates)));
                 QCoreApplication::processEvents();
                 ASSERT_NO_FATAL_FAILURE(pressOn(view, screen->header()->suggest()));
                 ASSERT_FALSE(app.models.clutter().selection().isEmpty());
                 ASSERT_NO_FATAL_FAILURE(pressOn(view, screen->sidePanel()->trashButton()));
             },
             [](MainView& view) -> QWidget* { return screenOf<ClutterView>(view)->sidePanel()->trashButton(); },
             [](App& app) { return app.models.clutter().result().has_value(); }},
            {"Disk Lens",
             AppModule::diskLens,
             {},
             [](App& app) {
                 app.file("Films/long.mov", 120000);
                 app.file("Films/short.mov", 10000); // the folder stays after the removal
                 app.file("Documents/notes.txt", 20000);
             },
             [](App& app, MainView& view) {
                 ASSERT_NO_FATAL_FAILURE(scanDiskLens(app, view));
                 DiskLensModel& model = app.models.diskLens();
                 auto* screen = screenOf<DiskLensView>(view);
                 // Inside the largest folder, where Escape on the list goes up one level.
                 LensFolderList* list = screen->sidePanel()->folderPanel()->list();
                 ASSERT_TRUE(tabTo(view, list));
                 app.scheduler.advance(1);
                 const auto* top = model.focus();
                 press(Qt::Key_Return);
                 app.settleWork();
                 ASSERT_TRUE(model.focus() && model.focus() != top) << "Return on the first folder did not enter it";
                 ASSERT_NO_FATAL_FAILURE(markInList(app, view, screen->sidePanel()->folderPanel()->list(),
                                                    [&] { return !model.selection().empty(); }));
                 ASSERT_NO_FATAL_FAILURE(pressOn(view, screen->sidePanel()->folderPanel()->mainButton()));
             },
             [](MainView& view) -> QWidget* {
                 return screenOf<DiskLensView>(view)->sidePanel()->folderPanel()->mainButton();
             },
             [](App& app) { return app.models.diskLens().result().has_value(); }},
            {"Performance",
             AppModule::performance,
             {},
             [](App& app) {
                 app.folder.writeFile("Library/LaunchAgents/com.example.helper.plist",
                                      vuzavo::test::agentPlist("com.example.helper"));
             },
             [](App& app, MainView& view) {
                 PerformanceModel& model = app.models.performance();
                 ASSERT_TRUE(app.runUntil([&] { return model.tasks().size() >= 2; }));
                 app.settleWork();
                 ASSERT_NO_FATAL_FAILURE(markInList(app, view, screenOf<PerformanceView>(view)->taskList(),
                                                    [&] { return !model.selectedTasks().empty(); }));
                 ASSERT_NO_FATAL_FAILURE(pressOn(view, screenOf<PerformanceView>(view)->sidePanel()->mainButton()));
             },
             [](MainView& view) -> QWidget* { return screenOf<PerformanceView>(view)->sidePanel()->mainButton(); },
             [](App& app) { return app.models.performance().runResults().has_value(); }},
            {"Protection",
             AppModule::protection,
             {},
             [](App& app) {
                 daziru::privacy::test::makeChromiumProfile(
                     app.folder / "Library/Application Support/Google/Chrome/Default", 3, 2);
             },
             [](App& app, MainView& view) {
                 ProtectionModel& model = app.models.protection();
                 ASSERT_TRUE(app.runUntil([&] { return model.hasScanned() && !model.isScanning(); }, 120));
                 app.settleWork();
                 QCoreApplication::processEvents();
                 ASSERT_NO_FATAL_FAILURE(pressOn(view, screenOf<ProtectionView>(view)->sidePanel()->mainButton()));
                 ASSERT_TRUE(app.runUntil([&] { return model.pending().has_value(); }, 60));
             },
             [](MainView& view) -> QWidget* { return screenOf<ProtectionView>(view)->sidePanel()->mainButton(); },
             [](App& app) { return app.models.protection().result().has_value(); }},
            {"Contacts",
             AppModule::contacts,
             {{"DAZIRU_CONTACTS_FIXTURE", ""}},
             {},
             [](App& app, MainView& view) {
                 ContactsModel& model = app.models.contacts();
                 ASSERT_TRUE(app.runUntil([&] { return model.phase().kind == ContactsPhase::Kind::ready; }));
                 app.settleWork();
                 QCoreApplication::processEvents();
                 ASSERT_NO_FATAL_FAILURE(markInList(app, view, screenOf<ContactsView>(view)->list()->body(),
                                                    [&] { return !model.selection().groups().empty(); }));
                 ASSERT_NO_FATAL_FAILURE(pressOn(view, screenOf<ContactsView>(view)->overview()->cleanupButton()));
             },
             [](MainView& view) -> QWidget* { return screenOf<ContactsView>(view)->overview()->cleanupButton(); },
             [](App& app) { return app.models.contacts().result().has_value(); }},
            {"Full Care",
             AppModule::fullCare,
             {},
             [](App& app) { app.file("Library/Caches/com.example.junk/cache.db", 5000); },
             [](App& app, MainView& view) {
                 FullCareModel& model = app.models.fullCare();
                 ASSERT_NO_FATAL_FAILURE(pressOn(view, screenOf<FullCareView>(view)->panel()->button()));
                 ASSERT_TRUE(app.runUntil([&] { return model.phase() == FullCarePhase::result; }, 120));
                 app.settleWork();
                 QCoreApplication::processEvents();
                 ASSERT_NO_FATAL_FAILURE(pressOn(view, screenOf<FullCareView>(view)->panel()->button()));
             },
             [](MainView& view) -> QWidget* { return screenOf<FullCareView>(view)->panel()->button(); },
             {}},
            {"Applications",
             AppModule::applications,
             {},
             [](App& app) {
                 daziru::uninstall::test::writeApp(app.folder / "Applications/Atlas.app", "com.example.Atlas", "Atlas");
             },
             [](App& app, MainView& view) {
                 AppsModel& model = app.models.apps();
                 ASSERT_TRUE(app.runUntil([&] { return !model.isLoading() && !model.apps().empty(); }, 120));
                 app.settleWork();
                 QCoreApplication::processEvents();
                 auto* screen = screenOf<ApplicationsView>(view);
                 ASSERT_NO_FATAL_FAILURE(pressOn(view, screen->collection()));
                 ASSERT_TRUE(app.runUntil([&] { return model.focused() != nullptr && !model.isBusy(); }, 60));
                 app.settleWork();
                 QCoreApplication::processEvents();
                 auto* detail = shown<AppDetail>(screen);
                 ASSERT_TRUE(detail);
                 ASSERT_NO_FATAL_FAILURE(pressOn(view, detail->uninstallButton()));
                 ASSERT_TRUE(app.runUntil([&] { return model.pending().has_value(); }, 60));
             },
             [](MainView& view) -> QWidget* {
                 auto* detail = shown<AppDetail>(view.currentScreen());
                 return detail ? detail->uninstallButton() : nullptr;
             },
             [](App& app) { return app.models.apps().result().has_value(); }},
            {"Drives format",
             AppModule::drives,
             {},
             {},
             [](App& app, MainView& view) {
                 DrivesModel& model = app.models.drives();
                 ASSERT_TRUE(app.runUntil([&] { return !model.isLoading() && model.hasLoaded(); }, 120));
                 app.settleWork();
                 QCoreApplication::processEvents();
                 DrivesSidePanel* side = screenOf<DrivesView>(view)->sidePanel();
                 for (DriveCard* card : side->cards()) {
                     if (side->formatButton()->isVisible() && side->formatButton()->isEnabled()) break;
                     ASSERT_NO_FATAL_FAILURE(pressOn(view, card));
                     app.settleWork();
                     QCoreApplication::processEvents();
                 }
                 ASSERT_NO_FATAL_FAILURE(pressOn(view, side->formatButton()));
                 app.settleWork();
             },
             [](MainView& view) -> QWidget* { return screenOf<DrivesView>(view)->sidePanel()->formatButton(); },
             {}},
        };
        // Every confirmation, and the result of each whose work ends in one.
        std::vector<SheetKind> kinds;
        for (const SheetKind& kind : confirmations) {
            SheetKind confirmation = kind;
            confirmation.resulted = {};
            kinds.push_back(confirmation);
        }
        for (const SheetKind& kind : confirmations) {
            if (!kind.resulted) continue;
            SheetKind result = kind;
            result.ask = [kind](App& app, MainView& view) {
                ASSERT_NO_FATAL_FAILURE(kind.ask(app, view));
                app.settleWork();
                QCoreApplication::processEvents();
                ModuleSheet* confirmation = openSheet(view.currentScreen());
                ASSERT_TRUE(confirmation && confirmation->actionButton());
                app.scheduler.advance(1); // the confirmation has been seen
                ASSERT_NO_FATAL_FAILURE(pressOn(view, confirmation->actionButton()));
                ASSERT_TRUE(app.runUntil([&] { return kind.resulted(app); }, 120));
            };
            result.opener = [](MainView&) -> QWidget* { return nullptr; };
            kinds.push_back(result);
        }
        return kinds;
    }();
    return kinds;
}

enum class SheetClose { escape, button, switchAway };

std::string sheetCaseName(const ::testing::TestParamInfo<std::tuple<int, SheetClose>>& info) {
    const SheetKind& kind = sheetKinds()[std::size_t(std::get<0>(info.param))];
    std::string name = std::string(kind.name) + (kind.resulted ? " result" : " confirmation");
    std::erase(name, ' ');
    const char* ways[] = {"Escape", "DoneOrAction", "SwitchAwayAndBack"};
    return name + "_" + ways[int(std::get<1>(info.param))];
}

} // namespace

// Every kind of sheet, closed by Escape, by its Done or its action, and after a switch to another
// module and back (the sheet made again with the screen): after it closes the focus is on a stop
// of the module's own that shows, the opener while it can take the focus, never the rail, where
// the next Return would switch module. Work a confirmation starts keeps the focus in the module
// too, and a result it ends in takes it.
class SheetFocus : public ::testing::TestWithParam<std::tuple<int, SheetClose>> {};

TEST_P(SheetFocus, ClosingLeavesTheFocusOnAStopOfTheModule) {
    const SheetKind& kind = sheetKinds()[std::size_t(std::get<0>(GetParam()))];
    const SheetClose way = std::get<1>(GetParam());
    std::map<std::string, std::string> variables{{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}};
    variables.insert(kind.variables.begin(), kind.variables.end());
    App app(variables);
    if (kind.home) kind.home(app);
    MainView& view = app.showView();
    if (kind.module != AppModule::cleanup) {
        ASSERT_NO_FATAL_FAILURE(openFromRail(app, view, kind.module));
    }
    view.activateWindow();
    QApplication::setActiveWindow(&view);
    ASSERT_NO_FATAL_FAILURE(kind.ask(app, view));
    app.settleWork();
    QCoreApplication::processEvents();
    QPointer<ModuleSheet> sheet = openSheet(view.currentScreen());
    ASSERT_TRUE(sheet) << "no sheet opened";

    if (way == SheetClose::switchAway) {
        const AppModule other = kind.module == AppModule::drives ? AppModule::clutter : AppModule::drives;
        app.navigation.show(other);
        app.settleWork();
        QCoreApplication::processEvents();
        app.navigation.show(kind.module);
        app.settleWork();
        QCoreApplication::processEvents();
        sheet = openSheet(view.currentScreen());
        ASSERT_TRUE(sheet) << "the sheet did not come back with its module";
    }
    app.scheduler.advance(1); // the sheet has been seen
    if (way == SheetClose::button) {
        QAbstractButton* button = sheet->actionButton() ? sheet->actionButton() : sheet->defaultButton();
        ASSERT_TRUE(button);
        button->setFocus(Qt::TabFocusReason);
    }
    press(way == SheetClose::button ? Qt::Key_Return : Qt::Key_Escape);
    app.settleWork();
    QCoreApplication::processEvents();
    EXPECT_TRUE(!sheet || !sheet->isVisible()) << "the sheet stayed open";

    QWidget* now = focus();
    ASSERT_TRUE(now) << "nothing has the focus";
    EXPECT_FALSE(view.rail()->isAncestorOf(now)) << "the focus fell to the rail: " << describe(now);
    EXPECT_TRUE(view.currentScreen()->isAncestorOf(now)) << "the focus left the module for " << describe(now);
    EXPECT_TRUE(now->isVisible() && now->isEnabled()) << describe(now);
    EXPECT_TRUE(inView(now, stopRect(now))) << describe(now) << " lies outside the view";
    QWidget* opener = kind.opener(view);
    if (way != SheetClose::button && opener && opener->isVisible() && opener->isEnabled()) {
        EXPECT_EQ(now, opener) << "the focus is on " << describe(now) << ", not on the opener";
    }
    if (way == SheetClose::button) {
        // What the action started, to its end: the focus stays in the module (or in what opens).
        app.runUntil([] { return false; }, 10);
        QCoreApplication::processEvents();
        now = focus();
        ASSERT_TRUE(now);
        EXPECT_FALSE(view.rail()->isAncestorOf(now)) << "the focus fell to the rail as the work ran: " << describe(now);
        EXPECT_TRUE(view.currentScreen()->isAncestorOf(now)) << "the focus left the module for " << describe(now);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, SheetFocus,
                         ::testing::Combine(::testing::Range(0, int(sheetKinds().size())),
                                            ::testing::Values(SheetClose::escape, SheetClose::button,
                                                              SheetClose::switchAway)),
                         sheetCaseName);

// One rule for every button, in a sheet or on a screen: Return and Enter press the focused button
// as Space does.
TEST(ButtonKeys, ReturnAndSpacePressEveryKindOfButton) {
    const std::vector<std::pair<const char*, std::function<QAbstractButton*()>>> kinds{
        {"GlowButton", [] { return new GlowButton(QStringLiteral("button.clean"), QStringLiteral("sparkles")); }},
        {"QuietButton", [] { return new QuietButton(QStringLiteral("confirm.cancel"), {}, 50); }},
        {"Chip", [] { return new Chip(QStringLiteral("1 GB")); }},
        {"SelectAllControl", [] { return new SelectAllControl(SelectionState::none); }},
        {"EraseButton",
         [] {
             auto* erase = new EraseButton;
             erase->setUnlocked(true);
             return erase;
         }},
        {"FileSystemCard", [] { return new FileSystemCard(DriveFormatChoice::exfat); }},
        {"DrivesIconButton",
         [] { return new DrivesIconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("drives.refresh")); }},
        {"RescanButton", [] { return new RescanButton; }},
        {"TileReviewButton", [] { return new TileReviewButton; }},
        {"DetailBackButton", [] { return new DetailBackButton; }},
        {"VoiceButton", [] { return new VoiceButton(nullptr); }},
        {"ClutterSuggestControl", [] { return new ClutterSuggestControl(SelectionState::none, {}); }},
    };
    for (const auto& [name, make] : kinds) {
        QWidget window;
        QAbstractButton* button = make();
        button->setParent(&window);
        window.show();
        int clicks = 0;
        QObject::connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
        for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) vuzavo::testing::pressKey(button, key);
        EXPECT_EQ(clicks, 3) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Default, KeyboardWalk, ::testing::Values(vuzavo::testing::ReviewSize{1180, 740}),
                         vuzavo::testing::reviewSizeLabel);
INSTANTIATE_TEST_SUITE_P(Small, KeyboardWalk, ::testing::Values(vuzavo::testing::ReviewSize{900, 600}),
                         vuzavo::testing::reviewSizeLabel);
INSTANTIATE_TEST_SUITE_P(Doubled, KeyboardWalk, ::testing::Values(vuzavo::testing::ReviewSize{900, 600, 2}),
                         vuzavo::testing::reviewSizeLabel);

namespace {

// What a key could change without being asked in the module shown: the module itself, the voice,
// whether a sheet is open, and the module's work and marks.
std::string unasked(App& app, MainView& view) {
    std::string out = std::string(info(app.navigation.module()).id) + (app.voice.isMuted() ? ", muted" : ", voice on") +
                      (openSheet(view.currentScreen()) ? ", a sheet open" : "");
    auto add = [&out](const char* what, auto value) { out += std::string(", ") + what + " " + std::to_string(value); };
    switch (app.navigation.module()) {
    case AppModule::cleanup: {
        ScanModel& model = app.models.scan();
        add("phase", int(model.phase()));
        add("marked", model.selectedTotal());
        add("asking", model.isConfirming());
        break;
    }
    case AppModule::clutter: {
        ClutterModel& model = app.models.clutter();
        add("scanning", model.isScanning());
        add("marked", model.selection().paths().size());
        add("asking", model.pending().has_value());
        add("result", model.result().has_value());
        break;
    }
    case AppModule::diskLens: {
        DiskLensModel& model = app.models.diskLens();
        add("phase", int(model.phase()));
        out += ", in " + (model.focus() ? std::string(model.focus()->name()) : std::string("no folder"));
        add("marked", model.selection().size());
        add("asking", model.pending().has_value());
        add("removing", model.isRemoving());
        add("result", model.result().has_value());
        break;
    }
    case AppModule::performance: {
        PerformanceModel& model = app.models.performance();
        add("marked", model.selectedTasks().size());
        add("asking", model.pendingRun().has_value());
        add("running", model.isRunning());
        add("result", model.runResults().has_value());
        break;
    }
    case AppModule::protection: {
        ProtectionModel& model = app.models.protection();
        const ProtectionSelection& marks = model.selection();
        add("marked", marks.categories().size() + marks.traces().size() + marks.findings().size());
        add("scanning", model.isScanning());
        add("asking", model.pending().has_value());
        add("working", model.working().has_value());
        add("result", model.result().has_value());
        break;
    }
    case AppModule::contacts: {
        ContactsModel& model = app.models.contacts();
        add("phase", int(model.phase().kind));
        add("marked", model.selection().groups().size());
        add("asking", model.isConfirming());
        add("result", model.result().has_value());
        break;
    }
    case AppModule::fullCare: {
        FullCareModel& model = app.models.fullCare();
        add("phase", int(model.phase()));
        add("asking", model.isConfirming());
        break;
    }
    case AppModule::drives: {
        DrivesModel& model = app.models.drives();
        add("stage", int(model.stage()));
        add("asking", model.draft().has_value());
        break;
    }
    case AppModule::applications: {
        AppsModel& model = app.models.apps();
        add("marked", model.checked().size());
        add("open", model.focusedID().has_value());
        add("asking", model.pending().has_value());
        add("running", model.run().has_value());
        add("result", model.result().has_value());
        break;
    }
    }
    return out;
}

// Main buttons that start work by themselves, pressed one after another in one window: how to
// reach each and press Return on it, when its work has ended and the stop that holds the keyboard
// then.
struct WorkStep {
    const char* name;
    std::function<void(App&, MainView&)> start;
    std::function<bool(App&)> ended;
    std::function<QWidget*(MainView&)> mainButton;
};
struct WorkFlow {
    AppModule module;
    std::function<void(App&)> home;
    std::vector<WorkStep> steps;
};

void scanFullCare(App& app, MainView& view) {
    ASSERT_NO_FATAL_FAILURE(pressOn(view, screenOf<FullCareView>(view)->panel()->button()));
    ASSERT_TRUE(app.runUntil([&] { return app.models.fullCare().phase() == FullCarePhase::result; }, 120));
    app.settleWork();
    QCoreApplication::processEvents();
}

const std::vector<WorkFlow>& workFlows() {
    auto fullCareButton = [](MainView& view) -> QWidget* { return screenOf<FullCareView>(view)->panel()->button(); };
    static const std::vector<WorkFlow> flows{
        {AppModule::cleanup,
         [](App& app) { app.file("Library/Caches/com.example.junk/cache.db", 5000); },
         {{"Cleanup scan",
           [](App&, MainView& view) { pressOn(view, screenOf<CleanupScreen>(view)->sidePanel()->button()); },
           [](App& app) { return app.models.scan().phase() == ScanPhase::done; },
           [](MainView& view) -> QWidget* { return screenOf<CleanupScreen>(view)->sidePanel()->button(); }}}},
        {AppModule::clutter,
         [](App& app) { app.file("Downloads/setup.deb", 3'000'000); },
         {{"Clutter scan",
           [](App&, MainView& view) { pressOn(view, screenOf<ClutterView>(view)->start()->scanButton()); },
           [](App& app) {
               ClutterModel& model = app.models.clutter();
               return model.hasStarted() && !model.isScanning() && !model.isSearchingPhotos();
           },
           {}}}},
        {AppModule::diskLens,
         [](App& app) { app.file("Films/long.mov", 120000); },
         {{"Disk Lens scan",
           [](App& app, MainView& view) {
               ASSERT_TRUE(app.runUntil([&] { return !app.models.diskLens().volumes().empty(); }, 60));
               app.settleWork();
               QCoreApplication::processEvents();
               pressOn(view, screenOf<DiskLensView>(view)->sidePanel()->volumePanel()->scanButton());
           },
           [](App& app) { return app.models.diskLens().phase() == LensPhase::ready; },
           {}}}},
        {AppModule::fullCare,
         [](App& app) { app.file("Library/Caches/com.example.junk/cache.db", 5000); },
         {{"Full Care scan",
           [](App&, MainView& view) { pressOn(view, screenOf<FullCareView>(view)->panel()->button()); },
           [](App& app) { return app.models.fullCare().phase() == FullCarePhase::result; }, fullCareButton},
          {"Full Care clean",
           [](App& app, MainView& view) {
               ASSERT_NO_FATAL_FAILURE(pressOn(view, screenOf<FullCareView>(view)->panel()->button()));
               ASSERT_TRUE(app.models.fullCare().isConfirming());
               QCoreApplication::processEvents();
               app.scheduler.advance(1); // the confirmation has been seen
               pressOn(view, screenOf<FullCareView>(view)->confirm()->cleanButton());
           },
           [](App& app) { return app.models.fullCare().phase() == FullCarePhase::done; }, fullCareButton},
          {"Full Care scan again",
           [](App&, MainView& view) { pressOn(view, screenOf<FullCareView>(view)->panel()->button()); },
           [](App& app) { return app.models.fullCare().phase() == FullCarePhase::result; }, fullCareButton}}},
    };
    return flows;
}

// Opens the module of a case in a new window of the review size.
MainView& openModule(App& app, const vuzavo::testing::ReviewSize& size, AppModule module) {
    MainView& view = app.showView();
    view.resize(size.width, size.height);
    QCoreApplication::processEvents();
    view.activateWindow();
    QApplication::setActiveWindow(&view);
    if (module != AppModule::cleanup) openFromRail(app, view, module);
    return view;
}

// Settles what a key set off, on the test clock and in the event loop.
void settle(App& app) {
    for (int round = 0; round < 2; ++round) {
        app.settleWork();
        QCoreApplication::processEvents();
    }
}

// Where the keyboard stands: on a stop of the module, shown whole, never on the rail.
void expectStopOfModule(MainView& view, const std::string& where) {
    QWidget* now = focus();
    ASSERT_TRUE(now) << where << ": nothing has the focus";
    EXPECT_TRUE(view.currentScreen()->isAncestorOf(now))
        << where << ": the focus left the module for " << describe(now);
    EXPECT_TRUE(now->isVisible() && now->isEnabled()) << where << ": " << describe(now);
    EXPECT_TRUE(inView(now, stopRect(now))) << where << ": " << describe(now) << " lies outside the view";
}

// While work runs that shows a busy button, the keyboard is on it, where a key does nothing.
void expectOnBusyButton(MainView& view, const std::string& where) {
    for (GlowButton* button : view.currentScreen()->findChildren<GlowButton*>()) {
        if (!button->isBusy() || !button->isVisible()) continue;
        EXPECT_EQ(focus(), button) << where << ": the focus is on " << describe(focus()) << " while "
                                   << describe(button) << " is busy";
        return;
    }
}

// What a key changes is read from the models and the focus, never from pixels, and drawing the
// whole window after each step was most of the table's time in a debug build (four times that at
// 2×): while it is held, windows are shown and laid out but nothing is drawn. The pictures of
// these states are the review suites' work.
class NothingDrawn : public QObject {
public:
    NothingDrawn() { QCoreApplication::instance()->installEventFilter(this); }
    ~NothingDrawn() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Paint; }
};

// Once work has ended no button shows it busy, where the keyboard would wait for nothing.
void expectNoBusyButton(MainView& view, const std::string& where) {
    for (GlowButton* button : view.currentScreen()->findChildren<GlowButton*>()) {
        EXPECT_FALSE(button->isBusy() && button->isVisible() && button->isEnabled())
            << where << ": " << describe(button) << " is still busy";
    }
}

// The result a confirmation's action ends in, if its work ends in one.
const SheetKind* resultOf(const SheetKind& confirmation) {
    for (const SheetKind& kind : sheetKinds())
        if (kind.resulted && std::string(kind.name) == confirmation.name) return &kind;
    return nullptr;
}

// Each confirmation, asked for in a window of `size` of its own over a home with something for
// it: `then` runs while it is open, given the result its action ends in (none when it ends in
// none).
using Asked = std::function<void(App&, MainView&, const SheetKind& confirmation, const SheetKind* result)>;
void forEachAsked(const vuzavo::testing::ReviewSize& size, AppModule module, const Asked& then) {
    for (const SheetKind& kind : sheetKinds()) {
        if (kind.resulted || kind.module != module) continue;
        SCOPED_TRACE(std::string(kind.name) + " confirmation");
        std::map<std::string, std::string> variables{{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}};
        variables.insert(kind.variables.begin(), kind.variables.end());
        App app(variables);
        if (kind.home) kind.home(app);
        MainView& view = openModule(app, size, kind.module);
        ASSERT_NO_FATAL_FAILURE(kind.ask(app, view));
        settle(app);
        ASSERT_TRUE(openSheet(view.currentScreen()));
        then(app, view, kind, resultOf(kind));
    }
}

// The confirmation open over the module, carried out by Return on its action to its result,
// which has been seen.
void carryOut(App& app, MainView& view, const SheetKind& result, const std::string& where) {
    ModuleSheet* confirmation = openSheet(view.currentScreen());
    ASSERT_TRUE(confirmation && confirmation->actionButton()) << where;
    app.scheduler.advance(1); // the confirmation has been seen
    ASSERT_NO_FATAL_FAILURE(pressOn(view, confirmation->actionButton()));
    ASSERT_TRUE(app.runUntil([&] { return result.resulted(app); }, 120)) << where;
    settle(app);
    app.scheduler.advance(1); // the result has been seen
    ASSERT_TRUE(openSheet(view.currentScreen())) << where;
}

// A second-key case: the window's size and the module whose sheets and work it presses keys on.
using SizedModule = std::tuple<vuzavo::testing::ReviewSize, AppModule>;

// The modules with a confirmation to ask, and with `work` those with main buttons that start work
// too, in the rail's order.
std::vector<AppModule> modulesPressed(bool work) {
    std::vector<AppModule> modules;
    for (const AppModuleInfo& entry : appModules) {
        const bool asked = std::any_of(sheetKinds().begin(), sheetKinds().end(), [&](const SheetKind& kind) {
            return !kind.resulted && kind.module == entry.module;
        });
        const bool working = work && std::any_of(workFlows().begin(), workFlows().end(),
                                                 [&](const WorkFlow& flow) { return flow.module == entry.module; });
        if (asked || working) modules.push_back(entry.module);
    }
    return modules;
}

std::string sizedModuleName(const ::testing::TestParamInfo<SizedModule>& param) {
    return vuzavo::testing::reviewSizeLabel({std::get<0>(param.param), param.index}) + "_" +
           std::string(info(std::get<1>(param.param)).id);
}

} // namespace

// A module at a window size, drawn (the rings are read from pictures).
class KeySized : public ::testing::TestWithParam<SizedModule> {
protected:
    void SetUp() override {
        if (!vuzavo::testing::runsAt(size())) GTEST_SKIP() << "needs QT_SCALE_FACTOR=" << size().scale;
    }
    const vuzavo::testing::ReviewSize& size() const { return std::get<0>(GetParam()); }
    AppModule module() const { return std::get<1>(GetParam()); }
};

// A key pressed twice, as a hurried user does on every main button and every result: the second
// Return (or a Space after the Return) changes nothing the user did not ask for. The module stays,
// nothing is marked, started, stopped, muted or unmuted, and the focus stays on a stop of the
// module: while work runs on its busy button, when it ends on the main button (or the list), and
// after a result on its opener or the module's list. Each module at each size is a test of its
// own, so that no one process presses through every module.
class SecondKey : public KeySized {
protected:
    NothingDrawn nothingDrawn_;
};

TEST_P(SecondKey, ChangesNothingUnasked) {
    for (int second : {Qt::Key_Return, Qt::Key_Space}) {
        const std::string key = second == Qt::Key_Return ? "Return, Return" : "Return, Space";
        auto pressSecond = [&](App& app, MainView& view, const std::string& where) {
            const std::string before = unasked(app, view);
            press(second);
            settle(app);
            EXPECT_EQ(unasked(app, view), before) << where;
        };
        // Each confirmation, and in the same window the result its action ends in.
        forEachAsked(size(), module(), [&](App& app, MainView& view, const SheetKind& kind, const SheetKind* result) {
            std::string where = std::string(kind.name) + " confirmation: " + key;
            pressSecond(app, view, where);
            if (!result) return;

            where = std::string(kind.name) + " result: " + key;
            ASSERT_NO_FATAL_FAILURE(carryOut(app, view, *result, where));
            press(Qt::Key_Return);
            settle(app);
            ASSERT_FALSE(openSheet(view.currentScreen())) << where << ": Return left the result open";
            pressSecond(app, view, where);
            ASSERT_NO_FATAL_FAILURE(expectStopOfModule(view, where));
            expectNoBusyButton(view, where);
            // The opener (the main button) or the module's list, not an action that starts work.
            QWidget* now = focus();
            EXPECT_TRUE(now == kind.opener(view) || qobject_cast<QAbstractScrollArea*>(now))
                << where << ": the focus landed on " << describe(now);
        });
        for (const WorkFlow& flow : workFlows()) {
            if (flow.module != module()) continue;
            App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
            if (flow.home) flow.home(app);
            MainView& view = openModule(app, size(), flow.module);
            for (const WorkStep& step : flow.steps) {
                const std::string where = std::string(step.name) + ": " + key;
                SCOPED_TRACE(where);
                ASSERT_NO_FATAL_FAILURE(step.start(app, view));
                settle(app);
                ASSERT_NO_FATAL_FAILURE(expectStopOfModule(view, where));
                expectOnBusyButton(view, where);
                pressSecond(app, view, where);
                ASSERT_TRUE(app.runUntil([&] { return step.ended(app); }, 120)) << where;
                // Disk Lens's live panel fades out on the wall clock, its busy button holding the
                // keyboard until it goes; the keys that follow come later.
                if (auto* lens = screenOf<DiskLensView>(view)) lens->sidePanel()->finishTransitions();
                settle(app);
                ASSERT_NO_FATAL_FAILURE(expectStopOfModule(view, where + ", once the work ended"));
                expectNoBusyButton(view, where + ", once the work ended");
                if (step.mainButton) {
                    EXPECT_EQ(focus(), step.mainButton(view)) << where << ": " << describe(focus());
                }
                app.scheduler.advance(1); // the next key is the user's own
            }
        }
    }
}

// The second-key tables run at the window's default size, two small ones and twice the density,
// each size a suite of its own, each module of `modules` a test of it.
#define AT_SIZE(name, suite, modules, ...)                                                                             \
    INSTANTIATE_TEST_SUITE_P(                                                                                          \
        name, suite,                                                                                                   \
        ::testing::Combine(::testing::Values(vuzavo::testing::ReviewSize{__VA_ARGS__}), ::testing::ValuesIn(modules)), \
        sizedModuleName)
#define AT_FOUR_SIZES(suite, modules)                                                                                  \
    AT_SIZE(Default, suite, modules, 1180, 740);                                                                       \
    AT_SIZE(Small, suite, modules, 900, 600);                                                                          \
    AT_SIZE(Least, suite, modules, 800, 560);                                                                          \
    AT_SIZE(Doubled, suite, modules, 900, 600, 2)

AT_FOUR_SIZES(SecondKey, modulesPressed(true));

// Escape pressed twice, as a hurried user does to back out of a sheet: the first closes the sheet
// or the result, the second changes nothing. It does not close the app's detail under an
// uninstall sheet, nor go up one folder in Disk Lens, whose removal is asked for inside a folder.
class SecondEscape : public SecondKey {};

TEST_P(SecondEscape, ChangesNothingUnasked) {
    auto escapeTwice = [](App& app, MainView& view, const std::string& where) {
        press(Qt::Key_Escape);
        settle(app);
        ASSERT_FALSE(openSheet(view.currentScreen())) << where << ": Escape left the sheet open";
        const std::string before = unasked(app, view);
        press(Qt::Key_Escape);
        settle(app);
        EXPECT_EQ(unasked(app, view), before) << where << ": the second Escape";
        ASSERT_NO_FATAL_FAILURE(expectStopOfModule(view, where));
    };
    forEachAsked(size(), module(), [&](App& app, MainView& view, const SheetKind& kind, const SheetKind* result) {
        std::string where = std::string(kind.name) + " confirmation";
        ASSERT_NO_FATAL_FAILURE(escapeTwice(app, view, where));
        if (!result) return;

        // Asked again from the opener the keyboard went back to, carried out, and its result.
        where = std::string(kind.name) + " result";
        app.scheduler.advance(1);
        ASSERT_NO_FATAL_FAILURE(pressOn(view, kind.opener(view)));
        ASSERT_TRUE(app.runUntil([&] { return openSheet(view.currentScreen()) != nullptr; }, 60)) << where;
        settle(app);
        ASSERT_NO_FATAL_FAILURE(carryOut(app, view, *result, where));
        ASSERT_NO_FATAL_FAILURE(escapeTwice(app, view, where));
    });
}

AT_FOUR_SIZES(SecondEscape, modulesPressed(false));

// A switch by Ctrl+<n>, by a click on the rail or by Full Care's review puts the keyboard back on
// the stop the user left the shown module on, or on its first stop at a first visit (never the
// speaker), with its ring; Shift+Tab from there stays in the module, where on the rail it walked
// down the rail and a Return switched module. A key on a rail item keeps the keyboard on the
// rail, which keeps its own walk.
TEST(ModuleSwitch, TheFocusGoesBackToTheModulesLastStop) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "fullCare"}});
    app.file("Library/Caches/com.example.junk/cache.db", 5000);
    MainView& view = app.makeView();
    MainWindow window(
        &view, app.navigation, [] {}, [] {});
    app.views.back().release(); // the window owns its content
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    ModuleRail* rail = view.rail();
    auto settled = [&] {
        app.settleWork();
        QCoreApplication::processEvents();
    };
    // On its way the keyboard never passes the rail, which would scroll a small window to it.
    auto control = [&](AppModule module) {
        int onRail = 0;
        const QMetaObject::Connection watch = QObject::connect(
            qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) { onRail += rail->isAncestorOf(now); });
        vuzavo::testing::typeKey(focus() ? focus() : &window, Qt::Key_0 + (info(module).shortcut - '0'),
                                 Qt::ControlModifier);
        settled();
        QObject::disconnect(watch);
        ASSERT_EQ(app.navigation.module(), module) << "Ctrl+" << info(module).shortcut;
        EXPECT_EQ(onRail, 0) << "Ctrl+" << info(module).shortcut << " passed the focus over the rail";
    };
    // On `stop` with its ring, in view; from a remembered stop Shift+Tab stays in the module.
    auto expectOn = [&](QWidget* stop, const std::string& where, bool remembered = true) {
        QWidget* now = focus();
        EXPECT_EQ(now, stop) << where << ": the focus is on " << describe(now);
        if (!now || now != stop) return;
        EXPECT_TRUE(paint::focusVisible()) << where;
        EXPECT_TRUE(inView(now, stopRect(now))) << where << ": " << describe(now) << " lies outside the view";
        if (!remembered) return;
        press(Qt::Key_Backtab);
        EXPECT_TRUE(view.currentScreen()->isAncestorOf(focus()))
            << where << ": Shift+Tab left the module for " << describe(focus());
        stop->setFocus(Qt::TabFocusReason);
    };

    // A first visit: the module's first stop that is not the speaker.
    ASSERT_NO_FATAL_FAILURE(control(AppModule::cleanup));
    auto* cleanup = qobject_cast<CleanupScreen*>(view.currentScreen());
    ASSERT_TRUE(cleanup);
    expectOn(cleanup->sidePanel()->button(), "Cleanup at first", false);
    ASSERT_NO_FATAL_FAILURE(control(AppModule::performance));
    PerformanceToolbar* toolbar = screenOf<PerformanceView>(view)->toolbar();
    expectOn(toolbar->tabs().front(), "Performance at first", false);

    // Back by Ctrl+<n>: the stop it was left on, also where the keyboard came from another module.
    QWidget* selectAll = toolbar->selectAll();
    ASSERT_TRUE(tabTo(window, selectAll));
    ASSERT_NO_FATAL_FAILURE(control(AppModule::drives));
    ASSERT_NO_FATAL_FAILURE(control(AppModule::performance));
    expectOn(screenOf<PerformanceView>(view)->toolbar()->selectAll(), "Performance by Ctrl+5");

    // Back by a click on the rail (a click shows no ring until the next key).
    vuzavo::testing::click(rail->button(AppModule::cleanup), rail->button(AppModule::cleanup)->rect().center());
    settled();
    ASSERT_EQ(app.navigation.module(), AppModule::cleanup);
    EXPECT_EQ(focus(), screenOf<CleanupScreen>(view)->sidePanel()->button()) << describe(focus());
    vuzavo::testing::click(rail->button(AppModule::performance), rail->button(AppModule::performance)->rect().center());
    settled();
    ASSERT_EQ(app.navigation.module(), AppModule::performance);
    EXPECT_EQ(focus(), screenOf<PerformanceView>(view)->toolbar()->selectAll())
        << "a rail click: " << describe(focus());

    // Back by Full Care's review of the module, whose scan has found something meanwhile.
    ASSERT_NO_FATAL_FAILURE(control(AppModule::fullCare));
    ASSERT_NO_FATAL_FAILURE(scanFullCare(app, view));
    QWidget* review = nullptr;
    for (FullCareTile* tile : screenOf<FullCareView>(view)->panel()->tiles())
        if (tile->contributor().fullCareModule() == AppModule::cleanup) review = tile->reviewButton();
    ASSERT_TRUE(review && review->isEnabled());
    ASSERT_NO_FATAL_FAILURE(pressOn(window, review));
    settled();
    ASSERT_EQ(app.navigation.module(), AppModule::cleanup);
    expectOn(screenOf<CleanupScreen>(view)->sidePanel()->button(), "Cleanup by Full Care's review");

    // A key on the rail: the keyboard stays on the rail and walks it.
    ASSERT_TRUE(tabTo(window, rail->button(AppModule::contacts)));
    press(Qt::Key_Return);
    settled();
    ASSERT_EQ(app.navigation.module(), AppModule::contacts);
    EXPECT_EQ(focus(), rail->button(AppModule::contacts)) << describe(focus());
    press(Qt::Key_Backtab);
    EXPECT_EQ(focus(), rail->button(AppModule::protection)) << describe(focus());
}

// A scan that finds only what is not chosen by default leaves Clean unable to act: the keyboard
// goes on to the first card of the list, with its ring, never to the speaker, where the next
// Return or Space would switch the voice.
TEST(CleanupScan, FindingNothingChosenLeavesTheKeyboardOnTheFirstCard) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    app.file(".cache/huggingface/hub/models--tiny/weights.bin", 8000);
    MainView& view = app.showView();
    view.activateWindow();
    QApplication::setActiveWindow(&view);
    SidePanel* side = screenOf<CleanupScreen>(view)->sidePanel();
    ASSERT_NO_FATAL_FAILURE(pressOn(view, side->button()));
    ASSERT_TRUE(app.runUntil([&] { return app.models.scan().phase() == ScanPhase::done; }));
    settle(app);
    ASSERT_EQ(app.models.scan().selectedTotal(), 0) << "the fixture's model store is chosen by default";
    ASSERT_FALSE(side->button()->isEnabled());
    std::vector<std::string> cards;
    for (const std::string& entry : side->listEntries())
        if (side->card(entry)) cards.push_back(entry);
    ASSERT_FALSE(cards.empty());
    EXPECT_EQ(focus(), side->card(cards.front())) << "the focus is on " << describe(focus());
    EXPECT_TRUE(paint::focusVisible());
    const bool muted = app.voice.isMuted();
    app.scheduler.advance(1);
    press(Qt::Key_Space);
    settle(app);
    EXPECT_EQ(app.voice.isMuted(), muted);
}

// The arrows on a button never take the keyboard out of its module (nor out of the rail): on a
// module's main button, its speaker capsule or any other button, each arrow leaves the focus on a
// stop of the same screen. One window goes through every module.
TEST(ArrowKeys, NeverLeaveTheModule) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}, {"DAZIRU_CONTACTS_FIXTURE", ""}});
    app.folder.writeFile("Library/LaunchAgents/com.example.helper.plist",
                         vuzavo::test::agentPlist("com.example.helper"));
    MainView& view = app.showView();
    view.activateWindow();
    QApplication::setActiveWindow(&view);
    for (const AppModuleInfo& entry : appModules) {
        app.navigation.show(entry.module);
        app.runUntil([] { return false; }, 5);
        QCoreApplication::processEvents();
        for (QWidget* part : {view.currentScreen(), static_cast<QWidget*>(view.rail())}) {
            for (QWidget* stop : stopsIn(part)) {
                if (!qobject_cast<QAbstractButton*>(stop)) continue;
                for (int key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left}) {
                    if (!stop->isVisible()) break;
                    stop->setFocus(Qt::TabFocusReason);
                    press(key);
                    QWidget* now = focus();
                    EXPECT_TRUE(now && part->isAncestorOf(now))
                        << entry.id << ": key " << key << " on " << describe(stop) << " moved the focus to "
                        << describe(now);
                    EXPECT_EQ(app.navigation.module(), entry.module) << entry.id;
                }
            }
        }
    }
}

// A list with nothing on it to clean up is a stop all the same, as every list is, and shows where
// the keyboard is by a ring round it.
TEST(ContactsList, EmptyIsAStopWithItsRing) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    // An address book of two people with nothing in common (some tabs have nothing to show).
    app.folder.writeFile(".contacts/ada.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ada Lovelace\r\nN:Lovelace;Ada;;;\r\n"
                                              "TEL:+43 664 1111111\r\nEND:VCARD\r\n");
    app.folder.writeFile(".contacts/alan.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Alan Turing\r\nN:Turing;Alan;;;\r\n"
                                               "TEL:+44 7700 900123\r\nEND:VCARD\r\n");
    MainView& view = app.showView();
    openFromRail(app, view, AppModule::contacts);
    ContactsModel& model = app.models.contacts();
    ASSERT_TRUE(app.runUntil([&] { return model.phase().kind == ContactsPhase::Kind::ready; }));
    app.settleWork();
    QCoreApplication::processEvents();
    auto* screen = qobject_cast<ContactsView*>(view.currentScreen());
    ASSERT_TRUE(screen);
    ContactsListBody* body = screen->list()->body();
    bool seenEmpty = false;
    for (ContactsTab tab : kAllContactsTabs) {
        model.setTab(tab);
        app.settleWork();
        QCoreApplication::processEvents();
        const bool empty = body->entries().empty();
        seenEmpty = seenEmpty || empty;
        const std::vector<QWidget*> stops = stopsIn(screen);
        EXPECT_NE(std::find(stops.begin(), stops.end(), body), stops.end()) << rawValue(tab);
        if (!empty) continue;
        ASSERT_TRUE(tabTo(view, body)) << rawValue(tab);
        const QImage focused = picture(body);
        press(Qt::Key_Backtab);
        EXPECT_GE(changedPixels(focused, picture(body)), 12) << rawValue(tab) << ": the empty list draws no ring";
    }
    EXPECT_TRUE(seenEmpty) << "no tab of the book has nothing to clean up";
}

namespace {

// Tab from the first of `drawn` meets them in the order given (the order they are drawn in).
void expectTabOrder(QWidget& view, const std::vector<QWidget*>& drawn, const std::string& where) {
    ASSERT_FALSE(drawn.empty());
    ASSERT_TRUE(tabTo(view, drawn.front())) << where;
    std::vector<QWidget*> met;
    for (int step = 0; step < 80 && met.size() < drawn.size(); ++step) {
        if (std::find(drawn.begin(), drawn.end(), focus()) != drawn.end() &&
            std::find(met.begin(), met.end(), focus()) == met.end())
            met.push_back(focus());
        press(Qt::Key_Tab);
    }
    std::vector<std::string> names, expected;
    for (QWidget* widget : met) names.push_back(describe(widget));
    for (QWidget* widget : drawn) expected.push_back(describe(widget));
    EXPECT_EQ(names, expected) << where;
}

std::vector<QWidget*> chipsOf(ChipRow* row) {
    std::vector<QWidget*> chips;
    for (int i = 0; i < row->itemCount(); ++i)
        if (qobject_cast<Chip*>(row->item(i)) && row->item(i)->isVisible()) chips.push_back(row->item(i));
    return chips;
}

} // namespace

// Tab follows the drawing, top to bottom and left to right, the content before the side panel:
// Clutter's search field, then its filter rows top to bottom (the kinds, filled in after the scan,
// above the sizes and the ages), then its list, then the side panel's tiles; Disk Lens's volume
// button ("Home ▾") and Scan Again at the two ends of the top of its chart before the folder path
// below them, then the side panel's search and folder list;
// Performance's section chips, "Select All" below them, and for the launch items the search
// field and the filter chips over the list, then the side panel's button; Full Care's "Scan
// Again" before the main button drawn to its right.
TEST(TabOrder, FollowsTheDrawing) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    oldSparseFile(app.folder / "Movies/holiday.mov", 600'000'000, 400);
    app.file("Library/Caches/com.example.junk/cache.db", 5000);
    app.file("Films/long.mov", 120000);
    app.folder.writeFile("Library/LaunchAgents/com.example.helper.plist",
                         vuzavo::test::agentPlist("com.example.helper"));
    MainView& view = app.showView();

    ClutterView* clutter = nullptr;
    ASSERT_NO_FATAL_FAILURE(scanClutterByKeys(app, view, clutter));
    ASSERT_TRUE(tabTo(view, clutter->sidePanel()->tile(ClutterTab::large)));
    press(Qt::Key_Space);
    letMotionRest();
    auto* large = shown<ClutterLargeTab>(clutter);
    ASSERT_TRUE(large);
    std::vector<QWidget*> filters{large->search()->lineEdit()};
    for (ChipRow* row : {large->kindChips(), large->sizeChips(), large->ageChips()}) {
        const std::vector<QWidget*> chips = chipsOf(row);
        ASSERT_FALSE(chips.empty());
        filters.push_back(chips.front());
        filters.push_back(chips.back());
    }
    expectTabOrder(view, filters, "Clutter's search field and filter rows");
    expectTabOrder(view,
                   {filters.back(), large->list(), clutter->sidePanel()->tile(ClutterTab::large),
                    clutter->sidePanel()->rescanButton()},
                   "Clutter's list and side panel");

    openFromRail(app, view, AppModule::diskLens);
    ASSERT_NO_FATAL_FAILURE(scanDiskLens(app, view));
    auto* disk = screenOf<DiskLensView>(view);
    ASSERT_FALSE(disk->crumbs().empty());
    LensFolderPanel* folder = disk->sidePanel()->folderPanel();
    auto* folderSearch = folder->findChild<SearchField*>();
    ASSERT_TRUE(folderSearch);
    expectTabOrder(
        view,
        {disk->volumeButton(), disk->rescanButton(), disk->crumbs().front(), folderSearch->lineEdit(), folder->list()},
        "Disk Lens");

    openFromRail(app, view, AppModule::performance);
    ASSERT_TRUE(app.runUntil([&] { return app.models.performance().tasks().size() >= 2; }));
    app.settleWork();
    QCoreApplication::processEvents();
    PerformanceToolbar* toolbar = screenOf<PerformanceView>(view)->toolbar();
    expectTabOrder(view, {toolbar->tabs().front(), toolbar->tabs().back(), toolbar->selectAll()},
                   "Performance's toolbar");
    app.models.performance().show(PerformanceSection::launch);
    app.settleWork();
    QCoreApplication::processEvents();
    auto* performance = screenOf<PerformanceView>(view);
    expectTabOrder(view,
                   {toolbar->tabs().front(), toolbar->tabs().back(), toolbar->search()->lineEdit(),
                    toolbar->filters().front(), toolbar->filters().back(), performance->launchList(),
                    performance->sidePanel()->mainButton()},
                   "Performance's launch items");

    openFromRail(app, view, AppModule::fullCare);
    ASSERT_NO_FATAL_FAILURE(scanFullCare(app, view));
    FullCarePanel* panel = screenOf<FullCareView>(view)->panel();
    ASSERT_TRUE(panel->rescanButton()->isVisible());
    expectTabOrder(view, {panel->rescanButton(), panel->button()}, "Full Care's actions");
}

// A task card tells when the task last ran: after a run, each task that succeeded no longer
// reads "Never run", and no task is offered that the engine would refuse unrun (on a stand-in
// machine without its tool). In the fixture's first layout and in a Linux home.
TEST(PerformanceTasks, CardsShowTheLastRunAfterARun) {
    for (HomeLayout layout : {HomeLayout::macOS, HomeLayout::linuxPlaces}) {
        App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "performance"}}, true, layout);
        MainView& view = app.showView();
        PerformanceModel& model = app.models.performance();
        ASSERT_TRUE(app.runUntil([&] { return !model.tasks().empty(); }));
        app.settleWork();
        QCoreApplication::processEvents();
        auto* screen = screenOf<PerformanceView>(view);
        ASSERT_TRUE(screen);
        // One task where every task can run (a run of them all takes long), else all it offers.
        if (layout == HomeLayout::macOS) {
            model.toggle(model.tasks().front());
        } else {
            model.selectAll(true);
        }
        app.settleWork();
        if (model.selectedTasks().empty()) continue;
        ASSERT_NO_FATAL_FAILURE(pressOn(view, screen->sidePanel()->mainButton()));
        QCoreApplication::processEvents();
        app.scheduler.advance(1); // the confirmation has been seen
        ASSERT_NO_FATAL_FAILURE(pressOn(view, openSheet(screen)->actionButton()));
        ASSERT_TRUE(app.runUntil([&] { return model.runResults().has_value(); }, 120));
        app.settleWork();
        QCoreApplication::processEvents();
        const std::string where = layout == HomeLayout::macOS ? "macOS layout" : "Linux layout";
        // Every task offered ran (none refused unrun), and each that succeeded says so.
        qsizetype succeeded = 0;
        for (const auto& result : *model.runResults()) {
            succeeded += result.status == daziru::maintenance::MaintenanceStatus::succeeded;
            EXPECT_FALSE(result.status == daziru::maintenance::MaintenanceStatus::failed && result.outcomes.empty())
                << where << ": task " << rawValue(result.id) << " was offered but not run";
        }
        const QStringList texts = vuzavo::testing::drawnTexts(*screen->taskList());
        EXPECT_EQ(texts.count(vuzavo::text(QStringLiteral("performance.neverRun"))),
                  qsizetype(model.tasks().size()) - succeeded)
            << where << ": " << texts.join(QStringLiteral(" | ")).toStdString();
    }
}

// On a 1080p screen at 200 % the window is too short for the modules and scrolls them. A stop
// given the focus back (as a closing sheet does) with the view scrolled away from it is brought
// into view whole, with the room its ring takes round it.
TEST(FullHDAtTwiceRing, AStopGivenTheFocusShowsItsWholeRing) {
    if (!vuzavo::testing::onFullHDAtTwice()) GTEST_SKIP() << "needs its own CTest entry's screen";
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "drives"}});
    MainView& view = app.makeView();
    view.resize(960, 510);
    view.show();
    view.activateWindow();
    QApplication::setActiveWindow(&view);
    DrivesModel& model = app.models.drives();
    ASSERT_TRUE(app.runUntil([&] { return !model.isLoading() && model.hasLoaded(); }, 120));
    app.settleWork();
    QCoreApplication::processEvents();
    QScrollBar* bar = view.scroller()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the window does not scroll";
    DrivesSidePanel* side = screenOf<DrivesView>(view)->sidePanel();
    // The top stop with the view at its end, and the last with the view at its top.
    for (auto [stop, scrolled] : {std::pair<QWidget*, int>{side->refreshButton(), bar->maximum()},
                                  std::pair<QWidget*, int>{stopsIn(view.currentScreen()).back(), 0}}) {
        bar->setValue(scrolled);
        QCoreApplication::processEvents();
        stop->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        QWidget* shown = view.scroller()->viewport();
        const QRect ring = QRect(stop->mapTo(shown, QPoint()), stop->size()).adjusted(-3, -3, 3, 3);
        EXPECT_TRUE(shown->rect().contains(ring))
            << describe(stop) << " shows its ring cut: at " << stop->mapTo(shown, QPoint()).y() << " of "
            << view.height() << ", scrolled to " << bar->value() << " of " << bar->maximum();
    }
}

namespace {

// The window sizes where where the keyboard lands depends on the layout: the least window, the
// default one, a full 1920 x 1080 one, and that at twice the pixel density.
#define AT_KEY_SIZES(suite, rows, name)                                                                                \
    INSTANTIATE_TEST_SUITE_P(                                                                                          \
        Least, suite, ::testing::Combine(::testing::Values(vuzavo::testing::ReviewSize{800, 560}), rows), name);       \
    INSTANTIATE_TEST_SUITE_P(                                                                                          \
        Default, suite, ::testing::Combine(::testing::Values(vuzavo::testing::ReviewSize{1180, 740}), rows), name);    \
    INSTANTIATE_TEST_SUITE_P(                                                                                          \
        FullHD, suite, ::testing::Combine(::testing::Values(vuzavo::testing::ReviewSize{1920, 1080}), rows), name);    \
    INSTANTIATE_TEST_SUITE_P(FullHDDoubled, suite,                                                                     \
                             ::testing::Combine(::testing::Values(vuzavo::testing::ReviewSize{1920, 1080, 2}), rows),  \
                             name)

std::string sizeLabel(const vuzavo::testing::ReviewSize& size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height) + (size.scale != 1 ? "at2" : "");
}

// A main window (whose menus hold Ctrl+<n>) round a view over `app`, of `size`, shown and active.
struct KeyWindow {
    KeyWindow(App& app, const vuzavo::testing::ReviewSize& size)
        : view(app.makeView()), window(
                                    &view, app.navigation, [] {}, [] {}) {
        app.views.back().release(); // the window owns its content
        window.resize(size.width, size.height);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
    }
    MainView& view;
    MainWindow window;
};

// Ctrl+<n> for `module`, pressed on the focus.
void controlKey(App& app, QWidget& window, AppModule module) {
    vuzavo::testing::typeKey(focus() ? focus() : &window, Qt::Key_0 + (info(module).shortcut - '0'),
                             Qt::ControlModifier);
    settle(app);
    ASSERT_EQ(app.navigation.module(), module) << "Ctrl+" << info(module).shortcut;
}

// Whether `widget` draws a ring while it has the focus: its picture then differs from its picture
// with the focus on `elsewhere`. The focus is given back.
bool drawsRing(QWidget* widget, QWidget* elsewhere) {
    QCoreApplication::processEvents();
    const QImage focused = picture(widget);
    elsewhere->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    const int changed = changedPixels(focused, picture(widget));
    widget->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    return changed >= 12;
}

} // namespace

// A confirmation asked for by a key shows its ring at once on the control that has the keyboard,
// and the first Return does what that ring shows (the sheet used to keep the focus itself, with
// no ring anywhere, and the first Return only moved it to the action).
class SheetFocusOpened : public ::testing::TestWithParam<std::tuple<vuzavo::testing::ReviewSize, int>> {
protected:
    void SetUp() override {
        if (!vuzavo::testing::runsAt(std::get<0>(GetParam())))
            GTEST_SKIP() << "needs QT_SCALE_FACTOR=" << std::get<0>(GetParam()).scale;
    }
};

TEST_P(SheetFocusOpened, ShowsItsRingWhereReturnActs) {
    const vuzavo::testing::ReviewSize size = std::get<0>(GetParam());
    const SheetKind& kind = sheetKinds()[std::size_t(std::get<1>(GetParam()))];
    std::map<std::string, std::string> variables{{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}};
    variables.insert(kind.variables.begin(), kind.variables.end());
    App app(variables);
    if (kind.home) kind.home(app);
    MainView& view = openModule(app, size, kind.module);
    ASSERT_NO_FATAL_FAILURE(kind.ask(app, view));
    settle(app);
    QPointer<ModuleSheet> sheet = openSheet(view.currentScreen());
    ASSERT_TRUE(sheet) << "no sheet opened";
    QWidget* now = focus();
    ASSERT_TRUE(now && sheet->isAncestorOf(now)) << "the keyboard is on " << describe(now);
    EXPECT_TRUE(takesTab(now)) << describe(now);
    EXPECT_TRUE(paint::focusVisible());
    EXPECT_TRUE(inView(now, stopRect(now))) << describe(now) << " lies outside the view";
    EXPECT_TRUE(drawsRing(now, sheet)) << describe(now) << " draws no ring";

    auto* button = qobject_cast<QAbstractButton*>(now);
    ASSERT_TRUE(button) << describe(now);
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, button, [&clicks] { ++clicks; });
    app.scheduler.advance(1); // the sheet has been seen
    press(Qt::Key_Return);
    EXPECT_EQ(clicks, 1) << "Return did not press " << describe(now);
}

namespace {

std::vector<int> confirmationsAskedByKey() {
    std::vector<int> rows;
    for (std::size_t i = 0; i < sheetKinds().size(); ++i) {
        const SheetKind& kind = sheetKinds()[i];
        // The format sheet's name field takes the keyboard, where typing starts.
        if (!kind.resulted && kind.module != AppModule::drives) rows.push_back(int(i));
    }
    return rows;
}

std::string sizedKindName(const ::testing::TestParamInfo<std::tuple<vuzavo::testing::ReviewSize, int>>& info) {
    std::string name = sheetKinds()[std::size_t(std::get<1>(info.param))].name;
    std::erase(name, ' ');
    return sizeLabel(std::get<0>(info.param)) + "_" + name;
}

} // namespace

AT_KEY_SIZES(SheetFocusOpened, ::testing::ValuesIn(confirmationsAskedByKey()), sizedKindName);

// Ctrl+<n> from a control of the rail that is no module's item (its collapse button) takes the
// keyboard into the module: at its first stop at a first visit, at the stop it was left on after,
// with its ring (it stayed on the collapse button, and the next Tab went to the speaker).
class ModuleSwitchFromRail : public KeySized {};

TEST_P(ModuleSwitchFromRail, EntersTheModuleAtItsRememberedStop) {
    App app({{"DAZIRU_BOOT", "0"},
             {"DAZIRU_MODULE", module() == AppModule::fullCare ? "cleanup" : "fullCare"},
             {"DAZIRU_CONTACTS_FIXTURE", ""}});
    app.file("Library/Caches/com.example.junk/cache.db", 5000);
    KeyWindow shown(app, size());
    MainView& view = shown.view;
    QAbstractButton* collapse = view.rail()->collapseButton();
    if (!collapse->isVisible()) GTEST_SKIP() << "a window this narrow shows no collapse button";
    const AppModule other = module() == AppModule::drives ? AppModule::clutter : AppModule::drives;

    // A first visit: the module's first stop, never the speaker.
    ASSERT_TRUE(tabTo(shown.window, collapse));
    ASSERT_NO_FATAL_FAILURE(controlKey(app, shown.window, module()));
    app.runUntil([] { return false; }, 2);
    QCoreApplication::processEvents();
    QWidget* first = focus();
    ASSERT_TRUE(first && view.currentScreen()->isAncestorOf(first)) << "the keyboard is on " << describe(first);
    EXPECT_FALSE(qobject_cast<VoiceButton*>(first)) << describe(first);
    EXPECT_TRUE(paint::focusVisible());
    EXPECT_TRUE(inView(first, stopRect(first))) << describe(first) << " lies outside the view";

    // Another stop of it, left for another module; back from the collapse button, onto that stop.
    QWidget* left = first;
    for (QWidget* stop : stopsIn(view.currentScreen()))
        if (stop != first && !qobject_cast<VoiceButton*>(stop)) left = stop;
    left->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    const StopPlace place = StopPlace::of(view.currentScreen(), left);
    const std::string name = describe(left);
    ASSERT_NO_FATAL_FAILURE(controlKey(app, shown.window, other));
    ASSERT_TRUE(tabTo(shown.window, collapse));
    ASSERT_NO_FATAL_FAILURE(controlKey(app, shown.window, module()));
    QWidget* now = focus();
    EXPECT_TRUE(now && now == place.in(view.currentScreen()))
        << "the keyboard is on " << describe(now) << ", not on " << name;
    EXPECT_TRUE(now && inView(now, stopRect(now))) << describe(now) << " lies outside the view";
}

AT_KEY_SIZES(ModuleSwitchFromRail,
             ::testing::Values(AppModule::cleanup, AppModule::clutter, AppModule::applications, AppModule::performance,
                               AppModule::protection, AppModule::drives),
             sizedModuleName);

// Ctrl+<n> of the module already on screen takes the keyboard into it from outside its screen:
// from nothing as the window opens, and from the rail (the module's own item, the collapse
// button), at the stop it was left on (Disk Lens before a scan: the volume picker, the volumes,
// Scan); inside it, the keyboard stays. The key did nothing there,
// so the next Tab went to the rail's first item.
TEST(ModuleKeyOfTheShown, EntersItFromOutsideItsScreen) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "diskLens"}});
    KeyWindow shown(app, {1180, 740});
    MainView& view = shown.view;
    QWidget* screen = view.currentScreen();
    ASSERT_FALSE(focus() && screen->isAncestorOf(focus())) << "the keyboard starts on " << describe(focus());

    ASSERT_NO_FATAL_FAILURE(controlKey(app, shown.window, AppModule::diskLens));
    QWidget* first = focus();
    ASSERT_TRUE(first && screen->isAncestorOf(first)) << "the keyboard is on " << describe(first);
    EXPECT_FALSE(qobject_cast<VoiceButton*>(first)) << describe(first);
    EXPECT_TRUE(paint::focusVisible());
    EXPECT_TRUE(drawsRing(first, view.rail()->button(AppModule::diskLens))) << describe(first) << " draws no ring";

    QWidget* left = first;
    for (QWidget* stop : stopsIn(screen))
        if (stop != first && !qobject_cast<VoiceButton*>(stop)) left = stop;
    ASSERT_NE(left, first);
    for (QWidget* from : {static_cast<QWidget*>(view.rail()->button(AppModule::diskLens)),
                          static_cast<QWidget*>(view.rail()->collapseButton())}) {
        left->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        ASSERT_TRUE(tabTo(shown.window, from)) << describe(from);
        ASSERT_NO_FATAL_FAILURE(controlKey(app, shown.window, AppModule::diskLens));
        EXPECT_EQ(focus(), left) << "from " << describe(from) << " the keyboard is on " << describe(focus())
                                 << ", not on " << describe(left);
    }

    first->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(controlKey(app, shown.window, AppModule::diskLens));
    EXPECT_EQ(focus(), first) << "the keyboard is on " << describe(focus());
}

// A module's list with nothing on it is a stop with its ring like any list, and takes the keyboard
// where a switch brings it to the module: Contacts over an empty address book (the ring stayed on
// the rail's Contacts item and the next Tab went to Drives), Clutter after a scan that found
// nothing (no ring went round the list, and the keyboard could not stand on it).
class EmptyList : public KeySized {};

TEST_P(EmptyList, IsAStopThatTakesTheKeyboard) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "fullCare"}});
    if (module() == AppModule::contacts) std::filesystem::create_directories(app.folder / ".contacts");
    KeyWindow shown(app, size());
    MainView& view = shown.view;
    QWidget* list = nullptr;
    if (module() == AppModule::contacts) {
        ASSERT_NO_FATAL_FAILURE(controlKey(app, shown.window, AppModule::contacts));
        ContactsModel& model = app.models.contacts();
        ASSERT_TRUE(app.runUntil([&] { return model.phase().kind == ContactsPhase::Kind::ready; }));
        settle(app);
        list = screenOf<ContactsView>(view)->list()->body();
        ASSERT_TRUE(screenOf<ContactsView>(view)->list()->body()->entries().empty());
        EXPECT_TRUE(view.currentScreen()->isAncestorOf(focus())) << "the keyboard is on " << describe(focus());
    } else {
        ASSERT_NO_FATAL_FAILURE(controlKey(app, shown.window, AppModule::clutter));
        ClutterModel& model = app.models.clutter();
        // Over an empty home the scan may have started (and ended) as the module opened.
        if (!model.hasStarted()) {
            ASSERT_TRUE(tabTo(shown.window, screenOf<ClutterView>(view)->start()->scanButton()));
            press(Qt::Key_Return);
        }
        ASSERT_TRUE(
            app.runUntil([&] { return model.hasStarted() && !model.isScanning() && !model.isSearchingPhotos(); }, 120));
        settle(app);
        app.scheduler.advance(1);
        ASSERT_NO_FATAL_FAILURE(controlKey(app, shown.window, AppModule::drives));
        ASSERT_NO_FATAL_FAILURE(controlKey(app, shown.window, AppModule::clutter));
        QWidget* landed = focus();
        ASSERT_TRUE(landed && view.currentScreen()->isAncestorOf(landed)) << "the keyboard is on " << describe(landed);
        for (QWidget* stop : stopsIn(view.currentScreen()))
            if (qobject_cast<QAbstractScrollArea*>(stop) && !list) list = stop;
        ASSERT_TRUE(list) << "the empty list is no stop";
        // The list was where the keyboard stood as the module was left, so it comes back there.
        EXPECT_EQ(landed, list) << "the keyboard is on " << describe(landed);
    }
    ASSERT_TRUE(tabTo(shown.window, list));
    EXPECT_TRUE(paint::focusVisible());
    EXPECT_TRUE(inView(list, stopRect(list))) << describe(list) << " lies outside the view";
    EXPECT_TRUE(drawsRing(list, view.rail()->button(module()))) << describe(list) << " draws no ring";
    press(Qt::Key_Tab);
    press(Qt::Key_Backtab);
    EXPECT_EQ(focus(), list) << "Tab and Shift+Tab from the list end on " << describe(focus());
}

AT_KEY_SIZES(EmptyList, ::testing::Values(AppModule::contacts, AppModule::clutter), sizedModuleName);

namespace {

enum class ClutterRoute { controlKey, railClick, fullCareReview };

using SizedRoute = std::tuple<vuzavo::testing::ReviewSize, ClutterRoute>;

std::string sizedRouteName(const ::testing::TestParamInfo<SizedRoute>& info) {
    const char* routes[] = {"ControlKey", "RailClick", "FullCareReview"};
    return sizeLabel(std::get<0>(info.param)) + "_" + routes[int(std::get<1>(info.param))];
}

} // namespace

// A module shown for the first time puts the keyboard on one first stop whatever the way there,
// the first it draws: Clutter after Full Care's scan found something in it, by Ctrl+2, by a click
// on the rail and by Full Care's review (the side panel's first card by the first two, "Select
// All" by the review).
class ModuleSwitchFirstStop : public ::testing::TestWithParam<SizedRoute> {
protected:
    void SetUp() override {
        if (!vuzavo::testing::runsAt(std::get<0>(GetParam())))
            GTEST_SKIP() << "needs QT_SCALE_FACTOR=" << std::get<0>(GetParam()).scale;
    }
};

TEST_P(ModuleSwitchFirstStop, IsTheFirstInTheDrawingsOrder) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "fullCare"}});
    oldSparseFile(app.folder / "Movies/holiday.mov", 600'000'000, 400);
    for (const char* copy : {"Documents/talk.pdf", "Downloads/talk.pdf"}) app.file(copy, 1'200'000);
    KeyWindow shown(app, std::get<0>(GetParam()));
    MainView& view = shown.view;
    ASSERT_NO_FATAL_FAILURE(scanFullCare(app, view));
    app.scheduler.advance(1);
    switch (std::get<1>(GetParam())) {
    case ClutterRoute::controlKey:
        ASSERT_NO_FATAL_FAILURE(controlKey(app, shown.window, AppModule::clutter));
        break;
    case ClutterRoute::railClick: {
        QAbstractButton* item = view.rail()->button(AppModule::clutter);
        vuzavo::testing::click(item, item->rect().center());
        settle(app);
        break;
    }
    case ClutterRoute::fullCareReview: {
        QWidget* review = nullptr;
        for (FullCareTile* tile : screenOf<FullCareView>(view)->panel()->tiles())
            if (tile->contributor().fullCareModule() == AppModule::clutter) review = tile->reviewButton();
        ASSERT_TRUE(review && review->isEnabled());
        ASSERT_NO_FATAL_FAILURE(pressOn(shown.window, review));
        settle(app);
        break;
    }
    }
    ASSERT_EQ(app.navigation.module(), AppModule::clutter);
    QWidget* expected = nullptr;
    for (QWidget* stop : drawnStops(view.currentScreen())) {
        if (qobject_cast<VoiceButton*>(stop)) continue;
        expected = stop;
        break;
    }
    ASSERT_TRUE(expected);
    EXPECT_EQ(focus(), expected) << "the keyboard is on " << describe(focus()) << ", not on " << describe(expected);
}

AT_KEY_SIZES(ModuleSwitchFirstStop,
             ::testing::Values(ClutterRoute::controlKey, ClutterRoute::railClick, ClutterRoute::fullCareReview),
             sizedRouteName);

namespace {

// A control a keyboard user needs, shown where Tab should reach it, and whether its key did its work.
struct ReachedStop {
    const char* name;
    AppModule module;
    std::function<void(App&)> home;
    std::function<QWidget*(App&, MainView&)> show;
    std::function<bool(App&)> pressed;
};

const std::vector<ReachedStop>& reachedStops() {
    static const std::vector<ReachedStop> stops = [] {
        auto apps = [](App& app) {
            for (const char* name : {"Atlas", "Bramble"})
                daziru::uninstall::test::writeApp(app.folder / (std::string("Applications/") + name + ".app"),
                                                  std::string("com.example.") + name, name);
        };
        auto loaded = [](App& app) {
            AppsModel& model = app.models.apps();
            EXPECT_TRUE(app.runUntil([&] { return !model.isLoading() && !model.apps().empty(); }, 120));
            settle(app);
        };
        return std::vector<ReachedStop>{
            {"AppsListToggle", AppModule::applications, apps,
             [loaded](App& app, MainView& view) -> QWidget* {
                 loaded(app);
                 return screenOf<ApplicationsView>(view)->toolbar()->listButton();
             },
             [](App& app) { return app.models.apps().isList(); }},
            {"AppsGridToggle", AppModule::applications, apps,
             [loaded](App& app, MainView& view) -> QWidget* {
                 loaded(app);
                 screenOf<ApplicationsView>(view)->toolbar()->listButton()->click();
                 settle(app);
                 return screenOf<ApplicationsView>(view)->toolbar()->gridButton();
             },
             [](App& app) { return !app.models.apps().isList(); }},
            {"AppsDetailClose", AppModule::applications, apps,
             [loaded](App& app, MainView& view) -> QWidget* {
                 loaded(app);
                 auto* screen = screenOf<ApplicationsView>(view);
                 EXPECT_NO_FATAL_FAILURE(pressOn(view, screen->collection()));
                 EXPECT_TRUE(app.runUntil([&] { return app.models.apps().focused() != nullptr; }, 60));
                 settle(app);
                 auto* detail = shown<AppDetail>(screen);
                 return detail ? detail->closeButton() : nullptr;
             },
             [](App& app) { return app.models.apps().focused() == nullptr; }},
            {"DiskLensVolumePicker", AppModule::diskLens, [](App& app) { app.file("Films/long.mov", 120000); },
             [](App& app, MainView& view) -> QWidget* {
                 EXPECT_TRUE(app.runUntil([&] { return !app.models.diskLens().volumes().empty(); }, 60));
                 settle(app);
                 return screenOf<DiskLensView>(view)->volumeButton();
             },
             [](App& app) { return app.models.diskLens().pickerOpen(); }},
        };
    }();
    return stops;
}

std::string sizedStopName(const ::testing::TestParamInfo<std::tuple<vuzavo::testing::ReviewSize, int>>& info) {
    return sizeLabel(std::get<0>(info.param)) + "_" + reachedStops()[std::size_t(std::get<1>(info.param))].name;
}

} // namespace

// Every control is a stop Tab reaches, with its ring, and Return presses it: Applications' grid
// and list toggles and the detail's close button, Disk Lens's volume picker before a scan.
class TabReaches : public ::testing::TestWithParam<std::tuple<vuzavo::testing::ReviewSize, int>> {
protected:
    void SetUp() override {
        if (!vuzavo::testing::runsAt(std::get<0>(GetParam())))
            GTEST_SKIP() << "needs QT_SCALE_FACTOR=" << std::get<0>(GetParam()).scale;
    }
};

TEST_P(TabReaches, EveryControl) {
    const ReachedStop& stop = reachedStops()[std::size_t(std::get<1>(GetParam()))];
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    if (stop.home) stop.home(app);
    MainView& view = openModule(app, std::get<0>(GetParam()), stop.module);
    QWidget* target = stop.show(app, view);
    ASSERT_TRUE(target && target->isVisible()) << stop.name << " does not show";
    ASSERT_TRUE(tabTo(view, target)) << "Tab never reaches " << describe(target);
    EXPECT_TRUE(inView(target, target->rect())) << describe(target) << " lies outside the view";
    EXPECT_TRUE(drawsRing(target, view.rail()->button(stop.module))) << describe(target) << " draws no ring";
    app.scheduler.advance(1);
    press(Qt::Key_Return);
    settle(app);
    EXPECT_TRUE(stop.pressed(app)) << "Return on " << describe(target) << " did nothing";
}

AT_KEY_SIZES(TabReaches, ::testing::Range(0, int(reachedStops().size())), sizedStopName);
