// The Applications screen over a real model: the sheets and the stage follow a request, the plan
// box and kept lists size and order themselves, the stage's spiral at rest; and the review picture
// of the screen in its modes (review/apps-screen.png).
#include "AppsReview.h"
#include "AppsViewFixtures.h"
#include "LayoutFaults.h"
#include "DaziruPlatform/Environment.h"
#include "QtApp.h"
#include "ShownText.h"
#include "tests/Support/InodeFlag.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "VuzavoVuzeraz/Applications/Views/AppBadges.h"
#include "VuzavoVuzeraz/Applications/Views/AppDetail.h"
#include "VuzavoVuzeraz/Applications/Views/ApplicationsView.h"
#include "VuzavoVuzeraz/Applications/Views/AppsCollection.h"
#include "VuzavoVuzeraz/Applications/Views/AppsConfirmSheet.h"
#include "VuzavoVuzeraz/Applications/Views/AppsResultSheet.h"
#include "VuzavoVuzeraz/Applications/Views/AppsToolbar.h"
#include "VuzavoVuzeraz/Applications/Views/BatchBar.h"
#include "VuzavoVuzeraz/Applications/Views/OfferedFolderRow.h"
#include "VuzavoVuzeraz/Applications/Views/UninstallStage.h"
#include "VuzavoVuzeraz/Applications/Views/ValueLabel.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/FreedLine.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"
#include "VuzavoVuzeraz/Shell/Views/WarningRow.h"

#include <linux/fs.h>
#include <unistd.h>

#include <QAbstractScrollArea>
#include <QLabel>
#include <QLocale>
#include <QPainter>

#include <cmath>
#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::test;
using daziru::uninstall::InstalledApp;
using daziru::uninstall::Leftover;
using daziru::uninstall::LeftoverKind;
using daziru::uninstall::UninstallPlan;
namespace fs = std::filesystem;

