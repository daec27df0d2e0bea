// The Performance screen over a real model on a fixture home: overlays, tabs, filters, the run
// button, the launch list, the health grid and the result list height; and review pictures of
// every tab and sheet under build/<preset>/review/performance/.
#include "AppRig.h"
#include "DaziruMaintenance/Processes.h"
#include "OddStartupFiles.h"
#include "ScreenReview.h"
#include "ShownText.h"
#include "VuzavoVuzeraz/Effects/Views/BackdropView.h"
#include "VuzavoVuzeraz/Performance/PerformanceEnvironment.h"
#include "VuzavoVuzeraz/Performance/PerformanceHealth.h"
#include "VuzavoVuzeraz/Performance/PerformanceModel.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceFormat.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceIcons.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceLists.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceSheets.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceSidePanel.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceToolbar.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceView.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/StartupFaultText.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/FrameTicker.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SelectAllControl.h"
#include "VuzavoVuzeraz/Shell/Views/SheetLayer.h"
#include "VuzavoVuzeraz/Shell/Views/StripCue.h"
#include "tests/Support/TempDir.h"
#include "tests/VuzavoVuzerazCore/PerformanceRig.h"
#include "tests/VuzavoVuzerazViews/Settle.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPicture>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

using namespace vuzavo;
using namespace vuzavo::test;
using namespace daziru::maintenance;

namespace {

// A fixture home with agents of both scopes, updates, a battery and processes.
void furnish(PerformanceRig& rig, bool battery = true) {
    writeApp(rig.home, "Editor.app", "com.example.editor", "Editor");
    writeApp(rig.home, "Music.app", "com.example.music", "Music");
    std::string facts =
        R"({"health": {"diskTotalGB": 500, "diskAvailableGB": 30, "memoryUsedGB": 11, "swapTotalGB": 2, "swapUsedGB": 0.5)";
    if (battery) facts += R"(, "battery": {"cycles": 412, "designCapacity": 5000, "maxCapacity": 3900, "charge": 80})";
    facts += R"(},
        "runningLabels": ["com.example.sync"],
        "updates": "* Label: Safari-17\n\tTitle: Safari, Version: 17, Size: 120000KiB, Recommended: YES,\n",
        "lastRunDaysAgo": {"flushDNSCache": 3},
        "processes": [
            {"pid": 501, "name": "Editor", "app": "Editor.app", "regular": true, "cpu": 42, "memoryMB": 900},
            {"pid": 502, "name": "Music", "app": "Music.app", "regular": true, "cpu": 7, "memoryMB": 400},
            {"pid": 1, "name": "VuzavoVuzeraz", "isSelf": true, "cpu": 3, "memoryMB": 150}]})";
    rig.facts(facts);
    rig.home.writeFile("Library/LaunchAgents/com.example.sync.plist", agentPlist("com.example.sync"));
    rig.home.writeFile("Library/LaunchAgents/com.example.helper.plist", agentPlist("com.example.helper"));
    rig.home.writeFile(".daziru-fixture/system/Library/LaunchDaemons/org.example.daemon.plist",
                       agentPlist("org.example.daemon"));
}

struct PerformanceScreenRig {
    explicit PerformanceScreenRig(PerformanceRig& rig) : model(rig.make()), view(*model) { view.resize(1280, 800); }
    std::unique_ptr<PerformanceModel> model;
    PerformanceView view;
};

void click(QWidget* target, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
}

QImage shot(QWidget& widget) {
    // Buttons and sheets ease in: let them settle.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 400) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    finishLayerTransitions(&widget);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    widget.render(&image);
    return image;
}

void saveShot(const QImage& image, const QString& name) {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review/performance");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG"));
}

} // namespace

TEST(PerformanceScreen, OverlaysStackInTheirOrder) {
    PerformanceRig rig;
    furnish(rig);
    PerformanceScreenRig screen(rig);
    ASSERT_TRUE(rig.load(*screen.model));
    EXPECT_TRUE(screen.view.overlays().empty());
    screen.view.show();
    screen.model->selectAll(true);
    screen.model->requestRun();
    for (const auto& row : screen.model->launchRowList()) {
        if (row.label == "com.example.helper") screen.model->requestRemoval(row);
    }
    auto layers = screen.view.overlays();
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(static_cast<PerformanceSheet*>(layers[0])->kind(), PerformanceSheet::Kind::runConfirm);
    EXPECT_EQ(static_cast<PerformanceSheet*>(layers[1])->kind(), PerformanceSheet::Kind::remove);
    screen.model->cancelRemoval();
    screen.model->cancelRun();
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen.view.overlays().empty());
}

TEST(PerformanceScreen, TabsFiltersAndTheRunButton) {
    PerformanceRig rig;
    furnish(rig);
    PerformanceScreenRig screen(rig);
    auto* toolbar = screen.view.toolbar();
    int changes = rig.changes;
    toolbar->tabs()[0]->click(); // maintenance is shown already
    EXPECT_EQ(rig.changes, changes);
    EXPECT_EQ(rig.ticks, 0);
    toolbar->filters()[0]->click(); // "all" is selected already
    EXPECT_EQ(rig.changes, changes);

    auto* side = screen.view.sidePanel();
    EXPECT_FALSE(side->actionEnabled());
    screen.model->toggle(*screen.model->row(MaintenanceTaskID::flushDNSCache));
    screen.model->toggle(*screen.model->row(MaintenanceTaskID::clearFontCaches));
    EXPECT_TRUE(side->actionEnabled());
    // The title counts the chosen tasks, as a screen reader says it too, and goes back to "Run"
    // when none is chosen.
    EXPECT_EQ(side->mainButton()->text(), QStringLiteral("Run 2 tasks"));
    EXPECT_EQ(side->mainButton()->accessibleName(), QStringLiteral("Run 2 tasks"));
    screen.model->toggle(*screen.model->row(MaintenanceTaskID::flushDNSCache));
    screen.model->toggle(*screen.model->row(MaintenanceTaskID::clearFontCaches));
    EXPECT_FALSE(side->actionEnabled());
    EXPECT_EQ(side->mainButton()->text(), QStringLiteral("Run"));
    EXPECT_EQ(side->mainButton()->accessibleName(), QStringLiteral("Run"));

    toolbar->tabs()[3]->click();
    EXPECT_EQ(screen.model->section(), PerformanceSection::health);
    EXPECT_EQ(toolbar->sizeHint().height(), Chip::fixedHeight); // no second row for health
}

