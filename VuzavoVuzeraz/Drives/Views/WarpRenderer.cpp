/*
 * Paints one frame of the warp from a size and a WarpClock, keeping no state between frames apart
 * from a star table built on first use, so the motion comes from the clock's own values. draw()
 * turns size and clock into a Frame (centre, gauge radius, reach, tint) and hands it down through
 * the layers in a fixed order: glow, added tunnel and star light, dark shade, gauge or platter or
 * both while they cross-fade, then the shock. Shapes that move are worked out apart from their
 * painting, in forEachRing, forEachStreak, forEachTrail and marks, so that another painter can lay
 * down the same shapes by its own means.
 */
#include "VuzavoVuzeraz/Drives/Views/WarpRenderer.h"

#include "VuzavoVuzeraz/Drives/WarpClock.h"
#include "VuzavoVuzeraz/Effects/Views/DaziruRenderer.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vuzavo {

namespace {

constexpr double pi = std::numbers::pi;

// Rounds down rather than towards zero, so negative input wraps as well: -0.25 gives 0.75.
// drawPlatter relies on this when the head's angle is smaller than the sector's.
double fract(double x) { return x - std::floor(x); }

RGB mix(const RGB& a, const RGB& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

QColor rgba(const RGB& rgb, double opacity) { return paint::colour(rgb, std::clamp(opacity, 0.0, 1.0)); }

// Screen y grows downward, so growing angles run clockwise: 0 is right of the centre, pi / 2 below
// it and -pi / 2 above it.
QPointF polar(QPointF centre, double radius, double angle) {
    return {centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle)};
}

double radians(double degrees) { return degrees * pi / 180; }

// Qt measures arc angles counter-clockwise in degrees; ours run clockwise on screen in radians.
void arc(QPainterPath& path, QPointF centre, double radius, double from, double span) {
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Starts a new subpath at the arc's first point; arcTo alone would join the arc to the path's
    // current position with a straight line.
    path.arcMoveTo(box, -from * 180 / pi);
    path.arcTo(box, -from * 180 / pi, -span * 180 / pi);
}

// A conic gradient whose location 0 lies at `start` (clockwise on screen) and that runs clockwise.
QConicalGradient conic(QPointF centre, double start, std::initializer_list<std::pair<double, QColor>> stops) {
    // Qt's conical gradient runs counter-clockwise, so the start angle is negated and each
    // location mirrored: a stop a quarter turn clockwise, at 0.25, is set at 0.75.
    QConicalGradient gradient(centre, -start * 180 / pi);
    for (const auto& [at, colour] : stops) gradient.setColorAt(std::clamp(1 - at, 0.0, 1.0), colour);
    return gradient;
}

void strokeLine(QPainter& p, QPointF a, QPointF b, const QBrush& brush, double width, Qt::PenCapStyle cap) {
    p.setPen(QPen(brush, width, Qt::SolidLine, cap));
    p.drawLine(a, b);
}

void fillCircle(QPainter& p, QPointF centre, double radius, const QBrush& brush) {
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawEllipse(centre, radius, radius);
}

QRadialGradient radial(QPointF centre, double radius, std::initializer_list<std::pair<double, QColor>> stops) {
    QRadialGradient gradient(centre, std::max(radius, 0.001));
    for (const auto& [at, colour] : stops) gradient.setColorAt(std::clamp(at, 0.0, 1.0), colour);
    return gradient;
}

using Frame = WarpRenderer::Frame;

} // namespace

// The spin is the same as forEachStreak's, time * 0.05, and must stay so, or the streaks would
// drift off the spokes they run along.
WarpRenderer::Spokes WarpRenderer::spokes(const Frame& f, const WarpClock& clock) {
    Spokes spokes;
    spokes.spin = clock.time * 0.05;
    spokes.from = f.gauge * 1.12;
    spokes.peak = 0.16 + 0.16 * clock.speed;
    return spokes;
}

