#include "VuzavoVuzeraz/Effects/Views/CapsuleLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vuzavo {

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

// Calls visit(pixel, distance) for every pixel closer than `edge` to the segment from a to b,
// walking per row only the columns near the part of the segment that row crosses.
template <typename Visit>
void CapsuleLayer::forEachNear(QPointF a, QPointF b, float edge, Visit&& visit) {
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
    float lengthSquared = dx * dx + dy * dy;
    float inverse = lengthSquared > 1e-12f ? 1 / lengthSquared : 0;
    float edgeSquared = edge * edge;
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
        std::uint32_t* line = row(y);
        float py = cy - ay;
        for (int x = from; x <= to; ++x) {
            float px = float(x) + 0.5f - ax;
            float t = std::clamp((px * dx + py * dy) * inverse, 0.0f, 1.0f);
            float ex = px - t * dx;
            float ey = py - t * dy;
            float d2 = ex * ex + ey * ey;
            if (d2 < edgeSquared) visit(line[x], std::sqrt(d2));
        }
    }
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
    forEachNear(a, b, glowEdge, [&](std::uint32_t& pixel, float distance) {
        float g = std::min(glowEdge - distance, 1.0f);
        float c = std::clamp(coreEdge - distance, 0.0f, 1.0f);
        pixel = sum(pixel, glow[0] * g + core[0] * c, glow[1] * g + core[1] * c, glow[2] * g + core[2] * c,
                    glow[3] * g + core[3] * c);
    });
}

} // namespace vuzavo
