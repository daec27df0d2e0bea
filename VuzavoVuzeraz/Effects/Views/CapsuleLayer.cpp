#include "VuzavoVuzeraz/Effects/Views/CapsuleLayer.h"

#include "VuzavoVuzeraz/Effects/Views/WideRows.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(DAZIRU_WIDE_ROWS)
#include <immintrin.h>
#endif

namespace vuzavo {

namespace {

// A segment from a to b, ready for distances from pixel centres.
struct Segment {
    float ax, ay, dx, dy, inverse;
    Segment(QPointF a, QPointF b)
        : ax(float(a.x())), ay(float(a.y())), dx(float(b.x() - a.x())), dy(float(b.y() - a.y())) {
        float lengthSquared = dx * dx + dy * dy;
        inverse = lengthSquared > 1e-12f ? 1 / lengthSquared : 0;
    }
};

// Calls visit(pixel, distance) for the pixels from...to of a row (centres py below the segment's
// start) closer than `edge` to the segment.
template <typename Visit>
void visitNear(std::uint32_t* line, int from, int to, float py, const Segment& s, float edge, Visit&& visit) {
    float edgeSquared = edge * edge;
    for (int x = from; x <= to; ++x) {
        float px = float(x) + 0.5f - s.ax;
        float t = std::clamp((px * s.dx + py * s.dy) * s.inverse, 0.0f, 1.0f);
        float ex = px - t * s.dx;
        float ey = py - t * s.dy;
        float d2 = ex * ex + ey * ey;
        if (d2 < edgeSquared) visit(line[x], std::sqrt(d2));
    }
}

} // namespace

void CapsuleLayer::clearTouched() {
    if (onTarget_ || used_.isEmpty()) return;
    uchar* bits = image_.bits();
    qsizetype stride = image_.bytesPerLine();
    forEachTouchedSpan(
        [&](int y, int from, int to) { std::memset(bits + y * stride + from * 4, 0, std::size_t(to - from + 1) * 4); });
    std::fill(touched_.begin() + used_.top(), touched_.begin() + used_.bottom() + 1, 0);
}

void CapsuleLayer::begin(QSize size) {
    if (image_.width() < size.width() || image_.height() < size.height()) {
        image_ = QImage(size.expandedTo(image_.size()), QImage::Format_ARGB32_Premultiplied);
        image_.fill(Qt::transparent);
        touched_.assign(std::size_t(image_.height()), 0);
        // At most 64 blocks a row.
        blockShift_ = 4;
        while (((image_.width() - 1) >> blockShift_) >= 64) ++blockShift_;
    } else {
        clearTouched();
    }
    onTarget_ = false;
    bits_ = image_.bits();
    stride_ = image_.bytesPerLine();
    origin_ = {};
    clip_ = QRect(QPoint(0, 0), size);
    used_ = {};
}

void CapsuleLayer::beginOn(QImage& target, QRect area) {
    clearTouched();
    onTarget_ = true;
    bits_ = const_cast<uchar*>(target.constBits());
    stride_ = target.bytesPerLine();
    origin_ = area.topLeft();
    clip_ = target.rect().intersected(area).translated(-area.topLeft());
    used_ = {};
}

// Calls visit(row, from, to, y) for the columns from...to of every row y (pixel centres at
// y + 0.5) near the part of the segment from a to b that row crosses, within `edge` of it.
CapsuleLayer::Reach CapsuleLayer::reachOf(QPointF a, QPointF b, float edge) const {
    return {std::max(clip_.left(), int(std::floor(std::min(a.x(), b.x()) - edge))),
            std::max(clip_.top(), int(std::floor(std::min(a.y(), b.y()) - edge))),
            std::min(clip_.right(), int(std::ceil(std::max(a.x(), b.x()) + edge))),
            std::min(clip_.bottom(), int(std::ceil(std::max(a.y(), b.y()) + edge)))};
}

template <typename Visit>
void CapsuleLayer::forEachRun(QPointF a, QPointF b, float edge, Visit&& visit) {
    const auto [x0, y0, x1, y1] = reachOf(a, b, edge);
    if (x0 > x1 || y0 > y1) return;
    // The union with a box known to be valid, without a call per segment.
    used_ = used_.isEmpty() ? QRect(QPoint(x0, y0), QPoint(x1, y1))
                            : QRect(QPoint(std::min(used_.left(), x0), std::min(used_.top(), y0)),
                                    QPoint(std::max(used_.right(), x1), std::max(used_.bottom(), y1)));
    // Row by row, the pixels near the segment: within `edge` of an end, or beside it (between the
    // lines square to it through its ends and closer than `edge` to the line through it). Worked
    // out a hundredth of a pixel wide on either side, so no pixel the coverage test takes is left
    // out; that test still decides every pixel.
    const float ax = float(a.x());
    const float ay = float(a.y());
    const float dx = float(b.x() - a.x());
    const float dy = float(b.y() - a.y());
    const float bx = ax + dx;
    const float by = ay + dy;
    const float lengthSquared = dx * dx + dy * dy;
    const float reach = edge * std::sqrt(lengthSquared);
    const float edgeSquared = edge * edge;
    const bool flat = std::abs(dy) <= 1e-6f;
    const bool upright = std::abs(dx) <= 1e-6f;
    const float inverseDx = upright ? 0 : 1 / dx;
    const float inverseDy = flat ? 0 : 1 / dy;
    constexpr float slack = 0.01f;
    constexpr float none = 1e30f;
    auto floorOf = [](float v) {
        int i = int(v);
        return i - int(v < float(i));
    };
    int y = y0;
#if defined(__SSE2__)
    // Four rows at a time, by the same formulas as the rows below.
    {
        const __m128 noneV = _mm_set1_ps(none);
        const __m128 zero = _mm_setzero_ps();
        const __m128 lowest = _mm_set1_ps(float(x0) - 1);
        const __m128 highest = _mm_set1_ps(float(x1) + 2);
        const __m128 band = _mm_castsi128_ps(_mm_set1_epi32(lengthSquared > 1e-6f ? -1 : 0));
        auto floorOf4 = [](__m128 v) {
            __m128i i = _mm_cvttps_epi32(v);
            return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(v, _mm_cvtepi32_ps(i))));
        };
        auto pick = [](__m128 mask, __m128 yes, __m128 no) {
            return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
        };
        for (; y + 3 <= y1; y += 4) {
            __m128 cy = _mm_add_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(y), _mm_setr_epi32(0, 1, 2, 3))),
                                   _mm_set1_ps(0.5f));
            __m128 lo = noneV;
            __m128 hi = _mm_sub_ps(zero, noneV);
            auto end = [&](float px, float py) {
                __m128 h = _mm_sub_ps(cy, _mm_set1_ps(py));
                __m128 w2 = _mm_sub_ps(_mm_set1_ps(edgeSquared), _mm_mul_ps(h, h));
                __m128 near = _mm_cmpgt_ps(w2, zero);
                __m128 w = _mm_sqrt_ps(_mm_max_ps(w2, zero));
                lo = pick(near, _mm_min_ps(lo, _mm_sub_ps(_mm_set1_ps(px), w)), lo);
                hi = pick(near, _mm_max_ps(hi, _mm_add_ps(_mm_set1_ps(px), w)), hi);
            };
            end(ax, ay);
            end(bx, by);
            __m128 delta = _mm_sub_ps(cy, _mm_set1_ps(ay));
            __m128 uLo = _mm_sub_ps(zero, noneV);
            __m128 uHi = noneV;
            __m128 deltaDy = _mm_mul_ps(delta, _mm_set1_ps(dy));
            if (!upright) {
                __m128 p = _mm_mul_ps(_mm_sub_ps(zero, deltaDy), _mm_set1_ps(inverseDx));
                __m128 q = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(lengthSquared), deltaDy), _mm_set1_ps(inverseDx));
                uLo = _mm_min_ps(p, q);
                uHi = _mm_max_ps(p, q);
            } else {
                __m128 off = _mm_or_ps(_mm_cmplt_ps(deltaDy, zero), _mm_cmpgt_ps(deltaDy, _mm_set1_ps(lengthSquared)));
                uHi = pick(off, _mm_sub_ps(zero, noneV), uHi);
            }
            __m128 deltaDx = _mm_mul_ps(delta, _mm_set1_ps(dx));
            if (!flat) {
                __m128 p = _mm_mul_ps(_mm_sub_ps(deltaDx, _mm_set1_ps(reach)), _mm_set1_ps(inverseDy));
                __m128 q = _mm_mul_ps(_mm_add_ps(deltaDx, _mm_set1_ps(reach)), _mm_set1_ps(inverseDy));
                uLo = _mm_max_ps(uLo, _mm_min_ps(p, q));
                uHi = _mm_min_ps(uHi, _mm_max_ps(p, q));
            } else {
                __m128 magnitude = _mm_max_ps(deltaDx, _mm_sub_ps(zero, deltaDx));
                uHi = pick(_mm_cmpge_ps(magnitude, _mm_set1_ps(reach)), _mm_sub_ps(zero, noneV), uHi);
            }
            __m128 beside = _mm_and_ps(band, _mm_cmplt_ps(uLo, uHi));
            lo = pick(beside, _mm_min_ps(lo, _mm_add_ps(_mm_set1_ps(ax), uLo)), lo);
            hi = pick(beside, _mm_max_ps(hi, _mm_add_ps(_mm_set1_ps(ax), uHi)), hi);
            // Within the box (and the range of ints).
            lo = _mm_min_ps(_mm_max_ps(lo, lowest), highest);
            hi = _mm_max_ps(_mm_min_ps(hi, highest), lowest);
            int rows = _mm_movemask_ps(_mm_cmplt_ps(lo, hi));
            if (rows == 0) continue;
            alignas(16) std::int32_t froms[4];
            alignas(16) std::int32_t tos[4];
            alignas(16) float centres[4];
            __m128 slackV = _mm_set1_ps(slack);
            __m128 halfV = _mm_set1_ps(0.5f);
            _mm_store_si128(reinterpret_cast<__m128i*>(froms),
                            _mm_add_epi32(floorOf4(_mm_sub_ps(_mm_sub_ps(lo, halfV), slackV)), _mm_set1_epi32(1)));
            _mm_store_si128(
                reinterpret_cast<__m128i*>(tos),
                _mm_sub_epi32(_mm_sub_epi32(_mm_setzero_si128(),
                                            floorOf4(_mm_sub_ps(zero, _mm_add_ps(_mm_sub_ps(hi, halfV), slackV)))),
                              _mm_set1_epi32(1)));
            _mm_store_ps(centres, cy);
            for (int k = 0; k < 4; ++k) {
                if (!(rows & (1 << k))) continue;
                int from = std::max(x0, froms[k]);
                int to = std::min(x1, tos[k]);
                if (from > to) continue;
                touch(y + k, from, to);
                visit(row(y + k), from, to, centres[k]);
            }
        }
    }