// A Linux home whose machine has none of the tasks' tools: every task is "Not available here", so
// Select All and Run are disabled, drawn dimmed, and a click or a key on them does nothing.
TEST(PerformanceScreen, WithNoTaskAvailableSelectAllAndRunAreDisabled) {
    PerformanceRig rig;
    rig.home.writeFile(".daziru-fixture/layout", "linux");
    PerformanceScreenRig screen(rig);
    screen.view.show();
    ASSERT_FALSE(screen.model->tasks().empty());
    for (const auto& row : screen.model->tasks()) ASSERT_FALSE(row.isAvailable);
    SelectAllControl* selectAll = screen.view.toolbar()->selectAll();
    GlowButton* run = screen.view.sidePanel()->mainButton();
    ASSERT_TRUE(selectAll->isVisible());
    EXPECT_FALSE(selectAll->isEnabled());
    EXPECT_FALSE(run->isEnabled());
    EXPECT_FALSE(run->isActionEnabled());
    // The label reads dimmer than an enabled one's.
    auto brightest = [](QWidget* widget) {
        QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int most = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) most = std::max(most, qGray(image.pixel(x, y)));
        return most;
    };
    SelectAllControl enabled;
    enabled.resize(selectAll->size());
    EXPECT_LT(brightest(selectAll), brightest(&enabled) * 2 / 3);
    const int changes = rig.changes;
    selectAll->click();
    run->click();
    for (QWidget* target : {static_cast<QWidget*>(selectAll), static_cast<QWidget*>(run)}) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(target, &key);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.changes, changes);
    EXPECT_TRUE(screen.model->selectedTasks().empty());
    EXPECT_FALSE(screen.model->pendingRun());
}

TEST(PerformanceScreen, LaunchListWaitsForTheScanThenOffersSwitchesForTheUsersRows) {
    PerformanceRig rig;
    furnish(rig);
    PerformanceScreenRig screen(rig);
    screen.model->show(PerformanceSection::launch);
    screen.view.show();
    auto* list = screen.view.launchList();
    EXPECT_FALSE(screen.model->launchLoaded());
    EXPECT_TRUE(list->isBusy());
    ASSERT_TRUE(rig.load(*screen.model));
    QCoreApplication::processEvents();
    EXPECT_FALSE(list->isBusy());
    auto rows = screen.model->visibleLaunchRows();
    ASSERT_EQ(rows.size(), 3u);
    // Rows by name: com.example.helper, com.example.sync, org.example.daemon.
    EXPECT_EQ(rows[2].kind, PerformanceLaunchKind::daemon);
    click(list->viewport(), list->switchRect(2).center()); // a daemon: nothing
    EXPECT_TRUE(screen.model->busyLaunch().empty());
    click(list->viewport(), list->switchRect(1).center());
    EXPECT_TRUE(screen.model->busyLaunch().contains(rows[1].id));
    EXPECT_FALSE(screen.model->visibleLaunchRows()[1].isEnabled);
    ASSERT_TRUE(rig.runUntil([&] { return screen.model->busyLaunch().empty(); }));
    EXPECT_EQ(list->toolTipAt(list->removeRect(0).center()), text("performance.remove"));
    EXPECT_TRUE(list->toolTipAt(list->removeRect(2).center()).isEmpty()); // a daemon has none
    click(list->viewport(), list->removeRect(0).center());
    ASSERT_TRUE(screen.model->pendingRemoval());
    EXPECT_EQ(screen.model->pendingRemoval()->label, "com.example.helper");
    screen.model->cancelRemoval();
}

// A section's list longer than its room says so: a chevron over a fade at the end rows lie beyond,
// at the foot from the top and at the top once scrolled to the end.
TEST(PerformanceScreen, AListLongerThanItsRoomSaysSoAtTheEnd) {
    PerformanceRig rig;
    furnish(rig);
    PerformanceScreenRig screen(rig);
    screen.view.resize(800, 420);
    screen.view.show();
    ASSERT_TRUE(rig.load(*screen.model));
    QCoreApplication::processEvents();
    PerformanceTaskList* list = screen.view.taskList();
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the tasks fit";
    auto* cue = list->findChild<StripCue*>();
    ASSERT_TRUE(cue);
    EXPECT_EQ(cue->edges(), (StripCue::Edges{false, true}));
    bar->setValue(bar->maximum());
    EXPECT_EQ(cue->edges(), (StripCue::Edges{true, false}));
}

// Launch items by the keyboard as the rows are drawn (the remove button left of the switch): Left
// and Right go between a row's two buttons and never out of the row; Up and Down go a whole row
// and keep the column; Home and End reach the ends.
TEST(PerformanceScreen, LaunchItemArrowsFollowTheDrawnRows) {
    PerformanceRig rig;
    furnish(rig);
    PerformanceScreenRig screen(rig);
    screen.model->show(PerformanceSection::launch);
    screen.view.show();
    ASSERT_TRUE(rig.load(*screen.model));
    QCoreApplication::processEvents();
    auto* list = screen.view.launchList();
    ASSERT_EQ(screen.model->visibleLaunchRows().size(), 3u); // two agents of the user's, then a daemon
    list->setFocus(Qt::TabFocusReason);
    auto current = [&] {
        return list->currentStop() ? list->currentStop()->rect.translated(0, -list->scrollOffset()) : QRectF();
    };
    EXPECT_EQ(current(), list->switchRect(0)) << "Tab enters on the first row";
    const std::vector<std::pair<int, QRectF>> walk{
        {Qt::Key_Left, list->removeRect(0)},  {Qt::Key_Left, list->removeRect(0)},
        {Qt::Key_Right, list->switchRect(0)}, {Qt::Key_Right, list->switchRect(0)},
        {Qt::Key_Down, list->switchRect(1)},  {Qt::Key_Left, list->removeRect(1)},
        {Qt::Key_Up, list->removeRect(0)},    {Qt::Key_Down, list->removeRect(1)},
        {Qt::Key_Home, list->switchRect(0)}};
    for (std::size_t step = 0; step < walk.size(); ++step) {
        vuzavo::testing::pressKey(list, walk[step].first);
        EXPECT_EQ(current(), walk[step].second) << "step " << step << ", key " << walk[step].first;
    }
    EXPECT_TRUE(list->hasFocus());
}

