/*
 * Tests the tray item, the monitor panel, the icons and the launch hooks against a made-up
 * machine. A Desktop joins a model with a fixed sample, an AppLifecycle and a SystemPresence on
 * one test scheduler; a test then calls start(), moves the clock or sends input, and reads the
 * outcome from the presence, the model or the captured log. After closing a panel the tests let
 * the event loop run before they expect it to be gone. The icon, export and hook parsing tests
 * need no Desktop and compare pixels, files or parsed values.
 */
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/UserDefaults.h"
#include "DaziruSensors/SMCReader.h"
#include "DaziruSensors/ThermalSampler.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Frame/AppLifecycle.h"
#include "VuzavoVuzeraz/Frame/AppNavigation.h"
#include "VuzavoVuzeraz/Frame/Views/AppWindows.h"
#include "VuzavoVuzeraz/Frame/Views/IconExport.h"
#include "VuzavoVuzeraz/Frame/Views/SystemPresence.h"
#include "VuzavoVuzeraz/Monitor/MonitorHooks.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/ThermalSource.h"
#include "VuzavoVuzeraz/Monitor/Views/IconArtist.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorPopup.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorView.h"
#include "VuzavoVuzeraz/Monitor/Views/ThermalPanel.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Testing/TestAccess.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/Support/TempDir.h"
#include "tests/VuzavoVuzerazViews/MonitorRig.h"
#include "tests/VuzavoVuzerazViews/PrivateBus.h"
#include "tests/VuzavoVuzerazViews/QtApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSystemTrayIcon>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

using namespace vuzavo;
namespace fs = std::filesystem;

namespace {

using Vars = std::map<std::string, std::string>;

// Tells the progress ring from the icon beneath it: blue and green high, red low. White fails on
// its red, and a transparent pixel, read as 0 in every channel, fails on its blue.
bool isCyan(QRgb pixel) { return qBlue(pixel) > 200 && qGreen(pixel) > 180 && qRed(pixel) < 120; }

// A presence over a model that measures a made-up machine, on the test clock.
struct Desktop {
    // `variables`: the launch hooks; `environment`: the process environment (DAZIRU_HOME).
    explicit Desktop(std::map<std::string, std::string> variables = {},
                     std::map<std::string, std::string> environmentVariables = {}, bool sensors = false,
                     std::shared_ptr<ThermalSource> thermal = {})
        : env(std::move(environmentVariables)) {
        // The environment override is a member and so already in force here. The same call at the
        // end of the destructor also runs under it, because members are destroyed only after the
        // destructor's body.
        SandboxTestAccess::reset();
        hooks = vuzavo::test::hooksWith(variables);
        MonitorEnvironment environment;
        // The same numbers at each sampling, which the tests below count on: 0.437 is shown as 44
        // % and 50 of 100 as 50 %. No volume is filled in, so the disk metric reads 0 bytes.
        environment.sample = [](bool, bool, double) {
            SystemSnapshot snapshot;
            snapshot.cpu.overall = 0.437;
            snapshot.memory = {100, 50};
            return snapshot;
        };
        if (sensors) environment.thermal = std::make_shared<FakeThermalSource>();
        // Comes after the fake source, so a source handed in by the test wins even when `sensors`
        // is set too.
        if (thermal) environment.thermal = std::move(thermal);
        monitor = vuzavo::test::monitorFor(defaults, scheduler, hooks, environment);
        // The order matters: the lifecycle is built on the monitor, and the presence below on
        // both.
        lifecycle = std::make_unique<AppLifecycle>(scheduler, sound, voice, *monitor);
        MonitorActions actions;
        // Each action only notes its name in `calls`, so a test can see which ones ran and in what
        // order. The lambdas hold `this`, so a Desktop has to stay where it was built.
        actions.fullCare = [this] { calls.push_back("fullCare"); };
        actions.open = [this] { calls.push_back("open"); };
        actions.quit = [this] { calls.push_back("quit"); };
        presence =
            std::make_unique<SystemPresence>(scheduler, *lifecycle, *monitor, MonitorHooks::from(hooks), actions);
    }
    ~Desktop() {
        // The presence goes first, and the scheduler then runs what is still queued while the
        // monitor and the lifecycle are alive. Left to the members' own destruction, that work
        // would not be run out before they go.
        presence.reset();
        scheduler.settle();
        SandboxTestAccess::reset();
    }

    // The order of the members is the order of their construction, and the reverse of their
    // destruction. The override comes first so that the others are made under it, and the
    // scheduler and the defaults stand before the sound, the voice, the monitor and the lifecycle,
    // which are handed references to them.
    daziru::platform::EnvironmentOverride env;
    daziru::platform::LogCapture log;
    TestScheduler scheduler;
    LaunchHooks hooks;
    daziru::platform::MemoryDefaults defaults;
    SoundEngine sound{scheduler, {}};
    VoicePlayer voice{defaults, scheduler, sound, nullptr, {}};
    std::unique_ptr<MonitorModel> monitor;
    std::unique_ptr<AppLifecycle> lifecycle;
    std::unique_ptr<SystemPresence> presence;
    std::vector<std::string> calls;
};

} // namespace

