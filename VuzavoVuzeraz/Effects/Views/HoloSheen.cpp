/*
 * Paints a card's glass fill and, in a separate widget, the sheen that follows the pointer. Each
 * location change from the shared PointerState triggers a repaint, in which band() turns the
 * pointer and the card's root-space frame into an opacity and a position, and paintEvent() builds
 * a gradient around that position.
 */
#include "VuzavoVuzeraz/Effects/Views/HoloSheen.h"

#include "VuzavoVuzeraz/Effects/PointerState.h"
#include "VuzavoVuzeraz/Effects/Views/RootSpace.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QLinearGradient>
#include <QPainter>

#include <array>
#include <cmath>
#include <utility>

namespace vuzavo {

void paintCardGlass(QPainter& painter, const QRectF& rect, double cornerRadius, bool highlighted) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(paint::roundedRect(rect, cornerRadius), paint::white(highlighted ? 0.075 : 0.05));
    painter.restore();
}

HoloSheen::HoloSheen(PointerState& pointer, double cornerRadius, QWidget* parent)
    : QWidget(parent), pointer_(pointer), cornerRadius_(cornerRadius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&pointer_, &PointerState::locationChanged, this, qOverload<>(&QWidget::update));
}

// Opacity falls linearly with vertical distance: 75 points from the middle gives 0.5. The band
// reaches 0.42 to each side, so at the cut-offs of -0.4 and 1.4 only its nearly transparent rim is
// still on the card. The width is at least 1 to keep the division valid for an empty frame.
HoloSheen::Band HoloSheen::band(const QRectF& frame, QPointF pointer) {
    double width = frame.width() > 1 ? frame.width() : 1;
    double u = (pointer.x() - frame.left()) / width;
    double falloff = std::max(1 - std::abs(pointer.y() - frame.center().y()) / 150, 0.0);
    return {u > -0.4 && u < 1.4 ? falloff : 0.0, u};
}

void HoloSheen::paintEvent(QPaintEvent*) {
    const auto& location = pointer_.location();
    if (!location) return;
    QRectF frame = frameInRoot(this);
    Band b = band(frame, *location);
    if (b.opacity <= 0) return;
    QRectF local(QPointF(0, 0), size());
    // The axis runs from 20% of the height at the left to 80% at the right, which slants the band.
    QLinearGradient gradient(local.left(), local.top() + 0.2 * local.height(), local.right(), local.top() + 0.8 * local.height());
    double u = b.position;
    // Positions must ascend, as colourAt() searches them in order; they may lie outside 0 to 1.
    const std::array<std::pair<double, QColor>, 5> stops{{
        {u - 0.42, Qt::transparent},
        {u - 0.16, paint::colour(Theme::cyan, 0.2)},
        {u, paint::white(0.26)},
        {u + 0.16, paint::colour(Theme::magenta, 0.2)},
        {u + 0.42, Qt::transparent},
    }};
    // The band as it would run across an endless card, cut at the card's edges.
    auto colourAt = [&](double at) -> QColor {
        if (at <= stops.front().first) return stops.front().second;
        for (std::size_t i = 1; i < stops.size(); ++i) {
            if (at <= stops[i].first) {
                double f = (at - stops[i - 1].first) / (stops[i].first - stops[i - 1].first);
                const QColor& a = stops[i - 1].second;
                const QColor& c = stops[i].second;
                return QColor::fromRgbF(float(a.redF() + (c.redF() - a.redF()) * f), float(a.greenF() + (c.greenF() - a.greenF()) * f),
                                        float(a.blueF() + (c.blueF() - a.blueF()) * f),
                                        float(a.alphaF() + (c.alphaF() - a.alphaF()) * f));
            }
        }
        return stops.back().second;
    };
    // Gradient stops must lie within 0 to 1, so the ends get the colour the band has there. With u
    // = 0.1 the cyan stop falls at -0.06 and is dropped, and the left edge takes the mix 0.375 of
    // the way from cyan to white.
    gradient.setColorAt(0, colourAt(0));
    for (const auto& [at, colour] : stops) {
        if (at > 0 && at < 1) gradient.setColorAt(at, colour);
    }
    gradient.setColorAt(1, colourAt(1));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(b.opacity);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.fillPath(paint::roundedRect(local, cornerRadius_), gradient);
}

} // namespace vuzavo
