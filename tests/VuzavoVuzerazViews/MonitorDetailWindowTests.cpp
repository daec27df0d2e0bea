/*
 * Drives the monitor's detail window, its view and the disk page from outside and checks what they
 * show, log and store. Rig joins a MonitorModel to a hand-advanced scheduler, in-memory defaults
 * and a log capture, and its window() puts a controller on top of them. The first tests go through
 * that controller (show, Escape, minimise, launch hooks), while the later ones build
 * MonitorDetailView or DiskDetail directly. A MonitorDetailState carries section, range and hidden
 * series between the test and the pages, so a click can be checked in the state and a state change
 * on the page.
 */
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Monitor/MonitorHooks.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/Views/CPUDetail.h"
#include "VuzavoVuzeraz/Monitor/Views/CoreHeatmap.h"
#include "VuzavoVuzeraz/Monitor/Views/DetailCard.h"
#include "VuzavoVuzeraz/Monitor/Views/DiskDetail.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorDetailView.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorDetailWindow.h"
#include "VuzavoVuzeraz/Monitor/Views/SidebarRow.h"
#include "VuzavoVuzeraz/Monitor/Views/ThermalDetail.h"
#include "VuzavoVuzeraz/Monitor/Views/TimeChart.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/WindowPlacement.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/VuzavoVuzerazViews/MonitorRig.h"
#include "tests/VuzavoVuzerazViews/QtApp.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace vuzavo;

namespace {

// A monitor over the synthetic machine (ten minutes of history, fans, sensors), on the test clock.
struct Rig {
    explicit Rig(std::map<std::string, std::string> variables = {}, bool synthetic = true) {
        hooks = test::hooksWith(variables);
        MonitorEnvironment environment;
        // The sampler ignores its arguments and gives the same reading each time: 40 % processor
        // load and 8 of 16 GiB in use.
        environment.sample = [](bool, bool, double) {
            SystemSnapshot snapshot;
            snapshot.cpu.overall = 0.4;
            snapshot.memory = {16ull << 30, 8ull << 30};
            return snapshot;
        };
        environment.synthetic = synthetic;
        // With synthetic false no fake thermal source is handed over, which is how the sidebar
        // test gets a machine without temperature, graphics and battery rows.
        if (synthetic) environment.thermal = std::make_shared<FakeThermalSource>();
        monitor = test::monitorFor(defaults, scheduler, hooks, environment);
    }
    // Each call builds a separate controller over the same monitor and defaults, so a second one
    // can stand for a later run that finds what the first one stored.
    std::unique_ptr<MonitorDetailWindow> window() {
        return std::make_unique<MonitorDetailWindow>(*monitor, defaults, MonitorHooks::from(hooks).detail, scheduler);
    }

    // Members are destroyed in reverse order: the monitor goes first, before the defaults, hooks
    // and scheduler it was built with, and the log capture outlives them all.
    daziru::platform::LogCapture log;
    TestScheduler scheduler;
    LaunchHooks hooks;
    daziru::platform::MemoryDefaults defaults;
    std::unique_ptr<MonitorModel> monitor;
};

// The window's first size: 900 by 600 where the screen's free area holds it and its frame (the
// offscreen screen of most suites is 800 by 600).
QSize openingSize() {
    // Goes through the placement rule itself, so the size checks hold on whatever screen the run
    // has; a fixed 900 by 600 would fail on one only 800 wide.
    return WindowPlacement::opening(QGuiApplication::primaryScreen()->availableGeometry(),
                                    MonitorDetailWindow::defaultSize, MonitorDetailWindow::leastSize)
        .size();
}

void escape(QWidget* window) {
    // sendEvent delivers before it returns and does not take ownership, so the event may live on
    // the stack and the effects of closing can be checked on the very next line.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window, &press);
}

} // namespace

