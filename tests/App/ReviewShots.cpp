// Writes the main window in each phase of a Cleanup run as PNG files for review: the boot intro,
// ready, scanning, done, the detail panel, the confirmation, cleaning, clean, a module still to
// come, and the About window. It runs the real application on a fixture home it makes in a
// temporary folder and drives the scan model as the controls would.
// With "contacts" it writes the Contacts faces instead, over the fixture address book: the
// access request and denied faces, loading, each tab, a group being merged, both sheets and the
// result with a skipped group, with a card file left out of the backup and after a failed backup,
// groups of right-to-left names, the face of a missing address book and the result when no file
// manager can show the backup. "faces" after it writes only the faces of other states (access,
// loading, right-to-left names, no address book), "flow" only the tabs, the merge and its results,
// so that each can run as a test entry of its own.
// Usage: VuzavoVuzerazReviewShots <output folder> [contacts [faces|flow]]
//        (QT_QPA_PLATFORM=offscreen or Xvfb)

#include "DaziruContacts/MemoryContactStore.h"
#include "VuzavoVuzeraz/Cleanup/ScanModel.h"
#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/Contacts/FixtureContacts.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsResultSheet.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsView.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetLayer.h"
#include "VuzavoVuzeraz/Shell/Views/WarningRow.h"
#include "VuzavoVuzeraz/Frame/AppModels.h"
#include "VuzavoVuzeraz/Frame/AppNavigation.h"
#include "VuzavoVuzeraz/Frame/Views/AppScenes.h"
#include "VuzavoVuzeraz/Frame/Views/AppWindows.h"
#include "VuzavoVuzeraz/Effects/Views/BootSequence.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <QApplication>
#include <QElapsedTimer>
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
#include <optional>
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

// Steps played in order. Each waits until the state it is named for holds, and has held for its
// settling time (counting numbers and transitions finish), then acts: takes a picture or moves the
// model on. A state that does not come within its time-out ends the run with status 1, naming the
// step, so a review test fails rather than writing a picture of some other state.
class Script : public QObject {
public:
    struct Step {
        std::string name;
        std::function<bool()> ready;
        double settle = 0;
        std::function<void()> act;
    };
    static constexpr double timeout = 30;

    Script& then(std::string name, std::function<bool()> ready, double settle, std::function<void()> act) {
        steps_.push_back({std::move(name), std::move(ready), settle, std::move(act)});
        return *this;
    }
    // A step that only acts, as soon as the one before has.
    Script& then(std::string name, std::function<void()> act) {
        return then(std::move(name), [] { return true; }, 0, std::move(act));
    }

    void start() {
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, &Script::poll);
        poll->start(40);
        clock_.start();
        stepStart_ = 0;
    }

private:
    void poll() {
        if (next_ >= steps_.size()) return;
        const Step& step = steps_[next_];
        const double now = double(clock_.elapsed()) / 1000;
        if (!step.ready()) {
            heldSince_.reset();
            if (now - stepStart_ > timeout) {
                std::fprintf(stderr, "review: \"%s\" never came (waited %.0f s)\n", step.name.c_str(), timeout);
                QCoreApplication::exit(1);
                next_ = steps_.size();
            }
            return;
        }
        if (!heldSince_) heldSince_ = now;
        if (now - *heldSince_ < step.settle) return;
        ++next_;
        heldSince_.reset();
        stepStart_ = now;
        step.act();
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    QElapsedTimer clock_;
    double stepStart_ = 0;
    std::optional<double> heldSince_;
};

void savePicture(QWidget* window, const QString& folder, const std::string& name) {
    finishLayerTransitions(window);
    const QString path = QDir(folder).filePath(QString::fromStdString(name) + QStringLiteral(".png"));
    std::printf("%s\n", qPrintable(path));
    std::fflush(stdout);
    window->grab().save(path, "PNG");
}

class Director : public QObject {
public:
    Director(AppScenes& scenes, QString folder) : scenes_(scenes), folder_(std::move(folder)) {}