// Nine rings evenly spaced in depth move towards the viewer as travel grows. Depth z falls from 1
// to 0.07 and the radius is 0.42 gauge / z, so a ring at z = 0.3 stands at 1.4 gauge and speeds up
// as it nears; past the end it wraps back to the far depth.
void WarpRenderer::forEachRing(const Frame& f, const WarpClock& clock, const std::function<void(const Ring&)>& use) {
    for (int i = 0; i < 9; ++i) {
        const double x = i / 9.0 + clock.travel * 0.55;
        const double z = (1 - fract(x)) * 0.93 + 0.07;
        const double radius = f.gauge * 0.42 / z;
        // Only rings clear of the gauge and not far beyond the reach are handed on. Written as a
        // negated test, it also drops a radius that is not a number.
        if (!(radius > f.gauge * 1.1 && radius < f.reach * 1.15)) continue;
        // Fades in over half a gauge and out over the last quarter of the reach, so rings do not
        // pop at either limit. With a gauge of 100, a ring at radius 125 has (125 - 110) / 50 =
        // 0.3 of its light, if the outer limit is still far.
        const double fade = std::min((radius - f.gauge * 1.1) / (f.gauge * 0.5), 1.0) *
                            std::min((f.reach * 1.15 - radius) / (f.reach * 0.25), 1.0);
        const double near = 1 - z;
        use({radius, near, fade * (near * 0.1 + clock.speed * 0.3 + 0.1)});
    }
}

// Thirty streaks share twelve spokes by i % 12, so the first six spokes carry three each and the
// rest two. Each moves at its own 0.7 to 1.2 times the travel, which keeps streaks on one spoke
// from moving in step.
void WarpRenderer::forEachStreak(const Frame& f, const WarpClock& clock,
                                 const std::function<void(const Streak&)>& use) {
    const double spin = clock.time * 0.05;
    for (int i = 0; i < 30; ++i) {
        // Multiples of 0.6180339 scatter the starting phases without a random table: 0, 0.618,
        // 0.236, 0.854 and so on.
        const double g = i * 0.6180339;
        const double phase = g + clock.travel * (fract(7 * g) * 0.5 + 0.7);
        const double z = (1 - fract(phase)) * 0.93 + 0.07;
        const double length = f.gauge * 0.42 / z;
        if (!(length > f.gauge * 1.15 && length < f.reach)) continue;
        const double nn = (1 - z) * (1 - z);
        const double fade = std::min((length - f.gauge * 1.15) / (f.gauge * 0.4), 1.0);
        const double angle = spin + (i % 12) * 2 * pi / 12;
        // Length grows with both nearness and speed: at z = 0.5, nn is 0.25 and the streak is 12.5
        // * 0.6 = 7.5 long at speed 0, 12.5 * 2 = 25 at speed 1.
        use({polar(f.center, length, angle), polar(f.center, length + (nn * 26 + 6) * (clock.speed * 1.4 + 0.6), angle),
             nn * 3.2 + 1.6, fade * (clock.speed * 0.6 + 0.25)});
    }
}

// Sets no composition mode itself: the light adds up only because draw() has already put the
// painter in Plus mode.
void WarpRenderer::drawTunnel(QPainter& p, const Frame& f, const WarpClock& clock) {
    const Spokes s = spokes(f, clock);
    QPainterPath path;
    for (int k = 0; k < 12; ++k) {
        const double angle = s.spin + k * 2 * pi / 12;
        path.moveTo(polar(f.center, s.from, angle));
        path.lineTo(polar(f.center, f.reach, angle));
    }
    // One radial gradient about the common centre serves all twelve spokes, so they can be stroked
    // as a single path. Its stops are fractions of the reach, hence gauge / reach for the inner
    // one.
    QRadialGradient spokeGradient(f.center, f.reach);
    const double inner = f.gauge / f.reach;
    spokeGradient.setColorAt(inner, rgba(f.tint, 0.05));
    spokeGradient.setColorAt((inner + 1) / 2, rgba(f.tint, s.peak));
    spokeGradient.setColorAt(1, rgba(f.tint, 0.03));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(spokeGradient), 1));
    p.drawPath(path);
    const RGB light = ringLight(f);
    forEachRing(f, clock, [&](const Ring& ring) {
        QPolygonF corners;
        // The corners use the spokes' spin and twelfths of a turn, so each ring bends exactly
        // where it crosses a spoke.
        for (int j = 0; j < 12; ++j) corners << polar(f.center, ring.radius, s.spin + j * 2 * pi / 12);
        p.setBrush(Qt::NoBrush);
        // A wide, dim stroke goes under a narrow, bright one to look like a glowing line; this
        // stands in for a blur.
        p.setPen(QPen(rgba(f.tint, 0.35 * ring.k), ring.near * 6 + 5));
        p.drawPolygon(corners);
        p.setPen(QPen(rgba(light, ring.k), ring.near * 1.4 + 0.8));
        p.drawPolygon(corners);
    });
    const RGB streak = streakLight(f);
    forEachStreak(f, clock, [&](const Streak& line) {
        strokeLine(p, line.from, line.to, rgba(streak, line.alpha), line.width, Qt::FlatCap);
    });
}