TEST(PerformanceScreen, FormatsPercentagesAndLastRuns) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(PerformanceFormat::percent(5), QStringLiteral("5.0 %"));
    EXPECT_EQ(PerformanceFormat::percent(0.04), QStringLiteral("0.0 %"));
    EXPECT_EQ(PerformanceFormat::percent(123.45), QStringLiteral("123.5 %")); // neither scaled nor clamped
    const double now = 1'700'000'000;
    EXPECT_EQ(PerformanceFormat::lastRun(now - 59, now), text("performance.justNow"));
    EXPECT_EQ(PerformanceFormat::lastRun(now + 600, now), text("performance.justNow")); // the future is now
    EXPECT_EQ(PerformanceFormat::lastRun(now - 60, now), QStringLiteral("1 minute ago"));
    EXPECT_EQ(PerformanceFormat::lastRun(now - 3 * 86400, now), QStringLiteral("3 days ago"));
}

TEST(PerformanceScreen, BundleIconsComeFromDesktopEntriesOncePerPath) {
    daziru::test::TempDir folder;
    QImage square(32, 32, QImage::Format_ARGB32);
    square.fill(QColor(255, 0, 0));
    auto in = [&](const char* name) { return (folder.path() / name).string(); };
    const std::string png = in("editor.png");
    ASSERT_TRUE(square.save(QString::fromStdString(png), "PNG"));
    folder.writeFile("editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\nIcon=" + png + "\n");
    folder.writeFile("bare.desktop", "[Desktop Entry]\nType=Application\nName=Bare\n");
    const std::string entry = in("editor.desktop");
    const int before = PerformanceIcons::lookups();
    const QPixmap icon = PerformanceIcons::pixmap(entry, 22, 2);
    ASSERT_FALSE(icon.isNull());
    EXPECT_NEAR(icon.deviceIndependentSize().width(), 22, 1); // as sharp as the source allows
    EXPECT_EQ(icon.toImage().pixelColor(20, 20), QColor(255, 0, 0));
    // The switched-off form is grey and faded; the entry is not read again for it.
    const QColor dimmed = PerformanceIcons::pixmap(entry, 22, 2, true).toImage().pixelColor(20, 20);
    EXPECT_LT(dimmed.alpha(), 255);
    EXPECT_LT(dimmed.red() - dimmed.green(), 255);
    EXPECT_EQ(PerformanceIcons::lookups(), before + 1);
    EXPECT_TRUE(PerformanceIcons::pixmap(in("bare.desktop"), 22, 1).isNull());
    EXPECT_TRUE(PerformanceIcons::pixmap(in("missing.app"), 22, 1).isNull());
    // Any other path is shown as the file manager would.
    EXPECT_FALSE(PerformanceIcons::pixmap(in("editor.png"), 22, 1).isNull());
}

TEST(PerformanceScreen, ConsumersWaitThenShowTwoCardsAndTheGridFollowsTheBattery) {
    PerformanceRig rig;
    furnish(rig, false);
    PerformanceScreenRig screen(rig);
    screen.model->show(PerformanceSection::consumers);
    screen.view.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen.model->isSampling());
    EXPECT_FALSE(screen.model->hasSamples());
    auto* consumers = screen.view.consumersList();
    ASSERT_TRUE(rig.runUntil([&] { return screen.model->hasSamples(); }));
    EXPECT_EQ(screen.model->topCPU().size(), 3u);
    EXPECT_EQ(screen.model->topCPU()[0].name, "Editor");
    // Two cards, the memory one below the processor one; this app's row has a lock, not a button.
    EXPECT_LT(consumers->cardRect(false).bottom(), consumers->cardRect(true).top());
    EXPECT_EQ(consumers->cardRect(false).height(), PerformanceConsumersList::headerHeight + 3 * 37 + 4);
    const std::size_t self = 2;
    ASSERT_TRUE(screen.model->topCPU()[self].isSelf);
    EXPECT_EQ(consumers->toolTipAt(consumers->quitRect(false, self).bottomRight() - QPointF(5, 13)),
              text("performance.selfLocked"));
    click(consumers->viewport(), consumers->quitRect(false, 0).center());
    ASSERT_TRUE(screen.model->pendingQuit());
    EXPECT_EQ(screen.model->pendingQuit()->name, "Editor");
    screen.model->cancelQuit();
    screen.model->show(PerformanceSection::health);
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen.model->isSampling());
    EXPECT_TRUE(screen.view.healthGrid()->isRefreshing());
    screen.model->refreshHealth();
    ASSERT_TRUE(rig.runUntil([&] { return screen.model->health().has_value(); }));
    // Without a battery: disk and memory, then swap and thermal; the updates card below them.
    EXPECT_EQ(screen.view.healthGrid()->cardKeys(), (std::vector<QString>{"performance.disk", "performance.memory",
                                                                          "performance.swap", "performance.thermal"}));
    const auto cards = PerformanceHealthGrid::cards(*screen.model);
    EXPECT_EQ(cards[0].level, PerformanceLevel::attention); // 30 GB of 500 available
    // As df and the monitor tell it: 420 GB used (80 free, 50 of them reserved) of 450 usable.
    EXPECT_NEAR(*cards[0].fraction, 420.0 / 450, 1e-9);
    EXPECT_NEAR(*cards[2].fraction, 0.25, 1e-9);            // half a gigabyte of two
    EXPECT_NEAR(*cards[3].fraction, 0.15, 1e-9);            // nominal
    EXPECT_EQ(cards[3].detail, QStringLiteral(" "));
}

// The grid reads the health every few seconds while it shows. A reading whose figures read as the
// last one did (a few kilobytes more memory in use) repaints nothing, so the screen at rest stays
// quiet; one whose figures change repaints the grid.
TEST(PerformanceScreen, AHealthReadingThatReadsTheSameRepaintsNothing) {
    PerformanceRig rig;
    furnish(rig);
    TestScheduler still; // the backdrop held still, as in the sample's test below
    MainSchedulerOverride main(still);
    PerformanceEnvironment environment = PerformanceEnvironment::make(rig.scheduler);
    auto more = std::make_shared<std::uint64_t>(0);
    environment.readHealth = [read = environment.readHealth, more] {
        PerformanceHealth health = read();
        *health.memoryUsedBytes += *more;
        return health;
    };
    auto model = rig.make(environment);
    PerformanceView view(*model);
    view.resize(1280, 800);
    model->show(PerformanceSection::health);
    view.show();
    model->refreshHealth();
    // Once the updates are known the grid has nothing turning (the checking indicator goes).
    ASSERT_TRUE(rig.runUntil([&] {
        return model->health().has_value() && model->updates().kind == PerformanceUpdates::Kind::found;
    }));
    ASSERT_TRUE(settlePaints(&view, {view.healthGrid()->viewport()}));

    PaintCount grid(view.healthGrid()->viewport());
    auto readWith = [&](std::uint64_t bytes) {
        *more = bytes;
        const auto before = model->health()->memoryUsedBytes;
        model->refreshHealth();
        EXPECT_TRUE(rig.runUntil([&] { return model->health()->memoryUsedBytes != before; }));
        EXPECT_TRUE(settlePaints(&view, {view.healthGrid()->viewport()}));
    };
    readWith(8192);
    EXPECT_EQ(grid.paints, 0);
    readWith(std::uint64_t(3) << 30); // three gibibytes more
    EXPECT_GT(grid.paints, 0);
}

