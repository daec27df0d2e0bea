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

// Where each pixel of a row samples: the first of its four source pixels, and its source point's
// fractions in 256ths of a pixel (x in the low half, y in the high one). Worked out for the whole
// row first so the loads of the second pass have their addresses early, and kept for the next
// frame while the transform stays.
struct Samples {
    std::vector<std::int32_t> offset, fraction;
    explicit Samples(std::size_t count) : offset(count + 4), fraction(count + 4) {}
};

// The samples of pixels from..to of a row whose four source pixels all lie within the area, four
// at a time, written from `offset` and `fraction` on. Returns the groups of four placed (none
// where the source is too large for the fast path).
int placeSamples(const Source& source, const Row& row, int from, int to, std::int32_t* offset,
                 std::int32_t* fraction) {
    // pmaddwd below forms y × stride + x from 16-bit halves.
    if (source.stride > 32767 || source.bottom > 32767 || source.right > 32767) return 0;
    const int groups = (to - from + 1) / 4;
    // In 256ths of a pixel and half a source pixel back, so that a division gives the
    // coordinate in the painter's sampling convention directly.
    const double ux = 256 * row.du - 128 * row.dw, u0 = 256 * row.u0 - 128 * row.w0;
    const double vx = 256 * row.dv - 128 * row.dw, v0 = 256 * row.v0 - 128 * row.w0;
    const __m128 du = _mm_set1_ps(float(ux * 4));
    const __m128 dv = _mm_set1_ps(float(vx * 4));
    const __m128 dw = _mm_set1_ps(float(row.dw * 4));
    // The first four pixels' homogeneous source points, and four pixels on from there.
    const __m128 steps = _mm_set_ps(3, 2, 1, 0);
    const __m128 uFirst = _mm_add_ps(_mm_set1_ps(float(u0 + ux * from)), _mm_mul_ps(_mm_set1_ps(float(ux)), steps));
    const __m128 vFirst = _mm_add_ps(_mm_set1_ps(float(v0 + vx * from)), _mm_mul_ps(_mm_set1_ps(float(vx)), steps));
    const __m128 wFirst =
        _mm_add_ps(_mm_set1_ps(float(row.w0 + row.dw * from)), _mm_mul_ps(_mm_set1_ps(float(row.dw)), steps));
    const __m128 one = _mm_set1_ps(1);
    const __m128i strideAndOne = _mm_set1_epi32(int(source.stride << 16) | 1);
    const __m128i low = _mm_set1_epi32(255);
    for (int group = 0; group < groups; ++group) {
        // Stepped from the row's start rather than added up, so single precision does not drift.
        __m128 k = _mm_set1_ps(float(group));
        __m128 r = _mm_div_ps(one, _mm_add_ps(wFirst, _mm_mul_ps(dw, k)));
        // 256 × the source coordinate: whole pixel above, fraction of 256 below.
        __m128i fx = _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(uFirst, _mm_mul_ps(du, k)), r));
        __m128i fy = _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(vFirst, _mm_mul_ps(dv, k)), r));
        __m128i place = _mm_or_si128(_mm_slli_epi32(_mm_srai_epi32(fy, 8), 16), _mm_srai_epi32(fx, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(offset + group * 4), _mm_madd_epi16(place, strideAndOne));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(fraction + group * 4),
                         _mm_or_si128(_mm_and_si128(fx, low), _mm_slli_epi32(_mm_and_si128(fy, low), 16)));
    }
    return groups;
}

