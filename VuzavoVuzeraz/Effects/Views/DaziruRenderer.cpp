#include "VuzavoVuzeraz/Effects/Views/DaziruRenderer.h"

#include "VuzavoVuzeraz/Effects/DaziruClock.h"
#include "VuzavoVuzeraz/Effects/Views/CapsuleLayer.h"
#include "VuzavoVuzeraz/Effects/Views/WideRows.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <list>
#include <numbers>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(DAZIRU_WIDE_ROWS)
#include <immintrin.h>
#endif

namespace vuzavo {

namespace {

constexpr double pi = std::numbers::pi;
__extension__ typedef unsigned __int128 Wide;

using paint::colour;

// Qt's conical gradients turn counter-clockwise from an angle in degrees; the swirl's angles are
// radians that turn clockwise on screen (y down).
QConicalGradient conic(QPointF centre, double startRadians, std::initializer_list<QColor> colours) {
    QConicalGradient gradient(centre, -startRadians * 180 / pi);
    int count = int(colours.size());
    int index = 0;
    for (const QColor& c : colours) {
        // Reversed positions make the sequence run clockwise.
        gradient.setColorAt(1.0 - double(index) / (count - 1), c);
        ++index;
    }
    return gradient;
}

QPointF polar(QPointF centre, double radius, double angle) {
    return {centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle)};
}

// A picture that is drawn again only when its inputs change visibly.
struct CachedPicture {
    QImage image;
    QPointF origin; // where the image's top left lies on the canvas
    std::array<int, 3> key{-1, -1, -1};
};

// One particle's stroke in a frame: from its tail to its head (layer pixels), the widths of its
// glow and core (pixels), its strength and colour.
struct Spark {
    QPointF tail, head;
    double glow, core, alpha;
    const RGB* rgb;
};

// What one swirl size keeps between frames: the slow layers as pictures and the particle layer.
struct SwirlLayers {
    QSizeF size;
    CachedPicture halo;  // by energy
    CachedPicture bloom; // by its radius and strength
    CachedPicture eye;   // the eye's fill; fixed
    CachedPicture marks; // ticks and inner ring; fixed
    CachedPicture arc;   // the progress arc, by its length
    CapsuleLayer rings;
    CapsuleLayer particles;
    CapsuleLayer glow; // the eye's glow ring and rim
    CapsuleLayer sweep;
    CapsuleLayer voice; // the voice spokes
    CapsuleLayer shock; // the shock wave's flash and rings
    std::vector<Spark> sparks; // the particles' strokes of a frame, kept for the next one's
};

// Where the swirl's own layers lie: in device pixels when the painter only moves and scales (so
// they are drawn without resampling), else in the canvas's own points.
struct LayerFrame {
    QRect pixels;    // the layers' area on the device (direct) or canvas
    QTransform map;  // canvas points to layer pixels
    double unit = 1; // layer pixels per point
    bool direct = false;
    bool valid = false;

    LayerFrame(const QPainter& painter, QPointF c, double reach) {
        QTransform toDevice = painter.combinedTransform();
        double scale = std::sqrt(std::abs(toDevice.determinant()));
        if (!(scale > 0)) return;
        direct = toDevice.type() <= QTransform::TxScale;
        QRectF area(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach);
        pixels = (direct ? toDevice.mapRect(area) : area).toAlignedRect();
        unit = direct ? scale : 1;
        map = (direct ? toDevice : QTransform()) * QTransform::fromTranslate(-pixels.left(), -pixels.top());
        valid = !pixels.isEmpty();
    }

    bool compositeIntoImage(QPainter& painter, const CapsuleLayer& layer, QPainter::CompositionMode mode,
                            double opacity) const;

    // Starts a layer: straight onto the painter's picture where that is a plain premultiplied
    // picture drawn at full opacity, else on the layer's own picture (laid on by composite).
    void beginLayer(QPainter& painter, CapsuleLayer& layer) const {
        if (direct && painter.device()->devType() == QInternal::Image && !painter.hasClipping() &&
            painter.opacity() >= 1) {
            auto* target = static_cast<QImage*>(painter.device());
            if (target->format() == QImage::Format_ARGB32_Premultiplied && target->devicePixelRatio() == 1) {
                layer.beginOn(*target, pixels);
                return;
            }
        }
        layer.begin(pixels.size());
    }

    // Draws what the layer holds onto the painter.
    void composite(QPainter& painter, const CapsuleLayer& layer, QPainter::CompositionMode mode,
                   double opacity = 1) const {
        if (layer.used().isEmpty() || layer.isOnTarget()) return;
        if (compositeIntoImage(painter, layer, mode, opacity)) return;
        painter.save();
        painter.setCompositionMode(mode);
        painter.setOpacity(painter.opacity() * opacity);
        // The layer is in device pixels: the painter's own scale for a picture of another pixel
        // ratio is undone too, or the layer lands twice as large and far at 2x.
        if (direct) {
            const double ratio = painter.device()->devicePixelRatio();
            painter.setTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
        }
        painter.drawImage(pixels.topLeft() + layer.used().topLeft(), layer.image(), layer.used());
        painter.restore();
    }
};

// Each channel of x times a / 255, rounded as the painter rounds.
std::uint32_t byteTimes(std::uint32_t x, std::uint32_t a) {
    std::uint32_t rb = (x & 0xff00ff) * a;
    std::uint32_t ag = ((x >> 8) & 0xff00ff) * a;
    rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return rb | ag;
}

#if defined(DAZIRU_WIDE_ROWS)
// Each 16-bit channel x times a / 255, rounded as the painter rounds.
__attribute__((target("avx2"))) inline __m256i timesWide(__m256i x, __m256i a) {
    __m256i product = _mm256_mullo_epi16(x, a);
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(product, _mm256_srli_epi16(product, 8)), _mm256_set1_epi16(0x80)), 8);
}