// A process source whose processes keep one memory figure (a megabyte per pid), plus what the
// test adds.
struct SteadySource : daziru::maintenance::ProcessSampleSource {
    SteadySource(std::shared_ptr<daziru::maintenance::ProcessSampleSource> base, std::shared_ptr<std::uint64_t> more)
        : base(std::move(base)), more(std::move(more)) {}
    std::vector<std::int32_t> listPIDs() override { return base->listPIDs(); }
    std::optional<daziru::maintenance::ProcessSample> sample(std::int32_t pid) override {
        auto sample = base->sample(pid);
        if (sample) sample->footprintBytes = std::uint64_t(pid) * 1000000 + *more;
        return sample;
    }
    std::optional<daziru::maintenance::RunningAppInfo> appInfo(std::int32_t pid,
                                                               const std::optional<std::string>& path) override {
        return base->appInfo(pid, path);
    }
    std::shared_ptr<daziru::maintenance::ProcessSampleSource> base;
    std::shared_ptr<std::uint64_t> more;
};

// The heaviest lists take a sample every two seconds while they show. A sample whose figures read
// as the last one did (a kilobyte more memory) repaints nothing; one that moves a figure repaints
// rows of the list, and not the toolbar above it.
TEST(PerformanceScreen, ASampleThatReadsTheSameRepaintsNothing) {
    PerformanceRig rig;
    furnish(rig);
    // The backdrop's clouds drift on the main clock and each new showing repaints all that lies
    // over it; held still, only the samples change the screen however slowly the test runs.
    TestScheduler still;
    MainSchedulerOverride main(still);
    PerformanceEnvironment environment = PerformanceEnvironment::make(rig.scheduler);
    auto more = std::make_shared<std::uint64_t>(0);
    environment.processSource = std::make_shared<SteadySource>(environment.processSource, more);
    auto model = rig.make(environment);
    PerformanceView view(*model);
    view.resize(1280, 800);
    model->show(PerformanceSection::consumers);
    view.show();
    // Once the screen has loaded, only the samples change it.
    ASSERT_TRUE(rig.runUntil([&] {
        return model->hasSamples() && !rig.lines("performance: loaded:").empty() &&
               model->updates().kind == PerformanceUpdates::Kind::found;
    }));
    auto sampleWith = [&](std::uint64_t bytes) {
        *more = bytes;
        const auto before = model->topMemory();
        EXPECT_TRUE(rig.runUntil([&] { return model->topMemory() != before; }));
        EXPECT_TRUE(settlePaints(&view, {view.consumersList()->viewport(), view.toolbar()}));
    };
    sampleWith(4096);

    PaintCount list(view.consumersList()->viewport()), toolbar(view.toolbar());
    sampleWith(1024);
    EXPECT_EQ(list.paints, 0);
    sampleWith(std::uint64_t(3) << 30); // three gibibytes more
    EXPECT_GT(list.paints, 0);
    EXPECT_EQ(toolbar.paints, 0);

    // What the repaint of the changed rows left on screen is what a paint of the whole list shows.
    QWidget* viewport = view.consumersList()->viewport();
    const QPoint at = viewport->mapTo(&view, QPoint(0, 0));
    auto onScreen = [&] {
        return view.screen()->grabWindow(view.winId(), at.x(), at.y(), viewport->width(), viewport->height()).toImage();
    };
    const QImage rows = onScreen();
    viewport->repaint();
    const QImage whole = onScreen();
    ASSERT_FALSE(whole.isNull());
    EXPECT_TRUE(rows == whole);
}

// After a run the result sheet shows over the screen until Done, its button focused and its light
// turning. At rest beneath it the screen takes frames at the calm rate (the side panel's swirl
// idles at it too); a turn of that light repaints, of the task list beneath, only the cards it
// lies over; and the backdrop, seen only through the sheet's scrim, is shown anew after twice
// the travel of a bare one.
TEST(PerformanceScreen, AfterARunTheScreenRestsLikeTheOthers) {
    PerformanceRig rig;
    furnish(rig);
    MainSchedulerOverride main(rig.scheduler);
    PerformanceScreenRig screen(rig);
    PerformanceView& view = screen.view;
    view.show();
    ASSERT_TRUE(rig.load(*screen.model));
    rig.runUntil([&] { return screen.model->updates().kind == PerformanceUpdates::Kind::found; });
    screen.model->toggle(*screen.model->row(MaintenanceTaskID::flushDNSCache));
    screen.model->requestRun();
    screen.model->confirmRun();
    ASSERT_TRUE(rig.runUntil([&] { return screen.model->runResults().has_value(); }));
    QCoreApplication::processEvents();
    finishLayerTransitions(&view);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::setActiveWindow(&view);
    FrameDriver& driver = FrameDriver::of(&view);
    // Let the swirl ease down from the run.
    for (int frame = 0; frame < 100; ++frame) {
        rig.scheduler.advance(0.05);
        driver.noteActivity();
        driver.runFrame();
        QCoreApplication::processEvents();
    }
    driver.refresh();
    if (driver.isRunning()) {
        EXPECT_EQ(driver.interval(), FrameDriver::calmInterval);
    }

    // One card's part of the list draws that card alone.
    QWidget* list = view.taskList()->viewport();
    const QRect card = view.taskList()->cardRect(1).toAlignedRect().intersected(list->rect());
    ASSERT_FALSE(card.isEmpty());
    auto recorded = [&](const QRegion& part) {
        QPicture picture;
        list->render(&picture, QPoint(), part);
        return picture.size();
    };
    EXPECT_LT(recorded(QRegion(card.adjusted(20, 20, -20, -20))) * 3, recorded(QRegion(list->rect())));

    // Frames for ten seconds of drift: the backdrop is composed on many of them, and what it
    // shows changes on about half as many.
    auto* backdrop = view.findChild<BackdropView*>();
    ASSERT_NE(backdrop, nullptr);
    const int composedBefore = backdrop->compositions();
    QImage last = backdrop->grab().toImage();
    int shown = 0;
    for (int frame = 0; frame < 150; ++frame) {
        rig.scheduler.advance(FrameDriver::calmInterval / 1000.0);
        driver.noteActivity();
        driver.runFrame();
        QCoreApplication::processEvents();
        QImage now = backdrop->grab().toImage();
        if (now != last) ++shown;
        last = std::move(now);
    }
    const int composed = backdrop->compositions() - composedBefore;
    EXPECT_GE(composed, 10);
    EXPECT_GT(shown, 0);
    EXPECT_LE(shown * 2, composed + 1);
}