RGB WarpRenderer::ringLight(const Frame& f) { return mix(f.tint, Theme::white, 0.35); }
RGB WarpRenderer::streakLight(const Frame& f) { return mix(f.tint, Theme::white, 0.65); }

// A star shows once its head has left 0.9 gauge, and its trail reaches back to where a deeper z
// would put it. With gauge 100, lane 0.5 and z 0.25 the head is at 45 / 0.25 = 180; at speed 1, k
// is 0.36 and the tail 45 / 0.52 = 86.5, held at 90, while at speed 0 the tail is at about 175.
void WarpRenderer::forEachTrail(const Frame& f, const WarpClock& clock, const std::function<void(const Trail&)>& use) {
    const auto& stars = WarpRenderer::stars();
    const int count = WarpRenderer::visibleStars(clock.speed);
    const RGB second = Theme::spectrumRGB(0.8 - 0.6 * clock.tint);
    const double k = 0.3 * clock.speed * clock.speed + 0.05 * clock.speed + 0.01;
    const double inner = f.gauge * 0.9;
    for (int s = 0; s < count; ++s) {
        const WarpStar& star = stars[std::size_t(s)];
        const double phase = fract(star.offset + star.rate * clock.travel);
        const double z = (1 - phase) * 0.93 + 0.07;
        const double radius = inner * star.lane;
        const double head = radius / z;
        if (!(head > inner)) continue;
        const double tail = std::max(radius / (z + (z + 0.5) * k), inner);
        if (!(tail < f.reach)) continue;
        const double near = 1 - z;
        // Light rises over the first 12% of a star's run, so it does not appear at once when its
        // phase wraps to 0. Trails that come out below 0.03 are skipped to spare the drawing.
        const double alpha = star.brightness * std::min(phase / 0.12, 1.0) * (near * 0.7 + 0.3);
        if (alpha < 0.03) continue;
        const RGB base = star.white > 0.5 ? second : f.tint;
        // The head is kept at least 1.2 beyond the tail, so a slow star still has a visible line
        // and its gradient has a direction.
        use({polar(f.center, tail, star.angle), polar(f.center, std::max(head, tail + 1.2), star.angle),
             star.width * (0.7 + 2 * near * near), mix(base, Theme::white, star.white * 0.6 + 0.2), alpha});
    }
}

namespace {

void drawStars(QPainter& p, const Frame& f, const WarpClock& clock) {
    WarpRenderer::forEachTrail(f, clock, [&p](const WarpRenderer::Trail& trail) {
        strokeLine(p, trail.tail, trail.head, rgba(trail.colour, trail.alpha * 0.16), trail.width * 3.8, Qt::RoundCap);
        QLinearGradient gradient(trail.tail, trail.head);
        gradient.setColorAt(0, rgba(trail.colour, 0));
        gradient.setColorAt(1, rgba(trail.colour, trail.alpha));
        strokeLine(p, trail.tail, trail.head, QBrush(gradient), trail.width, Qt::RoundCap);
    });
}

// The dial covers 270° clockwise: position 0 is at the lower left (135°), 0.5 at the top (270°)
// and 1 at the lower right (405°, that is 45°).
double gaugeAngle(double position) { return radians(135 + 270 * position); }

// 60 dashes over the 270° track, 2.4 points apart, in units of the track's width.
QList<qreal> trackDashes(const Frame& f) {
    const double w = f.gauge * 0.085;
    const double R = f.gauge - w / 2;
    const double dash = R * 1.5 * pi / 60 - 2.4;
    // Qt measures dash patterns in pen widths, hence the division by w. For a gauge of 200, w is
    // 17, R 191.5 and the dash 12.6, giving about 0.74 on and 0.14 off. The floor of 0.1 keeps the
    // dash positive on a very small dial.
    return {std::max(dash, 0.1) / w, 2.4 / w};
}

} // namespace