#endif
    for (; y <= y1; ++y) {
        float cy = float(y) + 0.5f;
        float lo = none;
        float hi = -none;
        auto end = [&](float px, float py) {
            float h = cy - py;
            float w2 = edgeSquared - h * h;
            if (w2 <= 0) return;
            float w = std::sqrt(w2);
            lo = std::min(lo, px - w);
            hi = std::max(hi, px + w);
        };
        end(ax, ay);
        end(bx, by);
        if (lengthSquared > 1e-6f) {
            // u = x − ax; along the segment: 0 ≤ u·dx + delta·dy ≤ length²; beside it:
            // |u·dy − delta·dx| < edge × length.
            float delta = cy - ay;
            float uLo = -none;
            float uHi = none;
            if (!upright) {
                float p = -delta * dy * inverseDx;
                float q = (lengthSquared - delta * dy) * inverseDx;
                uLo = std::min(p, q);
                uHi = std::max(p, q);
            } else if (delta * dy < 0 || delta * dy > lengthSquared) {
                uHi = -none;
            }
            if (!flat) {
                float p = (delta * dx - reach) * inverseDy;
                float q = (delta * dx + reach) * inverseDy;
                uLo = std::max(uLo, std::min(p, q));
                uHi = std::min(uHi, std::max(p, q));
            } else if (std::abs(delta * dx) >= reach) {
                uHi = -none;
            }
            if (uLo < uHi) {
                lo = std::min(lo, ax + uLo);
                hi = std::max(hi, ax + uHi);
            }
        }
        // Within the box (and the range of ints).
        lo = std::max(lo, float(x0) - 1);
        hi = std::min(hi, float(x1) + 2);
        if (!(lo < hi)) continue;
        // Pixel centres x + 0.5 between lo and hi.
        int from = std::max(x0, floorOf(lo - 0.5f - slack) + 1);
        int to = std::min(x1, -floorOf(-(hi - 0.5f + slack)) - 1);
        if (from > to) continue;
        touch(y, from, to);
        visit(row(y), from, to, cy);
    }
}

