#include "AppRig.h"
#include "LayoutFaults.h"
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/UserDefaults.h"
#include "QtApp.h"
#include "ReviewHome.h"
#include "ScreenReview.h"
#include "ShownText.h"
#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Applications/Views/AppDetail.h"
#include "VuzavoVuzeraz/Applications/Views/ApplicationsView.h"
#include "VuzavoVuzeraz/Applications/Views/AppsCollection.h"
#include "VuzavoVuzeraz/Cleanup/ScanModel.h"
#include "VuzavoVuzeraz/Cleanup/SelectionStore.h"
#include "VuzavoVuzeraz/Cleanup/Views/CardFramesKey.h"
#include "VuzavoVuzeraz/Cleanup/Views/CategoryCard.h"
#include "VuzavoVuzeraz/Cleanup/Views/CleanupScreen.h"
#include "VuzavoVuzeraz/Cleanup/Views/ConfirmPanel.h"
#include "VuzavoVuzeraz/Cleanup/Views/DaziruStage.h"
#include "VuzavoVuzeraz/Cleanup/Views/DetailPanel.h"
#include "VuzavoVuzeraz/Cleanup/Views/SidePanel.h"
#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterRowList.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterSidePanel.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterView.h"
#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsOverview.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsResultSheet.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsView.h"
#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/DiskLens/Views/DiskLensView.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensFolderList.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensFolderPanel.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensSidePanel.h"
#include "VuzavoVuzeraz/Drives/DrivesModel.h"
#include "VuzavoVuzeraz/Drives/Views/DriveCard.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesSheets.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesSidePanel.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesView.h"
#include "VuzavoVuzeraz/Effects/PointerState.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Effects/Views/BootSequence.h"
#include "VuzavoVuzeraz/Effects/Views/DaziruView.h"
#include "VuzavoVuzeraz/Effects/Views/PlaceholderScreen.h"
#include "VuzavoVuzeraz/Effects/VoiceDirector.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Frame/AppLifecycle.h"
#include "VuzavoVuzeraz/Frame/AppModels.h"
#include "VuzavoVuzeraz/Frame/AppNavigation.h"
#include "VuzavoVuzeraz/Frame/Views/AppWindows.h"
#include "VuzavoVuzeraz/Frame/Views/MainView.h"
#include "VuzavoVuzeraz/Frame/Views/ModuleRail.h"
#include "VuzavoVuzeraz/Frame/Views/SystemPresence.h"
#include "VuzavoVuzeraz/FullCare/FullCareModel.h"
#include "VuzavoVuzeraz/FullCare/Views/FullCarePanel.h"
#include "VuzavoVuzeraz/FullCare/Views/FullCareStreams.h"
#include "VuzavoVuzeraz/FullCare/Views/FullCareView.h"
#include "VuzavoVuzeraz/Monitor/MonitorHooks.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Performance/PerformanceModel.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceLists.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceSidePanel.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceView.h"
#include "VuzavoVuzeraz/Protection/ProtectionModel.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionSidePanel.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionView.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/FocusVisible.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Testing/TestAccess.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/DaziruPrivacy/PrivacyFixtures.h"
#include "tests/DaziruUninstall/BundleFixtures.h"
#include "tests/Support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>


#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <gtest/gtest.h>
#include <thread>

using namespace vuzavo;
using daziru::platform::EnvironmentOverride;
using daziru::platform::LogCapture;
using daziru::platform::MemoryDefaults;
using namespace vuzavo::rig;

TEST(MainView, BootShowsUntilItHasBeenShownUnlessForced) {
    struct Case {
        std::optional<std::string> boot;
        std::optional<bool> shown;
        bool expected;
    };
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, true}, {std::nullopt, true, false}, {"1", true, true}, {"0", std::nullopt, false},
        {"yes", std::nullopt, true},        {"yes", true, false},        {"", false, true},
    };
    for (const Case& c : cases) {
        LaunchHooks hooks;
        hooks.boot = c.boot;
        MemoryDefaults defaults;
        if (c.shown) defaults.setBool("bootShown", *c.shown);
        EXPECT_EQ(MainView::shouldBoot(defaults, hooks), c.expected) << c.boot.value_or("unset");
    }

    // The intro finishes by itself after 4.6 s; its finish is remembered and safe twice.
    App app;
    MainView& view = app.makeView();
    ASSERT_TRUE(view.bootStart());
    ASSERT_TRUE(view.bootOverlay());
    app.scheduler.advance(4.5);
    EXPECT_TRUE(view.bootStart());
    app.scheduler.advance(0.2);
    EXPECT_FALSE(view.bootStart());
    EXPECT_EQ(app.defaults->boolValue("bootShown"), true);
    view.finishBoot();
    EXPECT_FALSE(app.makeView().bootStart());
}

TEST(MainView, LaunchWorkRunsOncePerProcessAndEveryViewRenewsTheReopenAction) {
    App app({{"DAZIRU_ABOUT", ""}, {"DAZIRU_POINTER", "120,,80"}, {"DAZIRU_BOOT", "0"}});
    MainView& first = app.showView();
    ASSERT_TRUE(app.models.director);
    VoiceDirector* director = app.models.director.get();
    EXPECT_TRUE(app.presence.started());
    EXPECT_TRUE(app.lifecycle.started());
    EXPECT_EQ(app.opened, std::vector<std::string>{"about"});
    EXPECT_EQ(first.pointer().location(), QPointF(120, 80));
    // The Full Care screen is shown first.
    auto* screen = qobject_cast<FullCareView*>(first.currentScreen());
    ASSERT_TRUE(screen);

    MainView& second = app.showView();
    EXPECT_EQ(app.models.director.get(), director);
    EXPECT_EQ(app.opened, std::vector<std::string>{"about"});
    EXPECT_FALSE(second.pointer().location()); // its own pointer, and the hooks ran once
    ASSERT_TRUE(app.lifecycle.reopenWindow);
    app.lifecycle.reopenWindow();
    EXPECT_EQ(app.opened, (std::vector<std::string>{"about", "main"}));

    // Switching modules shows each module's screen; the one left is taken apart.
    QPointer<QWidget> left = screen;
    app.navigation.show(AppModule::drives);
    QWidget* drives = first.currentScreen();
    EXPECT_NE(qobject_cast<DrivesView*>(drives), nullptr);
    EXPECT_TRUE(drives->isVisible());
    EXPECT_FALSE(screen->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(left);
    EXPECT_EQ(first.screen(AppModule::fullCare), nullptr);
}

TEST(MainView, PointerHookNeedsExactlyTwoNumbers) {
    for (const char* value : {"120", "1,2,3", "left,top", "", "1e400,3"}) {
        App app({{"DAZIRU_POINTER", value}, {"DAZIRU_BOOT", "0"}});
        EXPECT_FALSE(app.showView().pointer().location()) << value;
    }
    App app({{"DAZIRU_POINTER", " 7.5 , -3 "}, {"DAZIRU_BOOT", "0"}});
    EXPECT_EQ(app.showView().pointer().location(), QPointF(7.5, -3));
}

TEST(MainView, AutocleanWithoutAFixtureHomeIsRefusedButTheScanStillStarts) {
    daziru::test::TempDir home;
    App app({{"HOME", home.str()}, {"DAZIRU_AUTOSCAN", ""}, {"DAZIRU_AUTOCLEAN", ""}, {"DAZIRU_BOOT", "0"}}, false);
    app.showView();
    EXPECT_EQ(app.log.linesStartingWith("test: "),
              std::vector<std::string>{"test: DAZIRU_AUTOCLEAN ignored, it only works together with DAZIRU_HOME"});
    EXPECT_EQ(app.navigation.module(), AppModule::cleanup);
    app.scheduler.advance(0.69);
    EXPECT_EQ(app.models.scan().phase(), ScanPhase::ready);
    app.scheduler.advance(0.02);
    EXPECT_EQ(app.models.scan().phase(), ScanPhase::scanning);
    app.runUntil([&] { return app.models.scan().phase() == ScanPhase::done; });
    EXPECT_EQ(app.models.scan().phase(), ScanPhase::done);
    app.scheduler.advance(10);
    EXPECT_FALSE(app.models.scan().isConfirming());
    // Live in all else, but Disk Lens lists the sample PC's volumes, not this machine's.
    EXPECT_FALSE(app.models.diskLens().environment().mounts.ofMachine);
}

TEST(MainView, AScriptedCleanFiresTheShockFreezesCardFramesAndQuitsAfterTheHook) {
    App app({{"DAZIRU_AUTOSCAN", ""},
             {"DAZIRU_AUTOCLEAN", ""},
             {"DAZIRU_AUTOQUIT", "2"},
             {"DAZIRU_BOOT", "0"},
             {"DAZIRU_SELECT", "caches=junk"}});
    app.file("Library/Caches/com.example.junk/cache.db", 5000);
    app.file("Library/Caches/com.example.keep/cache.db", 5000);
    MainView& view = app.showView();
    ScanModel& scan = app.models.scan();
    auto* cleanup = qobject_cast<CleanupScreen*>(view.currentScreen());
    ASSERT_TRUE(cleanup);

    ASSERT_TRUE(app.runUntil([&] { return scan.phase() == ScanPhase::done; }));
    // Frames reported before the clean are copied; during it they stay as they were.
    cleanup->frameReports().report("caches", QRectF(500, 100, 380, 60));
    EXPECT_EQ(cleanup->cardFrames().at("caches"), QRectF(500, 100, 380, 60));
    ASSERT_TRUE(app.runUntil([&] { return scan.phase() == ScanPhase::cleaning; }));
    cleanup->frameReports().report("caches", QRectF(500, 400, 380, 60));
    EXPECT_EQ(cleanup->cardFrames().at("caches"), QRectF(500, 100, 380, 60));
    EXPECT_TRUE(cleanup->debrisOverlay());

    ASSERT_TRUE(app.runUntil([&] { return scan.phase() == ScanPhase::clean; }));
    double cleanAt = app.scheduler.now();
    ASSERT_TRUE(view.shockStart());
    EXPECT_EQ(cleanup->shockStart(), view.shockStart());
    EXPECT_EQ(app.presence.phase(), ScanPhase::clean);
    EXPECT_TRUE(std::filesystem::exists(app.folder / ".Trash/com.example.junk"));
    EXPECT_TRUE(std::filesystem::exists(app.folder / "Library/Caches/com.example.keep"));

    app.scheduler.advance(cleanAt + 1.59 - app.scheduler.now());
    EXPECT_TRUE(view.shockStart());
    EXPECT_EQ(app.terminations, 0);
    app.scheduler.advance(0.02);
    EXPECT_FALSE(view.shockStart());
    EXPECT_EQ(app.terminations, 0);
    app.scheduler.advance(0.4);
    EXPECT_EQ(app.terminations, 1);
}

namespace {

// A main window over an empty view, counting what its menus ask for.
struct BareWindow {
    MemoryDefaults defaults;
    TestScheduler scheduler;
    SoundEngine sound{scheduler, {}};
    EnvironmentOverride env{std::map<std::string, std::string>{}};
    AppNavigation navigation{defaults, sound, LaunchHooks{}};
    int abouts = 0;
    int quits = 0;
    MainWindow window{new QWidget, navigation, [this] { ++abouts; }, [this] { ++quits; }};
};

} // namespace

TEST(MainWindow, ModulesMenuSwitchesModulesWithTheDigitShortcuts) {
    BareWindow bare;
    MainWindow& window = bare.window;
    AppNavigation& navigation = bare.navigation;
    int& abouts = bare.abouts;
    int& quits = bare.quits;
    EXPECT_EQ(window.objectName(), "main");
    EXPECT_EQ(window.centralWidget()->minimumSize(), MainWindow::minimumContentSize);
    for (std::size_t index = 0; index < appModules.size(); ++index) {
        QAction* action = window.moduleAction(int(index));
        EXPECT_EQ(action->objectName().toStdString(), appModules[index].id);
        EXPECT_EQ(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+%1").arg(index)));
    }
    window.moduleAction(3)->trigger();
    EXPECT_EQ(navigation.module(), AppModule::diskLens);
    window.aboutAction()->trigger();
    window.quitAction()->trigger();
    EXPECT_EQ(abouts, 1);
    EXPECT_EQ(quits, 1);
}

// The menu bar by keys, as the desktop's applications have it: F10 opens the first menu, and Alt
// pressed and released alone puts the keyboard on the menu titles, where Down opens one; About is
// reached either way.
TEST(MainWindow, F10AndAltAloneOpenTheMenusByKeys) {
    BareWindow bare;
    MainWindow& window = bare.window;
    int& abouts = bare.abouts;
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    QMenuBar* bar = window.menuBar();
    auto chooseAbout = [&](const char* how) {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu) << how << " opened no menu";
        EXPECT_EQ(menu, bar->actions().front()->menu()) << how;
        if (menu->activeAction() != window.aboutAction()) vuzavo::testing::pressKey(menu, Qt::Key_Down);
        EXPECT_EQ(menu->activeAction(), window.aboutAction()) << how;
        vuzavo::testing::pressKey(menu, Qt::Key_Return);
        QCoreApplication::processEvents();
    };

    vuzavo::testing::typeKey(&window, Qt::Key_F10);
    QCoreApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(chooseAbout("F10"));
    EXPECT_EQ(abouts, 1);

    vuzavo::testing::typeKey(&window, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->activeAction(), bar->actions().front()) << "Alt alone leaves the menu titles alone";
    vuzavo::testing::pressKey(QApplication::focusWidget() ? QApplication::focusWidget() : bar, Qt::Key_Down);
    QCoreApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(chooseAbout("Alt, Down"));
    EXPECT_EQ(abouts, 2);
}

// A 900 x 600 screen, or a 1366 x 768 laptop at 125 %, shows the whole window: made as small as it
// goes, the window with its menu bar and the main view in it is at most 800 x 560.
TEST(MainWindow, ShrinksTo800By560WithTheMainViewInIt) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    MainView& view = app.makeView();
    MainWindow window(&view, app.navigation, [] {}, [] {});
    app.views.back().release(); // the window owns its content
    window.resize(300, 200);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_LE(window.width(), 800);
    EXPECT_LE(window.height(), 560);
    EXPECT_EQ(view.size(), MainWindow::minimumContentSize);
}