// The names a desktop gives its processes read whole in the widths the screen has in a window of
// 1180, 900 and 800 points: the bar gives way before a name is cut.
TEST(PerformanceScreen, HeaviestNamesReadWholeAtEveryWindowWidth) {
    PerformanceRig rig;
    rig.facts(R"({"health": {"diskTotalGB": 500, "diskAvailableGB": 300}, "processes": [
        {"pid": 501, "name": "firefox-esr", "regular": true, "cpu": 42, "memoryMB": 1900},
        {"pid": 502, "name": "Isolated Web Co", "regular": true, "cpu": 31, "memoryMB": 1450},
        {"pid": 503, "name": "tracker-miner-f", "regular": true, "cpu": 12, "memoryMB": 310},
        {"pid": 504, "name": "thunderbird-esr", "regular": true, "cpu": 4, "memoryMB": 980}]})");
    PerformanceScreenRig screen(rig);
    screen.model->show(PerformanceSection::consumers);
    screen.view.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(rig.runUntil([&] { return screen.model->hasSamples(); }));
    ASSERT_EQ(screen.model->topCPU().size(), 4u);
    // The screen beside the rail: expanded at 1180, collapsed below 1000.
    for (const int width : {1180 - 172, 900 - 68, 800 - 68}) {
        SCOPED_TRACE(width);
        screen.view.resize(width, 600);
        QCoreApplication::processEvents();
        paint::TextCutRecorder cuts;
        screen.view.grab();
        for (const paint::TextCut& cut : cuts.cuts())
            ADD_FAILURE() << "\"" << cut.text.toStdString() << "\" shown as \"" << cut.shown.toStdString() << "\"";
    }
}

// Processes that cannot be quit here (no application of the user's) show no quit control: its
// column's room goes to the names, and a long daemon's name reads whole in the least window.
TEST(PerformanceScreen, WithoutQuitControlsTheirRoomGoesToTheNames) {
    PerformanceRig rig;
    rig.facts(R"({"health": {"diskTotalGB": 500, "diskAvailableGB": 300}, "processes": [
        {"pid": 601, "name": "evolution-data-server-calendar-factory", "cpu": 30, "memoryMB": 720},
        {"pid": 602, "name": "tracker-miner-fs-3", "cpu": 12, "memoryMB": 210}]})");
    PerformanceScreenRig screen(rig);
    screen.model->show(PerformanceSection::consumers);
    screen.view.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(rig.runUntil([&] { return screen.model->hasSamples(); }));
    ASSERT_EQ(screen.model->topCPU().size(), 2u);
    ASSERT_FALSE(screen.model->topCPU().front().quitPID);
    screen.view.resize(800 - 68, 600);
    QCoreApplication::processEvents();
    paint::TextCutRecorder cuts;
    screen.view.grab();
    for (const paint::TextCut& cut : cuts.cuts())
        ADD_FAILURE() << "\"" << cut.text.toStdString() << "\" shown as \"" << cut.shown.toStdString() << "\"";
}

// Where quit controls take their room, a name cut to fit reads whole as the row's tooltip; a
// name shown whole has none.
TEST(PerformanceScreen, ANameCutBesideItsQuitControlReadsWholeAsItsTooltip) {
    PerformanceRig rig;
    writeApp(rig.home, "Ledger.app", "com.example.ledger", "家計簿マネージャー プロフェッショナル Studio Edition");
    writeApp(rig.home, "Music.app", "com.example.music", "Music");
    rig.facts(R"({"health": {"diskTotalGB": 500, "diskAvailableGB": 300}, "processes": [
        {"pid": 501, "name": "studio", "app": "Ledger.app", "regular": true, "cpu": 42, "memoryMB": 900},
        {"pid": 502, "name": "Music", "app": "Music.app", "regular": true, "cpu": 7, "memoryMB": 400}]})");
    PerformanceScreenRig screen(rig);
    screen.model->show(PerformanceSection::consumers);
    screen.view.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(rig.runUntil([&] { return screen.model->hasSamples(); }));
    ASSERT_EQ(screen.model->topCPU().size(), 2u);
    ASSERT_TRUE(screen.model->topCPU().front().quitPID);
    screen.view.resize(800 - 68, 600);
    QCoreApplication::processEvents();
    auto* list = screen.view.consumersList();
    paint::TextCutRecorder cuts;
    screen.view.grab();
    const QString longName = QString::fromStdString(screen.model->topCPU().front().name);
    QStringList cutTexts;
    for (const paint::TextCut& c : cuts.cuts()) cutTexts << c.text;
    ASSERT_TRUE(cutTexts.contains(longName)) << longName.toStdString() << " not cut; cut: "
                                             << cutTexts.join(QStringLiteral(" | ")).toStdString();
    // Over the name in each row of the processor card: the long one first, Music after it.
    auto overName = [&](std::size_t row) {
        const auto columns = list->columns(false, row);
        return QPointF(columns.name + columns.nameWidth / 2, list->quitRect(false, row).center().y());
    };
    EXPECT_EQ(list->toolTipAt(overName(0)), longName);
    EXPECT_EQ(list->toolTipAt(overName(1)), QString());
    EXPECT_EQ(list->toolTipAt(list->quitRect(false, 0).center()), QString());
}

