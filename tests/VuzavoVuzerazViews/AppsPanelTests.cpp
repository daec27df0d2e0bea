// The Applications panels over a real model on a fixture home: orphan cards, the batch bar, the
// detail panel in its states, and the reveal button of a leftover row.
#include "AppsReview.h"
#include "AppsViewFixtures.h"
#include "QtApp.h"
#include "VuzavoVuzeraz/Applications/AppFormat.h"
#include "VuzavoVuzeraz/Applications/Views/AppDetail.h"
#include "VuzavoVuzeraz/Applications/Views/AppsHero.h"
#include "VuzavoVuzeraz/Applications/Views/AppsSidePanel.h"
#include "VuzavoVuzeraz/Applications/Views/BatchBar.h"
#include "VuzavoVuzeraz/Applications/Views/LeftoverList.h"
#include "VuzavoVuzeraz/Applications/Views/LeftoverRow.h"
#include "VuzavoVuzeraz/Applications/Views/OrphansList.h"
#include "VuzavoVuzeraz/Applications/Views/OrphansSummary.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"

#include <QLocale>

#include <algorithm>

#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::test;
using daziru::uninstall::Leftover;
using daziru::uninstall::LeftoverKind;
using daziru::uninstall::OrphanGroup;

namespace {

// Builds an item by hand with no file behind it, for the checks that call the views' static
// helpers directly. Only url, kind and size are set; a test that needs an owner or a confidence
// fills it in on the returned value.
Leftover leftoverItem(const std::string& url, std::int64_t size) {
    Leftover leftover;
    leftover.url = url;
    leftover.kind = LeftoverKind::cache;
    leftover.sizeOnDisk = size;
    return leftover;
}

// Scribe's leftovers: an exact, a strong and a weak match.
void writeScribe(AppsRig& rig) {
    rig.app("Scribe", "com.maker.editor", 40'000'000);
    // The preferences file is named by the bundle identifier itself, the group container wraps
    // that identifier in a prefix and a suffix, and the log folder bears only the application's
    // name. Tests that use this set count on three items.
    rig.home.writeFile("Library/Preferences/com.maker.editor.plist", "prefs");
    rig.home.writeFile("Library/Group Containers/group.com.maker.editor.sync/x", "sync");
    rig.home.writeFile("Library/Logs/Scribe/x.log", "log");
}

} // namespace

TEST(AppsPanels, OrphanCardStateFollowsItsSelectedItems) {
    const OrphanGroup group{"com.gone.tool",
                            {leftoverItem("/h/a", 1), leftoverItem("/h/b", 2), leftoverItem("/h/c", 3)}};
    // A selection is shared by all groups, so urls outside this one must not count: one foreign
    // url still gives none. With three items, one or two chosen give some, and only all three give
    // all.
    const struct {
        std::set<std::string> selection;
        SelectionState state;
    } cases[] = {
        {{}, SelectionState::none},
        {{"/h/elsewhere"}, SelectionState::none},
        {{"/h/b"}, SelectionState::some},
        {{"/h/a", "/h/c"}, SelectionState::some},
        {{"/h/a", "/h/b", "/h/c"}, SelectionState::all},
    };
    for (const auto& c : cases) EXPECT_EQ(OrphansList::state(group, c.selection), c.state);
    // With no items, "chosen equals total" would hold as 0 == 0 and read as all; an empty group
    // has to read as none whatever the selection holds.
    EXPECT_EQ(OrphansList::state(OrphanGroup{"com.empty", {}}, {"/h/a"}), SelectionState::none);
}

TEST(AppsPanels, OrphanItemsAreListedLargestFirstKeepingTheGroupOrderOnTies) {
    const OrphanGroup group{"g",
                            {leftoverItem("/a", 5), leftoverItem("/b", 9), leftoverItem("/c", 5), leftoverItem("/d", 0),
                             leftoverItem("/e", 9)}};
    // The result holds indexes into group.items, not the items. Sizes 5, 9, 5, 0, 9 give the two
    // nines first (1, 4), then the fives (0, 2), then the zero (3); equal sizes keep their rising
    // index, so the sort has to be stable.
    EXPECT_EQ(OrphansList::orderedItems(group), (std::vector<std::size_t>{1, 4, 0, 2, 3}));
}