namespace {

// Builds a cache leftover with a fixed size of 100 bytes. The totals below rely on that figure:
// one leftover adds 100 to a sum. An item with `admin` set stands for one the run leaves in place.
// The address is just text; no file is made for it.
Leftover leftover(const std::string& url, bool admin = false) {
    Leftover item;
    item.url = url;
    item.kind = LeftoverKind::cache;
    item.sizeOnDisk = 100;
    item.requiresAdmin = admin;
    return item;
}

// Builds one row group of a confirmation without a model or a scan: an application of 1000 bytes
// with `leftovers` items of 100 bytes each. In `orphanCleanup` mode `plan.app` stays unset, so a
// caller may dereference it for the other modes alone.
AppsPlanEntry entry(const std::string& title, UninstallPlan::Mode mode, int leftovers, bool running = false) {
    AppsPlanEntry e;
    e.id = "/Applications/" + title + ".app";
    e.title = title;
    // An orphan clean-up has no application behind it, so it gets neither `plan.app` nor an icon.
    // The symbol check in the plan box test depends on this difference.
    if (mode != UninstallPlan::Mode::orphanCleanup) {
        InstalledApp app;
        app.url = e.id;
        app.name = title;
        app.sizeOnDisk = 1000;
        e.plan.app = app;
        e.icon = "/nowhere/icon.icns";
    }
    e.plan.mode = mode;
    // The running number keeps the addresses apart: title "A" with two leftovers gives /h/A0 and
    // /h/A1.
    for (int i = 0; i < leftovers; ++i) e.plan.leftovers.push_back(leftover("/h/" + title + std::to_string(i)));
    e.isRunning = running;
    return e;
}

// A program installed in the home, with its menu entry and its own icon.
AppsPlanEntry home(UninstallPlan::Mode mode) {
    // With the one leftover and the two paths set below, an uninstall of this program lists four
    // rows: the program, its menu entry, its icon and the leftover. A reset lists the leftover
    // alone.
    AppsPlanEntry e = entry("Sketch", mode, 1);
    e.plan.app->source = daziru::uninstall::AppSource::homeEntry;
    // These paths serve tests that look at rows and texts. A test that adds up sizes replaces them
    // with files it has really written.
    e.plan.app->homeEntries = {"/h/.local/share/applications/sketch.desktop",
                               "/h/.local/share/icons/hicolor/256x256/apps/sketch.png"};
    return e;
}

// Fills a macOS-like home with nine applications of known sizes and with data for three kinds of
// match: files under an application's identifier, a folder under its name, and files that belong
// to none of them.
void fillScreen(AppsRig& rig) {
    rig.app("Scribe", "com.maker.editor", 48'200'000);
    rig.app("Photon Studio", "com.photon.studio", 1'830'000'000);
    rig.app("Quill", "com.quill.app", 12'400'000);
    rig.app("Harbor", "com.harbor.vpn", 96'000'000);
    rig.app("Sketchbook", "com.sketch.pro", 512'000'000);
    rig.app("Zephyr", "com.zephyr.mail", 2'100'000);
    rig.app("Lumen", "com.lumen.reader", 31'000'000);
    rig.app("Tally", "com.tally.sheets", 77'000'000);
    rig.systemApp("Calculator", "com.apple.calculator");
    // Scribe's data is filed partly under its identifier, com.maker.editor, and partly under its
    // plain name, so its search for leftovers has both to find.
    rig.home.writeFile("Library/Preferences/com.maker.editor.plist", std::string(4'000, 'p'));
    rig.home.writeFile("Library/Caches/com.maker.editor/cache.db", std::string(180'000, 'c'));
    rig.home.writeFile("Library/Application Support/Scribe/notes.db", std::string(90'000, 'n'));
    // No application above carries com.gone.player or net.tiny.helper, so these files are what the
    // orphans mode has to show. The review picture ticks the first orphan group and needs at least
    // one to exist.
    rig.home.writeFile("Library/Caches/com.gone.player/media", std::string(250'000, 'm'));
    rig.home.writeFile("Library/Preferences/com.gone.player.plist", "p");
    rig.home.writeFile("Library/Preferences/net.tiny.helper.plist", "t");
}

// A Linux home whose menu holds packages the system needs beside an ordinary one, with dpkg's
// records below the fixture's machine folder.
void fillLinux(AppsRig& rig) {
    // The marker makes the fixture home count as a Linux one. Callers fill the home before they
    // make the model, so that its first load already sees this layout.
    rig.home.writeFile(".daziru-fixture/layout", "linux");
    const std::string system = ".daziru-fixture/system/";
    std::string status;
    // `required` decides between "Priority: required" with "Essential: yes" and a plain "optional"
    // in the package's record. Two packages are needed by the system; Scribe is the ordinary one
    // that the uninstall tests can choose.
    const struct {
        const char* package;
        const char* name;
        bool required;
    } packages[] = {{"basetool", "Base Tool", true}, {"settings", "System Settings", true}, {"scribe", "Scribe", false}};
    // Each package is described in three places that have to agree: its paragraph in the status
    // file, its file list, and the menu entry. The list names
    // /usr/share/applications/<package>.desktop, which is where the entry is written below the
    // machine folder; if the two differed, the entry could not be traced back to its package.
    for (const auto& package : packages) {
        // The paragraph must end in an empty line, as that is what separates packages in dpkg's
        // status file. Installed-Size is counted in KiB there, so 2048 stands for 2 MiB.
        status += std::string("Package: ") + package.package + "\nStatus: install ok installed\nPriority: " +
                  (package.required ? "required\nEssential: yes" : "optional") +
                  "\nInstalled-Size: 2048\nArchitecture: amd64\nVersion: 2:9.0.1378-2+deb12u2\n\n";
        rig.home.writeFile(system + "var/lib/dpkg/info/" + package.package + ".list",
                           std::string("/usr/share/applications/") + package.package + ".desktop\n");
        rig.home.writeFile(system + "usr/share/applications/" + package.package + ".desktop",
                           std::string("[Desktop Entry]\nType=Application\nName=") + package.name + "\nExec=" +
                               package.package + "\n");
    }
    // The packages share one status file, so it is written once, after the loop has gathered all
    // the paragraphs.
    rig.home.writeFile(system + "var/lib/dpkg/status", status);
}

// Moves the test clock in small steps, letting worker results in between.
void run(AppsRig& rig, double seconds) {
    // Small steps let a timer that one step sets off start the next one at nearly the right time,
    // which a single long jump would not. The tenths are added up as doubles, so the clock may end
    // one step past `seconds`.
    for (double t = 0; t < seconds; t += 0.1) {
        rig.scheduler.settle();
        rig.scheduler.advance(0.1);
    }
    // The last step may itself have started work; its results are let in before the caller checks
    // anything.
    rig.scheduler.settle();
}

} // namespace

// Checks the height by hand-made sums: 39 for an application's heading and 24 for each row below
// it. Two applications simply add up: an uninstall with two leftovers has three rows, a reset with
// one leftover has one, so 39 + 72 + 39 + 24 = 174.
TEST(AppsSheets, PlanBoxGrowsWithItsRowsUpToThreeApplicationsOfFourRows) {
    using Mode = UninstallPlan::Mode;
    // The case with 30 leftovers shows the upper limit. Its 31 rows would need 39 + 31 * 24 = 783,
    // but the box stops at 3 * (39 + 4 * 24) = 405.
    const struct {
        std::vector<AppsPlanEntry> entries;
        double height;
    } cases[] = {
        {{entry("A", Mode::uninstall, 0)}, 39 + 24}, // the bundle row alone
        {{entry("A", Mode::reset, 2)}, 39 + 2 * 24}, // a reset never lists the bundle
        {{entry("A", Mode::uninstall, 2), entry("B", Mode::reset, 1)}, 39 + 3 * 24 + 39 + 24},
        {{entry("O", Mode::orphanCleanup, 3)}, 39 + 3 * 24},
        {{entry("A", Mode::uninstall, 30)}, 3 * (39 + 4 * 24)},
        {{home(Mode::uninstall)}, 39 + 3 * 24 + 24}, // its entry and icon go with it
        {{home(Mode::reset)}, 39 + 24},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(AppsConfirmSheet::planHeight(c.entries), c.height);
    // An entry without an application is drawn with a named symbol. One with an application gets
    // an empty name here.
    EXPECT_EQ(AppsConfirmSheet::entrySymbol(entry("O", Mode::orphanCleanup, 1)), QStringLiteral("app.dashed"));
    EXPECT_TRUE(AppsConfirmSheet::entrySymbol(entry("A", Mode::uninstall, 1)).isEmpty());
}

// Nothing goes to the Trash that the confirmation does not list: a home program's entries and
// icons are listed with it.
TEST(AppsSheets, AHomeProgramsEntriesAndIconsAreListedWithIt) {
    AppsRig rig;
    const auto model = rig.make();
    AppsConfirmSheet sheet(nullptr, *model, {home(UninstallPlan::Mode::uninstall)});
    // The sheet has no parent and is not shown by the test, so it is given a definite size before
    // its texts are read.
    sheet.resize(AppsConfirmSheet::sheetWidth, 600);
    const QStringList shown = vuzavo::testing::shownTexts(sheet);
    for (const char* path : {"/h/.local/share/applications/sketch.desktop", "/h/.local/share/icons/hicolor/256x256/apps/sketch.png"}) {
        // The sheet shows paths in their short form, so the expected path goes through the same
        // formatter. On failure the message lists all texts found, which tells a missing row from
        // one worded differently.
        EXPECT_TRUE(shown.contains(PathFormat::shortPath(QString::fromUtf8(path)))) << path << "\n"
                                                                                    << shown.join(u'\n').toStdString();
    }
}

// The total is the sum of the rows the sheet lists, a home program's entry and icon included;
// an application that cannot be moved lists itself alone, locked, adds nothing and says why, and
// with nothing else to do there is nothing to confirm.
TEST(AppsSheets, TheTotalIsTheSumOfTheRowsAndWhatCannotMoveOffersNothing) {
    AppsRig rig;
    const auto model = rig.make();
    AppsPlanEntry sketch = home(UninstallPlan::Mode::uninstall);
    // Real files take the place of the made-up paths, since the size of a home program's entry is
    // read from the disk. 6000 and 20000 bytes are large enough to stand out from the fixed 1000
    // and 100.
    sketch.plan.app->homeEntries = {rig.home.writeFile(".local/share/applications/sketch.desktop", std::string(6000, 'd')).string(),
                                    rig.home.writeFile(".local/share/icons/hicolor/256x256/apps/sketch.png",
                                                       std::string(20000, 'p'))
                                        .string()};
    std::int64_t rows = 1000 + 100; // the program and its one leftover
    // The expected sum uses the same measure for the entry and the icon as the plan does, so it
    // holds whatever block size the file system rounds up to.
    for (const auto& item : sketch.plan.app->homeEntries) rows += UninstallPlan::homeItemSize(item);
    // Guards the comparison below: if the two files measured as nothing, the sums could agree
    // without the entry and icon having been counted. At least 1100 + 26000 = 27100 must come out.
    ASSERT_GE(rows, 1100 + 26000);
    EXPECT_EQ(AppsConfirmSheet::total({sketch}), rows);
    // A row that needs an administrator is left in place by the run: listed locked, not counted.
    AppsPlanEntry locked = sketch;
    daziru::uninstall::Leftover held;
    held.url = "/h/.config/sketch-system";
    held.sizeOnDisk = 5000;
    held.requiresAdmin = true;
    // The item adds a row of 5000 bytes to a copy of the same program, and the total is still
    // expected to be `rows`. A total that counted it would promise more than the run moves.
    locked.plan.leftovers.push_back(held);
    EXPECT_EQ(AppsConfirmSheet::total({locked}), rows);

    AppsPlanEntry stuck = entry("Stuck", UninstallPlan::Mode::uninstall, 0);
    // The flag alone turns the program's 1000 bytes into nothing: beside Sketch the total stays
    // Sketch's own.
    stuck.cannotMove = true;
    EXPECT_EQ(AppsConfirmSheet::total({sketch, stuck}), rows);
    // One heading and one row, 39 + 24 = 63: the locked program itself.
    EXPECT_DOUBLE_EQ(AppsConfirmSheet::planHeight({stuck}), 39 + 24);
    {
        // With this one entry there is nothing left to confirm, so the button must refuse input
        // and look disabled as well. The two states are asked for separately below because a
        // button could have one without the other.
        AppsConfirmSheet sheet(nullptr, *model, {stuck});
        ASSERT_EQ(sheet.cannotMoveWarnings().size(), 1u);
        EXPECT_TRUE(sheet.cannotMoveWarnings()[0]->text().startsWith(QStringLiteral("Stuck cannot be moved to the Trash")));
        EXPECT_FALSE(sheet.confirmButton()->isEnabled());
        // ... and looks it: drawn as a disabled action, as the other sheets draw theirs.
        EXPECT_FALSE(sheet.confirmButton()->isActionEnabled());
    }
    // One entry that can go is enough to enable the button; the stuck one beside it does not block
    // the rest.
    AppsConfirmSheet sheet(nullptr, *model, {sketch, stuck});
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());

    // Each cause read before the confirmation is said with the place that holds the program back.
    using Cause = daziru::uninstall::MoveBlock::Cause;
    // From here on `home` is the fixture's folder and hides the helper function of the same name,
    // so no further home program can be built with it in this test. Paths below this folder are
    // expected with a leading ~, others, such as /srv/apps/stuck, in full.
    const std::string home = rig.home.str();
    // The named place is the one that holds the program back, which need not be the program
    // itself: for an append-only or unwritable folder it is that folder.
    const struct {
        Cause cause;
        std::string path;
        QString text;
    } causes[] = {
        {Cause::outsideHome, "/srv/apps/stuck",
         QStringLiteral("Stuck cannot be moved to the Trash: it lies outside your home folder, in /srv/apps/stuck. "
                        "Nothing of it is removed.")},
        {Cause::immutable, home + "/Applications/Stuck.AppImage",
         QStringLiteral("Stuck cannot be moved to the Trash: ~/Applications/Stuck.AppImage is marked unchangeable "
                        "(immutable). Nothing of it is removed.")},
        {Cause::appendOnly, home + "/Applications",
         QStringLiteral("Stuck cannot be moved to the Trash: ~/Applications may only be added to (append-only). "
                        "Nothing of it is removed.")},
        {Cause::notWritable, home + "/opt",
         QStringLiteral("Stuck cannot be moved to the Trash: you may not change ~/opt. Nothing of it is removed.")},
    };
    for (const auto& c : causes) {
        // The same entry is used for every cause. Only the block changes, so a difference in the
        // text can come from nowhere else.
        stuck.whyCannotMove = daziru::uninstall::MoveBlock{c.cause, c.path};
        EXPECT_EQ(AppsConfirmSheet::cannotMoveNote(stuck), c.text);
    }

    // What stays while its program goes is said as well: an item something holds back, and
    // what of a home program is not its own (where only its launcher or its file goes).
    AppsPlanEntry quill = sketch;
    // A staying item is a pair: the path that stays and the block that holds it. Here both are the
    // same path, which is why the sentence names it twice.
    quill.staying = {{home + "/.config/sketch", daziru::uninstall::MoveBlock{Cause::immutable, home + "/.config/sketch"}}};
    // `quill` is a copy of `sketch` and keeps its title, so the sentences from here on speak of
    // Sketch.
    EXPECT_EQ(AppsConfirmSheet::cannotMoveNotes({quill}),
              QStringList{QStringLiteral("~/.config/sketch stays: ~/.config/sketch is marked unchangeable (immutable).")});
    // The item held back still gets a row of its own in the list, one more than the same program
    // has without it.
    EXPECT_EQ(AppsConfirmSheet::pathRows(quill), AppsConfirmSheet::pathRows(sketch) + 1);
    using Why = daziru::uninstall::InstalledApp::Kept::Why;
    // The reason picks the sentence and also its opening: where the user's own script or a file
    // with a second name stays, only the launcher goes; where a shared folder stays, the program
    // file goes.
    const struct {
        Why why;
        std::string path;
        QString text;
    } kept[] = {
        {Why::userWork, home + "/Documents/scripts/sketch.sh",
         QStringLiteral("Only the launcher of Sketch goes: ~/Documents/scripts/sketch.sh is your own file and stays.")},
        {Why::hardLink, home + "/.local/bin/sketch",
         QStringLiteral("Only the launcher of Sketch goes: ~/.local/bin/sketch has another name on disk, so it stays "
                        "and its space would not be freed.")},
        {Why::sharedFolder, home + "/opt/bin",
         QStringLiteral("Only the program file of Sketch goes: ~/opt/bin holds other things and stays.")},
    };
    for (const auto& c : kept) {
        quill.plan.app->kept = daziru::uninstall::InstalledApp::Kept{c.path, c.why};
        EXPECT_EQ(AppsConfirmSheet::keptNotes({quill}), QStringList{c.text});
        // The static text and the sheet are checked for the same entry, so a note that is worded
        // rightly but not put on the sheet is caught too.
        AppsConfirmSheet sheet(nullptr, *model, {quill});
        ASSERT_EQ(sheet.keptWarnings().size(), 1u);
        EXPECT_EQ(sheet.keptWarnings()[0]->text(), c.text);
    }

    // A folder that stays says what in it keeps it, with that item.
    using Holds = daziru::uninstall::InstalledApp::Kept::Holds;
    // With `Holds` the path of the item found is given as a fourth value, and the sentence ends
    // with it. A tool's home, below, has no single item to name and passes an empty one.
    quill.plan.app->kept = daziru::uninstall::InstalledApp::Kept{home + "/opt/acme", Why::sharedFolder, Holds::otherProgram,
                                                                 home + "/opt/acme/bin/acsheet"};
    EXPECT_EQ(AppsConfirmSheet::keptNotes({quill}),
              QStringList{QStringLiteral("Only the program file of Sketch goes: ~/opt/acme stays, as it holds another "
                                         "program, ~/opt/acme/bin/acsheet.")});
    quill.plan.app->kept = daziru::uninstall::InstalledApp::Kept{home + "/.cargo", Why::sharedFolder, Holds::toolHome, {}};
    EXPECT_EQ(AppsConfirmSheet::keptNotes({quill}),
              QStringList{QStringLiteral("Only the program file of Sketch goes: ~/.cargo keeps a language's tools and stays.")});

    // A folder offered with it is an unticked row that says what it holds and why it is only
    // offered; the note about the same folder gives way to it.
    using Offered = daziru::uninstall::InstalledApp::Offered;
    // The note about a kept folder and the offer are about the same path, ~/opt/stuff. That equal
    // path is the condition under which the note is dropped.
    quill.plan.app->kept = daziru::uninstall::InstalledApp::Kept{home + "/opt/stuff", Why::sharedFolder};
    // The values are set by position: the path first, then the reason, what the folder holds, the
    // number of files (3) and the size (2,100,000). A field added in the middle of the struct
    // would shift those after it.
    quill.plan.app->offered =
        Offered{home + "/opt/stuff", std::nullopt, Offered::Why::notNamed, {"bin", "lib", "README"}, 3, 2'100'000, {}, false, {}};
    EXPECT_TRUE(AppsConfirmSheet::keptNotes({quill}).isEmpty());
    AppsConfirmSheet offering(nullptr, *model, {quill});
    ASSERT_EQ(offering.offeredRows().size(), 1u);
    // The offered folder must start unticked: it goes with the program only by the user's own
    // choice.
    EXPECT_FALSE(offering.offeredRows()[0]->isChecked());
    EXPECT_EQ(offering.offeredRows()[0]->title(), QStringLiteral("Also move ~/opt/stuff to the Trash"));
    // The list of names is joined by the locale, as the sheet does it, so the test does not depend
    // on how a language writes "and". The text ends in a full stop and a space, so that a further
    // sentence can be put straight after it.
    const QString holds = QStringLiteral("It holds ") + QLocale().createSeparatedList({"bin", "lib", "README"}) +
                          QStringLiteral(": 3 files, ") + ByteFormat::string(2'100'000) + QStringLiteral(". ");
    EXPECT_EQ(offering.offeredRows()[0]->detail(),
              holds + QStringLiteral("It is not named after Sketch, so it goes only if you tick it."));
    // Each case sets the four fields that shape the sentence. Unknown files are named relative to
    // the offered folder, so opt/stuff/plugins/my_export.py appears as plugins/my_export.py, while
    // launchers lie outside it and are named from ~. The `above` case cuts the last two
    // characters, the full stop and space, because its sentence goes on after a comma.
    const struct {
        Offered::Why why;
        std::vector<std::string> notKnown;
        bool more;
        std::vector<std::string> launchers;
        QString text;
    } offers[] = {
        {Offered::Why::hidden, {}, false, {}, holds + QStringLiteral("It lies hidden in your home folder, so it goes only if you tick it.")},
        {Offered::Why::notKnown, {home + "/opt/stuff/plugins/my_export.py", home + "/opt/stuff/notes.txt"}, false, {},
         QStringLiteral("Not known to be Sketch's: ") +
             QLocale().createSeparatedList({"plugins/my_export.py", "notes.txt"}) + QStringLiteral(". ") + holds +
             QStringLiteral("It goes only if you tick it.")},
        {Offered::Why::notKnown, {home + "/opt/stuff/a.mscz", home + "/opt/stuff/b.aup3"}, true, {},
         QStringLiteral("Not known to be Sketch's, among others: ") + QLocale().createSeparatedList({"a.mscz", "b.aup3"}) +
             QStringLiteral(". ") + holds + QStringLiteral("It goes only if you tick it.")},
        {Offered::Why::above, {}, false, {},
         holds.chopped(2) + QStringLiteral(", the rest of Sketch's install around the folder its program is in. It goes "
                                           "only if you tick it.")},
        {Offered::Why::notNamed, {}, false, {home + "/tools/stuff", home + "/Desktop/stuff.desktop"},
         holds + QStringLiteral("It is not named after Sketch, so it goes only if you tick it. What leads into it goes "
                                "with it: ") +
             QLocale().createSeparatedList({"~/tools/stuff", "~/Desktop/stuff.desktop"}) + QStringLiteral(".")},
    };
    for (const auto& c : offers) {
        // Each case works on its own copy, so `quill` still has its original offer for the checks
        // after the loop.
        auto offered = quill;
        offered.plan.app->offered->why = c.why;
        offered.plan.app->offered->notKnown = c.notKnown;
        offered.plan.app->offered->moreNotKnown = c.more;
        offered.plan.app->offered->launchers = c.launchers;
        EXPECT_EQ(AppsConfirmSheet::offeredDetail(offered), c.text);
    }
    // Ticked but held back, its row says why it stays, and no other note repeats it.
    auto heldBack = quill;
    // `untaken` and a staying item for the folder's own path are set together; with both, the
    // row's text changes from the offer to the reason the folder stays.
    heldBack.untaken = heldBack.plan.app;
    heldBack.staying = {{home + "/opt/stuff", {daziru::uninstall::MoveBlock::Cause::immutable, home + "/opt/stuff"}}};
    EXPECT_EQ(AppsConfirmSheet::offeredDetail(heldBack),
              QStringLiteral("~/opt/stuff stays: ~/opt/stuff is marked unchangeable (immutable)."));
    // The folder is the one staying item here, so an empty list shows that the general notes leave
    // it out, as its row has already said it.
    EXPECT_TRUE(AppsConfirmSheet::cannotMoveNotes({heldBack}).isEmpty());

    // A wrapper that goes while the program it starts stays.
    quill.plan.app->kept.reset();
    // The program's place is given as the wrapper writes it, with the variable in it, and is shown
    // unchanged: the sentence names $RELAY_HOME/relay and not a resolved path.
    quill.plan.app->unfollowed = {{home + "/.local/bin/relay", "$RELAY_HOME/relay"}};
    EXPECT_EQ(AppsConfirmSheet::keptNotes({quill}),
              QStringList{QStringLiteral("~/.local/bin/relay goes with Sketch, but the program it starts, "
                                         "$RELAY_HOME/relay, stays where it is.")});
}

// Ticking the folder offered with a program says again what stays: what leads into the folder
// (a launcher on the Desktop) goes with it and, held back, is named as staying beside the other
// notes; unticking takes that back. Nothing that contradicts the offer is said about the folder.
TEST(AppsSheets, TickingAnOfferedFolderSaysAgainWhatStays) {
    // Permission bits do not hold root back, so the launcher has to be locked in a different way
    // depending on who runs the test, and the expected sentence differs with it.
    const bool root = ::geteuid() == 0;
    AppsRig rig;
    fillLinux(rig);
    const fs::path home = rig.home.path();
    // Two programs lie in one folder: the menu entry starts fooview, the Desktop launcher starts
    // fooview-helper. This makes the launcher something that leads into the folder without being
    // the menu entry of the program being removed.
    rig.home.writeFile("opt/stuff/bin/fooview", "#!/bin/sh\n");
    // Replaces the file's whole mode with read, write and execute for the owner, so that the
    // script counts as a program that can be started.
    fs::permissions(home / "opt/stuff/bin/fooview", fs::perms::owner_all);
    rig.home.writeFile("opt/stuff/bin/fooview-helper", "#!/bin/sh\n");
    // The literal is split after \x7f because E is a hexadecimal digit: written in one piece, the
    // escape would take it in as part of its own number.
    rig.home.writeFile("opt/stuff/lib/libfoo.so", std::string("\x7f" "ELF", 4) + std::string(9'000, 'f'));
    rig.home.writeFile(".local/share/applications/fooview.desktop",
                       "[Desktop Entry]\nType=Application\nName=FooView\nExec=" + (home / "opt/stuff/bin/fooview").string() + "\n");
    // The launcher writes its program with ~ where the menu entry has the full path, so both
    // spellings have to be traced to the same folder.
    rig.home.writeFile("Desktop/fooview-helper.desktop",
                       "[Desktop Entry]\nType=Application\nName=Helper\nExec=~/opt/stuff/bin/fooview-helper\n");
    AppsServices services = rig.services();
    // Sizes are read from the real files written above, while the rest of the services stay the
    // rig's, the scheduler that the test drives among them.
    services.measure = AppsServices::live().measure;
    AppsModel model(AppsEnvironment::make(), services);
    model.loadIfNeeded(false);
    // The offer is read from the loaded list, so the test waits until the list is there and its
    // sizes are measured before it copies the application out.
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return !model.isLoading() && rig.measured(model); }));
    const auto app = AppsRig::named(model, "FooView");
    ASSERT_TRUE(app.offered.has_value());
    // The launcher must already be known as leading into the folder. Otherwise the tick below
    // would have nothing to hold back, and the missing warning would say little about the sheet.
    EXPECT_EQ(app.offered->launchers, std::vector<std::string>{(home / "Desktop/fooview-helper.desktop").string()});
    // The launcher cannot be moved: as root an immutable file, else a Desktop this user may not change.
    std::optional<daziru::test::HeldInodeFlag> flag;
    if (root) {
        flag.emplace(home / "Desktop/fooview-helper.desktop", FS_IMMUTABLE_FL);
        // Some file systems and containers refuse the flag even to root. Without it nothing would
        // hold the launcher back, so the test is skipped instead of failing.
        if (!flag->held) GTEST_SKIP() << "the immutable flag cannot be set here";
    } else {
        // Moving a file out of a folder needs write permission on the folder, not on the file.
        // Read and execute remain, so the launcher can still be found and read.
        fs::permissions(home / "Desktop", fs::perms::owner_read | fs::perms::owner_exec);
    }
    // The lock is in place before the request, because the plan prepared for the sheet is where
    // what stays is worked out.
    model.request(AppsOperation::uninstall, {app});
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model.pending().has_value(); }));
    AppsConfirmSheet sheet(nullptr, model, *model.pending());
    ASSERT_EQ(sheet.offeredRows().size(), 1u);
    // While the folder is not ticked, its launcher is not going anywhere, so there is nothing to
    // say about it yet.
    EXPECT_TRUE(sheet.cannotMoveWarnings().empty());
    EXPECT_TRUE(sheet.keptWarnings().empty());
    // The immutable flag sits on the launcher, so that sentence names the launcher twice; the
    // missing permission sits on the folder, so the other names ~/Desktop as the cause.
    const QString staying = root ? QStringLiteral("~/Desktop/fooview-helper.desktop stays: ~/Desktop/fooview-helper.desktop "
                                                  "is marked unchangeable (immutable).")
                                 : QStringLiteral("~/Desktop/fooview-helper.desktop stays: ~/Desktop is read-only, and you "
                                                  "can change that in its permissions.");
    // The warning is expected straight after the tick, with no events or scheduler run in between:
    // the sheet renews its notes within the change itself.
    sheet.offeredRows()[0]->setChecked(true);
    ASSERT_EQ(sheet.cannotMoveWarnings().size(), 1u);
    EXPECT_EQ(sheet.cannotMoveWarnings()[0]->text(), staying);
    EXPECT_TRUE(sheet.keptWarnings().empty());
    // Unticking must take the note away again; one left behind would speak of a launcher that is
    // no longer part of the plan.
    sheet.offeredRows()[0]->setChecked(false);
    EXPECT_TRUE(sheet.cannotMoveWarnings().empty());
    model.cancel();
    // The lock is lifted while the home still exists. An immutable file, or a folder without write
    // permission, could not be cleared away with the rest of the home.
    flag.reset();
    if (!root) fs::permissions(home / "Desktop", fs::perms::owner_all);
}

// A failed item's row says why it stayed and what would help; an application that could not be
// moved is named with everything of it staying.
TEST(AppsSheets, TheResultSaysWhyEachFailedItemStayed) {
    AppsRig rig;
    const auto model = rig.make();
    AppsResult result;
    // Three failures that differ in what is known of them: one with a reason, one without, and a
    // package's menu entry with both a reason and a name to show in its place.
    result.failed = {"/h/Applications/Stuck.AppImage", "/h/.config/other", "/usr/share/applications/org.example.Hexwright.desktop"};
    result.failureKeys = {{"/h/Applications/Stuck.AppImage", "apps.why.trashFull"},
                          {"/usr/share/applications/org.example.Hexwright.desktop", "apps.why.installer"}};
    // A package is named by its name, not by the menu entry that stands for it.
    result.names = {{"/usr/share/applications/org.example.Hexwright.desktop", "hexwright"}};
    result.stayed = {"Stuck"};
    EXPECT_EQ(AppsResultSheet::failureText(result, "/h/Applications/Stuck.AppImage"),
              QStringLiteral("No free name in the Trash: empty it"));
    // A failure with no recorded key gives an empty text, so its row shows the path without an
    // invented reason.
    EXPECT_EQ(AppsResultSheet::failureText(result, "/h/.config/other"), QString());
    AppsResultSheet sheet(nullptr, *model, result);
    ASSERT_NE(sheet.stayedWarning(), nullptr);
    EXPECT_EQ(sheet.stayedWarning()->text(),
              QStringLiteral("These apps could not be moved to the Trash, so their data, menu entries and icons stay "
                             "with them: Stuck"));
    sheet.resize(AppsResultSheet::sheetWidth, 600);
    EXPECT_TRUE(vuzavo::testing::shownTexts(sheet).contains(QStringLiteral("No free name in the Trash: empty it")))
        << vuzavo::testing::shownTexts(sheet).join(u'\n').toStdString();
    EXPECT_TRUE(vuzavo::testing::shownTexts(sheet).contains(QStringLiteral("hexwright")))
        << vuzavo::testing::shownTexts(sheet).join(u'\n').toStdString();
    // Goes through every text on the sheet, since the menu entry's file name could slip in
    // anywhere, not just in the row where the package's name is expected.
    for (const auto& shown : vuzavo::testing::shownTexts(sheet)) EXPECT_FALSE(shown.contains(QStringLiteral("Hexwright.desktop")));
}

// After an uninstall in a window of 1180 x 740 (and the smaller sizes), the first row of what was
// not removed, with its reason, is in view without scrolling, however much is said above it.
TEST(AppsSheets, TheFirstReasonRowIsInViewWithoutScrolling) {
    AppsRig rig;
    const auto model = rig.make();
    AppsResult result;
    // The result fills each kind of message that can stand above the list: the amounts freed, an
    // installer's run, a refused application, two that stayed and two items that need an
    // administrator. The more is said above, the further the first failed row is pushed down.
    result.freed = 61'000'000;
    result.trashed = 61'000'000;
    result.removedCount = 9;
    result.toolRuns.push_back({"Sketchbook", daziru::uninstall::AppSource::package, 0, false, false});
    result.refused = {"Harbor"};
    result.stayed = {"Relay", "Stone"};
    result.needsAdmin = {"/h/.config/locked-one", "/h/.config/locked-two"};
    // Four failures give the list more than one row, and each has a reason, as the row to be seen
    // is one with its reason.
    for (const char* name : {"Applications/Relay-x86_64.AppImage", "Applications/Stone.AppImage", ".config/a", ".config/b"}) {
        const std::string url = std::string("/h/") + name;
        result.failed.push_back(url);
        result.failureKeys[url] = "apps.why.outside";
    }
    ReviewPage page;
    for (const QSize size : {QSize(1180, 740), QSize(900, 600), QSize(800, 560)}) {
        SCOPED_TRACE(size.width());
        NightHost host(size.width(), size.height());
        // The host is the sheet's Qt parent and deletes it at the end of each round, so every size
        // starts with a fresh sheet.
        auto* sheet = new AppsResultSheet(&host, *model, result);
        host.show();
        // Layouts and scrolling areas take their final places as events are handled, so positions
        // are read after this.
        runEvents(150);
        ASSERT_NE(sheet->failedCard(), nullptr);
        auto* rows = sheet->failedCard()->findChild<QAbstractScrollArea*>();
        ASSERT_NE(rows, nullptr);
        // The first row as the sheet shows it: inside every scrolling area around it.
        const QWidget* first = rows->viewport();
        // Starts with the top strip of the list, 31 high or less if the list itself is lower, in
        // the host's coordinates. That strip is where the first row is drawn.
        QRect seen(first->mapTo(&host, QPoint()), QSize(first->width(), std::min(first->height(), 31)));
        // Walks from the list up to the host and cuts the strip down to each scrolling area's
        // visible part. A row that has a proper place in its list can still be scrolled out of
        // sight by an area further out, and then the strip ends up too low or empty.
        for (QWidget* up = rows->parentWidget(); up && up != &host; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
                seen &= QRect(area->viewport()->mapTo(&host, QPoint()), area->viewport()->size());
            }
        }
        // 30 of the 31 is asked for, which leaves one pixel for rounding.
        EXPECT_GE(seen.height(), 30) << "the first reason row shows " << seen.height() << " px";
        page.add(QStringLiteral("result %1x%2").arg(size.width()).arg(size.height()), host.grab().toImage());
    }
    page.save(QStringLiteral("apps-result-fit"), 2400);
}

// Review pictures: the confirmation with a launcher whose program stays, an item a flag holds
// back, an application that cannot move and a package, at the small window sizes; and one where every
// application is locked, whose Uninstall is drawn disabled.
TEST(AppsReview, ConfirmationSaysWhatStays) {
    AppsRig rig;
    const auto model = rig.make();
    const std::string home = rig.home.str();
    using Why = daziru::uninstall::InstalledApp::Kept::Why;
    // This program's file in ~/.local/bin goes while the script it starts stays, as that lies in
    // the user's documents. The sheet should say that only the launcher goes.
    AppsPlanEntry backup = entry("Backup", UninstallPlan::Mode::uninstall, 0);
    backup.plan.app->url = home + "/.local/share/applications/backup.desktop";
    backup.plan.app->homeEntries = {home + "/.local/bin/backup"};
    backup.plan.app->kept = daziru::uninstall::InstalledApp::Kept{home + "/Documents/scripts/backup.sh", Why::userWork};
    AppsPlanEntry quill = entry("Quill", UninstallPlan::Mode::uninstall, 1);
    quill.plan.app->url = home + "/opt/quill";
    // Quill itself goes, and one item of its settings stays because of a flag. Its note appears
    // beside the locked application's, so the picture shows both kinds together.
    quill.staying = {{home + "/.config/quill", daziru::uninstall::MoveBlock{daziru::uninstall::MoveBlock::Cause::immutable,
                                                                             home + "/.config/quill"}}};
    AppsPlanEntry relay = entry("Relay", UninstallPlan::Mode::uninstall, 0);
    relay.plan.app->url = home + "/Applications/Relay-x86_64.AppImage";
    relay.plan.app->sizeOnDisk = 2'500'000;
    // Makes the entry the locked one. It is used twice: among the others, where the button stays
    // usable, and later alone, where it does not.
    relay.cannotMove = true;
    relay.whyCannotMove = daziru::uninstall::MoveBlock{daziru::uninstall::MoveBlock::Cause::outsideHome, "/srv/apps"};
    // A package is listed by its name, removed by the package manager, its size told apart.
    AppsPlanEntry vlc = entry("VLC media player", UninstallPlan::Mode::uninstall, 0);
    vlc.plan.app->source = daziru::uninstall::AppSource::package;
    vlc.plan.app->bundleIdentifier = "vlc";
    vlc.plan.app->url = "/usr/share/applications/vlc.desktop";
    vlc.plan.app->sizeOnDisk = 655'000;
    ReviewPage page;
    for (const QSize size : {QSize(1180, 740), QSize(900, 600), QSize(800, 560)}) {
        NightHost host(size.width(), size.height());
        // The host owns the sheet and shows it over its whole area, so the plain `new` needs no
        // matching delete.
        new AppsConfirmSheet(&host, *model, {backup, quill, relay, vlc});
        host.show();
        runEvents(150);
        page.add(QStringLiteral("confirm %1x%2").arg(size.width()).arg(size.height()), host.grab().toImage());
    }
    NightHost host(900, 600);
    auto* locked = new AppsConfirmSheet(&host, *model, {relay});
    host.show();
    // The longer wait matters for the picture alone; the enabled state asked for below does not
    // depend on how far the fade has come.
    runEvents(600); // the button eases into its disabled look
    EXPECT_FALSE(locked->confirmButton()->isActionEnabled());
    page.add(QStringLiteral("every app locked 900x600"), host.grab().toImage());
    page.save(QStringLiteral("apps-confirm-stays"), 2400);
}

// The confirmation where a program's folder is offered (files in it not known to be the
// install's, or the install's folder around a program low in it) and where one stays (another
// program in it, a wrapper whose program stays), then with an offered folder ticked.
TEST(AppsReview, ConfirmationWhereAFolderStaysOrIsOffered) {
    AppsRig rig;
    fillLinux(rig);
    const fs::path home = rig.home.path();
    // The length is passed along with the header bytes, and the literal is split after \x7f so
    // that the E behind it is not read as part of the escape. The filling makes the library large
    // enough to show up in the sizes.
    const std::string elf = std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(40'000, 'l');
    // Writes a script and makes it executable, as a file without that permission would not count
    // as a program.
    const auto program = [&](const std::string& relative) {
        rig.home.writeFile(relative, "#!/bin/sh\n");
        fs::permissions(home / relative, fs::perms::owner_all);
    };
    // Writes a menu entry into the home. Inside this test it hides the helper `entry` that builds
    // plan entries; here the plans come from the model, out of files on the disk.
    const auto entry = [&](const std::string& id, const std::string& name, const std::string& exec) {
        rig.home.writeFile(".local/share/applications/" + id + ".desktop",
                           "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n");
    };
    // Krita lies in a folder of its own name, but with a password file and a plugin that nothing
    // ties to the install. These are the files that make the folder an offer the user has to
    // decide on.
    program("opt/krita/krita");
    rig.home.writeFile("opt/krita/lib/libkrita.so", elf);
    rig.home.writeFile("opt/krita/data/Passwords.kdbx", "vault");
    rig.home.writeFile("opt/krita/plugins/mine/brushes.kpp", "brush");
    entry("krita", "Krita", "~/opt/krita/krita");
    // A second launcher for the same program, on the Desktop, so there is something that leads
    // into the offered folder.
    rig.home.writeFile("Desktop/krita.desktop", "[Desktop Entry]\nType=Application\nName=Krita\nExec=~/opt/krita/krita\n");
    // Two programs with their own menu entries share one folder. Only Write is chosen below, so
    // the folder has to stay for Sheet.
    program("opt/acme-office/bin/acwrite");
    program("opt/acme-office/bin/acsheet");
    rig.home.writeFile("opt/acme-office/lib/libacme.so", elf);
    entry("acme-office-write", "Acme Office Write", "~/opt/acme-office/bin/acwrite");
    entry("acme-office-sheet", "Acme Office Sheet", "~/opt/acme-office/bin/acsheet");
    rig.home.writeFile("apps/planr/planr.jar", "PK\x03\x04planr");
    // The wrapper is the program the menu entry starts, and the jar it hands to java lies
    // elsewhere in the home, behind $HOME and quotes. Removing the wrapper leaves that jar to be
    // accounted for.
    rig.home.writeFile(".local/bin/planr", "#!/bin/sh\nexec java -jar \"$HOME/apps/planr/planr.jar\" \"$@\"\n");
    fs::permissions(home / ".local/bin/planr", fs::perms::owner_all);
    entry("planr", "Planr", "~/.local/bin/planr");
    // A program low in its install: the install's folder around it is offered.
    program("opt/crux-2.0/usr/lib/crux/crux");
    rig.home.writeFile("opt/crux-2.0/README", "Crux");
    rig.home.writeFile("opt/crux-2.0/usr/share/icons/crux.png", std::string("\x89PNG\r\n\x1a\n", 8) + "icon");
    entry("crux", "Crux", "~/opt/crux-2.0/usr/lib/crux/crux");
    AppsServices services = rig.services();
    // The folders' contents and sizes on the sheet should come from the files written above, so
    // the live measure replaces the rig's.
    services.measure = AppsServices::live().measure;
    AppsModel model(AppsEnvironment::make(), services);
    model.loadIfNeeded(false);
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return !model.isLoading() && rig.measured(model); }));
    model.request(AppsOperation::uninstall, {AppsRig::named(model, "Krita"), AppsRig::named(model, "Acme Office Write"),
                                             AppsRig::named(model, "Planr"), AppsRig::named(model, "Crux")});
    // Planning runs through the scheduler, so the sheet can be built only once the model has its
    // entries waiting.
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model.pending().has_value(); }));
    ReviewPage page;
    // Tall enough for the notes under the offered folders.
    NightHost host(1180, 1300);
    auto* sheet = new AppsConfirmSheet(&host, model, *model.pending());
    // Of the four chosen programs, two offer a folder and the others leave something in place.
    // Both kinds must be there, or the picture would not show what it is for.
    ASSERT_EQ(sheet->offeredRows().size(), 2u);
    ASSERT_FALSE(sheet->keptWarnings().empty());
    host.show();
    runEvents(150);
    page.add(QStringLiteral("confirm: a folder offered, folders staying"), host.grab().toImage());
    // The tick may add notes or change rows, so events are run again before the second picture is
    // taken.
    sheet->offeredRows()[0]->setChecked(true);
    runEvents(150);
    page.add(QStringLiteral("confirm: the offered folder ticked"), host.grab().toImage());
    // The smallest window: the notes lie below the fold, where the sheet scrolls to them.
    NightHost small(800, 560);
    auto* scrolled = new AppsConfirmSheet(&small, model, *model.pending());
    small.show();
    runEvents(150);
    // Giving the row the keyboard focus is what brings it into view; the test does not move the
    // scroll bar itself.
    scrolled->offeredRows()[1]->setFocus();
    runEvents(150);
    page.add(QStringLiteral("confirm 800x560: the second offered folder in view"), small.grab().toImage());
    model.cancel();
    page.save(QStringLiteral("apps-confirm-folders"));
}