// Calls visit(pixel, distance) for every pixel closer than `edge` to the segment from a to b.
template <typename Visit>
void CapsuleLayer::forEachNear(QPointF a, QPointF b, float edge, Visit&& visit) {
    Segment segment(a, b);
    forEachRun(a, b, edge, [&](std::uint32_t* line, int from, int to, float cy) {
        visitNear(line, from, to, cy - segment.ay, segment, edge, visit);
    });
}

namespace {

// Lines thinner than a pixel keep a pixel's reach and lose strength instead.
float edgeOf(double width) { return float(std::max(width / 2, 0.5) + 0.5); }

} // namespace

void CapsuleLayer::prefetch(QPointF a, QPointF b, double width) const {
    const auto [x0, y0, x1, y1] = reachOf(a, b, edgeOf(width));
    if (x0 > x1) return;
    constexpr int cacheLine = 64;
    for (int y = y0; y <= y1; ++y) {
        const auto* first = reinterpret_cast<const char*>(row(y) + x0);
        const auto* last = reinterpret_cast<const char*>(row(y) + x1);
        for (const char* at = first; at < last; at += cacheLine) __builtin_prefetch(at, 1, 3);
        __builtin_prefetch(last, 1, 3);
    }
}

#if defined(__SSE2__)
namespace {

// Four float channels (b, g, r, a order per pixel in four registers) to the pixels' bytes.
inline __m128i packPixels(__m128i blue, __m128i green, __m128i red, __m128i alpha) {
    __m128i blueRed = _mm_packs_epi32(blue, red);
    __m128i greenAlpha = _mm_packs_epi32(green, alpha);
    __m128i planes = _mm_packus_epi16(blueRed, greenAlpha);
    __m128i pairs = _mm_unpacklo_epi8(planes, _mm_srli_si128(planes, 8));
    return _mm_unpacklo_epi16(pairs, _mm_srli_si128(pairs, 8));
}

// v × coverage + 0.5, truncated: the rounding of the one-at-a-time path.
inline __m128i rounded(float v, __m128 coverage) {
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(v), coverage), _mm_set1_ps(0.5f)));
}