// Depends on the frame alone and not on the clock, so its result can be kept while the size stands
// still.
void WarpRenderer::drawScale(QPainter& base, const Frame& f) {
    const double w = f.gauge * 0.085;
    const double R = f.gauge - w / 2;
    QPen track(paint::white(0.085), w, Qt::CustomDashLine, Qt::FlatCap);
    track.setDashPattern(trackDashes(f));
    QPainterPath trackPath;
    arc(trackPath, f.center, R, radians(135), radians(270));
    base.setBrush(Qt::NoBrush);
    base.setPen(track);
    base.drawPath(trackPath);
    // Ticks: minor first, then major.
    const double logScale = std::log10(7000.0);
    QPainterPath minor;
    QPainterPath major;
    for (double decade = 1; decade <= 1000; decade *= 10) {
        // The scale is logarithmic from 1 to 7000: log10(7000) is about 3.845, so 10 lies at 0.26
        // of the dial and 1000 at 0.78.
        const double a = gaugeAngle(std::log10(decade) / logScale);
        major.moveTo(polar(f.center, f.gauge * 1.045, a));
        major.lineTo(polar(f.center, f.gauge * 1.12, a));
        for (int m = 2; m <= 9 && decade * m <= 7000; ++m) {
            const double b = gaugeAngle(std::log10(decade * m) / logScale);
            minor.moveTo(polar(f.center, f.gauge * 1.045, b));
            minor.lineTo(polar(f.center, f.gauge * 1.08, b));
        }
    }
    // 7000 is no power of ten, so the loop gives it only a minor tick; the major one at the end of
    // the dial is added here.
    major.moveTo(polar(f.center, f.gauge * 1.045, gaugeAngle(1)));
    major.lineTo(polar(f.center, f.gauge * 1.12, gaugeAngle(1)));
    base.setPen(QPen(paint::white(0.22), 1));
    base.drawPath(minor);
    base.setPen(QPen(paint::white(0.6), 1.5));
    base.drawPath(major);
    // Labels.
    base.setFont(paint::font(std::max(f.gauge * 0.062, 9.0), QFont::DemiBold, paint::Design::monospaced));
    base.setPen(paint::secondaryText());
    for (int value : {1, 10, 100, 1000, 7000}) {
        // The text is centred in a box around the point, so labels of one to four digits all sit
        // on the same circle.
        const QPointF at = polar(f.center, f.gauge * 1.235, gaugeAngle(std::log10(double(value)) / logScale));
        base.drawText(QRectF(at.x() - 40, at.y() - 20, 80, 40), Qt::AlignCenter, QString::number(value));
    }
}

// Returns up to two marks, leaving out a position that is not set. Each spans the track, which
// runs from gauge - w to gauge, and overhangs it by half a width on both sides.
std::vector<WarpRenderer::Mark> WarpRenderer::marks(const Frame& f, const WarpClock& clock) {
    const double w = f.gauge * 0.085;
    std::vector<Mark> marks;
    auto mark = [&](std::optional<double> position, const RGB& colour) {
        if (!position) return;
        const double a = gaugeAngle(*position);
        marks.push_back({polar(f.center, f.gauge - 1.5 * w, a), polar(f.center, f.gauge + w / 2, a), colour});
    };
    mark(clock.writeMark, Theme::magenta);
    mark(clock.readMark, Theme::cyan);
    return marks;
}

void WarpRenderer::drawMarks(QPainter& base, const Frame& f, const WarpClock& clock) {
    base.save();
    base.setCompositionMode(QPainter::CompositionMode_Plus);
    for (const Mark& mark : marks(f, clock)) {
        strokeLine(base, mark.from, mark.to, rgba(mark.colour, 0.35), 9, Qt::RoundCap);
        strokeLine(base, mark.from, mark.to, rgba(mark.colour, 1), 2.6, Qt::RoundCap);
    }
    base.restore();
}