// Alpha and alpha are equal without case and must keep the order they came in, which needs a
// stable sort. Plain byte order would put the capitals first, ALPHA2, Alpha, Gamma, and only then
// alpha, beta, delta.
TEST(AppsSheets, KeptPathsAreInCaseInsensitiveOrderKeepingTies) {
    const std::vector<std::string> urls{"/x/beta", "/x/Alpha", "/x/alpha", "/x/Gamma", "/x/ALPHA2", "/x/delta"};
    EXPECT_EQ(AppsResultSheet::keptOrder(urls),
              (std::vector<std::string>{"/x/Alpha", "/x/alpha", "/x/ALPHA2", "/x/beta", "/x/delta", "/x/Gamma"}));
}

TEST(AppsSheets, WhatAnInstallerRemovesIsSaidToRunItsToolAndNotToGoToTheTrash) {
    using daziru::uninstall::AppSource;
    using Mode = UninstallPlan::Mode;
    AppsRig rig;
    const auto model = rig.make();
    auto bundle = entry("Bundle", Mode::uninstall, 1);
    // Builds an entry that is removed by an installer's own tool. `installation` matters for
    // Flatpak, which keeps a user's applications apart from the machine's; the others pass none.
    const auto made = [](const std::string& title, AppSource source, std::optional<std::string> installation) {
        auto e = entry(title, Mode::uninstall, 1);
        e.plan.app->source = source;
        e.plan.app->installation = std::move(installation);
        return e;
    };
    {
        // The counter-check: an application that is simply moved gets the ordinary message and no
        // warning about a tool.
        AppsConfirmSheet sheet(nullptr, *model, {bundle});
        EXPECT_EQ(sheet.message(), QStringLiteral("confirm.message"));
        EXPECT_TRUE(sheet.toolWarnings().empty());
    }
    // Four entries with a tool and one without. The warnings must number four and follow the order
    // of the entries, as they are compared by index below.
    AppsConfirmSheet sheet(nullptr, *model,
                           {made("Scribe", AppSource::package, {}), made("Notes", AppSource::flatpak, "user"),
                            made("Paint", AppSource::flatpak, "system"), made("Tuner", AppSource::snap, {}), bundle});
    EXPECT_EQ(sheet.message(), QStringLiteral("apps.confirmMessageTool"));
    EXPECT_TRUE(text(sheet.message()).startsWith(QStringLiteral("Apps removed by their installer cannot be restored")));
    ASSERT_EQ(sheet.toolWarnings().size(), 4u);
    // The sentence about administrator rights depends on where the application is installed: a
    // user's own Flatpak goes without them, while the system-wide one, the snap and the package
    // ask for them.
    const QString expected[] = {
        QStringLiteral("Scribe is removed by the package manager (apt-get), with administrator rights asked through "
                       "polkit. It cannot be restored from the Trash."),
        QStringLiteral("Notes is removed by Flatpak (flatpak uninstall --user). It cannot be restored from the Trash."),
        QStringLiteral("Paint is removed by Flatpak (flatpak uninstall --system), with administrator rights asked "
                       "through polkit. It cannot be restored from the Trash."),
        QStringLiteral("Tuner is removed by snap (snap remove), with administrator rights asked through polkit. It "
                       "cannot be restored from the Trash."),
    };
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(sheet.toolWarnings()[i]->text(), expected[i]);
    ASSERT_NE(sheet.notice(), nullptr);
    // The footnote is the mixed one because the bundle and the leftovers go to the Trash while the
    // four applications are gone for good.
    EXPECT_EQ(sheet.notice()->textKey(), QStringLiteral("confirm.note.mixed"));
    // A package alone, without leftovers: nothing of it goes to the Trash.
    auto scribe = made("Scribe", AppSource::package, {});
    // The helper gives each entry one leftover, which would go to the Trash and make the note a
    // mixed one again, so it is taken out first.
    scribe.plan.leftovers.clear();
    AppsConfirmSheet packageOnly(nullptr, *model, {scribe});
    EXPECT_EQ(packageOnly.notice()->textKey(), QStringLiteral("confirm.note.permanent"));
}

