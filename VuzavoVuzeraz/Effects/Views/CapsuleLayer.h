#pragma once

#include "VuzavoVuzeraz/Shell/Theme.h"

#include <QImage>
#include <QPointF>
#include <QRect>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace vuzavo {

// A transparent layer onto which many short, antialiased, round-capped segments are added (their
// colours summed, as with additive blending). The coverage of each pixel is worked out directly
// from its distance to the segment, which for the swirl's hundreds of tiny strokes is several
// times cheaper than stroking paths with QPainter. Reused from frame to frame: only the part that
// was drawn on is cleared. Additive strokes may also go straight onto a picture being painted.
class CapsuleLayer {
public:
    // Starts a frame of `size` pixels on the layer's own picture, cleared.
    void begin(QSize size);
    // Starts a frame that adds straight onto `target` (premultiplied), layer pixel (0, 0) lying
    // at area's top left; nothing outside the target is touched. The target stays in use by its
    // painter, so its pixels are reached without detaching it.
    void beginOn(QImage& target, QRect area);
    bool isOnTarget() const { return onTarget_; }
    // How a segment meets what is already there: summed (additive light), or the larger of the
    // two (pieces of one stroke that overlap at their joints, drawn over later as one layer).
    enum class Blend { add, lighten };
    // Adds the segment from a to b (pixels), `width` wide, in rgb at `opacity`.
    void add(QPointF a, QPointF b, double width, const RGB& rgb, double opacity, Blend blend = Blend::add);

    // A glow and a core along the same segment in one pass (the particles' two strokes): the
    // wide glow in glowRgb at glowOpacity, the narrow core in coreRgb at coreOpacity, added.
    void addGlowing(QPointF a, QPointF b, double glowWidth, const RGB& glowRgb, double glowOpacity, double coreWidth,
                    const RGB& coreRgb, double coreOpacity);

    // Asks the processor for the pixels within `width` / 2 of the segment from a to b, so that a
    // stroke added there a little later finds them at hand: strokes scattered over a picture
    // larger than the nearest caches otherwise wait on memory at every row.
    void prefetch(QPointF a, QPointF b, double width) const;

    // Adds a ring about `centre`: a pixel at distance d gets colour(angle) at strength(d − radius)
    // for |d − radius| < reach (pixels; angles in radians, clockwise from the positive x axis).
    // colour returns premultiplied 0...255 channels (r, g, b, a) for strength 1. Summed, or laid
    // over what is there when `over` (for a ring that is one shape, like a radar wedge).
    template <typename Strength, typename Colour>
    void addRing(QPointF centre, double radius, double reach, Strength&& strength, Colour&& colour, bool over = false);

    // A ring's strength across its width: the sum of up to three soft-edged bands, each adding
    // weight × clamp(half + 0.5 − |offset|, 0, 1) at offset d − radius (pixels).
    struct Bands {
        std::array<double, 3> halves{};
        int count = 0;
        double weight = 1;
    };
    // Premultiplied colours (0...255 channels r, g, b, a) evenly round a ring, clockwise; a power
    // of two of them.
    using RingColours = std::array<std::array<float, 4>, 256>;
    // Adds, summed, a ring that stays where it is from frame to frame: pixel (d, angle) gets
    // colours[(angle − start) / 2π of a turn] at the bands' strength; laid over what is there
    // when `over` (for a ring that is one shape, like a radar wedge). Its pixels' offsets and
    // angles are worked out once (per centre, radius and clip, for a reach a fifth wider than
    // asked) and looked up after.
    void addSteadyRing(QPointF centre, double radius, double reach, const Bands& bands,
                       std::span<const std::array<float, 4>> colours, double start, bool over = false);

    // atan2 to within a thousandth of a radian, several times quicker than the library's.
    static double fastAngle(double y, double x);

    // A row of a stroke to draw: columns from...to of `line`, pixel centres at height cy.
    struct Span {
        std::uint32_t* line;
        int from, to;
        float cy;
    };

