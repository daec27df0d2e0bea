/*
 * Hands a widget's painting to a function, with smoothing already switched on and the whole box as
 * its area.
 */
#include "VuzavoVuzeraz/Clutter/Views/ClutterPaintBox.h"

#include <QPainter>

namespace vuzavo {

ClutterPaintBox::ClutterPaintBox(QSize size, Paint paint, QWidget* parent)
    : QWidget(parent), size_(size), paint_(std::move(paint)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setBoxSize(size);
}

// A side of zero or less is left unconstrained by this call: a size of 0 by 20 fixes only the
// height.
void ClutterPaintBox::setBoxSize(QSize size) {
    size_ = size;
    if (size.width() > 0) setFixedWidth(size.width());
    if (size.height() > 0) setFixedHeight(size.height());
    updateGeometry();
}

void ClutterPaintBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paint_(painter, QRectF(rect()));
}

} // namespace vuzavo