// Beside a row with a quit control, a process that cannot be quit gives its name the room that
// control takes in the other rows: a long daemon's name reads whole in the least window, while
// bars and values keep their widths.
TEST(PerformanceScreen, ARowWithoutAQuitControlGivesItsNameThatRoom) {
    PerformanceRig rig;
    writeApp(rig.home, "Music.app", "com.example.music", "Music");
    rig.facts(R"({"health": {"diskTotalGB": 500, "diskAvailableGB": 300}, "processes": [
        {"pid": 501, "name": "Music", "app": "Music.app", "regular": true, "cpu": 42, "memoryMB": 900},
        {"pid": 601, "name": "evolution-data-server-calendar-factory", "cpu": 30, "memoryMB": 720}]})");
    PerformanceScreenRig screen(rig);
    screen.model->show(PerformanceSection::consumers);
    screen.view.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(rig.runUntil([&] { return screen.model->hasSamples(); }));
    const auto& top = screen.model->topCPU();
    ASSERT_EQ(top.size(), 2u);
    ASSERT_TRUE(top[0].quitPID);
    ASSERT_FALSE(top[1].quitPID);
    screen.view.resize(800 - 68, 600);
    QCoreApplication::processEvents();
    paint::TextCutRecorder cuts;
    screen.view.grab();
    for (const paint::TextCut& cut : cuts.cuts())
        ADD_FAILURE() << "\"" << cut.text.toStdString() << "\" shown as \"" << cut.shown.toStdString() << "\"";
    auto* list = screen.view.consumersList();
    const auto quits = list->columns(false, 0);
    const auto stays = list->columns(false, 1);
    EXPECT_LE(quits.valueRight, list->quitRect(false, 0).left());
    EXPECT_GE(stays.valueRight, list->quitRect(false, 1).right() - 1);
    EXPECT_DOUBLE_EQ(stays.valueRight - stays.valueLeft, quits.valueRight - quits.valueLeft);
    EXPECT_DOUBLE_EQ(stays.barWidth, quits.barWidth);
    EXPECT_DOUBLE_EQ(stays.nameWidth - quits.nameWidth, stays.valueRight - quits.valueRight);
}

// With no process measured, each card says so under its header rather than stand empty.
TEST(PerformanceScreen, AConsumersCardWithoutProcessesSaysSo) {
    PerformanceRig rig;
    rig.facts(R"({"health": {"diskTotalGB": 500, "diskAvailableGB": 300}, "processes": []})");
    PerformanceScreenRig screen(rig);
    screen.model->show(PerformanceSection::consumers);
    screen.view.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(rig.runUntil([&] { return screen.model->hasSamples(); }));
    ASSERT_TRUE(screen.model->topCPU().empty());
    ASSERT_TRUE(screen.model->topMemory().empty());
    const QStringList lines = vuzavo::testing::drawnLines(*screen.view.consumersList());
    EXPECT_EQ(lines.count(text("performance.noConsumers")), 2) << lines.join(QStringLiteral(" | ")).toStdString();
}

// A machine without temperature sensors is not reported as running at a normal temperature.
TEST(PerformanceScreen, NoTemperatureSensorIsNotMeasuredRatherThanNormal) {
    PerformanceRig rig;
    rig.facts(R"({"health": {"diskTotalGB": 500, "diskAvailableGB": 300, "thermal": "none"}})");
    PerformanceScreenRig screen(rig);
    screen.model->show(PerformanceSection::health);
    screen.model->refreshHealth();
    ASSERT_TRUE(rig.runUntil([&] { return screen.model->health().has_value(); }));
    const auto cards = PerformanceHealthGrid::cards(*screen.model);
    ASSERT_EQ(cards.back().titleKey, QStringLiteral("performance.thermal"));
    EXPECT_EQ(cards.back().value, text("performance.thermalUnmeasured"));
    EXPECT_NE(cards.back().value, text("performance.thermalNominal"));
    EXPECT_FALSE(cards.back().judged);
    EXPECT_FALSE(cards.back().fraction);
    EXPECT_TRUE(screen.model->issues().empty());
}

TEST(PerformanceScreen, ResultListHeightFollowsTheMetricLines) {
    MaintenanceResult bare;
    bare.id = MaintenanceTaskID::flushDNSCache;
    MaintenanceResult cache;
    cache.id = MaintenanceTaskID::clearFontCaches;
    cache.before = makeMetric(CacheSizeMetric{4096});
    cache.after = makeMetric(CacheSizeMetric{0});
    MaintenanceResult snapshots;
    snapshots.id = MaintenanceTaskID::thinTimeMachineSnapshots;
    snapshots.status = MaintenanceStatus::nothingToDo;
    snapshots.after = makeMetric(LocalSnapshotsMetric{{}, 1000});
    EXPECT_EQ(PerformanceSheet::resultListHeight({bare}, 320), 37);
    EXPECT_EQ(PerformanceSheet::resultListHeight({bare, cache}, 320), 37 + 36 + 6 + 18 + 1);
    auto lines = PerformanceSheet::metrics(snapshots);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].before.isEmpty());
    EXPECT_EQ(lines[0].after, QStringLiteral("0"));
    std::vector<MaintenanceResult> many(20, cache);
    EXPECT_EQ(PerformanceSheet::resultListHeight(many, 320), 320);
    // The limit is the sheet's height less 344, at least 160; seven one-line results need 427.
    EXPECT_EQ(PerformanceSheet::listLimit(200), 160);
    EXPECT_EQ(PerformanceSheet::listLimit(900), 556);
    EXPECT_EQ(PerformanceSheet::resultListHeight(std::vector<MaintenanceResult>(7, cache), 556), 7 * 61);
    // The sums saturate before the cap: tool output cannot make them wrap.
    EXPECT_EQ(freedBytesOf(0, 0, UINT64_MAX, UINT64_MAX), INT64_MAX);
    EXPECT_EQ(freedBytesOf(UINT64_MAX, 5, 1, 1), 0);
}

