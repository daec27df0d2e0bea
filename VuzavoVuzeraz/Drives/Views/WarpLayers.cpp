#include "VuzavoVuzeraz/Drives/Views/WarpLayers.h"

#include "VuzavoVuzeraz/Drives/WarpClock.h"
#include "VuzavoVuzeraz/Effects/Views/LightRaster.h"
#include "VuzavoVuzeraz/Effects/Views/WideRows.h"

#include <QPainter>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(DAZIRU_WIDE_ROWS)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vuzavo {

namespace {

// A premultiplied pixel times f / 256 (f in 0...256), two channels at a time.
inline std::uint32_t scaled(std::uint32_t p, std::uint32_t f) {
    const std::uint32_t rb = ((p & 0x00ff00ffu) * f >> 8) & 0x00ff00ffu;
    const std::uint32_t ag = (((p >> 8) & 0x00ff00ffu) * f) & 0xff00ff00u;
    return rb | ag;
}

// Two premultiplied pixels added, each channel saturating at 255 (the Plus composition).
inline std::uint32_t added(std::uint32_t p, std::uint32_t q) {
    constexpr std::uint32_t high = 0x80808080u;
    const std::uint32_t differ = (p ^ q) & high;
    std::uint32_t carry = p & q & high;
    const std::uint32_t low = (p & ~high) + (q & ~high);
    carry |= differ & low;
    return (low ^ differ) | ((carry << 1) - (carry >> 7));
}

QImage picture(QSize pixels, double scale) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

#if defined(DAZIRU_WIDE_ROWS)
// Eight pixels at a time where the processor has AVX2 (chosen as the program runs): the steps of
// the four-pixel loop below in registers twice as wide, whose unpacking, shuffling and packing
// stay within each half, so each half is that loop's step.
__attribute__((target("avx2"))) inline __m256i scaledWide(__m256i channels, __m256i f) {
    return _mm256_srli_epi16(_mm256_mullo_epi16(channels, f), 8);
}

__attribute__((target("avx2"))) inline __m256i restOfWide(__m256i channels) {
    const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(channels, 0xff), 0xff);
    const __m256i rest = _mm256_sub_epi16(_mm256_set1_epi16(255), alpha);
    return _mm256_add_epi16(rest, _mm256_srli_epi16(rest, 7));
}

// Returns how many pixels it laid (a multiple of eight).
template <bool opaque>
__attribute__((target("avx2"))) int overRowWide(const std::uint32_t* light, const std::uint32_t* beneath,
                                                std::uint32_t* to, int width, std::uint32_t factor) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i pulse = _mm256_set1_epi16(static_cast<short>(factor));
    const __m256i under = _mm256_set1_epi32(static_cast<int>(opaque ? 0xff000000u : 0u));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i shine = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(light + x));
        const __m256i back = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(beneath + x)), under);
        if (_mm256_testz_si256(shine, shine)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x), back);
            continue;
        }
        const __m256i low = scaledWide(_mm256_unpacklo_epi8(shine, zero), pulse);
        const __m256i high = scaledWide(_mm256_unpackhi_epi8(shine, zero), pulse);
        const __m256i backLow = scaledWide(_mm256_unpacklo_epi8(back, zero), restOfWide(low));
        const __m256i backHigh = scaledWide(_mm256_unpackhi_epi8(back, zero), restOfWide(high));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x),
                            _mm256_add_epi32(_mm256_packus_epi16(low, high), _mm256_packus_epi16(backLow, backHigh)));
    }
    return x;
}
#endif

