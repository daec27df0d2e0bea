// Writes the main window in each phase of a Cleanup run as PNG files for review: the boot intro,
// ready, scanning, done, the detail panel, the confirmation, cleaning, clean, a module still to
// come, and the About window. It runs the real application on a fixture home it makes in a
// temporary folder and drives the scan model as the controls would.
// Usage: VuzavoVuzerazReviewShots <output folder>   (QT_QPA_PLATFORM=offscreen or under Xvfb)

#include "VuzavoVuzeraz/Cleanup/ScanModel.h"
#include "VuzavoVuzeraz/Frame/AppModels.h"
#include "VuzavoVuzeraz/Frame/AppNavigation.h"
#include "VuzavoVuzeraz/Frame/Views/AppScenes.h"
#include "VuzavoVuzeraz/Frame/Views/AppWindows.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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
    setenv("DAZIRU_BOOT", "1", 1);
    setenv("DAZIRU_MODULE", "cleanup", 1);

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
        director.run();
        status = QApplication::exec();
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return status;
}
