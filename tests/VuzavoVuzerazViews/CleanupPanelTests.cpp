/*
 * Exercises the cleanup widgets at two levels: cards, lists and warnings fed with hand-built
 * categories, and whole panels bound to a scan model that is driven through ready, scanning, done,
 * confirming, cleaning and clean. The panels follow the model, and clicks and keys sent to them
 * act back on it, so a test usually performs one step and then reads both sides. Scans run either
 * over a fixture home on disk or over a fake disk with chosen sizes. Model steps must come in
 * phase order, with the scan run to its end before cleaning is requested and confirmed.
 */
#include "CleanupPanelFixtures.h"
#include "QtApp.h"
#include "VuzavoVuzeraz/Cleanup/Views/CardFramesKey.h"
#include "VuzavoVuzeraz/Cleanup/Views/CategoryCard.h"
#include "VuzavoVuzeraz/Cleanup/Views/CleanSummary.h"
#include "VuzavoVuzeraz/Cleanup/Views/ConfirmPanel.h"
#include "VuzavoVuzeraz/Cleanup/Views/DaziruStage.h"
#include "VuzavoVuzeraz/Cleanup/Views/DetailItemList.h"
#include "VuzavoVuzeraz/Cleanup/Views/DetailPanel.h"
#include "VuzavoVuzeraz/Cleanup/Views/ReadyPreview.h"
#include "VuzavoVuzeraz/Cleanup/Views/SectionHeader.h"
#include "VuzavoVuzeraz/Cleanup/Views/SidePanel.h"
#include "VuzavoVuzeraz/Effects/PointerState.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SearchField.h"
#include "VuzavoVuzeraz/Shell/Views/SelectAllControl.h"
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"
#include "VuzavoVuzeraz/Shell/Views/WarningRow.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QGraphicsEffect>
#include <QLineEdit>
#include <QLocale>
#include <QScrollArea>

#include <functional>
#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::test;

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }

namespace {

// Builds an item whose title equals its id, so tests can search, sort and look up by one string.
// Without a subtitle argument the field stays unset, which is different from an empty text.
ScanItem makeItem(std::string id, std::int64_t bytes, bool selected, std::optional<std::string> subtitle = {}) {
    ScanItem made;
    // The title copies the id before the next line moves it away; in the other order the title
    // would be taken from a moved-from string.
    made.title = id;
    made.id = std::move(id);
    made.bytes = bytes;
    made.selected = selected;
    made.subtitle = std::move(subtitle);
    return made;
}

// Every category made here carries the catalogue's "caches" id, whatever its items are, which is
// why the card tests look for "caches" in signals and frames.
ScanCategory categoryWith(std::vector<ScanItem> items, ScanCategory::State state = ScanCategory::State::finished) {
    // The catalogue entry is copied, so changes to state, items or flags stay inside one test. The
    // result is dereferenced unchecked: the id has to exist in the catalogue.
    ScanCategory category = *ScanCategory::find("caches");
    // The byte total is added up while the parameter still holds the items, because the next line
    // moves them out. Items of 100 and 50 bytes add 150, selected or not.
    for (const auto& entry : items) category.bytes += entry.bytes;
    category.items = std::move(items);
    category.state = state;
    category.visible = true;
    return category;
}

class CleanupPanels : public ::testing::Test {
protected:
    // Expected texts such as "100 bytes" and "1.5 MB" depend on the locale, so it is pinned before
    // each test. The default holds for the whole process and is not put back afterwards.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

} // namespace

// Each row pairs a category with the look it must produce. Finding nothing and being locked are
// told apart although both have no items: the empty card fades to 0.55 and counts as empty, the
// locked one stays at 0.78 and is neither empty nor dimmed.
TEST_F(CleanupPanels, CardLooksFollowStateSelectionAndFlags) {
    struct Case {
        const char* name;
        ScanCategory category;
        // Handed to the card's constructor, and also the sole source of two expectations below:
        // mark opacity and whether details are shown.
        bool settled;
        bool dimmed, empty, markEnabled, sheen, selectedLine;
        // The selection the card shows, which can differ from the items' own flags: the running
        // row holds a selected item and still expects none.
        SelectionState selection;
        double cardOpacity;
    };
    // Locked with no items at all, so the row proves that the flag outranks the rule for empty
    // categories.
    ScanCategory locked = categoryWith({});
    locked.locked = true;
    // One selected and one unselected item make this the single row with a partial selection, and
    // the single one that expects the extra line for selected bytes.
    ScanCategory partial = categoryWith({makeItem("a", 100, true), makeItem("b", 50, false)});
    partial.partiallyDenied = true;
    const Case cases[] = {
        {"running", categoryWith({makeItem("a", 100, true)}, ScanCategory::State::running), false, false, false, false,
         false, false, SelectionState::none, 1},
        {"all selected", categoryWith({makeItem("a", 100, true)}), true, false, false, true, true, false,
         SelectionState::all, 1},
        {"partly", partial, true, false, false, true, true, true, SelectionState::some, 1},
        {"nothing selected", categoryWith({makeItem("a", 100, false)}), true, true, false, true, false, false,
         SelectionState::none, 1},
        {"empty", categoryWith({}), true, true, true, false, false, false, SelectionState::none, 0.55},
        {"empty while scanning", categoryWith({}), false, false, true, false, false, false, SelectionState::none, 0.55},
        {"locked", locked, true, false, false, false, true, false, SelectionState::none, 0.78},
    };
    for (const Case& c : cases) {
        CategoryCard card(c.category, 200, 48, true, c.settled);
        const CategoryCard::Look look = card.look();
        EXPECT_EQ(look.dimmed, c.dimmed) << c.name;
        EXPECT_EQ(look.empty, c.empty) << c.name;
        EXPECT_EQ(look.markEnabled, c.markEnabled) << c.name;
        EXPECT_EQ(look.sheen, c.sheen) << c.name;
        EXPECT_EQ(look.selectedLine, c.selectedLine) << c.name;
        EXPECT_EQ(look.selection, c.selection) << c.name;
        EXPECT_DOUBLE_EQ(look.cardOpacity, c.cardOpacity) << c.name;
        // Mark opacity follows the settled flag alone. The empty category appears in the table
        // both ways, so it is checked at 1 and at 0.35 with the same card opacity of 0.55.
        EXPECT_DOUBLE_EQ(look.markOpacity, c.settled ? 1 : 0.35) << c.name;
        EXPECT_EQ(look.detailsShown, c.settled) << c.name;
    }
    // The bar is scaled to the largest category and clamped; nothing found leaves it empty.
    const ScanCategory one = categoryWith({makeItem("a", 300, true)});
    EXPECT_DOUBLE_EQ(CategoryCard(one, 600, 48, true, true).look().fraction, 0.5);
    EXPECT_DOUBLE_EQ(CategoryCard(one, 100, 48, true, true).look().fraction, 1.0);
    // A largest size of zero gives 0 even though this card itself holds 300 bytes, so the case is
    // decided apart from the clamp, which would turn an oversized ratio into 1.
    EXPECT_DOUBLE_EQ(CategoryCard(one, 0, 48, true, true).look().fraction, 0.0);
    // Item "a" is selected with 100 bytes and "b" is not with 50, so the text gives 100 and not
    // the category's 150.
    EXPECT_EQ(CategoryCard(partial, 0, 48, true, true).selectedByteText(), QStringLiteral("100 bytes"));
}

// A card has two click targets, its body and its details chevron, and each has its own condition.
// The test walks one card through three states: not interactive, interactive with items, and
// interactive without items.
TEST_F(CleanupPanels, CardClicksToggleOnlyWhenInteractiveAndDetailsNeedItems) {
    QWidget host;
    // Starts settled but not interactive. The host is the parent and deletes the card, so the test
    // keeps a plain pointer.
    auto* card = new CategoryCard(categoryWith({makeItem("a", 100, true)}), 100, 48, false, true, nullptr, &host);
    card->setGeometry(0, 0, 376, 48);
    host.show();
    int toggles = 0;
    int details = 0;
    QObject::connect(card, &CategoryCard::toggleRequested, [&](const std::string& id) {
        EXPECT_EQ(id, "caches");
        ++toggles;
    });
    QObject::connect(card, &CategoryCard::detailsRequested, [&](const std::string&) { ++details; });
    const QPoint middle(150, 20);
    // Taken once, after the geometry is set, because the chevron's place is asked from the
    // laid-out card. The same point is clicked again after the category has changed.
    const QPoint chevron = card->detailsRect().center().toPoint();

    vuzavo::testing::click(card, middle);
    vuzavo::testing::click(card, chevron);
    // The pointer is left over the card on purpose: the hover is sent while the card ignores it
    // and matters again once the card becomes interactive.
    vuzavo::testing::hover(card, true);
    EXPECT_FALSE(card->look().highlighted); // hover highlights only interactive cards
    EXPECT_FALSE(card->look().detailsEnabled);
    // Both counters can only grow, so a sum of zero means that neither signal was sent.
    EXPECT_EQ(toggles + details, 0);

    card->setInteractive(true);
    // No second hover is sent. The card remembers that the pointer is over it and highlights as
    // soon as it becomes interactive, without waiting for the mouse to move.
    EXPECT_TRUE(card->look().highlighted);
    vuzavo::testing::click(card, middle);
    vuzavo::testing::click(card, chevron);
    // Two clicks give one toggle and one details request, so the chevron's click does not fall
    // through to the card body and toggle the selection as well.
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(details, 1);

    // No items: the chevron stays disabled and swallows its click.
    card->setCategory(categoryWith({}));
    EXPECT_FALSE(card->look().detailsEnabled);
    vuzavo::testing::click(card, chevron);
    EXPECT_EQ(details, 1);
    // Still 1 from before: a click on the disabled chevron must not be taken for a click on the
    // body, or an attempt to open details would change the selection.
    EXPECT_EQ(toggles, 1);
}

// Covers the merge rule by itself and then the frames that a live card reports as it is placed,
// moved and deleted.
TEST_F(CleanupPanels, CardFramesMergeLaterWinsAndCardsReportInRoot) {
    CardFramesKey::Frames frames{{"caches", QRectF(0, 0, 10, 10)}, {"logs", QRectF(0, 20, 10, 10)}};
    // "caches" is in both maps and takes the newer rectangle, "logs" is missing from the second
    // and keeps its own, and the list key is new. Two entries plus one new one make the 3 expected
    // below.
    CardFramesKey::merge(frames, {{"caches", QRectF(5, 5, 10, 10)}, {CardFramesKey::listKey, QRectF(0, 0, 50, 50)}});
    EXPECT_EQ(frames.at("caches"), QRectF(5, 5, 10, 10));
    EXPECT_EQ(frames.at("logs"), QRectF(0, 20, 10, 10));
    EXPECT_EQ(frames.size(), 3u);

    QWidget root;
    root.resize(800, 600);
    auto* inner = new QWidget(&root);
    // The offset of this middle widget makes card coordinates differ from root coordinates, so a
    // card reporting its position in its direct parent would fail.
    inner->setGeometry(380, 40, 420, 500);
    CardFramesKey key;
    key.setRoot(&root);
    auto* card = new CategoryCard(categoryWith({makeItem("a", 1, true)}), 1, 48, true, true, nullptr, inner);
    card->setGeometry(22, 100, 376, 48);
    root.show();
    card->setFrames(&key);
    // Parent offset plus card position: 380 + 22 = 402 across and 40 + 100 = 140 down. The frame
    // is there right after the frames object is set, with no event processing in between.
    EXPECT_EQ(key.frames().at("caches"), QRectF(402, 140, 376, 48));
    card->move(22, 160);
    // Moving the card alone updates the entry, again at once: 40 + 160 = 200.
    EXPECT_EQ(key.frames().at("caches"), QRectF(402, 200, 376, 48));
    // Deleting a child also takes it out of its parent's list, so the root does not delete it a
    // second time.
    delete card; // a card that goes withdraws its frame
    EXPECT_EQ(key.frames().count("caches"), 0u);
}

TEST_F(CleanupPanels, LockedCategoryShowsALockedCardWithoutFullDiskAccess) {
    // The home is filled, including a file in the Trash, but access is refused. The lock therefore
    // comes from the missing access and not from an empty Trash.
    ScannedHome stage(true, false);
    PointerState pointer;
    SidePanel panel(*stage.model, nullptr, &pointer);
    // The banner is already there before the scan, so it follows the access state and does not
    // wait for a category to come back locked.
    EXPECT_TRUE(panel.showsAccessBanner());
    ASSERT_TRUE(stage.scan());

    CategoryCard* trash = panel.card("trash");
    ASSERT_NE(trash, nullptr);
    const CategoryCard::Look look = trash->look();
    EXPECT_TRUE(look.locked);
    EXPECT_FALSE(look.dimmed);
    EXPECT_FALSE(look.markEnabled);
    EXPECT_TRUE(look.sheen);
    EXPECT_DOUBLE_EQ(look.cardOpacity, 0.78);
    EXPECT_EQ(trash->toolTipAt(QPointF(trash->width() - 50, 20)).isEmpty(), false);
    // A click on the locked card selects nothing.
    const std::int64_t before = stage.model->selectedTotal();
    trash->setGeometry(0, 0, 376, 48);
    // The point is in the card's own coordinates and hits the body only because the line above
    // gives the card a known size. It is the same point that toggles an interactive card elsewhere
    // in these tests.
    vuzavo::testing::click(trash, QPoint(150, 20));
    EXPECT_EQ(stage.model->selectedTotal(), before);
    EXPECT_TRUE(panel.showsAccessBanner());
}

// Follows one detail panel through a filter, a row click, a search without hits and Escape. The
// point to keep is that the control works on the filtered rows while the header line reports on
// the whole category.
TEST_F(CleanupPanels, DetailSelectAllActsOnTheFilteredItemsOnly) {
    ScannedHome stage;
    ASSERT_TRUE(stage.scan());
    ScanModel& model = *stage.model;
    DetailPanel panel(model, "caches");
    ASSERT_TRUE(panel.hasCategory());
    // The fixture writes five folders under Library/Caches, but three rows are expected: the
    // CocoaPods and pip folders do not appear in this category.
    ASSERT_EQ(panel.visible().size(), 3u);
    EXPECT_EQ(panel.visibleSelection(), SelectionState::all);
    EXPECT_EQ(panel.selectAllControl()->titleKey(), QStringLiteral("selection.none"));

    // Spaces around the needle are ignored; the count counts visible items.
    panel.setQuery(QStringLiteral("  EXAMPLE "));
    // The match ignores case: both com.example folders fit the upper-case needle, and org.tiny
    // does not.
    ASSERT_EQ(panel.visible().size(), 2u);
    EXPECT_EQ(panel.countText(), QStringLiteral("2 items"));
    panel.selectAllControl()->click(); // all visible are selected: clears them
    // A reference into the model and not a copy, so the lookups below see the flags as they are
    // after each click.
    const ScanCategory& caches = *model.category("caches");
    auto selected = [&](const char* id) {
        for (const auto& entry : caches.items) {
            if (entry.id == id) return entry.selected;
        }
        // An unknown id is reported as a failure of its own, because the false returned next would
        // otherwise look like an unselected item and satisfy an EXPECT_FALSE.
        ADD_FAILURE() << id;
        return false;
    };
    EXPECT_FALSE(selected("Library/Caches/com.example.editor"));
    EXPECT_FALSE(selected("Library/Caches/com.example.browser"));
    EXPECT_TRUE(selected("Library/Caches/org.tiny")); // hidden by the search, untouched
    EXPECT_EQ(panel.visibleSelection(), SelectionState::none);
    EXPECT_EQ(panel.selectAllControl()->titleKey(), QStringLiteral("selection.all"));
    // The header always speaks of the whole category.
    EXPECT_EQ(panel.selectionLine(),
              QStringLiteral("%1 of %2 selected")
                  .arg(ByteFormat::string(caches.selectedBytes()), ByteFormat::string(caches.bytes)));

    // One row toggled by a click on it; the others of the filter stay as they are.
    panel.resize(420, 700);
    panel.show();
    // Rows count within the filter, largest first: editor is row 0 and browser row 1. The click
    // goes to the viewport because that is where the row's rectangle is used as a position.
    vuzavo::testing::click(panel.list()->viewport(), panel.rowRect(1).center());
    EXPECT_TRUE(selected("Library/Caches/com.example.browser"));
    EXPECT_EQ(panel.visibleSelection(), SelectionState::some);
    // A partial selection is completed and not cleared. Clearing takes place when every visible
    // item is already selected, as in the first click of this test.
    panel.selectAllControl()->click(); // some: selects the visible ones
    EXPECT_TRUE(selected("Library/Caches/com.example.editor"));

    // A search that finds nothing shows the empty text and an empty mark that selects nothing.
    panel.setQuery(QStringLiteral("zzz"));
    EXPECT_TRUE(panel.showsEmpty());
    EXPECT_EQ(panel.visibleSelection(), SelectionState::none);
    // Unset until a request arrives with a set of ids. That keeps "nothing was asked" and "asked
    // without an id set" apart from "asked for an empty set", which is the expected outcome.
    std::optional<std::set<std::string>> asked;
    QObject::connect(&panel, &DetailPanel::itemsSelectionRequested,
                     [&](const std::string&, const std::optional<std::set<std::string>>& ids, bool on) {
                         asked = ids;
                         EXPECT_TRUE(on);
                     });
    // With no visible rows the selection is none, so the click asks to switch on, but for an empty
    // set of ids. The request must carry that set explicitly, since a missing one would not say
    // that nothing is meant.
    panel.selectAllControl()->click();
    ASSERT_TRUE(asked.has_value());
    EXPECT_TRUE(asked->empty());

    // Escape closes the panel through the model, also from inside the search field.
    for (QWidget* target : {static_cast<QWidget*>(&panel), static_cast<QWidget*>(panel.searchField()->lineEdit())}) {
        // Details are opened anew in each round because the Escape of the round before has closed
        // them. The second target checks that the line edit does not keep the key to itself.
        model.openDetails("caches");
        ASSERT_EQ(model.detailID(), std::optional<std::string>("caches"));
        vuzavo::testing::pressKey(target, Qt::Key_Escape);
        EXPECT_FALSE(model.detailID().has_value());
    }
}

// Counts painted rows after each kind of change. The steps build on one another: the selection
// left by one is the starting point of the next.
TEST_F(CleanupPanels, DetailListRepaintsOnlyTheRowsWhoseSelectionChanged) {
    ScannedHome stage;
    ASSERT_TRUE(stage.scan());
    ScanModel& model = *stage.model;
    DetailPanel panel(model, "caches");
    panel.resize(420, 700);
    panel.show();
    QCoreApplication::processEvents();
    auto* list = static_cast<DetailItemList*>(panel.list());
    ASSERT_EQ(list->rowCount(), 3);
    const ScanCategory& caches = *model.category("caches");
    // Forces a full paint first, so the count is known to be 3, then makes the change and lets the
    // pending paint run. The count belongs to the latest paint and is no running total, otherwise
    // the single-row cases would return 4.
    auto repainted = [&](const std::function<void()>& change) {
        list->viewport()->repaint();
        EXPECT_EQ(list->paintedRows(), 3);
        change();
        QCoreApplication::processEvents();
        return list->paintedRows();
    };

    // One item toggled through the model: its row only, also through a click with its fade.
    EXPECT_EQ(repainted([&] { model.toggleItem(caches.items[panel.visible()[1]].id, "caches"); }), 1);
    EXPECT_EQ(repainted([&] { vuzavo::testing::click(list->viewport(), panel.rowRect(2).center()); }), 1);
    // Select all: the rows that were not selected yet; none selected again: every row.
    EXPECT_EQ(repainted([&] { panel.selectAllControl()->click(); }), 2);
    // Now all three are selected, so the same control clears them and each row changes.
    EXPECT_EQ(repainted([&] { panel.selectAllControl()->click(); }), 3);
    // A search that shows other rows repaints the list.
    panel.setQuery(QStringLiteral("example"));
    QCoreApplication::processEvents();
    EXPECT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->paintedRows(), 2);
}