void WarpRenderer::drawNeedle(QPainter& base, const Frame& f, const WarpClock& clock) {
    if (clock.needle <= 0.004) return;
    // The order matters: the body is painted over the glow and hides it under the dashes, and the
    // tip's light is then added on top of both.
    for (NeedlePart part : {NeedlePart::glow, NeedlePart::body, NeedlePart::tip})
        drawNeedlePart(base, f, clock.needle, part);
}

// Takes the position rather than the clock, so a caller can draw one part at a position of its
// choosing; that is why the lower limit is tested here as well as in drawNeedle.
void WarpRenderer::drawNeedlePart(QPainter& base, const Frame& f, double position, NeedlePart part) {
    const double w = f.gauge * 0.085;
    const double R = f.gauge - w / 2;
    if (position <= 0.004) return;
    QPainterPath needle;
    arc(needle, f.center, R, radians(135), radians(270 * position));
    switch (part) {
    case NeedlePart::glow:
        base.save();
        base.setCompositionMode(QPainter::CompositionMode_Plus);
        base.setBrush(Qt::NoBrush);
        base.setPen(QPen(rgba(f.tint, 0.2), 3.2 * w, Qt::SolidLine, Qt::FlatCap));
        base.drawPath(needle);
        base.setPen(QPen(rgba(f.tint, 0.28), 1.9 * w, Qt::SolidLine, Qt::FlatCap));
        base.drawPath(needle);
        base.restore();
        break;
    case NeedlePart::body: {
        // Stops are fractions of a full turn, while the dial covers only 0.75 of one, so 0.75 *
        // position is the needle's tip. At position 0.4 the palest colour falls at 0.3 of a turn,
        // 108°, which is just 270° * 0.4. The lower limits keep the stops apart when the needle is
        // short.
        QPen body(QBrush(conic(f.center, radians(135),
                               {{0, rgba(mix(f.tint, Theme::violet, 0.65), 1)},
                                {std::max(0.45 * position, 0.01), rgba(f.tint, 1)},
                                {std::max(0.75 * position, 0.02), rgba(mix(f.tint, Theme::white, 0.45), 1)},
                                {1, rgba(f.tint, 1)}})),
                  w, Qt::CustomDashLine, Qt::FlatCap);
        // Same pattern, width and starting angle as the track in drawScale, so the lit dashes lie
        // exactly over the dim ones. Change both together.
        body.setDashPattern(trackDashes(f));
        base.save();
        base.setBrush(Qt::NoBrush);
        base.setPen(body);
        base.drawPath(needle);
        base.restore();
        break;
    }
    case NeedlePart::tip: {
        base.save();
        base.setCompositionMode(QPainter::CompositionMode_Plus);
        const double a = gaugeAngle(position);
        strokeLine(base, polar(f.center, f.gauge * 0.8, a), polar(f.center, f.gauge * 1.06, a), paint::white(0.95), 2.4,
                   Qt::RoundCap);
        const QPointF tip = polar(f.center, R, a);
        fillCircle(base, tip, 2.4 * w,
                   radial(tip, 2.4 * w, {{0, paint::white(0.85)}, {0.5, rgba(f.tint, 0.45)}, {1, rgba(f.tint, 0)}}));
        base.restore();
        break;
    }
    }
}

namespace {

QPainterPath sector(QPointF centre, double inner, double outer, double from, double to) {
    QPainterPath path;
    arc(path, centre, outer, from, to - from);
    const QRectF box(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner);
    // arcTo first draws the straight edge in to the inner circle, then runs back counter-clockwise
    // from `to` to `from`; closing the path gives the other edge.
    path.arcTo(box, -to * 180 / pi, (to - from) * 180 / pi);
    path.closeSubpath();
    return path;
}

} // namespace

