// One keyboard walk per module, by the rule every screen keeps: the arrows move, Space marks,
// Return opens or acts, Escape goes back with the focus where it came from, Tab stays inside an
// open sheet, and whatever has the focus shows its ring.
#include "AppRig.h"
#include "QtApp.h"
#include "VuzavoVuzeraz/Cleanup/ScanModel.h"
#include "VuzavoVuzeraz/Cleanup/Views/CategoryCard.h"
#include "VuzavoVuzeraz/Cleanup/Views/CleanupScreen.h"
#include "VuzavoVuzeraz/Cleanup/Views/ConfirmPanel.h"
#include "VuzavoVuzeraz/Cleanup/Views/SidePanel.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"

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
