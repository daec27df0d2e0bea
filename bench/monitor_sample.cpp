// What the tray monitor's sampling costs while its panel is closed: the real model on this
// machine's live sampler and sensors, sampling at the chosen metric's period inside a running
// event loop, for a while. Extra sleeping processes can be started so the machine looks busier.
//
//   monitor_sample [metric (default cpu)] [seconds (default 60)] [extra processes (default 0)]
//
// Prints the processor time the whole process used, in percent of one core, and the samples taken.

#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <QCoreApplication>
#include <QTimer>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double processSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char** argv) {
    std::string metricName = argc > 1 ? argv[1] : "cpu";
    int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    int extra = argc > 3 ? std::atoi(argv[3]) : 0;
    auto metric = vuzavo::menuBarMetricFromRawValue(metricName);
    if (!metric || seconds <= 0) {
        std::fprintf(stderr, "usage: monitor_sample [disk|cpu|memory|network|temperature|off] [seconds] [extra]\n");
        return 2;
    }
    std::vector<pid_t> sleepers;
    for (int i = 0; i < extra; ++i) {
        pid_t child = ::fork();
        if (child == 0) {
            ::pause();
            ::_exit(0);
        }
        if (child > 0) sleepers.push_back(child);
    }

    QCoreApplication application(argc, argv);
    daziru::platform::MemoryDefaults defaults;
    defaults.setString("menuBarMetric", std::string(vuzavo::rawValue(*metric)));
    vuzavo::MonitorServices services;
    services.scheduler = &vuzavo::Scheduler::main();
    services.speak = [](const std::string&, const std::string&, bool, std::optional<int>) {};
    services.impact = [] {};
    services.finishFeedback = [] {};
    vuzavo::MonitorModel model(defaults, services);

    double startCpu = processSeconds();
    auto startWall = std::chrono::steady_clock::now();
    model.reschedule();
    QTimer::singleShot(seconds * 1000, &application, &QCoreApplication::quit);
    QCoreApplication::exec();
    double cpu = processSeconds() - startCpu;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - startWall).count();

    for (pid_t child : sleepers) ::kill(child, SIGKILL);
    std::printf("metric %s, %.1f s, %d samples applied: %.3f %% of one core\n", metricName.c_str(), wall,
                model.samplesApplied(), 100.0 * cpu / wall);
    return 0;
}
