// What the Full Care light streams cost to draw, as the screen draws them (StreamCanvas): six
// streams at full intensity on a 1180 × 740 picture (the screen's size in review), 600 frames with
// the motes moving as at 60 frames a second; the first frame strokes the streams' pictures. Prints the mean and the 95th percentile of the processor time per frame; the budget is
// a mean of 4 ms at most.
// Usage: fullcare_streams [frames]
#include "VuzavoVuzeraz/FullCare/Views/FullCareStreams.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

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

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 600;

    // The six tiles' left edges in the panel, the swirl of a 1180 × 740 screen.
    const RGB tints[] = {Theme::cyan, Theme::mint, Theme::amber, Theme::violet, Theme::blue, Theme::magenta};
    std::vector<StreamSource> sources;
    for (int i = 0; i < 6; ++i) sources.push_back({QPointF(782, 196 + 64 * i), tints[i], 1.0});
    const QPointF centre(380, 370);
    const double radius = 0.93 * 370;

    QImage background(1180, 740, QImage::Format_ARGB32_Premultiplied);
    background.fill(paint::colour(Theme::night));
    QImage image = background;
    StreamCanvas canvas;
    std::vector<double> times;
    times.reserve(std::size_t(frames));
    for (int frame = 0; frame < frames; ++frame) {
        image = background; // what the window holds under the layer
        image.bits();       // copied here, not in the measured part
        const double start = cpuSeconds();
        {
            QPainter painter(&image);
            canvas.draw(painter, image.size(), sources, centre, radius, 0.36 * radius, frame / 60.0);
        }
        times.push_back(cpuSeconds() - start);
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const double mean = std::accumulate(times.begin(), times.end(), 0.0) / double(times.size());
    const double p95 = sorted[std::min(sorted.size() - 1, std::size_t(double(sorted.size()) * 0.95))];
    std::printf("fullcare_streams: %d frames, 6 streams at intensity 1, 1180 x 740\n", frames);
    std::printf("  mean %.3f ms, 95th percentile %.3f ms per frame (budget: mean <= 4 ms) %s\n", mean * 1e3,
                p95 * 1e3, mean <= 0.004 ? "ok" : "OVER BUDGET");
    return 0;
}
