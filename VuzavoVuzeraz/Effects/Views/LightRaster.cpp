/*
 * Adds strokes of light to a premultiplied 32-bit picture by saturating addition, so overlapping
 * strokes brighten and never darken it. The `addSegment` and `addSegments` overloads end in the
 * last one, which turns each stroke into a `Cover` (how much of a pixel it lights) and a `Light`
 * (how much each channel gains). Round-capped pairs go to a row kernel that takes four pixels at a
 * time with SSE2; a flat stroke sends the pair through `forEachPixelWithin` instead. `addPixels`
 * stands apart and sums two runs of finished pixels.
 */
#include "VuzavoVuzeraz/Effects/Views/LightRaster.h"

#include <QImage>
#include <QRectF>

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vuzavo::light {

namespace {

// A stroke's light per unit of cover at position t along it, in 0...255 per channel.
struct Light {
    float r, g, b, a, rampR, rampG, rampB, rampA;
    // Colour is multiplied by opacity here, so the light is already premultiplied. With alpha 0.2
    // and alphaEnd 1, `a` is 51 and `rampA` 204, so halfway along the alpha channel gains 51 + 204
    // × 0.5 = 153.
    explicit Light(const Stroke& s) {
        const double ramp = s.alphaEnd - s.alpha;
        r = float(255 * s.colour.r * s.alpha);
        g = float(255 * s.colour.g * s.alpha);
        b = float(255 * s.colour.b * s.alpha);
        a = float(255 * s.alpha);
        rampR = float(255 * s.colour.r * ramp);
        rampG = float(255 * s.colour.g * ramp);
        rampB = float(255 * s.colour.b * ramp);
        rampA = float(255 * ramp);
    }
};

// Round-capped strokes, row by row without branches in the inner loop, so the compiler can work
// on several pixels at once: a cover is reach − distance clamped to 0...1, which is 1 inside and
// 0 beyond the reach by itself. With `Ramps` the opacity runs along the segment (star trails
// that brighten toward their heads).
template <bool Ramps>
void addRoundSegments(QImage& image, QPointF a, QPointF b, double reach, const Cover& outer, const Cover& inner,
                      const Light& o, const Light& i, const RowClip& clip) {
    // Normalized because b may lie left of or above a. The limits below are cut to the picture,
    // which keeps the row access within its pixels.
    const QRectF bounds = QRectF(a, b).normalized().adjusted(-reach - 0.5, -reach - 0.5, reach + 0.5, reach + 0.5);
    const int x0 = std::max(0, int(std::floor(bounds.left())));
    const int y0 = std::max(0, int(std::floor(bounds.top())));
    const int x1 = std::min(image.width() - 1, int(std::ceil(bounds.right())));
    const int y1 = std::min(image.height() - 1, int(std::ceil(bounds.bottom())));
    if (x0 > x1 || y0 > y1) return;
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double length2 = dx * dx + dy * dy;
    const double length = std::sqrt(length2);
    // Moving one pixel right moves t by dx / length². A segment of no length keeps t at 0 and
    // becomes a round dot at a.
    const float step = length2 > 0 ? float(dx / length2) : 0.f;
    const float fdx = float(dx), fdy = float(dy);
    for (int y = y0; y <= y1; ++y) {
        const double py = y + 0.5 - a.y();
        int from = x0;
        int to = x1;
        if (length > 0 && std::abs(dy) > 1e-9) {
            // Where this row's centre line crosses the two edges of the strip, measured from a.
            // From (10, 0) to (13, 4) with reach 1.5, row 1 has py 1.5, so the edges lie at −0.75
            // and 3 and columns 8 to 13 are walked. The strip ignores the ends; the distance test
            // shapes the caps.
            const double e1 = (py * dx - reach * length) / dy;
            const double e2 = (py * dx + reach * length) / dy;
            from = std::max(x0, int(std::floor(std::min(e1, e2) + a.x() - 0.5)));
            to = std::min(x1, int(std::ceil(std::max(e1, e2) + a.x() - 0.5)));
        } else if (length > 0 && std::abs(py * dx) > reach * length) {
            // A horizontal segment has no edge crossings to solve for: a row lies wholly within
            // reach of its line or wholly outside.
            continue;
        }
        // The clip may only narrow the range, since its result is not checked against the picture
        // again.
        if (clip) clip(y, from, to);
        if (from > to) continue;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y)) + from;
        const float fpy = float(py);
        const float px0 = float(from + 0.5 - a.x());
        const float t00 = length2 > 0 ? float((double(px0) * dx + py * dy) / length2) : 0.f;
        const int n = to - from + 1;
        // Shared by both loops: the SSE2 one leaves at most three pixels to the plain one, which
        // does the whole row where SSE2 is absent.
        int k = 0;
#if defined(__SSE2__)
        // Four pixels at a time: their light packed to bytes and added, saturating.
        const __m128 lanes = _mm_set_ps(3, 2, 1, 0);
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1), half = _mm_set1_ps(0.5f);
        const __m128 vdx = _mm_set1_ps(fdx), vdy = _mm_set1_ps(fdy), vpy = _mm_set1_ps(fpy);
        const __m128 vstep = _mm_set1_ps(step);
        // Keeps the reciprocal square root finite for a pixel centred exactly on the line; 0 ×
        // infinity would give NaN, and the clamp would turn that into no light.
        const __m128 tiny = _mm_set1_ps(1e-12f);
        const __m128 oReach = _mm_set1_ps(outer.reach), iReach = _mm_set1_ps(inner.reach);
        const __m128 oThin = _mm_set1_ps(outer.thin), iThin = _mm_set1_ps(inner.thin);
        auto channel = [&](float glowLight, float coreLight, __m128 co, __m128 ci) {
            const __m128 v = _mm_add_ps(
                _mm_add_ps(_mm_mul_ps(_mm_set1_ps(glowLight), co), _mm_mul_ps(_mm_set1_ps(coreLight), ci)), half);
            // The half added above makes this truncation round to nearest, as light is not
            // negative.
            return _mm_cvttps_epi32(v);
        };
        // The same with the light at position t: (light + ramp × t) × cover for each stroke.
        auto ramped = [&](float glowLight, float glowRamp, float coreLight, float coreRamp, __m128 t, __m128 co,
                          __m128 ci) {
            const __m128 glow = _mm_add_ps(_mm_set1_ps(glowLight), _mm_mul_ps(_mm_set1_ps(glowRamp), t));
            const __m128 core = _mm_add_ps(_mm_set1_ps(coreLight), _mm_mul_ps(_mm_set1_ps(coreRamp), t));
            return _mm_cvttps_epi32(_mm_add_ps(_mm_add_ps(_mm_mul_ps(glow, co), _mm_mul_ps(core, ci)), half));
        };
        for (; k + 4 <= n; k += 4) {
            const __m128 index = _mm_add_ps(_mm_set1_ps(float(k)), lanes);
            const __m128 px = _mm_add_ps(_mm_set1_ps(px0), index);
            // Clamping t makes the end point the nearest one for pixels beyond the segment, which
            // gives the round caps.
            const __m128 t = _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_set1_ps(t00), _mm_mul_ps(index, vstep)), zero), one);
            const __m128 ex = _mm_sub_ps(px, _mm_mul_ps(t, vdx));
            const __m128 ey = _mm_sub_ps(vpy, _mm_mul_ps(t, vdy));
            // The distance through the reciprocal square root: within 0.05 % of it, far finer
            // than a coverage level, and several times quicker than a full square root.
            const __m128 d2 = _mm_max_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey)), tiny);
            const __m128 d = _mm_mul_ps(d2, _mm_rsqrt_ps(d2));
            // A width of 4 reaches 2.5, so a pixel 2.2 away is covered 0.3. A width of 0.5 reaches
            // 0.75 and is thinned by 0.5, so even on the line it covers 0.375.
            const __m128 co = _mm_mul_ps(_mm_min_ps(_mm_max_ps(_mm_sub_ps(oReach, d), zero), one), oThin);
            const __m128 ci = _mm_mul_ps(_mm_min_ps(_mm_max_ps(_mm_sub_ps(iReach, d), zero), one), iThin);
            __m128i b4, g4, r4, a4;
            if constexpr (Ramps) {
                b4 = ramped(o.b, o.rampB, i.b, i.rampB, t, co, ci);
                g4 = ramped(o.g, o.rampG, i.g, i.rampG, t, co, ci);
                r4 = ramped(o.r, o.rampR, i.r, i.rampR, t, co, ci);
                a4 = ramped(o.a, o.rampA, i.a, i.rampA, t, co, ci);
            } else {
                b4 = channel(o.b, i.b, co, ci);
                g4 = channel(o.g, i.g, co, ci);
                r4 = channel(o.r, i.r, co, ci);
                a4 = channel(o.a, i.a, co, ci);
            }
            // [b0..b3 g0..g3 r0..r3 a0..a3] as bytes, then interleaved to b g r a per pixel.
            const __m128i planes = _mm_packus_epi16(_mm_packs_epi32(b4, g4), _mm_packs_epi32(r4, a4));
            // The first interleave pairs b with r and g with a, the second joins those pairs into
            // b g r a, the byte order of a QRgb in memory here.
            const __m128i pairs = _mm_unpacklo_epi8(planes, _mm_srli_si128(planes, 8));
            const __m128i light = _mm_unpacklo_epi8(pairs, _mm_srli_si128(pairs, 8));
            auto* at = reinterpret_cast<__m128i*>(line + k);
            _mm_storeu_si128(at, _mm_adds_epu8(_mm_loadu_si128(at), light));
        }
