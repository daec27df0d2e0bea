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

// Samples of a premultiplied picture; coordinates outside it are clamped to its edge.
struct Sampler {
    const std::uint32_t* bits;
    qsizetype stride; // in pixels
    int width, height;

    explicit Sampler(const QImage& image)
        : bits(reinterpret_cast<const std::uint32_t*>(image.constBits())), stride(image.bytesPerLine() / 4),
          width(image.width()), height(image.height()) {}

    std::uint32_t at(int x, int y) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return bits[y * stride + x];
    }
    std::uint32_t nearest(double x, double y) const { return at(int(std::floor(x)), int(std::floor(y))); }
    std::uint32_t sample(double x, double y) const {
        x -= 0.5;
        y -= 0.5;
        int x0 = int(std::floor(x));
        int y0 = int(std::floor(y));
        std::uint32_t fx = std::uint32_t((x - x0) * 256);
        std::uint32_t fy = std::uint32_t((y - y0) * 256);
        std::uint32_t a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
        // Two channels at a time in 16-bit lanes.
        auto mix = [](std::uint32_t p, std::uint32_t q, std::uint32_t f) {
            std::uint32_t rb = (((p & 0xff00ff) * (256 - f) + (q & 0xff00ff) * f) >> 8) & 0xff00ff;
            std::uint32_t ag = ((((p >> 8) & 0xff00ff) * (256 - f) + ((q >> 8) & 0xff00ff) * f)) & 0xff00ff00;
            return rb | ag;
        };
        return mix(mix(a, b, fx), mix(c, d, fx), fy);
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
    if (glitch <= 0 && aberration > 0) reach = std::min(maxOffset, eye * 1.6) + 2;
    return QRectF((center.x() - reach) * scale, (center.y() - reach) * scale, 2 * reach * scale, 2 * reach * scale)
        .toAlignedRect();
}

double LensEffect::magnification() const { return 1 / (1 - 0.12 * std::clamp(lens, 0.0, 2.0)); }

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
    Sampler sampler(source);
    double cx = center.x() * scale - box.left();
    double cy = center.y() * scale - box.top();
    double radius = eye * 1.12 * scale;                          // the magnifier's edge
    double k = magnifiesPixels ? 0.12 * std::max(lens, 0.0) : 0; // strength at the centre
    double fringe = 0.012 * std::clamp(aberration, 0.0, 1.0);
    double reach = maxOffset * scale;
    // Fringes show around the eye, where the glow is; further out they are left off.
    double fringeReach = std::min(reach, eye * 1.6 * scale);
    for (int y = 0; y < box.height(); ++y) {
        double dy = y + 0.5 - cy;
        double shift = sliceShift(dy / scale) * scale;
        bool split = shift != 0;
        // The columns this row needs: the magnifier's, the fringes' or, for a sliding slice, all
        // within reach.
        double extent = split ? reach : std::max(k > 0 ? radius : 0.0, fringe > 0 ? fringeReach : 0.0);
        if (std::abs(dy) >= extent) continue;
        double half = std::sqrt(extent * extent - dy * dy);
        int from = std::max(0, int(std::floor(cx - half)));
        int to = std::min(box.width() - 1, int(std::ceil(cx + half)));
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y + box.top())) + box.left();
        const double radius2 = radius * radius;
        const double fringe2 = fringeReach * fringeReach;
        if (!split && fringe > 0 && (k <= 0 || std::abs(dy) >= radius)) {
            // Fringes alone (no magnification on this row): each colour's samples come from one
            // row of the copy, so a pixel needs only its two columns.
            const double out = 1 + fringe, in = 1 - fringe;
            const auto* red =
                sampler.bits + std::clamp(int(std::floor(cy + dy * out)), 0, sampler.height - 1) * sampler.stride;
            const auto* green = sampler.bits + y * sampler.stride;
            const auto* blue =
                sampler.bits + std::clamp(int(std::floor(cy + dy * in)), 0, sampler.height - 1) * sampler.stride;
            const int last = sampler.width - 1;
            for (int x = from; x <= to; ++x) {
                const double dx = x + 0.5 - cx;
                if (dx * dx + dy * dy >= fringe2) continue;
                const int xr = std::clamp(int(std::floor(cx + dx * out)), 0, last);
                const int xb = std::clamp(int(std::floor(cx + dx * in)), 0, last);
                line[x] = channelMix(red[xr], green[x], blue[xb]);
            }
            continue;
        }
        if (!split) {
            // Along the radius the fringes' offsets are fringe × (dx, dy) (the unit vector times
            // fringe × distance), so no root or division is needed; without magnification the
            // middle sample is the pixel itself.
            for (int x = from; x <= to; ++x) {
                const double dx = x + 0.5 - cx;
                const double distanceSquared = dx * dx + dy * dy;
                const double factor = distanceSquared < radius2 ? 1 - k * (1 - distanceSquared / radius2) : 1;
                const bool fringed = fringe > 0 && distanceSquared < fringe2;
                if (factor == 1 && !fringed) continue;
                const std::uint32_t middle =
                    factor == 1 ? sampler.at(x, y) : sampler.sample(cx + dx * factor, cy + dy * factor);
                if (!fringed) {
                    line[x] = middle;
                    continue;
                }
                const double out = factor + fringe, in = factor - fringe;
                line[x] = channelMix(sampler.nearest(cx + dx * out, cy + dy * out), middle,
                                     sampler.nearest(cx + dx * in, cy + dy * in));
            }
            continue;
        }
        for (int x = from; x <= to; ++x) {
            double dx = x + 0.5 - cx;
            double distanceSquared = dx * dx + dy * dy;
            double factor = 1;
            if (distanceSquared < radius2) factor = 1 - k * (1 - distanceSquared / radius2);
            bool fringed = fringe > 0 && distanceSquared < fringe2;
            double sx = cx + dx * factor - shift;
            double sy = cy + dy * factor;
            double distance = std::sqrt(distanceSquared);
            double spread = (fringed ? fringe * distance : 0) + 3 * glitch * scale;
            line[x] =
                channelMix(sampler.nearest(sx + spread, sy), sampler.sample(sx, sy), sampler.nearest(sx - spread, sy));
        }
    }
}

} // namespace vuzavo