// Lays `groups` groups of four placed samples over `out`, four pixels a group.
void blendSamples(const Source& source, int groups, const std::int32_t* offset, const std::int32_t* fraction,
                  std::uint32_t* out) {
    const __m128i lowBytes = _mm_set1_epi32(0x00ff00ff);
    const __m128i full = _mm_set1_epi16(255);
    const __m128i rounding = _mm_set1_epi16(0x80);
    const __m128i alpha = _mm_set1_epi32(int(0xff000000u));
    const __m128i zero = _mm_setzero_si128();
    const __m128i lowHalf = _mm_set1_epi32(0xffff);
    const std::uint32_t* bits = source.bits;
    const qsizetype stride = source.stride;
    // Channels in 16-bit lanes, two to a pixel: blue and red in one vector, green and alpha in the
    // other.
    auto blueRed = [&](__m128i p) { return _mm_and_si128(p, lowBytes); };
    auto greenAlpha = [](__m128i p) { return _mm_srli_epi16(p, 8); };
    // a + (b − a) × weight / 256 per channel, rounded down as the painter's bilinear fetch rounds;
    // `weight` holds the fraction of 256 times 128 in both halves of a pixel.
    auto lerp = [](__m128i a, __m128i b, __m128i weight) {
        return _mm_add_epi16(a, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(b, a), 1), weight));
    };
    // A fraction of 256 (in the low half of each pixel) times 128 in both halves.
    auto weight = [&](__m128i w) {
        w = _mm_slli_epi32(_mm_and_si128(w, lowHalf), 7);
        return _mm_or_si128(w, _mm_slli_epi32(w, 16));
    };
    // A target channel pair under a source one: d × (255 − alpha) / 255, rounded as the painter
    // rounds (see layOver).
    auto under = [&](__m128i d, __m128i inverse) {
        __m128i t = _mm_mullo_epi16(d, inverse);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), rounding), 8);
    };
    auto pair = [](const std::uint32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
    // Unrolled twice: measurably quicker in bench/effects_frame (5-9 %).
#pragma GCC unroll 2
    for (int group = 0; group < groups; ++group) {
        const std::int32_t* offsets = offset + group * 4;
        // Each source pixel with its right neighbour, on the row and the row below.
        const std::uint32_t* p0 = bits + offsets[0];
        const std::uint32_t* p1 = bits + offsets[1];
        const std::uint32_t* p2 = bits + offsets[2];
        const std::uint32_t* p3 = bits + offsets[3];
        __m128i top01 = _mm_unpacklo_epi64(pair(p0), pair(p1));
        __m128i top23 = _mm_unpacklo_epi64(pair(p2), pair(p3));
        __m128i bottom01 = _mm_unpacklo_epi64(pair(p0 + stride), pair(p1 + stride));
        __m128i bottom23 = _mm_unpacklo_epi64(pair(p2 + stride), pair(p3 + stride));
        __m128i any = _mm_or_si128(_mm_or_si128(top01, top23), _mm_or_si128(bottom01, bottom23));
        // All sixteen clear: nothing to lay.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(any, alpha), zero)) == 0xffff) continue;

        __m128i fractions = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fraction + group * 4));
        __m128i wx = weight(fractions);
        __m128i wy = weight(_mm_srli_epi32(fractions, 16));
        __m128i tl = pick<_MM_SHUFFLE(2, 0, 2, 0)>(top01, top23);
        __m128i tr = pick<_MM_SHUFFLE(3, 1, 3, 1)>(top01, top23);
        __m128i bl = pick<_MM_SHUFFLE(2, 0, 2, 0)>(bottom01, bottom23);
        __m128i br = pick<_MM_SHUFFLE(3, 1, 3, 1)>(bottom01, bottom23);
        __m128i br16 = lerp(lerp(blueRed(tl), blueRed(tr), wx), lerp(blueRed(bl), blueRed(br), wx), wy);
        __m128i ga16 = lerp(lerp(greenAlpha(tl), greenAlpha(tr), wx), lerp(greenAlpha(bl), greenAlpha(br), wx), wy);
        auto* target = reinterpret_cast<__m128i*>(out + group * 4);
        __m128i d = _mm_loadu_si128(target);
        __m128i inverse = _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(ga16, 0xf5), 0xf5));
        br16 = _mm_add_epi16(br16, under(blueRed(d), inverse));
        ga16 = _mm_add_epi16(ga16, under(greenAlpha(d), inverse));
        _mm_storeu_si128(target, _mm_or_si128(br16, _mm_slli_epi16(ga16, 8)));
    }
}
#else
struct Samples {
    explicit Samples(std::size_t) {}
    std::vector<std::int32_t> offset, fraction;
};
int placeSamples(const Source&, const Row&, int, int, std::int32_t*, std::int32_t*) { return 0; }
void blendSamples(const Source&, int, const std::int32_t*, const std::int32_t*, std::uint32_t*) {}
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