TEST(IconArtist, DrawsTheIconWithAnOptionalProgressRing) {
    QImage plain = IconArtist::dockIcon(std::nullopt);
    EXPECT_EQ(plain.size(), QSize(512, 512));
    EXPECT_EQ(qAlpha(plain.pixel(10, 10)), 0);    // outside the rounded body
    EXPECT_EQ(qAlpha(plain.pixel(256, 60)), 255); // inside it
    EXPECT_FALSE(isCyan(plain.pixel(310, 256)));  // the core disc, no ring

    // Half done: the arc runs clockwise from the top to the bottom, over the right side.
    QImage half = IconArtist::dockIcon(0.5);
    // The three points probed lie 54 pixels from the centre (256, 256), on the ring: above it, to
    // its right and to its left. At 0.5 the arc has passed the first two and not the left one,
    // which it would reach at three quarters.
    EXPECT_TRUE(isCyan(half.pixel(256, 202)));
    EXPECT_TRUE(isCyan(half.pixel(310, 256)));
    EXPECT_FALSE(isCyan(half.pixel(202, 256)));
    // A progress beyond 1 is drawn as a full ring: with 3 the left point, still bare at one half,
    // is covered.
    QImage full = IconArtist::dockIcon(3);
    EXPECT_TRUE(isCyan(full.pixel(202, 256)));
    QImage none = IconArtist::dockIcon(std::numeric_limits<double>::quiet_NaN()); // drawn as 0: a short arc
    EXPECT_FALSE(isCyan(none.pixel(310, 256)));
    EXPECT_EQ(IconArtist::dockIcon(std::nullopt, 2).size(), QSize(1024, 1024));

    // The glyph has three-fold symmetry.
    QImage glyph = IconArtist::menuBarGlyph(0, Qt::black, 4);
    // A third of a full turn should bring the glyph onto itself. Smoothed edges fall a little
    // differently after the turn, so a pixel counts as different only when its alpha is off by
    // more than 40, and up to three such pixels are let pass.
    QImage turned = IconArtist::menuBarGlyph(2 * std::numbers::pi / 3, Qt::black, 4);
    int differing = 0;
    for (int y = 0; y < glyph.height(); ++y) {
        for (int x = 0; x < glyph.width(); ++x)
            differing += std::abs(qAlpha(glyph.pixel(x, y)) - qAlpha(turned.pixel(x, y))) > 40;
    }
    EXPECT_LT(differing, 4);
    // Recoloured for a light or a dark panel.
    QImage white = IconArtist::menuBarGlyph(0, Qt::white, 4);
    EXPECT_EQ(qRed(white.pixel(36, 36)), qAlpha(white.pixel(36, 36))); // premultiplied white: r = alpha
    EXPECT_GT(qAlpha(white.pixel(36, 36)), 200);                       // the centre dot
    EXPECT_EQ(qRed(glyph.pixel(36, 36)), 0);
}

TEST(IconArtist, TheTrayGlyphReadsOnLightAndDarkPanels) {
    // Drawn for either panel, at every size a tray asks for, the glyph stands out from both.
    for (QColor colour : {QColor(Qt::white), QColor(Qt::black)}) {
        // The colour is tried on panels of its own shade as well, where a glyph in that one colour
        // could not be seen. White on white passes only if the glyph brings darker pixels with it,
        // and black on black only with lighter ones.
        for (int pixels : {16, 22, 24}) {
            QImage glyph = IconArtist::trayGlyph(0.6, colour, pixels);
            ASSERT_EQ(glyph.size(), QSize(pixels, pixels));
            for (QColor panel : {QColor(Qt::white), QColor(250, 250, 250), QColor(30, 30, 30), QColor(Qt::black)}) {
                QImage shown(glyph.size(), QImage::Format_ARGB32_Premultiplied);
                shown.fill(panel);
                // The painter is a temporary that ends with this statement, so the drawing is
                // finished before the pixels are read.
                QPainter(&shown).drawImage(0, 0, glyph);
                int distinct = 0;
                for (int y = 0; y < pixels; ++y)
                    for (int x = 0; x < pixels; ++x)
                        distinct += std::abs(qGray(shown.pixel(x, y)) - qGray(panel.rgb())) > 90;
                // The least number of standing-out pixels grows with the area: more than 21 of 256
                // at 16 pixels, more than 40 of 484 at 22, more than 48 of 576 at 24.
                EXPECT_GT(distinct, pixels * pixels / 12)
                    << colour.name().toStdString() << " on " << panel.name().toStdString() << " at " << pixels;
            }
        }
    }
}

