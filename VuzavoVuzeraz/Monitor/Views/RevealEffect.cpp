/*
 * Draws its source as a pixmap with opacity and scale both taken from one progress value.
 * setProgress schedules the repaint, and draw clamps the value, painting nothing at 0 or below.
 */
#include "VuzavoVuzeraz/Monitor/Views/RevealEffect.h"

#include <QPainter>

#include <algorithm>

namespace vuzavo {

RevealEffect::RevealEffect(double startScale, QObject* parent) : QGraphicsEffect(parent), startScale_(startScale) {}

void RevealEffect::setProgress(double progress) {
    if (progress == progress_) return;
    progress_ = progress;
    update();
}

void RevealEffect::draw(QPainter* painter) {
    const double t = std::clamp(progress_, 0.0, 1.0);
    if (t <= 0) return;
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset);
    const QRectF bounds(offset, picture.deviceIndependentSize());
    const double scale = startScale_ + (1 - startScale_) * t;
    painter->save();
    painter->setOpacity(painter->opacity() * t);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Moving the origin to the centre and back makes the scaling keep the centre fixed: a start
    // scale of 0.9 at progress 0.5 draws at 0.95.
    painter->translate(bounds.center());
    painter->scale(scale, scale);
    painter->translate(-bounds.center());
    painter->drawPixmap(bounds.topLeft(), picture);
    painter->restore();
}

} // namespace vuzavo