// The matching, bar and selection rules are static functions, checked here on plain items without
// a panel or a model.
TEST_F(CleanupPanels, DetailSearchMatchesTitleAndSubtitleAndBarsFollowTheFirstItem) {
    const std::vector<ScanItem> items = {makeItem("Alpha", 1000, true, std::string("~/x/deep/path")),
                                         makeItem("beta", 500, false, std::string("Über")),
                                         makeItem("Gamma", 0, false)};
    struct Case {
        const char* query;
        // Indexes into the item list, in its order, and not ids or copies of the items.
        std::vector<std::uint32_t> visible;
    };
    // Blank queries keep everything. "DEEP" is found through a subtitle, the umlaut matches in
    // both cases, and one character too many after "path" finds nothing. "a" fits all three
    // titles: Alpha, beta and Gamma.
    for (const Case& c : {Case{"", {0, 1, 2}}, Case{"   ", {0, 1, 2}}, Case{"alp", {0}}, Case{"DEEP", {0}},
                          Case{"über", {1}}, Case{"ÜBER", {1}}, Case{"x/deep/pathz", {}}, Case{"a", {0, 1, 2}}}) {
        EXPECT_EQ(DetailPanel::visibleItems(items, QString::fromUtf8(c.query)), c.visible) << c.query;
    }
    EXPECT_DOUBLE_EQ(DetailPanel::barFraction(500, 1000), 0.5);
    // A first item of zero bytes leaves nothing to scale by, so the bar is empty and the division
    // does not take place.
    EXPECT_DOUBLE_EQ(DetailPanel::barFraction(500, 0), 0.0);
    // The selection is judged over the given indexes alone. No index means none; index 0 alone
    // means all, although "beta" and "Gamma" are unselected; adding index 1 makes it some.
    EXPECT_EQ(DetailPanel::selection(items, {}), SelectionState::none);
    EXPECT_EQ(DetailPanel::selection(items, {0}), SelectionState::all);
    EXPECT_EQ(DetailPanel::selection(items, {0, 1}), SelectionState::some);
}