    void run() {
        ScanModel& scan = AppModels::shared().scan();
        AppNavigation& navigation = AppNavigation::shared();
        auto phase = [&scan](ScanPhase wanted) { return [&scan, wanted] { return scan.phase() == wanted; }; };
        auto shot = [this](std::string name, std::function<bool()> ready, double settle) {
            script_.then(name, std::move(ready), settle, [this, name] { shoot(name); });
        };
        // The intro runs on its own clock from the start: on a loaded machine the window may show
        // late, so the picture is taken at the intro's own time, not after it was seen a while.
        shot("01-boot", [this] { return booting() && bootElapsed() >= bootShown; }, 0);
        shot("02-ready", [this, &scan] { return !booting() && scan.phase() == ScanPhase::ready; }, 0.8);
        script_.then("scan", [&scan] { scan.startScan(); });
        shot("03-scanning", phase(ScanPhase::scanning), 0.5);
        shot("04-done", phase(ScanPhase::done), 1.2);
        script_.then("open the detail", [&scan] {
            if (!scan.selectedCategories().empty()) scan.openDetails(scan.selectedCategories().front().id);
        });
        shot("05-detail", [&scan] { return scan.detailID().has_value(); }, 0.8);
        script_.then("close the detail", [&scan] { scan.closeDetails(); });
        script_.then("confirm", [&scan] { return !scan.detailID(); }, 0.6, [&scan] { scan.requestCleaning(); });
        shot("06-confirm", [&scan] { return scan.isConfirming(); }, 0.8);
        script_.then("clean", [&scan] { scan.confirmCleaning(); });
        shot("07-cleaning", phase(ScanPhase::cleaning), 0.6);
        shot("08-clean-shock", phase(ScanPhase::clean), 0.3);
        shot("09-clean", phase(ScanPhase::clean), 1.7);
        script_.then("leave", [&navigation] { navigation.show(AppModule::clutter); });
        shot("10-placeholder", [&navigation] { return navigation.module() == AppModule::clutter; }, 0.8);
        script_.then("about", [this] { scenes_.windows().openAbout(); });
        script_.then("11-about", [this] { return scenes_.windows().about() != nullptr; }, 0.8, [this] {
            savePicture(scenes_.windows().about(), folder_, "11-about");
            QCoreApplication::quit();
        });
        script_.start();
    }

private:
    MainWindow* main() const {
        auto mains = scenes_.windows().mainWindows();
        return mains.empty() ? nullptr : mains.front();
    }
    BootSequence* boot() const {
        MainWindow* window = main();
        return window ? window->findChild<BootSequence*>() : nullptr;
    }
    bool booting() const {
        BootSequence* intro = boot();
        return intro && intro->isVisible();
    }
    // Seconds since the intro started; its lines have typed by 2.6 s and it fades from 3.9 s.
    static constexpr double bootShown = 2.6;
    double bootElapsed() const { return boot() ? Scheduler::main().now() - boot()->start() : 0; }
    void shoot(const std::string& name) {
        if (MainWindow* window = main()) savePicture(window, folder_, name);
    }

