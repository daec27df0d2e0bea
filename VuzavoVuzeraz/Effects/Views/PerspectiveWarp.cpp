#include "VuzavoVuzeraz/Effects/Views/PerspectiveWarp.h"

#include "VuzavoVuzeraz/Effects/Views/DaziruRenderer.h"

#include <QImage>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vuzavo::perspective_warp {

namespace {

// Two pixels mixed with weights a and b (a + b = 256), rounded down per channel as the painter's
// bilinear fetch mixes them.
inline std::uint32_t mix(std::uint32_t x, std::uint32_t a, std::uint32_t y, std::uint32_t b) {
    std::uint32_t rb = (((x & 0xff00ff) * a + (y & 0xff00ff) * b) >> 8) & 0xff00ff;
    std::uint32_t ag = (((x >> 8) & 0xff00ff) * a + ((y >> 8) & 0xff00ff) * b) & 0xff00ff00;
    return rb | ag;
}

struct Source {
    const std::uint32_t* bits;
    qsizetype stride;             // pixels from one row to the next
    int left, top, right, bottom; // the area, all four included

    std::uint32_t at(int x, int y) const {
        return x >= left && x <= right && y >= top && y <= bottom ? bits[y * stride + x] : 0;
    }
};

// The source point (homogeneous) of the centre of target pixel x on one row: u0 + du x, and so on.
struct Row {
    double u0, du, v0, dv, w0, dw;
};

// Target pixels from..to (both included) of a row; empty when from > to.
struct Span {
    int from, to;

    bool empty() const { return from > to; }
    // Keeps the pixels x with c x + d >= 0.
    void keep(double c, double d) {
        constexpr double far = 1e9;
        if (std::abs(c) < 1e-12) {
            if (d < 0) to = from - 1;
            return;
        }
        double root = std::clamp(-d / c, -far, far);
        if (c > 0) {
            from = std::max(from, int(std::ceil(root)));
        } else {
            to = std::min(to, int(std::floor(root)));
        }
    }
    // Keeps the pixels whose source coordinate (u / w − 0.5, the painter's sampling convention)
    // lies within low..high, for the coordinate's homogeneous form a0 + da x.
    void keepWithin(double a0, double da, const Row& row, double low, double high) {
        keep(da - (low + 0.5) * row.dw, a0 - (low + 0.5) * row.w0);
        keep((high + 0.5) * row.dw - da, (high + 0.5) * row.w0 - a0);
    }
};

// One target pixel, each of the four source pixels checked against the area.
std::uint32_t sampleChecked(const Source& source, const Row& row, int x) {
    double w = row.w0 + row.dw * x;
    if (!(w > 0)) return 0;
    double sx = (row.u0 + row.du * x) / w - 0.5;
    double sy = (row.v0 + row.dv * x) / w - 0.5;
    // The spans keep this within a few pixels of the area; this only guards the conversions.
    if (!(sx > source.left - 2 && sx < source.right + 2 && sy > source.top - 2 && sy < source.bottom + 2)) return 0;
    double fx = std::floor(sx);
    double fy = std::floor(sy);
    int x1 = int(fx);
    int y1 = int(fy);
    auto dx = std::uint32_t((sx - fx) * 256);
    auto dy = std::uint32_t((sy - fy) * 256);
    std::uint32_t top = mix(source.at(x1, y1), 256 - dx, source.at(x1 + 1, y1), dx);
    std::uint32_t bottom = mix(source.at(x1, y1 + 1), 256 - dx, source.at(x1 + 1, y1 + 1), dx);
    return mix(top, 256 - dy, bottom, dy);
}

#if defined(__SSE2__)
// Lanes of a and b picked as _mm_shuffle_ps picks them.
template <int order>
__m128i pick(__m128i a, __m128i b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), order));
}