TEST(SystemPresence, WithoutATrayItLogsOnceSamplesAndStillShowsTheScanProgress) {
    Desktop desktop;
    // The rest of the test holds only where there is no tray, so it stops here if the platform
    // offers one.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()); // offscreen: no tray
    desktop.log.clear();
    SystemPresence& presence = *desktop.presence;

    // Started twice on purpose: the second call must add neither another log line nor, as the
    // count of pending timers further down shows, more timers.
    presence.start();
    presence.start();
    EXPECT_EQ(desktop.log.linesStartingWith("menubar: "),
              std::vector<std::string>{"menubar: no system tray here, running without a tray item"});
    EXPECT_FALSE(presence.hasTrayItem());
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_EQ(desktop.monitor->interval(), 10); // the monitor samples; no glyph timer turns
    ASSERT_TRUE(desktop.scheduler.settle());
    EXPECT_TRUE(desktop.monitor->hasSample());
    EXPECT_EQ(presence.title(), " 0 bytes");          // disk: the made-up machine has no volume
    EXPECT_EQ(desktop.scheduler.pendingTimers(), 2u); // the sampling timer and the extra sample

    // One call of update() and what must hold after it. `draws` is the running total since the
    // presence started, not the draws of this step alone.
    struct Step {
        ScanPhase phase;
        double progress;
        int step;
        int draws;
    };
    // The ring moves in fortieths, rounded down: 0.020 gives 0.8 and stays at step 0, 0.025 gives
    // 1, and 1.0 gives 40. The icon is drawn anew only when the step changes, so 7.0, held at 40,
    // adds no draw. Leaving the scan sets the step to -1 and costs one draw, after which `clean`
    // changes nothing. A progress that is not a number counts as step 0.
    const std::vector<Step> steps = {
        {ScanPhase::scanning, 0.010, 0, 1}, {ScanPhase::scanning, 0.020, 0, 1},
        {ScanPhase::scanning, 0.025, 1, 2}, {ScanPhase::scanning, 1.0, 40, 3},
        {ScanPhase::scanning, 7.0, 40, 3},  {ScanPhase::done, 1.0, -1, 4},
        {ScanPhase::clean, 0, -1, 4},       {ScanPhase::scanning, std::nan(""), 0, 5},
    };
    // The rows build on each other, as they run against one presence. Moving or adding a row
    // changes the totals expected of those after it.
    for (const Step& step : steps) {
        presence.update(step.phase, step.progress);
        EXPECT_EQ(presence.phase(), step.phase);
        EXPECT_EQ(presence.lastProgressStep(), step.step) << step.progress;
        EXPECT_EQ(presence.iconDraws(), step.draws) << step.progress;
    }
}

TEST(SystemPresence, TheValueIsTheItemsLabelAndItsWidestTextKeepsTheWidth) {
    Desktop desktop(Vars{{"DAZIRU_MENUBAR", "cpu"}});
    SystemPresence& presence = *desktop.presence;
    presence.start();
    ASSERT_TRUE(desktop.scheduler.settle());
    // The title carries a leading space and the label has none. The guide is a wider text than the
    // value, so an item sized by it need not change its width as the value changes.
    EXPECT_EQ(presence.title(), " 44%");
    EXPECT_EQ(presence.label(), "44%");
    EXPECT_EQ(presence.labelGuide(), "100 %");
    // The prefix with the 4 picks out the lines with this value. Exactly one must be there,
    // although the presence has been started and the scheduler settled since.
    EXPECT_EQ(desktop.log.linesStartingWith("menubar: 4"), std::vector<std::string>{"menubar: 44%"});

    desktop.monitor->setMetric(MenuBarMetric::memory);
    EXPECT_EQ(presence.label(), "50%");
    EXPECT_EQ(presence.labelGuide(), "100 %");
    desktop.monitor->setMetric(MenuBarMetric::off); // the glyph alone
    EXPECT_EQ(presence.label(), "");
    EXPECT_EQ(presence.labelGuide(), "");
    EXPECT_EQ(desktop.log.linesStartingWith("menubar: ").back(), "menubar: ");
}

TEST(SystemPresence, WithoutATrayNothingIsDrawnNorTurnsAndClosingQuits) {
    Desktop desktop(Vars{{"DAZIRU_MENUBAR", "cpu"}});
    SystemPresence& presence = *desktop.presence;
    presence.start();
    ASSERT_FALSE(presence.hasTrayItem());
    EXPECT_FALSE(desktop.lifecycle->trayShown());
    // Phases in which work runs and one in which it is finished. Two seconds pass in each, enough
    // for a turning glyph's timer to have painted, so the zero count at the end shows that no such
    // timer ran.
    for (ScanPhase phase : {ScanPhase::scanning, ScanPhase::cleaning, ScanPhase::done}) {
        presence.update(phase, 0.5);
        EXPECT_FALSE(presence.glyphTurning());
        desktop.scheduler.advance(2);
    }
    EXPECT_EQ(presence.trayPaints(), 0);
    EXPECT_TRUE(presence.trayPicture().isNull());
}