// A window of 800 x 560 with its menu bar shows no scroll bar; a smaller view scrolls only the way
// it is short of room: one bar never brings the other.
TEST(MainView, ScrollsOnlyTheWayItIsShortOfRoom) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    MainView& view = app.makeView();
    MainWindow window(&view, app.navigation, [] {}, [] {});
    app.views.back().release(); // the window owns its content
    window.resize(800, 560);
    window.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(window.size(), QSize(800, 560));
    QScrollArea* scroller = view.scroller();
    EXPECT_FALSE(scroller->verticalScrollBar()->isVisible());
    EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible());

    struct Case {
        QSize view;
        bool vertical;
        bool horizontal;
    };
    const std::vector<Case> cases{
        {{800, 530}, false, false}, {{800, 480}, true, false}, {{1000, 446}, true, false},
        {{760, 600}, false, true},  {{760, 480}, true, true},
    };
    window.setMinimumSize(0, 0);
    window.centralWidget()->setMinimumSize(0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.view.width()) + "x" + std::to_string(c.view.height()));
        window.resize(c.view + QSize(0, window.menuBar()->height()));
        QCoreApplication::processEvents();
        ASSERT_EQ(view.size(), c.view);
        EXPECT_EQ(scroller->verticalScrollBar()->isVisible(), c.vertical);
        EXPECT_EQ(scroller->horizontalScrollBar()->isVisible(), c.horizontal);
        // What scrolls is the least size, less a bar across from the other bar.
        EXPECT_GE(scroller->widget()->width() + (c.vertical ? scroller->verticalScrollBar()->width() : 0),
                  MainView::leastUnscrolled.width());
        EXPECT_GE(scroller->widget()->height() + (c.horizontal ? scroller->horizontalScrollBar()->height() : 0),
                  MainView::leastUnscrolled.height());
    }
}

// The window opens inside the free area of the screen it opens on, leaving room for the window
// manager's title bar and borders; a roomy screen gets the default size.
TEST(MainWindow, OpensInsideTheScreensFreeArea) {
    const int menuBar = 24;
    struct Case {
        QRect available;
        QSize size;
    };
    const std::vector<Case> cases{
        {{0, 0, 1920, 1080}, {1180, 740 + menuBar}},
        {{0, 32, 960, 508}, {940, 470}},          // 1920 x 1080 at 200 % under a 32-point panel
        {{0, 0, 1366, 728}, {1180, 690}},         // a laptop whose panel is at the bottom
        {{1920, 0, 900, 600}, {880, 562}},        // a second, small screen
        {{0, 0, 640, 400}, {800, 440 + menuBar}}, // smaller than the window can be
    };
    for (const Case& c : cases) {
        const QRect opened = MainWindow::openingGeometry(c.available, menuBar);
        SCOPED_TRACE(c.available.width());
        EXPECT_EQ(opened.size(), c.size);
        const QRect framed = opened.adjusted(-MainWindow::borderAllowance, -MainWindow::titleBarAllowance,
                                             MainWindow::borderAllowance, 0);
        if (c.size.width() <= c.available.width()) {
            EXPECT_TRUE(c.available.contains(framed)) << framed.x() << "," << framed.y();
            EXPECT_LE(std::abs((framed.left() - c.available.left()) - (c.available.right() - framed.right())), 1);
        }
    }
}

// On a 1920 x 1080 screen at 200 % the window opens at 940 x 470 points, the whole frame included;
// there the rail and every module scroll into view and keep their layouts, while at 800 x 560
// and larger nothing scrolls.
TEST(MainWindow, OnAFullHDScreenAtTwiceTheDensityEveryModuleScrollsIntoView) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    MainView& view = app.makeView();
    MainWindow window(
        &view, app.navigation, [] {}, [] {});
    app.views.back().release(); // the window owns its content
    window.placeIn(QRect(0, 32, 960, 508));
    window.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(window.size(), QSize(940, 470));
    EXPECT_LE(window.minimumSizeHint().height(), 470);
    QScrollArea* scroller = view.scroller();
    ASSERT_TRUE(scroller && scroller->widget());
    paint::TextCutRecorder cuts;
    auto settle = [&] {
        for (int i = 0; i < 30; ++i) {
            app.scheduler.advance(0.1);
            QCoreApplication::processEvents();
        }
        QEventLoop wait;
        QTimer::singleShot(450, &wait, &QEventLoop::quit);
        wait.exec();
        view.rail()->finishAnimations();
        QCoreApplication::processEvents();
    };
    for (const AppModuleInfo& entry : appModules) {
        app.navigation.show(entry.module);
        settle();
        cuts.clear();
        scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->maximum());
        view.grab();
        SCOPED_TRACE(entry.id);
        const QSize content = scroller->widget()->size();
        EXPECT_GE(content.width(), MainView::leastUnscrolled.width());
        EXPECT_EQ(content.height(), MainView::leastUnscrolled.height());
        // The bottom of the rail and of the module is reachable, and nothing needs a sideways scroll.
        EXPECT_EQ(scroller->verticalScrollBar()->maximum(), content.height() - scroller->viewport()->height());
        EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0);
        EXPECT_TRUE(view.rail()->button(AppModule::drives)->visibleRegion().boundingRect().height() > 40);
        for (const paint::TextCut& cut : cuts.cuts())
            ADD_FAILURE() << "\"" << cut.text.toStdString() << "\" shown as \"" << cut.shown.toStdString() << "\"";
        for (const QString& fault : vuzavo::testing::layoutFaults(view)) ADD_FAILURE() << fault.toStdString();
        scroller->verticalScrollBar()->setValue(0);
    }
    // From the modules' own least size up, nothing scrolls.
    const QSize leastWindow = MainView::leastUnscrolled + QSize(0, window.menuBar()->height());
    for (QSize size : {leastWindow, QSize(1180, 760)}) {
        window.resize(size);
        QCoreApplication::processEvents();
        EXPECT_FALSE(scroller->verticalScrollBar()->isVisible()) << size.width();
        EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible()) << size.width();
        EXPECT_EQ(scroller->widget()->size(), view.size());
    }
}