// A failed task says why: the command it ran and how that ended (what it printed on a line of its
// own), or that its tools are missing; a result with failures is titled as such.
TEST(PerformanceScreen, AFailedTaskSaysWhyAndTheResultIsTitledByItsFailures) {
    auto failed = [](MaintenanceTaskID id, std::vector<StepOutcome> outcomes) {
        MaintenanceResult result;
        result.id = id;
        result.status = MaintenanceStatus::failed;
        result.outcomes = std::move(outcomes);
        return result;
    };
    const ShellCommand fcCache{"/usr/bin/fc-cache", {"-r"}, std::nullopt};
    const MaintenanceStep flush = MaintenanceStep::admin(PrivilegedCommand::flushDirectoryServiceCache());
    struct Case {
        MaintenanceResult result;
        QString reason;
    } cases[] = {
        {failed(MaintenanceTaskID::clearFontCaches, {}), "Its tools are not installed here."},
        {failed(MaintenanceTaskID::clearFontCaches,
                {{MaintenanceStep::user(fcCache), {1, "", "\n  Fontconfig error: cannot write /x  \nmore\n", false}}}),
         "/usr/bin/fc-cache -r ended with status 1:\nFontconfig error: cannot write /x"},
        {failed(MaintenanceTaskID::clearFontCaches, {{MaintenanceStep::user(fcCache), {2, "", "", false}}}),
         "/usr/bin/fc-cache -r ended with status 2."},
        {failed(MaintenanceTaskID::clearFontCaches,
                {{MaintenanceStep::user(fcCache), {-1, "", "No such file or directory", false}}}),
         "/usr/bin/fc-cache -r could not start:\nNo such file or directory"},
        {failed(MaintenanceTaskID::clearFontCaches, {{MaintenanceStep::user(fcCache), {15, "", "", true}}}),
         "/usr/bin/fc-cache -r took too long and was stopped."},
        {failed(MaintenanceTaskID::flushDNSCache, {{flush, {-1, "", "", false}}}),
         "/usr/bin/resolvectl flush-caches did not report a result."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PerformanceSheet::failureReason(c.result, CommandTable::linux), c.reason);
        EXPECT_EQ(PerformanceSheet::resultListHeight({c.result}, 320), 37 + 6 + 18 * (1 + int(c.reason.count('\n'))));
    }
    MaintenanceResult done;
    done.id = MaintenanceTaskID::rebuildLaunchServices;
    EXPECT_EQ(PerformanceSheet::failureReason(done, CommandTable::linux), std::nullopt);
    using Heading = PerformanceSheet::Heading;
    EXPECT_EQ(PerformanceSheet::resultHeading({done}), (Heading{"checkmark.seal.fill", "performance.resultTitle"}));
    EXPECT_EQ(PerformanceSheet::resultHeading({done, cases[0].result}),
              (Heading{"exclamationmark.triangle.fill", "performance.resultTitleSome"}));
    EXPECT_EQ(PerformanceSheet::resultHeading({cases[0].result, cases[1].result}),
              (Heading{"xmark.octagon.fill", "performance.resultTitleFailed"}));
}

TEST(PerformanceScreen, ReviewPictures) {
    PerformanceRig rig;
    furnish(rig);
    PerformanceScreenRig screen(rig);
    screen.view.show();
    ASSERT_TRUE(rig.load(*screen.model));
    rig.runUntil([&] { return screen.model->updates().kind == PerformanceUpdates::Kind::found; });
    screen.model->toggle(*screen.model->row(MaintenanceTaskID::flushDNSCache));
    screen.model->toggle(*screen.model->row(MaintenanceTaskID::clearFontCaches));
    saveShot(shot(screen.view), QStringLiteral("1-maintenance"));
    screen.model->show(PerformanceSection::launch);
    saveShot(shot(screen.view), QStringLiteral("2-launch"));
    screen.model->show(PerformanceSection::consumers);
    QCoreApplication::processEvents();
    rig.runUntil([&] { return screen.model->hasSamples(); });
    saveShot(shot(screen.view), QStringLiteral("3-consumers"));
    screen.model->requestQuit(screen.model->topCPU()[0]);
    saveShot(shot(screen.view), QStringLiteral("8-quit"));
    screen.model->cancelQuit();
    screen.model->show(PerformanceSection::health);
    saveShot(shot(screen.view), QStringLiteral("4-health"));
    screen.model->show(PerformanceSection::maintenance);
    screen.model->requestRun();
    saveShot(shot(screen.view), QStringLiteral("5-confirm"));
    screen.model->confirmRun();
    saveShot(shot(screen.view), QStringLiteral("6-running"));
    ASSERT_TRUE(rig.runUntil([&] { return screen.model->runResults().has_value(); }));
    saveShot(shot(screen.view), QStringLiteral("7-result"));
    screen.model->dismissResults();
    screen.model->show(PerformanceSection::launch);
    screen.model->requestRemoval(screen.model->visibleLaunchRows()[0]);
    saveShot(shot(screen.view), QStringLiteral("9-remove"));
    screen.model->cancelRemoval();
}

namespace {

// A Linux home as people have it: autostart entries of the desktop and of the user (one, Redshift,
// whose program is not installed), user units, a busy machine and a battery.
// The tools the maintenance tasks run with, on the stand-in machine as a desktop has them: every
// task can run. Written before the models are made, which look for them once.
void maintenanceTools(const std::filesystem::path& home) {
    const std::filesystem::path system = home / ".daziru-fixture/system";
    for (const char* path : {"usr/bin/pkexec", "usr/bin/resolvectl", "usr/sbin/sysctl", "usr/bin/update-desktop-database",
                             "usr/bin/update-mime-database", "usr/bin/fc-cache", "run/systemd/resolve/io.systemd.Resolve"}) {
        std::filesystem::create_directories((system / path).parent_path());
        std::ofstream(system / path).flush();
        std::filesystem::permissions(system / path, std::filesystem::perms::owner_all);
    }
}

void furnishLinux(rig::App& app) {
    auto write = [&](const std::string& relative, const std::string& content) {
        app.file(relative, 0);
        std::ofstream(app.folder / relative) << content;
    };
    auto program = [&](const std::string& path) {
        app.file(".daziru-fixture/system" + path, 0);
        std::filesystem::permissions(app.folder / (".daziru-fixture/system" + path), std::filesystem::perms::owner_all);
    };
    for (const char* path : {"/usr/bin/nextcloud", "/usr/bin/syncthing", "/usr/libexec/evolution-data-server/evolution-alarm-notify",
                             "/usr/bin/system-config-printer-applet", "/usr/bin/true"})
        program(path);
    write(".config/autostart/redshift-gtk.desktop",
          "[Desktop Entry]\nType=Application\nName=Redshift\nExec=redshift-gtk\n");
    write(".config/autostart/com.nextcloud.desktopclient.nextcloud.desktop",
          "[Desktop Entry]\nType=Application\nName=Nextcloud\nExec=/usr/bin/nextcloud --background\n");
    write(".config/autostart/syncthing-start.desktop",
          "[Desktop Entry]\nType=Application\nName=Start Syncthing\nExec=/usr/bin/syncthing serve --no-browser\n");
    write(".daziru-fixture/system/etc/xdg/autostart/org.gnome.Evolution-alarm-notify.desktop",
          "[Desktop Entry]\nType=Application\nName=Evolution Alarm Notify\n"
          "Exec=/usr/libexec/evolution-data-server/evolution-alarm-notify\n");
    write(".daziru-fixture/system/etc/xdg/autostart/print-applet.desktop",
          "[Desktop Entry]\nType=Application\nName=Print Queue Applet\nExec=system-config-printer-applet\n");
    write(".config/systemd/user/backup-photos.service",
          "[Unit]\nDescription=Nightly backup of the photo library\n[Service]\nExecStart=/usr/bin/true\n"
          "[Install]\nWantedBy=default.target\n");
    // Hundreds of processes, the heaviest with the names a desktop gives them (the kernel keeps 15
    // bytes of a name), in Chinese, Japanese, Korean, Arabic and Hebrew too, and one long name.
    std::string processes = R"({"pid": 1, "name": "VuzavoVuzeraz", "isSelf": true, "cpu": 3, "memoryMB": 150})";
    const struct {
        const char* name;
        double cpu;
        double memoryMB;
    } heaviest[] = {{"firefox-esr", 42, 1900},       {"Isolated Web Co", 31, 1450},  {"chromium", 18, 1200},
                    {"gnome-shell", 7, 400},          {"tracker-miner-f", 12, 310},   {"微信", 9, 820},
                    {"カカオトーク", 6, 260},          {"카카오톡", 5, 240},           {"متصفح الملفات", 11, 650},
                    {"עורך טקסט", 8, 540},            {"thunderbird-esr", 4, 980},
                    {"LibreOffice Impress Presentation Helper", 16, 700}};
    int pid = 600;
    for (const auto& one : heaviest)
        processes += ", {\"pid\": " + std::to_string(pid++) + ", \"name\": \"" + one.name +
                     "\", \"regular\": true, \"cpu\": " + std::to_string(one.cpu) +
                     ", \"memoryMB\": " + std::to_string(one.memoryMB) + "}";
    for (int i = 0; i < 300; ++i)
        processes += ", {\"pid\": " + std::to_string(pid++) + ", \"name\": \"kworker/" + std::to_string(i) +
                     ":1\", \"cpu\": 0.1, \"memoryMB\": 2}";
    write(".daziru-fixture/performance.json", R"({"health": {"diskTotalGB": 500, "diskAvailableGB": 30,
        "memoryUsedGB": 11, "swapTotalGB": 2, "swapUsedGB": 0.5, "thermal": "nominal",
        "battery": {"cycles": 412, "designCapacity": 5000, "maxCapacity": 3900, "charge": 80}},
        "processes": [)" + processes + "]}");
}