// Summed, stopping at 255, or the larger of the two, byte by byte (objects, so the row loop
// takes them inline).
constexpr auto added = [](__m128i a, __m128i b) { return _mm_adds_epu8(a, b); };
constexpr auto lighter = [](__m128i a, __m128i b) { return _mm_max_epu8(a, b); };

} // namespace
#endif

#if defined(DAZIRU_WIDE_ROWS)
namespace {

// What addGlowing lays along a segment: the coverage edges of its glow and core and their
// colours (r, g, b, a, premultiplied, at full coverage).
struct GlowAndCore {
    float glowEdge, coreEdge;
    float glow[4], core[4];
};

// addGlowing's four-pixel loop eight pixels at a time where the processor has AVX2: every lane
// does that loop's very sums in the same order, so the pixels come out the same. Goes along each
// row of the stroke from its first column while a group of eight ends by the row's last, or
// reaches past it no further than `last`, and leaves in the row where it stopped. All the rows of
// a stroke in one call, its values set up once; written out without lambdas, as GCC does not
// carry the function's target into them.
__attribute__((target("avx2"))) void glowRowsWide(CapsuleLayer::Span* rows, std::size_t count, int last,
                                                  const Segment& s, float edge, const GlowAndCore& stroke) {
    const __m256 zero = _mm256_setzero_ps();
    const __m256 oneF = _mm256_set1_ps(1);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 steps = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 ax = _mm256_set1_ps(s.ax);
    const __m256 dx = _mm256_set1_ps(s.dx);
    const __m256 dy = _mm256_set1_ps(s.dy);
    const __m256 inverse = _mm256_set1_ps(s.inverse);
    const __m256 edgeSquared = _mm256_set1_ps(edge * edge);
    const __m256 glowEdge = _mm256_set1_ps(stroke.glowEdge);
    const __m256 coreEdge = _mm256_set1_ps(stroke.coreEdge);
    const __m256 glowR = _mm256_set1_ps(stroke.glow[0]), coreR = _mm256_set1_ps(stroke.core[0]);
    const __m256 glowG = _mm256_set1_ps(stroke.glow[1]), coreG = _mm256_set1_ps(stroke.core[1]);
    const __m256 glowB = _mm256_set1_ps(stroke.glow[2]), coreB = _mm256_set1_ps(stroke.core[2]);
    const __m256 glowA = _mm256_set1_ps(stroke.glow[3]), coreA = _mm256_set1_ps(stroke.core[3]);
    // After packing, each half holds the blue, red, green and alpha bytes of its four pixels in
    // turn; this puts them in pixel order (b, g, r, a).
    const __m256i order = _mm256_setr_epi8(0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15, 0, 8, 4, 12, 1, 9, 5,
                                           13, 2, 10, 6, 14, 3, 11, 7, 15);
    for (std::size_t k = 0; k < count; ++k) {
        CapsuleLayer::Span& row = rows[k];
        std::uint32_t* line = row.line;
        const int to = row.to;
        const float py = row.cy - s.ay;
        const __m256 pyV = _mm256_set1_ps(py);
        const __m256 pyDy = _mm256_set1_ps(py * s.dy);
        int x = row.from;
        for (; x <= to; x += 8) {
            if (x + 7 > to && x > last) break;
            __m256 px = _mm256_sub_ps(_mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(float(x)), steps), half), ax);
            __m256 t = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(px, dx), pyDy), inverse);
            t = _mm256_min_ps(_mm256_max_ps(t, zero), oneF);
            __m256 ex = _mm256_sub_ps(px, _mm256_mul_ps(t, dx));
            __m256 ey = _mm256_sub_ps(pyV, _mm256_mul_ps(t, dy));
            __m256 d2 = _mm256_add_ps(_mm256_mul_ps(ex, ex), _mm256_mul_ps(ey, ey));
            __m256 inside = _mm256_cmp_ps(d2, edgeSquared, _CMP_LT_OQ);
            if (x + 7 > to) {
                // Only the lanes up to `to`.
                inside =
                    _mm256_and_ps(inside, _mm256_cmp_ps(steps, _mm256_set1_ps(float(to - x + 1)), _CMP_LT_OQ));
            }
            if (_mm256_movemask_ps(inside) == 0) continue;
            __m256 distance = _mm256_sqrt_ps(d2);
            __m256 g = _mm256_and_ps(_mm256_min_ps(_mm256_sub_ps(glowEdge, distance), oneF), inside);
            __m256 c =
                _mm256_and_ps(_mm256_min_ps(_mm256_max_ps(_mm256_sub_ps(coreEdge, distance), zero), oneF), inside);
            // Where there is no core its term adds nothing: glow × g + 0 is glow × g.
            __m256i blue = _mm256_cvttps_epi32(
                _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(glowB, g), _mm256_mul_ps(coreB, c)), half));
            __m256i green = _mm256_cvttps_epi32(
                _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(glowG, g), _mm256_mul_ps(coreG, c)), half));
            __m256i red = _mm256_cvttps_epi32(
                _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(glowR, g), _mm256_mul_ps(coreR, c)), half));
            __m256i alpha = _mm256_cvttps_epi32(
                _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(glowA, g), _mm256_mul_ps(coreA, c)), half));
            __m256i planes = _mm256_packus_epi16(_mm256_packs_epi32(blue, red), _mm256_packs_epi32(green, alpha));
            __m256i drawn = _mm256_shuffle_epi8(planes, order);
            auto* at = reinterpret_cast<__m256i*>(line + x);
            _mm256_storeu_si256(at, _mm256_adds_epu8(_mm256_loadu_si256(at), drawn));
        }
        row.from = x;
    }
}

} // namespace
#endif

