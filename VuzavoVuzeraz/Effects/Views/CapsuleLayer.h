#pragma once

#include "VuzavoVuzeraz/Shell/Theme.h"

#include <QImage>
#include <QPointF>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vuzavo {

// A transparent layer onto which many short, antialiased, round-capped segments are added (their
// colours summed, as with additive blending). The coverage of each pixel is worked out directly
// from its distance to the segment, which for the swirl's hundreds of tiny strokes is several
// times cheaper than stroking paths with QPainter. Reused from frame to frame: only the part that
// was drawn on is cleared.
class CapsuleLayer {
public:
    // Starts a frame of `size` pixels, cleared.
    void begin(QSize size);
    // How a segment meets what is already there: summed (additive light), or the larger of the
    // two (pieces of one stroke that overlap at their joints, drawn over later as one layer).
    enum class Blend { add, lighten };
    // Adds the segment from a to b (pixels), `width` wide, in rgb at `opacity`.
    void add(QPointF a, QPointF b, double width, const RGB& rgb, double opacity, Blend blend = Blend::add);

    // A glow and a core along the same segment in one pass (the particles' two strokes): the
    // wide glow in glowRgb at glowOpacity, the narrow core in coreRgb at coreOpacity, added.
    void addGlowing(QPointF a, QPointF b, double glowWidth, const RGB& glowRgb, double glowOpacity, double coreWidth,
                    const RGB& coreRgb, double coreOpacity);

    // Adds a ring about `centre`: a pixel at distance d gets colour(angle) at strength(d − radius)
    // for |d − radius| < reach (pixels; angles in radians, clockwise from the positive x axis).
    // colour returns premultiplied 0...255 channels (r, g, b, a) for strength 1.
    template <typename Strength, typename Colour>
    void addRing(QPointF centre, double radius, double reach, Strength&& strength, Colour&& colour);

    // atan2 to within a thousandth of a radian, several times quicker than the library's.
    static double fastAngle(double y, double x);

    const QImage& image() const { return image_; }
    // The part drawn on since begin (empty when nothing was).
    QRect used() const { return used_; }

private:
    static std::uint32_t sum(std::uint32_t d, float r, float g, float b, float a);
    QImage image_;
    QSize size_;
    QRect used_;
};

inline double CapsuleLayer::fastAngle(double y, double x) {
    double ax = std::abs(x);
    double ay = std::abs(y);
    double big = std::max(ax, ay);
    if (big == 0) return 0;
    double t = std::min(ax, ay) / big;
    double t2 = t * t;
    // Minimax polynomial for atan on 0...1.
    double a = ((-0.0464964749 * t2 + 0.15931422) * t2 - 0.327622764) * t2 * t + t;
    if (ay > ax) a = 1.5707963267948966 - a;
    if (x < 0) a = 3.141592653589793 - a;
    return y < 0 ? -a : a;
}

inline std::uint32_t CapsuleLayer::sum(std::uint32_t d, float r, float g, float b, float a) {
    int na = std::min(255, int(d >> 24) + int(a + 0.5f));
    int nr = std::min(255, int((d >> 16) & 0xff) + int(r + 0.5f));
    int ng = std::min(255, int((d >> 8) & 0xff) + int(g + 0.5f));
    int nb = std::min(255, int(d & 0xff) + int(b + 0.5f));
    return (std::uint32_t(na) << 24) | (std::uint32_t(nr) << 16) | (std::uint32_t(ng) << 8) | std::uint32_t(nb);
}

template <typename Strength, typename Colour>
void CapsuleLayer::addRing(QPointF centre, double radius, double reach, Strength&& strength, Colour&& colour) {
    double outer = radius + reach;
    int x0 = std::max(0, int(std::floor(centre.x() - outer)));
    int y0 = std::max(0, int(std::floor(centre.y() - outer)));
    int x1 = std::min(size_.width() - 1, int(std::ceil(centre.x() + outer)));
    int y1 = std::min(size_.height() - 1, int(std::ceil(centre.y() + outer)));
    if (x0 > x1 || y0 > y1) return;
    used_ |= QRect(QPoint(x0, y0), QPoint(x1, y1));
    double inner = std::max(0.0, radius - reach);
    for (int y = y0; y <= y1; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image_.scanLine(y));
        double dy = y + 0.5 - centre.y();
        for (int x = x0; x <= x1; ++x) {
            double dx = x + 0.5 - centre.x();
            double d2 = dx * dx + dy * dy;
            if (d2 >= outer * outer || d2 <= inner * inner) continue;
            float s = float(strength(std::sqrt(d2) - radius));
            if (s <= 0) continue;
            auto [r, g, b, a] = colour(fastAngle(dy, dx));
            line[x] = sum(line[x], r * s, g * s, b * s, a * s);
        }
    }
}

} // namespace vuzavo