// The four-pixel loop of layOverFaded eight pixels at a time where the processor has AVX2 (each
// 128-bit half does what that loop does). Returns how many pixels it did, a multiple of eight.
__attribute__((target("avx2"))) int layOverFadedWide(std::uint32_t* out, const std::uint32_t* in, int count,
                                                     std::uint32_t alpha) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(0xff);
    const __m256i fade = _mm256_set1_epi16(short(alpha));
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(s, zero)) == -1) continue;
        __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + x));
        __m256i sLow = _mm256_unpacklo_epi8(s, zero);
        __m256i sHigh = _mm256_unpackhi_epi8(s, zero);
        __m256i low = timesWide(sLow, fade);
        __m256i high = timesWide(sHigh, fade);
        __m256i dLow = _mm256_unpacklo_epi8(d, zero);
        __m256i dHigh = _mm256_unpackhi_epi8(d, zero);
        // Each pixel's alpha (the highest of its four 16-bit channels) in all four.
        __m256i keepLow = _mm256_sub_epi16(full, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(low, 0xff), 0xff));
        __m256i keepHigh = _mm256_sub_epi16(full, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(high, 0xff), 0xff));
        dLow = timesWide(dLow, keepLow);
        dHigh = timesWide(dHigh, keepHigh);
        __m256i result = _mm256_packus_epi16(_mm256_add_epi16(low, dLow), _mm256_add_epi16(high, dHigh));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), result);
    }
    return x;
}
#endif

// Lays `count` premultiplied pixels, faded to alpha / 255, over `out` as the painter does at an
// opacity (the source times the opacity first, then source over).
void layOverFaded(std::uint32_t* out, const std::uint32_t* in, int count, std::uint32_t alpha) {
    int x = 0;
#if defined(DAZIRU_WIDE_ROWS)
    if (count >= 8 && hasWideRows()) x = layOverFadedWide(out, in, count, alpha);
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i full = _mm_set1_epi16(0xff);
    const __m128i fade = _mm_set1_epi16(short(alpha));
    // x × a / 255 per 16-bit channel, rounded like byteTimes.
    auto times = [&](__m128i channels, __m128i a) {
        __m128i product = _mm_mullo_epi16(channels, a);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(product, _mm_srli_epi16(product, 8)), half), 8);
    };
    // Each pixel's alpha (the highest of its four 16-bit channels) in all four.
    auto alphas = [](__m128i channels) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(channels, 0xff), 0xff); };
    for (; x + 4 <= count; x += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xffff) continue;
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
        __m128i low = times(_mm_unpacklo_epi8(s, zero), fade);
        __m128i high = times(_mm_unpackhi_epi8(s, zero), fade);
        __m128i dLow = times(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, alphas(low)));
        __m128i dHigh = times(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, alphas(high)));
        __m128i result = _mm_packus_epi16(_mm_add_epi16(low, dLow), _mm_add_epi16(high, dHigh));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), result);
    }
#endif
    for (; x < count; ++x) {
        if (in[x] == 0) continue;
        std::uint32_t s = byteTimes(in[x], alpha);
        out[x] = s + byteTimes(out[x], 255 - (s >> 24));
    }
}

// Adds `count` premultiplied pixels onto `out`, each channel stopping at 255.
void addOnto(std::uint32_t* out, const std::uint32_t* in, int count) {
    int x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= count; x += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, _mm_setzero_si128())) == 0xffff) continue;
        auto* at = reinterpret_cast<__m128i*>(out + x);
        _mm_storeu_si128(at, _mm_adds_epu8(_mm_loadu_si128(at), s));
    }
#endif
    for (; x < count; ++x) {
        std::uint32_t s = in[x];
        std::uint32_t d = out[x];
        std::uint32_t result = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            result |= std::uint32_t(std::min(255u, ((s >> shift) & 0xff) + ((d >> shift) & 0xff))) << shift;
        }
        out[x] = result;
    }
}

// Onto a picture the layer is added or laid by hand, over only the spans drawn on: Qt takes its
// generic, threaded path for an added image or one laid at an opacity. Returns false where the
// painter draws on something else.
bool LayerFrame::compositeIntoImage(QPainter& painter, const CapsuleLayer& layer, QPainter::CompositionMode mode,
                                    double opacity) const {
    if (!direct || painter.device()->devType() != QInternal::Image || painter.hasClipping()) return false;
    auto* target = static_cast<QImage*>(painter.device());
    if (target->format() != QImage::Format_ARGB32_Premultiplied || target->devicePixelRatio() != 1) return false;
    if (mode != QPainter::CompositionMode_Plus && mode != QPainter::CompositionMode_SourceOver) return false;
    // The painter's opacity in 256ths (truncated, as it does), and as the 255ths it fades a
    // laid-over source by.
    int strength = int(std::clamp(painter.opacity() * opacity, 0.0, 1.0) * 256);
    if (mode == QPainter::CompositionMode_Plus && strength < 256) return false;
    std::uint32_t fade = std::uint32_t(strength * 255) >> 8;
    // The painter is drawing on this picture; its bits are reached without detaching it.
    auto* bits = const_cast<uchar*>(target->constBits());
    qsizetype stride = target->bytesPerLine();
    QRect bounds = target->rect();
    const uchar* layerBits = layer.image().constBits();
    qsizetype layerStride = layer.image().bytesPerLine();
    layer.forEachTouchedSpan([&](int y, int from, int to) {
        int ty = y + pixels.top();
        int tx0 = std::max(from + pixels.left(), bounds.left());
        int tx1 = std::min(to + pixels.left(), bounds.right());
        if (ty < bounds.top() || ty > bounds.bottom() || tx0 > tx1) return;
        auto* out = reinterpret_cast<std::uint32_t*>(bits + ty * stride) + tx0;
        const auto* in = reinterpret_cast<const std::uint32_t*>(layerBits + y * layerStride) + tx0 - pixels.left();
        if (mode == QPainter::CompositionMode_Plus) {
            addOnto(out, in, tx1 - tx0 + 1);
        } else {
            layOverFaded(out, in, tx1 - tx0 + 1, fade);
        }
    });
    return true;
}

// A gradient's stops as premultiplied channels (0...1) and alpha, taken from the colours once.
template <std::size_t N>
using ConicStops = std::array<std::array<float, 4>, N>;

template <std::size_t N>
ConicStops<N> conicStops(const std::array<QColor, N>& colours) {
    ConicStops<N> stops;
    for (std::size_t i = 0; i < N; ++i) {
        const QColor& c = colours[i];
        stops[i] = {c.redF() * c.alphaF(), c.greenF() * c.alphaF(), c.blueF() * c.alphaF(), c.alphaF()};
    }
    return stops;
}