template <typename Pixels, typename Combine, typename One>
void CapsuleLayer::stroke(QPointF a, QPointF b, float edge, Pixels&& pixels, Combine&& combine, One&& one) {
    stroke(a, b, edge, pixels, combine, one, nullptr);
}

template <typename Pixels, typename Combine, typename One, typename Wide>
void CapsuleLayer::stroke(QPointF a, QPointF b, float edge, Pixels&& pixels, Combine&& combine, One&& one,
                          Wide&& wide) {
#if defined(__SSE2__)
    // Four pixels of a row at a time, with the same coverage and rounding as one at a time: a
    // pixel beyond the edge gets nothing. A row's last few pixels go four at a time too, the
    // extra ones masked off, unless four would reach past the clip.
    const Segment segment(a, b);
    const int lastGroup = clip_.right() - 3;
    auto fourAtATime = [&](std::uint32_t* line, int from, int to, float cy) {
        // Everything the loop reads is a value of this row's own: the pixels it stores may
        // alias anything in memory, which would be read again after every store.
        const Segment s = segment;
        const auto light = pixels;
        const __m128 zero = _mm_setzero_ps();
        const __m128 oneF = _mm_set1_ps(1);
        const __m128 half = _mm_set1_ps(0.5f);
        const __m128 steps = _mm_set_ps(3, 2, 1, 0);
        const __m128 ax = _mm_set1_ps(s.ax);
        const __m128 dx = _mm_set1_ps(s.dx);
        const __m128 dy = _mm_set1_ps(s.dy);
        const __m128 inverse = _mm_set1_ps(s.inverse);
        const __m128 edgeSquared = _mm_set1_ps(edge * edge);
        const int last = lastGroup;
        float py = cy - s.ay;
        const __m128 pyV = _mm_set1_ps(py);
        const __m128 pyDy = _mm_set1_ps(py * s.dy);
        int x = from;
        for (; x <= to; x += 4) {
            if (x + 3 > to && x > last) break;
            __m128 px = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_set1_ps(float(x)), steps), half), ax);
            __m128 t = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(px, dx), pyDy), inverse);
            t = _mm_min_ps(_mm_max_ps(t, zero), oneF);
            __m128 ex = _mm_sub_ps(px, _mm_mul_ps(t, dx));
            __m128 ey = _mm_sub_ps(pyV, _mm_mul_ps(t, dy));
            __m128 d2 = _mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey));
            __m128 inside = _mm_cmplt_ps(d2, edgeSquared);
            if (x + 3 > to) {
                // Only the lanes up to `to`.
                inside = _mm_and_ps(inside, _mm_cmplt_ps(steps, _mm_set1_ps(float(to - x + 1))));
            }
            if (_mm_movemask_ps(inside) == 0) continue;
            __m128i drawn = light(_mm_sqrt_ps(d2), inside);
            auto* at = reinterpret_cast<__m128i*>(line + x);
            _mm_storeu_si128(at, combine(_mm_loadu_si128(at), drawn));
        }
        visitNear(line, x, to, py, segment, edge, one);
    };
    if constexpr (std::is_null_pointer_v<std::decay_t<Wide>>) {
        forEachRun(a, b, edge, fourAtATime);
    } else {
        // The rows first, then as much of each as the wide loop takes, the rest four at a time.
        spans_.clear();
        forEachRun(a, b, edge,
                   [&](std::uint32_t* line, int from, int to, float cy) { spans_.push_back({line, from, to, cy}); });
        wide(spans_.data(), spans_.size(), clip_.right() - 7, segment);
        for (const Span& span : spans_) {
            if (span.from <= span.to) fourAtATime(span.line, span.from, span.to, span.cy);
        }
    }
#else
    (void)pixels;
    (void)combine;
    (void)wide;
    forEachNear(a, b, edge, one);
#endif
}

