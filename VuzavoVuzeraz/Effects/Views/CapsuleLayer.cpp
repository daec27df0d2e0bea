#include "VuzavoVuzeraz/Effects/Views/CapsuleLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vuzavo {

void CapsuleLayer::begin(QSize size) {
    if (image_.width() < size.width() || image_.height() < size.height()) {
        image_ = QImage(size.expandedTo(image_.size()), QImage::Format_ARGB32_Premultiplied);
        image_.fill(Qt::transparent);
    } else if (!used_.isEmpty()) {
        for (int y = used_.top(); y <= used_.bottom(); ++y) {
            std::memset(image_.scanLine(y) + used_.left() * 4, 0, std::size_t(used_.width()) * 4);
        }
    }
    size_ = size;
    used_ = {};
}

void CapsuleLayer::add(QPointF a, QPointF b, double width, const RGB& rgb, double opacity, Blend blend) {
    if (!(opacity > 0) || !(width > 0)) return;
    double half = width / 2;
    // Lines thinner than a pixel keep their full reach and lose strength instead.
    double strength = opacity * std::min(width, 1.0);
    double reach = std::max(half, 0.5) + 0.5;
    int x0 = std::max(0, int(std::floor(std::min(a.x(), b.x()) - reach)));
    int y0 = std::max(0, int(std::floor(std::min(a.y(), b.y()) - reach)));
    int x1 = std::min(size_.width() - 1, int(std::ceil(std::max(a.x(), b.x()) + reach)));
    int y1 = std::min(size_.height() - 1, int(std::ceil(std::max(a.y(), b.y()) + reach)));
    if (x0 > x1 || y0 > y1) return;
    used_ |= QRect(QPoint(x0, y0), QPoint(x1, y1));

    float ax = float(a.x());
    float ay = float(a.y());
    float dx = float(b.x() - a.x());
    float dy = float(b.y() - a.y());
    float lengthSquared = dx * dx + dy * dy;
    float inverse = lengthSquared > 1e-12f ? 1 / lengthSquared : 0;
    float edge = float(std::max(half, 0.5) + 0.5);
    float edgeSquared = edge * edge;
    float r = float(rgb.r * strength * 255);
    float g = float(rgb.g * strength * 255);
    float bl = float(rgb.b * strength * 255);
    float al = float(strength * 255);
    for (int y = y0; y <= y1; ++y) {
        float cy = float(y) + 0.5f;
        // Only the columns within reach of the part of the segment near this row.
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
        auto* line = reinterpret_cast<quint32*>(image_.scanLine(y));
        float py = cy - ay;
        for (int x = from; x <= to; ++x) {
            float px = float(x) + 0.5f - ax;
            float t = std::clamp((px * dx + py * dy) * inverse, 0.0f, 1.0f);
            float ex = px - t * dx;
            float ey = py - t * dy;
            float d2 = ex * ex + ey * ey;
            if (d2 >= edgeSquared) continue;
            float c = std::min(edge - std::sqrt(d2), 1.0f);
            if (blend == Blend::add) {
                line[x] = sum(line[x], r * c, g * c, bl * c, al * c);
                continue;
            }
            quint32 d = line[x];
            int na = std::max(int(d >> 24), int(al * c + 0.5f));
            int nr = std::max(int((d >> 16) & 0xff), int(r * c + 0.5f));
            int ng = std::max(int((d >> 8) & 0xff), int(g * c + 0.5f));
            int nb = std::max(int(d & 0xff), int(bl * c + 0.5f));
            line[x] = (quint32(na) << 24) | (quint32(nr) << 16) | (quint32(ng) << 8) | quint32(nb);
        }
    }
}

void CapsuleLayer::addGlowing(QPointF a, QPointF b, double glowWidth, const RGB& glowRgb, double glowOpacity,
                              double coreWidth, const RGB& coreRgb, double coreOpacity) {
    if (!(glowWidth >= coreWidth) || !(coreWidth > 0)) {
        add(a, b, glowWidth, glowRgb, glowOpacity);
        add(a, b, coreWidth, coreRgb, coreOpacity);
        return;
    }
    // Lines thinner than a pixel keep their full reach and lose strength instead.
    auto edgeOf = [](double width) { return float(std::max(width / 2, 0.5) + 0.5); };
    float glowEdge = edgeOf(glowWidth);
    float coreEdge = edgeOf(coreWidth);
    float glowStrength = float(glowOpacity * std::min(glowWidth, 1.0) * 255);
    float coreStrength = float(coreOpacity * std::min(coreWidth, 1.0) * 255);
    int x0 = std::max(0, int(std::floor(std::min(a.x(), b.x()) - glowEdge)));
    int y0 = std::max(0, int(std::floor(std::min(a.y(), b.y()) - glowEdge)));
    int x1 = std::min(size_.width() - 1, int(std::ceil(std::max(a.x(), b.x()) + glowEdge)));
    int y1 = std::min(size_.height() - 1, int(std::ceil(std::max(a.y(), b.y()) + glowEdge)));
    if (x0 > x1 || y0 > y1) return;
    used_ |= QRect(QPoint(x0, y0), QPoint(x1, y1));
    const float glow[4] = {float(glowRgb.r) * glowStrength, float(glowRgb.g) * glowStrength, float(glowRgb.b) * glowStrength,
                           glowStrength};
    const float core[4] = {float(coreRgb.r) * coreStrength, float(coreRgb.g) * coreStrength, float(coreRgb.b) * coreStrength,
                           coreStrength};
    float ax = float(a.x());
    float ay = float(a.y());
    float dx = float(b.x() - a.x());
    float dy = float(b.y() - a.y());
    float lengthSquared = dx * dx + dy * dy;
    float inverse = lengthSquared > 1e-12f ? 1 / lengthSquared : 0;
    float glowSquared = glowEdge * glowEdge;
    for (int y = y0; y <= y1; ++y) {
        float cy = float(y) + 0.5f;
        float t0 = 0;
        float t1 = 1;
        if (std::abs(dy) > 1e-6f) {
            t0 = std::clamp((cy - glowEdge - ay) / dy, 0.0f, 1.0f);
            t1 = std::clamp((cy + glowEdge - ay) / dy, 0.0f, 1.0f);
        } else if (std::abs(cy - ay) > glowEdge) {
            continue;
        }
        float xa = ax + t0 * dx;
        float xb = ax + t1 * dx;
        int from = std::max(x0, int(std::floor(std::min(xa, xb) - glowEdge)));
        int to = std::min(x1, int(std::ceil(std::max(xa, xb) + glowEdge)));
        auto* line = reinterpret_cast<quint32*>(image_.scanLine(y));
        float py = cy - ay;
        for (int x = from; x <= to; ++x) {
            float px = float(x) + 0.5f - ax;
            float t = std::clamp((px * dx + py * dy) * inverse, 0.0f, 1.0f);
            float ex = px - t * dx;
            float ey = py - t * dy;
            float d2 = ex * ex + ey * ey;
            if (d2 >= glowSquared) continue;
            float d = std::sqrt(d2);
            float g = std::min(glowEdge - d, 1.0f);
            float c = std::clamp(coreEdge - d, 0.0f, 1.0f);
            line[x] = sum(line[x], glow[0] * g + core[0] * c, glow[1] * g + core[1] * c, glow[2] * g + core[2] * c,
                          glow[3] * g + core[3] * c);
        }
    }
}

} // namespace vuzavo