TEST(MainView, AUserScansSelectsConfirmsAndCleansWithMouseAndKeyboard) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    app.file("Library/Caches/com.example.junk/cache.db", 5000);
    app.file(".cache/huggingface/hub/models--tiny/weights.bin", 8000);
    MainView& view = app.showView();
    ScanModel& scan = app.models.scan();
    auto* cleanup = qobject_cast<CleanupScreen*>(view.currentScreen());
    ASSERT_TRUE(cleanup);
    SidePanel* side = cleanup->sidePanel();
    ASSERT_TRUE(side);
    EXPECT_EQ(side->geometry(), QRect(cleanup->width() - 420, 0, 420, cleanup->height()));

    // The pointer is followed over the whole screen, in its coordinates, and forgotten when it
    // leaves the window.
    QWindow* window = view.window()->windowHandle();
    ASSERT_TRUE(window);
    QPointF global = cleanup->mapToGlobal(QPointF(200, 150));
    QMouseEvent move(QEvent::MouseMove, window->mapFromGlobal(global), global, Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    EXPECT_EQ(view.pointer().location(), QPointF(200, 150));
    DaziruStage* stage = cleanup->stage();
    auto frameTilt = [&] {
        stage->grab();
        return std::pair(stage->clock().targetTiltX, stage->clock().targetTiltY);
    };
    EXPECT_NE(frameTilt(), std::pair(0.0, 0.0));
    // Leaving, moving outside, the window hidden or blocked by a modal one: the tilt goes back.
    QPointF outside = cleanup->mapToGlobal(QPointF(-30, cleanup->height() + 30));
    // Made when sent: a mouse event's point follows the device's later events.
    std::vector<std::function<std::unique_ptr<QEvent>()>> gone{
        [] { return std::make_unique<QEvent>(QEvent::Leave); },
        [&] {
            return std::make_unique<QMouseEvent>(QEvent::MouseMove, window->mapFromGlobal(outside), outside,
                                                 Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        },
        [] { return std::make_unique<QHideEvent>(); },
        [] { return std::make_unique<QEvent>(QEvent::WindowBlocked); },
    };
    for (auto& make : gone) {
        QApplication::sendEvent(window, &move);
        ASSERT_TRUE(view.pointer().location());
        auto event = make();
        QApplication::sendEvent(window, event.get());
        EXPECT_FALSE(view.pointer().location()) << event->type();
        EXPECT_EQ(frameTilt(), std::pair(0.0, 0.0)) << event->type();
    }
    QEvent unblocked(QEvent::WindowUnblocked);
    QApplication::sendEvent(window, &unblocked);

    // The main button scans.
    vuzavo::testing::click(side->button(), side->button()->rect().center());
    EXPECT_EQ(scan.phase(), ScanPhase::scanning);
    ASSERT_TRUE(app.runUntil([&] { return scan.phase() == ScanPhase::done; }));

    // The model store is not preselected: a click on its card adds it.
    CategoryCard* models = side->card("huggingface");
    ASSERT_TRUE(models);
    EXPECT_EQ(scan.category("huggingface")->selectedCount(), 0);
    vuzavo::testing::click(models, QPoint(150, 20));
    EXPECT_EQ(scan.category("huggingface")->selectedCount(), 1);

    // Clean asks first; Escape backs out, Return on Clean confirms.
    vuzavo::testing::click(side->button(), side->button()->rect().center());
    ASSERT_TRUE(scan.isConfirming());
    ASSERT_TRUE(cleanup->confirmPanel());
    vuzavo::testing::pressKey(cleanup->confirmPanel(), Qt::Key_Escape);
    EXPECT_FALSE(scan.isConfirming());
    app.scheduler.settle();
    EXPECT_FALSE(cleanup->confirmPanel());
    vuzavo::testing::click(side->button(), side->button()->rect().center());
    ASSERT_TRUE(cleanup->confirmPanel());
    vuzavo::testing::pressKey(cleanup->confirmPanel(), Qt::Key_Return);
    EXPECT_TRUE(scan.isConfirming()) << "Return on the sheet only finds Clean";
    vuzavo::testing::pressKey(cleanup->confirmPanel()->cleanButton(), Qt::Key_Return);
    EXPECT_EQ(scan.phase(), ScanPhase::cleaning);
    ASSERT_TRUE(app.runUntil([&] { return scan.phase() == ScanPhase::clean; }));
    EXPECT_TRUE(std::filesystem::exists(app.folder / ".Trash/com.example.junk"));
    EXPECT_TRUE(std::filesystem::exists(app.folder / ".Trash/models--tiny"));
    EXPECT_FALSE(cleanup->debrisOverlay());
}

TEST(MainView, TheKeyboardReachesTheRailTheScanTheCardsAndTheCleanWithoutSwitchingModules) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    app.file("Library/Caches/com.example.junk/cache.db", 5000);
    app.file(".cache/huggingface/hub/models--tiny/weights.bin", 8000);
    MainView& view = app.showView();
    view.activateWindow();
    QApplication::setActiveWindow(&view);
    ScanModel& scan = app.models.scan();
    auto* cleanup = qobject_cast<CleanupScreen*>(view.currentScreen());
    ASSERT_TRUE(cleanup);
    SidePanel* side = cleanup->sidePanel();

    // Tab from wherever the focus is until `target` has it, or give up after a full round.
    auto tabTo = [&](QWidget* target) {
        std::vector<QWidget*> seen;
        for (int step = 0; step < 40; ++step) {
            QWidget* focus = QApplication::focusWidget();
            if (focus == target) return true;
            seen.push_back(focus);
            vuzavo::testing::pressKey(focus ? focus : &view, Qt::Key_Tab);
            EXPECT_EQ(app.navigation.module(), AppModule::cleanup) << "Tab switched the module";
        }
        return false;
    };

    // The rail's buttons take the focus (and draw its ring) but Tab only moves past them.
    ASSERT_TRUE(tabTo(view.findChild<ModuleRail*>()->button(AppModule::diskLens)));
    EXPECT_TRUE(view.findChild<ModuleRail*>()->button(AppModule::diskLens)->hasFocus());
    ASSERT_TRUE(tabTo(side->button()));
    // Return starts the focused action, as Space does.
    vuzavo::testing::pressKey(side->button(), Qt::Key_Return);
    EXPECT_EQ(scan.phase(), ScanPhase::scanning);
    ASSERT_TRUE(app.runUntil([&] { return scan.phase() == ScanPhase::done; }));
    // The busy button lent the focus to the window, not to the rail, and has it back.
    app.scheduler.settle();
    EXPECT_EQ(QApplication::focusWidget(), side->button());

    // Space on a card toggles it: the model store, not preselected, joins the selection.
    CategoryCard* models = side->card("huggingface");
    ASSERT_TRUE(models);
    ASSERT_TRUE(tabTo(models));
    EXPECT_EQ(scan.category("huggingface")->selectedCount(), 0);
    vuzavo::testing::pressKey(models, Qt::Key_Space);
    EXPECT_EQ(scan.category("huggingface")->selectedCount(), 1);
    // Return on a card opens its details; Escape closes them and the keyboard is back on the card.
    vuzavo::testing::pressKey(models, Qt::Key_Return);
    ASSERT_TRUE(scan.detailID());
    ASSERT_TRUE(cleanup->detailPanel());
    vuzavo::testing::pressKey(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(scan.detailID());
    EXPECT_EQ(QApplication::focusWidget(), models);

    // The clean button opens the confirmation; Escape closes it and the focus is back on the
    // button. There Tab moves between Cancel and Clean and Return confirms.
    ASSERT_TRUE(tabTo(side->button()));
    vuzavo::testing::pressKey(side->button(), Qt::Key_Space);
    ASSERT_TRUE(scan.isConfirming());
    ASSERT_TRUE(tabTo(cleanup->confirmPanel()->cancelButton()));
    vuzavo::testing::pressKey(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_FALSE(scan.isConfirming());
    EXPECT_EQ(QApplication::focusWidget(), side->button());
    vuzavo::testing::pressKey(side->button(), Qt::Key_Space);
    ASSERT_TRUE(scan.isConfirming());
    ConfirmPanel* confirm = cleanup->confirmPanel();
    ASSERT_TRUE(confirm);
    ASSERT_TRUE(tabTo(confirm->cancelButton()));
    ASSERT_TRUE(tabTo(confirm->cleanButton()));
    vuzavo::testing::pressKey(confirm->cleanButton(), Qt::Key_Return);
    EXPECT_EQ(scan.phase(), ScanPhase::cleaning);
    EXPECT_EQ(app.navigation.module(), AppModule::cleanup);
}

// The review pictures of every module's screen, each with what a lived-in Linux home gives it to
// show (and its detail and sheet faces), at the default window size, at 900 x 600, at 800 x 560
// and as the window opens on a 1920 x 1080 screen at twice the pixel density (scrolled, pictured
// whole), written under review/linux-face/ to be looked at, each taken
// once every transition and count has settled. No interface text drawn through the shared text
// helpers may be cut short or lose wrapped lines in them, at any size, unless the screen means to
// cut it (`meantCuts`); no widgets of one layout may lie over each other, no label or badge may lie
// under another's text or a button, and none showing text may reach past an edge that hides part
// of it. One window size per suite, and one test per group of modules, each in a window of its
// own, so each runs within its own time-out; the doubled density needs QT_SCALE_FACTOR=2 before
// the application starts, which its CTest entry sets.
struct WindowSize {
    int width;
    int height;
    int scale = 1;
    bool openedOnFullHD = false; // the size the window opens at on a 1920 x 1080 screen, not width x height
};
void PrintTo(const WindowSize& size, std::ostream* out) {
    if (size.openedOnFullHD) *out << "full HD ";
    *out << size.width << "x" << size.height << "@" << size.scale;
}

namespace {

// Texts the screens cut on purpose, with why, and how many of their characters must still show:
// a cut that leaves less says nothing useful and is a fault.
struct MeantCut {
    const char* text;
    int leastShown;
    const char* why;
};
const char* const longName = "a file name longer than its row is shortened in the middle, keeping its start and "
                             "its extension";
const std::vector<MeantCut>& meantCuts() {
    static const std::vector<MeantCut> cuts{
        {"Big.Buck.Bunny.Trailer.2008.1080p.mkv", 20, longName},
        {"Sintel.2010.Open.Movie.Directors.Cut.2160p.HDR10.webm", 20, longName},
        {"GX010042_Mountain_Ridge_Timelapse.MP4", 20, longName},
        {"episode-214-the-long-conversation.mp3", 20, longName},
        {"IMG_20240712_183457_BURST001.jpg", 20, longName},
        {"thinkpad-home-2022-11-03.tar.zst", 20, longName},
        {"Tax Return 2023 (scanned).pdf", 20, longName},
        {"code_1.89.1-1715060508_amd64.deb", 20, longName},
        {"NVIDIA-Linux-x86_64-550.78.run", 20, longName},
        {"~/Videos/holiday-2023", 12, "a folder path is shortened at its start, keeping the folder's own name"},
        // In a row whose figure has what a sparse file takes under it.
        {"~/Documents/Backups", 12, "a folder path is shortened at its start, keeping the folder's own name"},
        // A launch item's identifier on the line under its whole name gives way first, whole if need be.
        {"com.nextcloud.desktopclient.nextcloud", 0, "the identifier under a launch item's whole name"},
        {"redshift-gtk", 0, "the identifier under a launch item's whole name"},
        {"org.fcitx.Fcitx5", 0, "the identifier under a launch item's whole name"},
        {"org.example.Arabic", 0, "the identifier under a launch item's whole name"},
        {"小企鹅输入法 (Fcitx 5 中文输入法框架)", 16,
         "a launch item's long name is cut where it keeps what tells it apart from the others"},
        {"~/.local/bin/fcitx5-remote-launcher", 20,
         "a program's path is shortened in the middle, keeping its start and its file name"},
        {"com.nextcloud.desktopclient.nextcloud.desktop", 20, longName},
        {"Version 9.0.1378 (2:9.0.1378-2+deb12u2)", 16,
         "a package's full version is long; the size beside it keeps its room and the upstream version shows"},
        {"Fedora-Workstation-Live-x86_64-40-1.14.iso", 20, longName},
        {"photos-archive-2019-2021-complete.tar.gz", 20, longName},
        {"thunderbird-profile-2023-06-30.zip", 20, longName},
        {"rehearsal-2023-11-18-full-band-multitrack.wav", 20, longName},
        {"kdenlive-render-final-final-v3.mp4", 20, longName},
        {"obs-recording-2024-02-07 14-22-51.mkv", 20, longName},
        {"windows-11-dev-environment-disk1.qcow2", 20, longName},
        {"archlinux-test-vm-snapshot.vdi", 20, longName},
        {"debian-12.5.0-amd64-DVD-1.iso", 20, longName},
        {"ubuntu-24.04-desktop-amd64.iso", 20, longName},
        {"会议记录_2023年第四季度_产品发布会_最终版本.mp4", 10, longName},
        {"プロジェクト説明会_録画_第三回_修正済み.mov", 10, longName},
        {"가족여행_제주도_2022년_여름_전체영상.mkv", 10, longName},
        {"تسجيل_المحاضرة_الكاملة_الفصل_الثالث.mp4", 14, longName},
        {"הקלטה_של_ההרצאה_המלאה_סמסטר_ב.mov", 14, longName},
        {"عقد_الإيجار_الموقع_2024.pdf", 14, longName},
        {"חוזה_שכירות_חתום (1).pdf", 14, longName},
        {"งานเลี้ยงปีใหม่_ครอบครัว_บันทึกวิดีโอทั้งหมด.mp4", 14, longName},
        {"🎉 Birthday party 2024 🎂 highlights.mp4", 14, longName},
    };
    return cuts;
}

bool meant(const paint::TextCut& cut) {
    return std::any_of(meantCuts().begin(), meantCuts().end(), [&](const MeantCut& one) {
        return cut.text == QString::fromUtf8(one.text) &&
               cut.shown.size() - cut.shown.count(QChar(0x2026)) >= one.leastShown;
    });
}

} // namespace

class MainViewReview : public ::testing::TestWithParam<WindowSize> {
protected:
    void SetUp() override {
        const WindowSize wanted = GetParam();
        if (std::abs(qApp->devicePixelRatio() - wanted.scale) > 0.01)
            GTEST_SKIP() << "needs QT_SCALE_FACTOR=" << wanted.scale << " (its own CTest entry sets it)";
        app_ = std::make_unique<App>(std::map<std::string, std::string>{{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}},
                                     true, HomeLayout::linuxPlaces,
                                     [](const std::filesystem::path& home) { ReviewHome{home}; });
        view_ = &app_->showView();
        ASSERT_TRUE(QDir().mkpath(folder()));
        // On a 1920 x 1080 screen at twice the density the window opens within the 960 x 508 points
        // that a 32-point panel leaves; the view is that less the window's menu bar.
        size_ = QSize(wanted.width, wanted.height);
        if (wanted.openedOnFullHD) {
            QMenuBar bar;
            bar.addMenu(QStringLiteral("Monitor"));
            const int menuBar = bar.sizeHint().height();
            size_ = MainWindow::openingGeometry(QRect(0, 32, 960, 508), menuBar).size() - QSize(0, menuBar);
        }
        view_->resize(size_);
        ASSERT_EQ(view_->size(), size_) << "the window cannot be made this small";
    }

    static QString folder() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../review/linux-face"); }
    App& app() { return *app_; }
    MainView& view() { return *view_; }
    QSize size() const { return size_; }

    void settle() {
        vuzavo::testing::settleScreens(app_->scheduler, *view_);
    }
    void waitFor(const std::function<bool()>& done, const char* what) {
        EXPECT_TRUE(app_->runUntil(done, 120)) << what;
    }

    // Takes the picture `name` once the screens have settled and reports what is wrong in it.
    // Quiet, it only lets them settle: a module is brought to where it stood before another's
    // picture.
    void shoot(const QString& name) {
        settle();
        if (quiet_) return;
        paint::TextCutRecorder cuts;
        // Below its least size the view scrolls: the picture shows the whole scrolled content.
        QWidget* content = view_->scroller() && view_->scroller()->widget() ? view_->scroller()->widget() : view_;
        const QImage picture = content->grab().toImage();
        const WindowSize wanted = GetParam();
        EXPECT_NEAR(picture.devicePixelRatio(), wanted.scale, 0.01);
        QString suffix = QStringLiteral("-%1x%2").arg(size_.width()).arg(size_.height());
        if (wanted.scale != 1) suffix += QStringLiteral("@%1x").arg(wanted.scale);
        const QString path = folder() + QLatin1Char('/') + name + suffix + QStringLiteral(".png");
        EXPECT_TRUE(picture.save(path, "PNG")) << path.toStdString();
        // A text cut down to fewer letters than this says nothing useful: shown whole or given way.
        constexpr long leastReadable = 7;
        // Texts that end in "…" whole: a button that opens a sheet.
        const QStringList endsInEllipsis{text(QStringLiteral("drives.format"))};
        QStringList faults;
        for (const paint::TextCut& cut : cuts.cuts()) {
            if (meant(cut)) continue;
            faults << QStringLiteral("\"%1\" shown as \"%2\" (%3 points in %4)")
                          .arg(cut.text, cut.shown)
                          .arg(cut.width)
                          .arg(cut.available);
        }
        for (const QString& fault : vuzavo::testing::layoutFaults(*view_)) faults << fault;
        for (const QString& said : vuzavo::testing::unfilledTexts(*content))
            faults << QStringLiteral("\"%1\" is shown or said with its argument unfilled").arg(said);
        // Every drawn text, through the shared helpers or not (chip strips and sheets too): one
        // cut down to "…" or to a fragment of a few letters says nothing.
        for (const QString& drawn : vuzavo::testing::drawnTexts(*content)) {
            // Every script a name comes in has a face that draws it: no character becomes a box.
            if (!vuzavo::testing::facesDraw(drawn))
                faults << QStringLiteral("\"%1\" has characters no installed face draws").arg(drawn);
            if (!drawn.contains(QChar(0x2026)) || endsInEllipsis.contains(drawn)) continue;
            const auto letters = std::count_if(drawn.begin(), drawn.end(), [](QChar c) { return c.isLetterOrNumber(); });
            if (letters < leastReadable)
                faults << QStringLiteral("a text is shown as \"%1\", %2 letters").arg(drawn).arg(letters);
        }
        for (const QString& fault : faults) ADD_FAILURE() << name.toStdString() << ": " << fault.toStdString();
    }

    // Cleanup: its start, results, confirmation and clean gauge.
    void cleanUp() {
        ScanModel& scan = app_->models.scan();
        shoot(QStringLiteral("cleanup"));
        scan.startScan();
        waitFor([&] { return scan.phase() == ScanPhase::done; }, "cleanup scan");
        shoot(QStringLiteral("cleanup-done"));
        scan.requestCleaning();
        shoot(QStringLiteral("cleanup-confirm"));
        scan.confirmCleaning();
        waitFor([&] { return scan.phase() == ScanPhase::clean; }, "cleanup clean");
        shoot(QStringLiteral("cleanup-clean"));
    }
    // Clutter: every tab's findings.
    void clutterTabs() {
        app_->navigation.show(AppModule::clutter);
        ClutterModel& clutter = app_->models.clutter();
        if (!clutter.hasStarted()) clutter.scan(false);
        waitFor([&] { return clutter.hasStarted() && !clutter.isScanning(); }, "clutter scan");
        // The photo search starts once the screen has come up after the scan, or its tab is
        // shown: its findings are awaited rather than left to how long the pictures before take.
        clutter.show(ClutterTab::photos);
        waitFor([&] { return !clutter.isSearchingPhotos(); }, "photo search");
        for (ClutterTab tab : kAllClutterTabs) {
            clutter.show(tab);
            EXPECT_GT(clutter.count(tab), 0) << rawValue(tab) << ": the home has something for every tab";
            shoot(QStringLiteral("clutter-") + QString::fromUtf8(rawValue(tab).data()));
        }
    }
    // Applications: the grid.
    AppsModel& applications() {
        app_->navigation.show(AppModule::applications);
        AppsModel& apps = app_->models.apps();
        apps.loadIfNeeded(false);
        waitFor([&] { return !apps.isLoading() && !apps.apps().empty(); }, "applications");
        shoot(QStringLiteral("applications"));
        return apps;
    }

    // Pictures are not taken or checked in its scope, and the window draws nothing (what costs a
    // settle most is drawing the swirls and the backdrop under everything, frame after frame).
    struct Quiet {
        explicit Quiet(MainViewReview& review) : review(review) {
            review.quiet_ = true;
            review.view().setUpdatesEnabled(false);
        }
        ~Quiet() {
            review.view().setUpdatesEnabled(true);
            review.quiet_ = false;
        }
        MainViewReview& review;
    };

private:
    std::unique_ptr<App> app_;
    MainView* view_ = nullptr;
    QSize size_;
    bool quiet_ = false;
};

TEST_P(MainViewReview, PicturesOfCleanupCutNoText) { cleanUp(); }

TEST_P(MainViewReview, PicturesOfClutterCutNoText) {
    clutterTabs();
    // A selection of twenty and more, large files and copies, and its confirmation; then the
    // confirmation opened in the default window and the window made this size under it.
    ClutterModel& clutter = app().models.clutter();
    clutter.show(ClutterTab::large);
    clutter.setAllShown(ClutterTab::large, true);
    clutter.setAllShown(ClutterTab::duplicates, true);
    EXPECT_GE(clutter.selection().removable().size(), 20u) << "a selection of twenty and more";
    clutter.requestRemoval();
    shoot(QStringLiteral("clutter-confirm"));
    clutter.cancel();
    view().resize(1180, 740);
    settle();
    clutter.requestRemoval();
    settle();
    view().resize(size());
    shoot(QStringLiteral("clutter-confirm-resized"));
    clutter.cancel();
    clutter.setAllShown(ClutterTab::large, false);
    clutter.setAllShown(ClutterTab::duplicates, false);
}

TEST_P(MainViewReview, PicturesOfDiskLensAndApplicationsCutNoText) {
    {
        Quiet quiet(*this); // the home as Cleanup and Clutter left it
        cleanUp();
        clutterTabs();
    }
    app().navigation.show(AppModule::diskLens);
    DiskLensModel& lens = app().models.diskLens();
    lens.startScan();
    waitFor([&] { return lens.phase() == LensPhase::ready; }, "disk lens scan");
    shoot(QStringLiteral("disklens"));

    // Applications: the grid, the list with three chosen, and the detail of the packaged editor.
    AppsModel& apps = applications();
    apps.setList(true);
    for (std::size_t i = 0; i < std::min<std::size_t>(3, apps.apps().size()); ++i) apps.toggleChecked(apps.apps()[i]);
    shoot(QStringLiteral("applications-list"));
    for (std::size_t i = 0; i < std::min<std::size_t>(3, apps.apps().size()); ++i) apps.toggleChecked(apps.apps()[i]);
    apps.setList(false);
    const auto editor = std::ranges::find_if(apps.apps(), [](const daziru::uninstall::InstalledApp& one) {
        return one.bundleIdentifier == std::optional<std::string>("vim-gtk3");
    });
    ASSERT_NE(editor, apps.apps().end()) << "the packaged editor is listed";
    apps.focus(*editor);
    waitFor([&] { return apps.focused() && !apps.isBusy(); }, "applications detail");
    shoot(QStringLiteral("applications-detail"));
    apps.closeDetail();
}

TEST_P(MainViewReview, PicturesOfPerformanceProtectionAndFullCareCutNoText) {
    {
        Quiet quiet(*this); // what Full Care sums up: the modules scanned before it
        cleanUp();
        clutterTabs();
        applications();
    }
    // Performance: its tasks and the start-up items (one whose program is gone).
    app().navigation.show(AppModule::performance);
    PerformanceModel& performance = app().models.performance();
    performance.loadIfNeeded(false);
    waitFor([&] { return !performance.tasks().empty(); }, "performance tasks");
    shoot(QStringLiteral("performance"));
    performance.show(PerformanceSection::launch);
    waitFor([&] { return !performance.isScanningLaunch() && !performance.launchRowList().empty(); }, "launch items");
    shoot(QStringLiteral("performance-launch"));
    performance.show(PerformanceSection::consumers);
    waitFor([&] { return performance.hasSamples() && !performance.topCPU().empty(); }, "heaviest processes");
    shoot(QStringLiteral("performance-heaviest"));

    // Protection: the browsers' traces and the start-up items.
    app().navigation.show(AppModule::protection);
    ProtectionModel& protection = app().models.protection();
    if (!protection.hasScanned()) protection.scan(false);
    waitFor([&] { return protection.hasScanned() && !protection.isScanning(); }, "protection scan");
    protection.setTab(ProtectionTab::privacy);
    shoot(QStringLiteral("protection"));
    protection.setTab(ProtectionTab::malware);
    shoot(QStringLiteral("protection-startup"));

    app().navigation.show(AppModule::fullCare);
    shoot(QStringLiteral("fullcare"));
}

TEST_P(MainViewReview, PicturesOfContactsAndDrivesCutNoText) {
    // Contacts: the duplicates, one of them under different names, and the faulty cards.
    app().navigation.show(AppModule::contacts);
    ContactsModel& contacts = app().models.contacts();
    waitFor([&] { return contacts.phase().kind == ContactsPhase::Kind::ready; }, "contacts");
    EXPECT_FALSE(contacts.groups(ContactsTab::duplicates).empty());
    EXPECT_FALSE(contacts.issues().empty());
    shoot(QStringLiteral("contacts"));
    contacts.setTab(ContactsTab::issues);
    shoot(QStringLiteral("contacts-faulty"));

    // Drives: the sample drives and the erase step of formatting the SD card.
    app().navigation.show(AppModule::drives);
    DrivesModel& drives = app().models.drives();
    waitFor([&] { return drives.hasLoaded(); }, "drives");
    shoot(QStringLiteral("drives"));
    // Several external drives, the last one chosen: its card is in view.
    const auto backup = std::ranges::find(drives.volumes(), std::string("sdc1"), &DriveItem::id);
    ASSERT_NE(backup, drives.volumes().end());
    drives.select(*backup);
    shoot(QStringLiteral("drives-backup"));
    {
        auto* panel = view().findChild<DrivesSidePanel*>();
        ASSERT_TRUE(panel);
        DriveCard* chosen = panel->card("sdc1");
        ASSERT_TRUE(chosen);
        EXPECT_TRUE(panel->shownPart().contains(QRect(chosen->pos(), chosen->size())))
            << "the chosen drive's card is in view";
    }
    const auto card = std::ranges::find(drives.volumes(), std::string("mmcblk0p1"), &DriveItem::id);
    ASSERT_NE(card, drives.volumes().end());
    drives.select(*card);
    drives.requestFormat(*card);
    drives.confirmFormat();
    ASSERT_TRUE(drives.draft() && drives.draft()->isConfirming);
    shoot(QStringLiteral("drives-erase"));
    drives.closeFormat();
}

std::string reviewSizeName(const ::testing::TestParamInfo<WindowSize>& info) {
    if (info.param.openedOnFullHD) return "FullHDScreen";
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}
INSTANTIATE_TEST_SUITE_P(Default, MainViewReview, ::testing::Values(WindowSize{1180, 740}), reviewSizeName);
INSTANTIATE_TEST_SUITE_P(Small, MainViewReview, ::testing::Values(WindowSize{900, 600}), reviewSizeName);
INSTANTIATE_TEST_SUITE_P(Least, MainViewReview, ::testing::Values(WindowSize{800, 560}), reviewSizeName);
INSTANTIATE_TEST_SUITE_P(Doubled, MainViewReview, ::testing::Values(WindowSize{1920, 1080, 2, true}), reviewSizeName);

TEST(AppWindows, EscapeAndCtrlWCloseTheAboutWindow) {
    MemoryDefaults defaults;
    TestScheduler scheduler;
    SoundEngine sound{scheduler, {}};
    EnvironmentOverride env(std::map<std::string, std::string>{});
    AppNavigation navigation(defaults, sound, LaunchHooks{});
    AppWindows windows([] { return new QWidget; }, navigation, [] {});
    for (QKeySequence keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        QPointer<QWidget> about = windows.openAbout();
        ASSERT_TRUE(about);
        QApplication::setActiveWindow(about);
        QKeyEvent press(QEvent::ShortcutOverride, keys[0].key(), keys[0].keyboardModifiers());
        QApplication::sendEvent(about, &press);
        QKeyEvent key(QEvent::KeyPress, keys[0].key(), keys[0].keyboardModifiers());
        QApplication::sendEvent(about, &key);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(about && about->isVisible()) << keys.toString().toStdString();
    }
}

TEST(AppWindows, WithoutATrayTheMonitorMenuOpensThePanelAndTheDetailsByKeyboardAndPointer) {
    MemoryDefaults defaults;
    TestScheduler scheduler;
    SoundEngine sound{scheduler, {}};
    EnvironmentOverride env(std::map<std::string, std::string>{});
    AppNavigation navigation(defaults, sound, LaunchHooks{});
    AppWindows windows([] { return new QWidget; }, navigation, [] {});
    std::vector<QRect> panels;
    int details = 0;
    windows.setMonitorEntry({[&](QRect anchor, QRect) { panels.push_back(anchor); }, [&] { ++details; }});
    MainWindow* window = windows.openMain();
    ASSERT_TRUE(window->monitorMenuShown()); // no tray known yet
    QApplication::setActiveWindow(window);

    // The keyboard: each action's own shortcut.
    auto press = [&](QKeySequence keys) {
        QKeyEvent override(QEvent::ShortcutOverride, keys[0].key(), keys[0].keyboardModifiers());
        QApplication::sendEvent(window, &override);
        QKeyEvent key(QEvent::KeyPress, keys[0].key(), keys[0].keyboardModifiers());
        QApplication::sendEvent(window, &key);
        QApplication::processEvents();
    };
    press(window->monitorPanelAction()->shortcut());
    press(window->monitorDetailsAction()->shortcut());
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(details, 1);
    // The panel opens below the menu bar, inside the window.
    QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());
    EXPECT_TRUE(frame.contains(panels[0].topLeft())) << panels[0].x() << "," << panels[0].y();

    // The pointer: the menu's entries, as a click on them triggers.
    window->monitorPanelAction()->trigger();
    EXPECT_EQ(panels.size(), 2u);

    // With a tray the menu goes, its shortcuts with it; it comes back when the tray leaves, and
    // a window opened meanwhile follows.
    windows.setMonitorShown(false);
    EXPECT_FALSE(window->monitorMenuShown());
    press(window->monitorPanelAction()->shortcut());
    EXPECT_EQ(panels.size(), 2u);
    MainWindow* second = windows.openMain();
    EXPECT_FALSE(second->monitorMenuShown());
    windows.setMonitorShown(true);
    EXPECT_TRUE(second->monitorMenuShown());
}

TEST(MainView, LeavingContactsAndComingBackChecksAccessOnce) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "contacts"}, {"DAZIRU_CONTACTS_FIXTURE", ""}});
    MainView& view = app.showView();
    ContactsModel& contacts = app.models.contacts();
    ASSERT_TRUE(app.runUntil([&] { return contacts.phase().kind == ContactsPhase::Kind::ready; }));
    for (AppModule module : {AppModule::cleanup, AppModule::contacts, AppModule::drives, AppModule::contacts}) {
        app.navigation.show(module);
        app.runUntil([] { return false; }, 1);
        EXPECT_EQ(app.navigation.module(), module);
    }
    auto* screen = qobject_cast<ContactsView*>(view.currentScreen());
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->isVisible());
    const auto lines = app.log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("contacts: access", 0) == 0; }),
              1);
}