void CapsuleLayer::add(QPointF a, QPointF b, double width, const RGB& rgb, double opacity, Blend blend) {
    if (!(opacity > 0) || !(width > 0)) return;
    float edge = edgeOf(width);
    float strength = float(opacity * std::min(width, 1.0) * 255);
    float r = float(rgb.r) * strength;
    float g = float(rgb.g) * strength;
    float bl = float(rgb.b) * strength;
    auto one = [&](std::uint32_t& pixel, float distance) {
        float c = std::min(edge - distance, 1.0f);
        if (blend == Blend::add) {
            pixel = sum(pixel, r * c, g * c, bl * c, strength * c);
            return;
        }
        std::uint32_t d = pixel;
        int na = std::max(int(d >> 24), int(strength * c + 0.5f));
        int nr = std::max(int((d >> 16) & 0xff), int(r * c + 0.5f));
        int ng = std::max(int((d >> 8) & 0xff), int(g * c + 0.5f));
        int nb = std::max(int(d & 0xff), int(bl * c + 0.5f));
        pixel = (std::uint32_t(na) << 24) | (std::uint32_t(nr) << 16) | (std::uint32_t(ng) << 8) | std::uint32_t(nb);
    };
#if defined(__SSE2__)
    auto pixels = [=](__m128 distance, __m128 inside) {
        __m128 c = _mm_and_ps(_mm_min_ps(_mm_sub_ps(_mm_set1_ps(edge), distance), _mm_set1_ps(1)), inside);
        return packPixels(rounded(bl, c), rounded(g, c), rounded(r, c), rounded(strength, c));
    };
    if (blend == Blend::add) {
        stroke(a, b, edge, pixels, added, one);
    } else {
        stroke(a, b, edge, pixels, lighter, one);
    }
#else
    forEachNear(a, b, edge, one);
#endif
}

void CapsuleLayer::addGlowing(QPointF a, QPointF b, double glowWidth, const RGB& glowRgb, double glowOpacity,
                              double coreWidth, const RGB& coreRgb, double coreOpacity) {
    if (!(glowWidth >= coreWidth) || !(coreWidth > 0)) {
        add(a, b, glowWidth, glowRgb, glowOpacity);
        add(a, b, coreWidth, coreRgb, coreOpacity);
        return;
    }
    float glowEdge = edgeOf(glowWidth);
    float coreEdge = edgeOf(coreWidth);
    float glowStrength = float(glowOpacity * std::min(glowWidth, 1.0) * 255);
    float coreStrength = float(coreOpacity * std::min(coreWidth, 1.0) * 255);
    const float glow[4] = {float(glowRgb.r) * glowStrength, float(glowRgb.g) * glowStrength,
                           float(glowRgb.b) * glowStrength, glowStrength};
    const float core[4] = {float(coreRgb.r) * coreStrength, float(coreRgb.g) * coreStrength,
                           float(coreRgb.b) * coreStrength, coreStrength};
    auto one = [&](std::uint32_t& pixel, float distance) {
        float g = std::min(glowEdge - distance, 1.0f);
        float c = std::clamp(coreEdge - distance, 0.0f, 1.0f);
        pixel = sum(pixel, glow[0] * g + core[0] * c, glow[1] * g + core[1] * c, glow[2] * g + core[2] * c,
                    glow[3] * g + core[3] * c);
    };
#if defined(__SSE2__)
    auto pixels = [=](__m128 distance, __m128 inside) {
        const __m128 zero = _mm_setzero_ps();
        const __m128 oneF = _mm_set1_ps(1);
        __m128 g = _mm_and_ps(_mm_min_ps(_mm_sub_ps(_mm_set1_ps(glowEdge), distance), oneF), inside);
        __m128 c = _mm_and_ps(_mm_min_ps(_mm_max_ps(_mm_sub_ps(_mm_set1_ps(coreEdge), distance), zero), oneF), inside);
        if (_mm_movemask_ps(_mm_cmpgt_ps(c, zero)) == 0) {
            // Glow alone (adding a core of nothing changes no sum).
            return packPixels(rounded(glow[2], g), rounded(glow[1], g), rounded(glow[0], g), rounded(glow[3], g));
        }
        auto channel = [&](int k) {
            __m128 v = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(glow[k]), g), _mm_mul_ps(_mm_set1_ps(core[k]), c));
            return _mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(0.5f)));
        };
        return packPixels(channel(2), channel(1), channel(0), channel(3));
    };
#if defined(DAZIRU_WIDE_ROWS)
    if (hasWideRows()) {
        const GlowAndCore both{glowEdge, coreEdge, {glow[0], glow[1], glow[2], glow[3]}, {core[0], core[1], core[2], core[3]}};
        stroke(a, b, glowEdge, pixels, added, one,
               [&](Span* rows, std::size_t count, int last, const Segment& segment) {
                   glowRowsWide(rows, count, last, segment, glowEdge, both);
               });
        return;
    }
#endif
    stroke(a, b, glowEdge, pixels, added, one);
#else
    forEachNear(a, b, glowEdge, one);
#endif
}

