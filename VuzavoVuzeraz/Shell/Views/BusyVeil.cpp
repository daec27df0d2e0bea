/*
 * Dims its whole area with translucent black and centres a child spinner again on each resize: a
 * 40 wide spinner in a 400 wide veil goes to x = 180.
 */
#include "VuzavoVuzeraz/Shell/Views/BusyVeil.h"

#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Spinner.h"

#include <QPainter>

namespace vuzavo {

BusyVeil::BusyVeil(QWidget* parent)
    : QWidget(parent), spinner_(new Spinner(paint::colour(Theme::cyan), Spinner::largeSize, this)) {}

void BusyVeil::resizeEvent(QResizeEvent*) {
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

void BusyVeil::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.35f));
}

} // namespace vuzavo