// Without a tray the keep switch has nothing to keep the application in: the panel (opened from
// the window's menu) shows it greyed, with the reason, and it takes no press until a tray comes.
TEST(SystemPresence, WithoutATrayThePanelsKeepSwitchIsOff) {
    Desktop desktop(Vars{{"DAZIRU_MENUBAR", "cpu"}});
    SystemPresence& presence = *desktop.presence;
    presence.start();
    ASSERT_FALSE(presence.hasTrayItem());
    EXPECT_FALSE(desktop.monitor->trayShown());
    presence.togglePanel();
    ASSERT_TRUE(presence.panel());
    // findChild looks only at the descendants and never at the object it is called on, so the
    // panel itself is tried next. The test thus holds whether the view is the panel or sits inside
    // it.
    auto* view = presence.panel()->findChild<MonitorView*>();
    if (!view) view = qobject_cast<MonitorView*>(presence.panel());
    ASSERT_TRUE(view);
    QAbstractButton* keep = view->keepToggle();
    EXPECT_FALSE(keep->isEnabled());
    EXPECT_FALSE(keep->toolTip().isEmpty());
    // The value is remembered rather than assumed, so the test doesn't depend on the setting's
    // default. A click on a disabled button does nothing in Qt, so the setting must be the same
    // afterwards.
    const bool kept = desktop.monitor->keepsInMenuBar();
    keep->click();
    EXPECT_EQ(desktop.monitor->keepsInMenuBar(), kept);

    // Only the model is told. The switch of the panel that is already open has to follow it, with
    // no need to close and open the panel again.
    desktop.monitor->setTrayShown(true); // as a tray that comes later tells it
    EXPECT_TRUE(keep->isEnabled());
    EXPECT_TRUE(keep->toolTip().isEmpty());
    keep->click();
    EXPECT_NE(desktop.monitor->keepsInMenuBar(), kept);
    presence.togglePanel();
    QApplication::processEvents();
}

TEST(SystemPresence, ThePanelFitsTheScreenItOpensOnAndScrolls) {
    // A machine with sensors, their list open, on a 900 by 600 screen.
    Desktop desktop(Vars{{"DAZIRU_THERMAL_SENSORS", "1"}, {"DAZIRU_MENUBAR", "temperature"}}, {}, true);
    SystemPresence& presence = *desktop.presence;
    presence.start();
    ASSERT_TRUE(desktop.scheduler.settle());
    QRect area(0, 0, 900, 600);
    // A view of its own on the same model, measured unconstrained. If it were no taller than the
    // 600 points of the screen, the panel would fit without scrolling and the checks below would
    // prove nothing.
    MonitorView probe(*desktop.monitor, {});
    probe.adjustSize();
    ASSERT_GT(probe.height(), area.height()) << "the panel fits the small screen anyway";
    // The item is a single point in the middle of the area, so the panel has only about half the
    // height to either side of it.
    presence.togglePanel(QRect(area.center(), QSize(1, 1)), area);
    ASSERT_TRUE(presence.panel());
    EXPECT_TRUE(area.contains(presence.panel()->geometry())) << presence.panel()->height();
    auto* popup = qobject_cast<MonitorPopup*>(presence.panel());
    ASSERT_TRUE(popup);
    QScrollArea* frame = popup->frame();
    EXPECT_TRUE(qobject_cast<MonitorView*>(frame->widget()));
    // A range above 0 means that the content is taller than its frame and can be scrolled.
    EXPECT_GT(frame->verticalScrollBar()->maximum(), 0);
    presence.togglePanel();
    QApplication::processEvents();
    EXPECT_FALSE(presence.panel());
    EXPECT_FALSE(desktop.monitor->isOpen());
}