// One selection, one figure: the batch bar, the detail panels, the sheet's TOTAL and the result
// count what lands in the Trash, the leftovers that start selected included; a package is listed
// by its name, removed by the package manager, its size told apart; a program that cannot move
// counts nothing, is never tried, and the result gives the sheet's reason. With only that one
// checked, the batch bar offers nothing and its detail says why.
TEST(AppsSheets, OneSelectionHasOneFigureFromTheBarToTheTrash) {
    // A folder outside the fixture's home, for the program that must turn out not to be movable.
    daziru::test::TempDir elsewhere;
    AppsRig rig;
    fillLinux(rig);
    const fs::path home = rig.home.path();
    // Drafty has something of each kind that goes to the Trash: its folder of 180,000 bytes, a
    // menu entry, an icon, and settings and cache that are found as leftovers. A figure that
    // forgot one of them would differ from the others.
    rig.home.writeFile("opt/drafty/drafty", std::string(150'000, 'd'));
    rig.home.writeFile("opt/drafty/lib/core.so", std::string(30'000, 'c'));
    rig.home.writeFile(".local/share/applications/drafty.desktop",
                       "[Desktop Entry]\nType=Application\nName=Drafty\nExec=" + (home / "opt/drafty/drafty").string() +
                           " %U\nIcon=drafty\n");
    rig.home.writeFile(".local/share/icons/hicolor/48x48/apps/drafty.png", std::string(9'000, 'p'));
    rig.home.writeFile(".config/drafty/settings.ini", std::string(20'000, 's'));
    rig.home.writeFile(".cache/drafty/tiles", std::string(60'000, 't'));
    // The length of 11 is needed because the header contains a zero byte, at which a string made
    // from the bare literal would end.
    elsewhere.writeFile("apps/Relay-x86_64.AppImage", std::string("\x7f" "ELF\x02\x01\x01\0AI\x02", 11) + std::string(4000, 'r'));
    // ~/Applications is a link to the outer folder. Relay is therefore found by looking through
    // the home, yet its file really lies outside, which is the reason it cannot be moved.
    fs::create_directory_symlink(elsewhere / "apps", home / "Applications");
    AppsServices services = rig.services();
    services.measure = AppsServices::live().measure;
    AppsModel model(AppsEnvironment::make(), services);
    model.loadIfNeeded(false);
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return !model.isLoading() && rig.measured(model); }));
    // The order is used by index below: 0 is Drafty, which goes to the Trash, 1 is Scribe, removed
    // by its package manager, and 2 is Relay, which stays.
    const std::vector<InstalledApp> chosen = {AppsRig::named(model, "Drafty"), AppsRig::named(model, "Scribe"),
                                              AppsRig::named(model, "Relay")};
    ASSERT_EQ(chosen[1].source, daziru::uninstall::AppSource::package);
    // The package must have a size of its own; if it were zero, leaving it out of the totals could
    // not be told from counting it.
    ASSERT_GT(chosen[1].sizeOnDisk.value_or(0), 0);
    ASSERT_TRUE(model.moveBlock(chosen[2]).has_value());
    for (const auto& app : chosen) model.toggleChecked(app);
    // The figures change while leftovers are still coming in, so the test waits until no search is
    // running before it reads any of them.
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model.leftovers().size() >= 2 && model.searchingLeftovers().empty(); }));
    // Makes sure that leftovers are part of the figure at all. Were none selected, the bar and the
    // sheet could agree without either having counted them.
    ASSERT_FALSE(model.selectedLeftovers(chosen[0]).empty());

    BatchBar bar(model);
    EXPECT_TRUE(bar.uninstallButton()->isActionEnabled());
    const std::int64_t barTotal = bar.total();
    std::int64_t details = 0;
    // One detail panel is made for each chosen application and asked for its own share. The
    // package and the program that cannot move should add nothing, so the sum can equal the bar's
    // total.
    for (const auto& app : chosen) details += AppDetail(model, app).removalTotal();

    model.request(AppsOperation::uninstall, model.checkedApps());
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model.pending().has_value(); }));
    // The entries are copied out because the sheet and the total are used while the model goes on
    // to run and drop its pending request.
    const auto entries = *model.pending();
    std::int64_t sheetTotal = 0;
    {
        NightHost host(1180, 1400);
        auto* sheet = new AppsConfirmSheet(&host, model, entries);
        host.show();
        runEvents(50);
        sheetTotal = AppsConfirmSheet::total(entries);
        const QStringList shown = vuzavo::testing::shownTexts(*sheet);
        // The package appears under its package name, "scribe", and the path of its menu entry
        // must not be shown, since that file is not what the user is removing.
        EXPECT_TRUE(shown.contains(QStringLiteral("scribe"))) << shown.join(u'\n').toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("removed by the package manager")));
        EXPECT_FALSE(shown.contains(PathFormat::shortPath(QString::fromStdString(chosen[1].url))));
        // Only one chosen application is a package, so there is one line telling its size apart.
        // That size appears there and in no total.
        ASSERT_EQ(sheet->apartLines().size(), 1u);
        EXPECT_EQ(sheet->apartLines()[0]->text(), text(QStringLiteral("apps.apart.package"),
                                                      {QStringLiteral("Scribe"), ByteFormat::string(*chosen[1].sizeOnDisk)}));
    }
    model.confirm();
    // Advances the test clock by half a second at a time until the result is there, at most 200
    // steps or 100 seconds. The limit turns a run that does not finish into a failed check and not
    // an endless loop.
    for (int step = 0; step < 200 && !model.result(); ++step) {
        rig.scheduler.settle();
        rig.scheduler.advance(0.5);
    }
    ASSERT_TRUE(model.result().has_value());
    const AppsResult result = *model.result();
    // Measures what really lies in the Trash's files folder, without asking the model, so the five
    // figures are compared with the disk and not just with each other.
    std::int64_t landed = 0;
    for (const auto& item : fs::directory_iterator(home / ".local/share/Trash/files")) {
        landed += daziru::uninstall::FileSystemHelpers::ownedSize(item.path().string());
    }
    // Drafty's program folder alone holds 180,000 bytes, so this rules out that the comparisons
    // below agree on too little, or on zero.
    EXPECT_GT(landed, 180'000);
    EXPECT_EQ(barTotal, landed);
    EXPECT_EQ(details, landed);
    EXPECT_EQ(sheetTotal, landed);
    EXPECT_EQ(result.trashed, landed);
    EXPECT_EQ(result.stayed, std::vector<std::string>{"Relay"});
    // The failure key is the one for a program outside the home, the same reason the sheet gives
    // before the run.
    EXPECT_EQ(result.failureKeys.at(chosen[2].url), "apps.why.outside");
    EXPECT_TRUE(fs::exists(elsewhere / "apps/Relay-x86_64.AppImage"));

    // Relay alone is left checked: nothing of it can go.
    model.dismissResult();
    // What was removed has left the selection, while Relay, which was not, is still checked after
    // the result is dismissed.
    ASSERT_EQ(model.checkedApps().size(), 1u);
    // The bar was built before the run, so it is told to read the selection again before it is
    // asked.
    bar.refresh();
    EXPECT_FALSE(bar.uninstallButton()->isActionEnabled());
    EXPECT_EQ(bar.total(), 0);
    AppDetail relay(model, chosen[2]);
    EXPECT_FALSE(relay.uninstallButton()->isActionEnabled());
    EXPECT_TRUE(relay.lockedText().startsWith(QStringLiteral("Relay cannot be moved to the Trash"))) << relay.lockedText().toStdString();
}

