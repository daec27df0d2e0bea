// Writes the monitor detail window's pages as PNG files to look at: every section over the
// synthetic machine of scripted runs (ten minutes of history, sensors, fans, a graphics
// processor), then every section over this machine's own live values after a few seconds of
// sampling once a second. Files: fake-<section>.png and live-<section>.png in the output folder.
// Usage: VuzavoVuzerazDetailShots <output folder>   (QT_QPA_PLATFORM=offscreen or Xvfb)
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Monitor/MonitorHooks.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorDetailWindow.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>

using namespace vuzavo;

namespace {

void wait(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool shoot(MonitorModel& monitor, const QString& folder, const QString& prefix, int warmUp) {
    daziru::platform::MemoryDefaults defaults;
    MonitorDetailWindow detail(monitor, defaults, {}, Scheduler::main());
    detail.show(MonitorSection::cpu);
    monitor.reschedule();
    wait(warmUp);
    for (MonitorSection section : allMonitorSections) {
        detail.state().setSection(section);
        wait(300);
        QString file = folder + QLatin1Char('/') + prefix + QLatin1Char('-') +
                       QString::fromLatin1(rawValue(section).data()) + QStringLiteral(".png");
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
    if (argc < 2) {
        std::fprintf(stderr, "usage: VuzavoVuzerazDetailShots <output folder>\n");
        return 2;
    }
    QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    daziru::platform::MemoryDefaults defaults;
    LaunchHooks hooks;
    MonitorEnvironment fake = MonitorEnvironment::make();
    fake.synthetic = true;
    fake.thermal = std::make_shared<FakeThermalSource>();
    MonitorServices services;
    services = MonitorHooks::from(hooks).services(services);
    auto synthetic = std::make_unique<MonitorModel>(defaults, services, fake);
    if (!shoot(*synthetic, folder, QStringLiteral("fake"), 1500)) return 1;
    synthetic.reset();

    MonitorModel live(defaults, MonitorHooks::from(hooks).services());
    if (!shoot(live, folder, QStringLiteral("live"), 4000)) return 1;
    std::printf("detail shots: 14 pictures in %s\n", qPrintable(folder));
    return 0;
}