// Pixels from..to of a row whose four source pixels all lie within the area, four at a time.
// Returns the first pixel left over.
int sampleInside(const Source& source, const Row& row, int from, int to, std::uint32_t* out) {
    // pmaddwd below forms y × stride + x from 16-bit halves.
    if (source.stride > 32767 || source.bottom > 32767 || source.right > 32767) return from;
    const __m128 steps = _mm_set_ps(3, 2, 1, 0);
    const __m128 du = _mm_set1_ps(float(row.du));
    const __m128 dv = _mm_set1_ps(float(row.dv));
    const __m128 dw = _mm_set1_ps(float(row.dw));
    const __m128 u0 = _mm_set1_ps(float(row.u0 + row.du * from));
    const __m128 v0 = _mm_set1_ps(float(row.v0 + row.dv * from));
    const __m128 w0 = _mm_set1_ps(float(row.w0 + row.dw * from));
    const __m128 scale = _mm_set1_ps(256);
    const __m128 half = _mm_set1_ps(128);
    const __m128i strideAndOne = _mm_set1_epi32(int(source.stride << 16) | 1);
    const __m128i fraction = _mm_set1_epi32(255);
    const __m128i whole = _mm_set1_epi16(256);
    const __m128i lowBytes = _mm_set1_epi32(0x00ff00ff);
    const __m128i alpha = _mm_set1_epi32(int(0xff000000u));
    const __m128i zero = _mm_setzero_si128();
    const std::uint32_t* bits = source.bits;
    const qsizetype stride = source.stride;
    // a × wa + b × wb per channel, rounded down, four pixels at a time.
    auto mix4 = [&](__m128i a, __m128i wa, __m128i b, __m128i wb) {
        __m128i rb = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(a, lowBytes), wa),
                                   _mm_mullo_epi16(_mm_and_si128(b, lowBytes), wb));
        __m128i ag =
            _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(a, 8), wa), _mm_mullo_epi16(_mm_srli_epi16(b, 8), wb));
        return _mm_or_si128(_mm_srli_epi16(rb, 8), _mm_andnot_si128(lowBytes, ag));
    };
    alignas(16) std::int32_t offsets[4];
    int x = from;
    for (; x + 3 <= to; x += 4) {
        __m128 xs = _mm_add_ps(_mm_set1_ps(float(x - from)), steps);
        __m128 w = _mm_add_ps(w0, _mm_mul_ps(dw, xs));
        __m128 r = _mm_div_ps(scale, w);
        // 256 × the source coordinate: whole pixel above, fraction of 256 below.
        __m128i fx = _mm_cvttps_epi32(_mm_sub_ps(_mm_mul_ps(_mm_add_ps(u0, _mm_mul_ps(du, xs)), r), half));
        __m128i fy = _mm_cvttps_epi32(_mm_sub_ps(_mm_mul_ps(_mm_add_ps(v0, _mm_mul_ps(dv, xs)), r), half));
        __m128i place = _mm_or_si128(_mm_slli_epi32(_mm_srai_epi32(fy, 8), 16), _mm_srai_epi32(fx, 8));
        _mm_store_si128(reinterpret_cast<__m128i*>(offsets), _mm_madd_epi16(place, strideAndOne));
        // Each source pixel with its right neighbour, on the row and the row below.
        auto pair = [](const std::uint32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
        const std::uint32_t* p0 = bits + offsets[0];
        const std::uint32_t* p1 = bits + offsets[1];
        const std::uint32_t* p2 = bits + offsets[2];
        const std::uint32_t* p3 = bits + offsets[3];
        __m128i top01 = _mm_unpacklo_epi64(pair(p0), pair(p1));
        __m128i top23 = _mm_unpacklo_epi64(pair(p2), pair(p3));
        __m128i bottom01 = _mm_unpacklo_epi64(pair(p0 + stride), pair(p1 + stride));
        __m128i bottom23 = _mm_unpacklo_epi64(pair(p2 + stride), pair(p3 + stride));
        __m128i any = _mm_or_si128(_mm_or_si128(top01, top23), _mm_or_si128(bottom01, bottom23));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(any, alpha), zero)) == 0xffff) {
            // All sixteen clear: nothing to lay.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x - from), zero);
            continue;
        }
        __m128i dx = _mm_and_si128(fx, fraction);
        __m128i dy = _mm_and_si128(fy, fraction);
        dx = _mm_or_si128(dx, _mm_slli_epi32(dx, 16));
        dy = _mm_or_si128(dy, _mm_slli_epi32(dy, 16));
        __m128i idx = _mm_sub_epi16(whole, dx);
        __m128i idy = _mm_sub_epi16(whole, dy);
        __m128i top =
            mix4(pick<_MM_SHUFFLE(2, 0, 2, 0)>(top01, top23), idx, pick<_MM_SHUFFLE(3, 1, 3, 1)>(top01, top23), dx);
        __m128i bottom = mix4(pick<_MM_SHUFFLE(2, 0, 2, 0)>(bottom01, bottom23), idx,
                              pick<_MM_SHUFFLE(3, 1, 3, 1)>(bottom01, bottom23), dx);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x - from), mix4(top, idy, bottom, dy));
    }
    return x;
}
#else
int sampleInside(const Source&, const Row&, int from, int, std::uint32_t*) { return from; }
#endif

