/*
 * Paints a one point line at x 4 of a 9 by 16 widget, which leaves 4 points clear on either side.
 */
#include "VuzavoVuzeraz/Clutter/Views/ClutterChipDivider.h"

#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>

namespace vuzavo {

ClutterChipDivider::ClutterChipDivider(QWidget* parent) : QWidget(parent) { setFixedSize(9, 16); }

void ClutterChipDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRectF(4, 0, 1, 16), paint::white(0.12));
}

} // namespace vuzavo