#endif
        for (; k < n; ++k) {
            const float px = px0 + float(k);
            const float t = std::clamp(t00 + float(k) * step, 0.f, 1.f);
            const float ex = px - t * fdx;
            const float ey = fpy - t * fdy;
            const float d = std::sqrt(ex * ex + ey * ey);
            const float co = std::clamp(outer.reach - d, 0.f, 1.f) * outer.thin;
            const float ci = std::clamp(inner.reach - d, 0.f, 1.f) * inner.thin;
            const QRgb p = line[k];
            auto lit = [&](float glowLight, [[maybe_unused]] float glowRamp, float coreLight,
                           [[maybe_unused]] float coreRamp) {
                if constexpr (Ramps) return (glowLight + glowRamp * t) * co + (coreLight + coreRamp * t) * ci + 0.5f;
                return glowLight * co + coreLight * ci + 0.5f;
            };
            const int r = std::min(255, int(qRed(p)) + int(lit(o.r, o.rampR, i.r, i.rampR)));
            const int g = std::min(255, int(qGreen(p)) + int(lit(o.g, o.rampG, i.g, i.rampG)));
            const int bl = std::min(255, int(qBlue(p)) + int(lit(o.b, o.rampB, i.b, i.rampB)));
            const int al = std::min(255, int(qAlpha(p)) + int(lit(o.a, o.rampA, i.a, i.rampA)));
            line[k] = QRgb(al) << 24 | QRgb(r) << 16 | QRgb(g) << 8 | QRgb(bl);
        }
    }
}

} // namespace