// Checks the confirmation against a real scan: row count, list height and warning first, then the
// keys, which change the model's phase and so have to come last.
TEST_F(CleanupPanels, ConfirmationWarnsAboutRunningToolsAndCleansAnyway) {
    ScannedHome stage;
    ASSERT_TRUE(stage.scan());
    ScanModel& model = *stage.model;
    QWidget host;
    host.resize(1180, 740);
    model.requestCleaning(); // derived data is selected, so the running tools are asked for
    ASSERT_TRUE(model.isConfirming());
    ConfirmPanel panel(model, &host);
    host.show();

    // Eight selected categories: seven rows in view, the list scrolls.
    EXPECT_EQ(panel.content().rows.size(), 8u);
    // Eight rows of 35 would need 280, but the height stops at seven rows, 245. Below the limit it
    // is simply the count times 35, as the next line shows with 3 * 35 = 105.
    EXPECT_EQ(panel.shownListHeight(), 7 * 35);
    EXPECT_EQ(ConfirmPanel::listHeight(3), 105);
    EXPECT_EQ(panel.runningWarning(),
              QStringLiteral("Quit these tools first, or they may recreate what is removed: Xcode"));
    EXPECT_TRUE(panel.permanentWarning().isEmpty()); // the trash is not preselected
    EXPECT_EQ(panel.cleanButton()->titleKey(), QStringLiteral("button.cleanAnyway"));
    // The row sits in a wrapper, and it is the wrapper that gets hidden or shown, so visibility is
    // asked of the parent.
    EXPECT_FALSE(panel.runningRow()->parentWidget()->isHidden());
    EXPECT_EQ(panel.warningSpacing(panel.runningRow()), 12);

    // Escape cancels; Return finds Clean, and Return there confirms.
    vuzavo::testing::pressKey(&panel, Qt::Key_Escape);
    EXPECT_FALSE(model.isConfirming());
    model.requestCleaning();
    vuzavo::testing::pressKey(&panel, Qt::Key_Return);
    // Return on the panel itself leaves the question open; cleaning starts only with a second
    // Return that reaches the button. One stray key press therefore deletes nothing.
    EXPECT_TRUE(model.isConfirming());
    vuzavo::testing::pressKey(panel.cleanButton(), Qt::Key_Return);
    EXPECT_EQ(model.phase(), ScanPhase::cleaning);
}