// A machine whose sensors answer only from their second reading, as the live sampler does: the
// panel opens narrow and the thermal column arrives after it was placed. It is placed again for
// the size it shows, inside the screen's free area, scrolling where that area is smaller.
TEST(SystemPresence, ThePanelFollowsTheThermalColumnThatArrivesAfterItOpened) {
    daziru::test::TempDir root;
    // A small copy of the Linux hwmon tree with two chips. The input files hold thousandths of a
    // degree, so these are 52 and 41 degrees Celsius.
    root.writeFile("sys/class/hwmon/hwmon0/name", "coretemp\n");
    root.writeFile("sys/class/hwmon/hwmon0/temp1_label", "Package id 0\n");
    root.writeFile("sys/class/hwmon/hwmon0/temp1_input", "52000\n");
    root.writeFile("sys/class/hwmon/hwmon1/name", "nvme\n");
    root.writeFile("sys/class/hwmon/hwmon1/temp1_label", "Composite\n");
    root.writeFile("sys/class/hwmon/hwmon1/temp1_input", "41000\n");
    struct Case {
        const char* screen;
        QRect area;
        QRect item; // the tray item
    };
    // Two items near the top edge and one near the bottom, so that both sides of placing are met,
    // the second on an area too small for the whole panel.
    const std::vector<Case> cases{
        {"a tray at the top right", {0, 0, 1600, 1000}, {1560, 2, 24, 24}},
        {"a small screen", {0, 0, 900, 600}, {860, 2, 24, 24}},
        {"a tray at the bottom left", {0, 0, 1280, 700}, {20, 674, 24, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        // The sampler is made later, when the source asks for it, and reads the tree through a
        // reference to `root`. The folder is declared outside the loop so that it outlives every
        // source.
        auto sensors = std::make_shared<EngineThermalSource>([&] {
            return std::make_unique<daziru::sensors::ThermalSampler>(
                root.str(), std::make_unique<daziru::sensors::ClosedSMCTransport>(), std::vector<std::string>{});
        });
        Desktop desktop({}, {}, false, sensors);
        SystemPresence& presence = *desktop.presence;
        presence.start();
        presence.togglePanel(c.item, c.area);
        auto* popup = qobject_cast<MonitorPopup*>(presence.panel());
        ASSERT_TRUE(popup);
        MonitorView* view = popup->view();
        // The panel must have been placed without the column, or the case of its late arrival
        // would not be tested at all.
        ASSERT_FALSE(view->thermalPanelShown()) << "the sensors answered at once";
        // The sensors' answer needs both the test clock to move and queued work to finish, so each
        // round does one and then the other. It stops as soon as the column shows and gives up
        // after 40 rounds.
        for (int i = 0; i < 40 && !view->thermalPanelShown(); ++i) {
            desktop.scheduler.advance(1);
            desktop.scheduler.drainUntil([&] { return view->thermalPanelShown(); }, 0.25);
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(view->thermalPanelShown());
        desktop.scheduler.settle();
        QCoreApplication::processEvents();

        // The content is laid out at its own size: the thermal column beside the main one.
        EXPECT_EQ(view->width(), 712);
        EXPECT_EQ(view->thermalPanel()->x(), MonitorView::margin + MonitorView::columnWidth + MonitorView::gap);
        // The popup shows it whole where it fits, else scrolls, and stays on the screen.
        const QRect shown = popup->geometry();
        EXPECT_TRUE(c.area.contains(shown))
            << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
        // Beside the item: below one at the top, above one at the bottom, taking the room there.
        const bool below = c.item.top() < c.area.center().y();
        // QRect's bottom() is the last row inside, hence the +1 where an edge is meant. For the
        // item at (1560, 2) on 1600 x 1000, bottom() is 25 and the room 999 - 25 - 4 = 970, with
        // the panel's top at 30. For the item at y 674 the room above is 674 - 4 - 0 = 670.
        const int room = below ? c.area.bottom() - c.item.bottom() - 4 : c.item.top() - 4 - c.area.top();
        if (below)
            EXPECT_EQ(shown.top(), c.item.bottom() + 1 + 4);
        else
            EXPECT_EQ(shown.bottom() + 1, c.item.top() - 4);
        // The popup is as tall as its content until the room runs out, and then exactly as tall as
        // the room.
        EXPECT_EQ(shown.height(), std::min(room, view->height()));
        const int bar = popup->frame()->verticalScrollBar()->sizeHint().width();
        // When the content has to scroll, the bar's width is added to the 712, so that the bar
        // doesn't cover the content or make it scroll sideways. The area's width is the upper
        // limit.
        EXPECT_EQ(shown.width(), std::min(c.area.width(), view->height() > room ? 712 + bar : 712));
        // What does not fit is what can be scrolled: 0 when the popup shows the whole view.
        EXPECT_EQ(popup->frame()->verticalScrollBar()->maximum(), view->height() - shown.height());
        presence.togglePanel();
        QCoreApplication::processEvents();
        EXPECT_FALSE(presence.panel());
    }
}

// At 200 % the panel, taller than the screen, scrolls in its popup; Escape and a click outside
// close it there as anywhere, and the window's monitor shortcuts still work while it shows.
TEST(DoubledMonitorPanel, EscapeAClickOutsideAndTheWindowsShortcutsWorkWhileItShows) {
    if (std::abs(qApp->devicePixelRatio() - 2) > 0.01)
        GTEST_SKIP() << "needs QT_SCALE_FACTOR=2 (its own CTest entry sets it)";
    Desktop desktop(Vars{{"DAZIRU_THERMAL_SENSORS", "1"}}, {}, true);
    SystemPresence& presence = *desktop.presence;
    presence.start();
    AppNavigation navigation(desktop.defaults, desktop.sound, LaunchHooks{});
    MainWindow window(
        new QWidget, navigation, [] {}, [] {});
    // Desktop gives the presence no detail action, so this counter is how the test knows that the
    // window's entry for the details ran.
    int details = 0;
    window.setMonitorEntry({[&](QRect anchor, QRect area) { presence.togglePanel(anchor, area); },
                            [&] {
                                ++details;
                                presence.panelActions().detail(MonitorSection::cpu);
                            }},
                           true);
    window.show();
    QCoreApplication::processEvents();
    // The panel is opened through the window's own action, as from its menu, and not by calling
    // the presence. The event loop then gets a turn to show it.
    auto open = [&]() -> QWidget* {
        window.monitorPanelAction()->trigger();
        QCoreApplication::processEvents();
        return presence.panel();
    };
    // Both must hold: the presence has let go of its panel, and Qt has no popup left that would
    // still take the input.
    auto closed = [&] {
        QCoreApplication::processEvents();
        return !presence.panel() && !QApplication::activePopupWidget();
    };
    auto keys = [](QWidget* to, int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(to, &release);
    };

    QWidget* panel = open();
    ASSERT_TRUE(panel);
    auto* popup = qobject_cast<MonitorPopup*>(panel);
    ASSERT_TRUE(popup);
    EXPECT_GT(popup->frame()->verticalScrollBar()->maximum(), 0) << "the panel fits the doubled screen";
    // A key goes to the widget with the focus, as it would from a keyboard. The panel is the
    // fallback when nothing has it.
    keys(QApplication::focusWidget() ? QApplication::focusWidget() : panel, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(closed()) << "Escape";

    panel = open();
    ASSERT_TRUE(panel);
    // Twenty points left of the panel, in its own coordinates. The event is still sent to the
    // panel, because an open popup is given the mouse presses that fall outside it.
    QPointF outside(-20, panel->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, outside, panel->mapToGlobal(outside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(panel, &press);
    EXPECT_TRUE(closed()) << "a click outside";

    panel = open();
    ASSERT_TRUE(panel);
    // The shortcuts belong to the window, but while the popup is open the keys reach the panel.
    // Sending them there checks that they still lead to the window's entries.
    keys(panel, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(details, 1);
    EXPECT_TRUE(closed()) << "the details close the panel";
    panel = open();
    ASSERT_TRUE(panel);
    keys(panel, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(closed()) << "the panel's own shortcut closes it";
}

// The tray host names the click in the screen's device pixels. On a 1920 x 1080 screen at 200 %
// the panel opens below a click at the top centre, centred on it, and above a click in a bottom
// corner, inside the screen and never over the item.
TEST(FullHDAtTwice, ThePanelOpensBesideTheTrayItemsDevicePixelPoint) {
    if (!vuzavo::testing::onFullHDAtTwice()) GTEST_SKIP() << "needs its own CTest entry's screen";
    // The presence publishes its item on the session bus, which this process opens first here and
    // keeps: one private bus serves every run of the test in the process.
    static vuzavo::testing::PrivateBus bus;
    if (bus.address.isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    // Must be set before the Desktop below brings up its tray item: QtDBus reads the address when
    // the session bus is first opened and keeps that connection for the process.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address.toUtf8());
    Desktop desktop;
    SystemPresence& presence = *desktop.presence;
    presence.start();
    static int run = 0;
    // connectToBus hands back an existing connection when the name is already in use, so each run
    // takes a fresh one.
    const QString hostName = QStringLiteral("tray-host-%1").arg(++run);
    // Closes the named connection on every way out, a failed ASSERT included. It is declared
    // before `host` and so is destroyed after it, once that handle is gone.
    struct Leave {
        QString name;
        ~Leave() { QDBusConnection::disconnectFromBus(name); }
    } leave{hostName};
    QDBusConnection host = QDBusConnection::connectToBus(bus.address, hostName);
    ASSERT_TRUE(host.isConnected());
    const QString item = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();

    struct Case {
        const char* where;
        QPoint device; // as the host sends it
        QPoint point;  // where that is in points
    };
    // The points are the device pixels halved and cut to whole numbers: 1075 / 2 is 537.5 and
    // becomes 537.
    const std::vector<Case> cases{
        {"top centre", {960, 10}, {480, 5}},
        {"bottom right corner", {1910, 1075}, {955, 537}},
        {"bottom left corner", {6, 1075}, {3, 537}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        QDBusMessage activate = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                                               QStringLiteral("org.kde.StatusNotifierItem"),
                                                               QStringLiteral("Activate"));
        activate << c.device.x() << c.device.y();
        // The item is served by this same process, so a blocking call would wait for an answer
        // that only its own event loop can give. The call is sent off, and the loop below runs
        // events until the panel appears or five seconds are over.
        host.asyncCall(activate);
        QDeadlineTimer deadline(5000);
        while (!presence.panel() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(presence.panel()) << "the item's Activate never arrived";
        const QRect shown = presence.panel()->geometry();
        EXPECT_TRUE(area.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                          << shown.height();
        EXPECT_FALSE(shown.contains(c.point)) << "the panel covers the item";
        // Centred on the item's column as far as the screen allows; 4 points from it, below at the
        // top of the screen and above at the bottom.
        EXPECT_EQ(shown.left(), std::clamp(c.point.x() - shown.width() / 2, area.left(), area.right() + 1 - shown.width()));
        // The item counts as one point in height. A click at y 5 puts the panel's top at 5 + 1 + 4
        // = 10, and one at y 537 puts its last row at 532, so four points stay free either way.
        if (c.point.y() < area.center().y())
            EXPECT_EQ(shown.top(), c.point.y() + 1 + 4);
        else
            EXPECT_EQ(shown.bottom() + 1, c.point.y() - 4);
        // Closed before the next case, as another Activate would otherwise meet a panel that is
        // still open.
        presence.togglePanel();
        QCoreApplication::processEvents();
        ASSERT_FALSE(presence.panel());
    }
}

TEST(SystemPresence, ThePanelOpensAndClosesWithTheModel) {
    Desktop desktop(Vars{{"DAZIRU_MONITOR_PANEL", "1"}});
    SystemPresence& presence = *desktop.presence;
    presence.start();
    EXPECT_FALSE(presence.panel());
    // The hook opens the panel by the clock and not within start(), so none is there until the
    // time has moved.
    desktop.scheduler.advance(1.5);
    ASSERT_TRUE(presence.panel());
    EXPECT_TRUE(desktop.monitor->isOpen());
    // An open panel has the model sample every second. The last line of the test finds it back at
    // 10 once the panel is closed.
    EXPECT_EQ(desktop.monitor->interval(), 1);

    presence.panelActions().fullCare(); // closes the panel, then acts
    QApplication::processEvents();
    EXPECT_EQ(desktop.calls, std::vector<std::string>{"fullCare"});
    EXPECT_FALSE(presence.panel());
    EXPECT_FALSE(desktop.monitor->isOpen());

    presence.togglePanel();
    ASSERT_TRUE(presence.panel());
    presence.togglePanel();
    QApplication::processEvents();
    EXPECT_FALSE(presence.panel());
    EXPECT_EQ(desktop.monitor->interval(), 10);
}

TEST(SystemPresence, TheTestWindowTakesClicksAndKeepsTheModelOpen) {
    // Four entries, of which only the first and the third give two numbers and so become clicks.
    Desktop desktop(Vars{{"DAZIRU_MONITOR_WINDOW", "1"}, {"DAZIRU_MONITOR_CLICK", "120,40;abc;30,,60;1,2,3"}});
    SystemPresence& presence = *desktop.presence;
    presence.start();
    ASSERT_TRUE(presence.testWindow());
    EXPECT_EQ(presence.testWindow()->objectName(), "monitor-test");
    EXPECT_TRUE(desktop.monitor->isOpen());
    // One open and one close of the real panel, with the test window there all along.
    presence.togglePanel();
    presence.togglePanel();
    QApplication::processEvents();
    EXPECT_TRUE(desktop.monitor->isOpen()); // the test window keeps it open

    // Stops just short of the first click's time and then steps onto it, so a click that came
    // early would be caught as well as one that came late.
    desktop.scheduler.advance(1.49);
    EXPECT_TRUE(desktop.log.linesStartingWith("monitor click: ").empty());
    desktop.scheduler.advance(0.01);
    EXPECT_EQ(desktop.log.linesStartingWith("monitor click: "), std::vector<std::string>{"monitor click: 120,40"});
    // The third time adds up as 1.5 for the first click, 0.16 after it, 1.5 for the skipped entry
    // and 1.5 for the third: 4.66. A skipped entry thus still takes its wait. This step ends at
    // 4.65.
    desktop.scheduler.advance(1.5 + 0.16 + 1.49); // the second entry is skipped, the third is due at 4.66
    EXPECT_EQ(desktop.log.linesStartingWith("monitor click: ").size(), 1u);
    desktop.scheduler.advance(0.01);
    EXPECT_EQ(desktop.log.linesStartingWith("monitor click: ").back(), "monitor click: 30,,60");
    desktop.scheduler.advance(5);
    EXPECT_EQ(desktop.log.linesStartingWith("monitor click: ").size(), 2u); // three numbers: skipped

    // Where the Trash button sits, for the next run's click.
    auto buttons = presence.testWindow()->findChildren<QAbstractButton*>();
    auto trash =
        std::find_if(buttons.begin(), buttons.end(), [](QAbstractButton* b) { return b->text() == "Empty Trash"; });
    ASSERT_NE(trash, buttons.end());
    // The hook's clicks are given in the test window's coordinates, so the button's centre is
    // mapped there. The position is measured because it depends on the layout and the fonts.
    QPoint centre = (*trash)->mapTo(presence.testWindow(), (*trash)->rect().center());
    std::string at = std::to_string(centre.x()) + "," + std::to_string(centre.y());

    daziru::test::TempDir home;
    home.writeFile(".Trash/a", "a");
    Desktop clicked(Vars{{"DAZIRU_MONITOR_WINDOW", "1"}, {"DAZIRU_MONITOR_CLICK", at}}, {{"DAZIRU_HOME", home.str()}});
    clicked.presence->start();
    // The press comes at 1.5, and a button acts on the release, so the clock has to go on to 1.58.
    clicked.scheduler.advance(1.58); // the press, and the release 0.08 s later
    // The question is asked only once the Trash has been looked through, which takes queued work
    // and not only the clock. The count of 1 is the one file put into the made-up home.
    ASSERT_TRUE(
        clicked.scheduler.drainUntil([&] { return clicked.monitor->trash().kind == TrashAction::Kind::confirming; }));
    EXPECT_EQ(clicked.monitor->trash().contents.count, 1);
}

TEST(SystemPresence, TheMetricCycleStoresOnlyWithAFixtureHome) {
    for (bool fixture : {false, true}) {
        daziru::test::TempDir home;
        Desktop desktop(Vars{{"DAZIRU_MENUBAR_CYCLE", "1"}},
                        fixture ? std::map<std::string, std::string>{{"DAZIRU_HOME", home.str()}}
                                : std::map<std::string, std::string>{});
        // A known value to start from, so that it shows afterwards whether the cycle wrote to the
        // defaults.
        desktop.defaults.setString("menuBarMetric", "cpu");
        desktop.presence->start();
        // Six steps of 1.5 seconds with one log line each, which end on `off`.
        for (int i = 0; i < 6; ++i) {
            desktop.scheduler.advance(1.5);
            EXPECT_EQ(desktop.log.linesStartingWith("menubar setting: ").size(), std::size_t(i + 1));
        }
        EXPECT_EQ(desktop.log.linesStartingWith("menubar setting: ").back(), "menubar setting: off");
        EXPECT_EQ(desktop.monitor->metric(), MenuBarMetric::off);
        // The model ends on `off` in both runs, while the stored setting changes only under a
        // made-up home. Without one the cycle leaves the person's own choice, here "cpu", as it
        // was.
        EXPECT_EQ(desktop.defaults.stringValue("menuBarMetric"), fixture ? "off" : "cpu");
    }
}

TEST(IconExport, TheDumpWritesNewFilesOnly) {
    daziru::test::TempDir folder;
    daziru::platform::LogCapture log;
    EXPECT_EQ(dumpIcons(QString::fromStdString(folder.str())).size(), 3);
    EXPECT_EQ(QImage(QString::fromStdString((folder / "dock.png").string())).size(), QSize(512, 512));
    EXPECT_EQ(QImage(QString::fromStdString((folder / "dock-progress.png").string())).size(), QSize(512, 512));
    EXPECT_EQ(QImage(QString::fromStdString((folder / "menubar.png").string())).size(), QSize(36, 36));

    // The second dump finds one file with foreign content, one left from the first dump and one
    // missing. Only the missing one may be written and returned; the other two are each logged as
    // kept.
    folder.writeFile("dock.png", "mine");
    fs::remove(folder / "menubar.png");
    EXPECT_EQ(dumpIcons(QString::fromStdString(folder.str())),
              QStringList{QString::fromStdString((folder / "menubar.png").string())});
    EXPECT_EQ(log.linesStartingWith("icons: not overwritten: ").size(), 2u);
    std::ifstream kept(folder / "dock.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine");
    // A folder that does not exist is not created: nothing is written and the list comes back
    // empty.
    EXPECT_TRUE(dumpIcons(QString::fromStdString((folder / "missing").string())).isEmpty());
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST(MonitorHooks, ClicksAreParsedAsTheyWillBeSent) {
    using Click = MonitorHooks::Click;
    // Entries are split at the semicolons, and empty ones drop out. Within an entry the pieces
    // that are not numbers are passed over, and exactly two numbers must remain: "7,x,8" gives (7,
    // 8), while "abc" has none and "1,2,3" too many. Such entries stay in the list without a
    // point, so that they keep their place in the sequence.
    EXPECT_EQ(MonitorHooks::parseClicks("120,40;abc;30,,60;;1,2,3;7,x,8"),
              (std::vector<Click>{{"120,40", std::pair(120.0, 40.0)},
                                  {"abc", std::nullopt},
                                  {"30,,60", std::pair(30.0, 60.0)},
                                  {"1,2,3", std::nullopt},
                                  {"7,x,8", std::pair(7.0, 8.0)}}));
    LaunchHooks hooks;
    // Clicks and the Trash action are taken up only together with the test window's variable. The
    // same hooks are read twice, before and after it is added, so that nothing else differs
    // between the two results.
    hooks.variables = {{"DAZIRU_MONITOR_CLICK", "1,2"}, {"DAZIRU_MONITOR_TRASH", "empty"}};
    auto parsed = MonitorHooks::from(hooks);
    EXPECT_TRUE(parsed.clicks.empty()); // only with the test window
    EXPECT_FALSE(parsed.trash);
    hooks.variables.emplace("DAZIRU_MONITOR_WINDOW", "");
    parsed = MonitorHooks::from(hooks);
    EXPECT_EQ(parsed.clicks.size(), 1u);
    EXPECT_EQ(parsed.trash, MonitorHooks::Trash::empty);
}
