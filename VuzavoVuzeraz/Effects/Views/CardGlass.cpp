/*
 * Paints a card's translucent backing and the band of light that follows the pointer across it.
 * The member paint hands the pointer's current location to the static paint, which asks opacity
 * first and stops at 0, so the location is read only when there is one. The band's stops are
 * placed relative to the pointer and may fall outside the card, so bandColourAt works out the
 * colours for the gradient's two ends.
 */
#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"

#include "VuzavoVuzeraz/Effects/PointerState.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace vuzavo {

void cardGlass(QPainter& painter, const QRectF& rect, double cornerRadius, bool highlighted) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(paint::roundedRect(rect, cornerRadius), paint::white(highlighted ? 0.075 : 0.05));
    painter.restore();
}

double HoloSheen::position(const QRectF& frameInRoot, QPointF pointer) {
    const double width = frameInRoot.width() <= 1 ? 1 : frameInRoot.width();
    return (pointer.x() - frameInRoot.left()) / width;
}

double HoloSheen::opacity(const QRectF& frameInRoot, const std::optional<QPointF>& pointer) {
    if (!pointer) {
        return 0;
    }
    const double u = position(frameInRoot, *pointer);
    // Written as a negated range so that a NaN position also gives 0. At u = 1.4 the band's first
    // stop lies at 0.98, so little but its clear edge is cut off.
    if (!(u > -0.4 && u < 1.4)) {
        return 0;
    }
    // A pointer 75 points from the middle gives 1 - 75 / 150 = 0.5.
    return std::max(1 - std::abs(pointer->y() - frameInRoot.center().y()) / reach, 0.0);
}

namespace {

struct SheenStop {
    double at;
    QColor colour;
};

// The colour of the five-stop band at a position, for stops that fall outside 0...1.
QColor bandColourAt(const std::array<SheenStop, 5>& stops, double at) {
    if (at <= stops.front().at) {
        return stops.front().colour;
    }
    for (std::size_t i = 1; i < stops.size(); ++i) {
        if (at <= stops[i].at) {
            // The stops must ascend strictly: that keeps this divisor above zero and f within
            // 0...1.
            const double f = (at - stops[i - 1].at) / (stops[i].at - stops[i - 1].at);
            const QColor& a = stops[i - 1].colour;
            const QColor& b = stops[i].colour;
            // Premultiplied mixing, as gradients interpolate.
            const double alpha = a.alphaF() + (b.alphaF() - a.alphaF()) * f;
            // Also keeps channel from dividing by zero.
            if (alpha <= 0) {
                return QColor(0, 0, 0, 0);
            }
            auto channel = [&](double ca, double cb) {
                return (ca * a.alphaF() + (cb * b.alphaF() - ca * a.alphaF()) * f) / alpha;
            };
            return QColor::fromRgbF(float(channel(a.redF(), b.redF())), float(channel(a.greenF(), b.greenF())),
                                    float(channel(a.blueF(), b.blueF())), float(alpha));
        }
    }
    return stops.back().colour;
}

} // namespace

// A QPointer turns null when its object is destroyed, so the sheen then simply stops showing.
bool HoloSheen::isShowing() const { return pointer && pointer->location(); }

void HoloSheen::paint(QPainter& painter, const QRectF& rect, const QRectF& frameInRoot) const {
    if (pointer) {
        paint(painter, rect, frameInRoot, pointer->location(), cornerRadius);
    }
}

void HoloSheen::paint(QPainter& painter, const QRectF& rect, const QRectF& frameInRoot,
                      const std::optional<QPointF>& location, double cornerRadius) {
    const double o = opacity(frameInRoot, location);
    if (o <= 0) {
        return;
    }
    const double u = position(frameInRoot, *location);
    const std::array<SheenStop, 5> stops{{{u - 0.42, paint::colour(Theme::cyan, 0)},
                                          {u - 0.16, paint::colour(Theme::cyan, 0.2)},
                                          {u, paint::white(0.26)},
                                          {u + 0.16, paint::colour(Theme::magenta, 0.2)},
                                          {u + 0.42, paint::colour(Theme::magenta, 0)}}};
    // From the unit point (0, 0.2) of the card to (1, 0.8).
    QLinearGradient band(rect.left(), rect.top() + 0.2 * rect.height(), rect.right(), rect.top() + 0.8 * rect.height());
    // For u = 0.1, position 0 lies between the stops at -0.06 and 0.1: f = 0.375, so the alpha is
    // 0.2 + 0.06 * 0.375 = 0.2225.
    band.setColorAt(0, bandColourAt(stops, 0));
    for (const SheenStop& stop : stops) {
        if (stop.at > 0 && stop.at < 1) {
            band.setColorAt(stop.at, stop.colour);
        }
    }
    band.setColorAt(1, bandColourAt(stops, 1));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplied in, so a painter that is already faded keeps its fade.
    painter.setOpacity(painter.opacity() * o);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.fillPath(paint::roundedRect(rect, cornerRadius), band);
    painter.restore();
}

} // namespace vuzavo
