#pragma once

#include "VuzavoVuzeraz/Shell/Theme.h"

#include <QImage>
#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace vuzavo::light {

// Additive light drawn straight into a premultiplied ARGB32 picture, as QPainter's Plus
// composition would add it (each channel saturating at 255), for effects that draw hundreds of
// short strokes a frame: no path, pen or gradient is built per stroke.
//
// A stroke: a round-capped segment of `width` pixels in `colour`. Each pixel is covered by how
// far its centre lies inside the outline (within half a pixel of the edge it fades; a line
// thinner than a pixel lights it less). Its opacity runs from `alpha` at the segment's start to
// `alphaEnd` at its end and stays at those values beyond them, as a padded linear gradient.
struct Stroke {
    double width = 0;
    RGB colour;
    double alpha = 0;
    double alphaEnd = 0;
    bool flat = false; // butt caps: the stroke ends square at a and b
};

// Adds one stroke from a to b (pixels).
void addSegment(QImage& image, QPointF a, QPointF b, const Stroke& stroke);
// Adds two strokes on the same segment, a wide faint one and a narrow bright one (a glow and
// its core): the same light as two addSegment calls in about half the work.
void addSegments(QImage& image, QPointF a, QPointF b, const Stroke& glow, const Stroke& core);

// The same, lighting in each row y only the columns that clip(y, from, to) leaves of [from, to]
// (a side of a polygon that lights its own wedge alone, so the corners are not lit twice).
using RowClip = std::function<void(int y, int& from, int& to)>;
void addSegments(QImage& image, QPointF a, QPointF b, const Stroke& glow, const Stroke& core, const RowClip& clip);

// Adds `count` premultiplied pixels of `source` onto `target`, each channel saturating (the Plus
// composition of two pictures).
void addPixels(QRgb* target, const QRgb* source, int count);

// How one stroke of a width covers a pixel whose centre lies at squared distance d2 from its line:
// 0 beyond its reach, full inside, fading over the pixel across its edge.
struct Cover {
    float reach;  // half width + half a pixel
    float reach2;
    float inner2; // (half width − half a pixel)², 0 for lines thinner than a pixel
    float thin;   // a line thinner than a pixel lights it less

    explicit Cover(double width) {
        const double half = std::max(width, 0.0) / 2;
        reach = float(half + 0.5);
        reach2 = reach * reach;
        const double inner = std::max(0.0, half - 0.5);
        inner2 = float(inner * inner);
        thin = float(std::min(std::max(width, 0.0), 1.0));
    }
    float operator()(float d2) const {
        if (d2 >= reach2) return 0.f;
        return (d2 <= inner2 ? 1.f : std::clamp(reach - std::sqrt(d2), 0.f, 1.f)) * thin;
    }
};

// Adds light (0...255 a channel, premultiplied) to a pixel, each channel saturating.
inline void add(QRgb& pixel, float r, float g, float b, float a) {
    const QRgb p = pixel;
    pixel = qRgba(std::min(255, qRed(p) + int(r + 0.5f)), std::min(255, qGreen(p) + int(g + 0.5f)),
                  std::min(255, qBlue(p) + int(b + 0.5f)), std::min(255, qAlpha(p) + int(a + 0.5f)));
}

// Walks the pixels within `reach` of the segment a–b, row by row over the strip of its line
// only, calling light(pixel, x, y, t, d2) with the position t along the line (0 at a, 1 at b,
// not clamped) and the squared distance d2 of the pixel's centre from the segment. clip(y, from,
// to) may narrow each row's columns further before they are walked.
template <typename Clip, typename Light>
void forEachPixelWithin(QImage& image, QPointF a, QPointF b, double reach, Clip&& clip, Light&& light) {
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
    const float step = length2 > 0 ? float(dx / length2) : 0.f;
    const float fdx = float(dx), fdy = float(dy);
    for (int y = y0; y <= y1; ++y) {
        const double py = y + 0.5 - a.y();
        int from = x0;
        int to = x1;
        if (length > 0 && std::abs(dy) > 1e-9) {
            const double e1 = (py * dx - reach * length) / dy;
            const double e2 = (py * dx + reach * length) / dy;
            from = std::max(x0, int(std::floor(std::min(e1, e2) + a.x() - 0.5)));
            to = std::min(x1, int(std::ceil(std::max(e1, e2) + a.x() - 0.5)));
        } else if (length > 0 && std::abs(py * dx) > reach * length) {
            continue;
        }
        clip(y, from, to);
        if (from > to) continue;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const float fpy = float(py);
        float px = float(from + 0.5 - a.x());
        float t0 = length2 > 0 ? float((double(px) * dx + py * dy) / length2) : 0.f;
        for (int x = from; x <= to; ++x, px += 1.f, t0 += step) {
            const float t = std::clamp(t0, 0.f, 1.f);
            const float ex = px - t * fdx;
            const float ey = fpy - t * fdy;
            light(line[x], x, y, t0, ex * ex + ey * ey);
        }
    }
}

template <typename Light>
void forEachPixel(QImage& image, QPointF a, QPointF b, double reach, Light&& light) {
    forEachPixelWithin(image, a, b, reach, [](int, int&, int&) {}, std::forward<Light>(light));
}

} // namespace vuzavo::light
