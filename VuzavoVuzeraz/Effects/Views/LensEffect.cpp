#include "VuzavoVuzeraz/Effects/Views/LensEffect.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vuzavo {

namespace {

// A stable pseudo-random number in 0...1 for an integer pair.
double hash01(std::int64_t a, std::int64_t b) {
    std::uint64_t v = std::uint64_t(a) * 0x9E3779B97F4A7C15ull ^ std::uint64_t(b) * 0xC2B2AE3D27D4EB4Full;
    v ^= v >> 33;
    v *= 0xFF51AFD7ED558CCDull;
    v ^= v >> 33;
    return double(v % 1'000'003) / 1'000'003.0;
}

// Bilinear sample of a premultiplied picture; outside it is transparent.
struct Sampler {
    const QImage& image;
    std::uint32_t at(int x, int y) const {
        if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return 0;
        return reinterpret_cast<const std::uint32_t*>(image.constScanLine(y))[x];
    }
    std::uint32_t sample(double x, double y) const {
        x -= 0.5;
        y -= 0.5;
        int x0 = int(std::floor(x));
        int y0 = int(std::floor(y));
        int fx = int((x - x0) * 256);
        int fy = int((y - y0) * 256);
        std::uint32_t a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
        std::uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            int top = int((a >> shift) & 0xff) * (256 - fx) + int((b >> shift) & 0xff) * fx;
            int bottom = int((c >> shift) & 0xff) * (256 - fx) + int((d >> shift) & 0xff) * fx;
            int value = (top * (256 - fy) + bottom * fy + (1 << 15)) >> 16;
            out |= std::uint32_t(std::min(value, 255)) << shift;
        }
        return out;
    }
};

std::uint32_t channelMix(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    // Alpha is the largest of the three samples' so premultiplied colours stay valid.
    std::uint32_t alpha = std::max({red >> 24, green >> 24, blue >> 24});
    return (alpha << 24) | (red & 0xff0000) | (green & 0xff00) | (blue & 0xff);
}

} // namespace

QRect LensEffect::area(double scale) const {
    double reach = std::min(maxOffset, glitch > 0 || aberration > 0 ? maxOffset : eye * 1.15);
    return QRectF((center.x() - reach) * scale, (center.y() - reach) * scale, 2 * reach * scale, 2 * reach * scale)
        .toAlignedRect();
}

double LensEffect::sliceShift(double y) const {
    if (!(glitch > 0)) return 0;
    // Slices 14 points high; their pattern changes twelve times a second.
    std::int64_t slice = std::int64_t(std::floor(y / 14));
    std::int64_t beat = std::int64_t(std::floor(time * 12));
    double pick = hash01(slice, beat);
    if (pick < 0.55) return 0; // most rows stay in place
    return (hash01(slice + 7919, beat) * 2 - 1) * 28 * glitch;
}

void LensEffect::apply(QImage& image, double scale) const {
    if (!isVisible() || image.format() != QImage::Format_ARGB32_Premultiplied) return;
    QRect box = area(scale).intersected(image.rect());
    if (box.isEmpty()) return;
    // Samples come from a copy of the part that changes, with the margin they may reach into.
    QImage source = image.copy(box);
    Sampler sampler{source};
    double cx = center.x() * scale - box.left();
    double cy = center.y() * scale - box.top();
    double radius = eye * 1.12 * scale;  // the magnifier's edge
    double k = 0.12 * std::max(lens, 0.0); // strength at the centre
    double fringe = 0.012 * std::clamp(aberration, 0.0, 1.0);
    double reach = maxOffset * scale;
    for (int y = 0; y < box.height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y + box.top())) + box.left();
        double dy = y + 0.5 - cy;
        double shift = sliceShift(dy / scale) * scale;
        bool split = shift != 0;
        for (int x = 0; x < box.width(); ++x) {
            double dx = x + 0.5 - cx;
            double distanceSquared = dx * dx + dy * dy;
            if (distanceSquared > reach * reach) continue;
            double factor = 1;
            if (distanceSquared < radius * radius) factor = 1 - k * (1 - distanceSquared / (radius * radius));
            if (factor == 1 && fringe == 0 && !split) continue;
            double sx = cx + dx * factor - shift;
            double sy = cy + dy * factor;
            if (fringe == 0 && !split) {
                line[x] = sampler.sample(sx, sy);
                continue;
            }
            double spread = fringe * std::sqrt(distanceSquared) + (split ? 3 * glitch * scale : 0);
            double ux = distanceSquared > 0 ? dx / std::sqrt(distanceSquared) : 0;
            double uy = distanceSquared > 0 ? dy / std::sqrt(distanceSquared) : 0;
            if (split) {
                ux = 1;
                uy = 0;
            }
            line[x] = channelMix(sampler.sample(sx + ux * spread, sy + uy * spread), sampler.sample(sx, sy),
                                 sampler.sample(sx - ux * spread, sy - uy * spread));
        }
    }
}

} // namespace vuzavo