// The premultiplied colour (0...255) of an evenly spaced conic gradient at `fraction` (0...1,
// clockwise from its start).
template <std::size_t N>
std::array<float, 4> conicColour(const ConicStops<N>& stops, double fraction) {
    fraction -= std::floor(fraction);
    double at = fraction * double(N - 1);
    std::size_t i = std::min<std::size_t>(std::size_t(at), N - 2);
    double f = at - double(i);
    const auto& a = stops[i];
    const auto& b = stops[i + 1];
    auto channel = [&](std::size_t k) { return float((a[k] * (1 - f) + b[k] * f) * 255); };
    return {channel(0), channel(1), channel(2), channel(3)};
}

// The layers of the few swirl sizes on screen (the stage, a small swirl, the About emblem).
std::list<SwirlLayers>& layerCache() {
    static std::list<SwirlLayers> cache;
    return cache;
}

SwirlLayers& layersFor(QSizeF size) {
    std::list<SwirlLayers>& cache = layerCache();
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->size == size) {
            cache.splice(cache.begin(), cache, it);
            return cache.front();
        }
    }
    cache.emplace_front();
    cache.front().size = size;
    if (cache.size() > 4) cache.pop_back();
    return cache.front();
}

// Draws `paint` into a picture covering `area` of the canvas when `key` differs from the last one,
// then draws the picture. Pictures are made at the painter's scale, so they stay sharp.
template <typename Paint>
void drawCached(QPainter& painter, CachedPicture& picture, QRectF area, std::array<int, 3> key, Paint&& paint) {
    double scale = std::sqrt(std::abs(painter.combinedTransform().determinant()));
    if (!(scale > 0) || area.isEmpty()) return;
    int scaleKey = int(std::lround(scale * 64));
    if (picture.key != key || picture.image.isNull() ||
        int(std::lround(picture.image.devicePixelRatio() * 64)) != scaleKey) {
        QSize pixels = (area.size() * scale).toSize() + QSize(2, 2);
        picture.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        picture.image.fill(Qt::transparent);
        picture.origin = area.topLeft();
        // Painted at the scale by hand: painters do not follow ratios below 1.
        QPainter p(&picture.image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(-area.topLeft());
        paint(p);
        p.end();
        picture.image.setDevicePixelRatio(scale);
        picture.key = key;
    }
    QPointF at = painter.combinedTransform().map(picture.origin);
    QPointF snapped(std::round(at.x()), std::round(at.y()));
    DaziruRenderer::drawPicture(painter, picture.origin + (snapped - at) / scale, picture.image);
}

// A radial gradient's premultiplied colours along its radius, interpolated between the stops,
// padded below the first stop.
constexpr int radialSteps = 1024;
using RadialTable = std::array<QRgb, radialSteps + 1>;

RadialTable radialTable(const QGradientStops& stops) {
    struct Stop {
        double at, r, g, b, a;
    };
    std::vector<Stop> premultiplied;
    premultiplied.reserve(std::size_t(stops.size()));
    for (const QGradientStop& s : stops) {
        const double a = s.second.alphaF();
        premultiplied.push_back({s.first, s.second.redF() * a, s.second.greenF() * a, s.second.blueF() * a, a});
    }
    RadialTable table{};
    std::size_t after = 0; // the first stop at or beyond t
    for (int i = 0; i <= radialSteps; ++i) {
        const double t = double(i) / radialSteps;
        while (after < premultiplied.size() && premultiplied[after].at < t) ++after;
        const Stop& from = premultiplied[after == 0 ? 0 : after - 1];
        const Stop& to = premultiplied[std::min(after, premultiplied.size() - 1)];
        double f = 0;
        if (after != 0 && after != premultiplied.size() && to.at > from.at) f = (t - from.at) / (to.at - from.at);
        auto mix = [f](double a, double b) { return a + (b - a) * f; };
        table[std::size_t(i)] = qRgba(int(mix(from.r, to.r) * 255 + 0.5), int(mix(from.g, to.g) * 255 + 0.5),
                                      int(mix(from.b, to.b) * 255 + 0.5), int(mix(from.a, to.a) * 255 + 0.5));
    }
    return table;
}

// Works out the disc of `reach` pixels about `centre` (pixels) within `bounds` row by row: calls
// row(y, left, colours, count) with the colours from `left` on, clear outside the disc. The table's
// index is the distance in steps of the radius: its square is worked out per pixel and its root
// four pixels at a time, in single precision.
template <typename Row>
void radialRows(QPointF centre, double reach, QRect bounds, const RadialTable& table, Row&& row) {
    if (!(reach > 0) || bounds.isEmpty()) return;
    const float toSteps = float(double(radialSteps) * radialSteps / (reach * reach));
    const int top = std::max(bounds.top(), int(std::floor(centre.y() - reach)));
    const int bottom = std::min(bounds.bottom(), int(std::ceil(centre.y() + reach)));
    std::vector<QRgb> colours(std::size_t(bounds.width()) + 4);
    for (int y = top; y <= bottom; ++y) {
        const double dy = y + 0.5 - centre.y();
        const double half = std::sqrt(std::max(0.0, reach * reach - dy * dy));
        const int left = std::max(bounds.left(), int(std::floor(centre.x() - half)));
        const int right = std::min(bounds.right(), int(std::ceil(centre.x() + half)));
        if (left > right) continue;
        const float dy2 = float(dy * dy);
        const float first = float(left + 0.5 - centre.x());
        const int count = right - left + 1;
        int x = 0;
#if defined(__SSE2__)
        const __m128 across = _mm_setr_ps(first, first + 1, first + 2, first + 3);
        for (; x + 4 <= count; x += 4) {
            const __m128 dx = _mm_add_ps(across, _mm_set1_ps(float(x)));
            const __m128 q = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_set1_ps(dy2)), _mm_set1_ps(toSteps));
            alignas(16) std::int32_t index[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_cvttps_epi32(_mm_sqrt_ps(q)));
            for (int k = 0; k < 4; ++k)
                colours[std::size_t(x + k)] = index[k] < radialSteps ? table[std::size_t(index[k])] : 0;
        }
#endif
        for (; x < count; ++x) {
            const float dx = first + float(x);
            const int index = int(std::sqrt((dx * dx + dy2) * toSteps));
            colours[std::size_t(x)] = index < radialSteps ? table[std::size_t(index)] : 0;
        }
        row(y, left, colours.data(), count);
    }
}