TEST(AppsPanels, OrphanListShowsProgressThenCardsAndTogglesByMarkAndRow) {
    AppsRig rig;
    rig.app("Scribe", "com.maker.editor", 1);
    // No installed application here has the identifier com.gone.big, so its cache folder and its
    // preferences file come back as one orphan group of two items, the cache being much the
    // larger.
    rig.home.writeFile("Library/Caches/com.gone.big/x", std::string(30'000, 'b'));
    rig.home.writeFile("Library/Preferences/com.gone.big.plist", "p");
    auto model = rig.make();
    OrphansList list(*model);
    list.resize(700, 500);
    // A reveal does nothing here, so a click in this test has no effect outside the list.
    list.setRevealer([](const std::string&) {});
    EXPECT_EQ(list.shows(), OrphansList::Shows::progress);
    model->show(AppsMode::orphans);
    // Switching the mode does not bring a result by itself: until the scheduler is drained the
    // list has to go on showing progress, not an empty set of cards.
    EXPECT_EQ(list.shows(), OrphansList::Shows::progress);
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->orphans().has_value() && !model->isSearchingOrphans(); }));
    ASSERT_EQ(list.shows(), OrphansList::Shows::cards);
    // A copy, so the comparisons below keep the same items in the same order whatever the model
    // does on a toggle.
    const OrphanGroup group = model->orphans()->front();
    ASSERT_EQ(group.items.size(), 2u);

    list.show();
    vuzavo::testing::click(list.viewport(), list.markRect(0).center().toPoint());
    EXPECT_EQ(OrphansList::state(group, model->orphanSelection()), SelectionState::all);
    // The mark acts on the whole group and a row on one item: after the mark both items are
    // chosen, and the row click takes one out, which turns all into some.
    vuzavo::testing::click(list.viewport(), list.rowRect(0, 0).center().toPoint());
    EXPECT_EQ(OrphansList::state(group, model->orphanSelection()), SelectionState::some);
    // The first row is the larger item.
    EXPECT_EQ(model->orphanSelection().count(group.items[OrphansList::orderedItems(group)[0]].url), 0u);
}

TEST(AppsPanels, BatchBarCountsEveryCheckedAppAndShowsFiveIcons) {
    AppsRig rig;
    const char* names[] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"};
    for (int i = 0; i < 6; ++i) rig.app(names[i], std::string("com.test.") + names[i], 1'000'000 * (i + 1));
    // Keeps Foxtrot's size unknown, as the assertion below confirms. It is set before make(),
    // because the applications are already listed with their sizes when the test reads them from
    // the new model.
    rig.waiting = "Foxtrot.app";
    auto model = rig.make();
    for (const char* name : names) model->toggleChecked(AppsRig::named(*model, name));
    ASSERT_EQ(model->checked().size(), 6u);
    ASSERT_FALSE(AppsRig::named(*model, "Foxtrot").sizeOnDisk.has_value());

    BatchBar bar(*model);
    bar.resize(700, BatchBar::barHeight);
    // The icons stop at five, while the button's text and the pending removal go by all six
    // checked applications.
    EXPECT_EQ(bar.iconCount(), 5);
    EXPECT_EQ(bar.total(), 15'000'000); // 1 + 2 + 3 + 4 + 5 MB; the unmeasured one adds nothing
    EXPECT_EQ(bar.uninstallButton()->text(), text(QStringLiteral("apps.uninstallMany"), {QLocale().toString(6)}));

    vuzavo::testing::click(bar.uninstallButton(), bar.uninstallButton()->rect().center());
    // The removal is awaited through the scheduler after the click. The application without a
    // known size has to be in it too, although it added nothing to the total.
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->pending().has_value(); }));
    EXPECT_EQ(model->pending()->size(), 6u);
}