// `light` (premultiplied) at factor / 256 (0...256) over `beneath`, into `to`, which may be
// `beneath` itself: each pixel p + beneath × (1 − p's alpha), every product as `scaled` takes it,
// so the result is the same to the bit on every processor. `opaque` takes what lies beneath as
// opaque whatever its alpha.
template <bool opaque>
void overRow(const std::uint32_t* light, const std::uint32_t* beneath, std::uint32_t* to, int width,
             std::uint32_t factor) {
    constexpr std::uint32_t solid = opaque ? 0xff000000u : 0u;
    int x = 0;
#if defined(DAZIRU_WIDE_ROWS)
    if (hasWideRows()) x = overRowWide<opaque>(light, beneath, to, width, factor);
#endif
#if defined(__SSE2__)
    // At rest this runs for most pixels of every frame: four pixels at a time, a channel in each
    // 16-bit lane.
    const __m128i zero = _mm_setzero_si128();
    const __m128i pulse = _mm_set1_epi16(static_cast<short>(factor));
    const __m128i full = _mm_set1_epi16(255);
    const __m128i under = _mm_set1_epi32(static_cast<int>(solid));
    auto times = [](__m128i channels, __m128i f) { return _mm_srli_epi16(_mm_mullo_epi16(channels, f), 8); };
    // 255 - alpha, plus its top bit, in every lane of the pixel: the factor for what lies beneath.
    auto restOf = [&](__m128i channels) {
        const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(channels, 0xff), 0xff);
        const __m128i rest = _mm_sub_epi16(full, alpha);
        return _mm_add_epi16(rest, _mm_srli_epi16(rest, 7));
    };
    for (; x + 4 <= width; x += 4) {
        const __m128i shine = _mm_loadu_si128(reinterpret_cast<const __m128i*>(light + x));
        const __m128i back = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(beneath + x)), under);
        // Where the light is nothing, what lies beneath shows as it is.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(shine, zero)) == 0xffff) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), back);
            continue;
        }
        const __m128i low = times(_mm_unpacklo_epi8(shine, zero), pulse);
        const __m128i high = times(_mm_unpackhi_epi8(shine, zero), pulse);
        const __m128i backLow = times(_mm_unpacklo_epi8(back, zero), restOf(low));
        const __m128i backHigh = times(_mm_unpackhi_epi8(back, zero), restOf(high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x),
                         _mm_add_epi32(_mm_packus_epi16(low, high), _mm_packus_epi16(backLow, backHigh)));
    }
#endif
    for (; x < width; ++x) {
        const std::uint32_t p = scaled(light[x], factor);
        const std::uint32_t rest = 255 - (p >> 24);
        to[x] = p + scaled(beneath[x] | solid, rest + (rest >> 7));
    }
}

// Lays a premultiplied picture over another at (x, y), at an opacity of f / 256.
void layOver(QImage& target, const QImage& picture, QPoint at, std::uint32_t f) {
    const QRect area = QRect(at, picture.size()) & target.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* from = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y - at.y())) + (area.left() - at.x());
        auto* to = reinterpret_cast<std::uint32_t*>(target.scanLine(y)) + area.left();
        overRow<false>(from, to, to, area.width(), f);
    }
}

// Narrows the columns [from, to] of a row to those where `holds`, a test linear along the row that
// rises with x (slope > 0), falls (slope < 0) or stands (slope 0), and crosses near `root`: the
// root places the bound, the test itself settles the pixels at it.
template <typename Test>
void narrow(int& from, int& to, double slope, double root, Test holds) {
    if (from > to) return;
    if (slope == 0) {
        if (!holds(from)) to = from - 1;
        return;
    }
    if (slope > 0) {
        int x = int(std::clamp(std::floor(root), double(from), double(to) + 1));
        while (x > from && holds(x - 1)) --x;
        while (x <= to && !holds(x)) ++x;
        from = x;
    } else {
        int x = int(std::clamp(std::ceil(root), double(from) - 1, double(to)));
        while (x < to && holds(x + 1)) ++x;
        while (x >= from && !holds(x)) --x;
        to = x;
    }
}

QPointF polar(QPointF centre, double radius, double angle) {
    return {centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle)};
}

