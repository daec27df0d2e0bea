// One keyboard walk per module, by the rule every screen keeps: the arrows move, Space marks,
// Return opens or acts, Escape goes back with the focus where it came from, Tab stays inside an
// open sheet, and whatever has the focus shows its ring.
#include "AppRig.h"
#include "QtApp.h"
#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Applications/Views/AppDetail.h"
#include "VuzavoVuzeraz/Applications/Views/ApplicationsView.h"
#include "VuzavoVuzeraz/Applications/Views/AppsCollection.h"
#include "VuzavoVuzeraz/Applications/Views/AppsConfirmSheet.h"
#include "VuzavoVuzeraz/Cleanup/ScanModel.h"
#include "VuzavoVuzeraz/Cleanup/Views/CategoryCard.h"
#include "VuzavoVuzeraz/Cleanup/Views/CleanupScreen.h"
#include "VuzavoVuzeraz/Cleanup/Views/ConfirmPanel.h"
#include "VuzavoVuzeraz/Cleanup/Views/SidePanel.h"
#include "VuzavoVuzeraz/Drives/DrivesModel.h"
#include "VuzavoVuzeraz/Drives/Views/DriveCard.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesIconButton.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesSidePanel.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesView.h"
#include "VuzavoVuzeraz/Performance/PerformanceModel.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceLists.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceSidePanel.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceView.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/FocusVisible.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"

#include "tests/DaziruUninstall/BundleFixtures.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vuzavo;
using namespace vuzavo::rig;

namespace {

QWidget* focus() { return QApplication::focusWidget(); }

void press(int key) { vuzavo::testing::pressKey(focus(), key); }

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

} // namespace

// Cleanup: the arrows walk the cards, Space marks one, Return opens its details and Escape comes
// back onto it; Tab after the last card reaches Clean; the confirmation keeps Tab inside it and
// Escape gives the focus back to Clean.
TEST(KeyboardWalk, Cleanup) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    app.file("Library/Caches/com.example.junk/cache.db", 5000);
    app.file("Library/Logs/com.example.app/run.log", 3000);
    app.file(".cache/huggingface/hub/models--tiny/weights.bin", 8000);
    MainView& view = app.showView();
    view.activateWindow();
    QApplication::setActiveWindow(&view);
    ScanModel& scan = app.models.scan();
    auto* cleanup = qobject_cast<CleanupScreen*>(view.currentScreen());
    ASSERT_TRUE(cleanup);
    SidePanel* side = cleanup->sidePanel();
    ASSERT_TRUE(tabTo(view, side->button()));
    press(Qt::Key_Return);
    ASSERT_TRUE(app.runUntil([&] { return scan.phase() == ScanPhase::done; }));
    app.scheduler.settle();

    // The cards as shown, under their section headers.
    std::vector<std::string> cards;
    for (const std::string& entry : side->listEntries())
        if (side->card(entry)) cards.push_back(entry);
    ASSERT_GE(cards.size(), 3u);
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
    press(Qt::Key_Escape);
    app.scheduler.settle();
    EXPECT_FALSE(scan.isConfirming());
    EXPECT_EQ(focus(), side->button());
    EXPECT_EQ(app.navigation.module(), AppModule::cleanup);
}

