/*
 * Draws a running scan in three layers over a one-ring geometry: faint guide circles, a band per
 * live entry, then a sweep circling just outside the ring. The bands ease by comparing now with
 * the live stamp, while the sweep follows wallSeconds, so the two clocks need not agree. Reduced
 * motion puts the bands at their final places at once and leaves the sweep out.
 */
#include "VuzavoVuzeraz/DiskLens/Views/LensLiveRing.h"

#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/DiskLens/Views/LensPainter.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vuzavo {

void LensLiveRing::guides(QPainter& painter, QPointF center, double radius, double opacity) {
    const LensGeometry geometry(radius, 1);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(paint::white(opacity), 1));
    painter.setBrush(Qt::NoBrush);
    for (std::size_t k = 1; k < geometry.radii.size(); ++k)
        painter.drawEllipse(center, geometry.radii[k], geometry.radii[k]);
    painter.restore();
}

void LensLiveRing::paint(QPainter& painter, const LensLive& live, QPointF center, double radius, double now,
                         double wallSeconds, bool reduced) {
    const LensGeometry geometry(radius, 1);
    guides(painter, center, radius, 0.07);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Progress of the latest update: 0.07 s after the stamp gives 0.5. now must come from the
    // clock that set the stamp. Without a stamp it is 1, so the bands stand at their targets.
    const double e = reduced || !live.stamp ? 1 : std::clamp((now - *live.stamp) / 0.14, 0.0, 1.0);
    for (const auto& entry : live.entries) {
        auto previous = live.previous.find(entry.name.value_or(LensLive::foldedKey));
        // An entry with no previous place opens from zero width at its own start: one bound for
        // 0.2 to 0.5 covers 0.2 to 0.35 at half progress.
        const double lo = previous != live.previous.end() ? previous->second.first : entry.start;
        const double hi = previous != live.previous.end() ? previous->second.second : entry.start;
        const QPainterPath path = LensPainter::band(center, lo + e * (entry.start - lo), hi + e * (entry.end - hi),
                                                    geometry.radii[1], geometry.radii[2]);
        if (!path.isEmpty()) painter.fillPath(path, paint::colour(entry.color));
    }
    if (!reduced) {
        const double phase = std::fmod(wallSeconds, 2.4) / 2.4;
        const double rho = geometry.radii[2] + 7;
        const QRectF box(center.x() - rho, center.y() - rho, 2 * rho, 2 * rho);
        for (int i = 0; i < 28; ++i) {
            // The strokes are 0.009 of a turn long but start 0.008 apart, so they overlap and show
            // no seams. The 28 of them cover 0.225 of a turn, fading towards the tail; the
            // brightest ends at phase.
            const double t = 1 - i / 28.0;
            const double from = phase - 0.008 * i - 0.009;
            QPen pen(paint::colour(Theme::spectrumRGB(t), 0.9 * t), 3, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
            painter.setPen(pen);
            // Qt's angles run counter-clockwise from 3 o'clock in sixteenths of a degree.
            const double startDegrees = -(from * 360 - 90);
            painter.drawArc(box, static_cast<int>(std::lround(startDegrees * 16)),
                            static_cast<int>(std::lround(-0.009 * 360 * 16)));
        }
    }
    painter.restore();
}

} // namespace vuzavo