// The tunnel as WarpRenderer::drawTunnel draws it, added into the picture by hand (`scale`
// pixels a point).
void addTunnel(QImage& layer, const WarpRenderer::Frame& f, const WarpClock& clock, double scale) {
    constexpr double turn = 2 * 3.141592653589793 / 12;
    const QPointF centre = f.center * scale;
    const WarpRenderer::Spokes spokes = WarpRenderer::spokes(f, clock);
    const RGB& tint = f.tint;
    {
        // Along a spoke the radius grows linearly, so the radial gradient is a ramp of its
        // position: 0.05 up to the gauge, the peak halfway to the reach, 0.03 at the reach.
        const double from = spokes.from * scale, to = f.reach * scale, gauge = f.gauge * scale;
        const double middle = (gauge + to) / 2;
        const light::Cover cover(scale);
        for (int k = 0; k < 12; ++k) {
            const double angle = spokes.spin + k * turn;
            light::forEachPixel(
                layer, polar(centre, from, angle), polar(centre, to, angle), cover.reach,
                [&](QRgb& pixel, int, int, float along, float d2) {
                    const float c = cover(d2);
                    if (c <= 0.f) return;
                    const double r = from + (to - from) * std::clamp(double(along), 0.0, 1.0);
                    const double alpha = r <= gauge ? 0.05
                                         : r <= middle
                                             ? 0.05 + (spokes.peak - 0.05) * (r - gauge) / (middle - gauge)
                                             : spokes.peak + (0.03 - spokes.peak) * (r - middle) / (to - middle);
                    const float k255 = float(255 * alpha) * c;
                    light::add(pixel, float(tint.r) * k255, float(tint.g) * k255, float(tint.b) * k255, k255);
                });
        }
    }
    const RGB ringLight = WarpRenderer::ringLight(f);
    WarpRenderer::forEachRing(f, clock, [&](const WarpRenderer::Ring& ring) {
        // Each side lights only the pixels of its own wedge (between the rays through its
        // corners, the bisectors of the corners), so the corners are not lit twice.
        const light::Stroke glow{(ring.near * 6 + 5) * scale, tint, 0.35 * ring.k, 0.35 * ring.k};
        const light::Stroke core{(ring.near * 1.4 + 0.8) * scale, ringLight, ring.k, ring.k};
        const double radius = ring.radius * scale;
        for (int j = 0; j < 12; ++j) {
            const QPointF a = polar(centre, radius, spokes.spin + j * turn);
            const QPointF b = polar(centre, radius, spokes.spin + (j + 1) * turn);
            const QPointF ua = a - centre, ub = b - centre;
            // Each row is narrowed to the wedge before it is walked: a side's strip reaches past
            // its corners, and most of that belongs to its neighbours.
            const auto wedge = [&](int y, int& from, int& to) {
                const double py = y + 0.5 - centre.y();
                const auto px = [&](int x) { return x + 0.5 - centre.x(); };
                // From the ray through a clockwise: ua × p ≥ 0, whose slope along the row is −ua.y.
                narrow(from, to, -ua.y(), ua.y() != 0 ? centre.x() - 0.5 + ua.x() * py / ua.y() : 0,
                       [&](int x) { return ua.x() * py - ua.y() * px(x) >= 0; });
                // Short of the ray through b: p × ub > 0, whose slope is ub.y.
                narrow(from, to, ub.y(), ub.y() != 0 ? centre.x() - 0.5 + ub.x() * py / ub.y() : 0,
                       [&](int x) { return px(x) * ub.y() - py * ub.x() > 0; });
            };
            light::addSegments(layer, a, b, glow, core, wedge);
        }
    });
    const RGB streak = WarpRenderer::streakLight(f);
    WarpRenderer::forEachStreak(f, clock, [&](const WarpRenderer::Streak& line) {
        light::addSegment(layer, line.from * scale, line.to * scale,
                          {line.width * scale, streak, line.alpha, line.alpha, true});
    });
}

// The needle is drawn again when it moves by a 4096th of the dial: 0.07°, a quarter of a
// pixel at the tip of a 200-point gauge.
constexpr int needleSteps = 4096;

bool near(const RGB& a, const RGB& b) {
    // A 512th of a channel moves no pixel of the glow by more than one step.
    return std::abs(a.r - b.r) < 1.0 / 512 && std::abs(a.g - b.g) < 1.0 / 512 && std::abs(a.b - b.b) < 1.0 / 512;
}

} // namespace

void WarpLayers::glowRow(const std::uint32_t* glow, const std::uint32_t* beneath, std::uint32_t* to, int width,
                         std::uint32_t factor) {
    if (beneath) {
        overRow<true>(glow, beneath, to, width, factor);
        return;
    }
    for (int x = 0; x < width; ++x) to[x] = scaled(glow[x], factor);
}

void WarpLayers::makeGlow(const WarpRenderer::Frame& frame, QSize pixels, double scale) {
    glow_ = picture(pixels, scale);
    glowTint_ = frame.tint;
    ++glowKey_;
    QPainter p(&glow_);
    p.setRenderHint(QPainter::Antialiasing);
    WarpRenderer::drawGlow(p, frame, 1);
}

void WarpLayers::makeDial(const WarpRenderer::Frame& frame, QSize pixels, double scale) {
    // The shade reaches 1.2 gauges out, the labels' boxes 1.235 gauges and 40 points more.
    const double half = std::max(frame.gauge * 1.2, frame.gauge * 1.235 + 40) + 2;
    const QRectF logical(frame.center.x() - half, frame.center.y() - half, 2 * half, 2 * half);
    dialArea_ = QRectF(logical.topLeft() * scale, logical.size() * scale).toAlignedRect() & QRect(QPoint(0, 0), pixels);
    const QPointF origin = QPointF(dialArea_.topLeft()) / scale;
    auto layer = [&](bool shade, bool scaleMarks) {
        QImage image = picture(dialArea_.size(), scale);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-origin);
        if (shade) WarpRenderer::drawShade(p, frame);
        if (scaleMarks) WarpRenderer::drawScale(p, frame);
        return image;
    };
    shade_ = layer(true, false);
    scale_ = layer(false, true);
    dial_ = layer(true, true);
}