// Fills the disc of `radius` about c (the painter's coordinates) on its picture with a radial
// gradient padded below its first stop and clear from its last, worked out per pixel here: Qt
// spreads a gradient fill this large over its thread pool, whose hand-offs cost more than the fill
// (the swirl's halo and bloom are made again a few times a second). The picture is clear before.
void fillRadial(QPainter& painter, QPointF c, double radius, const QGradientStops& stops) {
    auto* image = dynamic_cast<QImage*>(painter.device());
    const QTransform toPixels = painter.transform();
    if (!image || image->format() != QImage::Format_ARGB32_Premultiplied || toPixels.type() > QTransform::TxScale ||
        stops.empty()) {
        QRadialGradient gradient(c, radius);
        gradient.setStops(stops);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(c, radius, radius);
        return;
    }
    radialRows(toPixels.map(c), radius * toPixels.m11(), image->rect(), radialTable(stops),
               [&](int y, int left, const QRgb* colours, int count) {
                   std::memcpy(reinterpret_cast<QRgb*>(image->scanLine(y)) + left, colours, std::size_t(count) * 4);
               });
}

// The picture the painter writes into when pixels can be laid over it by hand as the painter would
// lay them: a plain premultiplied or opaque picture of ratio 1, unclipped, at full opacity, source
// over, only moved and evenly scaled; else null.
QImage* plainTarget(const QPainter& painter) {
    const QTransform toDevice = painter.combinedTransform();
    if (painter.device()->devType() != QInternal::Image || painter.hasClipping() || painter.opacity() < 1 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || toDevice.type() > QTransform::TxScale ||
        toDevice.m11() != toDevice.m22())
        return nullptr;
    auto* target = static_cast<QImage*>(painter.device());
    if ((target->format() != QImage::Format_ARGB32_Premultiplied && target->format() != QImage::Format_RGB32) ||
        target->devicePixelRatio() != 1)
        return nullptr;
    return target;
}

// Lays a radial gradient straight over the painter's picture, on the very pixels and with the very
// sums drawCached's picture of `area` would give there; false where the painter draws on anything
// else. For a caller that keeps what it draws: a picture kept here as well would only be made,
// cleared and laid over again.
bool layRadialOver(QPainter& painter, QRectF area, QPointF c, double radius, const QGradientStops& stops) {
    const QTransform toDevice = painter.combinedTransform();
    const double scale = std::sqrt(std::abs(toDevice.determinant()));
    QImage* target = plainTarget(painter);
    if (!target || !(scale > 0) || area.isEmpty() || stops.empty() || std::abs(toDevice.m11() - scale) >= 1e-9)
        return false;
    // Where drawCached lays its picture: its corner snapped to a whole pixel.
    const QPointF at = toDevice.map(area.topLeft());
    const QPoint corner(int(std::lround(at.x())), int(std::lround(at.y())));
    const QSize pixels = (area.size() * scale).toSize() + QSize(2, 2);
    // The painter is drawing on this picture; its bits are reached without detaching it.
    auto* bits = const_cast<uchar*>(target->constBits());
    const qsizetype stride = target->bytesPerLine();
    const QRect onTarget = QRect(corner, pixels).intersected(target->rect());
    radialRows((c - area.topLeft()) * scale, radius * scale, onTarget.translated(-corner), radialTable(stops),
               [&](int y, int left, const QRgb* colours, int count) {
                   auto* out = reinterpret_cast<std::uint32_t*>(bits + (y + corner.y()) * stride) + left + corner.x();
                   DaziruRenderer::layOver(out, colours, count);
               });
    return true;
}

// The five dashed rings, each dash cut into short pieces that take their colour from the ring's
// conic gradient where they lie; drawn into a layer (Qt's dashed gradient strokes cost several
// times as much, on threads of their own).
void drawRings(QPainter& painter, QPointF c, double radius, const DaziruClock& clock, SwirlLayers& layers,
               const LayerFrame& frame) {
    struct Ring {
        double radius, width, on, off;
    };
    static constexpr std::array<Ring, 5> rings{
        {{0.47, 1.4, 2, 9}, {0.60, 1.0, 22, 14}, {0.73, 1.6, 1, 6}, {0.87, 0.9, 46, 20}, {1.00, 1.2, 3, 15}}};
    static const auto gradient = conicStops(std::array<QColor, 7>{
        colour(Theme::cyan), colour(Theme::cyan, 0.04), colour(Theme::violet), colour(Theme::violet, 0.04),
        colour(Theme::magenta), colour(Theme::magenta, 0.04), colour(Theme::cyan)});
    CapsuleLayer& layer = layers.rings;
    layer.begin(frame.pixels.size());
    for (int i = 0; i < 5; ++i) {
        const Ring& ring = rings[i];
        double r = ring.radius * radius;
        if (!(r > 0)) continue;
        double s = clock.phase * (0.2 + 0.05 * i) * (i % 2 ? -1 : 1);
        double start = 1.6 * s + i;
        double circumference = 2 * pi * r;
        double period = ring.on + ring.off;
        // The pattern is offset by −(s × r): a dash begins where (p − s × r) is a multiple of
        // the period, p being the arc length clockwise from 3 o'clock.
        double first = std::fmod(s * r, period);
        if (first > 0) first -= period;
        for (double begin = first; begin < circumference; begin += period) {
            double from = std::max(begin, 0.0);
            double to = std::min(begin + ring.on, circumference);
            if (to <= from) continue;
            int pieces = std::max(1, int(std::ceil((to - from) / 3)));
            // Each piece starts where the last one ended: its end point is worked out once.
            double a0 = from / r;
            QPointF p0 = frame.map.map(polar(c, r, a0));
            for (int k = 0; k < pieces; ++k) {
                double a1 = (from + (to - from) * (k + 1) / pieces) / r;
                QPointF p1 = frame.map.map(polar(c, r, a1));
                auto rgba = conicColour(gradient, ((a0 + a1) / 2 - start) / (2 * pi));
                float alpha = rgba[3] / 255;
                if (alpha > 0.001f) {
                    RGB rgb{rgba[0] / 255 / alpha, rgba[1] / 255 / alpha, rgba[2] / 255 / alpha};
                    layer.add(p0, p1, ring.width * frame.unit, rgb, alpha, CapsuleLayer::Blend::lighten);
                }
                a0 = a1;
                p0 = p1;
            }
        }
    }
    frame.composite(painter, layer, QPainter::CompositionMode_SourceOver, 0.34 + 0.22 * clock.energy);
}