// Goes through the ways a tool's run can end. The last two values of a run say whether the
// administrator prompt was dismissed and whether the application is still there; a missing status
// means the tool gave none.
TEST(AppsSheets, TheResultTellsEachInstallersExitStatusAndWhatIsStillInstalled) {
    using Run = AppsResult::ToolRun;
    using daziru::uninstall::AppSource;
    // Paint is the telling case: its tool ended with status 0, yet the application is still
    // installed. The sentence follows what is on the disk and reports the status beside it.
    const struct {
        Run run;
        QString text;
    } cases[] = {
        {{"Scribe", AppSource::package, 0, false, false}, QStringLiteral("Scribe was removed; the installer ended with status 0.")},
        {{"Notes", AppSource::flatpak, 1, false, true}, QStringLiteral("Notes is still installed; the installer ended with status 1.")},
        {{"Paint", AppSource::flatpak, 0, false, true}, QStringLiteral("Paint is still installed; the installer ended with status 0.")},
        {{"Tuner", AppSource::snap, std::nullopt, true, true},
         QStringLiteral("Tuner is still installed: the administrator prompt was dismissed.")},
        {{"Quill", AppSource::snap, std::nullopt, false, true},
         QStringLiteral("Quill is still installed: its installer could not be run.")},
    };
    AppsRig rig;
    const auto model = rig.make();
    AppsResult result;
    for (const auto& c : cases) {
        EXPECT_EQ(AppsResultSheet::toolRunText(c.run), c.text);
        result.toolRuns.push_back(c.run);
    }
    AppsResultSheet sheet(nullptr, *model, result);
    // One row for each run, in the order they were added, so row 1 must carry the text of case 1.
    ASSERT_EQ(sheet.toolRows().size(), 5u);
    EXPECT_EQ(sheet.toolRows()[1]->text(), cases[1].text);
}

