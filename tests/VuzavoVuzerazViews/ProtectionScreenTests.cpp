/*
 * Drives the protection screen over made-up home folders and checks what its lists, side panel and
 * sheets show. The usual path is to fill a ProtectionHome, then make a ProtectionRig and a view
 * over its model; the files come first because the scan reads them. A job goes from request to a
 * pending plan, then confirm, then a result, and the view puts up or takes down the matching sheet
 * when events are processed, which is why processEvents stands before so many checks. The sheet
 * tests skip the run and hand plans or results to the sheets directly. The last test shows the
 * whole main window at several sizes instead.
 */
#include "AppRig.h"
#include "OddStartupFiles.h"
#include "ScreenReview.h"
#include "ShownText.h"
#include "VuzavoVuzeraz/Protection/ProtectionText.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionListBase.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionMalwareList.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionPaint.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionPrivacyList.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionSheets.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionSidePanel.h"
#include "VuzavoVuzeraz/Protection/Views/ProtectionView.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/FreedLine.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/ProtectionFlow.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"
#include "VuzavoVuzeraz/Shell/Views/SheetLayer.h"
#include "VuzavoVuzeraz/Shell/Views/SheetRows.h"
#include "VuzavoVuzeraz/Shell/Views/SheetTotal.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"
#include "VuzavoVuzeraz/Shell/Views/WarningRow.h"
#include "tests/VuzavoVuzerazCore/ProtectionHome.h"
#include "tests/VuzavoVuzerazViews/QtApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <functional>
#include <map>
#include <set>
#include <tuple>

namespace vuzavo::test {
namespace {

using namespace daziru::privacy;

// Saves the widget as a PNG below the test program's own folder, so the pictures land in the same
// place whatever the working directory is. A name used twice overwrites the earlier picture.
void shot(QWidget& widget, const QString& name) {
    // Transitions are ended and waiting events delivered before the grab, since a picture taken in
    // between could catch a sheet half shown or a layout not yet applied.
    finishLayerTransitions(&widget);
    QCoreApplication::processEvents();
    QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review/protection");
    QDir().mkpath(folder);
    widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
}

// Chrome and Firefox, Chrome running, traces, and launch agents graded likely malicious,
// suspicious and (by the user) trusted.
void populate(ProtectionHome& home) {
    // Everything is written below the home's own folder. Tests that call this rely on its exact
    // make-up: the stage test expects two browsers, one of them open, and looks for the finding
    // x7k2q9zt by its identifier.
    home.chrome();
    home.firefox();
    home.thumbnails();
    home.shellHistory();
    home.program("Library/Application Support/vsearch/helper");
    home.agent("com.vsearch.helper", home.str() + "/Library/Application Support/vsearch/helper");
    home.program(".hidden/x7k2q9zt");
    home.agent("x7k2q9zt", home.str() + "/.hidden/x7k2q9zt");
    home.program("Applications/Sync.app/sync");
    home.agent("com.example.sync", home.str() + "/Applications/Sync.app/sync");
    // The keys under "signatures" are paths relative to the home and must stay the same as those
    // given to program() above, since they tie each signer to its file. Only Chrome is named as
    // running, so Firefox can be cleaned without quitting it first.
    home.facts(R"({"running": ["com.google.Chrome"],
                   "signatures": {"Library/Application Support/vsearch/helper": {"signer": "adHoc"},
                                  ".hidden/x7k2q9zt": {"signer": "unsigned"},
                                  "Applications/Sync.app/sync": {"signer": "developerID", "team": "ABCD1234", "notarized": true}}})");
}

// With a width of 100 and a gap of 5, the first two items take 60 + 5 + 30 = 95, and the third
// would need 140, so it starts a new row. The second item begins at 60 + 5 = 65 and the second row
// at 16 + 5 = 21.
TEST(ProtectionFlow, WrapsAsItsRowsFill) {
    auto rows = ProtectionFlow::arrange({{60, 16}, {30, 16}, {40, 16}}, 100, 5);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].items.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[0].items[1].x, 65);
    EXPECT_DOUBLE_EQ(rows[1].y, 21);
    EXPECT_DOUBLE_EQ(rows[1].items[0].x, 0);
    // An item wider than the whole row still gets placed, at x 0 in the first row. No empty row
    // may be opened before it, so two items give two rows and not three.
    auto wide = ProtectionFlow::arrange({{120, 16}, {10, 16}}, 100, 5);
    EXPECT_DOUBLE_EQ(wide[0].items[0].x, 0);
    EXPECT_EQ(wide.size(), 2u);
    // An unlimited width keeps everything on one row: 60 + 5 + 30 = 95 wide and as high as its
    // tallest item. The gap counts between items and not after the last one.
    EXPECT_EQ(ProtectionFlow::fittingSize({{60, 16}, {30, 16}}, std::numeric_limits<double>::infinity(), 5),
              QSizeF(95, 16));
    // Without items there is no gap to subtract either, so the size must be exactly zero and not
    // negative.
    EXPECT_EQ(ProtectionFlow::fittingSize({}, std::numeric_limits<double>::infinity(), 5), QSizeF(0, 0));
}

TEST(ProtectionConfirmSheet, TheListIsAsHighAsItsRowsUpTo290) {
    // Builds a plan from line counts alone: {4, 5} means two groups with four and five default
    // lines. The height is expected to follow from these counts, so the lines need no text.
    auto pending = [](std::vector<int> lines) {
        ProtectionPending plan;
        for (int count : lines) {
            ProtectionPlanGroup group;
            group.lines.resize(std::size_t(count));
            plan.groups.push_back(group);
        }
        return plan;
    };
    // Ten lines in one group come to 279 and stay below the limit of 290. Nine lines in two groups
    // reach it, although there are fewer of them, because a group takes height of its own besides
    // its lines. The limit is where the list begins to overflow.
    EXPECT_DOUBLE_EQ(ProtectionConfirmSheet::listHeight(pending({10})), 279);
    EXPECT_FALSE(ProtectionConfirmSheet::overflows(pending({10})));
    EXPECT_DOUBLE_EQ(ProtectionConfirmSheet::listHeight(pending({4, 5})), 290);
    EXPECT_TRUE(ProtectionConfirmSheet::overflows(pending({4, 5})));
    // Case does not count in the order, so Alpha comes before beta and Gamma after it. Titles that
    // differ in case alone are both kept, here in the order in which they were given.
    EXPECT_EQ(ProtectionResultSheet::sortedTitles({"beta", "Alpha", "alpha", "Gamma"}),
              (std::vector<QString>{"Alpha", "alpha", "beta", "Gamma"}));
}

// Shows the view at a size and waits for its first scan.
void showScanned(ProtectionView& view, ProtectionRig& rig, QSize size) {
    // The size is set before the view is shown, so its first layout already has it. The callers
    // never ask for a scan themselves; they count on the one that starts without a call and wait
    // here for its end.
    view.resize(size);
    view.show();
    rig.until([&] { return rig.model->hasScanned(); });
}

// The labels of the list's elements that start with `prefix`, in order.
std::vector<QString> labelsStartingWith(const ProtectionListBase& list, const QString& prefix) {
    // An empty prefix matches every label, which the tests use to get the whole list in reading
    // order.
    std::vector<QString> found;
    for (const auto* element : list.accessibleElements()) {
        if (element->label.startsWith(prefix)) found.push_back(element->label);
    }
    return found;
}