namespace {

// The sheet `widget` lies in, if any.
vuzavo::ModuleSheet* sheetOf(const QWidget* widget) {
    for (QWidget* up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget())
        if (auto* sheet = qobject_cast<vuzavo::ModuleSheet*>(up)) return sheet;
    return nullptr;
}

// A confirmation asked for by a key opens with its action holding the keyboard, its ring shown at
// once; a repeat of the key that asked, before the sheet could be seen, starts nothing. Once the
// sheet has been seen, the first Return starts the action the ring shows.
void startSheetAction(App& app, const std::function<bool()>& stillAsking) {
    auto* action = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    ASSERT_TRUE(action) << "a button of the sheet holds the focus";
    vuzavo::ModuleSheet* sheet = sheetOf(action);
    ASSERT_TRUE(sheet) << "the focused button is the sheet's";
    EXPECT_EQ(action, sheet->actionButton()) << "the sheet's action holds the focus";
    EXPECT_TRUE(paint::focusVisible()) << "with its ring shown";
    vuzavo::testing::pressKey(action, Qt::Key_Return);
    EXPECT_TRUE(stillAsking()) << "the key that asked, repeated at once, starts nothing";
    EXPECT_EQ(QApplication::focusWidget(), action);
    app.scheduler.advance(KeyQuiet::seconds);
    vuzavo::testing::pressKey(action, Qt::Key_Return);
}

} // namespace