const CapsuleLayer::SteadyRing& CapsuleLayer::steadyRing(QPointF centre, double radius, double reach) {
    auto same = [&](const SteadyRing& ring) {
        return ring.centre == centre && ring.radius == radius && ring.clip == clip_;
    };
    // A ring taken for a reach more than twice as wide would have many pixels to leave out.
    for (const SteadyRing& ring : steadyRings_) {
        if (same(ring) && ring.reach >= reach && ring.reach <= 2 * reach) return ring;
    }
    // A ring's reach breathes a little: the pixels are taken a fifth further out, and a frame
    // leaves out those beyond its reach. This one replaces one taken for a narrower reach.
    steadyRings_.erase(std::remove_if(steadyRings_.begin(), steadyRings_.end(),
                                      [&](const SteadyRing& ring) {
                                          return same(ring) && ring.reach < reach && 2 * ring.reach >= reach;
                                      }),
                       steadyRings_.end());
    // A few steady rings per layer; anything else means the geometry changed, so start afresh.
    if (steadyRings_.size() >= 4) steadyRings_.clear();
    SteadyRing& ring = steadyRings_.emplace_back();
    ring.centre = centre;
    ring.radius = radius;
    ring.reach = reach * 1.2;
    ring.clip = clip_;
    double outer = radius + ring.reach;
    QRect box = QRectF(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer).toAlignedRect().intersected(clip_);
    forEachRingPixel(centre, std::max(0.0, radius - ring.reach), outer, box,
                     [&](std::uint32_t*, int x, int y, double dx, double dy, double d2) {
                         double turn = fastAngle(dy, dx) / (2 * std::numbers::pi);
                         turn -= std::floor(turn);
                         auto angle = std::uint32_t(std::uint64_t(turn * 4294967296.0));
                         if (ring.runs.empty() || ring.runs.back().y != y || ring.runs.back().to != x - 1) {
                             ring.runs.push_back({y, x, x, angle, 0, 0});
                         } else {
                             SteadyRing::Run& run = ring.runs.back();
                             run.to = x;
                             auto along = std::int32_t(angle - run.first);
                             run.low = std::min(run.low, along);
                             run.high = std::max(run.high, along);
                         }
                         ring.offsets.push_back(std::abs(std::sqrt(d2) - radius));
                         ring.angles.push_back(angle);
                     });
    return ring;
}

