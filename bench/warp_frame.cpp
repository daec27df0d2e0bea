// What one frame of the Drives warp costs beside the Cleanup swirl's, at the stage size of a
// 1180 x 740 window (the 400-point side panel leaves 780 x 740): the warp while a speed test
// races (with the lens), while a drive is erased (the platter) and at rest, and the swirl stage
// at rest and racing. Process CPU milliseconds per frame. Build with the release preset.
// Usage: warp_frame [frames] [--renderer: also the plain renderer, without kept pictures]
#include "DaziruPlatform/Environment.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesHero.h"
#include "VuzavoVuzeraz/Drives/Views/WarpLayers.h"
#include "VuzavoVuzeraz/Drives/Views/WarpRenderer.h"
#include "VuzavoVuzeraz/Drives/WarpClock.h"
#include "VuzavoVuzeraz/Effects/DaziruClock.h"
#include "VuzavoVuzeraz/Effects/PointerState.h"
#include "VuzavoVuzeraz/Effects/Views/DaziruView.h"
#include "VuzavoVuzeraz/Effects/Views/LensEffect.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "bench/effects_bench.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>

using namespace vuzavo;

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void row(const char* name, int frames, const std::function<void(int)>& frame) {
    // WARP_ROWS=<text> measures only the rows whose name holds it (for a profiler).
    if (const auto only = daziru::platform::envValue("WARP_ROWS"); only && !std::strstr(name, only->c_str())) return;
    frame(0);
    double cpu0 = cpuSeconds();
    for (int i = 1; i <= frames; ++i) frame(i);
    std::printf("| %-40s | %7.3f |\n", name, (cpuSeconds() - cpu0) * 1000 / frames);
}

constexpr int stageWidth = 780;
constexpr int stageHeight = 740;

// A warp frame as the hero's canvas makes it (its still parts kept in pictures), or as the plain
// renderer draws it on a clear picture; then the lens while the warp is fast.
// Over a backdrop, when given, that moves on every frame as the screen's does at rest.
void warpRow(const char* name, int frames, bool layered, std::function<void(WarpClock&)> aim, bool overBackdrop = false) {
    std::atomic<float> drone{0};
    WarpClock clock(&drone);
    aim(clock);
    double date = 0;
    clock.tick(date, false);
    for (int i = 0; i < 100; ++i) clock.tick(date += 0.05, false); // eased to its targets
    QImage layer(stageWidth, stageHeight, QImage::Format_ARGB32_Premultiplied);
    QImage backdrop(stageWidth, stageHeight, QImage::Format_ARGB32_Premultiplied);
    backdrop.fill(QColor::fromRgbF(0.015f, 0.02f, 0.06f));
    const auto geometry = WarpRenderer::geometry(QSizeF(stageWidth, stageHeight));
    WarpLayers layers;
    const std::string label = std::string(name) + (layered ? "" : " (renderer)");
    row(label.c_str(), frames, [&](int) {
        clock.tick(date += 1.0 / 60, false);
        if (layered) {
            if (overBackdrop) backdrop.scanLine(0)[0] ^= 1; // a new picture, as the backdrop's every frame
            layers.draw(layer, QSizeF(stageWidth, stageHeight), clock, false, overBackdrop ? &backdrop : nullptr);
        } else {
            layer.fill(Qt::transparent);
            QPainter p(&layer);
            WarpRenderer::draw(p, QSizeF(stageWidth, stageHeight), clock, false);
        }
        const double k = DrivesHero::lensStrength(clock.speed);
        if (k > 0.01) LensEffect{geometry.center, geometry.gauge * 1.3, 0, k * 2.4, 0, clock.time}.apply(layer);
    });
    // WARP_PNG=<folder> keeps each row's last frame over the night, to compare the two forms.
    if (const auto folder = daziru::platform::envValue("WARP_PNG")) {
        QImage shown(layer.size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(QColor::fromRgbF(0.015f, 0.02f, 0.06f));
        QPainter(&shown).drawImage(0, 0, layer);
        std::string file = label;
        for (char& c : file) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
        shown.save(QString::fromStdString(*folder + "/" + file + ".png"));
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(1, std::stoi(argv[1])) : 200;
    TestScheduler scheduler;
    MainSchedulerOverride main(scheduler);
    std::printf("| %-40s | CPU ms  |\n|%s|---------|\n", "frame (780 x 740 stage)", std::string(42, '-').c_str());

    const bool plain = argc > 2 && std::string(argv[2]) == "--renderer";
    for (bool layered : {true, false}) {
        if (!layered && !plain) continue;
        warpRow("warp, speed test at 2000 MB/s (lens)", frames, layered, [](WarpClock& c) {
            const double p = WarpClock::gaugePosition(2e9);
            c.targetSpeed = 0.22 + 0.78 * p;
            c.targetNeedle = p;
            c.targetTint = 1;
        });
        warpRow("warp, speed test at 400 MB/s", frames, layered, [](WarpClock& c) {
            const double p = WarpClock::gaugePosition(4e8);
            c.targetSpeed = 0.22 + 0.78 * p;
            c.targetNeedle = p;
            c.targetTint = 0;
        });
        warpRow("warp, erasing (platter at 60 %)", frames, layered, [](WarpClock& c) {
            c.targetSpeed = 0.16;
            c.targetPlatter = 1;
            c.targetProgress = 0.6;
        });
        const auto rest = [](WarpClock& c) {
            c.writeMark = 0.6;
            c.readMark = 0.65;
        };
        warpRow("warp, at rest", frames, layered, rest);
        if (layered) warpRow("warp, at rest over a moving backdrop", frames, layered, rest, true);
    }

    PointerState pointer;
    for (ScanPhase phase : {ScanPhase::ready, ScanPhase::cleaning}) {
        DaziruStageCore stage(pointer);
        stage.resize(stageWidth, stageHeight);
        stage.setPhase(phase);
        scheduler.advance(2);
        bench::settle(stage.clock(), phase);
        QImage target(stageWidth, stageHeight, QImage::Format_ARGB32_Premultiplied);
        const std::string name = std::string("swirl stage, ") + std::string(rawValue(phase));
        row(name.c_str(), frames, [&](int) {
            scheduler.advance(0.05);
            stage.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        });
    }
    return 0;
}
