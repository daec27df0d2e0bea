#pragma once

#include "VuzavoVuzeraz/Shell/Theme.h"

#include <QPointF>
#include <QSizeF>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

class QImage;
class QPainter;

namespace vuzavo {

class DaziruClock;

// One particle of the swirl's spiral.
struct DaziruParticle {
    double angle = 0;
    double offset = 0;
    double rate = 0;
    double width = 0;
    double brightness = 0;
    double rank = 0;
    double lane = 0;
    bool operator==(const DaziruParticle&) const = default;
};

// SplitMix64: the same numbers on every run, so the swirl looks the same every time.
class SeededGenerator {
public:
    explicit SeededGenerator(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // a up to, not including, b.
    double halfOpen(double a, double b);
    // a to b, both included.
    double closed(double a, double b);

private:
    std::uint64_t state_;
};

// Draws the swirl: halo, bloom, dashed rings, radar sweep, the spiral of particles streaming into
// the eye, the eye with its ticks and progress arc, the voice spokes and the shock wave. Everything comes
// from the clock; only the layers of each size drawn are kept.
class DaziruRenderer {
public:
    static const std::vector<DaziruParticle>& particles();
    static const std::array<RGB, 41>& palette();

    // Which layers a draw covers. The slow ones, the halo and over it the bloom, lie under all the
    // others and change only now and then, so a view may keep them in pictures of its own and draw
    // only the moving ones over them each frame.
    enum class Layers { all, halo, bloom, moving };
    // One frame centred in a canvas of `size`; counts the frame on the clock when it draws the
    // moving layers.
    static void draw(QPainter& painter, QSizeF size, DaziruClock& clock, Layers layers = Layers::all);
    // What the slow layers of a canvas of `size` look like at the clock's state, the halo's step
    // first and then the bloom's two: equal keys, equal pictures.
    static std::array<int, 3> slowKey(QSizeF size, const DaziruClock& clock);

    // Gives back the layers kept for each swirl size drawn so far (a few MB once the screens of
    // several modules were shown); the next draw of a size makes them again.
    static void releaseLayers();

    // Lays a premultiplied picture (at its own pixel ratio) with its top left at `at`; by hand
    // when the painter draws on a plain picture on whole pixels, else through the painter.
    static void drawPicture(QPainter& painter, QPointF at, const QImage& picture);
    // Lays `count` premultiplied pixels over `out` (source over), rounded as the painter rounds.
    static void layOver(std::uint32_t* out, const std::uint32_t* in, int count);
    // The same, `in` laid over `under` and the result written to `out` (which may be `under`).
    static void layOver(std::uint32_t* out, const std::uint32_t* under, const std::uint32_t* in, int count);

    // The eye radius of a canvas: min(w, h) / 2 × 0.93 × 0.36.
    static double eyeRadius(QSizeF size) { return std::min(size.width(), size.height()) / 2 * 0.93 * 0.36; }
    // How far from the centre the bloom's picture may reach at full pulse and energy, in points.
    static double bloomReach(QSizeF size) { return eyeRadius(size) * bloomScale(1, 1) + 3; }
    // The bloom's radius over the eye's at a pulse and energy (0 to 1 each).
    static double bloomScale(double pulse, double energy) { return 1.75 + 0.12 * pulse + 0.25 * energy; }
    // The marks inside the rim (the ticks, the inner ring and the progress arc on it) stand where
    // they do in the large swirl's eye of 84 points; in a smaller eye they move out toward the rim
    // and shorten, and an eye of 20 points has none: at their full size the ticks would reach the
    // middle of a small eye, across its figure.
    static double markScale(double eye) { return std::clamp((eye - 20) / 64, 0.0, 1.0); }
    // The radius of the eye's clear middle: inside the inner ring, clear of the ticks and the rim.
    static double clearRadius(double eye) { return std::max(0.0, eye - 22 * markScale(eye) - 2); }
    // The width or height a readout may fill inside the eye, clear of the ring and its marks.
    static double eyeRoom(QSizeF size) { return 2 * clearRadius(eyeRadius(size)); }
    // How far a readout `height` points tall must shrink to stand inside the eye of a swirl of
    // `size` (1 where it fits): over the ring a number or unit cannot be read.
    static double eyeFit(QSizeF size, double height) { return std::min(1.0, eyeRoom(size) / height); }
};

} // namespace vuzavo