namespace {

// The share of pixels of two pictures of a screen that differ visibly (in any channel by more
// than a tenth). The swirls and the glow buttons' light move on clocks of their own, so their
// places are left out.
double changedShare(const QImage& a, const QImage& b, QWidget* screen) {
    if (a.size() != b.size() || a.isNull()) return 1;
    std::vector<QRect> turning;
    for (QWidget* widget : screen->findChildren<QWidget*>()) {
        const bool moving = qobject_cast<GlowButton*>(widget) || qobject_cast<DaziruView*>(widget) ||
                            qobject_cast<DaziruStageCore*>(widget) || qobject_cast<FullCareStreams*>(widget);
        if (moving && widget->isVisibleTo(screen))
            turning.emplace_back(widget->mapTo(screen, QPoint(0, 0)), widget->size());
    }
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    long changed = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            if (std::abs(qRed(p[column]) - qRed(q[column])) <= 25 &&
                std::abs(qGreen(p[column]) - qGreen(q[column])) <= 25 &&
                std::abs(qBlue(p[column]) - qBlue(q[column])) <= 25)
                continue;
            const QPoint at(column, row);
            if (std::none_of(turning.begin(), turning.end(), [&](const QRect& r) { return r.contains(at); })) ++changed;
        }
    }
    return double(changed) / double(x.width() * x.height());
}

} // namespace