void layTranslated(QImage& target, QRect clip, const QImage& source, QRect sourceArea, QPoint offset) {
    QRect onTarget = sourceArea.translated(offset) & clip;
    for (int y = onTarget.top(); y <= onTarget.bottom(); ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(target.scanLine(y)) + onTarget.left();
        const auto* in = reinterpret_cast<const std::uint32_t*>(source.constScanLine(y - offset.y()));
        DaziruRenderer::layOver(out, in + onTarget.left() - offset.x(), onTarget.width());
    }
}

} // namespace

void warpOver(QImage& target, QRect clip, const QImage& source, QRect sourceArea, const QTransform& transform) {
    if (target.format() != QImage::Format_ARGB32_Premultiplied && target.format() != QImage::Format_RGB32) return;
    if (source.format() != QImage::Format_ARGB32_Premultiplied) {
        warpOver(target, clip, source.convertToFormat(QImage::Format_ARGB32_Premultiplied), sourceArea, transform);
        return;
    }
    clip &= target.rect();
    sourceArea &= source.rect();
    if (clip.isEmpty() || sourceArea.isEmpty()) return;

    if (transform.type() <= QTransform::TxTranslate) {
        // The painter puts a picture that is only moved on whole pixels, rounded, too.
        layTranslated(target, clip, source, sourceArea, QPoint(qRound(transform.dx()), qRound(transform.dy())));
        return;
    }
    bool invertible = false;
    QTransform inverse = transform.inverted(&invertible);
    if (!invertible) return;
    // Rows the picture may reach (its corners mapped, a pixel of fade around them); each row's
    // span is then solved exactly.
    QRect reach = transform.mapRect(QRectF(sourceArea)).toAlignedRect().adjusted(-2, -2, 2, 2) & clip;
    if (reach.isEmpty()) return;

    Source from{reinterpret_cast<const std::uint32_t*>(source.constBits()),
                source.bytesPerLine() / 4,
                sourceArea.left(),
                sourceArea.top(),
                sourceArea.right(),
                sourceArea.bottom()};
    // Four pixels all within the area from this far inside it; the margin covers the single
    // precision arithmetic of the fast path.
    constexpr double margin = 1.0 / 32;
    std::vector<std::uint32_t> line(std::size_t(reach.width()) + 4);
    for (int y = reach.top(); y <= reach.bottom(); ++y) {
        double cy = y + 0.5;
        Row row{inverse.m11() * 0.5 + inverse.m21() * cy + inverse.m31(), inverse.m11(),
                inverse.m12() * 0.5 + inverse.m22() * cy + inverse.m32(), inverse.m12(),
                inverse.m13() * 0.5 + inverse.m23() * cy + inverse.m33(), inverse.m13()};
        // Pixels in front of the eye whose source point lies within a pixel of the area.
        Span reached{reach.left(), reach.right()};
        reached.keep(row.dw, row.w0 - 1e-6);
        reached.keepWithin(row.u0, row.du, row, from.left - 1, from.right + 1);
        reached.keepWithin(row.v0, row.dv, row, from.top - 1, from.bottom + 1);
        if (reached.empty()) continue;
        // Of those, the pixels whose four source pixels all lie within the area.
        Span inside = reached;
        inside.keepWithin(row.u0, row.du, row, from.left + margin, from.right - margin);
        inside.keepWithin(row.v0, row.dv, row, from.top + margin, from.bottom - margin);

        std::uint32_t* out = line.data();
        int x = reached.from;
        if (!inside.empty()) {
            for (; x < inside.from; ++x) out[x - reached.from] = sampleChecked(from, row, x);
            x = sampleInside(from, row, x, inside.to, out + (x - reached.from));
        }
        for (; x <= reached.to; ++x) out[x - reached.from] = sampleChecked(from, row, x);
        DaziruRenderer::layOver(reinterpret_cast<std::uint32_t*>(target.scanLine(y)) + reached.from, line.data(),
                                reached.to - reached.from + 1);
    }
}

QTransform pixelTransform(const QTransform& points, double ratio) {
    return QTransform::fromScale(1 / ratio, 1 / ratio) * points * QTransform::fromScale(ratio, ratio);
}

} // namespace vuzavo::perspective_warp
