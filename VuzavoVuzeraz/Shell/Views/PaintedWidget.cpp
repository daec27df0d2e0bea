/*
 * Runs a stored function at each paint event, so a new look needs only setPainter, which also asks
 * for the repaint.
 */
#include "VuzavoVuzeraz/Shell/Views/PaintedWidget.h"

#include <QPainter>

namespace vuzavo {

PaintedWidget::PaintedWidget(QSize size, Painter paint, QWidget* parent) : QWidget(parent), paint_(std::move(paint)) {
    setFixedSize(size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PaintedWidget::setPainter(Painter paint) {
    paint_ = std::move(paint);
    update();
}

void PaintedWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An empty function would throw when called, so nothing is drawn.
    if (paint_) paint_(painter, QRectF(rect()));
}

} // namespace vuzavo
