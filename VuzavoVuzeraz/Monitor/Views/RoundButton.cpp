/*
 * Paints a translucent disc, a symbol that may be turned, and a focus ring, and accepts clicks
 * inside the disc only. Key handling comes from PanelButton.
 */
#include "VuzavoVuzeraz/Monitor/Views/RoundButton.h"

#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>

namespace vuzavo {

RoundButton::RoundButton(int diameter, const QString& symbol, double symbolSize, double opacity,
                         const QString& labelKey, QWidget* parent)
    : PanelButton(parent), symbol_(symbol), symbolSize_(symbolSize), opacity_(opacity) {
    setFixedSize(diameter, diameter);
    setAccessibleName(vuzavo::text(labelKey));
}

void RoundButton::setTurned(bool turned) {
    if (turned == turned_) return;
    turned_ = turned;
    update();
}

// Compares squared distances, so no root is needed. With a diameter of 20, the corner at (0, 0)
// gives 100 + 100 against 100 and misses.
bool RoundButton::hitButton(const QPoint& pos) const {
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    const double r = width() / 2.0;
    return d.x() * d.x() + d.y() * d.y() <= r * r;
}

void RoundButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(paint::white(0.09));
    p.drawEllipse(QRectF(rect()));
    const double box = paint::symbolBox(symbolSize_);
    // With the origin at the centre, the rotation turns the symbol in place; the transform is
    // reset below because the ring uses widget coordinates.
    p.translate(QRectF(rect()).center());
    if (turned_) p.rotate(180);
    drawSymbol(p, QRectF(-box / 2, -box / 2, box, box), symbol_, paint::white(opacity_), SymbolWeight::heavy);
    p.resetTransform();
    if (hasFocus()) paint::focusRing(p, QRectF(rect()), -1, 0);
}

} // namespace vuzavo