// Fills the panel by hand, without a model, to have both warnings at once and to see them
// disappear again when the content is replaced.
TEST_F(CleanupPanels, ConfirmationWarningsComeInOrderWithSortedTitles) {
    QWidget host;
    host.resize(1000, 800);
    ConfirmPanel panel(&host);
    // Ids and tools are given in an order that tells the two rules apart: the categories come out
    // sorted by title, "Simulators and Trash", while the tools keep their given order, "Xcode and
    // Simulator".
    panel.setContent({{{"trash", "trash.fill", true, 1, 10}, {"simulators", "iphone.gen3", true, 2, 20}},
                      30,
                      {"trash", "simulators"},
                      {"Xcode", "Simulator"}});
    EXPECT_EQ(panel.permanentWarning(),
              QStringLiteral("Deleted for good, not moved to the Trash: Simulators and Trash"));
    EXPECT_EQ(panel.runningWarning(),
              QStringLiteral("Quit these tools first, or they may recreate what is removed: Xcode and Simulator"));
    // The first warning keeps 12 above it and a second one 8. The running warning has 12 in the
    // test before, where it stands alone, so the spacing depends on what is shown and not on the
    // kind of row.
    EXPECT_EQ(panel.warningSpacing(panel.permanentRow()), 12);
    EXPECT_EQ(panel.warningSpacing(panel.runningRow()), 8);
    EXPECT_EQ(panel.shownListHeight(), 70);
    // The same panel is filled again with nothing permanent and no running tool. Both wrappers
    // must hide, and the button must fall back to its plain title.
    panel.setContent({{{"caches", "square.stack.3d.up.fill", false, 1, 10}}, 10, {}, {}});
    EXPECT_EQ(panel.cleanButton()->titleKey(), QStringLiteral("button.clean"));
    EXPECT_TRUE(panel.permanentRow()->parentWidget()->isHidden());
    EXPECT_TRUE(panel.runningRow()->parentWidget()->isHidden());
}

TEST_F(CleanupPanels, SidePanelWithNothingFoundOffersARescan) {
    // The home is left unfilled, so the scan finishes without finding anything.
    ScannedHome stage(false);
    SidePanel panel(*stage.model, nullptr, nullptr);
    EXPECT_EQ(panel.headline(), QStringLiteral("Ready to sweep"));
    EXPECT_TRUE(panel.showsReadyPreview());
    EXPECT_EQ(panel.mainButton().titleKey, QStringLiteral("button.scan"));
    panel.button()->click();
    EXPECT_EQ(stage.model->phase(), ScanPhase::scanning);
    // Busy right after the click, before any scheduled work has run, so the button reacts to the
    // change of phase and not to the first result.
    EXPECT_TRUE(panel.mainButton().busy);
    ASSERT_TRUE(stage.runUntilPhase(ScanPhase::done));

    EXPECT_EQ(panel.headline(), QStringLiteral("All clean"));
    EXPECT_EQ(panel.subline(), QStringLiteral("Nothing worth removing was found."));
    EXPECT_FALSE(panel.isSelectionBarVisible());
    EXPECT_EQ(panel.mainButton(), (SidePanel::MainButton{QStringLiteral("button.rescan"),
                                                         QStringLiteral("arrow.counterclockwise"), false, true}));
    panel.button()->click();
    // Rescan leads back to the ready phase and does not start scanning; that takes another click.
    EXPECT_EQ(stage.model->phase(), ScanPhase::ready);
}