TEST(MonitorDetailWindow, OneWindowShownAgainAndClosedByEscape) {
    Rig rig;
    auto controller = rig.window();
    controller->show(MonitorSection::disk);
    QWidget* window = controller->window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->objectName(), "monitor-detail");
    EXPECT_EQ(window->size(), openingSize());
    EXPECT_TRUE(rig.monitor->isDetailOpen());
    // A value to recognise later: 60 has to be there still after the window was closed and shown
    // again.
    controller->state().setRange(60);
    controller->show(MonitorSection::disk);
    EXPECT_EQ(controller->window(), window) << "the same window";
    // Showing a window that is already open still writes its line, hence two lines for one window.
    EXPECT_EQ(rig.log.linesStartingWith("monitor detail: show disk").size(), 2u);

    escape(window);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(rig.monitor->isDetailOpen());
    EXPECT_EQ(rig.log.linesStartingWith("monitor detail: closed").size(), 1u);
    ASSERT_TRUE(rig.defaults.dataValue("MonitorDetail")) << "a frame is kept outside scripted runs";

    controller->show(MonitorSection::cpu);
    EXPECT_EQ(controller->window(), window);
    EXPECT_EQ(controller->state().range(), 60) << "the range survives closing";
    EXPECT_TRUE(rig.monitor->isDetailOpen());

    // Minimising clears the flag without a line, restoring sets it again.
    window->setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(rig.monitor->isDetailOpen());
    window->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(rig.monitor->isDetailOpen());
    // The count is still the one from the first Escape, so neither minimising nor restoring was
    // logged as a close.
    EXPECT_EQ(rig.log.linesStartingWith("monitor detail: closed").size(), 1u);

    // A later run opens where the window was left.
    window->setGeometry(100, 80, 1000, 700);
    // The window has to close before the second controller is made, because that controller learns
    // the size of 1000 by 700 only from the defaults they share.
    escape(window);
    auto again = rig.window();
    again->show(MonitorSection::memory);
    EXPECT_EQ(again->window()->size(), QSize(1000, 700));
}

TEST(MonitorDetailWindow, TheLaunchHooks) {
    Rig rig({{"DAZIRU_MONITOR_DETAIL", "battery"},
             {"DAZIRU_MONITOR_DETAIL_RANGE", "600"},
             {"DAZIRU_MONITOR_DETAIL_CYCLE", "1"},
             {"DAZIRU_MONITOR_DETAIL_ESC", "0.5"}});
    // This planted frame must be neither used nor replaced: the size check below shows it was not
    // read, and the last look at the defaults that closing did not overwrite it.
    rig.defaults.setData("MonitorDetail", "stale frame");
    auto controller = rig.window();
    controller->runTestHooks();
    ASSERT_TRUE(controller->window());
    EXPECT_EQ(controller->window()->size(), openingSize()) << "scripted runs start centred at the default size";
    EXPECT_EQ(controller->state().section(), MonitorSection::battery);
    EXPECT_EQ(controller->state().range(), 600);
    EXPECT_TRUE(controller->view()->chip(600)->isSelected());
    EXPECT_FALSE(controller->view()->chip(300)->isSelected());

    // At 0.5 s the Escape hook fires. The three lines are the one from opening, the hook's own and
    // the one from closing.
    rig.scheduler.advance(0.5);
    auto lines = rig.log.linesStartingWith("monitor detail: ");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "monitor detail: esc");
    EXPECT_EQ(lines[2], "monitor detail: closed");
    EXPECT_EQ(rig.defaults.dataValue("MonitorDetail"), "stale frame") << "no frame stored";

    // The clock now stands at 1 s, where the cycle hook takes its first step although the window
    // was closed at 0.5 s. The prefix has to match from the start of a line, so the \"monitor
    // detail: \" lines are not counted.
    rig.scheduler.advance(0.5);
    EXPECT_EQ(rig.log.linesStartingWith("detail: ").size(), 1u);
    // Six more steps, 3 s apart, bring the clock to 19 s and the count to seven, one for each
    // section.
    for (int step = 0; step < 6; ++step) rig.scheduler.advance(3);
    std::vector<std::string> cycled = rig.log.linesStartingWith("detail: ");
    EXPECT_EQ(cycled, (std::vector<std::string>{"detail: cpu", "detail: memory", "detail: disk", "detail: network",
                                                "detail: temperature", "detail: gpu", "detail: battery"}));
    EXPECT_EQ(controller->state().section(), MonitorSection::battery);
    // Ten seconds would hold three more steps, so an unchanged count shows that the cycle makes
    // one round and stops.
    rig.scheduler.advance(10);
    EXPECT_EQ(rig.log.linesStartingWith("detail: ").size(), 7u);
}