// The radar sweep: a conic wedge over the ring between the eye and the rim, clear for most of the
// turn; worked out per pixel (Qt fills a conic gradient on threads, with an arc tangent per pixel).
void drawSweep(QPainter& painter, QPointF c, double radius, double eye, const DaziruClock& clock, SwirlLayers& layers,
               const LayerFrame& frame) {
    // Stops clockwise from the start angle: clear to 0.72, cyan at 0.992, white at 0.998, clear at 1.
    const QColor cyan = colour(Theme::cyan, 0.13 * clock.sweep);
    const QColor white = paint::white(0.16 * clock.sweep);
    // Fine enough that the bright edge, 0.8 % of the turn, takes some thirty steps.
    std::vector<std::array<float, 4>> table(4096);
    auto premultiplied = [](const QColor& q, double f) {
        float a = float(q.alphaF() * f);
        return std::array<float, 4>{float(q.redF()) * a * 255, float(q.greenF()) * a * 255, float(q.blueF()) * a * 255,
                                    a * 255};
    };
    for (std::size_t i = 0; i < table.size(); ++i) {
        double f = (double(i) + 0.5) / double(table.size());
        if (f < 0.72) continue;
        if (f < 0.992) {
            table[i] = premultiplied(cyan, (f - 0.72) / (0.992 - 0.72));
        } else if (f < 0.998) {
            double t = (f - 0.992) / 0.006;
            auto a = premultiplied(cyan, 1 - t);
            auto b = premultiplied(white, t);
            table[i] = {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]};
        } else {
            table[i] = premultiplied(white, (1 - f) / 0.002);
        }
    }
    double start = 1.5 * clock.time;
    CapsuleLayer& layer = layers.sweep;
    frame.beginLayer(painter, layer);
    double unit = frame.unit;
    double middle = (radius + eye) / 2 * unit;
    double half = (radius - eye) / 2 * unit;
    // The wedge turns over a ring that stays put: its pixels' offsets and angles are kept.
    layer.addSteadyRing(frame.map.map(c), middle, half + 1, {{half}, 1, 1}, table, start, true);
    frame.composite(painter, layer, QPainter::CompositionMode_SourceOver);
}

// The particles are short, round-capped segments added onto each other: drawn with our own
// coverage loop into a layer, since QPainter strokes each one as a path (several times slower).
void drawParticles(QPainter& painter, QPointF c, double radius, const DaziruClock& clock, SwirlLayers& layers,
                   const LayerFrame& frame) {
    const auto& table = DaziruRenderer::particles();
    const auto& colours = DaziruRenderer::palette();
    CapsuleLayer& layer = layers.particles;
    frame.beginLayer(painter, layer);
    double trail = 0.07 + 0.05 * clock.speed;
    std::vector<Spark>& sparks = layers.sparks;
    sparks.clear();
    for (const DaziruParticle& p : table) {
        double v = (clock.density - p.rank) / 0.08;
        if (v <= 0) continue;
        v = std::min(v, 1.0);
        double u = clock.phase * 0.11 * p.rate + p.offset;
        u -= std::floor(u);
        double u2 = std::max(u - 0.11 * trail * p.rate, 0.0);
        double alpha = p.brightness * v * std::min(u / 0.1, 1.0) * std::min((1 - u) / 0.1, 1.0);
        if (alpha < 0.02) continue;
        double h = 0.36 + (0.7 + p.lane) * std::pow(1 - u, 1.35);
        double a1 = 0.35 * clock.phase + p.angle + 6.2 * std::pow(u, 1.4);
        double t = 0.36 + (0.7 + p.lane) * std::pow(1 - u2, 1.35);
        double a2 = 0.35 * (clock.phase - trail) + p.angle + 6.2 * std::pow(u2, 1.4);
        QPointF head = frame.map.map(polar(c, radius * h, a1));
        QPointF tail = frame.map.map(polar(c, radius * t, a2));
        int index = std::clamp(int((h - 0.36) / 0.64 * 40), 0, 40);
        const RGB& rgb = colours[index];
        sparks.push_back({tail, head, 3.6 * p.width * frame.unit, p.width * frame.unit, alpha, &rgb});
    }
    // The strokes land all over the swirl's picture: the pixels of the strokes a few ahead are
    // asked for while one is drawn.
    constexpr std::size_t ahead = 3;
    for (std::size_t i = 0; i < std::min(ahead, sparks.size()); ++i) {
        layer.prefetch(sparks[i].tail, sparks[i].head, sparks[i].glow);
    }
    for (std::size_t i = 0; i < sparks.size(); ++i) {
        if (i + ahead < sparks.size()) {
            const Spark& next = sparks[i + ahead];
            layer.prefetch(next.tail, next.head, next.glow);
        }
        const Spark& s = sparks[i];
        const RGB& rgb = *s.rgb;
        RGB light{rgb.r + (1 - rgb.r) * 0.25, rgb.g + (1 - rgb.g) * 0.25, rgb.b + (1 - rgb.b) * 0.25};
        layer.addGlowing(s.tail, s.head, s.glow, rgb, 0.13 * s.alpha, s.core, light, s.alpha);
    }
    frame.composite(painter, layer, QPainter::CompositionMode_Plus);
}