class PerformanceScreenSizes : public ::testing::TestWithParam<vuzavo::testing::ReviewSize> {};

} // namespace

// Each tab of the screen with content, at every window size and at twice the density: no name
// cut while badges keep their room, the chosen tab's chip in view whole, nothing lying over
// anything else; a health card's caption clear of its verdict badge, which the painted row hides
// from the general review. Pictures under review/performance-sizes/.
TEST_P(PerformanceScreenSizes, EveryTabWithContentFitsTheWindow) {
    const vuzavo::testing::ReviewSize size = GetParam();
    if (!vuzavo::testing::runsAt(size)) GTEST_SKIP() << "needs QT_SCALE_FACTOR=" << size.scale;
    rig::App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "performance"}}, true, rig::HomeLayout::linuxPlaces,
                 maintenanceTools);
    furnishLinux(app);
    writeOddStartupFiles(app.folder.path());
    MainView& view = app.showView();
    view.resize(size.width, size.height);
    ASSERT_EQ(view.size(), QSize(size.width, size.height));
    PerformanceModel& model = app.models.performance();
    model.loadIfNeeded(false);
    ASSERT_TRUE(app.runUntil([&] { return !model.tasks().empty() && model.launchLoaded(); }, 120));
    // The second line of a launch row (its file name, what a file that is no entry is instead,
    // and where it comes from) gives way first; a name never does (a unit's name is its file name).
    std::set<QString> meant{text(QStringLiteral("performance.inHome"))};
    for (const auto& row : model.launchRowList()) {
        meant.insert(QString::fromStdString(row.label));
        for (const auto& origin : {row.developer, row.package})
            if (origin) meant.insert(QString::fromStdString(*origin));
        if (row.item && row.item->notAnEntry) meant.insert(startupFaultText(*row.item->notAnEntry));
    }
    for (const auto& row : model.launchRowList()) meant.erase(QString::fromStdString(row.name));
    // A process name is cut only when it is longer than a row has room for beside its value; the
    // names a desktop gives read whole at every size, the bar giving way first.
    meant.insert(QStringLiteral("LibreOffice Impress Presentation Helper"));
    auto allowed = [&](const QString& cut) { return meant.contains(cut); };
    for (PerformanceSection section : kAllPerformanceSections) {
        model.show(section);
        if (section == PerformanceSection::consumers) {
            ASSERT_TRUE(app.runUntil([&] { return model.hasSamples(); }, 120));
        }
        if (section == PerformanceSection::health) {
            ASSERT_TRUE(app.runUntil([&] { return model.health().has_value(); }, 120));
        }
        vuzavo::testing::settleScreens(app.scheduler, view);
        if (section == PerformanceSection::health) {
            const auto* grid = view.findChild<PerformanceHealthGrid*>();
            ASSERT_NE(grid, nullptr);
            const std::vector<QString> keys = grid->cardKeys();
            ASSERT_NE(std::find(keys.begin(), keys.end(), QStringLiteral("performance.thermal")), keys.end());
            for (std::size_t i = 0; i < keys.size(); ++i) {
                const PerformanceHealthGrid::Header header = grid->headerAt(i);
                EXPECT_FALSE(header.badge.isEmpty()) << keys[i].toStdString();
                EXPECT_GE(header.badge.left() - header.caption.right(), 4)
                    << keys[i].toStdString() << ": the caption runs into the badge";
            }
        }
        for (const QString& fault : vuzavo::testing::reviewFaults(view, size, QStringLiteral("performance-sizes"),
                                                                   QString::fromLatin1(rawValue(section).data()), allowed))
            ADD_FAILURE() << fault.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Default, PerformanceScreenSizes, ::testing::Values(vuzavo::testing::ReviewSize{1180, 740}),
                         vuzavo::testing::reviewSizeLabel);
INSTANTIATE_TEST_SUITE_P(Small, PerformanceScreenSizes,
                         ::testing::Values(vuzavo::testing::ReviewSize{900, 600}, vuzavo::testing::ReviewSize{800, 560}),
                         vuzavo::testing::reviewSizeLabel);
INSTANTIATE_TEST_SUITE_P(Doubled, PerformanceScreenSizes, ::testing::Values(vuzavo::testing::ReviewSize{800, 560, 2}),
                         vuzavo::testing::reviewSizeLabel);