// The result says what went to the Trash apart from what an installer freed for good, and its
// footnote says what can be put back.
TEST(AppsSheets, TheResultKeepsTheTrashApartFromWhatWasFreedForGood) {
    struct Case {
        std::int64_t freed, trashed;
        int removed, uninstalled;
        QString caption, value, trashedToo, note;
    };
    const QString none;
    // `freed` covers everything and `trashed` is the part of it that can still be put back. In the
    // second case 9,000,000 less 2,000,000 leaves 7,000,000 freed for good, and the rest is told
    // in a line of its own. If all of it was trashed, the caption changes and that second line is
    // not needed.
    const Case cases[] = {
        {5'000'000, 5'000'000, 3, 0, QStringLiteral("summary.trashed"), ByteFormat::string(5'000'000), none,
         QStringLiteral("confirm.note")},
        {9'000'000, 2'000'000, 2, 1, QStringLiteral("summary.title"), ByteFormat::string(7'000'000),
         text(QStringLiteral("summary.trashedToo"), {ByteFormat::string(2'000'000)}), QStringLiteral("confirm.note.mixed")},
        {7'000'000, 0, 1, 1, QStringLiteral("summary.title"), ByteFormat::string(7'000'000), none, none},
        {0, 0, 0, 0, QStringLiteral("summary.title"), ByteFormat::string(0), none, none}, // everything failed
    };
    AppsRig rig;
    const auto model = rig.make();
    for (const Case& c : cases) {
        AppsResult result;
        result.freed = c.freed;
        result.trashed = c.trashed;
        result.removedCount = c.removed;
        result.uninstalledCount = c.uninstalled;
        AppsResultSheet sheet(nullptr, *model, result);
        EXPECT_EQ(sheet.freedLine()->titleKey(), c.caption) << c.freed;
        EXPECT_EQ(sheet.freedLine()->value(), c.value) << c.freed;
        // The second line and the footnote are absent, not empty, when there is nothing to say; a
        // missing one is compared as an empty string.
        EXPECT_EQ(sheet.trashedTooLine() ? sheet.trashedTooLine()->text() : QString(), c.trashedToo) << c.freed;
        EXPECT_EQ(sheet.notice() ? sheet.notice()->textKey() : QString(), c.note) << c.freed;
    }
}

