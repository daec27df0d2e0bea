#include "VuzavoVuzeraz/Effects/Views/LightRaster.h"

#include <QImage>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace vuzavo::light {

namespace {

// A stroke's light per unit of cover at position t along it, in 0...255 per channel.
struct Light {
    float r, g, b, a, rampR, rampG, rampB, rampA;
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

} // namespace

void addSegment(QImage& image, QPointF a, QPointF b, const Stroke& stroke) {
    addSegments(image, a, b, stroke, Stroke{});
}

void addSegments(QImage& image, QPointF a, QPointF b, const Stroke& glow, const Stroke& core) {
    const bool lit[2] = {glow.width > 0 && std::max(glow.alpha, glow.alphaEnd) > 0,
                         core.width > 0 && std::max(core.alpha, core.alphaEnd) > 0};
    if (!lit[0] && !lit[1]) return;
    const Cover outer(lit[0] ? glow.width : 0);
    const Cover inner(lit[1] ? core.width : 0);
    const Light o(lit[0] ? glow : Stroke{}), i(lit[1] ? core : Stroke{});
    const double reach = std::max(lit[0] ? outer.reach : 0.f, lit[1] ? inner.reach : 0.f);
    const bool ramps = glow.alphaEnd != glow.alpha || core.alphaEnd != core.alpha;
    if (!ramps && !glow.flat && !core.flat) {
        // Most strokes: one opacity each, round caps.
        forEachPixel(image, a, b, reach, [&](QRgb& pixel, int, int, float, float d2) {
            const float co = outer(d2);
            const float ci = inner(d2);
            if (co <= 0.f && ci <= 0.f) return;
            add(pixel, o.r * co + i.r * ci, o.g * co + i.g * ci, o.b * co + i.b * ci, o.a * co + i.a * ci);
        });
        return;
    }
    const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
    const float ends = float(length);
    forEachPixel(image, a, b, reach, [&](QRgb& pixel, int, int, float along, float d2) {
        float co = outer(d2);
        float ci = inner(d2);
        if (co <= 0.f && ci <= 0.f) return;
        const float t = std::clamp(along, 0.f, 1.f);
        if (glow.flat || core.flat) {
            // Square ends: the pixel is lit by how far its centre lies inside them.
            const float inside = std::clamp(std::min(along, 1.f - along) * ends + 0.5f, 0.f, 1.f);
            if (glow.flat) co *= inside;
            if (core.flat) ci *= inside;
        }
        add(pixel, (o.r + o.rampR * t) * co + (i.r + i.rampR * t) * ci, (o.g + o.rampG * t) * co + (i.g + i.rampG * t) * ci,
            (o.b + o.rampB * t) * co + (i.b + i.rampB * t) * ci, (o.a + o.rampA * t) * co + (i.a + i.rampA * t) * ci);
    });
}

} // namespace vuzavo::light
