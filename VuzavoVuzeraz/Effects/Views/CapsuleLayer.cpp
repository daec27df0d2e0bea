#include "VuzavoVuzeraz/Effects/Views/CapsuleLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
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

void CapsuleLayer::begin(QSize size) {
    if (image_.width() < size.width() || image_.height() < size.height()) {
        image_ = QImage(size.expandedTo(image_.size()), QImage::Format_ARGB32_Premultiplied);
        image_.fill(Qt::transparent);
    } else if (!onTarget_ && !used_.isEmpty()) {
        for (int y = used_.top(); y <= used_.bottom(); ++y) {
            std::memset(image_.scanLine(y) + used_.left() * 4, 0, std::size_t(used_.width()) * 4);
        }
    }
    onTarget_ = false;
    bits_ = image_.bits();
    stride_ = image_.bytesPerLine();
    origin_ = {};
    clip_ = QRect(QPoint(0, 0), size);
    used_ = {};
}

void CapsuleLayer::beginOn(QImage& target, QRect area) {
    if (!onTarget_ && !used_.isEmpty()) {
        for (int y = used_.top(); y <= used_.bottom(); ++y) {
            std::memset(image_.scanLine(y) + used_.left() * 4, 0, std::size_t(used_.width()) * 4);
        }
    }
    onTarget_ = true;
    bits_ = const_cast<uchar*>(target.constBits());
    stride_ = target.bytesPerLine();
    origin_ = area.topLeft();
    clip_ = target.rect().intersected(area).translated(-area.topLeft());
    used_ = {};
}