void drawEye(QPainter& painter, QPointF c, double eye, double pulse, const DaziruClock& clock, SwirlLayers& layers) {
    QRectF box(c.x() - eye - 1, c.y() - eye - 1, 2 * eye + 2, 2 * eye + 2);
    drawCached(painter, layers.eye, box, {0, 0, 0}, [&](QPainter& p) {
        QRadialGradient fill(c, std::max(eye, 0.001));
        fill.setColorAt(0, colour(Theme::night, 0.96));
        fill.setColorAt(0.5, colour(Theme::night, 0.9));
        fill.setColorAt(1, colour({0.07, 0.04, 0.16}, 0.92));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(c, eye, eye);
    });

    // The glow ring: three soft passes of a wide stroke stand in for a blurred layer, and the rim
    // over them; worked out per pixel into a layer (Qt's conic gradient strokes run on threads).
    double blur = 5 * pulse + 9;
    double width = 5 * clock.energy + 7;
    static const auto glowStops = conicStops(
        std::array<QColor, 4>{colour(Theme::cyan), colour(Theme::magenta), colour(Theme::violet), colour(Theme::cyan)});
    // The layer's frame is as wide as the widest glow, so the ring's pixels stay where they are
    // in it from frame to frame.
    LayerFrame glowFrame(painter, c, eye + (12 + 2 * 14) / 2 + 2);
    if (glowFrame.valid) {
        CapsuleLayer& layer = layers.glow;
        glowFrame.beginLayer(painter, layer);
        double unit = glowFrame.unit;
        std::array<double, 3> halves{(width + blur * 2.0) / 2 * unit, (width + blur * 1.2) / 2 * unit,
                                     (width + blur * 0.5) / 2 * unit};
        // Colours by angle, looked up rather than mixed per pixel.
        static const CapsuleLayer::RingColours colours = [] {
            CapsuleLayer::RingColours table;
            for (std::size_t i = 0; i < table.size(); ++i) {
                table[i] = conicColour(glowStops, double(i) / double(table.size()));
            }
            return table;
        }();
        QPointF centre = glowFrame.map.map(c);
        layer.addSteadyRing(centre, eye * unit, halves[0] + 1, {halves, 3, 0.22}, colours, 0.8 * clock.phase);
        glowFrame.composite(painter, layer, QPainter::CompositionMode_Plus);
        // The rim: white, 1.3 points wide, laid over the glow (a plain stroke, not added light).
        float rim = float(0.75 + 0.2 * pulse) * 255;
        CapsuleLayer::RingColours white;
        white.fill({rim, rim, rim, rim});
        double rimHalf = 0.65 * unit;
        glowFrame.beginLayer(painter, layer);
        layer.addSteadyRing(centre, eye * unit, rimHalf + 1, {{rimHalf}, 1, 1}, white, 0, true);
        glowFrame.composite(painter, layer, QPainter::CompositionMode_SourceOver);
    }

    // In a small eye the marks keep to its rim, clear of the readout in its middle.
    const double marks = DaziruRenderer::markScale(eye);
    drawCached(painter, layers.marks, box, {0, 0, 0}, [&](QPainter& p) {
        if (marks <= 0) return;
        QPainterPath minor;
        QPainterPath major;
        for (int k = 0; k < 72; ++k) {
            double angle = k * 2 * pi / 72;
            bool isMajor = k % 6 == 0;
            double length = isMajor ? 9 : 4;
            QPainterPath& path = isMajor ? major : minor;
            path.moveTo(polar(c, eye - 7 * marks, angle));
            path.lineTo(polar(c, eye - (7 + length) * marks, angle));
        }
        p.strokePath(minor, QPen(paint::white(0.14), 1));
        p.strokePath(major, QPen(colour(Theme::cyan, 0.45), 1.2));
        if (eye - 22 * marks > 0) {
            p.setPen(QPen(paint::white(0.06), 3));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c, eye - 22 * marks, eye - 22 * marks);
        }
    });

    double inner = eye - 22 * marks;
    if (inner > 0 && clock.progress > 0.004) {
        // In steps of a quarter of a degree: a settled arc is a copied picture.
        int steps = int(std::lround(std::min(clock.progress, 1.0) * 360 * 4));
        QRectF area(c.x() - inner - 3, c.y() - inner - 3, 2 * inner + 6, 2 * inner + 6);
        drawCached(painter, layers.arc, area, {steps, 0, 0}, [&](QPainter& p) {
            QConicalGradient arc = conic(
                c, -pi / 2, {colour(Theme::cyan), colour(Theme::violet), colour(Theme::magenta), colour(Theme::cyan)});
            QPen pen(QBrush(arc), 3, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            QRectF arcBox(c.x() - inner, c.y() - inner, 2 * inner, 2 * inner);
            // Qt's arcs run counter-clockwise from 3 o'clock in sixteenths of a degree.
            p.drawArc(arcBox, 90 * 16, -steps * 4);
        });
    }
}

// The voice spokes: 72 short glowing strokes round the eye, added like the particles.
void drawVoice(QPainter& painter, QPointF c, double eye, const DaziruClock& clock, SwirlLayers& layers) {
    double a = std::min(4 * clock.voice, 1.0);
    LayerFrame frame(painter, c, eye + 6 + 22 + 4);
    if (!frame.valid) return;
    CapsuleLayer& layer = layers.voice;
    frame.beginLayer(painter, layer);
    for (int k = 0; k < 72; ++k) {
        double angle = k * 2 * pi / 72;
        double length =
            clock.voice * 20 * (0.3 + 0.7 * std::abs(std::sin(2.399 * k + 8 * clock.time + 2 * std::sin(0.7 * k)))) + 2;
        layer.addGlowing(frame.map.map(polar(c, eye + 6, angle)), frame.map.map(polar(c, eye + 6 + length, angle)),
                         5 * frame.unit, Theme::cyan, 0.35 * a, 1.8 * frame.unit, Theme::white, 0.9 * a);
    }
    frame.composite(painter, layer, QPainter::CompositionMode_Plus);
}

// The shock wave: a flash in the eye and three rings running out, added onto the swirl.
void drawShock(QPainter& painter, QPointF c, double radius, double eye, double age, SwirlLayers& layers) {
    double k = 1 - age / 1.5;
    double p = 1 - k * k * k;
    double f = std::pow(k, 1.6);
    double outermost = eye + (1.35 * radius - eye) * p + (16 * k + 4) / 2 + 2;
    LayerFrame frame(painter, c, std::max(outermost, 1.6 * eye + 2));
    if (!frame.valid) return;
    CapsuleLayer& layer = layers.shock;
    frame.beginLayer(painter, layer);
    double unit = frame.unit;
    QPointF centre = frame.map.map(c);
    auto flat = [](const RGB& rgb, double opacity) {
        float s = float(opacity * 255);
        return std::array<float, 4>{float(rgb.r) * s, float(rgb.g) * s, float(rgb.b) * s, s};
    };
    double g = 1 - age / 0.35;
    if (g > 0 && eye > 0) {
        // A radial gradient from white (0.55) through cyan (0.25) at half way to clear at 1.6 eye.
        double reach = 1.6 * eye * unit;
        auto white = flat(Theme::white, 0.55 * g);
        auto cyan = flat(Theme::cyan, 0.25 * g);
        layer.addRing(
            centre, 0, reach, [&](double d) { return std::max(0.0, 1 - 2 * d / reach); },
            [&](double) { return white; });
        layer.addRing(
            centre, 0, reach,
            [&](double d) {
                double t = d / reach;
                return t < 0.5 ? 2 * t : std::max(0.0, 2 - 2 * t);
            },
            [&](double) { return cyan; });
    }
    for (auto [delay, factor] : {std::pair{0.0, 1.0}, std::pair{0.12, 0.7}, std::pair{0.26, 0.4}}) {
        double q = p - delay;
        if (q <= 0) continue;
        double r = (eye + (1.35 * radius - eye) * q) * unit;
        for (auto [width, rgb, opacity] : {std::tuple{(16 * k + 4) * unit, Theme::cyan, 0.22 * f * factor},
                                           std::tuple{(2.2 * k + 0.5) * unit, Theme::white, 0.65 * f * factor}}) {
            double half = width / 2;
            auto colour = flat(rgb, opacity);
            layer.addRing(
                centre, r, half + 1, [&](double offset) { return std::clamp(half + 0.5 - std::abs(offset), 0.0, 1.0); },
                [&](double) { return colour; });
        }
    }
    frame.composite(painter, layer, QPainter::CompositionMode_Plus);
}

} // namespace