void addPixels(QRgb* target, const QRgb* source, int count) {
    int k = 0;
#if defined(__SSE2__)
    for (; k + 4 <= count; k += 4) {
        auto* at = reinterpret_cast<__m128i*>(target + k);
        _mm_storeu_si128(
            at, _mm_adds_epu8(_mm_loadu_si128(at), _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + k))));
    }
#endif
    for (; k < count; ++k) {
        const QRgb p = target[k], q = source[k];
        target[k] = QRgb(std::min(255, qAlpha(p) + qAlpha(q))) << 24 | QRgb(std::min(255, qRed(p) + qRed(q))) << 16 |
                    QRgb(std::min(255, qGreen(p) + qGreen(q))) << 8 | QRgb(std::min(255, qBlue(p) + qBlue(q)));
    }
}

// A default Stroke has no width and no opacity, so the core adds nothing.
void addSegment(QImage& image, QPointF a, QPointF b, const Stroke& stroke) {
    addSegments(image, a, b, stroke, Stroke{});
}

void addSegments(QImage& image, QPointF a, QPointF b, const Stroke& glow, const Stroke& core) {
    addSegments(image, a, b, glow, core, RowClip());
}

void addSegments(QImage& image, QPointF a, QPointF b, const Stroke& glow, const Stroke& core, const RowClip& clip) {
    // Either end's opacity is enough: a stroke that starts at 0 and brightens still has to be
    // drawn.
    const bool lit[2] = {glow.width > 0 && std::max(glow.alpha, glow.alphaEnd) > 0,
                         core.width > 0 && std::max(core.alpha, core.alphaEnd) > 0};
    if (!lit[0] && !lit[1]) return;
    const Cover outer(lit[0] ? glow.width : 0);
    const Cover inner(lit[1] ? core.width : 0);
    const Light o(lit[0] ? glow : Stroke{}), i(lit[1] ? core : Stroke{});
    // An unlit stroke is left out because even a `Cover` of width 0 reaches half a pixel, which
    // would only widen the walk.
    const double reach = std::max(lit[0] ? outer.reach : 0.f, lit[1] ? inner.reach : 0.f);
    const bool ramps = glow.alphaEnd != glow.alpha || core.alphaEnd != core.alpha;
    if (!glow.flat && !core.flat) {
        if (ramps)
            addRoundSegments<true>(image, a, b, reach, outer, inner, o, i, clip);
        else
            addRoundSegments<false>(image, a, b, reach, outer, inner, o, i, clip);
        return;
    }
    const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
    const float ends = float(length);
    // An empty std::function throws when called, so it is tested first.
    const auto clipRow = [&](int y, int& from, int& to) {
        if (clip) clip(y, from, to);
    };
    forEachPixelWithin(image, a, b, reach, clipRow, [&](QRgb& pixel, int, int, float along, float d2) {
        float co = outer(d2);
        float ci = inner(d2);
        if (co <= 0.f && ci <= 0.f) return;
        const float t = std::clamp(along, 0.f, 1.f);
        // `along` must be unclamped here, as it falls outside 0...1 past the ends. On a 10 pixel
        // stroke, 0.02 is 0.2 pixels inside and lit 0.7, while −0.05 is half a pixel outside and
        // dark.
        if (glow.flat || core.flat) {
            // Square ends: the pixel is lit by how far its centre lies inside them.
            const float inside = std::clamp(std::min(along, 1.f - along) * ends + 0.5f, 0.f, 1.f);
            // Applied to each stroke by itself, so a flat glow can carry a round core.
            if (glow.flat) co *= inside;
            if (core.flat) ci *= inside;
        }
        add(pixel, (o.r + o.rampR * t) * co + (i.r + i.rampR * t) * ci,
            (o.g + o.rampG * t) * co + (i.g + i.rampG * t) * ci, (o.b + o.rampB * t) * co + (i.b + i.rampB * t) * ci,
            (o.a + o.rampA * t) * co + (i.a + i.rampA * t) * ci);
    });
}

} // namespace vuzavo::light
