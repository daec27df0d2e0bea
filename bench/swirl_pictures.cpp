// The swirl drawn from fixed clock states, written as PNG files or compared with files written
// before: a change to how the swirl's layers are drawn shows here as the largest difference per
// channel and the number of pixels that differ. Also times the swirl at rest, over a clear and
// over an opaque picture (what the stage draws on).
// Usage: swirl_pictures write DIR | swirl_pictures compare DIR | swirl_pictures time [frames [phase [moving]]]
#include "VuzavoVuzeraz/Effects/DaziruClock.h"
#include "VuzavoVuzeraz/Effects/Views/DaziruRenderer.h"
#include "bench/effects_bench.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

using namespace vuzavo;
using vuzavo::bench::settle;

namespace {

// One drawn picture and the stem of its file name. The name is the only link between a written
// file and the later drawing it is compared with, so it must be unique and stay the same from run
// to run.
struct Shot {
    std::string name;
    QImage image;
};

// The swirl in each phase at a few clock states, on a clear and on an opaque picture, at a few
// sizes and painter scales (whole, scaled, rotated so the layers go through the painter).
std::vector<Shot> shots() {
    // Five phases, three clock states and six canvases give 90 pictures, named like
    // "scanning-1-x15".
    std::vector<Shot> result;
    struct Phase {
        const char* name;
        ScanPhase phase;
        double progress, voice;
        bool shock;
    };
    const Phase phases[] = {{"ready", ScanPhase::ready, 0, 0, false},
                            {"scanning", ScanPhase::scanning, 0.4, 0, false},
                            {"done", ScanPhase::done, 1, 0.6, false},
                            {"cleaning", ScanPhase::cleaning, 0.7, 0, false},
                            {"clean", ScanPhase::clean, 1, 0, true}};
    // The size is in painter units and the rotation in degrees; the picture's pixels are the size
    // times the scale.
    struct Canvas {
        const char* name;
        QSize size;
        double scale, rotate;
        bool opaque;
    };
    const Canvas canvases[] = {{"600", {600, 600}, 1, 0, false}, {"600o", {600, 600}, 1, 0, true},
                               {"333", {333, 301}, 1, 0, true},  {"x15", {450, 450}, 1.5, 0, false},
                               {"rot", {500, 500}, 1, 7, false}, {"s60", {60, 60}, 1, 0, false}};
    for (const Phase& phase : phases) {
        for (int k = 0; k < 3; ++k) {
            for (const Canvas& canvas : canvases) {
                DaziruClock clock;
                // Settling comes first, so that the values set below are the ones drawn, whatever
                // it left in the clock.
                settle(clock, phase.phase);
                clock.progress = phase.progress;
                clock.voice = phase.voice;
                // Fixed values instead of a running clock make the pictures repeatable. For k = 0,
                // 1 and 2 the phase is 40, 43.713 and 47.452; the small square term keeps the
                // steps uneven.
                clock.phase = 40 + 3.7 * k + 0.013 * k * k;
                clock.time = 11.3 + 2.9 * k;
                // Needs the time set just above: the shock began 0.3 before it, so it is caught
                // under way.
                if (phase.shock) clock.shockStart = clock.time - 0.3;
                // For "x15", 450 units at scale 1.5 make 675 pixels.
                QSize pixels = (QSizeF(canvas.size) * canvas.scale).toSize();
                QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
                image.fill(canvas.opaque ? QColor(18, 10, 40) : QColor(Qt::transparent));
                QPainter painter(&image);
                painter.scale(canvas.scale, canvas.scale);
                if (canvas.rotate != 0) {
                    // Turns the picture about its centre: painter transforms apply last to first,
                    // so a point is moved to the origin, rotated and moved back.
                    painter.translate(canvas.size.width() / 2.0, canvas.size.height() / 2.0);
                    painter.rotate(canvas.rotate);
                    painter.translate(-canvas.size.width() / 2.0, -canvas.size.height() / 2.0);
                }
                DaziruRenderer::draw(painter, QSizeF(canvas.size), clock);
                // Drawing must be finished before the image is copied into the result, as QImage
                // shares its pixels between copies.
                painter.end();
                result.push_back({std::string(phase.name) + "-" + std::to_string(k) + "-" + canvas.name, image});
            }
        }
    }
    return result;
}

// Processor time of the whole process, all threads included, so time spent waiting for a processor
// is not counted.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// An empty name times all four phases listed below; a name that is not among them, such as
// "clean", prints no rows. Frames must be at least 1, as the total is divided by it; main sees to
// that.
void time(int frames, const std::string& only, bool movingOnly) {
    for (bool opaque : {true, false}) {
        if (movingOnly && !opaque) continue;
        for (ScanPhase phase : {ScanPhase::ready, ScanPhase::done, ScanPhase::scanning, ScanPhase::cleaning}) {
            if (!only.empty() && only != rawValue(phase)) continue;
            DaziruClock clock;
            settle(clock, phase);
            QImage canvas(600, 600, QImage::Format_ARGB32_Premultiplied);
            auto frame = [&](int i) {
                // Equals 40 plus speed times the clock time: 0.0125 / 0.25 is 0.05, the time step
                // of one frame. At a speed of 0.25 the phase moves by 0.0125 per frame.
                clock.phase = 40 + i * 0.0125 * clock.speed / 0.25;
                clock.time = i * 0.05;
                canvas.fill(opaque ? QColor(18, 10, 40) : QColor(Qt::transparent));
                QPainter painter(&canvas);
                // Over an opaque picture only the moving layers, as the stage draws them at rest.
                DaziruRenderer::draw(painter, QSizeF(600, 600), clock,
                                     opaque ? DaziruRenderer::Layers::moving : DaziruRenderer::Layers::all);
            };
            // Drawn before the clock is read, so that work done only for a first frame stays out
            // of the average.
            frame(0);
            double cpu0 = cpuSeconds();
            for (int i = 1; i <= frames; ++i) frame(i);
            double cpu = (cpuSeconds() - cpu0) * 1000 / frames;
            std::printf("| swirl 600, %-9s, %-22s | %7.3f ms |\n", std::string(rawValue(phase)).c_str(),
                        opaque ? "moving layers on opaque" : "all on clear", cpu);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // Qt needs its application object before anything is painted, and takes its own options out of
    // the arguments.
    QGuiApplication app(argc, argv);
    std::string mode = argc > 1 ? argv[1] : "time";
    if (mode == "time") {
        // Text that is not a number reads as 0 and is raised to one frame.
        time(argc > 2 ? std::max(1, std::atoi(argv[2])) : 300, argc > 3 ? argv[3] : "",
             argc > 4 && std::string(argv[4]) == "moving");
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: swirl_pictures write DIR | compare DIR | time [frames]\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[2]));
    if (mode == "write") {
        dir.mkpath(QStringLiteral("."));
        for (const Shot& shot : shots()) shot.image.save(dir.filePath(QString::fromStdString(shot.name) + ".png"));
        return 0;
    }
    // Any mode other than "time" and "write" ends up here as a comparison.
    int worst = 0;
    for (const Shot& shot : shots()) {
        QImage before(dir.filePath(QString::fromStdString(shot.name) + ".png"));
        // Both pictures must have the same pixel format, because they are compared as raw 32-bit
        // words.
        before = before.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // A file that is missing or cannot be read loads as an empty image, so it is reported here
        // too. It counts as 255, the largest difference a channel can have.
        if (before.size() != shot.image.size()) {
            std::printf("%-20s size differs\n", shot.name.c_str());
            worst = 255;
            continue;
        }
        int largest = 0;
        long differing = 0;
        // Slots 1 and 2 count pixels with exactly that largest difference, and slot 3 those with 3
        // or more. Slot 0 stays empty, since equal pixels are skipped.
        long histogram[4] = {};
        for (int y = 0; y < before.height(); ++y) {
            const auto* a = reinterpret_cast<const std::uint32_t*>(before.constScanLine(y));
            const auto* b = reinterpret_cast<const std::uint32_t*>(shot.image.constScanLine(y));
            for (int x = 0; x < before.width(); ++x) {
                if (a[x] == b[x]) continue;
                ++differing;
                int most = 0;
                // Takes the four channels one byte at a time: 0xff102030 against 0xff112030
                // differs only at shift 16, by 1, so the pixel goes into slot 1.
                for (int s = 0; s < 32; s += 8)
                    most = std::max(most, std::abs(int((a[x] >> s) & 0xff) - int((b[x] >> s) & 0xff)));
                ++histogram[std::min(most, 3)];
                largest = std::max(largest, most);
            }
        }
        worst = std::max(worst, largest);
        std::printf("%-20s largest %3d  pixels differing %7ld (1: %ld, 2: %ld, 3+: %ld)\n", shot.name.c_str(), largest,
                    differing, histogram[1], histogram[2], histogram[3]);
    }
    // The exit status is 0 even when pictures differ, so the result has to be read from this line.
    std::printf("worst %d\n", worst);
    return 0;
}
