/*
 * Paints a fixed-size round button and narrows Qt's square click area to the circle. Presses and
 * the clicked signal stay with QAbstractButton; only hit testing, painting and the Return key are
 * handled here.
 */
#include "VuzavoVuzeraz/Applications/Views/CircleButton.h"

#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/ButtonKeys.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vuzavo {

CircleButton::CircleButton(const QString& symbol, double side, double symbolSize, const QString& accessibleKey,
                           QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), symbolSize_(symbolSize) {
    // A fractional side is rounded up, as widgets have whole sizes.
    setFixedSize(int(std::ceil(side)), int(std::ceil(side)));
    setFocusPolicy(Qt::TabFocus); // a click leaves no focus ring behind
    setCursor(Qt::PointingHandCursor);
    // The button shows no words, so one text serves both screen readers and the tooltip.
    setAccessibleName(vuzavo::text(accessibleKey));
    setToolTip(vuzavo::text(accessibleKey));
}

void CircleButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath circle;
    circle.addEllipse(r);
    p.fillPath(circle, paint::white(underMouse() ? 0.14 : 0.08));
    const double box = paint::symbolBox(symbolSize_);
    drawSymbol(p, QRectF(r.center().x() - box / 2, r.center().y() - box / 2, box, box), symbol_, paint::white(0.7),
               SymbolWeight::bold);
    if (hasFocus()) paint::focusRing(p, r, -1, 1);
}

// Compares squared distances, which needs no root. At side 28 the corner gives 14² + 14² = 392,
// over 14² = 196, and is refused.
bool CircleButton::hitButton(const QPoint& pos) const {
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    const double radius = width() / 2.0;
    return d.x() * d.x() + d.y() * d.y() <= radius * radius;
}

void CircleButton::keyPressEvent(QKeyEvent* event) {
    // Keys that pressOnReturn does not take go on to Qt, which handles Space.
    if (!pressOnReturn(*this, event)) QAbstractButton::keyPressEvent(event);
}

} // namespace vuzavo
