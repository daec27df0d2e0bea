/*
 * Turns sunburst arcs, given as fractions of a turn and a ring depth, into filled paths. Both
 * drawings build their shapes with band, so gaps and the cut-off for thin arcs are the same at
 * rest and in motion. At rest, draw adds hover, selection and first-ring labels, which labelCenter
 * admits by measuring the corners of the text with fraction. During a zoom, drawZoom widens the
 * chosen arc's window to the full circle and moves the rings inward, swapping the outer layout's
 * descendants for the inner layout.
 */
#include "VuzavoVuzeraz/DiskLens/Views/LensPainter.h"

#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vuzavo {

namespace {

constexpr double turn = 2 * std::numbers::pi;

double degrees(double radians) { return radians * 180 / std::numbers::pi; }

// Linear per channel: t 0 gives from, 1 gives to. t is not clamped, so callers keep it within 0 to
// 1.
RGB mix(const RGB& from, const RGB& to, double t) {
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t};
}

} // namespace

QPainterPath LensPainter::band(QPointF center, double s, double e, double r1, double r2) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    // Each ring gives up 0.75 on both edges, which leaves 1.5 between neighbouring rings. With the
    // next check, radii must differ by more than 2 for anything to be drawn.
    const double inner = r1 + 0.75;
    const double outer = r2 - 0.75;
    if (!(outer - inner > 0.5) || !(e - s > 0.00005)) return path;
    // A nearly full turn becomes two circles, and the even-odd rule leaves the inner one as a
    // hole. An arc outline would show a seam and side gaps where its ends meet.
    if (e - s > 0.9995) {
        path.addEllipse(center, outer, outer);
        path.addEllipse(center, inner, inner);
        return path;
    }
    // The quarter turn taken off moves fraction 0 from 3 o'clock to 12 o'clock: s = 0.25 gives
    // angle 0, pointing right.
    double a0 = s * turn - std::numbers::pi / 2;
    double a1 = e * turn - std::numbers::pi / 2;
    const double middle = (inner + outer) / 2;
    // Arcs longer than 3 at mid radius lose 0.6 at both ends, a gap of 1.2 between neighbours.
    // Shorter ones keep their full width, or trimming would eat most of them.
    if ((a1 - a0) * middle > 3) {
        a0 += 0.6 / middle;
        a1 -= 0.6 / middle;
    }
    // Qt counts degrees counter-clockwise with y up; the screen's clockwise angle a is -a there.
    const QRectF outerRect(center.x() - outer, center.y() - outer, 2 * outer, 2 * outer);
    const QRectF innerRect(center.x() - inner, center.y() - inner, 2 * inner, 2 * inner);
    // The outline runs along the outer arc clockwise, straight in to the inner end, and back along
    // the inner arc the other way. The moveTo and lineTo points match the arc starts; otherwise
    // arcTo would add a connecting line of its own.
    path.moveTo(center.x() + outer * std::cos(a0), center.y() + outer * std::sin(a0));
    path.arcTo(outerRect, -degrees(a0), -degrees(a1 - a0));
    path.lineTo(center.x() + inner * std::cos(a1), center.y() + inner * std::sin(a1));
    path.arcTo(innerRect, -degrees(a1), degrees(a1 - a0));
    path.closeSubpath();
    return path;
}

double LensPainter::fraction(QPointF point, QPointF center) {
    // Passing x first and the negated y second measures from straight up, clockwise. A point to
    // the right gives 0.25; one to the left gives -0.25, which becomes 0.75.
    double f = std::atan2(point.x() - center.x(), -(point.y() - center.y())) / turn;
    return f < 0 ? f + 1 : f;
}

std::optional<QPointF> LensPainter::labelCenter(QPointF center, const LensGeometry& geometry, double s, double e,
                                                QSizeF text) {
    const double mid = (s + e) / 2 * turn - std::numbers::pi / 2;
    const double radius = (geometry.radii[1] + geometry.radii[2]) / 2;
    const QPointF label(center.x() + radius * std::cos(mid), center.y() + radius * std::sin(mid));
    const double dx = text.width() / 2 + 5;
    const double dy = text.height() / 2 + 2;
    // The four corners of the padded box must lie 2 inside both ring edges and strictly between s
    // and e; one failing corner drops the label.
    for (QPointF corner : {QPointF(-dx, -dy), QPointF(dx, -dy), QPointF(-dx, dy), QPointF(dx, dy)}) {
        const QPointF point = label + corner;
        const double distance = std::hypot(point.x() - center.x(), point.y() - center.y());
        if (!(distance > geometry.radii[1] + 2 && distance < geometry.radii[2] - 2)) return std::nullopt;
        const double f = fraction(point, center);
        if (!(f > s && f < e)) return std::nullopt;
    }
    return label;
}

double LensPainter::zoomProgress(double elapsed, double duration) {
    if (!(duration > 0)) return 1; // a zero duration shows the end at once instead of dividing by it
    const double t = elapsed / duration;
    if (t <= 0) return 0;
    if (t > 1) return 1;
    // Both halves meet at 0.5 and mirror each other: t = 0.25 gives 0.0625, t = 0.75 gives 0.9375.
    if (t < 0.5) return 4 * t * t * t;
    return 1 - std::pow(2 - 2 * t, 3) / 2;
}