// Sectors are numbered track by track from the inside out, and those below `filled` are drawn as
// written. When progress is known, the head comes from it and the picture does not depend on time;
// otherwise time drives both head and scan.
void WarpRenderer::drawPlatter(QPainter& base, const Frame& f, const WarpClock& clock, bool reducedMotion) {
    const double outer = f.gauge * 1.06;
    const double inner = f.gauge * 0.5;
    const double t = (outer - inner) / 6;
    // Far from the tracks on purpose: with progress known, heat comes out well below zero and no
    // sweep is drawn.
    double scan = -10;
    double filled = 0;
    if (clock.isIndeterminate) {
        // The sweep runs outward from -1 to 7 in track numbers, starting inside the first track,
        // and repeats each 1 / 0.55, about 1.8, units of clock time.
        scan = fract(clock.time * 0.55) * 8 - 1;
    } else {
        filled = clock.progress * WarpClock::sectorCount;
    }
    double head = reducedMotion ? -pi / 2 : clock.time * 2.6;
    if (!clock.isIndeterminate) head = WarpClock::headAt(filled).angle;
    QPainterPath unwritten;
    int index = 0;
    for (int k = 0; k < WarpClock::trackCount; ++k) {
        const int n = WarpClock::trackSectors[k];
        const double r0 = inner + t * k + 1.5;
        const double r1 = inner + t * (k + 1) - 1.5;
        // Each track is turned a little further than the one inside it, so the gaps between
        // sectors do not line up into spokes.
        const double a0 = -pi / 2 + 0.21 * k;
        const double span = 2 * pi / n;
        const RGB trackColour = mix(Theme::cyan, Theme::violet, k / 5.0 * 0.75);
        const double heat = 1 - std::abs(scan - k) / 1.3;
        for (int j = 0; j < n; ++j, ++index) {
            const double from = a0 + span * j + 0.012;
            const double to = a0 + span * (j + 1) - 0.012;
            const double middle = (from + to) / 2;
            // The part of a turn since the head passed the sector's middle. The sixth power makes
            // a short afterglow: 1 just behind the head, 0.18 a quarter turn back, 0.016 at half a
            // turn.
            const double r = fract((head - middle) / (2 * pi));
            const double q = std::pow(1 - r, 6);
            const QPainterPath piece = sector(f.center, r0, r1, from, to);
            if (index < filled) {
                // The ten newest sectors are still cooling from white to their track's colour.
                // With `filled` at 50, sector 45 has fresh = 0.5: it is mixed 0.375 towards white
                // and gets a further 0.25 of added white.
                const double fresh = std::min((filled - index) / 10, 1.0);
                base.fillPath(piece, rgba(mix(trackColour, Theme::white, (1 - fresh) * 0.75),
                                          (1 - fresh) * 0.25 + q * 0.25 + 0.5));
                if (fresh < 1) {
                    base.save();
                    base.setCompositionMode(QPainter::CompositionMode_Plus);
                    base.fillPath(piece, paint::white((1 - fresh) * 0.5));
                    base.restore();
                }
            } else {
                // Unwritten sectors are gathered and painted once after the loop, over the head's
                // and the sweep's light.
                unwritten.addPath(piece);
                if (q > 0.03 || heat > 0.02) {
                    base.save();
                    base.setCompositionMode(QPainter::CompositionMode_Plus);
                    if (q > 0.03) base.fillPath(piece, rgba(Theme::amber, q * 0.42));
                    if (heat > 0.02) base.fillPath(piece, rgba(Theme::cyan, heat * 0.4));
                    base.restore();
                }
            }
        }
    }
    base.fillPath(unwritten, paint::white(0.055));
    base.strokePath(unwritten, QPen(paint::white(0.1), 0.7));
    base.save();
    base.setCompositionMode(QPainter::CompositionMode_Plus);
    QPainterPath ring;
    // With the odd-even rule the smaller circle cuts a hole, so the sweep's light stays off the
    // platter's middle.
    ring.setFillRule(Qt::OddEvenFill);
    ring.addEllipse(f.center, inner - 4, inner - 4);
    ring.addEllipse(f.center, outer + 6, outer + 6);
    // Locations run clockwise from the head, so those just below 1 lie behind it: the amber tail
    // builds over the last 14% of a turn, about 50°, ends in a thin white edge and drops to clear
    // at the head.
    base.fillPath(ring, conic(f.center, head,
                              {{0, rgba(Theme::amber, 0)},
                               {0.86, rgba(Theme::amber, 0)},
                               {0.985, rgba(Theme::amber, 0.3)},
                               {0.998, paint::white(0.55)},
                               {1, paint::white(0)}}));
    const QPointF armFrom = polar(f.center, inner - 8, head);
    const QPointF armTo = polar(f.center, outer + 12, head);
    strokeLine(base, armFrom, armTo, rgba(Theme::amber, 0.45), 7, Qt::RoundCap);
    strokeLine(base, armFrom, armTo, paint::white(0.95), 1.8, Qt::RoundCap);
    fillCircle(base, armTo, 12,
               radial(armTo, 12, {{0, paint::white(0.9)}, {0.5, rgba(Theme::amber, 0.5)}, {1, rgba(Theme::amber, 0)}}));
    base.restore();
    base.setBrush(Qt::NoBrush);
    base.setPen(QPen(rgba(Theme::cyan, 0.35), 1));
    base.drawEllipse(f.center, outer + 6, outer + 6);
    // Turns against the head at 0.3 of its rate. The first and last colours are the same, so no
    // seam shows where the gradient closes.
    base.setPen(QPen(QBrush(conic(f.center, -0.3 * head,
                                  {{0, rgba(Theme::cyan, 1)},
                                   {1.0 / 3, rgba(Theme::violet, 1)},
                                   {2.0 / 3, rgba(Theme::magenta, 1)},
                                   {1, rgba(Theme::cyan, 1)}})),
                     1.6));
    base.drawEllipse(f.center, inner - 5, inner - 5);
}