// Returns the first match or null, so callers assert the pointer before they use it. Card and row
// names are passed with the comma and space that follow them in a label, which keeps a longer name
// with the same beginning from matching.
const ProtectionListBase::Element* elementLabelled(const ProtectionListBase& list, const QString& start) {
    for (const auto* element : list.accessibleElements()) {
        if (element->label.startsWith(start)) return element;
    }
    return nullptr;
}

// Each case furnishes a home, and its check runs once the first scan is over. An ASSERT inside a
// check leaves that check's function alone, so the remaining cases still run and SCOPED_TRACE
// names the one that failed.
TEST(ProtectionScreen, ThePrivacyListShowsEachStateOfItsCards) {
    struct Case {
        const char* name;
        // Handed to the ProtectionHome when it is made, before any file is written. A case uses
        // this to pretend something the files cannot express, such as missing full disk access.
        std::map<std::string, std::string> variables;
        std::function<void(ProtectionHome&)> furnish;
        std::function<void(ProtectionView&, ProtectionModel&)> check;
    };
    const Case cases[] = {
        {"two running browsers: their banners in card order",
         {},
         [](ProtectionHome& home) {
             home.chrome();
             home.firefox();
             // Firefox is named before Chrome here, the reverse of the order in which the two are
             // furnished. The check takes its order from the cards and not from this list.
             home.facts(R"({"running": ["org.mozilla.firefox", "com.google.Chrome"]})");
         },
         [](ProtectionView& view, ProtectionModel& model) {
             // The names are taken from the model's own browser order, so the check holds
             // whichever browser comes first.
             std::vector<QString> cards;
             for (const auto& report : model.browsers()) cards.push_back(ProtectionText::name(report.browser));
             ASSERT_EQ(cards.size(), 2u);
             const auto banners = labelsStartingWith(*view.privacyList(), QString());
             std::vector<QString> open;
             for (const QString& name : cards) {
                 for (std::size_t i = 0; i < banners.size(); ++i) {
                     if (banners[i] == text(QStringLiteral("protection.browserOpen"), {name})) open.push_back(name);
                 }
             }
             // Equal only if each card's browser has exactly one banner: a missing one shortens
             // the list and a doubled one lengthens it. The loop above already goes in card order,
             // so the order on the screen is checked separately by the positions below.
             EXPECT_EQ(open, cards);
             // Each banner comes before every card, in the cards' order.
             const auto all = view.privacyList()->accessibleElements();
             // Gives the position of the first label with this beginning, or the number of
             // elements if there is none. A missing banner therefore ranks behind everything and
             // fails the "less than" checks in which it stands on the left.
             auto at = [&](const QString& label) {
                 for (std::size_t i = 0; i < all.size(); ++i) {
                     if (all[i]->label.startsWith(label)) return i;
                 }
                 return all.size();
             };
             EXPECT_LT(at(text(QStringLiteral("protection.browserOpen"), {cards[0]})),
                       at(text(QStringLiteral("protection.browserOpen"), {cards[1]})));
             // With the first banner before the second, and the second before the first card, both
             // banners stand above the cards.
             EXPECT_LT(at(text(QStringLiteral("protection.browserOpen"), {cards[1]})), at(cards[0] + ", "));
             EXPECT_EQ(model.runningBrowsers().size(), 2u);
         }},
        {"a card without full disk access is locked",
         {{"DAZIRU_TEST_FDA", "missing"}},
         [](ProtectionHome& home) {
             home.firefox();
             // Safari's folder and a history file do exist on the disk. It is the variable given
             // to the home that withholds access, so the card has to appear and be locked instead
             // of being left out.
             fs::create_directories(home.home() / "Library/Safari");
             put(home.home() / "Library/Safari/History.db", "x");
         },
         [](ProtectionView& view, ProtectionModel&) {
             const auto* safari = elementLabelled(*view.privacyList(), QStringLiteral("Safari, "));
             ASSERT_NE(safari, nullptr);
             EXPECT_TRUE(safari->label.endsWith(text(QStringLiteral("card.locked"))));
             // A locked card carries no click action at all, so neither the mouse nor the keyboard
             // has anything to trigger on it.
             EXPECT_FALSE(safari->click);
             // The banner that asks for access comes first.
             EXPECT_EQ(view.privacyList()->accessibleElements().front()->label.left(10),
                       text(QStringLiteral("fda.message")).left(10));
         }},
        {"a profile without categories says so and has no mark",
         {},
         [](ProtectionHome& home) {
             home.chrome();
             const fs::path chrome = home.home() / "Library/Application Support/Google/Chrome";
             put(chrome / "Default/Preferences", "{}");
             // This profile gets a preferences file and nothing else: enough to be listed as a
             // profile, with no category to show. Of the two Chrome profiles exactly one must then
             // end with the "empty" text.
             put(chrome / "Profile 2/Preferences", "{}");
         },
         [](ProtectionView& view, ProtectionModel&) {
             const auto headers = labelsStartingWith(*view.privacyList(), QString());
             int empty = 0;
             for (const QString& label : headers) {
                 if (label.endsWith(QStringLiteral(", ") + text(QStringLiteral("protection.profileEmpty")))) ++empty;
             }
             EXPECT_EQ(empty, 1);
         }},
        {"a browser with nothing to clean steps back, and its note still reads",
         {},
         [](ProtectionHome& home) {
             home.firefox();
             // Chrome has a profile but no data, while Firefox has both, so one card with nothing
             // to clean stands beside one with content.
             put(home.home() / "Library/Application Support/Google/Chrome/Default/Preferences", "{}");
         },
         [](ProtectionView& view, ProtectionModel&) {
             const QString none = text(QStringLiteral("protection.profileEmpty"));
             ASSERT_NE(elementLabelled(*view.privacyList(), QStringLiteral("Google Chrome, ")), nullptr);
             int notes = 0;
             // Looks at the text as it was really painted, colours included, because dimming a
             // card also dims the note on it. The contrast is measured against the brightest
             // ground the theme has, where light text is hardest to read.
             for (const auto& ink : vuzavo::testing::drawnInks(*view.privacyList())) {
                 if (ink.text != none) continue;
                 ++notes;
                 EXPECT_GE(vuzavo::testing::contrastOn(ink, Theme::brightestGround()), Theme::smallTextContrast);
             }
             // Without this count the loop would also pass when the note is not drawn at all.
             EXPECT_GT(notes, 0);
         }},
        {"a damaged database's rows say so and stay in the list",
         {},
         [](ProtectionHome& home) {
             home.firefox();
             // Firefox keeps both its history and its downloads in places.sqlite. Overwriting it
             // with 4096 equal bytes takes away the SQLite header, so one damaged file has to mark
             // two rows.
             put(home.home() / "Library/Application Support/Firefox/Profiles/abc.default/places.sqlite",
                 std::string(4096, '\x5a'));
         },
         [](ProtectionView& view, ProtectionModel&) {
             const QString note = text(QStringLiteral("protection.badgeUnreadable"));
             for (PrivacyCategory category : {PrivacyCategory::browsingHistory, PrivacyCategory::downloadHistory}) {
                 const QString title = ProtectionText::title(category);
                 const auto* row = elementLabelled(*view.privacyList(), title + QStringLiteral(", "));
                 ASSERT_NE(row, nullptr) << title.toStdString();
                 // The whole label is compared, so a damaged row may show the note but no size or
                 // count beside it.
                 EXPECT_EQ(row->label, title + QStringLiteral(", ") + note);
             }
         }},
        {"the cards count entries deleted in place, never as 0 bytes",
         {},
         [](ProtectionHome& home) {
             home.chrome();
             // A Firefox profile holding only databases whose entries are deleted in place.
             const fs::path profile = home.home() / "Library/Application Support/Firefox/Profiles/abc.default";
             daziru::privacy::test::makeFirefoxProfile(profile, 3, 2);
             // The storage folder and the session file are removed because they would be cleaned
             // as files and give the card a size in bytes. What is left can be counted in entries
             // alone, which is the label expected for Firefox.
             fs::remove_all(profile / "storage");
             fs::remove(profile / "sessionstore.jsonlz4");
             put(home.home() / "Library/Application Support/Firefox/profiles.ini",
                 "[Profile0]\nName=default\nIsRelative=1\nPath=Profiles/abc.default\nDefault=1\n");
         },
         [](ProtectionView& view, ProtectionModel& model) {
             // The figure 7 belongs to both fixtures: this Firefox profile and the one from
             // home.chrome() each hold seven entries. Changing the numbers in either fixture means
             // changing it here too.
             const QString entries = countText(QStringLiteral("protection.entries"), 7);
             const auto* firefox = elementLabelled(*view.privacyList(), QStringLiteral("Firefox, "));
             ASSERT_NE(firefox, nullptr);
             EXPECT_EQ(firefox->label, QStringLiteral("Firefox, ") + entries);
             const auto* chrome = elementLabelled(*view.privacyList(), QStringLiteral("Google Chrome, "));
             ASSERT_NE(chrome, nullptr);
             // Chrome also has files to clean, so its label joins a size and the entries. The size
             // is taken from the model, since it depends on how large the fixture's files happen
             // to be.
             for (const auto& report : model.browsers()) {
                 if (report.browser != Browser::chrome) continue;
                 EXPECT_EQ(chrome->label, QStringLiteral("Google Chrome, ") +
                                              ProtectionPaint::bytes(model.figures(report).bytes) +
                                              QStringLiteral(" \u00B7 ") + entries);
             }
         }},
        {"an information-only trace row cannot be selected",
         {},
         [](ProtectionHome& home) {
             home.shellHistory();
             put(home.home() / "Library/Preferences/com.apple.finder.plist",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>FXRecentFolders</key>"
                 "<array><dict><key>name</key><string>Work</string></dict><dict><key>name</key><string>Home</string>"
                 "</dict></array></dict></plist>\n");
         },
         [](ProtectionView& view, ProtectionModel& model) {
             const QString info = text(QStringLiteral("protection.badgeInfoOnly"));
             const ProtectionListBase::Element* row = nullptr;
             for (const auto* element : view.privacyList()->accessibleElements()) {
                 if (element->label.contains(info)) row = element;
             }
             ASSERT_NE(row, nullptr);
             // An empty optional means the row has no mark at all, which is different from a mark
             // that is switched off.
             EXPECT_FALSE(row->checked.has_value());
             // A copy of the selection from before the click; the click may do something else, but
             // it must leave these traces as they were.
             const auto selected = model.selection().traces();
             // The action is copied before it is called, so it stays alive even if the call makes
             // the list rebuild its elements and the row goes away.
             auto action = row->click;
             action();
             EXPECT_EQ(model.selection().traces(), selected);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProtectionHome home(c.variables);
        c.furnish(home);
        // Made after the home is furnished, so the scan finds all of the case's files and facts.
        // The view follows last and is destroyed first, which keeps the model alive for as long as
        // the view refers to it.
        ProtectionRig rig;
        ProtectionView view(*rig.model);
        showScanned(view, rig, {1180, 900});
        QCoreApplication::processEvents();
        c.check(view, *rig.model);
    }
}

TEST(ProtectionScreen, TheKeyboardMovesThroughAListsMarksAndButtonsAndSpaceTogglesAMark) {
    ProtectionHome home;
    home.chrome();
    home.firefox();
    ProtectionRig rig;
    ProtectionView view(*rig.model);
    showScanned(view, rig, {1180, 900});
    ProtectionListBase& list = *view.privacyList();
    list.setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(list.hasFocus());
    ASSERT_TRUE(list.current()) << "the list takes a current element with the focus";
    // Down reaches a selection mark.
    for (int i = 0; i < 40 && !list.current()->checked; ++i) vuzavo::testing::pressKey(&list, Qt::Key_Down);
    // This asks whether the element has a mark, not whether the mark is set; the value itself is
    // read with the star below. The search above ends after 40 steps, so a list without marks
    // fails here instead of looping forever.
    ASSERT_TRUE(list.current()->checked);
    const bool was = *list.current()->checked;
    const QString label = list.current()->label;
    vuzavo::testing::pressKey(&list, Qt::Key_Space);
    QCoreApplication::processEvents();
    // The current element is fetched again after the events, because the toggle may have rebuilt
    // the list and a pointer kept from before could be stale.
    ASSERT_TRUE(list.current());
    ASSERT_TRUE(list.current()->checked);
    EXPECT_NE(*list.current()->checked, was) << label.toStdString();
    // Return toggles it back; Up and Down move off and back onto it.
    vuzavo::testing::pressKey(&list, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(*list.current()->checked, was);
    // Two pointers are compared here, so no events are processed between the two key presses: Down
    // and Up have to end on the very same element object, not on a rebuilt one that looks the
    // same.
    const auto* here = list.current();
    vuzavo::testing::pressKey(&list, Qt::Key_Down);
    vuzavo::testing::pressKey(&list, Qt::Key_Up);
    EXPECT_EQ(list.current(), here);
}

// Each case ends with findings in the model but none that can be removed now, for a different
// reason each time. The button has to follow the effective findings and not the mere number of
// findings.
TEST(ProtectionScreen, TheRemoveButtonWaitsForAFindingThatCanGo) {
    struct Case {
        const char* name;
        std::function<void(ProtectionHome&)> furnish;
        std::function<void(ProtectionModel&)> act;
    };
    const Case cases[] = {
        {"every selected finding is trusted",
         [](ProtectionHome& home) {
             home.program(".hidden/x7k2q9zt");
             home.agent("x7k2q9zt", home.str() + "/.hidden/x7k2q9zt");
             home.facts(R"({"signatures": {".hidden/x7k2q9zt": {"signer": "unsigned"}}})");
         },
         [](ProtectionModel& model) {
             ASSERT_FALSE(model.effectiveFindings().empty()); // selected by default
             // The loop runs over a copy, since trusting a finding may change the model's own
             // vector while it is being walked. The same is done wherever a loop trusts or toggles
             // findings.
             for (const PersistenceFinding& finding : std::vector<PersistenceFinding>(model.findings())) {
                 if (finding.severity != FindingSeverity::info) model.trust(finding);
             }
         }},
        {"the finding needs administrator rights",
         [](ProtectionHome& home) {
             // The folder .daziru-fixture/system stands in for the root of the disk, so this file
             // counts as /Library/LaunchDaemons/x7k2q9zt.plist. A launch daemon belongs to the
             // system, hence the need for administrator rights.
             put(home.home() / ".daziru-fixture/system/Library/LaunchDaemons/x7k2q9zt.plist",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Label</key>"
                 "<string>x7k2q9zt</string><key>ProgramArguments</key><array><string>/tmp/x7k2q9zt</string></array>"
                 "</dict></plist>\n");
         },
         [](ProtectionModel& model) {
             // Makes sure that the finding was really graded as one for the administrator. Without
             // it the case would also pass if the scan had found nothing.
             ASSERT_FALSE(model.adminFindings().empty());
             for (const PersistenceFinding& finding : std::vector<PersistenceFinding>(model.findings())) {
                 model.toggle(finding);
             }
         }},
        {"the finding waits for its browser to quit",
         [](ProtectionHome& home) {
             home.chrome();
             put(home.home() /
                     "Library/Application Support/Google/Chrome/Default/Extensions/abcdefgh/1.0/manifest.json",
                 R"({"name": "Search Helper", "permissions": ["<all_urls>", "webRequest", "tabs"]})");
             // The extension lies in Chrome's profile and Chrome is named as running. Both are
             // needed for the finding to have a browser it waits for.
             home.facts(R"({"running": ["com.google.Chrome"]})");
         },
         [](ProtectionModel& model) {
             bool waits = false;
             for (const PersistenceFinding& finding : std::vector<PersistenceFinding>(model.findings())) {
                 // The blocking browser is asked for before the toggle. One waiting finding is
                 // enough, and the check after the loop proves that it is this reason, and not an
                 // empty scan, that keeps the button off.
                 waits = waits || model.blockingBrowser(finding).has_value();
                 model.toggle(finding);
             }
             EXPECT_TRUE(waits);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProtectionHome home;
        c.furnish(home);
        ProtectionRig rig;
        ProtectionView view(*rig.model);
        showScanned(view, rig, {1180, 900});
        // The main button belongs to the job of the open tab, so the malware tab has to be open
        // before the button is looked at.
        rig.model->setTab(ProtectionTab::malware);
        c.act(*rig.model);
        QCoreApplication::processEvents();
        EXPECT_TRUE(rig.model->effectiveFindings().empty());
        EXPECT_FALSE(view.sidePanel()->mainButton()->isActionEnabled());
        // Without a trusted finding the panel's box has four rows.
        const bool trusted = rig.model->count(ProtectionText::Level::trusted) > 0;
        EXPECT_EQ(view.sidePanel()->summaryRows().size(), trusted ? 5u : 4u);
    }
}

// A confirmation can be dropped without loss, but a result tells what has already been done, so a
// stray click must not make it vanish.
TEST(ProtectionScreen, AClickBesideTheConfirmationCancelsButNotBesideTheResult) {
    ProtectionHome home;
    home.chrome();
    ProtectionRig rig;
    ProtectionModel& model = *rig.model;
    ProtectionView view(model);
    showScanned(view, rig, {1180, 760});
    model.request(ProtectionJob::privacy);
    rig.until([&] { return model.pending().has_value(); });
    QCoreApplication::processEvents();
    ASSERT_NE(view.confirmSheet(), nullptr);
    // The sheet's widget reaches past its visible card, and (6, 6) is a point near its corner,
    // beside the card.
    testing::click(view.confirmSheet(), QPoint(6, 6));
    EXPECT_FALSE(model.pending());
    // The plan is gone from the model at once, whereas the view takes the sheet away only when
    // events are processed. That is why the two checks stand on either side of this line.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.confirmSheet(), nullptr);

    model.request(ProtectionJob::privacy);
    rig.until([&] { return model.pending().has_value(); });
    model.confirm();
    // A run or a quitting browser is waited for with advanceUntil, a scan or a plan with until.
    // The scheduler here is moved by hand, as advance(1) below shows.
    rig.advanceUntil([&] { return model.result().has_value(); });
    QCoreApplication::processEvents();
    ASSERT_NE(view.resultSheet(), nullptr);
    testing::click(view.resultSheet(), QPoint(6, 6));
    EXPECT_TRUE(model.result());
    rig.scheduler.advance(1); // the result has been seen: a key in the moment it opens does nothing
    testing::pressKey(view.resultSheet(), Qt::Key_Return);
    EXPECT_FALSE(model.result());
}

TEST(ProtectionScreen, AnEmptyHomeShowsTheEmptyState) {
    ProtectionHome home;
    ProtectionRig rig;
    ProtectionView view(*rig.model);
    view.resize(1100, 740);
    view.show();
    // Checked straight after show() and before any waiting, while the first scan cannot have been
    // reported as finished yet.
    EXPECT_TRUE(view.showsProgress());
    rig.until([&] { return rig.model->hasScanned(); });
    EXPECT_FALSE(view.showsProgress());
    EXPECT_TRUE(view.privacyList()->isEmptyState());
    EXPECT_FALSE(view.sidePanel()->mainButton()->isActionEnabled());
    EXPECT_EQ(view.countText(), "0 browsers");
    shot(view, QStringLiteral("empty"));
}

TEST(ProtectionScreen, BothTabsThePanelTheSheetsAndTheStage) {
    ProtectionHome home;
    populate(home);
    ProtectionRig rig;
    ProtectionModel& model = *rig.model;
    ProtectionView view(model);
    // The steps below build on one another. Chrome is open at first and is quit in the privacy
    // list, the malware tab is looked at and its removal cancelled, then the privacy run and at
    // last the malware run are carried out on the same home.
    showScanned(view, rig, {1180, 760});
    QCoreApplication::processEvents();
    EXPECT_EQ(view.countText(), "2 browsers");
    EXPECT_TRUE(view.privacyList()->isVisible());
    EXPECT_TRUE(view.sidePanel()->mainButton()->isActionEnabled());
    // The last row of the panel counts browsers still open. It is 1 because populate() names
    // Chrome alone as running.
    EXPECT_EQ(view.sidePanel()->summaryRows().back(), (std::pair<QString, int>{"protection.sumOpen", 1}));
    shot(view, QStringLiteral("privacy"));

    // The privacy list's click on the quit button asks Chrome to quit.
    bool quitShown = false;
    for (const auto& element : view.privacyList()->elements()) {
        // The button is recognised by its form: it can be clicked, has no paint function of its
        // own, is wider than 40 and exactly 28 high. A new button height, or another element of
        // this form placed before it, breaks the search.
        if (element.click && !element.paint && element.rect.width() > 40 && element.rect.height() == 28) {
            view.privacyList()->clickAt(element.rect.center());
            quitShown = true;
            // Stops at once, because the click may rebuild the elements this loop is walking over.
            break;
        }
    }
    EXPECT_TRUE(quitShown);
    EXPECT_EQ(model.quitting().size(), 1u);
    shot(view, QStringLiteral("privacy-quitting"));
    // Waits for both: the browser is gone from the quitting list and the scan is over. Going on
    // during a scan would test the next steps against figures that still change.
    rig.advanceUntil([&] { return model.quitting().empty() && !model.isScanning(); });

    testing::click(view.malwareChip(), view.malwareChip()->rect().center());
    EXPECT_EQ(model.tab(), ProtectionTab::malware);
    EXPECT_TRUE(view.malwareList()->isVisible());
    EXPECT_TRUE(view.countText().endsWith("checked"));
    // Trust the suspicious one, so the panel shows its fifth row.
    for (const PersistenceFinding& finding : std::vector<PersistenceFinding>(model.findings())) {
        if (finding.item.identifier == "x7k2q9zt") model.trust(finding);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(view.sidePanel()->summaryRows().size(), 5u);
    shot(view, QStringLiteral("malware"));

    // The removal: confirmation, Escape cancels; again and Return confirms.
    model.request(ProtectionJob::malware);
    rig.until([&] { return model.pending().has_value(); });
    QCoreApplication::processEvents();
    ASSERT_NE(view.confirmSheet(), nullptr);
    shot(view, QStringLiteral("confirm-malware"));
    testing::pressKey(view.confirmSheet(), Qt::Key_Escape);
    EXPECT_FALSE(model.pending());

    model.setTab(ProtectionTab::privacy);
    model.request(ProtectionJob::privacy);
    rig.until([&] { return model.pending().has_value(); });
    for (const TraceReport& trace : std::vector<TraceReport>(model.listedTraces())) (void)trace;
    QCoreApplication::processEvents();
    ASSERT_NE(view.confirmSheet(), nullptr);
    EXPECT_TRUE(view.confirmSheet()->showsTotal());
    shot(view, QStringLiteral("confirm-privacy"));
    testing::pressKey(view.confirmSheet(), Qt::Key_Return); // finds the action, which takes the next
    // Return on the sheet itself must not start anything that deletes files. The run begins only
    // with the second Return, which goes to the action button.
    EXPECT_FALSE(model.working());
    ASSERT_TRUE(view.confirmSheet()->findChild<GlowButton*>());
    testing::pressKey(view.confirmSheet()->findChild<GlowButton*>(), Qt::Key_Return);
    EXPECT_TRUE(model.working());
    QCoreApplication::processEvents();
    // The stage is there only after the events have been processed, although the model has been
    // working since the key press.
    ASSERT_NE(view.stage(), nullptr);
    EXPECT_EQ(view.stage()->captionKey(), "button.cleaning");
    shot(view, QStringLiteral("working"));
    rig.advanceUntil([&] { return model.result().has_value(); });
    QCoreApplication::processEvents();
    ASSERT_NE(view.resultSheet(), nullptr);
    shot(view, QStringLiteral("result-privacy"));
    rig.scheduler.advance(1); // the result has been seen
    testing::pressKey(view.resultSheet(), Qt::Key_Return);
    EXPECT_FALSE(model.result());

    // The malware run's result.
    model.setTab(ProtectionTab::malware);
    model.request(ProtectionJob::malware);
    rig.until([&] { return model.pending().has_value(); });
    // Confirmed through the model this time, since the way over the keyboard has been tested with
    // the privacy run above.
    model.confirm();
    rig.advanceUntil([&] { return model.result().has_value(); });
    QCoreApplication::processEvents();
    ASSERT_NE(view.resultSheet(), nullptr);
    EXPECT_TRUE(view.resultSheet()->showsTrashNotice());
    shot(view, QStringLiteral("result-malware"));
}

} // namespace
} // namespace vuzavo::test

namespace vuzavo::test {
namespace {

// Collects the warning texts at any depth below the sheet. An empty result means that it shows no
// warning, so a comparison also catches one too many.
std::vector<QString> warnings(const QWidget& sheet) {
    std::vector<QString> texts;
    for (const auto* row : sheet.findChildren<WarningRow*>()) texts.push_back(row->text());
    return texts;
}

} // namespace

// A run that did nothing shows no check mark; one done in part says so and shows what it did; each
// group that failed is listed with its reason in words. The note on permanent deletion names only
// what is selected.
TEST(ProtectionSheets, FailuresAreSaidAndNotesNameOnlyWhatIsSelected) {
    // The home stays empty and no scan is waited for. The view serves as the parent of the sheets,
    // whose contents come from the tables below.
    ProtectionHome home;
    ProtectionRig rig;
    ProtectionView view(*rig.model);
    view.resize(1100, 740);
    view.show();
    const QString inUse = text(QStringLiteral("protection.failureInUse"));
    const QString damaged = text(QStringLiteral("protection.failureDamaged"));
    struct Case {
        const char* name;
        // The parts, not the groups, make up the "n of m" in the warning. With 2 groups, 5 parts
        // and 2 parts done, the text says 5 - 2 = 3 of 5; with 3 parts and 2 done, it says 1 of 3.
        int groups, done, parts, partsDone, stepsDone;
        std::vector<ProtectionFailure> failures;
        bool freedLine;
        std::vector<QString> warnings;
        std::vector<std::pair<QString, QString>> rows; // the failure box: title, reason
    };
    const Case cases[] = {
        {"all done", 3, 3, 3, 3, 6, {}, true, {}, {}},
        {"all failed",
         3,
         0,
         3,
         0,
         0,
         {{QStringLiteral("Chrome"), text(QStringLiteral("protection.failureChanged"))}},
         false,
         {QStringLiteral("Nothing could be done")},
         {{QStringLiteral("Chrome"), text(QStringLiteral("protection.failureChanged"))}}},
        {"one failed",
         3,
         2,
         3,
         2,
         4,
         {{QStringLiteral("Firefox"), inUse}},
         true,
         {QStringLiteral("Partly done: 1 of 3 not done")},
         {{QStringLiteral("Firefox"), inUse}}},
        // Both profiles had a part that failed, yet cookies were deleted and caches trashed.
        {"partly done in every group",
         2,
         0,
         5,
         2,
         3,
         {{QStringLiteral("Google Chrome \u00B7 Default \u2013 History"), damaged},
          {QStringLiteral("Google Chrome \u00B7 Default \u2013 Cookies"), inUse},
          {QStringLiteral("Firefox \u00B7 default \u2013 History"), damaged}},
         true,
         {QStringLiteral("Partly done: 3 of 5 not done")},
         {{QStringLiteral("Firefox \u00B7 default \u2013 History"), damaged},
          {QStringLiteral("Google Chrome \u00B7 Default \u2013 Cookies"), inUse},
          {QStringLiteral("Google Chrome \u00B7 Default \u2013 History"), damaged}}},
    };
    for (const Case& c : cases) {
        ProtectionResult result;
        result.groups = c.groups;
        result.done = c.done;
        result.parts = c.parts;
        result.partsDone = c.partsDone;
        result.stepsDone = c.stepsDone;
        result.failures = c.failures;
        for (const ProtectionFailure& failure : c.failures) result.failed.push_back(failure.title);
        // True for each case in which something was done (6 > 3, 4 > 2 and 3 > 0) and false when
        // all failed (0 > 0). That case keeps zero bytes and zero entries, so it has no figure to
        // show.
        if (c.stepsDone > c.done) {
            result.records = 2;
            result.freed = result.trashed = 143'000;
            result.trashedItems = 1;
        }
        // The sheet lives on the stack although it has a parent. It is destroyed at the end of
        // each round and takes itself off the view's children, so sheets do not pile up and the
        // view does not delete it again.
        ProtectionResultSheet sheet(&view, *rig.model, result);
        // Depends on what was achieved and not on finished groups: the case that is partly done in
        // every group has done at 0 but three steps done, and still shows its figure.
        EXPECT_EQ(!sheet.findChildren<FreedLine*>().empty(), c.freedLine) << c.name;
        EXPECT_EQ(warnings(sheet), c.warnings) << c.name;
        std::vector<std::pair<QString, QString>> rows;
        for (const auto* widget : sheet.findChildren<QWidget*>()) {
            // The rows have no meta-object of their own, so no qobject_cast finds them.
            if (const auto* list = dynamic_cast<const sheetrows::KeptRows*>(widget)) {
                for (const sheetrows::Kept& row : list->rows()) rows.emplace_back(row.text, row.reason);
            }
        }
        // The rows come sorted by title and not in the order of the failures: Firefox is given
        // last and shown first, and Cookies moves ahead of History.
        EXPECT_EQ(rows, c.rows) << c.name;
        // Two cases have no finished group, and stepsDone tells them apart: 0 steps is the picture
        // of a complete failure, 3 steps that of a partial one.
        if (c.done == 0)
            shot(sheet, c.stepsDone == 0 ? QStringLiteral("result-failed") : QStringLiteral("result-partial"));
    }
    // Entries deleted from a file that kept its size: the headline counts the entries; a file that
    // shrank tells its bytes, the entries beside them.
    struct Figure {
        std::int64_t freed, records;
        const char* caption;
        const char* value;
        const char* detail;
    };
    // Both cases hold 12 entries. With no bytes freed the entries become the headline; with 4000
    // bytes the headline is "4 KB", in units of 1000, and the entries move to the detail text.
    for (const Figure& c : {Figure{0, 12, "protection.resultDeleted", "12 entries", "1 group cleaned"},
                            Figure{4000, 12, "summary.title", "4 KB", "1 group cleaned \u00B7 12 entries"}}) {
        ProtectionResult result;
        result.groups = result.done = 1;
        result.freed = c.freed;
        result.records = c.records;
        ProtectionResultSheet sheet(&view, *rig.model, result);
        const auto lines = sheet.findChildren<FreedLine*>();
        ASSERT_EQ(lines.size(), 1u) << c.caption;
        EXPECT_EQ(lines[0]->titleKey(), QString::fromLatin1(c.caption));
        EXPECT_EQ(lines[0]->value(), QString::fromLatin1(c.value));
        EXPECT_EQ(sheet.detailText(), QString::fromUtf8(c.detail));
        if (c.freed == 0) shot(sheet, QStringLiteral("result-entries"));
    }
    // The result's Trash line stands only under what went to the Trash, and beside entries deleted
    // in place says that only that part can be put back.
    struct Trashed {
        const char* name;
        ProtectionJob job;
        int trashedItems;
        std::int64_t records;
        int done;
        const char* note; // empty: none
    };
    for (const Trashed& c : {
             Trashed{"entries deleted in place", ProtectionJob::privacy, 0, 12, 1, ""},
             Trashed{"a deletion in place that failed", ProtectionJob::privacy, 0, 0, 0, ""},
             Trashed{"caches in the Trash", ProtectionJob::privacy, 3, 0, 1, "confirm.note"},
             Trashed{"caches and entries", ProtectionJob::privacy, 3, 12, 2, "confirm.note.mixed"},
             Trashed{"a threat stopped, nothing trashed", ProtectionJob::malware, 0, 0, 1, ""},
             Trashed{"a threat's files in the Trash", ProtectionJob::malware, 2, 0, 1, "confirm.note"},
         }) {
        ProtectionResult result;
        result.job = c.job;
        result.groups = 2;
        result.done = c.done;
        result.trashedItems = c.trashedItems;
        // Follows from the number of items, 3 giving 12000 bytes and 0 giving none, so a case
        // cannot claim bytes in the Trash without an item there.
        result.trashed = result.freed = 4000 * c.trashedItems;
        result.records = c.records;
        // There are two groups throughout, so cases with done at 0 or 1 also carry a failure. The
        // Trash note must depend on the trashed items and the entries, whether or not something
        // failed.
        if (c.done < result.groups) result.firstFailure = QStringLiteral("Firefox: damaged or not a database");
        ProtectionResultSheet sheet(&view, *rig.model, result);
        const auto notes = sheet.findChildren<TrashNotice*>();
        // No item in the Trash means no note, even with 12 entries deleted. Items alone give the
        // plain note, and items together with entries the mixed one.
        EXPECT_EQ(notes.empty() ? QString() : notes[0]->textKey(), QString::fromLatin1(c.note)) << c.name;
    }
    // Each kind is told its fate once: the header says what goes to the Trash, the warning what is
    // deleted for good, the note what can be put back.
    struct Sheet {
        bool rows, thumbnails, trash;
        const char* warning; // empty: none
        const char* message; // empty: none
        const char* note;    // empty: none
    };
    for (const Sheet& c : {
             Sheet{false, false, true, "", "confirm.message", "confirm.note"},
             Sheet{true, false, false, "protection.permanentRows", "", ""},
             Sheet{false, true, false, "protection.permanentThumbnails", "", ""},
             Sheet{true, true, false, "protection.permanentNote", "", ""},
             Sheet{true, false, true, "protection.permanentRows", "protection.confirmMessage.mixed",
                   "confirm.note.mixed"},
             Sheet{true, true, true, "protection.permanentNote", "protection.confirmMessage.mixed",
                   "confirm.note.mixed"},
         }) {
        ProtectionPending pending;
        pending.hasRows = c.rows;
        pending.hasThumbnailReset = c.thumbnails;
        // Derived from the two kinds that are deleted for good, so that the flags of a case cannot
        // contradict each other.
        pending.hasPermanent = c.rows || c.thumbnails;
        pending.hasTrash = c.trash;
        // One default action keeps the plan from being empty. What it contains does not matter, as
        // the expected texts follow from the flags above.
        pending.plan.actions.resize(1);
        ProtectionConfirmSheet sheet(&view, *rig.model, pending);
        const std::string name = std::string(c.warning) + "/" + c.message;
        // Compared as a whole list: either no warning or exactly this one, so two warnings about
        // the same fate would fail as well.
        EXPECT_EQ(warnings(sheet),
                  *c.warning ? std::vector{text(QString::fromLatin1(c.warning))} : std::vector<QString>{})
            << name;
        const auto headers = sheet.findChildren<SheetHeader*>();
        ASSERT_EQ(headers.size(), 1) << name;
        EXPECT_EQ(headers[0]->messageKey(), QString::fromLatin1(c.message)) << name;
        const auto notes = sheet.findChildren<TrashNotice*>();
        EXPECT_EQ(notes.empty() ? QString() : notes[0]->textKey(), QString::fromLatin1(c.note)) << name;
    }
}

} // namespace vuzavo::test

namespace vuzavo::test {
namespace {

// A Linux home as people have it: Firefox, Chrome and Chromium profiles with their caches,
// thumbnails, a shell history, recent files, and autostart entries and user units for the
// malware check (one of them hidden in a dot folder).
void furnishLinux(const fs::path& home) {
    daziru::privacy::test::makeFirefoxProfile(home / ".mozilla/firefox/abcd.default-release", 40, 25);
    put(home / ".mozilla/firefox/profiles.ini",
        "[Profile0]\nName=default-release\nIsRelative=1\nPath=abcd.default-release\nDefault=1\n");
    // The cache lies outside the profile, under .cache, in a folder of the same name as the
    // profile. That name is what links the two, so they have to be changed together; the Chrome
    // cache below is linked through "Default" in the same way.
    put(home / ".cache/mozilla/firefox/abcd.default-release/cache2/entries/A1", std::string(70'000, 'f'));
    daziru::privacy::test::makeChromiumProfile(home / ".config/google-chrome/Default", 30, 20);
    put(home / ".cache/google-chrome/Default/Cache/Cache_Data/data_0", std::string(90'000, 'c'));
    daziru::privacy::test::makeChromiumProfile(home / ".config/chromium/Default", 12, 4);
    for (int i = 0; i < 4; ++i)
        put(home / ".cache/thumbnails/normal" / ("t" + std::to_string(i) + ".png"), std::string(8'000, 't'));
    put(home / ".bash_history", "ls\ncd Projects\nmake\n");
    put(home / ".local/share/recently-used.xbel",
        "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\"><bookmark href=\"file:///home/user/a.txt\"/></xbel>\n");
    // Stands in for the root of the disk: an entry that runs /usr/bin/syncthing finds its program
    // at usr/bin/syncthing below this folder.
    const fs::path system = home / ".daziru-fixture/system";
    auto entry = [&](const fs::path& at, const std::string& name, const std::string& exec) {
        put(at, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n");
    };
    // Writes a small script and makes it executable for its owner, so the programs named by the
    // entries exist and could be run.
    auto tool = [&](const fs::path& at) {
        put(at, "#!/bin/sh\nexit 0\n");
        fs::permissions(at, fs::perms::owner_all);
    };
    tool(home / ".local/bin/x7k2q9zt");
    entry(home / ".config/autostart/x7k2q9zt.desktop", "x7k2q9zt", (home / ".local/bin/x7k2q9zt").string());
    tool(system / "usr/bin/nextcloud");
    entry(home / ".config/autostart/com.nextcloud.desktopclient.nextcloud.desktop", "Nextcloud",
          "/usr/bin/nextcloud --background");
    // Names its program without a path, and no such file is made in this home, so the list also
    // gets an entry whose program cannot be found here.
    entry(home / ".config/autostart/redshift-gtk.desktop", "Redshift", "redshift-gtk");
    tool(system / "usr/bin/syncthing");
    entry(system / "etc/xdg/autostart/syncthing-start.desktop", "Start Syncthing", "/usr/bin/syncthing serve");
    tool(home / ".local/opt/backup/run-backup");
    put(home / ".config/systemd/user/backup-photos.service",
        "[Unit]\nDescription=Nightly backup of the photo library\n[Service]\nExecStart=" +
            (home / ".local/opt/backup/run-backup").string() + "\n[Install]\nWantedBy=default.target\n");
    put(home / ".config/systemd/user/pipewire-tweaks.service",
        "[Unit]\nDescription=Audio tweaks\n[Service]\nExecStart=/usr/bin/true\n[Install]\nWantedBy=default.target\n");
    tool(system / "usr/bin/true");
    // Firefox counts as running, so the screen at its different sizes also has an open browser to
    // show. The panel test sets the facts anew after calling this function, because it needs to
    // choose Firefox's data freely.
    put(home / ".daziru-fixture/protection.json", R"({"running": ["firefox"]})");
}

// Has no state of its own; it carries the window size, which TEST_P reads with GetParam and the
// three instantiations at the end supply.
class ProtectionScreenSizes : public ::testing::TestWithParam<vuzavo::testing::ReviewSize> {};

} // namespace

// The side panel's note and the confirmation tell one fate for every kind of selection, the one
// the run's steps give it: browser entries go for good in both layouts, the thumbnail cache goes
// to the Trash on Linux and is reset for good only in the Mac's layout.
TEST(ProtectionSheets, ThePanelAndTheConfirmationTellOneFateForEverySelection) {
    for (const bool linuxLayout : {false, true}) {
        ProtectionHome home;
        if (linuxLayout) {
            // The layout is written before the rig is made, so the model takes its places from the
            // Linux layout from the start.
            put(home.home() / ".daziru-fixture/layout", "linux");
            furnishLinux(home.home());
        } else {
            populate(home);
        }
        home.facts("{}"); // no browser open: every kind can be chosen
        ProtectionRig rig;
        // Scanned by hand, because there is no ProtectionView in this test, just a panel and
        // sheets on a bare host.
        rig.scan();
        ProtectionModel& model = *rig.model;
        QWidget host;
        host.resize(1180, 740);
        ProtectionSidePanel panel(model, &host);
        // One way to fill the selection: a name for messages and lookups, and the toggles that
        // select it. The names leave out the layout, so the same expectations at the end can be
        // looked up for both.
        struct Pick {
            std::string name;
            std::function<void()> select;
        };
        std::vector<Pick> picks;
        std::optional<ProfileReport> firefox;
        for (const auto& browser : model.browsers()) {
            for (const ProfileReport& profile : model.profiles(browser)) {
                if (browser.browser == Browser::firefox) firefox = profile;
                for (const CategoryReport& category : model.categories(profile)) {
                    // Categories that cannot be chosen are left out, since toggling them would
                    // leave the selection empty and fail the check in the loop below.
                    if (!model.selectableCategories().count({profile.id(), category.category})) continue;
                    // The profile and the category are captured by value. The closure runs long
                    // after this loop, when the report it came from is out of scope.
                    picks.push_back(
                        {std::string(rawValue(browser.browser)) + " " + std::string(rawValue(category.category)),
                         [&model, profile, kind = category.category] { model.toggle(profile, kind); }});
                }
            }
        }
        std::optional<TraceReport> thumbnails;
        for (const TraceReport& trace : model.listedTraces()) {
            if (!ProtectionModel::isSelectable(trace)) continue;
            if (trace.category == TraceCategory::quickLookThumbnails) thumbnails = trace;
            picks.push_back({std::string(rawValue(trace.category)), [&model, trace] { model.toggle(trace); }});
        }
        // Both are dereferenced by the next pick, so a home that lacks either has to stop the test
        // here.
        ASSERT_TRUE(firefox && thumbnails);
        // A mixed selection. In the Mac layout its cache goes to the Trash while the thumbnails
        // are reset for good, so the panel has to say that only a part is lost.
        picks.push_back({"Firefox cache with the thumbnail cache", [&] {
                             model.toggle(*firefox, PrivacyCategory::cache);
                             model.toggle(*thumbnails);
                         }});
        // Guards against a loop over nothing: if the scan found hardly anything to select, the
        // checks below would pass without proving much.
        ASSERT_GE(picks.size(), 10u);
        host.show();
        std::map<std::string, bool> told;
        std::map<std::string, QString> note;
        std::map<std::string, bool> inEntries;
        for (const Pick& pick : picks) {
            const std::string name = (linuxLayout ? "linux: " : "mac: ") + pick.name;
            // The picks toggle, so each has to start from an empty selection. If something were
            // still selected from the round before, the toggle could switch it off, or two kinds
            // would be mixed by accident.
            model.selectAll(false);
            pick.select();
            // The selection must really take effect, since an empty one would make the panel and
            // the sheet agree about nothing.
            ASSERT_FALSE(model.effectiveCategories().empty() && model.effectiveTraces().empty()) << name;
            panel.refresh();
            ProtectionConfirmSheet sheet(&host, model, model.privacyPending());
            sheet.show();
            // The sheet has to be shown and laid out by now, because the positions of its total
            // and its rows are measured below.
            QCoreApplication::processEvents();
            // The panel and the sheet each work out their notice for themselves; this is the check
            // that they never contradict each other.
            EXPECT_EQ(panel.showsPermanentNotice(), sheet.showsPermanentWarning()) << name;
            told[pick.name] = panel.showsPermanentNotice();
            // A selection deleted in place is counted in entries, not as "0 bytes of … selected".
            inEntries[pick.name] = panel.centerUnit() == text(QStringLiteral("protection.entriesUnit")) ||
                                   panel.centerUnit() == text(QStringLiteral("protection.entriesUnit.one"));
            if (inEntries[pick.name]) {
                EXPECT_EQ(panel.headline(), text(QStringLiteral("protection.entriesSelected"),
                                                 {panel.centerNumber() + QStringLiteral(" ") + panel.centerUnit()}))
                    << name;
            }
            note[pick.name] = panel.permanentNote();
            // "All" exactly when nothing of the selection goes to the Trash.
            EXPECT_EQ(note[pick.name] == text(QStringLiteral("protection.permanentAll")),
                      sheet.showsPermanentWarning() && !sheet.showsTrashNotice())
                << name;
            // One figure in the swirl and the total; the total ends where the rows' figures end.
            ASSERT_TRUE(sheet.total()) << name;
            EXPECT_EQ(panel.centerNumber() + QStringLiteral(" ") + panel.centerUnit(), sheet.total()->figureText())
                << name;
            // The two widgets have coordinates of their own, so both right edges are mapped to the
            // sheet before they are compared. The rows' figures end at the inset from the rows'
            // right edge.
            EXPECT_EQ(sheet.total()->mapTo(&sheet, QPointF(sheet.total()->figureRight(), 0)).x(),
                      sheet.rows()->mapTo(&sheet, QPointF(sheet.rows()->width() - sheetrows::inset, 0)).x())
                << name;
        }
        EXPECT_EQ(told["quickLookThumbnails"], !linuxLayout);
        EXPECT_EQ(told["Firefox cache with the thumbnail cache"], !linuxLayout);
        EXPECT_TRUE(told["firefox browsingHistory"]);
        EXPECT_TRUE(inEntries["firefox browsingHistory"]);
        EXPECT_FALSE(told["firefox cache"]);
        EXPECT_EQ(note["firefox browsingHistory"], text(QStringLiteral("protection.permanentAll")));
        // Only the Mac layout mixes the two fates in this selection, so only there is the note
        // about a part expected. On Linux both go to the Trash and the check above already asks
        // for no notice.
        if (!linuxLayout) {
            EXPECT_EQ(note["Firefox cache with the thumbnail cache"],
                      text(QStringLiteral("protection.permanentShort")));
        }
    }
}

// Both tabs with content at every window size and at twice the density: no count without its
// number, no label cut while the right panel keeps its full width, nothing lying over anything
// else. Pictures under review/protection-sizes/.
TEST_P(ProtectionScreenSizes, BothTabsWithContentFitTheWindow) {
    const vuzavo::testing::ReviewSize size = GetParam();
    // Qt reads the scale factor when the application starts, so it cannot be changed for one test.
    // The doubled size runs in a process started with that factor and is skipped in the others.
    if (!vuzavo::testing::runsAt(size)) GTEST_SKIP() << "needs QT_SCALE_FACTOR=" << size.scale;
    rig::App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "protection"}}, true, rig::HomeLayout::linuxPlaces);
    // The app provides the folder, so it has to exist first; the files still go in before
    // showView(), so that the screen finds them.
    furnishLinux(app.folder.path());
    writeOddStartupFiles(app.folder.path());
    MainView& view = app.showView();
    view.resize(size.width, size.height);
    // A window cannot be made smaller than its minimum size. If the content asks for more room
    // than the tested size gives, it shows here, before any of the finer checks.
    ASSERT_EQ(view.size(), QSize(size.width, size.height));
    ProtectionModel& model = app.models.protection();
    ASSERT_TRUE(app.runUntil([&] { return model.hasScanned() && !model.isScanning(); }, 120));
    // Makes sure that the malware tab has rows, as an empty list would fit any window.
    ASSERT_GE(model.findings().size(), 5u);
    // A finding's file and program are named by their paths, which may be cut in the middle.
    std::set<QString> fileNames;
    for (const auto& finding : model.findings())
        if (finding.item.sourceURL)
            fileNames.insert(QString::fromStdString(fs::path(*finding.item.sourceURL).filename().string()));
    // Tells the review which texts may be shortened on purpose: the names of the findings' files
    // and whatever begins like a path, "/" or "~/". A cut in any other text counts as a fault.
    auto meant = [&](const QString& text) {
        return fileNames.contains(text) || text.startsWith(QLatin1Char('/')) || text.startsWith(QStringLiteral("~/"));
    };
    for (ProtectionTab tab : {ProtectionTab::privacy, ProtectionTab::malware}) {
        model.setTab(tab);
        vuzavo::testing::settleScreens(app.scheduler, view);
        const QString name = tab == ProtectionTab::privacy ? QStringLiteral("privacy") : QStringLiteral("malware");
        // Each fault is reported on its own without ending the test, so one run lists what is
        // wrong on both tabs.
        for (const QString& fault :
             vuzavo::testing::reviewFaults(view, size, QStringLiteral("protection-sizes"), name, meant))
            ADD_FAILURE() << fault.toStdString();
        // The toolbar's count ("6 items checked") has the room for all of it, its number first.
        auto* screen = view.findChild<ProtectionView*>();
        ASSERT_TRUE(screen);
        const QString count = screen->countText();
        QWidget* label = nullptr;
        // The count's widget is found by its accessible name, which is the full text even where
        // the painted text would be cut.
        for (QWidget* widget : screen->findChildren<QWidget*>())
            if (widget->accessibleName() == count && widget->isVisibleTo(screen)) label = widget;
        ASSERT_TRUE(label) << count.toStdString();
        // Text widths are fractions while widgets have whole widths, so half a unit of difference
        // is allowed. The measured font has to be the one the label is painted with, here 11 and
        // monospaced; a change there belongs here too.
        EXPECT_GE(label->width() + 0.5,
                  paint::textWidth(count, paint::font(11, QFont::Normal, paint::Design::monospaced)))
            << name.toStdString() << ": " << count.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Default, ProtectionScreenSizes, ::testing::Values(vuzavo::testing::ReviewSize{1180, 740}),
                         vuzavo::testing::reviewSizeLabel);
INSTANTIATE_TEST_SUITE_P(Small, ProtectionScreenSizes,
                         ::testing::Values(vuzavo::testing::ReviewSize{900, 600},
                                           vuzavo::testing::ReviewSize{800, 560}),
                         vuzavo::testing::reviewSizeLabel);
// The smallest window again, at a scale of 2, where rounding to device pixels differs from the
// plain sizes above.
INSTANTIATE_TEST_SUITE_P(Doubled, ProtectionScreenSizes, ::testing::Values(vuzavo::testing::ReviewSize{800, 560, 2}),
                         vuzavo::testing::reviewSizeLabel);

} // namespace vuzavo::test