// Marks refer to positions in layout.arcs, so they hold only for the layout they were made from.
// geometry.radii needs an entry at depth + 1 for the arcs drawn.
void LensPainter::draw(QPainter& painter, const LensLayout& layout, QPointF center, const LensGeometry& geometry,
                       double alpha, const Marks& marks) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < layout.arcs.size(); ++i) {
        const LensArc& arc = layout.arcs[i];
        const int index = static_cast<int>(i);
        const QPainterPath path = band(center, arc.start, arc.end, geometry.radii[static_cast<std::size_t>(arc.depth)],
                                       geometry.radii[static_cast<std::size_t>(arc.depth) + 1]);
        if (path.isEmpty()) continue;
        const bool hovered = marks.hovered == index;
        RGB fill = hovered ? mix(arc.color, RGB{1, 1, 1}, 0.32) : arc.color;
        painter.fillPath(path, paint::colour(fill, alpha));
        if (marks.selected.contains(index)) {
            painter.fillPath(path, paint::colour(Theme::night, 0.42 * alpha));
            QPen dashed(paint::white(0.95 * alpha), 1.4, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
            dashed.setDashPattern({4 / 1.4, 3 / 1.4}); // Qt counts dashes in pen widths
            dashed.setMiterLimit(10);
            painter.strokePath(path, dashed);
        }
        if (hovered) painter.strokePath(path, QPen(paint::white(alpha), 1.6));
    }
    // Labels wait until the layout is practically opaque, so they do not appear during a fade.
    // They come after the arcs so that no fill covers them.
    if (marks.labels && alpha > 0.99 && !layout.rings[0].empty()) {
        const QFont font = paint::font(10.5, QFont::DemiBold);
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(paint::colour(Theme::night, 0.9));
        for (int index : layout.rings[0]) {
            const LensArc& arc = layout.arcs[static_cast<std::size_t>(index)];
            // 0.04 of a turn is 14.4 degrees; narrower arcs are passed over before their text is
            // measured.
            if (!(arc.end - arc.start > 0.04)) continue;
            QString name =
                arc.node ? QString::fromUtf8(arc.node->name().data(), static_cast<qsizetype>(arc.node->name().size()))
                         : text(QStringLiteral("lens.other"));
            const QSizeF size = metrics.boundingRect(QRectF(0, 0, 400, 40), Qt::AlignCenter, name).size();
            if (auto at = labelCenter(center, geometry, arc.start, arc.end, size)) {
                painter.drawText(
                    QRectF(at->x() - size.width() / 2, at->y() - size.height() / 2, size.width(), size.height()),
                    Qt::AlignCenter, name);
            }
        }
    }
    painter.restore();
}

void LensPainter::drawZoom(QPainter& painter, const LensTransition& transition, double p, QPointF center,
                           const LensGeometry& geometry) {
    const auto& knots = geometry.radii;
    const int n = static_cast<int>(knots.size());
    const double lo = p * transition.start;
    // The visible window shrinks from the whole turn at p = 0 to the chosen arc at p = 1. For an
    // arc from 0.25 to 0.75 at p = 0.5, lo is 0.125 and span 0.75, so map(0.25) is about 0.167 and
    // map(0.75) about 0.833. The floor prevents division by zero for an arc without width.
    const double span = std::max(1 + p * (transition.end - transition.start - 1), 0.000000001);
    const double shift = p * transition.depth;
    auto map = [&](double f) { return (f - lo) / span; };
    // Interpolates between ring edges, so depth may be fractional: 1.5 lies halfway from knots[1]
    // to knots[2]. Beyond the last edge the radius stays put, so a band out there has no thickness
    // and band returns an empty path.
    auto ringRadius = [&](double x) {
        if (x <= 0) return 0.0;
        if (x >= n - 1) return knots[static_cast<std::size_t>(n - 1)];
        auto i = static_cast<std::size_t>(x);
        return knots[i] + (x - static_cast<double>(i)) * (knots[i + 1] - knots[i]);
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    constexpr double epsilon = 0.000000001;
    for (const LensArc& arc : transition.outer.arcs) {
        const bool inside = transition.start - epsilon <= arc.start && arc.end <= transition.end + epsilon;
        // Deeper arcs within the chosen one are left to the inner layout below; drawing both would
        // paint the same places twice.
        if (inside && arc.depth > transition.depth) continue;
        // The chosen arc and its ancestors stay opaque while they open to a full ring; the others
        // fade to 0.25 at p = 1.
        const bool covers = arc.depth <= transition.depth && arc.start <= transition.start + epsilon &&
                            arc.end >= transition.end - epsilon;
        const double opacity = covers ? 1 : 1 - 0.75 * p;
        const double c = arc.depth - shift;
        // At c = -1 or less the ring has shrunk wholly into the centre.
        if (!(c > -1) || !(opacity > 0.01)) continue;
        const double s = std::clamp(map(arc.start), 0.0, 1.0);
        const double e = std::clamp(map(arc.end), 0.0, 1.0);
        const QPainterPath path = band(center, s, e, ringRadius(c), ringRadius(c + 1));
        if (!path.isEmpty()) painter.fillPath(path, paint::colour(arc.color, opacity));
    }
    for (const LensArc& arc : transition.inner.arcs) {
        const double width = transition.end - transition.start;
        // Inner fractions cover the chosen arc's own turn, so they are first scaled into its
        // window and then mapped like the outer arcs.
        const double s = std::clamp(map(transition.start + width * arc.start), 0.0, 1.0);
        const double e = std::clamp(map(transition.start + width * arc.end), 0.0, 1.0);
        const double c = transition.depth + arc.depth - shift;
        if (!(c > -1)) continue;
        // Inner arcs begin as the tint darkened by 12% per depth, at most 50%, and blend to their
        // own colour as p reaches 1, where draw can take over without a jump.
        const RGB dark = mix(transition.tint, Theme::night, std::min(0.12 * arc.depth, 0.5));
        const QPainterPath path = band(center, s, e, ringRadius(c), ringRadius(c + 1));
        if (!path.isEmpty()) painter.fillPath(path, paint::colour(mix(dark, arc.color, p)));
    }
    painter.restore();
}

} // namespace vuzavo