void CapsuleLayer::addSteadyRing(QPointF centre, double radius, double reach, const Bands& bands,
                                 std::span<const std::array<float, 4>> colours, double start, bool over) {
    double outer = radius + reach;
    QRect box = QRectF(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer).toAlignedRect().intersected(clip_);
    if (box.isEmpty() || bands.count <= 0 || colours.size() < 2) return;
    used_ |= box;
    const SteadyRing& ring = steadyRing(centre, radius, reach);
    double turn = start / (2 * std::numbers::pi);
    turn -= std::floor(turn);
    const std::uint32_t startAngle = std::uint32_t(std::uint64_t(turn * 4294967296.0));
    // The colour of a fixed-point angle is its top bits.
    const int shift = 32 - std::countr_zero(std::bit_floor(colours.size()));
    const int count = std::min(bands.count, 3);
    // Each band's strength is weight × clamp(edge − |offset|, 0, 1), summed in this order.
    std::array<double, 3> edges{};
    for (int k = 0; k < count; ++k) edges[std::size_t(k)] = bands.halves[std::size_t(k)] + 0.5;
    auto strengthAt = [&](double offset) {
        double total = 0;
        for (int k = 0; k < count; ++k) total += bands.weight * std::clamp(edges[std::size_t(k)] - offset, 0.0, 1.0);
        return total;
    };
    const double* offset = ring.offsets.data();
    const std::uint32_t* angle = ring.angles.data();
#if defined(__SSE2__)
    // The colours in the pixels' byte order (b, g, r, a).
    std::vector<std::array<float, 4>> bgra(std::size_t(1) << (32 - shift));
    for (std::size_t i = 0; i < bgra.size(); ++i) {
        bgra[i] = {colours[i][2], colours[i][1], colours[i][0], colours[i][3]};
    }
    auto colourAt = [&](std::size_t i) { return _mm_loadu_ps(bgra[(angle[i] - startAngle) >> shift].data()); };
    const __m128d zero = _mm_setzero_pd();
    const __m128d oneD = _mm_set1_pd(1);
    const __m128d weight = _mm_set1_pd(bands.weight);
    const __m128d reachV = _mm_set1_pd(reach);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 most = _mm_set1_ps(255);
    const __m128i whole = _mm_set1_epi32(255);
#endif
    // A run whose colours are all clear leaves its pixels as they are (nothing added, and an
    // alpha of 0 keeps all of what is under it): it is passed over whole, as most of a radar
    // wedge's turn is. clearBefore[k]: how many of the first k colours are clear.
    const std::size_t colourCount = std::size_t(1) << (32 - shift);
    std::vector<std::uint32_t> clearBefore(colourCount + 1, 0);
    for (std::size_t k = 0; k < colourCount; ++k) {
        const auto& c = colours[k];
        bool clear = c[0] <= 0 && c[1] <= 0 && c[2] <= 0 && c[3] <= 0;
        clearBefore[k + 1] = clearBefore[k] + (clear ? 1 : 0);
    }
    const bool someClear = clearBefore[colourCount] > 0;
    auto allClear = [&](const SteadyRing::Run& run) {
        // Only runs that turn through less than a quarter of a turn.
        if (std::int64_t(run.high) - run.low >= (std::int64_t(1) << 30)) return false;
        std::size_t from = (run.first + std::uint32_t(run.low) - startAngle) >> shift;
        std::size_t to = (run.first + std::uint32_t(run.high) - startAngle) >> shift;
        if (from <= to) return clearBefore[to + 1] - clearBefore[from] == to - from + 1;
        return clearBefore[colourCount] - clearBefore[from] + clearBefore[to + 1] == colourCount - from + to + 1;
    };
    std::size_t i = 0;
    for (const SteadyRing::Run& run : ring.runs) {
        if (someClear && allClear(run)) {
            i += std::size_t(run.to - run.from + 1);
            continue;
        }
        touch(run.y, run.from, run.to);
        std::uint32_t* line = row(run.y);
        int x = run.from;
#if defined(__SSE2__)
        // Four pixels at a time: the strength in doubles as one at a time, the colour in floats.
        auto four = [&](auto bandCount) {
            constexpr int bandsHere = decltype(bandCount)::value;
            auto strengths = [&](__m128d d) {
                __m128d total = zero;
                for (int k = 0; k < bandsHere; ++k) {
                    __m128d c = _mm_min_pd(_mm_max_pd(_mm_sub_pd(_mm_set1_pd(edges[std::size_t(k)]), d), zero), oneD);
                    total = _mm_add_pd(total, _mm_mul_pd(weight, c));
                }
                // Nothing beyond the reach asked for this frame.
                return _mm_cvtpd_ps(_mm_and_pd(total, _mm_cmplt_pd(d, reachV)));
            };
            for (; x + 3 <= run.to; x += 4, i += 4) {
                __m128 s = _mm_movelh_ps(strengths(_mm_loadu_pd(offset + i)), strengths(_mm_loadu_pd(offset + i + 2)));
                if (_mm_movemask_ps(_mm_cmpgt_ps(s, _mm_setzero_ps())) == 0) continue;
                // Each pixel's colour times its strength.
                __m128 p[4];
                p[0] = _mm_mul_ps(colourAt(i), _mm_shuffle_ps(s, s, 0x00));
                p[1] = _mm_mul_ps(colourAt(i + 1), _mm_shuffle_ps(s, s, 0x55));
                p[2] = _mm_mul_ps(colourAt(i + 2), _mm_shuffle_ps(s, s, 0xaa));
                p[3] = _mm_mul_ps(colourAt(i + 3), _mm_shuffle_ps(s, s, 0xff));
                // The four alphas.
                __m128 alphas =
                    _mm_shuffle_ps(_mm_shuffle_ps(p[0], p[1], 0xff), _mm_shuffle_ps(p[2], p[3], 0xff), 0x88);
                if (_mm_movemask_ps(_mm_cmpgt_ps(alphas, _mm_setzero_ps())) == 0) continue;
                auto rounded = [&](int k) { return _mm_cvttps_epi32(_mm_add_ps(p[k], half)); };
                __m128i drawn =
                    _mm_packus_epi16(_mm_packs_epi32(rounded(0), rounded(1)), _mm_packs_epi32(rounded(2), rounded(3)));
                auto* at = reinterpret_cast<__m128i*>(line + x);
                __m128i under = _mm_loadu_si128(at);
                if (over) {
                    // What is there keeps (255 − alpha) / 255 of itself, alpha rounded as it is
                    // stored and the quotient rounded as the painter rounds it.
                    __m128i keep = _mm_sub_epi32(whole, _mm_cvttps_epi32(_mm_min_ps(_mm_add_ps(alphas, half), most)));
                    keep = _mm_packs_epi32(keep, keep);
                    keep = _mm_unpacklo_epi16(keep, keep);
                    const __m128i none = _mm_setzero_si128();
                    const __m128i bias = _mm_set1_epi16(0x80);
                    auto kept = [&](__m128i channels, __m128i factor) {
                        __m128i product = _mm_mullo_epi16(channels, factor);
                        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(product, _mm_srli_epi16(product, 8)), bias),
                                              8);
                    };
                    __m128i low = kept(_mm_unpacklo_epi8(under, none), _mm_unpacklo_epi32(keep, keep));
                    __m128i high = kept(_mm_unpackhi_epi8(under, none), _mm_unpackhi_epi32(keep, keep));
                    under = _mm_packus_epi16(low, high);
                }
                _mm_storeu_si128(at, _mm_adds_epu8(under, drawn));
            }
        };
        if (count == 3) {
            four(std::integral_constant<int, 3>());
        } else if (count == 2) {
            four(std::integral_constant<int, 2>());
        } else {
            four(std::integral_constant<int, 1>());
        }
#endif
        for (; x <= run.to; ++x, ++i) {
            if (offset[i] >= reach) continue;
            float s = float(strengthAt(offset[i]));
            if (s <= 0) continue;
            const auto& [r, g, b, a] = colours[(angle[i] - startAngle) >> shift];
            if (a <= 0) continue;
            std::uint32_t d = line[x];
            if (over) d = keepOf(d, a * s);
            line[x] = sum(d, r * s, g * s, b * s, a * s);
        }
    }
}

} // namespace vuzavo