// One panel is kept through the whole run, so each check also shows that the panel has let go of
// what it displayed in the phase before.
TEST_F(CleanupPanels, SidePanelFollowsAScanAndACleanThroughEveryPhase) {
    ScannedHome stage;
    ScanModel& model = *stage.model;
    SidePanel panel(model, nullptr, nullptr);
    // The list fades out at its edges only while it holds entries (an empty one is not drawn
    // through the fade's picture).
    const QGraphicsEffect* fade = panel.cardList()->viewport()->graphicsEffect();
    ASSERT_NE(fade, nullptr);
    EXPECT_FALSE(fade->isEnabled());
    model.startScan();
    // Stops in the middle of the scan, with at least two categories finished. The exact number is
    // left open, which is why the subline is built from the model's own counts.
    ASSERT_TRUE(stage.runUntil([&] { return model.finishedCount() >= 2; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(fade->isEnabled());
    EXPECT_EQ(panel.headline(), QStringLiteral("Looking for junk"));
    EXPECT_EQ(
        panel.subline(),
        QString(QStringLiteral("%1 of %2 categories measured")).arg(model.finishedCount()).arg(model.scanCount()));
    ASSERT_FALSE(panel.remainingCards().empty());
    EXPECT_FALSE(panel.card(panel.remainingCards().front())->isInteractive());
    EXPECT_FALSE(panel.card(panel.remainingCards().front())->isSettled());
    ASSERT_TRUE(stage.runUntilPhase(ScanPhase::done));

    EXPECT_EQ(panel.headline(), ByteFormat::string(model.selectedTotal()) + QStringLiteral(" to clean"));
    // The fixture fills ten categories. Hugging Face and the Trash are not preselected, which
    // leaves eight.
    EXPECT_EQ(panel.subline(), QStringLiteral("8 of 10 categories selected"));
    EXPECT_TRUE(panel.isSelectionBarVisible());
    // Sections in order, each header before its cards, cards by size within the model's order.
    const std::vector<std::string> entries = panel.listEntries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front(), "section.system");
    // Position of a key in the list. A key that is absent gives the length of the list, which is
    // larger than any real position.
    auto at = [&](const std::string& key) { return std::find(entries.begin(), entries.end(), key) - entries.begin(); };
    EXPECT_LT(at("section.system"), at("caches"));
    EXPECT_LT(at("caches"), at("section.developer"));
    EXPECT_LT(at("derivedData"), at("section.ai"));
    EXPECT_LT(at("section.mailTrash"), at("trash"));

    // A card click goes to the model; nothing selected disables the clean button.
    panel.card("huggingface")->setGeometry(0, 0, 376, 48);
    vuzavo::testing::click(panel.card("huggingface"), QPoint(150, 20));
    // The item was unselected after the scan, so one click on the card turns it on. That makes
    // nine of ten, hence the partial state on the next line.
    EXPECT_TRUE(model.category("huggingface")->items.front().selected);
    EXPECT_EQ(panel.selectAllControl()->state(), SelectionState::some); // the trash is not preselected
    // Three clicks in this block run through the cycle: some becomes all, all becomes none, none
    // becomes all. The last one matters later, since the clean then takes in the Trash and Hugging
    // Face too.
    panel.selectAllControl()->click();
    EXPECT_EQ(panel.selectAllControl()->state(), SelectionState::all);
    panel.selectAllControl()->click();
    EXPECT_EQ(panel.headline(), QStringLiteral("Nothing selected"));
    EXPECT_FALSE(panel.mainButton().enabled);
    panel.selectAllControl()->click();
    EXPECT_TRUE(panel.mainButton().enabled);

    panel.button()->click();
    ASSERT_TRUE(model.isConfirming());
    model.confirmCleaning();
    EXPECT_EQ(panel.headline(), QStringLiteral("Cleaning up"));
    EXPECT_FALSE(panel.isSelectionBarVisible());
    EXPECT_FALSE(panel.card("caches")->isInteractive());
    // During the clean the cards are locked against clicks but stay settled, unlike during the
    // scan, where an unfinished card is neither interactive nor settled.
    EXPECT_TRUE(panel.card("caches")->isSettled());
    ASSERT_TRUE(stage.runUntilPhase(ScanPhase::clean));

    // Everything was cleaned.
    EXPECT_EQ(panel.headline(), QStringLiteral("Done"));
    // Caches went into the Trash as the Trash's old items were deleted: it was not emptied, and
    // the two figures stand apart.
    EXPECT_EQ(panel.subline().toStdString(), "1.5 MB moved to the Trash, 61 KB deleted for good.");
    EXPECT_EQ(panel.mainButton().titleKey, QStringLiteral("button.rescan"));
    // The Trash is measured again: its only card shows what it holds now, the caches.
    ASSERT_TRUE(
        stage.runUntil([&] { return model.category("trash")->state == ScanCategory::State::finished; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.remainingCards(), std::vector<std::string>{"trash"});
    EXPECT_FALSE(panel.showsCleanSummary()) << "beside a card the summary is the compact one";
    // The old Trash items are gone and the cleaned ones have moved in, so the new measurement
    // equals what this run moved there.
    EXPECT_EQ(model.category("trash")->bytes, model.trashedTotal());
    // Measuring the Trash again must not alter the result line. The figures fit sizes in blocks of
    // 4,096 bytes: the 60,000-byte Trash file takes 15 blocks, 61,440 bytes, and the other files
    // come to 1,470,464.
    EXPECT_EQ(panel.subline().toStdString(), "1.5 MB moved to the Trash, 61 KB deleted for good.");
}

// Runs one full clean per case and compares the texts before, during and after it. What is
// selected in the two categories decides every text, since one of them moves its items to the
// Trash and the other deletes for good.
TEST_F(CleanupPanels, ConfirmationResultAndSwirlSayWhatTheRunDid) {
    struct Case {
        const char* name;
        std::set<std::string> caches; // selected items of a category that goes to the Trash
        std::set<std::string> trash;  // selected items of the Trash, deleted for good
        const char* message;
        const char* note;
        const char* cleaning;
        const char* clean;
        const char* caption; // of the swirl after the clean
        // Zero goes with the "clean" caption, when nothing found is left over. With both kinds
        // removed and something left, it counts the deleted bytes alone: 3000 in the last case,
        // without the 5000 that were moved.
        std::int64_t shown;  // its bytes: what went to the Trash, or what was freed for good
        // The Trash starts with 5000, loses what is deleted and gains what is moved in. In the
        // last case that is 5000 - 3000 + 5000 = 7000; in the first, 5000 + 6000 = 11000.
        std::int64_t inTrash; // what the Trash's row shows after the clean
    };
    const Case cases[] = {
        {"to the Trash",
         {"a", "b"},
         {},
         "The selected items are moved to the Trash, where you can still restore them.",
         "Removed items go to the Trash and can be put back.",
         "Moving the selected items to the Trash.",
         "The selected items are in the Trash.",
         "readout.trashed",
         6000,
         11000},
        {"the whole Trash",
         {},
         {"old", "older"},
         "The selected items are deleted for good; they cannot be restored.",
         "Nothing of this selection goes to the Trash.",
         "Deleting the selected items for good.",
         "The selected items are removed; the Trash was emptied for good.",
         "readout.freed",
         5000,
         0},
        {"part of the Trash",
         {},
         {"old"},
         "The selected items are deleted for good; they cannot be restored.",
         "Nothing of this selection goes to the Trash.",
         "Deleting the selected items for good.",
         "The selected items are deleted for good.",
         "readout.freed",
         3000,
         2000},
        {"both, everything found",
         {"a", "b"},
         {"old", "older"},
         "Items marked with a flame are deleted for good; the rest are moved to the Trash, where you can still "
         "restore them.",
         "Only what goes to the Trash can be put back.",
         "Moving the selected items to the Trash and deleting the rest for good.",
         "6 KB moved to the Trash, 5 KB deleted for good.",
         "readout.clean",
         0,
         6000},
        {"both, some left",
         {"a"},
         {"old"},
         "Items marked with a flame are deleted for good; the rest are moved to the Trash, where you can still "
         "restore them.",
         "Only what goes to the Trash can be put back.",
         "Moving the selected items to the Trash and deleting the rest for good.",
         "5 KB moved to the Trash, 3 KB deleted for good.",
         "readout.freed",
         3000,
         7000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new stage, disk and model for each case, because a clean changes what the Trash holds.
        ScanStage stage;
        stage.disk.add("caches", {item("a", 5000), item("b", 1000)});
        stage.disk.add("trash", {item("old", 3000), item("older", 2000)});
        ScanModel& model = stage.make(stage.fakeEnvironment());
        SidePanel side(model, nullptr, nullptr);
        model.startScan();
        ASSERT_TRUE(stage.runUntilPhase(ScanPhase::done));
        // Clears the preselection first, so exactly the items named by the case are selected. The
        // model is then addressed only for sets that hold something.
        model.setAll(false);
        if (!c.caches.empty()) model.setItems("caches", c.caches, true);
        if (!c.trash.empty()) model.setItems("trash", c.trash, true);

        QWidget host;
        host.resize(1000, 800);
        model.requestCleaning();
        // Built after cleaning has been requested, so it opens on the selection being confirmed.
        // The side panel exists since before the scan and has to keep up through changes alone.
        ConfirmPanel confirm(model, &host);
        EXPECT_EQ(vuzavo::text(confirm.header()->messageKey()), QString::fromUtf8(c.message));
        EXPECT_EQ(vuzavo::text(confirm.notice()->textKey()), QString::fromUtf8(c.note));
        model.confirmCleaning();
        // Read directly after confirming and before any scheduled work runs, while the model is
        // still cleaning.
        EXPECT_EQ(side.subline(), QString::fromUtf8(c.cleaning));
        ASSERT_TRUE(stage.runUntilPhase(ScanPhase::clean));
        EXPECT_EQ(side.subline().toStdString(), c.clean);

        // "All clean" only when nothing found is left; otherwise the swirl splits what the run
        // removed as the summary does.
        EXPECT_EQ(DaziruStage::shownCaption(model), QString::fromUtf8(c.caption));
        EXPECT_EQ(DaziruStage::shownBytes(model), c.shown);
        // Also holds where the swirl shows 0 bytes: the total of the run is kept even when its
        // caption speaks of a clean disk.
        EXPECT_GT(model.freedTotal(), 0);
        ASSERT_TRUE(stage.runUntil([&] {
            const ScanCategory* trash = model.category("trash");
            return trash && trash->state == ScanCategory::State::finished;
        }));
        EXPECT_EQ(model.category("trash")->bytes, c.inTrash);
        // By now the Trash has been measured again and may hold new items. They must not count as
        // something left over, or the "clean" caption would change a moment after it appeared.
        EXPECT_EQ(DaziruStage::shownCaption(model), QString::fromUtf8(c.caption)) << "the Trash's new items stay apart";
    }
}

TEST_F(CleanupPanels, SidePanelAfterACleanWithFailuresListsThemUnderTheCompactSummary) {
    ScanStage stage;
    stage.disk.add("caches", {item("big", 5000), item("small", 1000)});
    stage.disk.add("huggingface", {item("model", 9000)});
    ScanServices environment = stage.fakeEnvironment();
    // Replaces the clean step with fixed outcomes: one item removed with 5000 bytes, one refused
    // for lack of permission with none. The replacement has to be in place before the model is
    // made from this environment.
    environment.clean = [](const std::vector<ScanCategory>&) {
        return std::vector<CleanOutcome>{{"caches", "big", "big", 5000, std::nullopt},
                                         {"caches", "small", "small", 0, CleanFailure::permission}};
    };
    ScanModel& model = stage.make(environment);
    SidePanel panel(model, nullptr, nullptr);
    model.startScan();
    ASSERT_TRUE(stage.runUntilPhase(ScanPhase::done));
    model.requestCleaning();
    model.confirmCleaning();
    ASSERT_TRUE(stage.runUntilPhase(ScanPhase::clean));

    EXPECT_EQ(panel.subline(), QStringLiteral("1 item could not be removed"));
    EXPECT_FALSE(panel.showsCleanSummary());
    const std::vector<std::string> entries = panel.listEntries();
    // Stops the test if the list is too short, because the next check takes the first two entries
    // by iterator.
    ASSERT_GE(entries.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(entries.begin(), entries.begin() + 2),
              (std::vector<std::string>{"summary", "failures"}));
    // Hugging Face was found but is not preselected, so it was not part of the clean and its card
    // remains.
    EXPECT_NE(std::find(entries.begin(), entries.end(), "huggingface"), entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), "caches"), entries.end()); // the failed item stays
}

// A side panel filling a shown host, so the list animates as on screen.
static SidePanel* shownPanel(ScanModel& model, QWidget& host) {
    host.resize(SidePanel::panelWidth, 740);
    // The host owns the panel, which refers to the model. Callers declare the host after the
    // stage, so the host and its panel are destroyed while the model still exists.
    auto* panel = new SidePanel(model, nullptr, nullptr, nullptr, &host);
    panel->setGeometry(host.rect());
    host.show();
    return panel;
}

// Partial counts arrive faster than frames are drawn; the header of the section whose first
// card is being measured shows a real total all along, never "0 bytes".
TEST_F(CleanupPanels, SectionHeaderShowsTheTotalSoFarWhileItsFirstCategoryIsMeasured) {
    ScanStage stage;
    stage.disk.add("caches", {item("big", 5'000'000)});
    ScanServices environment = stage.fakeEnvironment();
    // Stands in for the measuring step: it reports progress and then holds its result back, which
    // freezes the category halfway. The stage is captured by reference and has to outlive the
    // worker.
    environment.measure = [&stage](const ScanCategory& category, const CategoryScanner::Progress& progress,
                                   std::stop_token) -> std::optional<MeasureResult> {
        auto found = stage.disk.results.find(category.id);
        // Categories that the fake disk does not know return no result and do not reach the gate,
        // so "caches" is the one that waits.
        if (found == stage.disk.results.end()) return std::nullopt;
        std::optional<MeasureResult> result = found->second;
        // Twenty reports in a row, from 100,000 up to 2,000,000, with no pause for a frame to be
        // drawn between them.
        for (std::int64_t bytes = 100'000; bytes <= 2'000'000; bytes += 100'000) progress(bytes);
        stage.gate.wait();
        return result;
    };
    ScanModel& model = stage.make(environment);
    QWidget host;
    SidePanel* panel = shownPanel(model, host);
    model.startScan();
    ASSERT_TRUE(stage.gate.awaitReached());
    // The gate shows that the worker has sent its reports; the model sees them only once the
    // scheduler has run them. Both waits are needed before the partial figure can be relied on.
    ASSERT_TRUE(stage.scheduler.drainUntil([&] { return model.category("caches")->bytes == 2'000'000; }));
    ASSERT_EQ(model.category("caches")->state, ScanCategory::State::running);

    SectionHeader* system = nullptr;
    for (SectionHeader* header : panel->findChildren<SectionHeader*>()) {
        if (header->section() == QStringLiteral("system")) system = header;
    }
    ASSERT_NE(system, nullptr);
    // The header's value must be exactly the partial count. Of the text it draws, only a
    // non-empty, non-zero figure is asked, since what is drawn may trail behind the value.
    EXPECT_EQ(system->bytes(), 2'000'000);
    const QString shown = system->shownBytesText();
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_NE(shown, QStringLiteral("0 bytes"));
    // The worker is done before the stage and its fake disk go.
    stage.gate.open();
    EXPECT_TRUE(stage.runUntilPhase(ScanPhase::done));
}

// An empty category dissolves only when the clean ends, at the moment the large summary comes:
// no card may show through it.
TEST_F(CleanupPanels, NoCardShowsThroughTheCleanSummary) {
    ScanStage stage;
    stage.disk.add("caches", {item("big", 5'000'000)});
    // Found nothing but still scanned, so its card is on screen after the scan and has no items
    // that a clean could remove.
    stage.disk.add("logs", {});
    ScanModel& model = stage.makeFake();
    QWidget host;
    SidePanel* panel = shownPanel(model, host);
    model.startScan();
    ASSERT_TRUE(stage.runUntilPhase(ScanPhase::done));
    ASSERT_TRUE(panel->card("logs") && panel->card("logs")->isVisible());
    model.requestCleaning();
    model.confirmCleaning();
    ASSERT_TRUE(stage.runUntilPhase(ScanPhase::clean));

    ASSERT_TRUE(panel->showsCleanSummary());
    for (const char* id : {"caches", "logs"}) {
        const CategoryCard* card = panel->card(id);
        // Either way of leaving is accepted: the card may be destroyed or merely hidden when the
        // summary appears.
        EXPECT_TRUE(!card || !card->isVisible()) << id;
    }
    // A rescan brings the list back.
    model.reset();
    model.startScan();
    ASSERT_TRUE(stage.runUntilPhase(ScanPhase::done));
    EXPECT_FALSE(panel->showsCleanSummary());
    // The card is looked up again because an earlier pointer need not refer to a card that still
    // exists after the clean.
    ASSERT_TRUE(panel->card("logs"));
    EXPECT_TRUE(panel->card("logs")->isVisible());
}

// The scroll waits for a delay after the scan, so time is moved by hand and the offset read before
// and after it.
TEST_F(CleanupPanels, ScrollHookBringsTheNamedCardToTheBottomEdge) {
    ScannedHome stage(true, true);
    // Puts main-thread timing under the stage's scheduler, so the delay passes when the test
    // advances the clock and not in real time.
    MainSchedulerOverride clock(stage.scheduler);
    CardFramesKey frames;
    QWidget root;
    root.resize(420, 520);
    frames.setRoot(&root);
    auto* panel = new SidePanel(*stage.model, nullptr, nullptr, &frames, &root);
    // The target is named by id before the scan has run, so the panel has to keep it until the
    // card can be scrolled to.
    panel->setScrollTarget("trash");
    panel->setGeometry(0, 0, 420, 520);
    root.show();
    ASSERT_TRUE(stage.scan());
    QCoreApplication::processEvents();
    stage.scheduler.advance(0.8);
    // Nothing has moved after 0.8 seconds. With the 0.2 added next, one second in all, the list
    // must have arrived at its target.
    EXPECT_EQ(panel->scrollOffset(), 0);
    stage.scheduler.advance(0.2);
    const QScrollArea* list = panel->cardList();
    const QRect card = panel->card("trash")->geometry();
    EXPECT_GT(panel->scrollOffset(), 0);
    // QRect::bottom() is the last row inside the rectangle, top + height - 1, so 1 is added to get
    // the edge. Less the scroll offset, that edge has to meet the bottom of the viewport.
    EXPECT_EQ(card.bottom() + 1 - panel->scrollOffset(), list->viewport()->height());
    // The list and the cards report their frames in root coordinates.
    ASSERT_EQ(frames.frames().count(CardFramesKey::listKey), 1u);
    // The same alignment in root coordinates. These are QRectF values, whose bottom is top +
    // height, so no 1 is added here.
    EXPECT_EQ(frames.frames().at("trash").bottom(), frames.frames().at(CardFramesKey::listKey).bottom());
}

TEST_F(CleanupPanels, ReadyPreviewAndSummariesShowTheCatalogueAndZeroAsANumber) {
    EXPECT_EQ(ReadyPreview::sections(), (QStringList{"system", "developer", "ai", "mailTrash", "downloads"}));
    {
        // The strips depend on the kind of home in force. Each home lives in its own block, so the
        // first is gone before the second is set up.
        vuzavo::test::FixtureHome home;
        const QStringList developer = ReadyPreview::strip(QStringLiteral("developer"));
        ASSERT_EQ(developer.size(), 9);
        EXPECT_EQ(developer.front(), QStringLiteral("iphone.gen3")); // simulators
        EXPECT_EQ(developer.back(), QStringLiteral("cube.fill"));    // npm
        EXPECT_EQ(ReadyPreview::strip(QStringLiteral("ai")).size(), 3);
    }
    {
        // A Linux home is promised nothing it cannot hold: no simulators, Xcode, backups or Mail.
        vuzavo::test::LiveHome home;
        EXPECT_EQ(ReadyPreview::strip(QStringLiteral("developer")),
                  (QStringList{"shippingbox.fill", "bird.fill", "cube.fill", "leaf.fill",
                               "chevron.left.forwardslash.chevron.right", "mug.fill"}));
        EXPECT_EQ(ReadyPreview::strip(QStringLiteral("system")),
                  (QStringList{"square.stack.3d.up.fill", "doc.text.fill"}));
        EXPECT_EQ(ReadyPreview::strip(QStringLiteral("mailTrash")), QStringList{"trash.fill"});
    }
    // Zero bytes must still read as a figure. Both forms of the summary are checked, the large one
    // and the compact one.
    EXPECT_EQ(CleanSummary(0).freedText(), QStringLiteral("0 bytes"));
    EXPECT_EQ(CompactSummary(0).freedText(), QStringLiteral("0 bytes"));
    CleanSummary summary(1234);
    // The scale is read before the summary is shown, so 0.94 is where the disc starts. The glow is
    // expected as soon as show() returns, with no event loop run in between.
    EXPECT_DOUBLE_EQ(summary.discScale(), 0.94);
    summary.show();
    EXPECT_TRUE(summary.isGlowing());
}