// Leaving a module takes its screen apart (widgets, pictures and the shared caches they filled);
// showing it again makes it anew from its model, and it looks as it did.
TEST(MainView, AScreenLeftIsTakenApartAndComesBackLookingTheSame) {
    // Reduced motion: no fade between screens. Read again after this test's variables are gone.
    struct ForgetMotion {
        ~ForgetMotion() { MotionTestAccess::reset(); }
    } forget;
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}, {"DAZIRU_REDUCE_MOTION", "1"}});
    MotionTestAccess::reset();
    MainView& view = app.showView();
    view.resize(1180, 740);
    ClutterModel& clutter = app.models.clutter();
    auto settle = [&] {
        // The Clutter screen starts its scan when shown; the picture is taken once it has ended.
        app.runUntil([] { return false; }, 2);
        ASSERT_TRUE(app.runUntil([&] { return !clutter.hasStarted() || !clutter.isScanning(); }, 120));
        // Drives lists its (preview) drives on a worker each time its screen is made.
        ASSERT_TRUE(app.runUntil([&] { return !app.models.drives().isLoading(); }, 120));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    };
    settle();
    const std::vector<std::pair<AppModule, const char*>> modules{
        {AppModule::fullCare, "fullCare"},       {AppModule::clutter, "clutter"},
        {AppModule::diskLens, "diskLens"},       {AppModule::applications, "applications"},
        {AppModule::performance, "performance"}, {AppModule::protection, "protection"},
        {AppModule::contacts, "contacts"},       {AppModule::drives, "drives"},
    };
    for (const auto& [module, name] : modules) {
        app.navigation.show(module);
        settle();
        QPointer<QWidget> screen = view.currentScreen();
        ASSERT_TRUE(screen) << name;
        const QImage before = screen->grab().toImage();
        app.navigation.show(AppModule::cleanup);
        settle();
        EXPECT_FALSE(screen) << name << ": the screen left is deleted";
        EXPECT_EQ(view.screen(module), nullptr) << name;
        app.navigation.show(module);
        settle();
        ASSERT_TRUE(view.currentScreen()) << name;
        // Besides the swirls and glows, the backdrop's light drifts on its own: a few hundredths.
        const double changed = changedShare(view.currentScreen()->grab().toImage(), before, view.currentScreen());
        EXPECT_LT(changed, 0.03) << name << ": the screen made again looks as it did";
    }
}

// A category's details left open when another module is chosen are in their place when Cleanup
// comes back, at the default size and the smallest: beside the swirl, never a strip over it.
TEST(MainView, CategoryDetailsLeftOpenComeBackInTheirPlace) {
    struct ForgetMotion {
        ~ForgetMotion() { MotionTestAccess::setDesktopReduced(std::nullopt); }
    } forget;
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    MotionTestAccess::reset();
    MotionTestAccess::setDesktopReduced(false); // the panel slides in and out
    app.file("Library/Caches/com.example.junk/cache.db", 5000);
    MainView& view = app.showView();
    ScanModel& scan = app.models.scan();
    scan.startScan();
    ASSERT_TRUE(app.runUntil([&] { return scan.phase() == ScanPhase::done; }, 60));
    scan.openDetails("caches");
    // The slides and fades run on the real clock.
    auto settle = [&] {
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 700) {
            app.scheduler.settle();
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    };
    settle();
    for (QSize size : {QSize(1180, 740), QSize(800, 560)}) {
        SCOPED_TRACE(size.width());
        view.resize(size);
        app.navigation.show(AppModule::performance);
        settle();
        app.navigation.show(AppModule::cleanup);
        settle();
        auto* cleanup = qobject_cast<CleanupScreen*>(view.currentScreen());
        ASSERT_TRUE(cleanup);
        ASSERT_TRUE(cleanup->detailPanel());
        EXPECT_EQ(cleanup->detailPanel()->geometry(), QRect(cleanup->width() - 420, 0, 420, cleanup->height()));
    }
}

// Work that a screen started goes on in its model while the screen is taken apart; the screen
// made again shows its outcome and what the user chose.
TEST(MainView, WorkGoesOnWhileItsScreenIsTakenApart) {
    // Reduced motion: the pictures compared are taken with no screen mid-way through its entrance,
    // whatever an earlier test of this process left of the motion setting.
    struct ForgetMotion {
        ~ForgetMotion() { MotionTestAccess::reset(); }
    } forget;
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "clutter"}, {"DAZIRU_REDUCE_MOTION", "1"}});
    MotionTestAccess::reset();
    const auto old = app.folder / "Documents/archive.bin";
    const std::string path = oldSparseFile(old);
    ASSERT_FALSE(path.empty());

    MainView& view = app.showView();
    ClutterModel& model = app.models.clutter();
    QPointer<ClutterView> first = qobject_cast<ClutterView*>(view.currentScreen());
    ASSERT_TRUE(first);
    if (!model.hasStarted()) model.startIfNeeded();
    ASSERT_TRUE(model.hasStarted());
    // Left while the scan runs: the screen goes, the scan does not.
    app.navigation.show(AppModule::cleanup);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    ASSERT_TRUE(app.runUntil([&] { return model.hasStarted() && !model.isScanning(); }, 120));
    model.toggle(path);
    ASSERT_TRUE(model.selection().isSelected(path));

    app.navigation.show(AppModule::clutter);
    app.scheduler.settle();
    auto* screen = qobject_cast<ClutterView*>(view.currentScreen());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(shown<ClutterRowList>(screen)) << "the found files are listed";
    EXPECT_FALSE(model.isScanning());
    // Taken apart and made again once more: the list and its chosen row look the same.
    const QImage before = view.grab().toImage();
    app.navigation.show(AppModule::cleanup);
    app.scheduler.settle();
    app.navigation.show(AppModule::clutter);
    app.scheduler.settle();
    EXPECT_LT(changedShare(view.grab().toImage(), before, &view), 0.002);
    EXPECT_TRUE(model.selection().isSelected(path));
}

// Keyboard only, from the rail: a maintenance task is marked with Space, Run asks, Escape backs
// out to the button, Return asks again with Run ringed at once, and Return there runs it.
TEST(MainView, TheKeyboardAloneRunsAMaintenanceTask) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    MainView& view = app.showView();
    openFromRail(app, view, AppModule::performance);
    PerformanceModel& model = app.models.performance();
    auto* screen = qobject_cast<PerformanceView*>(view.currentScreen());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(app.runUntil([&] { return !model.tasks().empty(); }));
    ASSERT_TRUE(tabTo(view, screen->taskList()));
    ASSERT_TRUE(screen->taskList()->currentStop());
    vuzavo::testing::pressKey(screen->taskList(), Qt::Key_End);
    vuzavo::testing::pressKey(screen->taskList(), Qt::Key_Home);
    vuzavo::testing::pressKey(screen->taskList(), Qt::Key_Space);
    ASSERT_EQ(model.selectedTasks().size(), 1u);
    EXPECT_TRUE(model.selectedTasks().contains(model.tasks().front().id));

    GlowButton* run = screen->sidePanel()->mainButton();
    ASSERT_TRUE(tabTo(view, run));
    vuzavo::testing::pressKey(run, Qt::Key_Return);
    ASSERT_TRUE(model.pendingRun());
    vuzavo::testing::pressKey(QApplication::focusWidget(), Qt::Key_Escape);
    app.scheduler.settle();
    EXPECT_FALSE(model.pendingRun());
    EXPECT_EQ(QApplication::focusWidget(), run);
    vuzavo::testing::pressKey(run, Qt::Key_Return);
    ASSERT_TRUE(model.pendingRun());
    startSheetAction(app, [&] { return model.pendingRun().has_value(); });
    EXPECT_FALSE(model.pendingRun());
    ASSERT_TRUE(app.runUntil([&] { return model.runResults().has_value(); }, 120));
    EXPECT_EQ(model.runResults()->size(), 1u);
    EXPECT_EQ(app.navigation.module(), AppModule::performance);
}