TEST(AppsPanels, DetailShowsSearchingThenTheListWithResetOffAndTheBundleTotal) {
    AppsRig rig;
    writeScribe(rig);
    rig.app("Blank", "com.maker.blank", 7'000'000);
    auto model = rig.make();
    const auto& scribe = AppsRig::named(*model, "Scribe");

    model->focus(scribe);
    // Made after the focus but before the scheduler is drained, so the panel meets an application
    // with no leftovers entry yet. Draining first would skip the searching state.
    AppDetail detail(*model, scribe);
    EXPECT_EQ(detail.shows(), AppDetail::Shows::searching);
    // No count is given while the answer is unknown; "0 items" is kept for a finished search that
    // found nothing, as the Blank application shows below.
    EXPECT_TRUE(detail.countText().isEmpty());
    // The presence of a key for the application's url marks the end of its search. The list under
    // that key may be empty, so its size would not do as the sign.
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->leftovers().count(scribe.url) > 0; }));
    EXPECT_EQ(detail.shows(), AppDetail::Shows::list);
    EXPECT_EQ(detail.countText(), countText(QStringLiteral("items.count"), 3));
    // Strong and exact matches start selected; clear them to see the bundle alone.
    for (const auto& leftover : model->selectedLeftovers(scribe)) model->toggle(leftover, scribe);
    // With no leftover chosen there is nothing to reset, but the bundle itself can still go: the
    // uninstall button stays on and the total is the bundle's 40,000,000 bytes alone.
    EXPECT_FALSE(detail.resetButton()->isEnabled());
    EXPECT_TRUE(detail.uninstallButton()->isActionEnabled());
    EXPECT_EQ(detail.removalTotal(), 40'000'000);
    const Leftover first = model->leftovers().at(scribe.url).front();
    model->toggle(first, scribe);
    EXPECT_TRUE(detail.resetButton()->isEnabled());
    // Each chosen leftover adds its own size on disk to the bundle's. The item is taken from the
    // model's list, so the sum holds whichever of the three comes first.
    EXPECT_EQ(detail.removalTotal(), 40'000'000 + first.sizeOnDisk);

    const auto& blank = AppsRig::named(*model, "Blank");
    model->focus(blank);
    AppDetail empty(*model, blank);
    // Blank has no files in the home beyond its bundle, so its search ends with an entry that
    // holds no items, and the panel moves from searching to empty.
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->leftovers().count(blank.url) > 0; }));
    EXPECT_EQ(empty.shows(), AppDetail::Shows::empty);
    EXPECT_EQ(empty.countText(), countText(QStringLiteral("items.count"), 0));
    EXPECT_FALSE(empty.resetButton()->isEnabled());
    EXPECT_EQ(empty.removalTotal(), 7'000'000);
}

TEST(AppsPanels, ProtectedAppShowsOnlyItsHeaderAndTheNote) {
    AppsRig rig;
    rig.systemApp("Calculator", "com.apple.calculator");
    auto model = rig.make();
    const auto& calculator = AppsRig::named(*model, "Calculator");
    model->focus(calculator);
    AppsSidePanel panel(*model);
    ASSERT_EQ(panel.shows(), AppsSidePanel::Shows::detail);
    // The side panel's content is a plain widget whose type depends on the state, so the cast also
    // proves that the detail was really put there.
    auto* detail = qobject_cast<AppDetail*>(panel.content());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->shows(), AppDetail::Shows::protectedNote);
    // For a protected application these parts are null rather than disabled or hidden, so code
    // that asks for them has to check first.
    EXPECT_EQ(detail->uninstallButton(), nullptr);
    EXPECT_EQ(detail->resetButton(), nullptr);
    EXPECT_EQ(detail->list(), nullptr);
    EXPECT_EQ(model->leftovers().count(calculator.url), 0u);

    // Orphans mode wins over the focus; leaving it brings the detail back.
    model->show(AppsMode::orphans);
    EXPECT_EQ(panel.shows(), AppsSidePanel::Shows::orphansSummary);
    model->show(AppsMode::apps);
    EXPECT_EQ(panel.shows(), AppsSidePanel::Shows::detail);
    // The panel falls back in order: the orphans summary in orphans mode, else the detail of the
    // focused application, else the hero once nothing is focused.
    model->closeDetail();
    EXPECT_EQ(panel.shows(), AppsSidePanel::Shows::hero);
}