TEST(AppsStage, OneEntryHasNoCounterAndReducedMotionRestsOnTheOuterRing) {
    // A run state holds the titles, their icons, the index of the current entry and the time it
    // started. The clock is passed in as a function, so a fixed number freezes the stage at a
    // chosen moment.
    AppsRunState one{{"Scribe"}, {std::nullopt}, 0, 10};
    UninstallStage single(nullptr, one, [] { return 10.6; });
    EXPECT_TRUE(single.counter().isEmpty());
    EXPECT_EQ(single.title(), QStringLiteral("Scribe"));
    // The index counts from zero and the counter from one: index 1 of three entries reads "2 / 3".
    AppsRunState three{{"A", "B", "C"}, {std::nullopt, std::nullopt, std::nullopt}, 1, 10};
    EXPECT_EQ(UninstallStage(nullptr, three, [] { return 11.0; }).counter(), QStringLiteral("2 / 3"));

    // The spiral takes 1.5 seconds: 10.75 - 10 = 0.75 is half of it. Long afterwards the progress
    // stays at 1, and with reduced motion it stays at 0 whatever the time is.
    EXPECT_DOUBLE_EQ(UninstallStage::progress(10.75, 10, false), 0.5);
    EXPECT_DOUBLE_EQ(UninstallStage::progress(30, 10, false), 1.0);
    EXPECT_DOUBLE_EQ(UninstallStage::progress(10.75, 10, true), 0.0);
    // At the very start there is no path behind the icon yet, so there are no dots. With reduced
    // motion the progress stays here, and the icon rests without a trail.
    EXPECT_TRUE(UninstallStage::trail(0, {210, 210}).empty());
    // In a stage centred on (210, 210) the icon starts 190 from the middle, on the outer ring. At
    // progress 1 its x is that of the centre again.
    const QPointF rest = UninstallStage::pathPoint(0, 0, {210, 210});
    EXPECT_NEAR(std::hypot(rest.x() - 210, rest.y() - 210), 190, 1e-9);
    EXPECT_NEAR(UninstallStage::pathPoint(1, 10, {210, 210}).x(), 210, 1e-9);
    // Mid-spiral the trail lies behind the icon, its dots growing toward the outer ring.
    const auto dots = UninstallStage::trail(0.5, {210, 210});
    ASSERT_EQ(dots.size(), 22u); // t = 0.5 - (0.03 + 0.022 i) > 0 for i = 0...21
    // The first dot is the one nearest the icon, at t = 0.47, and the last is furthest back, at t
    // = 0.5 - 0.492 = 0.008, almost on the outer ring.
    EXPECT_LT(dots.front().radius, dots.back().radius);
    EXPECT_DOUBLE_EQ(dots.front().opacity, 0.9);
}

// Follows a whole request through the view: the sheet, a cancel, the sheet again, the stage and
// the result. Each step checks the model and the view together, because the view puts up and takes
// down its layers as the model's state changes.
TEST(AppsScreen, ARequestGoesFromTheSheetThroughTheStageToTheResult) {
    AppsRig rig;
    fillScreen(rig);
    auto model = rig.make();
    ApplicationsView view(*model);
    view.resize(1180, 740);
    view.show();
    EXPECT_EQ(view.collection()->shows(), AppsCollection::Shows::apps);
    EXPECT_FALSE(view.batchBar()->isVisible());
    model->toggleChecked(AppsRig::named(*model, "Scribe"));
    EXPECT_TRUE(view.batchBar()->isVisible());
    // While the bar floats over the list, the list keeps this much room free at its bottom, so
    // that its last row can be scrolled clear of the bar.
    EXPECT_DOUBLE_EQ(view.collection()->bottomPadding(), 96);

    model->request(AppsOperation::uninstall, model->checkedApps());
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->pending().has_value(); }));
    ASSERT_NE(view.confirmSheet(), nullptr);
    EXPECT_EQ(view.confirmSheet()->runningWarning(), nullptr);
    // Escape must end the request in the model as well as close the sheet. The selection outlives
    // it: the next request takes the same checked applications.
    vuzavo::testing::pressKey(view.confirmSheet(), Qt::Key_Escape);
    EXPECT_FALSE(model->pending().has_value());
    EXPECT_EQ(view.confirmSheet(), nullptr);

    model->request(AppsOperation::uninstall, model->checkedApps());
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->pending().has_value(); }));
    // A click on the real button, not a call to the model, so the connection between them is
    // tested too. The sheet is gone right after it and must not be used any more.
    vuzavo::testing::click(view.confirmSheet()->confirmButton(), view.confirmSheet()->confirmButton()->rect().center());
    EXPECT_EQ(view.confirmSheet(), nullptr);
    ASSERT_NE(view.stage(), nullptr);
    EXPECT_EQ(view.stage()->title(), QStringLiteral("Scribe"));
    // Three seconds are twice the 1.5 that one entry's spiral takes, so the single application is
    // done and the result is in.
    run(rig, 3);
    ASSERT_TRUE(model->result().has_value());
    EXPECT_EQ(view.stage(), nullptr);
    ASSERT_NE(view.resultSheet(), nullptr);
    EXPECT_EQ(view.resultSheet()->failedCard(), nullptr);
    vuzavo::testing::click(view.resultSheet(), QPoint(5, 5)); // beside the card: stays
    EXPECT_NE(view.resultSheet(), nullptr);
    // Done is what closes the result, and closing it clears the result in the model; otherwise the
    // sheet would have a reason to come back.
    vuzavo::testing::click(view.resultSheet()->doneButton(), view.resultSheet()->doneButton()->rect().center());
    EXPECT_EQ(view.resultSheet(), nullptr);
    EXPECT_FALSE(model->result().has_value());
}

// A package the system needs wears two badges, "Protected" and "Package"; on a narrow tile they
// must still keep inside it.
TEST(AppsScreen, TileBadgesStayInsideTheirTiles) {
    AppsRig rig;
    fillLinux(rig);
    auto model = rig.make();
    // Checks the premise first: if the package did not wear both badges, the widest case would not
    // be measured at all.
    ASSERT_EQ(AppBadges::entries(AppsRig::named(*model, "Base Tool")).size(), 2u);
    ReviewPage page;
    for (const QSize size : {QSize(1180, 740), QSize(800, 560)}) {
        SCOPED_TRACE(size.width());
        // A new view for each size lays its grid out from the start, with the model and its three
        // packages unchanged.
        ApplicationsView view(*model);
        view.resize(size);
        view.show();
        const AppsCollection* grid = view.collection();
        ASSERT_EQ(grid->shows(), AppsCollection::Shows::apps);
        ASSERT_EQ(model->visibleApps().size(), 3u);
        for (std::size_t i = 0; i < model->visibleApps().size(); ++i) {
            const QRectF tile = grid->itemRect(i);
            const QRectF badges = grid->badgesRect(i);
            EXPECT_FALSE(badges.isEmpty()) << model->visibleApps()[i].name;
            // The badges keep a margin of 8 on either side of the tile; the tiny extra allows for
            // rounding in the fractions of a point.
            EXPECT_GE(badges.left(), tile.left() + 8 - 1e-6) << model->visibleApps()[i].name;
            EXPECT_LE(badges.right(), tile.right() - 8 + 1e-6) << model->visibleApps()[i].name;
            EXPECT_LE(badges.bottom(), tile.bottom()) << model->visibleApps()[i].name;
        }
        page.add(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()), view.grab().toImage());
    }
    page.save(QStringLiteral("apps-badges"));
}