std::uint64_t SeededGenerator::next() {
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double SeededGenerator::halfOpen(double a, double b) {
    for (;;) {
        double x = double(next() & ((1ull << 53) - 1)) / double(1ull << 53);
        double value = a + (b - a) * x;
        if (value != b) return value;
    }
}

double SeededGenerator::closed(double a, double b) {
    // k uniform in 0...2^53 without bias: Lemire's multiply-and-reject.
    constexpr std::uint64_t range = (1ull << 53) + 1;
    constexpr std::uint64_t threshold = (0 - range) % range;
    std::uint64_t k = 0;
    for (;;) {
        Wide product = static_cast<Wide>(next()) * range;
        if (static_cast<std::uint64_t>(product) >= threshold) {
            k = static_cast<std::uint64_t>(product >> 64);
            break;
        }
    }
    if (k == (1ull << 53)) return b;
    return a + (b - a) * double(k) / double(1ull << 53);
}

const std::vector<DaziruParticle>& DaziruRenderer::particles() {
    static const std::vector<DaziruParticle> table = [] {
        SeededGenerator generator(0x5EEDCAFE);
        std::vector<DaziruParticle> result;
        result.reserve(750);
        for (int i = 0; i < 750; ++i) {
            DaziruParticle p;
            p.angle = generator.halfOpen(0, 2 * pi);
            p.offset = generator.halfOpen(0, 1);
            p.rate = generator.closed(0.7, 1.35);
            p.width = generator.closed(0.6, 1.7);
            p.brightness = generator.closed(0.35, 1.0);
            p.rank = generator.halfOpen(0, 1);
            p.lane = generator.closed(-0.035, 0.035);
            result.push_back(p);
        }
        return result;
    }();
    return table;
}

const std::array<RGB, 41>& DaziruRenderer::palette() {
    static const std::array<RGB, 41> table = [] {
        std::array<RGB, 41> result;
        for (int i = 0; i <= 40; ++i) result[i] = Theme::spectrumRGB(i / 40.0);
        return result;
    }();
    return table;
}

void DaziruRenderer::drawPicture(QPainter& painter, QPointF at, const QImage& picture) {
    QTransform toDevice = painter.combinedTransform();
    double scale = toDevice.m11();
    QPointF corner = toDevice.map(at);
    QPoint pixel(int(std::lround(corner.x())), int(std::lround(corner.y())));
    bool plain = std::abs(scale - picture.devicePixelRatio()) < 1e-9 && std::abs(corner.x() - pixel.x()) < 1e-3 &&
                 std::abs(corner.y() - pixel.y()) < 1e-3 && picture.format() == QImage::Format_ARGB32_Premultiplied;
    QImage* target = plain ? plainTarget(painter) : nullptr;
    if (!target) {
        // Laid on whole pixels without antialiasing, a picture is copied; otherwise Qt fills a
        // textured shape span by span.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.drawImage(at, picture);
        painter.restore();
        return;
    }
    // Laid over by hand: Qt hands an image of more than 96 rows to its thread pool in pieces,
    // and at 20 frames a second the hand-offs cost more than the blending.
    QRect onTarget = QRect(pixel, picture.size()).intersected(target->rect());
    // The painter is drawing on this picture; its bits are reached without detaching it.
    auto* bits = const_cast<uchar*>(target->constBits());
    qsizetype stride = target->bytesPerLine();
    for (int y = onTarget.top(); y <= onTarget.bottom(); ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(bits + y * stride) + onTarget.left();
        const auto* in =
            reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y - pixel.y())) + onTarget.left() - pixel.x();
        layOver(out, in, onTarget.width());
    }
}

void DaziruRenderer::layOver(std::uint32_t* out, const std::uint32_t* in, int count) { layOver(out, out, in, count); }

namespace {

#if defined(DAZIRU_WIDE_ROWS)
// Eight pixels at a time where the processor has AVX2, the same sums as the four-pixel loop below
// (each 128-bit half does what that loop does): the swirl is laid over its backdrop every frame.
// Returns how many pixels it did, a multiple of eight.
__attribute__((target("avx2"))) int layOverWide(std::uint32_t* out, const std::uint32_t* under,
                                                const std::uint32_t* in, int count) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i opaque = _mm256_set1_epi32(int(0xff000000u));
    const __m256i full = _mm256_set1_epi16(0xff);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
        __m256i alphas = _mm256_and_si256(s, opaque);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, zero)) == -1) {
            if (out != under)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(under + x)));
            continue;
        }
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, opaque)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), s);
            continue;
        }
        __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(under + x));
        __m256i a = _mm256_srli_epi32(s, 24);
        a = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
        __m256i inverseLow = _mm256_sub_epi16(full, _mm256_unpacklo_epi32(a, a));
        __m256i inverseHigh = _mm256_sub_epi16(full, _mm256_unpackhi_epi32(a, a));
        __m256i low = timesWide(_mm256_unpacklo_epi8(d, zero), inverseLow);
        __m256i high = timesWide(_mm256_unpackhi_epi8(d, zero), inverseHigh);
        __m256i result = _mm256_add_epi8(s, _mm256_packus_epi16(low, high));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), result);
    }
    return x;
}
#endif

} // namespace

