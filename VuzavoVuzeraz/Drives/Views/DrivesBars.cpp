/*
 * Paints the two thin bars, one for a known fraction and one for work without a figure. Both draw
 * a faint track and then a glowing capsule through the same helper, and differ in where the
 * capsule lies and how it is filled.
 */
#include "VuzavoVuzeraz/Drives/Views/DrivesBars.h"

#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {

void glowingCapsule(QPainter& painter, const QRectF& fill, const QBrush& brush, const QColor& tint) {
    QColor glow = tint;
    // The glow scales with the tint's own alpha, so a half-transparent tint glows at 0.35.
    glow.setAlphaF(0.7f * tint.alphaF());
    paint::withShadow(painter, fill.adjusted(-1, -1, 1, 1), glow, 4, {}, [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(paint::capsule(fill), brush);
    });
}

void track(QPainter& painter, const QRectF& rect) { painter.fillPath(paint::capsule(rect), paint::white(0.09)); }

} // namespace

double DrivesBar::fillWidth(double fraction, double width, double height) {
    // Written as a negation so that NaN gives no fill either.
    if (!(fraction > 0)) return 0;
    // On a bar 100 wide and 5 high, 0.02 gives 2 and is raised to 5, which keeps the capsule's
    // ends round, while 1.4 counts as 1 and gives 100.
    return std::min(std::max(width * std::min(fraction, 1.0), height), width);
}

void DrivesBar::paint(QPainter& painter, const QRectF& rect) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar(rect.left(), rect.top(), rect.width(), height);
    track(painter, bar);
    const double width = fillWidth(fraction, bar.width(), height);
    if (width > 0) {
        const QRectF fill(bar.left(), bar.top(), width, height);
        QBrush brush(tint);
        if (gradient) {
            QLinearGradient spread(fill.topLeft(), fill.topRight());
            spread.setStops(gradient->stops());
            brush = QBrush(spread);
        }
        glowingCapsule(painter, fill, brush, tint);
    }
    painter.restore();
}

double DrivesBusyBar::phase(double secondsSince2001, bool reducedMotion) {
    // One swing there and back takes 2π / 2.2, about 2.9 s.
    return reducedMotion ? 0.5 : std::sin(2.2 * secondsSince2001) * 0.5 + 0.5;
}

void DrivesBusyBar::paint(QPainter& painter, const QRectF& rect, double phase) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar(rect.left(), rect.top(), rect.width(), height);
    track(painter, bar);
    // The travel of 0.66 and the segment's 0.34 add up to the full width: on a bar 200 wide the 68
    // wide segment starts between 0 and 132.
    const QRectF segment(bar.left() + bar.width() * 0.66 * phase, bar.top(), bar.width() * 0.34, height);
    QLinearGradient gradient(segment.topLeft(), segment.topRight());
    QColor clear = tint;
    clear.setAlphaF(0);
    gradient.setColorAt(0, clear);
    gradient.setColorAt(0.5, tint);
    gradient.setColorAt(1, clear);
    glowingCapsule(painter, segment, QBrush(gradient), tint);
    painter.restore();
}

} // namespace vuzavo