// Keyboard only, from the rail: Clutter's scan starts with Return, Space marks an old file in the
// list, Move to Trash asks with its action ringed and Return there moves it to the Trash.
TEST(MainView, TheKeyboardAloneMovesAnOldFileToTheTrash) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    const auto old = app.folder / "Documents/archive.bin";
    const std::string path = oldSparseFile(old);
    ASSERT_FALSE(path.empty());

    MainView& view = app.showView();
    openFromRail(app, view, AppModule::clutter);
    ClutterModel& model = app.models.clutter();
    auto* screen = qobject_cast<ClutterView*>(view.currentScreen());
    ASSERT_TRUE(screen);
    if (!model.hasStarted()) {
        GlowButton* scan = screen->start()->scanButton();
        ASSERT_TRUE(tabTo(view, scan));
        vuzavo::testing::pressKey(scan, Qt::Key_Return);
    }
    ASSERT_TRUE(app.runUntil([&] { return model.hasStarted() && !model.isScanning(); }, 120));
    app.scheduler.settle();
    auto* rows = shown<ClutterRowList>(screen);
    ASSERT_TRUE(rows);
    ASSERT_TRUE(tabTo(view, rows));
    vuzavo::testing::pressKey(rows, Qt::Key_Space);
    ASSERT_TRUE(model.selection().isSelected(path));

    GlowButton* trash = screen->sidePanel()->trashButton();
    ASSERT_TRUE(tabTo(view, trash));
    vuzavo::testing::pressKey(trash, Qt::Key_Return);
    ASSERT_TRUE(model.pending());
    startSheetAction(app, [&] { return model.pending().has_value(); });
    ASSERT_TRUE(app.runUntil([&] { return model.result().has_value(); }, 120));
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_TRUE(std::filesystem::exists(app.folder / ".Trash/archive.bin"));
}

// Keyboard only, from the rail: Full Care scans with Return, asks with Return; its confirmation
// opens with Clean ringed, a Space repeated at once cleans nothing, and Return on Clean cleans
// what it found.
TEST(MainView, TheKeyboardAloneScansAndCleansWithFullCare) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    app.file("Library/Caches/com.example.junk/cache.db", 5000);
    MainView& view = app.showView();
    openFromRail(app, view, AppModule::fullCare);
    FullCareModel& model = app.models.fullCare();
    auto* screen = qobject_cast<FullCareView*>(view.currentScreen());
    ASSERT_TRUE(screen);
    GlowButton* button = screen->panel()->button();
    ASSERT_TRUE(tabTo(view, button));
    vuzavo::testing::pressKey(button, Qt::Key_Return);
    EXPECT_EQ(model.phase(), FullCarePhase::scanning);
    ASSERT_TRUE(app.runUntil([&] { return model.phase() == FullCarePhase::result; }, 120));
    ASSERT_TRUE(tabTo(view, button));
    vuzavo::testing::pressKey(button, Qt::Key_Return);
    ASSERT_TRUE(model.isConfirming());
    vuzavo::testing::pressKey(QApplication::focusWidget(), Qt::Key_Escape);
    app.scheduler.settle();
    EXPECT_FALSE(model.isConfirming());
    vuzavo::testing::pressKey(button, Qt::Key_Return);
    ASSERT_TRUE(model.isConfirming());
    // The sheet opens with Clean holding the keyboard, its ring shown; a Space pressed at once,
    // before the sheet could be seen, cleans nothing.
    QWidget* clean = QApplication::focusWidget();
    ModuleSheet* sheet = sheetOf(clean);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(clean, sheet->actionButton());
    EXPECT_TRUE(paint::focusVisible());
    vuzavo::testing::pressKey(clean, Qt::Key_Space);
    EXPECT_TRUE(model.isConfirming());
    EXPECT_EQ(QApplication::focusWidget(), clean);
    vuzavo::testing::pressKey(QApplication::focusWidget(), Qt::Key_Escape);
    app.scheduler.settle();
    ASSERT_FALSE(model.isConfirming());
    EXPECT_EQ(QApplication::focusWidget(), button);
    vuzavo::testing::pressKey(button, Qt::Key_Return);
    ASSERT_TRUE(model.isConfirming());
    startSheetAction(app, [&] { return model.isConfirming(); });
    ASSERT_TRUE(app.runUntil([&] { return model.phase() == FullCarePhase::done; }, 120));
    EXPECT_TRUE(std::filesystem::exists(app.folder / ".Trash/com.example.junk"));
}

// Keyboard only, from the rail: Disk Lens scans the home with Return, Space marks the largest
// folder in the list, Return opens a folder and Escape comes back, Remove asks, Escape backs out
// to the button and Return on the focused action moves the folder to the Trash.
TEST(MainView, TheKeyboardAloneMovesAFolderToTheTrashWithDiskLens) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    app.file("Archive/old-backup.bin", 3'000'000);
    app.file("Notes/today.txt", 2'000);
    MainView& view = app.showView();
    openFromRail(app, view, AppModule::diskLens);
    DiskLensModel& model = app.models.diskLens();
    auto* screen = qobject_cast<DiskLensView*>(view.currentScreen());
    ASSERT_TRUE(screen);
    GlowButton* scan = screen->sidePanel()->scanButton();
    ASSERT_TRUE(scan);
    ASSERT_TRUE(tabTo(view, scan));
    vuzavo::testing::pressKey(scan, Qt::Key_Return);
    ASSERT_TRUE(app.runUntil([&] { return model.phase() == LensPhase::ready; }, 120));
    app.scheduler.settle();

    LensFolderList* list = screen->sidePanel()->folderPanel()->list();
    ASSERT_TRUE(tabTo(view, list));
    ASSERT_TRUE(list->currentStop()) << "the list takes a current row with the focus";
    vuzavo::testing::pressKey(list, Qt::Key_Space);
    ASSERT_EQ(model.selection().size(), 1u);
    EXPECT_EQ(model.selection().begin()->first->name(), "Archive");
    // One stop per row: Down reaches the next folder, Return opens it, Escape comes back up onto
    // its row; the mark stays.
    const auto archiveRow = list->currentStop()->rect;
    vuzavo::testing::pressKey(list, Qt::Key_Down);
    ASSERT_TRUE(list->currentStop());
    EXPECT_EQ(list->currentStop()->rect, list->rowRect(1));
    vuzavo::testing::pressKey(list, Qt::Key_Return);
    ASSERT_TRUE(model.focus());
    EXPECT_EQ(model.focus()->name(), "Notes");
    vuzavo::testing::pressKey(list, Qt::Key_Escape);
    EXPECT_NE(model.focus()->name(), "Notes");
    ASSERT_TRUE(list->currentStop());
    EXPECT_EQ(list->currentStop()->rect, list->rowRect(1));
    vuzavo::testing::pressKey(list, Qt::Key_Up);
    EXPECT_EQ(list->currentStop()->rect, archiveRow);
    EXPECT_EQ(model.selection().size(), 1u);

    GlowButton* remove = screen->sidePanel()->folderPanel()->mainButton();
    ASSERT_TRUE(tabTo(view, remove));
    vuzavo::testing::pressKey(remove, Qt::Key_Return);
    ASSERT_TRUE(model.pending());
    vuzavo::testing::pressKey(QApplication::focusWidget(), Qt::Key_Escape);
    app.scheduler.settle();
    EXPECT_FALSE(model.pending());
    EXPECT_EQ(QApplication::focusWidget(), remove);
    vuzavo::testing::pressKey(remove, Qt::Key_Return);
    ASSERT_TRUE(model.pending());
    startSheetAction(app, [&] { return model.pending().has_value(); });
    ASSERT_TRUE(app.runUntil([&] { return model.result().has_value(); }, 120));
    EXPECT_FALSE(std::filesystem::exists(app.folder / "Archive"));
    EXPECT_TRUE(std::filesystem::exists(app.folder / ".Trash/Archive"));
}

// Keyboard only, from the rail: in Applications Tab reaches the grid, Space marks a tile and Return
// opens its detail, Tab reaches its Uninstall, Return asks and Return on the focused action
// removes it.
TEST(MainView, TheKeyboardAloneUninstallsAnApplication) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    daziru::uninstall::test::writeApp(app.folder / "Applications/Scribe.app", "com.example.scribe", "Scribe");
    app.file("Library/Application Support/com.example.scribe/notes.db", 4'000);
    MainView& view = app.showView();
    openFromRail(app, view, AppModule::applications);
    AppsModel& model = app.models.apps();
    auto* screen = qobject_cast<ApplicationsView*>(view.currentScreen());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(app.runUntil([&] { return !model.isLoading() && !model.apps().empty(); }, 120));
    app.scheduler.settle();

    AppsCollection* grid = screen->collection();
    ASSERT_TRUE(tabTo(view, grid));
    ASSERT_TRUE(grid->currentStop());
    // One stop per tile: Space toggles its mark, Return opens its detail.
    vuzavo::testing::pressKey(grid, Qt::Key_Space);
    EXPECT_EQ(model.checked().size(), 1u);
    vuzavo::testing::pressKey(grid, Qt::Key_Space);
    EXPECT_TRUE(model.checked().empty());
    vuzavo::testing::pressKey(grid, Qt::Key_Return);
    ASSERT_TRUE(app.runUntil([&] { return model.focused() != nullptr && !model.isBusy(); }, 60));
    app.scheduler.settle();
    auto* detail = shown<AppDetail>(screen);
    ASSERT_TRUE(detail);
    GlowButton* uninstall = detail->uninstallButton();
    ASSERT_TRUE(tabTo(view, uninstall));
    vuzavo::testing::pressKey(uninstall, Qt::Key_Return);
    ASSERT_TRUE(app.runUntil([&] { return model.pending().has_value(); }, 60));
    startSheetAction(app, [&] { return model.pending().has_value(); });
    ASSERT_TRUE(app.runUntil([&] { return model.result().has_value(); }, 120));
    EXPECT_FALSE(std::filesystem::exists(app.folder / "Applications/Scribe.app"));
    EXPECT_TRUE(std::filesystem::exists(app.folder / ".Trash/Scribe.app"));
}

