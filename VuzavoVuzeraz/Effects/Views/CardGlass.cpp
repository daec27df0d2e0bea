#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"

#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vuzavo {

void cardGlass(QPainter& painter, const QRectF& rect, double cornerRadius, bool highlighted)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(paint::roundedRect(rect, cornerRadius), paint::white(highlighted ? 0.075 : 0.05));
    painter.restore();
}

double HoloSheen::strength(const QRectF& frameInRoot, const std::optional<QPointF>& pointer)
{
    if (!pointer || frameInRoot.isEmpty()) {
        return 0;
    }
    const double away = std::abs(pointer->y() - frameInRoot.center().y());
    // Full strength within the reach of the middle, gone one more reach beyond it.
    return std::clamp(1.0 - (away - reach) / reach, 0.0, 1.0);
}

void HoloSheen::paint(QPainter& painter, const QRectF& rect, const QRectF& frameInRoot,
                      const std::optional<QPointF>& pointer, double cornerRadius)
{
    const double s = strength(frameInRoot, pointer);
    if (s <= 0) {
        return;
    }
    // The pointer's horizontal position, carried over into the painter's coordinates.
    const double x = rect.left() + (pointer->x() - frameInRoot.left()) * rect.width() / frameInRoot.width();
    // Isolines at 45 degrees: the gradient runs diagonally, and a band bandWidth wide along a
    // row needs a run of half that in each direction.
    const double run = bandWidth / 4;
    const double y = rect.center().y();
    QLinearGradient band(x - run, y - run, x + run, y + run);
    band.setColorAt(0, paint::colour(Theme::cyan, 0));
    band.setColorAt(0.3, paint::colour(Theme::cyan, 0.2 * s));
    band.setColorAt(0.5, paint::white(0.26 * s));
    band.setColorAt(0.7, paint::colour(Theme::magenta, 0.2 * s));
    band.setColorAt(1, paint::colour(Theme::magenta, 0));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.fillPath(paint::roundedRect(rect, cornerRadius), band);
    painter.restore();
}

} // namespace vuzavo