// Lasts 1.6 units of clock time from shockStart and draws nothing before or after, so a start left
// set in the clock is harmless once it has run out.
void WarpRenderer::drawShock(QPainter& p, const Frame& f, const WarpClock& clock) {
    if (!clock.shockStart) return;
    const double e = clock.time - *clock.shockStart;
    if (!(e >= 0 && e < 1.6)) return;
    const double b = 1 - e / 1.6;
    // b falls from 1 to 0; cubing it throws the rings out fast and slows them near the end.
    // Halfway, at e = 0.8, M is 0.125 and the first ring has already covered 0.875 of its way.
    const double M = b * b * b;
    const double N = std::pow(b, 1.6);
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    const double flash = 1 - e / 0.4;
    if (flash > 0) {
        fillCircle(
            p, f.center, f.gauge * 2.2,
            radial(f.center, f.gauge * 2.2,
                   {{0, paint::white(0.6 * flash)}, {0.5, rgba(Theme::cyan, 0.3 * flash)}, {1, paint::white(0)}}));
    }
    const RGB colours[3] = {Theme::cyan, Theme::magenta, Theme::white};
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        // Later rings set off once 1 - M exceeds 0.09 * i; the division lets all three arrive at
        // the reach together.
        double R = (1 - M - 0.09 * i) / (1 - 0.09 * i);
        if (R <= 0) continue;
        R = std::min(R, 1.0);
        const double radius = f.gauge + (f.reach - f.gauge) * R;
        p.setPen(QPen(rgba(colours[i], N * 0.22), b * 18 + 4));
        p.drawEllipse(f.center, radius, radius);
        p.setPen(QPen(rgba(colours[i], N * 0.7), b * 2.4 + 0.5));
        p.drawEllipse(f.center, radius, radius);
    }
    p.restore();
}

namespace {

// A draw in [a, b): the top 53 bits of the next value.
double halfOpen(SeededGenerator& generator, double a, double b) {
    for (;;) {
        const double value = a + (b - a) * (double(generator.next() >> 11) * 0x1p-53);
        // Rounding in the sum can land exactly on b even though the factor is below 1; such a draw
        // is thrown away and made again.
        if (value != b) return value;
    }
}

} // namespace

const std::vector<WarpStar>& WarpRenderer::stars() {
    static const std::vector<WarpStar> field = [] {
        // The fixed seed gives the same sky on each run. The draws below share one sequence, so
        // adding, removing or reordering one changes the whole field.
        SeededGenerator generator(0xD21E5EEDull);
        std::vector<WarpStar> list;
        list.reserve(420);
        for (int i = 0; i < 420; ++i) {
            WarpStar star;
            star.angle = halfOpen(generator, 0, 2 * pi);
            star.lane = generator.closed(0.22, 1);
            star.offset = halfOpen(generator, 0, 1);
            star.rate = generator.closed(0.65, 1.4);
            star.width = generator.closed(0.7, 1.9);
            star.brightness = generator.closed(0.35, 1);
            const double u = halfOpen(generator, 0, 1);
            // Cubing favours low values: 0.5 becomes 0.125. Only draws above about 0.79, a fifth
            // of the stars, pass the 0.5 that gives a star the second colour in forEachTrail.
            star.white = u * u * u;
            list.push_back(star);
        }
        return list;
    }();
    return field;
}