// On a 1920 x 1080 screen at 200 % the window opens inside the screen, its frame included, and
// its content scrolls down to the last core's row, never sideways.
TEST(FullHDAtTwice, TheDetailWindowOpensInsideTheScreenAndScrolls) {
    // GTEST_SKIP returns from the test, so on another screen no rig or window is built.
    if (!vuzavo::testing::onFullHDAtTwice()) GTEST_SKIP() << "needs its own CTest entry's screen";
    Rig rig;
    auto controller = rig.window();
    controller->show(MonitorSection::cpu);
    QWidget* window = controller->window();
    ASSERT_TRUE(window);
    // Lets pending layout work run before geometry and scroll ranges are measured.
    QCoreApplication::processEvents();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // geometry() leaves out the window frame, so the allowances are added by hand: the border left
    // and right, the title bar on top, and nothing below.
    const QRect framed = window->geometry().adjusted(-WindowPlacement::borderAllowance,
                                                     -WindowPlacement::titleBarAllowance,
                                                     WindowPlacement::borderAllowance, 0);
    EXPECT_TRUE(area.contains(framed)) << framed.x() << "," << framed.y() << " " << framed.width() << "x"
                                       << framed.height();
    // 1920 x 1080 at 200 % is 960 x 540 in logical pixels. The default width of 900 fits, but the
    // height of 600 does not, which is why the content has to scroll downwards.
    EXPECT_EQ(window->width(), 900);
    auto* scroller = window->findChild<QScrollArea*>();
    ASSERT_TRUE(scroller);
    EXPECT_EQ(scroller->widget(), controller->view());
    // A maximum of 0 means there is nothing to scroll sideways. The vertical maximum must equal
    // content height minus viewport height, or the last rows could not be reached.
    EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(scroller->verticalScrollBar()->maximum(), controller->view()->height() - scroller->viewport()->height());
    EXPECT_GE(controller->view()->height(), MonitorDetailWindow::leastUnscrolled.height());
    escape(window);
}

TEST(MonitorDetailView, SidebarRangeChipsAndOneCutPerSample) {
    Rig rig({}, false);
    MonitorDetailState state;
    MonitorDetailView view(*rig.monitor, state);
    view.resize(900, 600);
    for (auto section : {MonitorSection::temperature, MonitorSection::gpu, MonitorSection::battery})
        EXPECT_TRUE(view.row(section)->isHidden()) << "nothing of the kind on this machine";
    EXPECT_FALSE(view.row(MonitorSection::cpu)->isHidden());
    // Before the first sample a row shows an en dash in place of a number; the network row puts
    // its down arrow in front.
    EXPECT_EQ(view.row(MonitorSection::cpu)->value(), QStringLiteral("\u2013"));
    EXPECT_EQ(view.row(MonitorSection::network)->value(), QStringLiteral("\u2193 \u2013"));

    // Building the view may already have cut the histories, so the count is compared with this
    // starting value and not with zero.
    int cuts = view.cuts();
    rig.monitor->apply(SystemSnapshot{}, true, true, 1000);
    EXPECT_EQ(view.cuts(), cuts + 1) << "the histories are cut once per sample";
    // 120 s is a valid range without a chip of its own: no chip is selected, yet the data is cut
    // to 120.
    state.setRange(120);
    for (double seconds : MonitorDetailView::ranges) EXPECT_FALSE(view.chip(seconds)->isSelected());
    EXPECT_EQ(view.data().range, 120);
    vuzavo::testing::click(view.chip(60), QPoint(10, 10));
    EXPECT_EQ(state.range(), 60);
    vuzavo::testing::click(view.row(MonitorSection::memory), QPoint(20, 20));
    EXPECT_EQ(state.section(), MonitorSection::memory);

    // The page follows the section even when the sidebar does not list it.
    state.setSection(MonitorSection::gpu);
    EXPECT_TRUE(view.page(MonitorSection::gpu));
}

