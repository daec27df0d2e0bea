// What the monitor's detail window costs. First the processor page at the ten-minute range with
// 20 logical processors (600 samples a second apart: 12,000 heat map cells), in a 900 × 600
// window: the processor time of a frame that takes a new sample (the histories cut, the page's
// values worked out, the heat map's picture and the chart painted) and of a repaint alone; the
// budget is a mean of 4 ms for the first. Then the window open at rest on this machine's live
// values (sampling every second) for the given seconds: the process's processor time as a share
// of one core; the budget is 2 %.
// Usage: monitor_detail [frames] [seconds at rest]
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Monitor/DetailData.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/Views/CPUDetail.h"
#include "VuzavoVuzeraz/Monitor/Views/CoreHeatmap.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorDetailWindow.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <vector>

using namespace vuzavo;

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Figures {
    double mean = 0;
    double p95 = 0;
};

Figures figures(std::vector<double> times) {
    Figures result;
    result.mean = std::accumulate(times.begin(), times.end(), 0.0) / double(times.size());
    std::sort(times.begin(), times.end());
    result.p95 = times[std::min(times.size() - 1, std::size_t(double(times.size()) * 0.95))];
    return result;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const int rest = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;

    // Ten minutes of a 20-processor machine, one sample a second.
    FakeHistory::Machine machine{20, 0, 32e9};
    std::vector<MonitorPoint> history;
    for (int second = 0; second <= 600 + frames; ++second) history.push_back(FakeHistory::point(1000.0 + second, machine));

    CPUDetail page;
    page.resize(900 - 186 - 26, 600 - 12 - 14 - 28 - 10); // the page's room in a 900 × 600 window
    page.show();
    QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> sampled, repainted;
    int cells = 0;
    for (int frame = 0; frame < frames; ++frame) {
        std::vector<MonitorPoint> window(history.begin() + frame, history.begin() + frame + 601);
        double start = cpuSeconds();
        DetailData data = DetailData::cut(window, {}, 600);
        page.setData(data);
        image.fill(Qt::transparent);
        page.render(&image);
        sampled.push_back(cpuSeconds() - start);
        cells = page.heatmap()->cellsDrawn();

        start = cpuSeconds();
        image.fill(Qt::transparent);
        page.render(&image);
        repainted.push_back(cpuSeconds() - start);
    }
    Figures withSample = figures(sampled);
    Figures repaint = figures(repainted);
    std::printf("monitor_detail: processor page, 600 s, 20 cores, %d heat map cells, %d x %d, %d frames\n", cells,
                page.width(), page.height(), frames);
    std::printf("  a new sample: mean %.3f ms, 95th percentile %.3f ms per frame (budget: mean <= 4 ms) %s\n",
                withSample.mean * 1e3, withSample.p95 * 1e3, withSample.mean <= 0.004 ? "ok" : "OVER BUDGET");
    std::printf("  a repaint:    mean %.3f ms, 95th percentile %.3f ms per frame\n", repaint.mean * 1e3, repaint.p95 * 1e3);

    // The window open at rest, on this machine's live values.
    daziru::platform::MemoryDefaults defaults;
    MonitorModel monitor(defaults);
    MonitorDetailWindow detail(monitor, defaults, {}, Scheduler::main());
    detail.show(MonitorSection::cpu);
    monitor.reschedule();
    double begin = 0, end = 0;
    QTimer::singleShot(3000, [&] { begin = cpuSeconds(); }); // past the first samples and layout
    QTimer::singleShot(3000 + rest * 1000, [&] {
        end = cpuSeconds();
        app.quit();
    });
    app.exec();
    double share = (end - begin) / rest;
    std::printf("  the window open at rest: %.2f %% of a core over %d s, %d samples (budget: <= 2 %%) %s\n", share * 100,
                rest, monitor.samplesApplied(), share <= 0.02 ? "ok" : "OVER BUDGET");
    return 0;
}
