#include "VuzavoVuzeraz/Cleanup/Views/DetailBackButton.h"

#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/ButtonKeys.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>
#include <QPainterPath>

namespace vuzavo {

DetailBackButton::DetailBackButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(30, 30);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(vuzavo::text(QStringLiteral("detail.done")));
}

void DetailBackButton::keyPressEvent(QKeyEvent* event) {
    if (!pressOnReturn(*this, event)) QAbstractButton::keyPressEvent(event);
}

void DetailBackButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath circle;
    circle.addEllipse(r);
    p.fillPath(circle, paint::white(0.08));
    paint::strokeInside(p, r, -1, paint::white(0.12), 1);
    const double box = paint::symbolBox(12);
    drawSymbol(p, QRectF(r.center().x() - box / 2, r.center().y() - box / 2, box, box), QStringLiteral("chevron.left"),
               paint::white(0.85), SymbolWeight::bold);
    if (hasFocus()) paint::focusRing(p, r, -1, 1);
}

bool DetailBackButton::hitButton(const QPoint& pos) const {
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    return d.x() * d.x() + d.y() * d.y() <= 15.0 * 15.0;
}

} // namespace vuzavo