// Tab walks Cleanup's result cards in the order they are shown, whatever order the scan made
// them in.
TEST(MainView, TabWalksCleanupsResultCardsInTheirShownOrder) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    app.file("Library/Caches/com.example.junk/cache.db", 258'500);
    app.file(".npm/_cacache/index", 40'000);
    app.file("Library/Caches/pip/http/entry", 30'000);
    app.file(".cache/huggingface/hub/models--tiny/weights.bin", 30'000);
    app.file(".Trash/old-notes.txt", 9'000);
    MainView& view = app.showView();
    view.activateWindow();
    QApplication::setActiveWindow(&view);
    ScanModel& scan = app.models.scan();
    auto* cleanup = qobject_cast<CleanupScreen*>(view.currentScreen());
    ASSERT_TRUE(cleanup);
    scan.startScan();
    ASSERT_TRUE(app.runUntil([&] { return scan.phase() == ScanPhase::done; }));
    app.scheduler.settle();
    SidePanel* side = cleanup->sidePanel();
    std::vector<std::string> shownCards;
    for (const std::string& entry : side->listEntries()) {
        if (side->card(entry)) shownCards.push_back(entry);
    }
    ASSERT_GE(shownCards.size(), 3u);
    ASSERT_TRUE(tabTo(view, side->card(shownCards.front())));
    std::vector<std::string> reached{shownCards.front()};
    for (std::size_t i = 1; i < shownCards.size(); ++i) {
        vuzavo::testing::pressKey(QApplication::focusWidget(), Qt::Key_Tab);
        auto* card = qobject_cast<CategoryCard*>(QApplication::focusWidget());
        ASSERT_TRUE(card) << "Tab left the cards after " << reached.back();
        reached.push_back(card->categoryID());
    }
    EXPECT_EQ(reached, shownCards);
}

// Keyboard only, from the rail: Protection scans on opening, Tab and Return reach its Clean
// button, Return asks with Clean ringed and Return there cleans the browser's traces.
TEST(MainView, TheKeyboardAloneCleansABrowsersTraces) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    daziru::privacy::test::makeFirefoxProfile(app.folder / "Library/Application Support/Firefox/Profiles/abc.default",
                                              3, 2);
    app.file("Library/Application Support/Firefox/profiles.ini", 0);
    std::ofstream(app.folder / "Library/Application Support/Firefox/profiles.ini")
        << "[Profile0]\nName=default\nIsRelative=1\nPath=Profiles/abc.default\nDefault=1\n";
    app.file("Library/Caches/Firefox/Profiles/abc.default/cache2/entries/A1", 7000);
    MainView& view = app.showView();
    openFromRail(app, view, AppModule::protection);
    ProtectionModel& model = app.models.protection();
    auto* screen = qobject_cast<ProtectionView*>(view.currentScreen());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(app.runUntil([&] { return model.hasScanned() && !model.isScanning(); }, 120));
    app.scheduler.settle();
    GlowButton* clean = screen->sidePanel()->mainButton();
    ASSERT_TRUE(tabTo(view, clean));
    vuzavo::testing::pressKey(clean, Qt::Key_Return);
    ASSERT_TRUE(app.runUntil([&] { return model.pending().has_value(); }, 60));
    startSheetAction(app, [&] { return model.pending().has_value(); });
    ASSERT_TRUE(app.runUntil([&] { return model.result().has_value(); }, 120));
    EXPECT_FALSE(std::filesystem::exists(app.folder / "Library/Caches/Firefox/Profiles/abc.default/cache2/entries/A1"));
}

namespace {

// Types `text` into the focused widget key by key, as a keyboard does.
void typeText(const QString& text) {
    for (const QChar c : text) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(focus, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(focus, &release);
    }
}

// Runs the test clock and the event loop until `done` holds, at most `seconds` of real time (for
// work that sleeps in real time on a worker thread). The limit only stops a hang: the preview
// drive's format sleeps 4.6 s and shows its progress after every step, which a loaded machine
// stretched past 20 s.
bool waitReal(App& app, const std::function<bool()>& done, double seconds = 120) {
    QElapsedTimer clock;
    clock.start();
    // Not settle(): it waits for every running worker, a held one too.
    while (!done() && clock.elapsed() < seconds * 1000) {
        app.scheduler.advance(0.05);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    app.scheduler.advance(0);
    return done();
}

} // namespace

// Keyboard only, from the rail: Contacts reads the fixture home's vCard folder, Tab and Return
// reach its clean-up button, Return on the confirmation's focused action merges the two cards of
// one person after a backup, and Return dismisses the result.
TEST(MainView, TheKeyboardAloneMergesTwoCardsOfOnePersonInContacts) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    auto card = [&](const std::string& file, const std::string& uid, const std::string& more) {
        std::filesystem::create_directories(app.folder / ".contacts");
        std::ofstream(app.folder / ".contacts" / file)
            << "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" << uid << "\r\nN:Zell;Oswin;;;\r\nFN:Oswin Zell\r\n"
            << more << "END:VCARD\r\n";
    };
    card("oswin.vcf", "oswin-1", "TEL;TYPE=cell:+43 664 1234567\r\nEMAIL:oswin@example.org\r\n");
    card("oswin-work.vcf", "oswin-2", "TEL:0043 664 1234567\r\n");
    MainView& view = app.showView();
    openFromRail(app, view, AppModule::contacts);
    ContactsModel& model = app.models.contacts();
    auto* screen = qobject_cast<ContactsView*>(view.currentScreen());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitReal(app, [&] { return model.phase().kind == ContactsPhase::Kind::ready; }));
    ASSERT_EQ(model.groups().size(), 1u);
    ASSERT_FALSE(model.selection().groups().empty()) << "a duplicate group starts chosen";

    GlowButton* cleanup = screen->overview()->cleanupButton();
    ASSERT_TRUE(tabTo(view, cleanup));
    vuzavo::testing::pressKey(cleanup, Qt::Key_Return);
    ASSERT_TRUE(model.isConfirming());
    vuzavo::testing::pressKey(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(model.isConfirming());
    EXPECT_EQ(QApplication::focusWidget(), cleanup);
    vuzavo::testing::pressKey(cleanup, Qt::Key_Return);
    ASSERT_TRUE(model.isConfirming());
    startSheetAction(app, [&] { return model.isConfirming(); });
    ASSERT_TRUE(waitReal(app, [&] { return model.result().has_value(); }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(screen->resultSheet());
    app.scheduler.advance(1); // the result has been seen: a key in the moment it opens does nothing
    vuzavo::testing::pressKey(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(model.result().has_value());

    int oswins = 0;
    for (const auto& entry : std::filesystem::directory_iterator(app.folder / ".contacts")) {
        std::ifstream in(entry.path());
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        oswins += content.find("Oswin") != std::string::npos;
    }
    EXPECT_EQ(oswins, 1);
    EXPECT_FALSE(std::filesystem::is_empty(app.folder / "Documents/VuzavoVuzeraz Backups"));
}

// Keyboard only, from the rail: on the sample drives Space chooses the SD card, Return starts its
// speed test and Return on Cancel stops it; Return on Format opens the sheet, Return goes on to
// the erase step, the typed name unlocks Erase, Return on it erases the card and Return dismisses
// the result.
TEST(MainView, TheKeyboardAloneTestsAndErasesADrive) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}, {"DAZIRU_DRIVES_FAKE", "1"}});
    MainView& view = app.showView();
    openFromRail(app, view, AppModule::drives);
    DrivesModel& model = app.models.drives();
    auto* screen = qobject_cast<DrivesView*>(view.currentScreen());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitReal(app, [&] { return model.hasLoaded(); }));
    QCoreApplication::processEvents();
    DrivesSidePanel* panel = screen->sidePanel();

    DriveCard* card = panel->card("disk4s1");
    ASSERT_TRUE(card);
    ASSERT_TRUE(tabTo(view, card));
    vuzavo::testing::pressKey(card, Qt::Key_Space);
    app.scheduler.settle();
    ASSERT_EQ(model.selectedID(), std::optional<std::string>("disk4s1"));

    ASSERT_TRUE(tabTo(view, panel->startButton()));
    vuzavo::testing::pressKey(panel->startButton(), Qt::Key_Return);
    app.scheduler.advance(0); // not settle(): that waits for the running test
    ASSERT_TRUE(model.isSpeedTestRunning());
    EXPECT_EQ(model.stage(), DrivesStage::speed);
    ASSERT_TRUE(tabTo(view, panel->cancelButton()));
    vuzavo::testing::pressKey(panel->cancelButton(), Qt::Key_Return);
    ASSERT_TRUE(waitReal(app, [&] { return model.stage() != DrivesStage::speed; }));

    ASSERT_TRUE(tabTo(view, panel->formatButton()));
    vuzavo::testing::pressKey(panel->formatButton(), Qt::Key_Return);
    ASSERT_TRUE(model.draft());
    ASSERT_TRUE(screen->formatSheet());
    vuzavo::testing::pressKey(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(model.draft() && model.draft()->isConfirming);
    DrivesEraseSheet* erase = screen->eraseSheet();
    ASSERT_TRUE(erase);
    QCoreApplication::processEvents(); // the typed-name field takes the focus
    ASSERT_EQ(QApplication::focusWidget(), erase->typedField());
    typeText(QString::fromStdString(model.draft()->drive.name));
    ASSERT_TRUE(erase->eraseButton()->isUnlocked());
    // Return on the focused Erase erases, as on every action button: the typed name keeps it safe.
    ASSERT_TRUE(tabTo(view, erase->eraseButton()));
    vuzavo::testing::pressKey(erase->eraseButton(), Qt::Key_Return);
    EXPECT_EQ(model.stage(), DrivesStage::formatting);
    ASSERT_TRUE(waitReal(app, [&] { return model.formatResult().has_value(); }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(screen->resultSheet());
    app.scheduler.advance(1); // the result has been seen: a key in the moment it opens does nothing
    vuzavo::testing::pressKey(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(model.formatResult().has_value());
}