void DaziruRenderer::layOver(std::uint32_t* out, const std::uint32_t* under, const std::uint32_t* in, int count) {
    int x = 0;
#if defined(DAZIRU_WIDE_ROWS)
    if (count >= 8 && hasWideRows()) x = layOverWide(out, under, in, count);
#endif
#if defined(__SSE2__)
    // Four pixels at a time, each channel times (255 − alpha) divided by 255 exactly as below.
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i full = _mm_set1_epi16(0xff);
    for (; x + 4 <= count; x += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        __m128i alphas = _mm_and_si128(s, opaque);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, zero)) == 0xffff) {
            if (out != under)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(under + x)));
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, opaque)) == 0xffff) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), s);
            continue;
        }
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(under + x));
        // 255 − alpha in every 16-bit channel of each pixel.
        __m128i a = _mm_srli_epi32(s, 24);
        a = _mm_or_si128(a, _mm_slli_epi32(a, 16));
        __m128i inverseLow = _mm_sub_epi16(full, _mm_unpacklo_epi32(a, a));
        __m128i inverseHigh = _mm_sub_epi16(full, _mm_unpackhi_epi32(a, a));
        auto scale = [&](__m128i channels, __m128i inverse) {
            __m128i product = _mm_mullo_epi16(channels, inverse);
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(product, _mm_srli_epi16(product, 8)), half), 8);
        };
        __m128i low = scale(_mm_unpacklo_epi8(d, zero), inverseLow);
        __m128i high = scale(_mm_unpackhi_epi8(d, zero), inverseHigh);
        __m128i result = _mm_add_epi8(s, _mm_packus_epi16(low, high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), result);
    }
#endif
    for (; x < count; ++x) {
        std::uint32_t s = in[x];
        std::uint32_t alpha = s >> 24;
        if (alpha == 0) {
            out[x] = under[x];
            continue;
        }
        if (alpha == 255) {
            out[x] = s;
            continue;
        }
        std::uint32_t d = under[x];
        std::uint32_t inverse = 255 - alpha;
        std::uint32_t rb = (d & 0xff00ff) * inverse;
        std::uint32_t ag = ((d >> 8) & 0xff00ff) * inverse;
        rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
        ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
        out[x] = s + (rb | ag);
    }
}

namespace {

// The slow layers' inputs, in the steps their pictures are made in.
struct SlowLayers {
    QPointF c;
    double radius, eye, pulse;
    double haloReach;
    int haloStep;
    // The bloom breathes in tenths of the pulse, in steps of two points of its radius and of a
    // level of its opacity: a soft edge that moves less is not seen, and a swirl at rest makes the
    // picture again a few times a second rather than every other frame, also while it breathes
    // fast and deep (after a scan). It is drawn from its steps alone, so equal steps give equal
    // pictures wherever and whenever they are made.
    double bloomPulse;
    int bloomStep;
    double bloom;
    int alphaStep;

    SlowLayers(QSizeF size, const DaziruClock& clock)
        : c(size.width() / 2, size.height() / 2), radius(std::min(size.width(), size.height()) / 2 * 0.93),
          eye(radius * 0.36), pulse(0.5 + 0.5 * std::sin(2.3 * clock.phase)), haloReach(1.05 * radius),
          haloStep(int(std::lround(clock.energy * 255 * 0.1))), bloomPulse(std::round(pulse * 10) / 10),
          bloomStep(int(std::lround(eye * DaziruRenderer::bloomScale(bloomPulse, clock.energy) / 2))),
          bloom(2.0 * bloomStep), alphaStep(int(std::lround((0.42 + 0.25 * bloomPulse * clock.energy) * 255))) {}
};

} // namespace

std::array<int, 3> DaziruRenderer::slowKey(QSizeF size, const DaziruClock& clock) {
    SlowLayers slow(size, clock);
    return {slow.haloStep, slow.bloomStep, slow.alphaStep};
}

void DaziruRenderer::draw(QPainter& painter, QSizeF size, DaziruClock& clock, Layers layers) {
    bool slowOnly = layers == Layers::halo || layers == Layers::bloom;
    if (!slowOnly) clock.countDrawnFrame();
    if (size.width() <= 0 || size.height() <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    SlowLayers slow(size, clock);
    QPointF c = slow.c;
    double radius = slow.radius;
    double eye = slow.eye;
    double pulse = slow.pulse;

    SwirlLayers& cached = layersFor(size);
    // Halo and bloom change slowly; their pictures are made again only when a step shows (see
    // SlowLayers).
    if (layers == Layers::all || layers == Layers::halo) {
        double haloReach = slow.haloReach;
        drawCached(painter, cached.halo, QRectF(c.x() - haloReach, c.y() - haloReach, 2 * haloReach, 2 * haloReach),
                   {slow.haloStep, 0, 0}, [&](QPainter& p) {
                       double energy = slow.haloStep / (255 * 0.1);
                       double from = 0.6 * eye / haloReach;
                       fillRadial(p, c, haloReach,
                                  {{from, colour(Theme::violet, 0.16 + 0.1 * energy)},
                                   {(from + 1) / 2, colour(Theme::cyan, 0.05)},
                                   {1, Qt::transparent}});
                   });
    }
    if (layers == Layers::all || layers == Layers::bloom) {
        double bloom = slow.bloom;
        int alphaStep = slow.alphaStep;
        const QRectF area(c.x() - bloom - 1, c.y() - bloom - 1, 2 * bloom + 2, 2 * bloom + 2);
        auto stops = [&] {
            return QGradientStops{{0, colour(Theme::magenta, 0)},
                                  {std::min(eye / bloom, 1.0), colour(Theme::magenta, alphaStep / 255.0)},
                                  {0.78, colour(Theme::violet, 0.14)},
                                  {1, Qt::transparent}};
        };
        // Alone, the bloom is drawn for a caller that keeps the slow layers itself.
        if (layers == Layers::all || !layRadialOver(painter, area, c, bloom, stops())) {
            drawCached(painter, cached.bloom, area, {slow.bloomStep, alphaStep, 0},
                       [&](QPainter& p) { fillRadial(p, c, bloom, stops()); });
        }
    }
    if (slowOnly) {
        painter.restore();
        return;
    }
    LayerFrame frame(painter, c, radius * 1.15 + 8);
    if (frame.valid) drawRings(painter, c, radius, clock, cached, frame);
    if (clock.sweep > 0.01 && frame.valid) drawSweep(painter, c, radius, eye, clock, cached, frame);
    if (frame.valid) drawParticles(painter, c, radius, clock, cached, frame);
    drawEye(painter, c, eye, pulse, clock, cached);
    if (clock.voice > 0.01) drawVoice(painter, c, eye, clock, cached);
    if (clock.shockStart) {
        double age = clock.time - *clock.shockStart;
        if (age >= 0 && age < 1.5) drawShock(painter, c, radius, eye, age, cached);
    }
    painter.restore();
}

void DaziruRenderer::releaseLayers() { layerCache().clear(); }

} // namespace vuzavo