void warpOver(QImage& target, QRect clip, const QImage& source, QRect sourceArea, const QTransform& transform,
              WarpMap* map) {
    if (target.format() != QImage::Format_ARGB32_Premultiplied && target.format() != QImage::Format_RGB32) return;
    if (source.format() != QImage::Format_ARGB32_Premultiplied) {
        warpOver(target, clip, source.convertToFormat(QImage::Format_ARGB32_Premultiplied), sourceArea, transform, nullptr);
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
    // Rows the picture may reach (its corners mapped, a pixel of fade around them; all of the clip
    // when a corner lies behind the eye); each row's span is then solved exactly.
    QRectF corners(sourceArea);
    bool inFront = true;
    for (QPointF p : {corners.topLeft(), corners.topRight(), corners.bottomLeft(), corners.bottomRight()})
        inFront = inFront && transform.m13() * p.x() + transform.m23() * p.y() + transform.m33() > 1e-6;
    QRect reach = inFront ? transform.mapRect(corners).toAlignedRect().adjusted(-2, -2, 2, 2) & clip : clip;
    if (reach.isEmpty()) return;

    Source pixels{reinterpret_cast<const std::uint32_t*>(source.constBits()),
                  source.bytesPerLine() / 4,
                  sourceArea.left(),
                  sourceArea.top(),
                  sourceArea.right(),
                  sourceArea.bottom()};
    std::vector<std::uint32_t> rim(std::size_t(reach.width()));
    auto rowAt = [&](int y) {
        double cy = y + 0.5;
        return Row{inverse.m11() * 0.5 + inverse.m21() * cy + inverse.m31(), inverse.m11(),
                   inverse.m12() * 0.5 + inverse.m22() * cy + inverse.m32(), inverse.m12(),
                   inverse.m13() * 0.5 + inverse.m23() * cy + inverse.m33(), inverse.m13()};
    };
    // The rim one pixel at a time, the rest four at a time.
    auto lay = [&](const WarpMap::Line& line, const std::int32_t* offset, const std::int32_t* fraction) {
        Row row = rowAt(line.y);
        std::uint32_t* out = reinterpret_cast<std::uint32_t*>(target.scanLine(line.y));
        auto layChecked = [&](int from, int to) {
            for (int x = from; x <= to; ++x) rim[std::size_t(x - from)] = sampleChecked(pixels, row, x);
            if (to >= from) DaziruRenderer::layOver(out + from, rim.data(), to - from + 1);
        };
        if (line.groups == 0) {
            layChecked(line.from, line.to);
            return;
        }
        layChecked(line.from, line.insideFrom - 1);
        blendSamples(pixels, line.groups, offset, fraction, out + line.insideFrom);
        layChecked(line.insideFrom + 4 * line.groups, line.to);
    };

    WarpMap::Key key{transform, clip, sourceArea, source.bytesPerLine()};
    WarpMap::Layout* layout = nullptr;
    if (map) {
        for (std::size_t i = 0; i < map->layouts_.size(); ++i) {
            WarpMap::Layout& kept = map->layouts_[i];
            if (kept.key == key && !kept.lines.empty()) {
                for (const WarpMap::Line& line : kept.lines)
                    lay(line, kept.offset.data() + line.at, kept.fraction.data() + line.at);
                map->older_ = 1 - i;
                return;
            }
        }
        layout = &map->layouts_[map->older_];
        map->older_ = 1 - map->older_;
        layout->key = key;
        layout->lines.clear();
        layout->offset.clear();
        layout->fraction.clear();
    }

    // Four pixels all within the area from this far inside it; the margin covers the single
    // precision arithmetic of the fast path.
    constexpr double margin = 1.0 / 32;
    Samples samples(std::size_t(reach.width()));
    for (int y = reach.top(); y <= reach.bottom(); ++y) {
        Row row = rowAt(y);
        // Pixels in front of the eye whose source point lies within a pixel of the area.
        Span reached{reach.left(), reach.right()};
        reached.keep(row.dw, row.w0 - 1e-6);
        reached.keepWithin(row.u0, row.du, row, pixels.left - 1, pixels.right + 1);
        reached.keepWithin(row.v0, row.dv, row, pixels.top - 1, pixels.bottom + 1);
        if (reached.empty()) continue;
        // Of those, the pixels whose four source pixels all lie within the area.
        Span inside = reached;
        inside.keepWithin(row.u0, row.du, row, pixels.left + margin, pixels.right - margin);
        inside.keepWithin(row.v0, row.dv, row, pixels.top + margin, pixels.bottom - margin);

        WarpMap::Line line{y, reached.from, reached.to, reached.from, 0, 0};
        if (!inside.empty()) {
            line.insideFrom = inside.from;
            line.groups = placeSamples(pixels, row, inside.from, inside.to, samples.offset.data(),
                                       samples.fraction.data());
        }
        lay(line, samples.offset.data(), samples.fraction.data());
        if (layout) {
            line.at = layout->offset.size();
            std::size_t count = std::size_t(line.groups) * 4;
            layout->offset.insert(layout->offset.end(), samples.offset.begin(), samples.offset.begin() + count);
            layout->fraction.insert(layout->fraction.end(), samples.fraction.begin(), samples.fraction.begin() + count);
            layout->lines.push_back(line);
        }
    }
}

QTransform pixelTransform(const QTransform& points, double ratio) {
    return QTransform::fromScale(1 / ratio, 1 / ratio) * points * QTransform::fromScale(ratio, ratio);
}

} // namespace vuzavo::perspective_warp
