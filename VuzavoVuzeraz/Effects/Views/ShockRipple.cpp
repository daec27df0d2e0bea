/*
 * Bends a picture along a widening ring by moving whole pixels. The time gives a progress from 0
 * to 1, the progress gives the ring's radius, width and strength, and these give the shift at each
 * distance from the centre. The ring is worked out in points; apply() converts to pixels with its
 * scale.
 */
#include "VuzavoVuzeraz/Effects/Views/ShockRipple.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace vuzavo {

// Half way, 0.75 s after the start, this gives 0.5. The negated test also turns a NaN into 0.
double ShockRipple::progress(double now) const {
    if (!start) return 0;
    double t = (now - *start) / duration;
    if (!(t > 0)) return 0;
    return std::min(t, 1.0);
}

// The radius runs out fast and slows down while the strength fades: at t = 0.5, w is about 0.19,
// so the radius is 40 plus 0.81 of the reach, the width 100 and the strength about 9.9.
ShockRipple::Arguments ShockRipple::arguments(double now) const {
    double t = progress(now);
    double w = std::pow(1 - t, 2.4);
    return {40 + reach * (1 - w), 70 + 60 * t, 26 * std::pow(1 - t, 1.4)};
}

bool ShockRipple::isRunning(double now) const { return start && progress(now) < 1; }

namespace {

// One smooth swell across the ring: zero at its edges, strongest in its middle.
double push(double distance, const ShockRipple::Arguments& a) {
    double x = (distance - a.radius) / (a.ringWidth / 2);
    if (std::abs(x) >= 1) return 0;
    double swell = std::cos(x * std::numbers::pi / 2);
    // Squaring the cosine makes the slope zero at the ring's edges too, so no seam shows there.
    // Half way to an edge the push is half the strength.
    return std::min(a.strength, 30.0) * swell * swell;
}

} // namespace

double ShockRipple::displacement(double distance, double now) const {
    if (!isRunning(now)) return 0;
    return push(distance, arguments(now));
}

void ShockRipple::apply(QImage& image, QPointF origin, double now, double scale) const {
    // Pixels are read and written as whole 32-bit words, so pictures in other formats are left as
    // they are.
    if (!isRunning(now) ||
        (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32))
        return;
    Arguments a = arguments(now);
    double inner = std::max(0.0, a.radius - a.ringWidth / 2);
    double outer = a.radius + a.ringWidth / 2;
    // The ring's box in the picture's pixels.
    QPointF c = (center - origin) * scale;
    QRect box =
        QRectF(c.x() - outer * scale, c.y() - outer * scale, 2 * outer * scale, 2 * outer * scale).toAlignedRect();
    box = box.intersected(image.rect());
    if (box.isEmpty()) return;
    // Samples are taken from the picture as it was, up to 30 points further in.
    int margin = int(std::ceil(30 * scale)) + 2;
    QRect sourceBox = box.adjusted(-margin, -margin, margin, margin).intersected(image.rect());
    QImage source = image.copy(sourceBox);
    auto pixelAt = [&](int x, int y) -> std::uint32_t {
        x = std::clamp(x - sourceBox.left(), 0, source.width() - 1);
        y = std::clamp(y - sourceBox.top(), 0, source.height() - 1);
        return reinterpret_cast<const std::uint32_t*>(source.constScanLine(y))[x];
    };
    double innerPx = inner * scale;
    double outerPx = outer * scale;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        double dy = y + 0.5 - c.y();
        for (int x = box.left(); x <= box.right(); ++x) {
            double dx = x + 0.5 - c.x();
            double d2 = dx * dx + dy * dy;
            // When the inner radius is 0 this also skips a pixel exactly at the centre, which
            // keeps the divisions by d below from dividing by zero.
            if (d2 <= innerPx * innerPx || d2 >= outerPx * outerPx) continue;
            double d = std::sqrt(d2);
            double shift = push(d / scale, a) * scale;
            if (shift < 0.05) continue;
            // The content under a point comes from nearer the centre: the ring pushes it outward.
            double sx = x + 0.5 - dx / d * shift;
            double sy = y + 0.5 - dy / d * shift;
            // Takes the one pixel that holds the sample point, without blending; points beyond the
            // copy repeat its edge pixels.
            line[x] = pixelAt(int(std::floor(sx)), int(std::floor(sy)));
        }
    }
}

} // namespace vuzavo