void WarpLayers::makeNeedle(const WarpRenderer::Frame& frame, long step, QSize pixels, double scale) {
    // The tip's halo reaches 1.16 gauges out; a little more for antialiasing.
    const double half = frame.gauge * 1.17 + 3;
    const QRectF logical(frame.center.x() - half, frame.center.y() - half, 2 * half, 2 * half);
    needleArea_ =
        QRectF(logical.topLeft() * scale, logical.size() * scale).toAlignedRect() & QRect(QPoint(0, 0), pixels);
    const double position = double(step) / needleSteps;
    auto part = [&](WarpRenderer::NeedlePart which) {
        QImage image = picture(needleArea_.size(), scale);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-QPointF(needleArea_.topLeft()) / scale);
        WarpRenderer::drawNeedlePart(p, frame, position, which);
        return image;
    };
    const QImage glow = part(WarpRenderer::NeedlePart::glow);
    const QImage body = part(WarpRenderer::NeedlePart::body);
    const QImage tip = part(WarpRenderer::NeedlePart::tip);
    // ((beneath + glow) with the body over it) + tip = beneath × (1 − body's alpha) + light.
    needle_ = QImage(needleArea_.size(), QImage::Format_ARGB32_Premultiplied);
    needle_.setDevicePixelRatio(scale);
    needleCover_ = QImage(needleArea_.size(), QImage::Format_Alpha8);
    for (int y = 0; y < needleArea_.height(); ++y) {
        const auto* g = reinterpret_cast<const std::uint32_t*>(glow.constScanLine(y));
        const auto* b = reinterpret_cast<const std::uint32_t*>(body.constScanLine(y));
        const auto* t = reinterpret_cast<const std::uint32_t*>(tip.constScanLine(y));
        auto* light = reinterpret_cast<std::uint32_t*>(needle_.scanLine(y));
        uchar* cover = needleCover_.scanLine(y);
        for (int x = 0; x < needleArea_.width(); ++x) {
            const std::uint32_t alpha = b[x] >> 24;
            const std::uint32_t rest = 255 - alpha;
            light[x] = added(added(b[x], t[x]), rest ? scaled(g[x], rest + (rest >> 7)) : 0);
            cover[x] = uchar(alpha);
        }
    }
    needleStep_ = step;
    needleTint_ = frame.tint;
}

void WarpLayers::layNeedle(QImage& layer, std::uint32_t opacity) const {
    const QRect area = needleArea_ & layer.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* light =
            reinterpret_cast<const std::uint32_t*>(needle_.constScanLine(y - needleArea_.top())) - needleArea_.left();
        const uchar* cover = needleCover_.constScanLine(y - needleArea_.top()) - needleArea_.left();
        auto* to = reinterpret_cast<std::uint32_t*>(layer.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            std::uint32_t p = light[x];
            const std::uint32_t c = cover[x];
            if (p == 0 && c == 0) continue;
            if (opacity < 256) p = scaled(p, opacity);
            const std::uint32_t hidden = (c * opacity) >> 8;
            const std::uint32_t rest = 255 - hidden;
            to[x] = added(rest ? scaled(to[x], rest + (rest >> 7)) : 0, p);
        }
    }
}