// Applications: the arrows walk the grid as it is drawn (Down to the tile below), Space marks a
// tile, Return opens its detail and Escape closes it with the focus back on the grid's same tile;
// the confirmation of an uninstall keeps Tab inside it and Escape gives the focus back.
TEST(KeyboardWalk, Applications) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    for (const char* name : {"Atlas", "Bramble", "Cedar", "Dune", "Ember", "Fjord", "Grove", "Harbor", "Isle"}) {
        const std::string id = std::string("com.example.") + name;
        daziru::uninstall::test::writeApp(app.folder / (std::string("Applications/") + name + ".app"), id, name);
    }
    MainView& view = app.showView();
    openFromRail(app, view, AppModule::applications);
    AppsModel& model = app.models.apps();
    auto* screen = qobject_cast<ApplicationsView*>(view.currentScreen());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(app.runUntil([&] { return !model.isLoading() && model.apps().size() >= 9; }, 120));
    app.scheduler.settle();

    AppsCollection* grid = screen->collection();
    const std::size_t columns = std::size_t(grid->columns());
    ASSERT_GE(columns, 2u);
    ASSERT_GT(grid->visible().size(), columns + 1) << "two lines of tiles";
    auto tile = [&](std::size_t index) { return grid->itemRect(index).translated(0, grid->scrollOffset()); };
    auto current = [&] { return grid->currentStop() ? grid->currentStop()->rect : QRectF(); };
    ASSERT_TRUE(tabTo(view, grid));
    EXPECT_EQ(current(), tile(0));
    const std::vector<std::pair<int, std::size_t>> moves{
        {Qt::Key_Down, columns}, {Qt::Key_Right, columns + 1}, {Qt::Key_Up, 1}, {Qt::Key_Left, 0}, {Qt::Key_Up, 0},
        {Qt::Key_Right, 1}};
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
    app.scheduler.settle();
    const std::string opened = model.focused()->url;
    EXPECT_EQ(opened, grid->visible()[1].url);
    auto* detail = shown<AppDetail>(screen);
    ASSERT_TRUE(detail);
    ASSERT_TRUE(tabTo(view, detail->uninstallButton()));
    press(Qt::Key_Escape);
    app.scheduler.settle();
    EXPECT_FALSE(model.focused());
    EXPECT_EQ(focus(), grid) << "Escape gives the keyboard back to the grid";
    EXPECT_EQ(current(), tile(1));

    // Uninstall asks; the sheet keeps Tab; Escape backs out onto Uninstall.
    press(Qt::Key_Return);
    ASSERT_TRUE(app.runUntil([&] { return model.focused() != nullptr && !model.isBusy(); }, 60));
    app.scheduler.settle();
    detail = shown<AppDetail>(screen);
    ASSERT_TRUE(detail);
    ASSERT_TRUE(tabTo(view, detail->uninstallButton()));
    press(Qt::Key_Return);
    ASSERT_TRUE(app.runUntil([&] { return model.pending().has_value(); }, 60));
    app.scheduler.settle();
    expectTabStaysIn(shown<AppsConfirmSheet>(screen));
    press(Qt::Key_Escape);
    app.scheduler.settle();
    EXPECT_FALSE(model.pending());
    EXPECT_EQ(focus(), detail->uninstallButton());
    EXPECT_EQ(app.navigation.module(), AppModule::applications);
}

// Performance: the arrows walk the task cards, Space marks one and the ring stays on it, Return
// leaves the mark as it is (a card has nothing to open); Run asks, the sheet keeps Tab and Escape
// gives the focus back to Run.
TEST(KeyboardWalk, Performance) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    MainView& view = app.showView();
    openFromRail(app, view, AppModule::performance);
    PerformanceModel& model = app.models.performance();
    auto* screen = qobject_cast<PerformanceView*>(view.currentScreen());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(app.runUntil([&] { return model.tasks().size() >= 2; }));
    app.scheduler.settle();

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

    GlowButton* run = screen->sidePanel()->mainButton();
    ASSERT_TRUE(tabTo(view, run));
    press(Qt::Key_Return);
    ASSERT_TRUE(model.pendingRun());
    expectTabStaysIn(shown<ModuleSheet>(screen));
    press(Qt::Key_Escape);
    app.scheduler.settle();
    EXPECT_FALSE(model.pendingRun());
    EXPECT_EQ(focus(), run);
}

// Drives: Tab follows the side panel as it is drawn, with no stop that shows nothing: the refresh
// button, each card with its buttons, the size chips left to right, then the actions.
TEST(KeyboardWalk, Drives) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    MainView& view = app.showView();
    openFromRail(app, view, AppModule::drives);
    DrivesModel& model = app.models.drives();
    ASSERT_TRUE(app.runUntil([&] { return !model.isLoading() && model.hasLoaded(); }, 120));
    app.scheduler.settle();
    QCoreApplication::processEvents(); // the listed cards are shown
    auto* screen = qobject_cast<DrivesView*>(view.currentScreen());
    ASSERT_TRUE(screen);
    DrivesSidePanel* side = screen->sidePanel();
    ASSERT_FALSE(side->cards().empty());

    std::vector<QWidget*> expected{side->refreshButton()};
    for (DriveCard* card : side->cards()) {
        expected.push_back(card);
        for (QWidget* button : {static_cast<QWidget*>(card->formatButton()), static_cast<QWidget*>(card->ejectButton())})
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
}
