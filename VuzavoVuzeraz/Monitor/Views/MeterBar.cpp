/*
 * Shows a fraction as a thin capsule, either as a widget or drawn straight into another painter
 * through the static paint. The widget keeps the fraction it was given as the target and, when
 * animated, a spring that runs towards it. Each paint asks for the shown fraction, so a moving
 * spring needs only to trigger repaints.
 */
#include "VuzavoVuzeraz/Monitor/Views/MeterBar.h"

#include "VuzavoVuzeraz/Monitor/Views/MonitorGlow.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vuzavo {

MeterBar::MeterBar(double fraction, const QColor& tint, bool animated, QWidget* parent)
    : QWidget(parent), fraction_(fraction), tint_(tint) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(static_cast<int>(barHeight + 2 * glowRoom));
    if (animated) {
        spring_ = new Spring(0.5, 0.85, fraction, this);
        connect(spring_, &Spring::valueChanged, this, qOverload<>(&QWidget::update));
    }
}

void MeterBar::setFraction(double fraction) {
    if (fraction == fraction_) return;
    fraction_ = fraction;
    // The stored fraction jumps to the target at once while the spring follows, so the equality
    // test above compares targets and not the value on screen.
    if (spring_) spring_->setTarget(fraction);
    update();
}

void MeterBar::setTint(const QColor& tint) {
    if (tint == tint_) return;
    tint_ = tint;
    update();
}

double MeterBar::shownFraction() const { return spring_ ? spring_->value() : fraction_; }

QSize MeterBar::sizeHint() const { return {64, static_cast<int>(barHeight + 2 * glowRoom)}; }
QSize MeterBar::minimumSizeHint() const { return {0, static_cast<int>(barHeight + 2 * glowRoom)}; }

double MeterBar::fillWidth(double fraction, double width) {
    if (!(fraction > 0) || width <= 0) return 0; // NaN draws nothing too
    if (fraction > 1) return width;
    // On a track 60 wide, 0.5 gives 30 and 0.02 gives 1.2, raised to 3. The outer limit matters on
    // tracks narrower than 3, where the raised width would overrun the track.
    return std::min(width, std::max(3.0, fraction * width));
}

void MeterBar::paint(QPainter& p, const QRectF& bar, double fraction, const QColor& tint) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(paint::white(0.08));
    p.drawPath(paint::capsule(bar));
    const double w = fillWidth(fraction, bar.width());
    if (w > 0) {
        const QRectF fill(bar.left(), bar.top(), w, bar.height());
        QColor glow = tint;
        glow.setAlphaF(0.6 * tint.alphaF());
        // The glow goes down before the fill, which then covers its middle.
        MonitorGlow::capsule(p, fill, glow, 3);
        QLinearGradient shade(fill.topLeft(), fill.topRight());
        QColor start = tint;
        start.setAlphaF(0.7 * tint.alphaF());
        shade.setColorAt(0, start);
        shade.setColorAt(1, tint);
        p.setBrush(shade);
        p.drawPath(paint::capsule(fill));
    }
    p.restore();
}

void MeterBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(0, glowRoom, width(), barHeight), shownFraction(), tint_);
}

} // namespace vuzavo