// The centre sits a little above the middle, and the reach is the distance to the farthest corner,
// so the light covers the whole canvas. For 800 by 600: centre (400, 264), gauge 162, reach about
// 522.
WarpRenderer::Geometry WarpRenderer::geometry(QSizeF size) {
    const double w = size.width();
    const double h = size.height();
    const QPointF centre(w * 0.5, h * 0.44);
    const double dx = std::max(centre.x(), w - centre.x());
    const double dy = std::max(centre.y(), h - centre.y());
    return {centre, std::min(h * 0.27, w * 0.33), std::sqrt(dx * dx + dy * dy)};
}

// From 176 stars at speed 0 to the full 420 at two thirds of full speed. Callers take the first
// ones in the table, so a change of speed adds or drops stars without moving the others. The
// result must not exceed the table's size.
int WarpRenderer::visibleStars(double speed) {
    return int(std::floor(420 * (std::min(speed * 1.5, 1.0) * 0.58 + 0.42)));
}

WarpRenderer::Frame WarpRenderer::frame(QSizeF size, const WarpClock& clock) {
    const Geometry g = geometry(size);
    return {g.center, g.gauge, g.reach, Theme::spectrumRGB(1 - clock.tint)};
}

double WarpRenderer::glowAlpha(const WarpClock& clock) {
    const double pulse = std::sin(clock.time * (clock.speed * 5 + 1.2));
    return clock.speed * 0.34 + 0.2 + (pulse * 0.5 + 0.5) * 0.05;
}

// `a` multiplies the opacity of each coloured stop, so a glow painted at 1 and then dimmed matches
// one painted at a lower value, up to rounding.
void WarpRenderer::drawGlow(QPainter& p, const Frame& f, double a) {
    fillCircle(p, f.center, f.reach,
               radial(f.center, f.reach,
                      {{0, rgba(f.tint, a)},
                       {f.gauge * 1.05 / f.reach, rgba(f.tint, 0.75 * a)},
                       {std::min(f.gauge * 2.1 / f.reach, 0.9), rgba(Theme::violet, 0.28 * a)},
                       {1, rgba(Theme::violet, 0)}}));
}

// Painted in normal mode over the tunnel and stars to give the dial a dark ground: nearly opaque
// out to 0.96 gauge, then fading to nothing at 1.2 gauge.
void WarpRenderer::drawShade(QPainter& p, const Frame& f) {
    fillCircle(p, f.center, f.gauge * 1.2,
               radial(f.center, f.gauge * 1.2,
                      {{0, rgba(Theme::night, 0.94)}, {0.8, rgba(Theme::night, 0.9)}, {1, rgba(Theme::night, 0)}}));
}

void WarpRenderer::draw(QPainter& p, QSizeF size, const WarpClock& clock, bool reducedMotion) {
    const Frame f = frame(size, clock);
    // An empty size gives a gauge of 0; leaving here keeps the layers below from dividing by it.
    if (f.gauge <= 0 || f.reach <= 0) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    drawGlow(p, f, glowAlpha(clock));
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    drawTunnel(p, f, clock);
    drawStars(p, f, clock);
    p.restore();
    drawShade(p, f);
    // Between 0.02 and 0.98 both the gauge and the platter are drawn, with opacities that sum to
    // 1; outside that range the nearly invisible one is skipped. The helpers' own save and restore
    // keep this opacity in force.
    if (clock.platter < 0.98) {
        p.save();
        p.setOpacity(1 - clock.platter);
        drawScale(p, f);
        drawMarks(p, f, clock);
        drawNeedle(p, f, clock);
        p.restore();
    }
    if (clock.platter > 0.02) {
        p.save();
        p.setOpacity(clock.platter);
        drawPlatter(p, f, clock, reducedMotion);
        p.restore();
    }
    drawShock(p, f, clock);
    p.restore();
}

} // namespace vuzavo
