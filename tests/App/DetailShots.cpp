// Writes the monitor detail window's pages as PNG files to look at: every section over the
// synthetic machine of scripted runs (ten minutes of history, sensors, fans, a graphics
// processor), then every section over this machine's own live values after a few seconds of
// sampling once a second. Files: fake-<section>.png and live-<section>.png in the output folder.
// With "fake" or "live" after the folder it writes only that machine's pages, so that each can run
// as a test entry of its own.
// Usage: VuzavoVuzerazDetailShots <output folder> [fake|live]   (QT_QPA_PLATFORM=offscreen or Xvfb)
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Monitor/MonitorHooks.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/VolumeInfo.h"
#include "VuzavoVuzeraz/Monitor/Views/DiskDetail.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorDetailView.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorDetailWindow.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

using namespace vuzavo;

namespace {

// How long a state may take to come on a loaded machine under the sanitizers; one that has not
// come by then fails the run rather than giving a picture of some other state.
constexpr int limitMilliseconds = 30000;

// Runs the event loop until `holds` is true; false when the limit passed first.
bool waitUntil(const std::function<bool()>& holds) {
    QElapsedTimer clock;
    clock.start();
    while (!holds()) {
        if (clock.elapsed() > limitMilliseconds) return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Layouts and repaints asked for by the last change.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return true;
}

// Whether the section's page is the one shown, with what it reads on its own (the disk page's
// volumes, on a worker thread) arrived; `volumesExpected` is false on a machine that has none.
bool pageReady(MonitorDetailWindow& detail, MonitorSection section, bool volumesExpected) {
    DetailPage* page = detail.view()->page(section);
    if (!page || !page->isVisible()) return false;
    auto* disk = qobject_cast<DiskDetail*>(page);
    return !disk || !volumesExpected || !disk->volumes().empty();
}

// Every section's page, once the model has applied `samples` samples since the window opened.
bool shoot(MonitorModel& monitor, const QString& folder, const QString& prefix, int samples, bool volumesExpected) {
    daziru::platform::MemoryDefaults defaults;
    MonitorDetailWindow detail(monitor, defaults, {}, Scheduler::main());
    detail.show(MonitorSection::cpu);
    monitor.reschedule();
    const int before = monitor.samplesApplied();
    if (!waitUntil([&] { return monitor.samplesApplied() >= before + samples; })) {
        std::fprintf(stderr, "detail shots: %s: %d samples did not come\n", qPrintable(prefix), samples);
        return false;
    }
    for (MonitorSection section : allMonitorSections) {
        detail.state().setSection(section);
        QString file = folder + QLatin1Char('/') + prefix + QLatin1Char('-') +
                       QString::fromLatin1(rawValue(section).data()) + QStringLiteral(".png");
        if (!waitUntil([&] { return pageReady(detail, section, volumesExpected); })) {
            std::fprintf(stderr, "detail shots: %s was not ready to be taken\n", qPrintable(file));
            return false;
        }
        if (!detail.window()->grab().save(file)) {
            std::fprintf(stderr, "detail shots: %s could not be written\n", qPrintable(file));
            return false;
        }
    }
    detail.window()->close();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool fakeOnly = argc > 2 && std::strcmp(argv[2], "fake") == 0;
    const bool liveOnly = argc > 2 && std::strcmp(argv[2], "live") == 0;
    if (argc < 2 || argc > 3 || (argc == 3 && !fakeOnly && !liveOnly)) {
        std::fprintf(stderr, "usage: VuzavoVuzerazDetailShots <output folder> [fake|live]\n");
        return 2;
    }
    QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    daziru::platform::MemoryDefaults defaults;
    LaunchHooks hooks;
    int pictures = 0;
    if (!liveOnly) {
        // The synthetic history is full from the start: the first sample and the one that
        // measures the network are enough.
        MonitorEnvironment fake = MonitorEnvironment::make(true);
        MonitorServices services;
        services = MonitorHooks::from(hooks).services(services);
        MonitorModel synthetic(defaults, services, fake);
        if (!shoot(synthetic, folder, QStringLiteral("fake"), 2, true)) return 1;
        pictures += int(allMonitorSections.size());
    }
    if (!fakeOnly) {
        // About three seconds of sampling once a second, so the live charts have a stretch to draw.
        MonitorModel live(defaults, MonitorHooks::from(hooks).services());
        if (!shoot(live, folder, QStringLiteral("live"), 5, !VolumeInfo::load().empty())) return 1;
        pictures += int(allMonitorSections.size());
    }
    std::printf("detail shots: %d pictures in %s\n", pictures, qPrintable(folder));
    return 0;
}