// A name in a script whose face stands taller than the interface's own (Thai) is drawn whole in
// its tile and its row: the box it is drawn in cuts none of its glyphs, and they stay inside the
// tile or row. A Latin name's row keeps its height.
TEST(AppsScreen, ANameInATallerFaceIsDrawnWholeInItsTileAndRow) {
    // Two names in Thai and one in Latin letters, in one collection, so that the two faces can be
    // compared within the same drawing.
    AppsRig rig;
    rig.app("พจนานุกรมไทย ฉบับสมบูรณ์", "th.example.dictionary", 40'000'000);
    rig.app("ปฏิทินปู่ย่า", "th.example.calendar", 30'000'000);
    rig.app("Quill", "com.quill.app", 12'400'000);
    auto model = rig.make();
    ApplicationsView view(*model);
    view.resize(1180, 740);
    view.show();
    ReviewPage page;
    for (const bool list : {false, true}) {
        SCOPED_TRACE(list ? "list" : "grid");
        model->setList(list);
        runEvents(50);
        const AppsCollection& collection = *view.collection();
        ASSERT_EQ(collection.visible().size(), 3u);
        // Collects each text the viewport draws, with the box it is drawn in and the room its
        // glyphs need in full. A cut name is one whose full extent is taller than its box.
        const auto boxes = vuzavo::testing::textBoxes(*collection.viewport());
        double thaiHeight = 0, latinHeight = 0;
        for (std::size_t i = 0; i < collection.visible().size(); ++i) {
            const QString name = QString::fromStdString(collection.visible()[i].name);
            SCOPED_TRACE(collection.visible()[i].name);
            const QRectF item = collection.itemRect(i);
            // The name, whole or shortened, is the text drawn in the item that begins as it does.
            const auto drawn = std::find_if(boxes.begin(), boxes.end(), [&](const vuzavo::testing::TextBox& box) {
                // Comparing the first three letters still finds a name that was shortened with an
                // ellipsis. The position decides which item the text belongs to.
                return item.contains(box.whole.center()) && name.startsWith(box.text.left(3));
            });
            ASSERT_NE(drawn, boxes.end()) << "the name is not drawn";
            EXPECT_LE(drawn->whole.height() - drawn->box.height(), 0.5)
                << "the name's glyphs are cut from " << drawn->whole.height() << " to " << drawn->box.height()
                << " points";
            EXPECT_TRUE(item.contains(drawn->whole)) << "the name reaches out of its item";
            const bool latin = name == QStringLiteral("Quill");
            // A reference to one of the two maxima, so the next line raises the right one. They
            // are compared after the loop.
            double& tallest = latin ? latinHeight : thaiHeight;
            tallest = std::max(tallest, drawn->whole.height());
            if (list && latin) {
                // Only the list has rows of a fixed height. The taller face may need more, but
                // that must not make the Latin row grow with it.
                EXPECT_DOUBLE_EQ(item.height(), AppsCollection::rowHeight);
            }
        }
        // Else the fallback face stands no taller and this shows nothing.
        EXPECT_GT(thaiHeight, latinHeight + 2) << "the Thai face's line is no taller than the Latin one's";
        page.add(QString::fromLatin1(list ? "list" : "grid"), view.grab().toImage());
    }
    page.save(QStringLiteral("apps-thai-names"));
}

// The same name and its leftovers' names elsewhere on the screen: the detail's header and its
// leftover rows, the uninstall confirmation and the stage draw each Thai text with none of its
// glyphs cut.
TEST(AppsScreen, ANameInATallerFaceIsDrawnWholeInTheDetailTheConfirmationAndTheStage) {
    AppsRig rig;
    const std::string thai = "พจนานุกรมไทย ฉบับสมบูรณ์";
    rig.app(thai, "th.example.dictionary", 40'000'000);
    rig.app("Quill", "com.quill.app", 12'400'000);
    // Both the folder and the file in it have Thai names, so the leftover's row in the detail has
    // Thai text to draw.
    rig.home.writeFile("Library/Application Support/" + thai + "/คำศัพท์ที่บันทึกไว้.db", std::string(90'000, 'n'));
    auto model = rig.make();
    ApplicationsView view(*model);
    view.resize(1180, 740);
    view.show();
    // Looks through every visible widget of the view, checks each Thai text it draws, and returns
    // how many it met. The callers compare that number with what should be on screen, because with
    // no Thai text drawn the checks inside would pass without having looked at anything.
    auto uncut = [&](const char* face) {
        runEvents(100);
        int seen = 0;
        for (QWidget* widget : view.findChildren<QWidget*>()) {
            // Hidden or empty widgets draw nothing the user sees, and their boxes would not mean
            // anything.
            if (!widget->isVisible() || widget->size().isEmpty()) continue;
            for (const auto& drawn : vuzavo::testing::textBoxes(*widget)) {
                // U+0E00 to U+0E7F is the Unicode block for Thai. One such character is enough, so
                // a text that mixes scripts is checked too.
                const bool thaiText = std::any_of(drawn.text.begin(), drawn.text.end(),
                                                  [](QChar c) { return c.unicode() >= 0x0E00 && c.unicode() < 0x0E80; });
                if (!thaiText) continue;
                ++seen;
                EXPECT_LE(drawn.whole.height() - drawn.box.height(), 0.5)
                    << face << ": \"" << drawn.text.toStdString() << "\" is cut from " << drawn.whole.height() << " to "
                    << drawn.box.height() << " points in " << widget->metaObject()->className();
            }
        }
        return seen;
    };
    model->focus(AppsRig::named(*model, thai));
    // The leftover's row exists only after the search has found it, so the count is taken once the
    // model has it.
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return !model->leftovers().empty(); }));
    // The tile, the detail's header and the leftover row.
    EXPECT_GE(uncut("detail"), 3);
    model->closeDetail();
    model->toggleChecked(AppsRig::named(*model, thai));
    model->request(AppsOperation::uninstall, model->checkedApps());
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->pending().has_value(); }));
    EXPECT_GE(uncut("confirmation"), 2);
    // The stage's title under its swirl.
    UninstallStage stage(nullptr, AppsRunState{{thai}, {std::nullopt}, 0, 10}, [] { return 10.2; });
    stage.resize(780, 740);
    const auto titles = vuzavo::testing::textBoxes(stage);
    // A single entry has no counter, so the title is the one text the stage draws.
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_LE(titles[0].whole.height() - titles[0].box.height(), 0.5)
        << "the stage's title is cut from " << titles[0].whole.height() << " to " << titles[0].box.height();
}

TEST(AppsReview, Screen) {
    AppsRig rig;
    fillScreen(rig);
    auto model = rig.make();
    ReviewPage page;
    // Shows the widget, lets its layout and effects settle, and takes the picture. It is used
    // repeatedly on the same view, where showing it again changes nothing.
    auto shotOf = [](QWidget& view) {
        view.show();
        runEvents(150);
        return view.grab().toImage();
    };
    {
        ApplicationsView view(*model);
        view.resize(1180, 740);
        // Two are checked so that the bar counts more than one, and one of them is focused so that
        // its detail is open in the same picture.
        model->toggleChecked(AppsRig::named(*model, "Scribe"));
        model->toggleChecked(AppsRig::named(*model, "Harbor"));
        model->focus(AppsRig::named(*model, "Scribe"));
        ASSERT_TRUE(rig.scheduler.drainUntil([&] { return !model->leftovers().empty(); }));
        page.add(QStringLiteral("grid, two checked, Scribe focused"), shotOf(view));
        model->setList(true);
        page.add(QStringLiteral("list"), shotOf(view));
        model->setList(false);
        model->show(AppsMode::orphans);
        // Having an answer is not enough: the search may still be adding to it. Both conditions
        // together mean that the list is complete.
        ASSERT_TRUE(
            rig.scheduler.drainUntil([&] { return model->orphans().has_value() && !model->isSearchingOrphans(); }));
        model->toggleOrphanGroup(model->orphans()->front());
        page.add(QStringLiteral("orphans"), shotOf(view));
        model->show(AppsMode::apps);
        // The two checked applications are still selected after the visit to the orphans, so the
        // confirmation lists Scribe and Harbor.
        model->request(AppsOperation::uninstall, model->checkedApps());
        ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->pending().has_value(); }));
        page.add(QStringLiteral("confirmation"), shotOf(view));
        // Ends the request before the view goes, so the model is left without one for the pictures
        // that follow.
        model->cancel();
    }
    {
        // The stage mid-spiral, over a host of the window's size.
        NightHost host(1180, 740);
        // If the model has no icon for Scribe, an empty string is used, so both entries still
        // carry a value. The orphan clean-up below passes none at all, which is the other case the
        // stage draws.
        const std::optional<std::string> icon = model->icon(AppsRig::named(*model, "Scribe")).value_or(std::string());
        // The clock stands still 0.6 seconds after the start, 0.4 of the way through the 1.5
        // second spiral, so each run of the test draws the same moment.
        new UninstallStage(&host, AppsRunState{{"Scribe", "Harbor"}, {icon, icon}, 0, 100}, [] { return 100.6; });
        page.add(QStringLiteral("stage mid-spiral"), shotOf(host));
        NightHost orphanHost(1180, 740);
        new UninstallStage(&orphanHost, AppsRunState{{"Leftovers"}, {std::nullopt}, 0, 100}, [] { return 100.5; });
        page.add(QStringLiteral("stage, orphan clean-up"), shotOf(orphanHost));
    }
    {
        NightHost host(1180, 740);
        AppsResult result;
        // Far more was freed than went to the Trash: 612,000,000 less 12,400,000 leaves
        // 599,600,000 freed for good, so the picture has both the main figure and the line about
        // the Trash.
        result.freed = 612'000'000;
        result.trashed = 12'400'000; // beside an installer's removal
        result.removedCount = 4;
        result.uninstalledCount = 1;
        result.toolRuns.push_back({"Sketchbook", daziru::uninstall::AppSource::package, 0, false, false});
        result.refused = {"Harbor", "Photon Studio"};
        result.needsAdmin = {rig.home.str() + "/Library/LaunchDaemons/com.harbor.helper.plist"};
        // The names come unsorted and in mixed case. In the order `keptOrder` gives they read
        // Alpha.log, beta.cache, Delta, epsilon, Gamma, zeta.db, which can be checked in the
        // picture at a glance.
        for (const char* name : {"zeta.db", "Alpha.log", "beta.cache", "Delta", "epsilon", "Gamma"}) {
            result.failed.push_back(rig.home.str() + "/Library/Caches/com.harbor.vpn/" + name);
        }
        new AppsResultSheet(&host, *model, result);
        page.add(QStringLiteral("result"), shotOf(host));
    }
    page.save(QStringLiteral("apps-screen"), 2400);
}

