/*
 * Turns an arc over a faint ring by advancing an angle on a timer and repainting. Showing starts
 * the timer and hiding stops it; the angle is kept, so the arc resumes where it stood.
 */
#include "VuzavoVuzeraz/Shell/Views/Spinner.h"

#include <QPainter>

#include <cmath>

namespace vuzavo {

namespace {
constexpr int frameMs = 16;
// 360 × 16 / 900 is 6.4 degrees a frame.
constexpr double degreesPerFrame = 360.0 * frameMs / 900; // a turn in 0.9 s
} // namespace

Spinner::Spinner(const QColor& tint, int size, QWidget* parent) : QWidget(parent), tint_(tint), size_(size) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(frameMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        angle_ = std::fmod(angle_ + degreesPerFrame, 360.0);
        update();
    });
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double line = std::max(2.0, size_ / 10.0);
    // A pen is centred on its path, so half its width is taken off each side to keep the stroke
    // inside the widget.
    const QRectF ring = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    QColor faint = tint_;
    faint.setAlphaF(0.18f);
    p.setPen(QPen(faint, line));
    p.drawEllipse(ring);
    p.setPen(QPen(tint_, line, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, anticlockwise, so the negated angle turns
    // clockwise; the arc spans 100 degrees.
    p.drawArc(ring, int(-angle_ * 16), 100 * 16);
}

void Spinner::showEvent(QShowEvent*) { timer_.start(); }

void Spinner::hideEvent(QHideEvent*) { timer_.stop(); }

} // namespace vuzavo