// Calls visit(row, from, to, y) for the columns from...to of every row y (pixel centres at
// y + 0.5) near the part of the segment from a to b that row crosses, within `edge` of it.
template <typename Visit>
void CapsuleLayer::forEachRun(QPointF a, QPointF b, float edge, Visit&& visit) {
    int x0 = std::max(clip_.left(), int(std::floor(std::min(a.x(), b.x()) - edge)));
    int y0 = std::max(clip_.top(), int(std::floor(std::min(a.y(), b.y()) - edge)));
    int x1 = std::min(clip_.right(), int(std::ceil(std::max(a.x(), b.x()) + edge)));
    int y1 = std::min(clip_.bottom(), int(std::ceil(std::max(a.y(), b.y()) + edge)));
    if (x0 > x1 || y0 > y1) return;
    used_ |= QRect(QPoint(x0, y0), QPoint(x1, y1));
    float ax = float(a.x());
    float ay = float(a.y());
    float dx = float(b.x() - a.x());
    float dy = float(b.y() - a.y());
    for (int y = y0; y <= y1; ++y) {
        float cy = float(y) + 0.5f;
        float t0 = 0;
        float t1 = 1;
        if (std::abs(dy) > 1e-6f) {
            t0 = std::clamp((cy - edge - ay) / dy, 0.0f, 1.0f);
            t1 = std::clamp((cy + edge - ay) / dy, 0.0f, 1.0f);
        } else if (std::abs(cy - ay) > edge) {
            continue;
        }
        float xa = ax + t0 * dx;
        float xb = ax + t1 * dx;
        int from = std::max(x0, int(std::floor(std::min(xa, xb) - edge)));
        int to = std::min(x1, int(std::ceil(std::max(xa, xb) + edge)));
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

void CapsuleLayer::add(QPointF a, QPointF b, double width, const RGB& rgb, double opacity, Blend blend) {
    if (!(opacity > 0) || !(width > 0)) return;
    float edge = edgeOf(width);
    float strength = float(opacity * std::min(width, 1.0) * 255);
    float r = float(rgb.r) * strength;
    float g = float(rgb.g) * strength;
    float bl = float(rgb.b) * strength;
    forEachNear(a, b, edge, [&](std::uint32_t& pixel, float distance) {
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
    });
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
    // Four pixels of a row at a time, with the same coverage and rounding as one at a time: a
    // pixel beyond the glow's edge gets nothing, and sums stop at 255.
    Segment segment(a, b);
    const float ax = segment.ax;
    const float dx = segment.dx;
    const float dy = segment.dy;
    const float inverse = segment.inverse;
    const float edgeSquared = glowEdge * glowEdge;
    const __m128 zero = _mm_setzero_ps();
    const __m128 oneF = _mm_set1_ps(1);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 steps = _mm_set_ps(3, 2, 1, 0);
    forEachRun(a, b, glowEdge, [&](std::uint32_t* line, int from, int to, float cy) {
        float py = cy - segment.ay;
        int x = from;
        for (; x + 3 <= to; x += 4) {
            __m128 px = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_set1_ps(float(x)), steps), half), _mm_set1_ps(ax));
            __m128 t =
                _mm_mul_ps(_mm_add_ps(_mm_mul_ps(px, _mm_set1_ps(dx)), _mm_set1_ps(py * dy)), _mm_set1_ps(inverse));
            t = _mm_min_ps(_mm_max_ps(t, zero), oneF);
            __m128 ex = _mm_sub_ps(px, _mm_mul_ps(t, _mm_set1_ps(dx)));
            __m128 ey = _mm_sub_ps(_mm_set1_ps(py), _mm_mul_ps(t, _mm_set1_ps(dy)));
            __m128 d2 = _mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey));
            __m128 inside = _mm_cmplt_ps(d2, _mm_set1_ps(edgeSquared));
            if (_mm_movemask_ps(inside) == 0) continue;
            __m128 distance = _mm_sqrt_ps(d2);
            __m128 g = _mm_and_ps(_mm_min_ps(_mm_sub_ps(_mm_set1_ps(glowEdge), distance), oneF), inside);
            __m128 c =
                _mm_and_ps(_mm_min_ps(_mm_max_ps(_mm_sub_ps(_mm_set1_ps(coreEdge), distance), zero), oneF), inside);
            auto channel = [&](int k) {
                __m128 v = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(glow[k]), g), _mm_mul_ps(_mm_set1_ps(core[k]), c));
                return _mm_cvttps_epi32(_mm_add_ps(v, half));
            };
            // Bytes b, g, r, a of each pixel, each at most 255.
            __m128i blueRed = _mm_packs_epi32(channel(2), channel(0));
            __m128i greenAlpha = _mm_packs_epi32(channel(1), channel(3));
            __m128i planes = _mm_packus_epi16(blueRed, greenAlpha);
            __m128i pairs = _mm_unpacklo_epi8(planes, _mm_srli_si128(planes, 8));
            __m128i pixels = _mm_unpacklo_epi16(pairs, _mm_srli_si128(pairs, 8));
            auto* at = reinterpret_cast<__m128i*>(line + x);
            _mm_storeu_si128(at, _mm_adds_epu8(_mm_loadu_si128(at), pixels));
        }
        visitNear(line, x, to, py, segment, glowEdge, one);
    });
#else
    forEachNear(a, b, glowEdge, one);
#endif
}

const CapsuleLayer::SteadyRing& CapsuleLayer::steadyRing(QPointF centre, double radius, double reach) {
    auto same = [&](const SteadyRing& ring) {
        return ring.centre == centre && ring.radius == radius && ring.clip == clip_;
    };
    for (const SteadyRing& ring : steadyRings_) {
        if (same(ring) && ring.reach >= reach) return ring;
    }
    // A ring's reach breathes a little: the pixels are taken a fifth further out, and a frame
    // leaves out those beyond its reach.
    steadyRings_.erase(std::remove_if(steadyRings_.begin(), steadyRings_.end(), same), steadyRings_.end());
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
                         if (ring.runs.empty() || ring.runs.back().y != y || ring.runs.back().to != x - 1) {
                             ring.runs.push_back({y, x, x});
                         } else {
                             ring.runs.back().to = x;
                         }
                         ring.pixels.push_back({d2, std::sqrt(d2) - radius, fastAngle(dy, dx)});
                     });
    return ring;
}

} // namespace vuzavo
