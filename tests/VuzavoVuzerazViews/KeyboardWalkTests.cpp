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
#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsConfirmSheet.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsList.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsListBody.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsOverview.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsView.h"
#include "VuzavoVuzeraz/Contacts/Views/TabTile.h"
#include "VuzavoVuzeraz/Drives/DrivesModel.h"
#include "VuzavoVuzeraz/Drives/Views/DriveCard.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesIconButton.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesSidePanel.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesView.h"
#include "VuzavoVuzeraz/FullCare/FullCareModel.h"
#include "VuzavoVuzeraz/FullCare/Views/FullCareConfirm.h"
#include "VuzavoVuzeraz/FullCare/Views/FullCarePanel.h"
#include "VuzavoVuzeraz/FullCare/Views/FullCareTile.h"
#include "VuzavoVuzeraz/FullCare/Views/FullCareView.h"
#include "VuzavoVuzeraz/Performance/PerformanceModel.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceLists.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceSidePanel.h"
#include "VuzavoVuzeraz/Performance/Views/PerformanceView.h"
#include "VuzavoVuzeraz/Protection/ProtectionModel.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionPrivacyList.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionSheets.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionSidePanel.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionView.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/FocusVisible.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"

#include "tests/DaziruPrivacy/PrivacyFixtures.h"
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

// Full Care: after a scan the arrows walk the tiles' review buttons; the panel's action asks, and
// while the confirmation is open Tab never reaches a tile behind its backdrop, Space finds Clean
// without opening anything, and Escape gives the focus back to the button that asked.
TEST(KeyboardWalk, FullCare) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    app.file("Library/Caches/com.example.junk/cache.db", 5000);
    app.file("Library/Logs/com.example.app/run.log", 3000);
    for (const char* name : {"Atlas", "Bramble"}) {
        daziru::uninstall::test::writeApp(app.folder / (std::string("Applications/") + name + ".app"),
                                          std::string("com.example.") + name, name);
    }
    daziru::privacy::test::makeChromiumProfile(app.folder / "Library/Application Support/Google/Chrome/Default", 3, 2);
    MainView& view = app.showView();
    openFromRail(app, view, AppModule::fullCare);
    FullCareModel& model = app.models.fullCare();
    auto* screen = qobject_cast<FullCareView*>(view.currentScreen());
    ASSERT_TRUE(screen);
    GlowButton* button = screen->panel()->button();
    ASSERT_TRUE(tabTo(view, button));
    press(Qt::Key_Return);
    ASSERT_TRUE(app.runUntil([&] { return model.phase() == FullCarePhase::result; }, 120));
    app.scheduler.settle();
    QCoreApplication::processEvents();

    // The review buttons as the tiles show them, top to bottom.
    std::vector<QWidget*> reviews;
    for (FullCareTile* tile : screen->panel()->tiles())
        if (tile->reviewButton()->isVisible() && tile->reviewButton()->isEnabled()) reviews.push_back(tile->reviewButton());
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

    // The action asks; Tab and Shift+Tab stay in the sheet and never land on a tile's review.
    ASSERT_TRUE(tabTo(view, button));
    press(Qt::Key_Return);
    ASSERT_TRUE(model.isConfirming());
    QCoreApplication::processEvents();
    FullCareConfirm* sheet = screen->confirm();
    expectTabStaysIn(sheet);
    for (int key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        for (int step = 0; step < 8; ++step) {
            press(key);
            EXPECT_FALSE(qobject_cast<TileReviewButton*>(focus())) << "a tile's review behind the backdrop";
        }
    }
    // Space on the sheet itself only finds Clean: nothing opens and nothing runs.
    sheet->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Space);
    EXPECT_TRUE(model.isConfirming());
    EXPECT_EQ(app.navigation.module(), AppModule::fullCare);
    EXPECT_EQ(focus(), sheet->cleanButton());
    press(Qt::Key_Escape);
    app.scheduler.settle();
    EXPECT_FALSE(model.isConfirming());
    EXPECT_EQ(focus(), button);
    EXPECT_EQ(app.navigation.module(), AppModule::fullCare);
}

// Contacts: the arrows walk the overview's tiles, Space and Return open a tile's list; in the list
// the arrows walk the cards' stops and Space marks a card; Clean up asks, the sheet keeps Tab and
// Escape gives the focus back to Clean up.
TEST(KeyboardWalk, Contacts) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}, {"DAZIRU_CONTACTS_FIXTURE", ""}});
    MainView& view = app.showView();
    openFromRail(app, view, AppModule::contacts);
    ContactsModel& model = app.models.contacts();
    ASSERT_TRUE(app.runUntil([&] { return model.phase().kind == ContactsPhase::Kind::ready; }));
    app.scheduler.settle();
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

    // The list: Down and Up walk the stops, Space marks the first card.
    ContactsListBody* body = screen->list()->body();
    ASSERT_TRUE(tabTo(view, body));
    ASSERT_GE(body->entries().size(), 2u);
    const ContactsListBody::Stop first = body->focusStop();
    EXPECT_EQ(first, (ContactsListBody::Stop{0, 0}));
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
    press(Qt::Key_Escape);
    app.scheduler.settle();
    EXPECT_FALSE(model.isConfirming());
    EXPECT_EQ(focus(), cleanup);
}

// Protection: the arrows walk the privacy list's marks and buttons, Space marks and Return acts on
// the current one; Remove asks, the sheet keeps Tab and Escape gives the focus back to Remove.
TEST(KeyboardWalk, Protection) {
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}});
    daziru::privacy::test::makeChromiumProfile(app.folder / "Library/Application Support/Google/Chrome/Default", 3, 2);
    app.file("Library/Caches/Google/Chrome/Default/Cache/data_0", 5000);
    MainView& view = app.showView();
    openFromRail(app, view, AppModule::protection);
    ProtectionModel& model = app.models.protection();
    ASSERT_TRUE(app.runUntil([&] { return model.hasScanned() && !model.isScanning(); }, 120));
    app.scheduler.settle();
    QCoreApplication::processEvents();
    auto* screen = qobject_cast<ProtectionView*>(view.currentScreen());
    ASSERT_TRUE(screen);
    ProtectionListBase* list = screen->privacyList();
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
    press(Qt::Key_Escape);
    app.scheduler.settle();
    EXPECT_FALSE(model.pending());
    EXPECT_EQ(focus(), remove);
}