    AppScenes& scenes_;
    QString folder_;
    Script script_;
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

// Two people written in Arabic and two in Hebrew, each on two cards under one number, one of
// them with a long family name: the "Merged as" chips of right-to-left names.
std::vector<daziru::contacts::ContactSnapshot> rightToLeftBook() {
    struct Person {
        const char* given;
        const char* family;
        const char* phone;
    } people[] = {
        {"\u0639\u0628\u062f \u0627\u0644\u0631\u062d\u0645\u0646",
         "\u0628\u0646 \u0645\u062d\u0645\u062f \u0628\u0646 \u0639\u0628\u062f \u0627\u0644\u0639\u0632\u064a\u0632 "
         "\u0627\u0644\u062d\u0633\u064a\u0646\u064a \u0622\u0644 \u0645\u0643\u062a\u0648\u0645 "
         "\u0627\u0644\u0647\u0627\u0634\u0645\u064a \u0627\u0644\u0642\u0631\u0634\u064a",
         "+43 664 5550101"},
        {"\u05d0\u05d1\u05e8\u05d4\u05dd",
         "\u05d1\u05df \u05d3\u05d5\u05d3 \u05d4\u05db\u05d4\u05df \u05e8\u05d5\u05d6\u05e0\u05d1\u05e8\u05d2 "
         "\u05e9\u05d8\u05e8\u05e0\u05e4\u05dc\u05d3 \u05de\u05d9\u05e8\u05d5\u05e9\u05dc\u05d9\u05dd "
         "\u05d4\u05e2\u05ea\u05d9\u05e7\u05d4",
         "+43 664 5550202"},
    };
    std::vector<daziru::contacts::ContactSnapshot> cards;
    int number = 0;
    for (const Person& person : people) {
        for (bool full : {true, false}) {
            daziru::contacts::ContactSnapshot card;
            card.identifier = "r" + std::to_string(++number);
            card.givenName = person.given;
            if (full) card.familyName = person.family;
            card.phoneNumbers = {{std::nullopt, person.phone}};
            cards.push_back(std::move(card));
        }
    }
    return cards;
}

class ContactsDirector : public QObject {
public:
    ContactsDirector(AppScenes& scenes, QString folder) : scenes_(scenes), folder_(std::move(folder)) {}
    ~ContactsDirector() override {
        delete sheet_.data();
        delete view_.data(); // before its model
    }

    // `faces` and `flow`: which of the two sets of pictures to take.
    void run(bool faces, bool flow) {
        ContactsModel& model = AppModels::shared().contacts();
        using Status = ContactsAuthorizationStatus;
        using Kind = ContactsPhase::Kind;
        auto shot = [this](std::string name, std::function<bool()> ready, double settle) {
            script_.then(name, std::move(ready), settle, [this, name] { shoot(name); });
        };
        auto ready = [&model] { return model.phase().kind == Kind::ready; };
        auto onTab = [&model, ready](ContactsTab tab) { return [&model, ready, tab] { return ready() && model.tab() == tab; }; };
        script_.then("screen", [this] { return screen() != nullptr; }, 0.5, [] {});
        if (faces) {
            // The faces of other states, each on a model of its own laid over the screen.
            script_.then("request", [this] { overlay(Status::notDetermined, false); });
            shot("c01-permission-request", overlaid(ContactsPhase::permission(Status::notDetermined)), 0.8);
            script_.then("denied", [this] { overlay(Status::denied, false); });
            shot("c02-permission-denied", overlaid(ContactsPhase::permission(Status::denied)), 0.8);
            script_.then("loading", [this] { overlay(Status::authorized, true); });
            shot("c03-loading", overlaid(ContactsPhase{Kind::loading}), 1.0);
        }
        if (flow) {
            script_.then("duplicates", [this, &model] {
                delete view_.data();
                model.setTab(ContactsTab::duplicates);
            });
            shot("c04-duplicates", onTab(ContactsTab::duplicates), 0.7);
            script_.then("shared", [&model] { model.setTab(ContactsTab::shared); });
            shot("c05-shared", onTab(ContactsTab::shared), 0.7);
            script_.then("same name", [&model] { model.setTab(ContactsTab::sameName); });
            shot("c06-same-name", onTab(ContactsTab::sameName), 0.7);
            script_.then("issues", [&model] {
                model.setTab(ContactsTab::issues);
                model.setAll(true);
            });
            shot("c07-issues", onTab(ContactsTab::issues), 0.7);
            script_.then("confirm", [&model] {
                model.setTab(ContactsTab::duplicates);
                model.requestCleanup();
            });
            shot("c08-confirm", [&model] { return model.isConfirming(); }, 0.9);
            script_.then("merge", [&model] { model.confirmCleanup(); });
            shot("c09-merging", [&model] { return model.phase().kind == Kind::working; }, 0.6);
            shot("c10-result", [this, &model] {
                ContactsView* real = screen();
                return model.result() && real && real->resultSheet() && real->resultSheet()->isVisible();
            }, 0.7);
            script_.then("skipped", [this, &model] { sheet({1, 2, 1, model.lastBackup(), false}); });
            shot("c11-result-skipped", [this] { return sheet_ && sheet_->isVisible(); }, 0.7);
            script_.then("backup failed", [this] { sheet({0, 0, 0, std::nullopt, true}); });
            shot("c12-result-backup-failed", [this] { return sheet_ && sheet_->isVisible(); }, 0.7);
            script_.then("left out", [this, &model] {
                sheet({1, 2, 1, model.lastBackup(), false,
                       {"work/locked.vcf", "\u738b\u5c0f\u660e.vcf", "\u0641\u0627\u0637\u0645\u0629.vcf",
                        "Outlook export (UTF-16).vcf"}});
            });
            shot("c13-result-left-out", [this] { return sheet_ && sheet_->isVisible(); }, 0.7);
        }
        if (faces) {
            script_.then("right to left", [this] {
                delete sheet_.data();
                overlay(Status::authorized, false, rightToLeftBook());
            });
            shot("c14-right-to-left-names", overlaid(ContactsPhase{Kind::ready}), 0.8);
            script_.then("no address book", [this] {
                overlay(Status::notDetermined, false, std::nullopt, folder_.toStdString() + "/missing/.contacts");
            });
            shot("c15-no-address-book", overlaid(ContactsPhase::permission(Status::notDetermined)), 0.8);
        }
        if (flow) {
            script_.then("no file manager", [this, &model] {
                delete view_.data();
                sheet({1, 2, 0, model.lastBackup(), false});
                model.setRevealer([](const std::string&, std::function<void(bool)> done) { done(false); });
                sheet_->revealButton()->click();
                sheet_->refresh();
            });
            shot("c16-result-no-file-manager", [this] { return sheet_ && sheet_->unshownWarning()->isVisible(); }, 0.7);
        }
        script_.then("quit", [] { QCoreApplication::quit(); });
        script_.start();
    }

private:
    ContactsView* screen() const {
        auto mains = scenes_.windows().mainWindows();
        return mains.empty() ? nullptr : mains.front()->findChild<ContactsView*>();
    }