    const QImage& image() const { return image_; }
    // The part drawn on since begin (empty when nothing was).
    QRect used() const { return used_; }
    // Calls visit(y, from, to) for the spans of the layer's own picture that may have been drawn
    // on since begin (columns from...to of row y, in blocks of a few pixels); nothing outside
    // them was. Not for a frame drawn onto a target.
    template <typename Visit>
    void forEachTouchedSpan(Visit&& visit) const;

private:
    std::uint32_t* row(int y) const {
        return reinterpret_cast<std::uint32_t*>(bits_ + (y + origin_.y()) * stride_) + origin_.x();
    }
    // Notes that columns from...to of row y are drawn on (own picture only).
    void touch(int y, int from, int to) {
        if (onTarget_ || from > to) return;
        touched_[std::size_t(y)] |= (~0ull >> (63 - (to >> blockShift_))) & (~0ull << (from >> blockShift_));
    }
    void clearTouched();
    // A segment's coverage, four pixels of a row at a time where the row allows: pixels(distance,
    // inside) gives the packed pixels to lay on for four distances, combine(old, new) the result.
    template <typename Pixels, typename Combine, typename One>
    void stroke(QPointF a, QPointF b, float edge, Pixels&& pixels, Combine&& combine, One&& one);
    // The same, wide(rows, count, last, segment) first taking each row as far as it goes (its
    // groups reaching no further than `last`) and leaving in it where it stopped; null for none.
    template <typename Pixels, typename Combine, typename One, typename Wide>
    void stroke(QPointF a, QPointF b, float edge, Pixels&& pixels, Combine&& combine, One&& one, Wide&& wide);
    // The pixels within `edge` of the segment's box, clipped: columns x0...x1, rows y0...y1 (none
    // when x0 > x1 or y0 > y1).
    struct Reach {
        int x0, y0, x1, y1;
    };
    Reach reachOf(QPointF a, QPointF b, float edge) const;
    template <typename Visit>
    void forEachRun(QPointF a, QPointF b, float edge, Visit&& visit);
    template <typename Visit>
    void forEachNear(QPointF a, QPointF b, float edge, Visit&& visit);
    static std::uint32_t sum(std::uint32_t d, float r, float g, float b, float a);
    // Source over: what is there keeps 1 − alpha of itself (alpha 0...255, rounded as it is stored;
    // the quotient by 255 rounded as the painter rounds it).
    static std::uint32_t keepOf(std::uint32_t d, float alpha) {
        std::uint32_t keep = 255 - std::uint32_t(std::min(alpha + 0.5f, 255.0f));
        std::uint32_t rb = (d & 0xff00ff) * keep;
        std::uint32_t ag = ((d >> 8) & 0xff00ff) * keep;
        rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
        ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
        return rb | ag;
    }
    // Calls visit(line, x, y, dx, dy, d2) for each pixel of the box strictly between the circles
    // of radius inner and outer about centre.
    template <typename Visit>
    void forEachRingPixel(QPointF centre, double inner, double outer, QRect box, Visit&& visit);
    struct SteadyRing {
        QPointF centre;
        double radius = 0;
        double reach = 0;
        QRect clip;
        struct Run {
            int y, from, to;
            // The run's angles lie from first + low to first + high (fixed point, see below).
            std::uint32_t first = 0;
            std::int32_t low = 0, high = 0;
        };
        std::vector<Run> runs;
        // Pixel by pixel along the runs: |d − radius|, and the angle as a fraction of a turn in
        // 32-bit fixed point.
        std::vector<double> offsets;
        std::vector<std::uint32_t> angles;
    };
    const SteadyRing& steadyRing(QPointF centre, double radius, double reach);
    std::vector<SteadyRing> steadyRings_;
    std::vector<Span> spans_; // a stroke's rows, kept for the next stroke's
    QImage image_;
    QRect clip_; // where drawing may land, in layer pixels
    QRect used_;
    uchar* bits_ = nullptr;
    qsizetype stride_ = 0;
    QPoint origin_; // layer pixel (0, 0) in the pixels bits_ addresses
    bool onTarget_ = false;
    // Per row of the own picture, one bit per block of 2^blockShift_ columns drawn on.
    std::vector<std::uint64_t> touched_;
    int blockShift_ = 4;
};

template <typename Visit>
void CapsuleLayer::forEachTouchedSpan(Visit&& visit) const {
    if (onTarget_ || used_.isEmpty()) return;
    for (int y = used_.top(); y <= used_.bottom(); ++y) {
        std::uint64_t bits = touched_[std::size_t(y)];
        while (bits != 0) {
            int first = __builtin_ctzll(bits);
            std::uint64_t rest = bits >> first;
            int count = ~rest == 0 ? 64 - first : __builtin_ctzll(~rest);
            int from = std::max(first << blockShift_, used_.left());
            int to = std::min(((first + count) << blockShift_) - 1, used_.right());
            if (from <= to) visit(y, from, to);
            bits = count + first >= 64 ? 0 : bits & (~0ull << (first + count));
        }
    }
}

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

template <typename Visit>
void CapsuleLayer::forEachRingPixel(QPointF centre, double inner, double outer, QRect box, Visit&& visit) {
    auto visitRun = [&](std::uint32_t* line, int from, int to, int y, double dy) {
        touch(y, std::max(from, box.left()), std::min(to, box.right()));
        for (int x = std::max(from, box.left()); x <= std::min(to, box.right()); ++x) {
            double dx = x + 0.5 - centre.x();
            double d2 = dx * dx + dy * dy;
            if (d2 >= outer * outer || d2 <= inner * inner) continue;
            visit(line, x, y, dx, dy, d2);
        }
    };
    for (int y = box.top(); y <= box.bottom(); ++y) {
        double dy = y + 0.5 - centre.y();
        if (std::abs(dy) >= outer) continue;
        // Only the runs of this row that cross the ring.
        int outerHalf = int(std::ceil(std::sqrt(outer * outer - dy * dy))) + 1;
        int left = int(std::floor(centre.x())) - outerHalf;
        int right = int(std::floor(centre.x())) + outerHalf;
        std::uint32_t* line = row(y);
        if (std::abs(dy) >= inner) {
            visitRun(line, left, right, y, dy);
            continue;
        }
        int innerHalf = int(std::floor(std::sqrt(inner * inner - dy * dy))) - 1;
        visitRun(line, left, int(std::floor(centre.x())) - innerHalf, y, dy);
        visitRun(line, int(std::floor(centre.x())) + innerHalf, right, y, dy);
    }
}

template <typename Strength, typename Colour>
void CapsuleLayer::addRing(QPointF centre, double radius, double reach, Strength&& strength, Colour&& colour,
                           bool over) {
    double outer = radius + reach;
    double inner = std::max(0.0, radius - reach);
    QRect box = QRectF(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer).toAlignedRect().intersected(clip_);
    if (box.isEmpty()) return;
    used_ |= box;
    forEachRingPixel(centre, inner, outer, box, [&](std::uint32_t* line, int x, int, double dx, double dy, double d2) {
        float s = float(strength(std::sqrt(d2) - radius));
        if (s <= 0) return;
        auto [r, g, b, a] = colour(fastAngle(dy, dx));
        if (a <= 0) return;
        std::uint32_t d = line[x];
        if (over) d = keepOf(d, a * s);
        line[x] = sum(d, r * s, g * s, b * s, a * s);
    });
}

} // namespace vuzavo
