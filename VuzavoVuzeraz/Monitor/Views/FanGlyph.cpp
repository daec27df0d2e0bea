/*
 * Turns a fan's speed into a rotation angle and paints the symbol at that angle. set stores the
 * speed and tint and lets updateTicker pause or resume the ticker, while paintEvent moves the
 * angle on by the time since the previous paint. Since the angle follows the clock and not a count
 * of frames, an uneven frame rate does not change the speed.
 */
#include "VuzavoVuzeraz/Monitor/Views/FanGlyph.h"

#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorGlow.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/Views/FrameTicker.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vuzavo {

double FanGlyph::Spin::advance(double now, double speed) {
    if (last) {
        // A long gap counts as 0.1 s at most, so the glyph does not leap, and a clock that steps
        // back counts as 0. At 2 revolutions a second, a step of 0.05 s adds 0.1 turn, about 0.63
        // radians.
        const double step = std::clamp(now - *last, 0.0, 0.1);
        angle += speed * step * 2 * std::numbers::pi;
    }
    last = now;
    if (angle > 2000) angle = std::fmod(angle, 2 * std::numbers::pi);
    return angle;
}

FanGlyph::FanGlyph(QWidget* parent) : QWidget(parent), ticker_(new FrameTicker(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(24, 24);
    ticker_->setRate(FrameRate::idle);
    updateTicker();
}

void FanGlyph::set(double speed, const QColor& tint) {
    const bool changed = speed != speed_ || tint != tint_;
    speed_ = speed;
    tint_ = tint;
    updateTicker();
    if (changed) update();
}

bool FanGlyph::isTurning() const { return ticker_->isActive(); }

void FanGlyph::updateTicker() {
    // Written as a negation so that a speed that is not a number also stands still, as do 0 and
    // negative speeds.
    const bool still = Motion::reduced() || !(speed_ > 0);
    if (ticker_->isPaused() != still) ticker_->setPaused(still);
    if (still) spin_.last.reset(); // the first step after a pause starts afresh
}

void FanGlyph::paintEvent(QPaintEvent*) {
    const bool reduced = Motion::reduced();
    // Under reduced motion the spin is left untouched, not advanced and hidden.
    const double angle = reduced ? 0.4 : spin_.advance(Scheduler::main().now(), speed_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor glow = tint_;
    glow.setAlphaF(0.5 * tint_.alphaF());
    // The stack's shadow, mostly its disc: one kept sprite, whatever the angle.
    MonitorGlow::dot(p, disc.center(), disc.width(), glow, 3);
    QColor fill = tint_;
    fill.setAlphaF(0.12 * tint_.alphaF());
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(disc);
    QColor ring = tint_;
    ring.setAlphaF(0.45 * tint_.alphaF());
    paint::strokeInside(p, disc, disc.width() / 2, ring, 1);
    const double box = paint::symbolBox(14);
    // The origin moves to the disc's centre first, so that the rotation turns the symbol about its
    // own middle.
    p.translate(disc.center());
    p.rotate(angle * 180 / std::numbers::pi);
    drawSymbol(p, QRectF(-box / 2, -box / 2, box, box), QStringLiteral("fan.fill"), tint_, SymbolWeight::medium);
}

} // namespace vuzavo
