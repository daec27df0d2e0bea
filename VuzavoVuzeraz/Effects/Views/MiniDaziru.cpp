/*
 * Stacks an optional figure over a swirl in a fixed square: the swirl fills the widget, and the
 * figure is centred again at its size hint after a resize or a layout request.
 */
#include "VuzavoVuzeraz/Effects/Views/MiniDaziru.h"

#include "VuzavoVuzeraz/Effects/Views/DaziruView.h"

#include <QEvent>

namespace vuzavo {

MiniDaziru::MiniDaziru(ScanPhase phase, int size, QWidget* center, QWidget* parent)
    : QWidget(parent), swirl_(new DaziruView(phase, this)), center_(center) {
    setFixedSize(size, size);
    // Lets the mouse reach this widget as if the swirl were not there.
    swirl_->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (center_) {
        center_->setParent(this);
        center_->raise();
        setAccessibleName(center_->accessibleName());
    }
}

ScanPhase MiniDaziru::phase() const { return swirl_->phase(); }

void MiniDaziru::setPhase(ScanPhase phase) {
    if (phase != swirl_->phase()) swirl_->setPhase(phase);
}

void MiniDaziru::resizeEvent(QResizeEvent*) {
    swirl_->setGeometry(rect());
    placeCenter();
}

bool MiniDaziru::event(QEvent* event) {
    // The figure's text changed its size.
    if (event->type() == QEvent::LayoutRequest) placeCenter();
    return QWidget::event(event);
}

void MiniDaziru::placeCenter() {
    if (center_) {
        const QSize hint = center_->sizeHint();
        // A figure larger than the square gets negative offsets and overhangs evenly.
        center_->setGeometry((width() - hint.width()) / 2, (height() - hint.height()) / 2, hint.width(), hint.height());
    }
}

} // namespace vuzavo