    // A second Contacts screen over the real one, on a model whose access is `status`.
    void overlay(ContactsAuthorizationStatus status, bool slow,
                 std::optional<std::vector<daziru::contacts::ContactSnapshot>> cards = std::nullopt,
                 std::string folder = {}) {
        ContactsView* real = screen();
        if (!real) return;
        delete view_.data();
        ContactsHooks hooks;
        hooks.fixture = true;
        ContactsEnvironment environment = ContactsEnvironment::make(hooks);
        environment.status = [status] { return status; };
        if (slow) environment.makeStore = [] { return std::make_shared<SlowStore>(); };
        if (!folder.empty()) { // a vCard folder rather than the fixture
            environment.fixture = false;
            environment.folder = folder;
        }
        if (cards)
            environment.makeStore = [cards = *cards] { return std::make_shared<daziru::contacts::MemoryContactStore>(cards); };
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

    // Whether the screen laid over the real one shows `phase`.
    std::function<bool()> overlaid(ContactsPhase phase) {
        return [this, phase] { return view_ && view_->isVisible() && view_->model().phase() == phase; };
    }

    void shoot(const std::string& name) {
        auto mains = scenes_.windows().mainWindows();
        if (!mains.empty()) savePicture(mains.front(), folder_, name);
    }

    AppScenes& scenes_;
    QString folder_;
    std::vector<std::unique_ptr<ContactsModel>> models_;
    QPointer<ContactsView> view_;
    QPointer<ContactsResultSheet> sheet_;
    Script script_;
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
    const std::string contactsPart = contacts && argc > 3 ? argv[3] : "";
    if (!contactsPart.empty() && contactsPart != "faces" && contactsPart != "flow") {
        std::fprintf(stderr, "usage: %s <output folder> [contacts [faces|flow]]\n", argv[0]);
        return 2;
    }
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
            contactsDirector.run(contactsPart != "flow", contactsPart != "faces");
        else
            director.run();
        status = QApplication::exec();
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return status;
}