void WarpLayers::draw(QImage& layer, QSizeF size, const WarpClock& clock, bool reducedMotion, const QImage* under) {
    const WarpRenderer::Frame f = WarpRenderer::frame(size, clock);
    if (f.gauge <= 0 || f.reach <= 0 || layer.isNull()) {
        layer.fill(Qt::transparent);
        return;
    }
    const double scale = layer.devicePixelRatio();
    const QSize pixels = layer.size();
    if (glow_.size() != pixels || glowSize_ != size || !near(glowTint_, f.tint)) {
        makeGlow(f, pixels, scale);
        glowSize_ = size;
    }
    if (dialSize_ != size || shade_.isNull() || shade_.devicePixelRatio() != scale) {
        makeDial(f, pixels, scale);
        platter_ = {};
        needleStep_ = -1;
        dialSize_ = size;
    }

    // The glow, at this frame's pulse, lays down every pixel (over the picture beneath). The
    // pulse takes a dozen steps of 1/256 at rest, so most frames find it laid already.
    const auto factor = std::uint32_t(std::clamp(std::lround(WarpRenderer::glowAlpha(clock) * 256), 0L, 256L));
    const bool over = under && under->size() == pixels;
    const qint64 underKey = over ? under->cacheKey() : 0;
    const auto layGlow = [&](QImage& to) {
        for (int y = 0; y < pixels.height(); ++y) {
            glowRow(reinterpret_cast<const std::uint32_t*>(glow_.constScanLine(y)),
                    over ? reinterpret_cast<const std::uint32_t*>(under->constScanLine(y)) : nullptr,
                    reinterpret_cast<std::uint32_t*>(to.scanLine(y)), pixels.width(), factor);
        }
    };
    const bool laid = base_.size() == pixels && factor == baseFactor_ && underKey == baseUnder_ && glowKey_ == baseGlow_;
    const bool underMoves = underKey != lastUnder_;
    lastUnder_ = underKey;
    if (!laid && underMoves) {
        // The picture beneath moved since the last frame and will likely move again before
        // this one could be reused: lay it straight into the frame rather than keep a copy.
        layGlow(layer);
        baseGlow_ = -1;
    } else {
        if (!laid) {
            if (base_.size() != pixels) base_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            layGlow(base_);
            baseFactor_ = factor;
            baseUnder_ = underKey;
            baseGlow_ = glowKey_;
        }
        for (int y = 0; y < pixels.height(); ++y)
            std::memcpy(layer.scanLine(y), base_.constScanLine(y), std::size_t(pixels.width()) * 4);
    }
    addTunnel(layer, f, clock, scale);
    WarpRenderer::forEachTrail(f, clock, [&](const WarpRenderer::Trail& trail) {
        light::addSegments(layer, trail.tail * scale, trail.head * scale,
                           {trail.width * 3.8 * scale, trail.colour, trail.alpha * 0.16, trail.alpha * 0.16},
                           {trail.width * scale, trail.colour, 0, trail.alpha});
    });

    // The dial's pictures are laid by hand: Qt hands a large picture's rows to its thread pool,
    // which costs more than the work here.
    const double gaugeOpacity = 1 - clock.platter;
    const auto gaugeFactor = std::uint32_t(std::clamp(std::lround(gaugeOpacity * 256), 0L, 256L));
    if (gaugeFactor >= 256) {
        layOver(layer, dial_, dialArea_.topLeft(), 256);
    } else {
        layOver(layer, shade_, dialArea_.topLeft(), 256);
        if (clock.platter < 0.98) layOver(layer, scale_, dialArea_.topLeft(), gaugeFactor);
    }
    if (clock.platter < 0.98) {
        for (const WarpRenderer::Mark& mark : WarpRenderer::marks(f, clock)) {
            light::addSegments(layer, mark.from * scale, mark.to * scale,
                               {9 * scale, mark.colour, 0.35 * gaugeOpacity, 0.35 * gaugeOpacity},
                               {2.6 * scale, mark.colour, gaugeOpacity, gaugeOpacity});
        }
    }
    // A platter that shows the erase's progress is a picture of that progress alone (its head,
    // sweep and arm stand where the last sector is written), made again when the progress moves.
    const bool platter = clock.platter > 0.02;
    const bool cached = platter && !clock.isIndeterminate;
    if (cached) {
        const double filled = clock.progress * WarpClock::sectorCount;
        if (platter_.isNull() || platter_.size() != dialArea_.size() || std::abs(filled - platterFilled_) > 0.002) {
            platter_ = picture(dialArea_.size(), scale);
            QPainter p(&platter_);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(-QPointF(dialArea_.topLeft()) / scale);
            WarpRenderer::drawPlatter(p, f, clock, reducedMotion);
            platterFilled_ = filled;
        }
        layOver(layer, platter_, dialArea_.topLeft(),
                std::uint32_t(std::clamp(std::lround(clock.platter * 256), 0L, 256L)));
    }
    // The needle, a turning platter and the shock are drawn only while a test or erase runs or
    // ends.
    if (clock.platter < 0.98 && clock.needle > 0.004) {
        const long step = std::lround(std::min(clock.needle, 1.0) * needleSteps);
        if (step != needleStep_ || !near(needleTint_, f.tint) || needleSize_ != size ||
            needle_.devicePixelRatio() != scale || needleArea_.isEmpty()) {
            makeNeedle(f, step, pixels, scale);
            needleSize_ = size;
        }
        layNeedle(layer, gaugeFactor);
    }
    const bool shock = clock.shockStart && clock.time - *clock.shockStart >= 0 && clock.time - *clock.shockStart < 1.6;
    if (!(platter && !cached) && !shock) return;
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    if (platter && !cached) {
        p.save();
        p.setOpacity(clock.platter);
        WarpRenderer::drawPlatter(p, f, clock, reducedMotion);
        p.restore();
    }
    WarpRenderer::drawShock(p, f, clock);
}

} // namespace vuzavo