TEST(AppsPanels, RevealButtonRevealsWithoutTogglingTheRow) {
    AppsRig rig;
    writeScribe(rig);
    auto model = rig.make();
    const auto& scribe = AppsRig::named(*model, "Scribe");
    model->focus(scribe);
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->leftovers().count(scribe.url) > 0; }));
    AppDetail detail(*model, scribe);
    std::vector<std::string> revealed;
    // Collects the paths in place of revealing them, so the test can tell one reveal from none or
    // two.
    detail.setRevealer([&](const std::string& path) { revealed.push_back(path); });
    detail.resize(400, 700);
    detail.show();
    LeftoverList* list = detail.list();
    // Not every line of the list carries a leftover, so the first one that does is looked up. Its
    // item is an index into the model's leftovers for this application.
    const auto row = std::find_if(list->lines().begin(), list->lines().end(),
                                  [](const auto& line) { return line.item.has_value(); });
    ASSERT_NE(row, list->lines().end());
    const Leftover leftover = model->leftovers().at(scribe.url)[*row->item];
    // Read rather than assumed, since some matches start chosen; the checks below compare with
    // this value and hold either way.
    const bool before = model->isSelected(leftover, scribe);

    const QRectF rect = list->lineRect(*row);
    // The button lies inside the row's own rectangle, so this click is one the row could also take
    // as a toggle.
    vuzavo::testing::click(list->viewport(), LeftoverRow::revealRect(rect).center().toPoint());
    EXPECT_EQ(revealed, std::vector<std::string>{leftover.url});
    EXPECT_EQ(model->isSelected(leftover, scribe), before);

    // The same row, 60 pixels in from its left edge and away from the button: now the choice flips
    // and no second path is recorded.
    vuzavo::testing::click(list->viewport(), QPoint(int(rect.left() + 60), int(rect.center().y())));
    EXPECT_EQ(model->isSelected(leftover, scribe), !before);
    EXPECT_EQ(revealed.size(), 1u);
}

TEST(AppsPanels, LastUsedReadsAsTimeAgoAndAFutureDateAsNow) {
    // A default-made QLocale takes the current default, which is kept here and put back at the
    // end. The default belongs to the whole process, so leaving it changed would reach later
    // tests; the expected words below are English.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    using namespace std::chrono;
    const auto now = system_clock::now();
    const struct {
        // How far before now the date lies; a negative value puts it in the future, so hours(-1)
        // is a date one hour ahead.
        system_clock::duration ago;
        const char* text;
    } cases[] = {
        {hours(-1), "now"},
        {seconds(0), "now"},
        {seconds(30), "30 seconds ago"},
        {minutes(5), "5 minutes ago"},
        {hours(2), "2 hours ago"},
        {hours(24 * 3), "3 days ago"},
        {hours(24 * 15), "2 weeks ago"},
        {hours(24 * 400), "1 year ago"},
    };
    // The same now is handed to both sides, so the result does not depend on how long the test
    // runs. Units are cut to whole ones: 15 days read as 2 weeks, 400 days as 1 year.
    for (const auto& c : cases) EXPECT_EQ(AppFormat::lastUsed(now - c.ago, now).toStdString(), c.text);
    // An unknown size shows an ellipsis, while zero is a known size and is written as one; the two
    // must stay apart.
    EXPECT_EQ(AppFormat::size(std::nullopt), QStringLiteral("\u2026"));
    EXPECT_EQ(AppFormat::size(0), ByteFormat::string(0));
    QLocale::setDefault(previous);
}

TEST(AppsPanels, ALeftoverAnotherCopyStillUsesSaysWhoseItIs) {
    AppsRig rig;
    Leftover item = leftoverItem(rig.home.str() + "/Library/Caches/Editor", 100);
    EXPECT_TRUE(LeftoverRow::usedByText(item).isEmpty());
    item.usedBy = rig.home.str() + "/Applications/Editor-2.1-x86_64.AppImage";
    // Only the start and the end are compared, because the part between them comes from the
    // temporary home and differs from run to run.
    EXPECT_TRUE(LeftoverRow::usedByText(item).startsWith(QStringLiteral("Still used by the app at ")));
    EXPECT_TRUE(LeftoverRow::usedByText(item).endsWith(QStringLiteral("Applications/Editor-2.1-x86_64.AppImage")));
    EXPECT_TRUE(LeftoverRow::toolTip(item).contains(LeftoverRow::usedByText(item)));
    // Even an exact match, which would otherwise start chosen, must not be preselected while
    // another copy uses it.
    item.confidence = daziru::uninstall::MatchConfidence::exact;
    EXPECT_FALSE(item.isPreselected());
}

