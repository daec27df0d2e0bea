/*
 * Draws a round button and accepts clicks only inside its circle. Pointer enter and leave set a
 * flag at once and give the shared easing value a new target; each change of that value schedules
 * a repaint, and painting reads it to set the brightness of the fill. Key presses go through the
 * shared return-key helper before the base button sees them.
 */
#include "VuzavoVuzeraz/FullCare/Views/RescanButton.h"

#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/ButtonKeys.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>

#include <cmath>

namespace vuzavo {

RescanButton::RescanButton(QWidget* parent) : QAbstractButton(parent), hover_(new Ease(0.18, 0, this)) {
    connect(hover_, &Ease::valueChanged, this, qOverload<>(&QWidget::update));
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
    setToolTip(vuzavo::text(QStringLiteral("button.rescan")));
    setAccessibleName(vuzavo::text(QStringLiteral("button.rescan")));
}

bool RescanButton::hitButton(const QPoint& pos) const {
    // Measured from the centre at (25, 25), a corner pixel lies about 35 points away, beyond the
    // radius of 25, so clicks in the square's corners do not press the button.
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    return std::hypot(d.x(), d.y()) <= diameter / 2.0;
}

double RescanButton::hoverLevel() const { return hover_->value(); }

void RescanButton::enterEvent(QEnterEvent*) {
    hovering_ = true;
    hover_->setTarget(1);
}

void RescanButton::leaveEvent(QEvent*) {
    hovering_ = false;
    hover_->setTarget(0);
}

void RescanButton::keyPressEvent(QKeyEvent* event) {
    if (!pressOnReturn(*this, event)) QAbstractButton::keyPressEvent(event);
}

void RescanButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    painter.setPen(Qt::NoPen);
    // The fill's opacity runs from 0.07 at rest to 0.12 fully hovered; halfway through the easing
    // it is 0.095.
    painter.setBrush(paint::white(0.07 + 0.05 * hover_->value()));
    painter.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    paint::strokeInside(painter, r, -1, paint::white(0.16), 1);
    const double box = paint::symbolBox(15);
    drawSymbol(painter, QRectF(r.center() - QPointF(box / 2, box / 2), QSizeF(box, box)),
               QStringLiteral("arrow.counterclockwise"), paint::white(0.85), SymbolWeight::bold);
    if (hasFocus()) paint::focusRing(painter, r, -1);
}

} // namespace vuzavo
