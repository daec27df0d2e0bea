// Writes the main window in each phase of a Cleanup run as PNG files for review: the boot intro,
// ready, scanning, done, the detail panel, the confirmation, cleaning, clean, a module still to
// come, and the About window. It runs the real application on a fixture home it makes in a
// temporary folder and drives the scan model as the controls would.
// With "contacts" it writes the Contacts faces instead, over the fixture address book: the
// access request and denied faces, loading, each tab, a group being merged, both sheets and the
// result with a skipped group, with a card file left out of the backup and after a failed backup.
// Usage: VuzavoVuzerazReviewShots <output folder> [contacts]   (QT_QPA_PLATFORM=offscreen or Xvfb)

#include "VuzavoVuzeraz/Cleanup/ScanModel.h"
#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/Contacts/FixtureContacts.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsResultSheet.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsView.h"
#include "VuzavoVuzeraz/Shell/Views/SheetLayer.h"
#include "VuzavoVuzeraz/Frame/AppModels.h"
#include "VuzavoVuzeraz/Frame/AppNavigation.h"
#include "VuzavoVuzeraz/Frame/Views/AppScenes.h"
#include "VuzavoVuzeraz/Frame/Views/AppWindows.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace vuzavo;

namespace {

void writeBlob(const fs::path& path, std::size_t bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    std::string block(4096, 'x');
    for (std::size_t written = 0; written < bytes; written += block.size())
        out.write(block.data(), std::streamsize(block.size()));
}

// A home with something in several sections, so every part of the screen has content.
void makeFixtureHome(const fs::path& home) {
    for (const char* app : {"com.example.browser", "com.example.editor", "com.example.player", "com.example.mail"}) {
        writeBlob(home / "Library/Caches" / app / "cache.db", 900'000);
    }
    writeBlob(home / "Library/Logs/DiagnosticReports/report.log", 300'000);
    writeBlob(home / "Library/Logs/editor/editor.log", 120'000);
    writeBlob(home / ".npm/_cacache/content/blob", 2'400'000);
    writeBlob(home / ".gradle/caches/modules-2/files.bin", 3'100'000);
    writeBlob(home / "Library/Caches/pip/http/wheel.whl", 700'000);
    writeBlob(home / ".cache/huggingface/hub/models--tiny-llm/weights.bin", 4'200'000);
    writeBlob(home / "Library/Developer/Xcode/DerivedData/App-abc/Build/index", 1'600'000);
    writeBlob(home / ".Trash/old-notes.txt", 60'000);
}

class Director : public QObject {
public:
    Director(AppScenes& scenes, QString folder) : scenes_(scenes), folder_(std::move(folder)) {}

    void run() {
        at(2.0, [this] { shoot("01-boot"); });
        at(6.0, [this] { shoot("02-ready"); });
        at(6.2, [this] {
            ScanModel& scan = AppModels::shared().scan();
            connect(&scan, &ScanModel::phaseChanged, this, [this](ScanPhase, ScanPhase to) { phase(to); });
            scan.startScan();
        });
    }

private:
    void phase(ScanPhase to) {
        ScanModel& scan = AppModels::shared().scan();
        switch (to) {
        case ScanPhase::scanning:
            at(0.5, [this] { shoot("03-scanning"); });
            break;
        case ScanPhase::done:
            at(1.2, [this] { shoot("04-done"); });
            at(1.4, [&scan] {
                if (!scan.selectedCategories().empty()) scan.openDetails(scan.selectedCategories().front().id);
            });
            at(2.2, [this] { shoot("05-detail"); });
            at(2.4, [&scan] { scan.closeDetails(); });
            at(3.0, [&scan] { scan.requestCleaning(); });
            at(3.8, [this] { shoot("06-confirm"); });
            at(4.0, [&scan] { scan.confirmCleaning(); });
            break;
        case ScanPhase::cleaning:
            at(1.3, [this] { shoot("07-cleaning"); });
            break;
        case ScanPhase::clean:
            at(0.3, [this] { shoot("08-clean-shock"); });
            at(2.0, [this] { shoot("09-clean"); });
            at(2.2, [] { AppNavigation::shared().show(AppModule::clutter); });
            at(3.0, [this] { shoot("10-placeholder"); });
            at(3.2, [this] { scenes_.windows().openAbout(); });
            at(4.0, [this] {
                if (QWidget* about = scenes_.windows().about()) save(about->grab(), "11-about");
                QCoreApplication::quit();
            });
            break;
        case ScanPhase::ready:
            break;
        }
    }

    void at(double seconds, std::function<void()> action) {
        QTimer::singleShot(int(seconds * 1000), this, std::move(action));
    }

    void shoot(const char* name) {
        auto mains = scenes_.windows().mainWindows();
        if (mains.empty()) return;
        save(mains.front()->grab(), name);
    }

    void save(const QPixmap& pixmap, const char* name) {
        QString path = QDir(folder_).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        std::printf("%s\n", qPrintable(path));
        std::fflush(stdout);
        pixmap.save(path, "PNG");
    }

    AppScenes& scenes_;
    QString folder_;
};

// An address book that takes its time, for the loading face.
class SlowStore : public daziru::contacts::ContactStore {
public:
    std::vector<daziru::contacts::ContactSnapshot> fetchAllContacts() override {
        std::this_thread::sleep_for(std::chrono::seconds(4));
        return FixtureContacts::all();
    }
    daziru::contacts::ContactVCardExport exportAllContactsAsVCard() override { return {}; }
    std::map<std::string, std::string> apply(const daziru::contacts::ContactChangeBatch&) override { return {}; }
};

class ContactsDirector : public QObject {
public:
    ContactsDirector(AppScenes& scenes, QString folder) : scenes_(scenes), folder_(std::move(folder)) {}
    ~ContactsDirector() override {
        delete sheet_.data();
        delete view_.data(); // before its model
    }

    void run() {
        ContactsModel& model = AppModels::shared().contacts();
        // The faces of other states, each on a model of its own laid over the screen.
        at(1.0, [this] { overlay(ContactsAuthorizationStatus::notDetermined, false); });
        at(2.0, [this] { shoot("c01-permission-request"); });
        at(2.1, [this] { overlay(ContactsAuthorizationStatus::denied, false); });
        at(3.0, [this] { shoot("c02-permission-denied"); });
        at(3.1, [this] { overlay(ContactsAuthorizationStatus::authorized, true); });
        at(4.2, [this] { shoot("c03-loading"); });
        at(4.3, [this] { delete view_.data(); });
        at(4.5, [&model] { model.setTab(ContactsTab::duplicates); });
        at(5.2, [this] { shoot("c04-duplicates"); });
        at(5.3, [&model] { model.setTab(ContactsTab::shared); });
        at(6.0, [this] { shoot("c05-shared"); });
        at(6.1, [&model] { model.setTab(ContactsTab::sameName); });
        at(6.8, [this] { shoot("c06-same-name"); });
        at(6.9, [&model] {
            model.setTab(ContactsTab::issues);
            model.setAll(true);
        });
        at(7.6, [this] { shoot("c07-issues"); });
        at(7.7, [&model] {
            model.setTab(ContactsTab::duplicates);
            model.requestCleanup();
        });
        at(8.6, [this] { shoot("c08-confirm"); });
        at(8.7, [&model] { model.confirmCleanup(); });
        at(9.3, [this] { shoot("c09-merging"); });
        at(12.0, [this] { shoot("c10-result"); });
        at(12.1, [this, &model] { sheet({1, 2, 1, model.lastBackup(), false}); });
        at(12.8, [this] { shoot("c11-result-skipped"); });
        at(12.9, [this] { sheet({0, 0, 0, std::nullopt, true}); });
        at(13.6, [this] { shoot("c12-result-backup-failed"); });
        at(13.7, [this, &model] { sheet({1, 2, 1, model.lastBackup(), false, {"work/locked.vcf"}}); });
        at(14.4, [this] { shoot("c13-result-left-out"); });
        at(14.5, [] { QCoreApplication::quit(); });
    }

private:
    ContactsView* screen() const {
        auto mains = scenes_.windows().mainWindows();
        return mains.empty() ? nullptr : mains.front()->findChild<ContactsView*>();
    }

    // A second Contacts screen over the real one, on a model whose access is `status`.
    void overlay(ContactsAuthorizationStatus status, bool slow) {
        ContactsView* real = screen();
        if (!real) return;
        delete view_.data();
        ContactsHooks hooks;
        hooks.fixture = true;
        ContactsEnvironment environment = ContactsEnvironment::make(hooks);
        environment.status = [status] { return status; };
        if (slow) environment.makeStore = [] { return std::make_shared<SlowStore>(); };
        // Each model stays until the end: a slow read may still be on its way back.
        models_.push_back(std::make_unique<ContactsModel>(environment, ContactsServices{}, hooks));
        view_ = new ContactsView(*models_.back(), real->parentWidget());
        view_->setGeometry(real->geometry());
        view_->show();
        view_->raise();
    }

    // A result sheet over the screen with a result of the review's choosing.
    void sheet(ContactsResult result) {
        ContactsView* real = screen();
        if (!real) return;
        if (real->resultSheet()) real->resultSheet()->hide();
        delete sheet_.data();
        sheet_ = new ContactsResultSheet(real, AppModels::shared().contacts(), std::move(result));
        sheet_->show();
        sheet_->raise();
    }

    void at(double seconds, std::function<void()> action) {
        QTimer::singleShot(int(seconds * 1000), this, std::move(action));
    }

    void shoot(const char* name) {
        auto mains = scenes_.windows().mainWindows();
        if (mains.empty()) return;
        finishLayerTransitions(mains.front());
        QString path = QDir(folder_).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        std::printf("%s\n", qPrintable(path));
        std::fflush(stdout);
        mains.front()->grab().save(path, "PNG");
    }

    AppScenes& scenes_;
    QString folder_;
    std::vector<std::unique_ptr<ContactsModel>> models_;
    QPointer<ContactsView> view_;
    QPointer<ContactsResultSheet> sheet_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    char pattern[] = "/tmp/vuzavo-review-XXXXXX";
    const char* work = mkdtemp(pattern);
    if (!work) return 1;
    fs::path root(work);
    makeFixtureHome(root / "home");
    for (const char* folder : {"config", "state", "data"}) fs::create_directories(root / folder);
    // Every setting and the fixture home live in the temporary folder.
    setenv("HOME", (root).c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("DAZIRU_HOME", (root / "home").c_str(), 1);
    const bool contacts = argc > 2 && std::string(argv[2]) == "contacts";
    setenv("DAZIRU_BOOT", contacts ? "0" : "1", 1);
    setenv("DAZIRU_MODULE", contacts ? "contacts" : "cleanup", 1);
    if (contacts) setenv("DAZIRU_CONTACTS_FIXTURE", "", 1);

    int status = 0;
    {
        QApplication application(argc, argv);
        QApplication::setApplicationName(QStringLiteral("VuzavoVuzeraz"));
        QApplication::setApplicationVersion(QStringLiteral("0.1.0"));
        application.setProperty("buildNumber", QStringLiteral("review"));
        QDir().mkpath(QString::fromLocal8Bit(argv[1]));
        AppScenes scenes;
        scenes.launch();
        Director director(scenes, QString::fromLocal8Bit(argv[1]));
        ContactsDirector contactsDirector(scenes, QString::fromLocal8Bit(argv[1]));
        if (contacts)
            contactsDirector.run();
        else
            director.run();
        status = QApplication::exec();
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return status;
}
