/*
 * Fills a fixture home with Linux files, opens each listed module in one running app and searches
 * the texts on view for words that belong to macOS. The home is written before the view is made;
 * the loop at the end then shows a module, builds its list of forbidden words and hands a `look`
 * callback to that module's walk. The walk drives the model from state to state and calls `look`
 * at the ones worth reading, which lets the screen settle, collects its texts and reports the
 * hits. The modules share one App, so what a walk leaves behind is there for the next.
 */
#include "AppRig.h"
#include "ShownText.h"
#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Cleanup/ScanModel.h"
#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/Drives/DrivesModel.h"
#include "VuzavoVuzeraz/FullCare/FullCareModel.h"
#include "VuzavoVuzeraz/Performance/PerformanceModel.h"
#include "VuzavoVuzeraz/Protection/ProtectionModel.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>

using namespace vuzavo;
using namespace vuzavo::rig;

namespace {

// Words that name what only macOS has. A module whose Linux form truly has one of them (exFAT
// works with macOS too) lists it as allowed.
const QStringList kMacOnly{
    QStringLiteral("Safari"),           QStringLiteral("XProtect"),          QStringLiteral("Notarized"),
    QStringLiteral("notarized"),        QStringLiteral("Full Disk Access"),  QStringLiteral("App Store"),
    QStringLiteral("app store"),        QStringLiteral("Login Items"),       QStringLiteral("Login items"),
    QStringLiteral("login items"),      QStringLiteral("Login item"),        QStringLiteral("Launchpad"),
    QStringLiteral("Finder"),           QStringLiteral("iCloud"),            QStringLiteral("Mail.app"),
    QStringLiteral("Spotlight"),        QStringLiteral("macOS"),             QStringLiteral("System Settings"),
    QStringLiteral("System Preferences"), QStringLiteral("Time Machine"),    QStringLiteral("Keychain"),
    QStringLiteral("Gatekeeper"),       QStringLiteral("unknown developer"), QStringLiteral("Xcode"),
    QStringLiteral("Library/"),         QStringLiteral("launch daemon"),     QStringLiteral("Launch daemon"),
    QStringLiteral("Configuration profiles"), QStringLiteral("Dock"),        QStringLiteral("Mac "),
    QStringLiteral("Macs"),             QStringLiteral("APFS"),              QStringLiteral("HFS"),
    QStringLiteral("Apple"),            QStringLiteral("System agent"),      QStringLiteral("Startup"),
};

// One module to visit. Its forbidden words are kMacOnly plus alsoForbidden, less allowed. An
// allowed word is removed by whole-string equality, so it has to be spelled exactly as in the
// list, down to the trailing space of "Mac ".
struct ModuleFace {
    AppModule module;
    const char* name;
    QStringList alsoForbidden; // this module's own macOS words
    QStringList allowed;       // words that are true here
};

// A Linux home with something for every module to find: caches, a browser profile, a trashed
// file, downloads, a large old file, a desktop entry with its leftovers, an autostart entry, a
// systemd user unit (its program among the stand-in machine's) and an address book.
void fillLinuxHome(App& app) {
    app.file(".cache/pip/http/ab/cd/entry", 40'000);
    app.file(".npm/_cacache/index-v5/00/entry", 30'000);
    app.file(".cache/thumbnails/normal/a.png", 20'000);
    app.file(".local/share/Trash/files/old-notes.txt", 9'000);
    app.file(".local/share/Trash/info/old-notes.txt.trashinfo", 0);
    // An ofstream makes no missing folders and would fail here without a word, so each direct
    // write in this function follows a step that has already put something in the same folder.
    // Opening it truncates, so the text replaces what app.file left.
    std::ofstream(app.folder / ".local/share/Trash/info/old-notes.txt.trashinfo")
        << "[Trash Info]\nPath=/home/user/old-notes.txt\nDeletionDate=2026-01-02T03:04:05\n";
    app.file(".mozilla/firefox/abcd.default-release/places.sqlite", 4'000);
    app.file(".mozilla/firefox/abcd.default-release/cookies.sqlite", 4'000);
    // With IsRelative=1 the Path is taken from the folder that holds profiles.ini, so it must stay
    // equal to the name of the folder with the two sqlite files above.
    std::ofstream(app.folder / ".mozilla/firefox/profiles.ini")
        << "[Profile0]\nName=default-release\nIsRelative=1\nPath=abcd.default-release\nDefault=1\n";
    app.file(".config/google-chrome/Default/History", 4'000);
    app.file("Downloads/setup-1.2.tar.gz", 2'000'000);
    app.file("Downloads/photo.jpg", 300'000);
    app.file("Downloads/manual.pdf", 200'000);
    // resize_file works only on a file that exists, hence the folder, then an empty file, then its
    // growth to 60,000,000 bytes without writing them. The clutter walk selects this file by the
    // same path, so the two must change together.
    const auto old = app.folder / "Videos/holiday.mkv";
    std::filesystem::create_directories(old.parent_path());
    std::ofstream{old}.close();
    std::filesystem::resize_file(old, 60'000'000);
    app.file(".local/opt/notes/notes", 50'000);
    // Replaces the mode with 0700, which gives the program its execute bit. The desktop entry
    // below starts this very file.
    std::filesystem::permissions(app.folder / ".local/opt/notes/notes", std::filesystem::perms::owner_all);
    app.file(".local/share/applications/org.example.Notes.desktop", 0);
    // Exec has to be put together at run time, since the path of the home is known only then. The
    // settings and cache folders below bear the desktop entry's base name, org.example.Notes,
    // which is what ties them to it.
    std::ofstream(app.folder / ".local/share/applications/org.example.Notes.desktop")
        << "[Desktop Entry]\nType=Application\nName=Notes\nExec=" << (app.folder / ".local/opt/notes/notes").string()
        << " %U\nIcon=org.example.Notes\n";
    app.file(".config/org.example.Notes/settings.ini", 2'000);
    app.file(".cache/org.example.Notes/blob", 5'000);
    app.file(".config/autostart/syncer.desktop", 0);
    // syncer is a bare name and nothing in this home provides such a program; the performance walk
    // counts on it being reported as missing.
    std::ofstream(app.folder / ".config/autostart/syncer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Syncer\nExec=syncer --quiet\n";
    app.file(".config/systemd/user/backup.service", 0);
    std::ofstream(app.folder / ".config/systemd/user/backup.service")
        << "[Unit]\nDescription=Backup\n[Service]\nExecStart=/usr/bin/true\n[Install]\nWantedBy=default.target\n";
    // The unit's program, found on the stand-in machine as it would be on a real one.
    app.file(".daziru-fixture/system/usr/bin/true", 0);
    std::filesystem::permissions(app.folder / ".daziru-fixture/system/usr/bin/true", std::filesystem::perms::owner_all);
    app.file(".contacts/a.vcf", 0);
    std::ofstream(app.folder / ".contacts/a.vcf") << "BEGIN:VCARD\nVERSION:3.0\nFN:Ann Lee\nTEL:+1 555 0100\nEND:VCARD\n";
    // The same card as a.vcf line for line, so the address book holds one person twice.
    std::ofstream(app.folder / ".contacts/b.vcf") << "BEGIN:VCARD\nVERSION:3.0\nFN:Ann Lee\nTEL:+1 555 0100\nEND:VCARD\n";
}

} // namespace

// Every module's screens and sheets, walked over a Linux home, show nothing that only macOS has:
// no source, task, chip, badge or message that cannot exist here. (A fixture home in the macOS
// layout keeps those forms; it is not walked here.)
TEST(LinuxFace, NoScreenOrSheetOfAnyModuleNamesWhatOnlyMacOSHas) {
    // The order matters: the layout is chosen as the App is made, the home is filled next, and
    // only then is the view built. The contacts walk, for one, starts no load itself and merely
    // waits, so its cards must already be on disk.
    App app({{"DAZIRU_BOOT", "0"}, {"DAZIRU_MODULE", "cleanup"}}, true, HomeLayout::linuxPlaces);
    fillLinuxHome(app);
    // Fatal on purpose: under the macOS layout the words searched for may rightly appear, and the
    // rest of the test would say nothing about Linux.
    ASSERT_TRUE(Sandbox::isLinuxLayout());
    MainView& view = app.showView();

    // Brings the view to rest before its texts are read. Twenty steps of 0.1 move the scheduler's
    // own time on by 2.0, with Qt's events handled after each step so that widgets follow in small
    // moves rather than one jump.
    auto settle = [&] {
        for (int i = 0; i < 20; ++i) {
            app.scheduler.advance(0.1);
            QCoreApplication::processEvents();
        }
        // The steps above take hardly any real time. A nested event loop of 300 ms lets timers and
        // queued events that go by the real clock come through, and the scheduler then settles
        // whatever they started.
        QEventLoop wait;
        QTimer::singleShot(300, &wait, &QEventLoop::quit);
        wait.exec();
        app.scheduler.settle();
    };
    // Runs the app until `done` holds, with 120 as the limit. A timeout is recorded under the name
    // `what` but does not stop the walk, so the steps after it still run.
    auto wait = [&](const std::function<bool()>& done, const char* what) {
        EXPECT_TRUE(app.runUntil(done, 120)) << what;
    };

    // The modules are visited in this order, and each one listed needs an entry in `walks`.
    const std::vector<ModuleFace> faces{
        {AppModule::fullCare, "fullCare", {}, {}},
        {AppModule::cleanup, "cleanup", {QStringLiteral("Mail")}, {}},
        {AppModule::clutter, "clutter", {QStringLiteral("Photos library")}, {}},
        {AppModule::diskLens, "diskLens", {}, {}},
        {AppModule::applications, "applications", {}, {}},
        {AppModule::performance, "performance", {QStringLiteral("search index"), QStringLiteral("snapshot")}, {}},
        {AppModule::protection, "protection", {QStringLiteral("Mail")}, {}},
        {AppModule::contacts, "contacts", {}, {}},
        // Erasing offers the Mac formats, for a drive that goes to a Mac, and says so.
        {AppModule::drives, "drives", {}, {QStringLiteral("macOS"), QStringLiteral("Mac "), QStringLiteral("Macs"),
                                           QStringLiteral("APFS"), QStringLiteral("HFS")}},
    };
    // A walk gets `look` as an argument because `look` depends on the module being visited, for
    // its words and its name. When a walk starts, its module is already shown and has been looked
    // at once.
    std::map<AppModule, std::function<void(const std::function<void(const char*)>&)>> walks;
    walks[AppModule::fullCare] = [&](const auto& look) {
        FullCareModel& model = app.models.fullCare();
        model.startScan();
        wait([&] { return model.phase() == FullCarePhase::result; }, "full care scan");
        look("result");
        model.requestRun();
        look("confirm");
    };
    walks[AppModule::cleanup] = [&](const auto& look) {
        ScanModel& scan = app.models.scan();
        // A scan that is not in its ready phase is reset first, so that the wait for `done` is met
        // by the scan started here and not by an earlier one.
        if (scan.phase() != ScanPhase::ready) scan.reset();
        scan.startScan();
        wait([&] { return scan.phase() == ScanPhase::done; }, "cleanup scan");
        look("results");
        scan.requestCleaning();
        look("confirm");
    };
    walks[AppModule::clutter] = [&](const auto& look) {
        ClutterModel& model = app.models.clutter();
        // Opening the module may already have started a scan, so a second one is not asked for.
        // The wait checks both conditions because "not scanning" is also true before a scan has
        // begun.
        if (!model.hasStarted()) model.scan(false);
        wait([&] { return model.hasStarted() && !model.isScanning(); }, "clutter scan");
        for (ClutterTab tab : kAllClutterTabs) {
            model.show(tab);
            // `look` takes a C string, so the raw value's characters must end in a null. The same
            // holds for the performance sections.
            look(rawValue(tab).data());
        }
        // The file is selected before removal is requested, so the confirmation has something to
        // ask about.
        model.show(ClutterTab::large);
        model.toggle((app.folder / "Videos/holiday.mkv").string());
        model.requestRemoval();
        look("confirm");
    };
    walks[AppModule::diskLens] = [&](const auto& look) {
        DiskLensModel& model = app.models.diskLens();
        model.setPickerOpen(true);
        look("volumes");
        // The root file system is "/" or its label, as file managers show it.
        for (const LensVolume& volume : model.volumes()) EXPECT_NE(volume.name, "Startup");
        // The sample PC's volumes, whatever this machine has mounted.
        const QStringList texts = vuzavo::testing::shownTexts(view);
        // QStringList::contains compares whole texts, so a label must read exactly "STICK"; a
        // longer text with the word in it would not do.
        EXPECT_TRUE(texts.contains(QStringLiteral("STICK")));
        EXPECT_TRUE(texts.contains(QStringLiteral("EOS_DIGITAL")));
        model.setPickerOpen(false);
        model.startScan();
        wait([&] { return model.phase() == LensPhase::ready; }, "disk lens scan");
        look("chart");
    };
    walks[AppModule::applications] = [&](const auto& look) {
        AppsModel& model = app.models.apps();
        model.loadIfNeeded(false);
        wait([&] { return !model.isLoading(); }, "applications load");
        look("grid");
        // Guards the front() calls below, which need a non-empty list. A fatal failure inside a
        // lambda returns from that lambda only, so the remaining modules are still walked.
        ASSERT_FALSE(model.apps().empty()) << "the home's desktop entry is an application";
        model.focus(model.apps().front());
        wait([&] { return !model.isBusy(); }, "applications detail");
        look("detail");
        // The confirmation is not expected at once: the walk waits until `pending` holds a value
        // before it reads the sheet.
        model.request(AppsOperation::uninstall, {model.apps().front()});
        wait([&] { return model.pending().has_value(); }, "applications confirmation");
        look("confirm");
        // The uninstall is cancelled, not carried out, and the detail closed before the leftovers
        // are shown, so the last look is not at the sheet or the detail.
        model.cancel();
        model.closeDetail();
        model.show(AppsMode::orphans);
        model.searchOrphans(false);
        wait([&] { return !model.isSearchingOrphans(); }, "leftovers search");
        look("leftovers");
    };
    walks[AppModule::performance] = [&](const auto& look) {
        PerformanceModel& model = app.models.performance();
        model.loadIfNeeded(false);
        wait([&] { return !model.tasks().empty(); }, "performance tasks");
        for (PerformanceSection section : kAllPerformanceSections) {
            model.show(section);
            wait([&] { return !model.isScanningLaunch(); }, "launch items");
            look(rawValue(section).data());
            if (section == PerformanceSection::launch) {
                // Only what the home holds: the machine's own autostart entries and units stay out.
                for (const PerformanceLaunchRow& row : model.launchRowList()) {
                    // Some rows may carry no item, and the checks below read through it.
                    if (!row.item) continue;
                    EXPECT_TRUE(Sandbox::isInside(row.item->plistURL, Sandbox::home())) << row.id;
                    // Programs are looked for on the stand-in machine: the unit's is there, the
                    // autostart entry's nowhere.
                    const bool missing = std::ranges::find(row.item->issues, daziru::maintenance::LaunchItemIssue::missingProgram) !=
                                         row.item->issues.end();
                    // One comparison checks both directions: for syncer both sides must be true,
                    // for the backup unit both must be false. The label is compared with the
                    // file's base name "syncer", not with the entry's Name, "Syncer".
                    EXPECT_EQ(missing, row.item->label == "syncer") << row.id;
                }
                // The user's own unit is named as systemd names it, not as a launchd agent.
                const QStringList texts = vuzavo::testing::shownTexts(view);
                EXPECT_TRUE(texts.contains(QStringLiteral("systemd user unit")));
                // Again a whole-text comparison: only a text that is just "Agent" fails here.
                EXPECT_FALSE(texts.contains(QStringLiteral("Agent")));
            }
        }
        // The loop above ends on the last section, so the maintenance section is shown again
        // before its first task is selected for the confirmation.
        model.show(PerformanceSection::maintenance);
        model.toggle(model.tasks().front());
        model.requestRun();
        look("confirm");
        model.cancelRun();
    };
    walks[AppModule::protection] = [&](const auto& look) {
        ProtectionModel& model = app.models.protection();
        model.scan(false);
        wait([&] { return !model.isScanning(); }, "protection scan");
        // A finding without a source passes; one with a source must come from the fixture home, so
        // files of the machine running the test do not slip in.
        for (const auto& finding : model.findings()) {
            const std::string source = finding.item.sourceURL.value_or("");
            EXPECT_TRUE(source.empty() || Sandbox::isInside(source, Sandbox::home())) << source;
        }
        model.setTab(ProtectionTab::privacy);
        look("privacy");
        model.request(ProtectionJob::privacy);
        look("privacy confirm");
        // The request is cancelled before the other tab is shown, so the malware look does not
        // read the privacy confirmation.
        model.cancel();
        model.setTab(ProtectionTab::malware);
        look("malware");
    };
    walks[AppModule::contacts] = [&](const auto& look) {
        ContactsModel& model = app.models.contacts();
        // No load is started here; opening the module has to bring the contacts to ready by
        // itself.
        wait([&] { return model.phase().kind == ContactsPhase::Kind::ready; }, "contacts");
        look("groups");
    };
    walks[AppModule::drives] = [&](const auto& look) {
        look("drives");
        // The sample drives of a Linux PC, whatever this machine has attached.
        std::vector<std::string> ids;
        for (const DriveItem& drive : app.models.drives().volumes()) ids.push_back(drive.id);
        // Comparing the whole vectors checks the order and the number of drives as well as their
        // ids.
        EXPECT_EQ(ids, (std::vector<std::string>{"nvme0n1p2", "vda1", "mmcblk0p1", "sdb1", "sdc1", "loop3"}));
    };

    for (const ModuleFace& face : faces) {
        app.navigation.show(face.module);
        // Built afresh for each module from the constant list, so a word allowed in one module
        // stays forbidden in the next. For drives, the 36 common words lose the five allowed ones
        // and 31 remain.
        QStringList forbidden = kMacOnly + face.alsoForbidden;
        for (const QString& word : face.allowed) forbidden.removeAll(word);
        // Settling comes first, since texts read in the middle of a change could belong to the
        // state before.
        auto look = [&](const char* state) {
            settle();
            const QStringList texts = vuzavo::testing::shownTexts(view);
            for (const QString& text : texts) {
                for (const QString& word : forbidden) {
                    // A case-sensitive search inside the text: "Mail" does not hit "email", and
                    // "Mac " with its space does not hit "Machine". Failures are not fatal, so one
                    // run lists every hit, and a text with "Mail.app" in cleanup is reported for
                    // both "Mail" and "Mail.app".
                    if (text.contains(word)) {
                        ADD_FAILURE() << face.name << " / " << state << ": \"" << text.toStdString() << "\" names "
                                      << word.toStdString();
                    }
                }
            }
        };
        // Reads the module as it first appears, before its walk changes anything.
        look("opened");
        // at() throws for a module without a walk, where operator[] would quietly add an empty
        // function to the map.
        walks.at(face.module)(look);
    }
}