TEST(MonitorDetailView, PagesOnTheSyntheticMachine) {
    Rig rig(std::map<std::string, std::string>{{"DAZIRU_CHART_HOVER", "30"}});
    MonitorDetailState state;
    MonitorDetailView view(*rig.monitor, state, MonitorHooks::from(rig.hooks).detail.chartHover);
    view.resize(1000, 700);
    view.show();
    // static_cast checks nothing at run time, so the section asked for and the page type must
    // agree; the assertion below catches only a missing page.
    auto* cpu = static_cast<CPUDetail*>(view.page(MonitorSection::cpu));
    ASSERT_TRUE(cpu);
    EXPECT_EQ(cpu->chart()->hoverX(), -30);
    EXPECT_GT(cpu->coresCard()->height(), 109);

    // Hiding a thermal series in the legend keeps it hidden in the shared state.
    state.setSection(MonitorSection::temperature);
    auto* thermal = static_cast<ThermalDetail*>(view.page(MonitorSection::temperature));
    ASSERT_TRUE(thermal);
    // The page has just been switched, so pending events run before the legend is asked for its
    // chip; the click needs a rectangle that is not empty.
    QApplication::processEvents();
    QRectF chip = thermal->chart()->chipRect("cpuPeak");
    ASSERT_FALSE(chip.isEmpty());
    vuzavo::testing::click(thermal->chart(), chip.center().toPoint());
    // The click has to reach the shared state first and come back to the chart as its input, so
    // both ends are compared.
    EXPECT_EQ(state.hiddenThermal(), (std::set<std::string>{"cpuPeak"}));
    EXPECT_EQ(thermal->chart()->input().hidden, state.hiddenThermal());
    EXPECT_TRUE(thermal->fanCard()->isVisibleTo(thermal)) << "the synthetic machine has fans";

    // Its volume list is its own one disk, not this machine's mounts.
    state.setSection(MonitorSection::disk);
    auto* disk = static_cast<DiskDetail*>(view.page(MonitorSection::disk));
    ASSERT_TRUE(disk);
    // The volumes arrive in real time here and not on the test clock, so the loop polls the event
    // queue; the limit of 10 s turns a list that never comes into a failure instead of a hang.
    QDeadlineTimer limit(10'000);
    while (disk->volumes().empty() && !limit.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(disk->volumes().size(), 1u);
    EXPECT_EQ(disk->volumes()[0].name, "/");
    EXPECT_EQ(disk->volumes()[0].total, std::uint64_t(FakeHistory::diskTotal));
    // The free space must match the newest history entry, so that the list and the charts tell the
    // same story.
    EXPECT_EQ(disk->volumes()[0].free, std::int64_t(rig.monitor->history().back().diskFree));
}

TEST(DiskDetail, ReadsTheVolumesWhileShownAndOnlyRedrawsChanges) {
    TestScheduler scheduler;
    // Detached work runs inline, so the reader is called on this thread and the plain counter
    // needs no lock.
    scheduler.setRunsDetachedInline(true);
    int reads = 0;
    std::vector<VolumeInfo> answer{{"data", 100, 50}};
    DiskDetail page(std::nullopt, [&] {
        ++reads;
        return answer;
    }, &scheduler);
    page.setData(DetailData{});
    EXPECT_EQ(reads, 0) << "nothing before it is shown";
    page.show();
    scheduler.settle();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(page.volumes(), answer);
    // One full period on the test clock brings exactly one more read.
    scheduler.advance(DiskDetail::refreshPeriod);
    scheduler.settle();
    EXPECT_EQ(reads, 2);
    page.hide();
    scheduler.advance(60);
    scheduler.settle();
    EXPECT_EQ(reads, 2) << "leaving the page ends the refresh";
}