// The side panel's note speaks of what is chosen: nothing while nothing is, the Trash's note for
// applications and orphans that go there.
TEST(AppsPanels, TheTrashNoteShowsOnlyWhileSomethingIsChosen) {
    AppsRig rig;
    writeScribe(rig);
    rig.home.writeFile("Library/Caches/com.gone.player/media", std::string(250'000, 'm'));
    auto model = rig.make();
    AppsHero hero(*model);
    // isHidden() asks for the notice's own flag. The hero is never shown in this test, so
    // isVisible() would be false in every case and prove nothing.
    EXPECT_TRUE(hero.notice()->isHidden());
    model->toggleChecked(AppsRig::named(*model, "Scribe"));
    EXPECT_FALSE(hero.notice()->isHidden());
    EXPECT_EQ(hero.notice()->textKey(), QStringLiteral("confirm.note"));
    model->clearChecked();
    EXPECT_TRUE(hero.notice()->isHidden());

    model->show(AppsMode::orphans);
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->orphans().has_value() && !model->isSearchingOrphans(); }));
    OrphansSummary summary(*model);
    // Takes out whatever the search had chosen beforehand, so the summary starts from an empty
    // selection.
    for (const auto& item : model->selectedOrphanItems()) model->toggleOrphan(item);
    EXPECT_TRUE(summary.notice()->isHidden());
    ASSERT_FALSE(model->orphans()->empty());
    model->toggleOrphanGroup(model->orphans()->front());
    EXPECT_FALSE(summary.notice()->isHidden());
    EXPECT_EQ(summary.notice()->textKey(), QStringLiteral("confirm.note"));
}

// A package's full version is long: it reads whole, on further lines where one is too short and
// nothing cut, on a narrow panel as on the panel's own width; the size is always drawn whole,
// after the version's last line where it fits there, else on a line of its own.
TEST(AppsPanels, ALongVersionReadsWholeAndTheSizeIsAlwaysDrawn) {
    AppsRig rig;
    rig.app("Scribe", "com.maker.editor", 40'000'000);
    auto model = rig.make();
    // A copy, so the versions set below change only what the detail is given and not the model's
    // entry.
    daziru::uninstall::InstalledApp scribe = AppsRig::named(*model, "Scribe");
    scribe.version = "9.0.1378";
    scribe.packageVersion = "2:9.0.1378-2+deb12u2";
    const QString full = text(QStringLiteral("apps.versionFull"), {QStringLiteral("9.0.1378"),
                                                                   QStringLiteral("2:9.0.1378-2+deb12u2")});
    ReviewPage page;
    for (const int width : {300, AppsSidePanel::panelWidth}) {
        SCOPED_TRACE(width);
        AppDetail detail(*model, scribe);
        detail.resize(width, 640);
        detail.show();
        // The recorder has to exist before grab(), which paints the widget at once; it gathers the
        // texts cut short during that painting.
        paint::TextCutRecorder cuts;
        detail.grab();
        // The streamed message is evaluated only when the expectation fails, so front() is never
        // called on an empty list.
        EXPECT_TRUE(cuts.cuts().empty()) << cuts.cuts().front().text.toStdString();
        const AppDetail::Facts facts = detail.facts();
        // Joining the lines with nothing between them has to give back the full text, so a line
        // break may not drop even a space.
        EXPECT_EQ(facts.version.join(QString()), full);
        EXPECT_EQ(facts.size, AppFormat::size(scribe.sizeOnDisk));
        ASSERT_GE(facts.sizeLine, int(facts.version.size()) - 1);
        const QString before = facts.sizeLine < int(facts.version.size()) ? facts.version[facts.sizeLine] : QString();
        // On a shared line the size has to start at least one pixel in; on a line of its own it
        // may start at 0.
        EXPECT_GE(facts.sizeLeft, before.isEmpty() ? 0.0 : 1.0);
        // The small allowance is for floating-point rounding in the sum of position and width.
        EXPECT_LE(facts.sizeLeft + facts.sizeWidth, detail.factsRoom() + 1e-6);
        page.add(QString::number(width), shoot(&detail));
    }
    page.save(QStringLiteral("apps-version"));
}
