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

void CapsuleLayer::add(QPointF a, QPointF b, double width, const RGB& rgb, double opacity) {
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

    double dx = b.x() - a.x();
    double dy = b.y() - a.y();
    double lengthSquared = dx * dx + dy * dy;
    double inverse = lengthSquared > 1e-12 ? 1 / lengthSquared : 0;
    double edge = std::max(half, 0.5) + 0.5;
    float r = float(rgb.r * strength * 255);
    float g = float(rgb.g * strength * 255);
    float bl = float(rgb.b * strength * 255);
    float al = float(strength * 255);
    for (int y = y0; y <= y1; ++y) {
        auto* line = reinterpret_cast<quint32*>(image_.scanLine(y));
        double py = y + 0.5 - a.y();
        for (int x = x0; x <= x1; ++x) {
            double px = x + 0.5 - a.x();
            double t = std::clamp((px * dx + py * dy) * inverse, 0.0, 1.0);
            double ex = px - t * dx;
            double ey = py - t * dy;
            double distance = std::sqrt(ex * ex + ey * ey);
            double cover = edge - distance;
            if (cover <= 0) continue;
            float c = float(std::min(cover, 1.0));
            quint32 d = line[x];
            int na = std::min(255, int(d >> 24) + int(al * c + 0.5f));
            int nr = std::min(255, int((d >> 16) & 0xff) + int(r * c + 0.5f));
            int ng = std::min(255, int((d >> 8) & 0xff) + int(g * c + 0.5f));
            int nb = std::min(255, int(d & 0xff) + int(bl * c + 0.5f));
            line[x] = (quint32(na) << 24) | (quint32(nr) << 16) | (quint32(ng) << 8) | quint32(nb);
        }
    }
}

} // namespace vuzavo
