/*
 * Paints a usage arc with a swirl inside it. The static paint function depends only on its
 * arguments, while the widget supplies the stored fraction and a phase derived from the clock. As
 * the phase follows the time and not a count of frames, skipped frames do not slow the turning. A
 * change of the fraction asks for its own repaint, so it also shows while the ticker is paused.
 */
#include "VuzavoVuzeraz/Monitor/Views/DiskRing.h"

#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/FrameTicker.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vuzavo {

DiskRing::DiskRing(QWidget* parent) : QWidget(parent), ticker_(new FrameTicker(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    ticker_->setRate(FrameRate::idle);
    ticker_->setPaused(Motion::reduced());
}

void DiskRing::setUsedFraction(double fraction) {
    if (fraction == used_) return;
    used_ = fraction;
    update();
}

bool DiskRing::isTurning() const { return ticker_->isActive(); }

bool DiskRing::showsArc(double fraction) { return fraction > 0.004; }

double DiskRing::phase(double seconds, bool reduced) {
    if (reduced) return 0.6;
    // The hourly wrap keeps the angle small: 7210 s becomes 10 s, a phase of 7 radians.
    return std::fmod(seconds, 3600.0) * 0.7;
}

void DiskRing::paint(QPainter& p, const QRectF& rect, double used, double phase) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = rect.center();
    // The 5 point stroke reaches 2.5 beyond the radius, so 3 points keep it inside: in a 54 point
    // ring the radius is 24 and the edge 26.5 of 27.
    const double r = std::min(rect.width(), rect.height()) / 2 - 3;
    if (r <= 0) {
        p.restore();
        return;
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(paint::white(0.09), 5));
    p.drawEllipse(c, r, r);

    if (showsArc(used)) {
        const double f = std::min(used, 1.0);
        // Clockwise from the top; Qt's conical gradient runs the other way, so its stops are mirrored.
        QConicalGradient spectrum(c, 90);
        spectrum.setColorAt(0, paint::colour(Theme::cyan));
        // A third of the way anticlockwise is two thirds clockwise, so the arc runs cyan, violet,
        // magenta and back to cyan.
        spectrum.setColorAt(1.0 / 3, paint::colour(Theme::magenta));
        spectrum.setColorAt(2.0 / 3, paint::colour(Theme::violet));
        spectrum.setColorAt(1, paint::colour(Theme::cyan));
        QPainterPath arc;
        const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
        arc.arcMoveTo(box, 90);
        // Angles count anticlockwise from three o'clock, so 90 is the top and a negative sweep
        // runs clockwise. A fraction of 0.25 sweeps -90 and ends at three o'clock.
        arc.arcTo(box, 90, -f * 360);
        p.strokePath(arc, QPen(QBrush(spectrum), 5, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    }

    // Adds the colours up, so the arms brighten what lies beneath them; the hub afterwards needs
    // normal blending again.
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    const RGB arms[3] = {Theme::cyan, Theme::violet, Theme::magenta};
    for (int k = 0; k < 3; ++k) {
        const double a = phase + k * 2 * std::numbers::pi / 3;
        QPainterPath arm;
        arm.moveTo(c + QPointF(std::cos(a), std::sin(a)) * 0.2 * r);
        for (int j = 1; j <= 18; ++j) {
            const double t = j / 18.0;
            // Along its 18 segments an arm bends by 2.2 radians and goes from 0.2 to 0.76 of the
            // radius. With a radius of 24 it ends at 18.24, short of the track's inner edge at
            // 21.5.
            const double angle = a + t * 2.2, distance = r * (0.2 + 0.56 * t);
            arm.lineTo(c + QPointF(std::cos(angle), std::sin(angle)) * distance);
        }
        p.strokePath(arm, QPen(paint::colour(arms[k], 0.75), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(Qt::NoPen);
    p.setBrush(paint::white(0.85));
    p.drawEllipse(c, 0.16 * r, 0.16 * r);
    p.restore();
}

void DiskRing::paintEvent(QPaintEvent*) {
    const bool reduced = Motion::reduced();
    // Checked at each paint, so a changed motion setting takes effect with the next repaint,
    // whatever caused it.
    if (ticker_->isPaused() != reduced) ticker_->setPaused(reduced);
    QPainter p(this);
    // The clock counts from 1970 and phase from 2001; the difference between the two is taken off.
    const double seconds = Scheduler::main().secondsSince1970() - 978307200.0;
    paint(p, QRectF(rect()), used_, phase(seconds, reduced));
}

} // namespace vuzavo
