/*
 * Draws a stream of light from each source to a rim and on along a spiral towards the middle, with
 * small motes drifting along it. On each tick the view advances StreamClock, which eases the
 * intensities towards the sources' values and moves the flow, and then asks StreamCanvas which
 * area the motes touch. Painting hands the eased sources to the canvas, which keeps the paths and
 * the steady light in cached pictures and adds the motes on top. StreamRenderer supplies the paths
 * and the motes, and can draw the same picture with a painter alone.
 */
#include "VuzavoVuzeraz/FullCare/Views/FullCareStreams.h"

#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/Views/DaziruRenderer.h"
#include "VuzavoVuzeraz/Effects/Views/LightRaster.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/Views/FrameTicker.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace vuzavo {

// MARK: Clock

void StreamClock::tick(double date, const std::vector<double>& targets) {
    // Intensities belong to sources by position, so a different number of sources starts all of
    // them again from 0.
    if (intensities.size() != targets.size()) intensities.assign(targets.size(), 0);
    // The first tick has nothing to measure from; it only notes the time, and easing begins with
    // the second.
    if (!lastDate) {
        lastDate = date;
        return;
    }
    double dt = date - *lastDate;
    // A repeated or earlier date changes nothing, not even lastDate.
    if (!(dt > 0)) return;
    // A late frame counts as 0.05 at most, so the motes do not leap after a pause. lastDate still
    // moves to the full date, and the time in between is dropped.
    dt = std::min(dt, 0.05);
    lastDate = date;
    // The share of the remaining distance to cover. The exponential makes the result independent
    // of the frame rate: one step of 0.05 closes about 12 percent, and two steps of 0.025 close
    // the same.
    const double k = 1 - std::exp(-2.6 * dt);
    for (std::size_t i = 0; i < targets.size(); ++i) intensities[i] += k * (targets[i] - intensities[i]);
    speed += k * ((resting ? 0.0 : 1.0) - speed);
    // Easing alone comes ever closer to 0 without arriving. Cutting it off here brings the flow to
    // a real standstill, which updateTicker() waits for before it pauses the frames.
    if (resting && speed < 1.0 / 128) speed = 0;
    const bool reduced = reducedMotion ? reducedMotion() : Motion::reduced();
    // Under reduced motion the motes stay where they are, while the intensities above go on
    // easing.
    if (!reduced) flow += dt * speed;
}

void StreamClock::tickThrough(double date, const std::vector<double>& targets, double longestGap) {
    if (lastDate && intensities.size() == targets.size() && date - *lastDate <= longestGap) {
        while (date - *lastDate > 0.05) tick(*lastDate + 0.05, targets);
    }
    tick(date, targets);
}

bool StreamClock::settled(const std::vector<double>& targets, double near) const {
    // Before the clock has taken up these targets the counts differ, and then only an empty list
    // counts as settled.
    if (intensities.size() != targets.size()) return targets.empty();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (std::abs(intensities[i] - targets[i]) > near) return false;
    }
    return true;
}

// MARK: Renderer

const std::array<StreamRenderer::MoteList, StreamRenderer::listCount>& StreamRenderer::motes() {
    // Built on the first call and shared afterwards. Each list has its own fixed seed, so the
    // motes are the same in every run and differ from list to list.
    static const std::array<MoteList, listCount> table = [] {
        std::array<MoteList, listCount> lists{};
        for (int s = 0; s < listCount; ++s) {
            SeededGenerator generator(7919ull * std::uint64_t(s) + 0xC0FFEE00ull);
            for (Mote& mote : lists[std::size_t(s)]) {
                // All six values come from one generator in this order; adding, removing or moving
                // a draw changes every mote after it.
                mote.offset = generator.halfOpen(0, 1);
                mote.rate = generator.closed(0.75, 1.3);
                mote.lane = generator.closed(-1, 1);
                mote.width = generator.closed(0.7, 1.9);
                mote.brightness = generator.closed(0.4, 1);
                mote.rank = generator.halfOpen(0, 1);
            }
        }
        return lists;
    }();
    return table;
}

// Fills points with 48 steps of a Bézier curve from the origin to the rim and 113 of a spiral from
// there inwards, 161 in all. The index i picks the entry angle and the number of turns, so a
// source keeps its shape as long as it keeps its position in the list.
void StreamRenderer::path(std::vector<QPointF>& points, std::size_t i, QPointF origin, QPointF center, double radius,
                          double eye) {
    using std::numbers::pi;
    points.clear();
    points.reserve(pathPoints);
    const double rim = 0.99 * radius;
    const double inner = 1.04 * eye;
    // Six entry angles, from 27 degrees in steps of 23.4; the seventh source enters where the
    // first does.
    const double u = pi * (0.15 + 0.13 * double(i % 6));
    const QPointF entry = center + rim * QPointF(std::cos(u), std::sin(u));
    const QPointF delta = entry - origin;
    const double d = std::hypot(delta.x(), delta.y());
    const QPointF p0 = origin;
    // The curve leaves the origin straight to the left. p2 lies behind the entry along the rim's
    // tangent, so the curve arrives already turning the way the spiral goes on.
    const QPointF p1 = origin - QPointF(0.42 * d, 0);
    const QPointF p2 = entry + 0.42 * d * QPointF(std::sin(u), -std::cos(u));
    const QPointF p3 = entry;
    // t stops one step short of 1, because the spiral's first point, at s = 0, is the entry
    // itself; a doubled point would make a segment without direction.
    for (int k = 0; k < 48; ++k) {
        const double t = k / 48.0;
        const double m = 1 - t;
        points.push_back(m * m * m * p0 + 3 * m * m * t * p1 + 3 * m * t * t * p2 + t * t * t * p3);
    }
    const double turns = 1.55 + 0.1 * double(i % 3);
    for (int l = 0; l <= 112; ++l) {
        const double s = l / 112.0;
        const double angle = u + 2 * pi * turns * std::pow(s, 0.9);
        // The radius falls from the rim at s = 0 to just outside the eye at s = 1.
        const double r = inner + (rim - inner) * std::pow(1 - s, 1.2);
        points.push_back(center + r * QPointF(std::cos(angle), std::sin(angle)));
    }
}

// Returns the place at share t of the path, moved sideways by side along the segment's normal. t
// counts points rather than length, so a mote moves faster where the points lie further apart. The
// path needs at least two points.
QPointF StreamRenderer::point(const std::vector<QPointF>& points, double t, double side) {
    const std::size_t n = points.size();
    const double u = std::clamp(t, 0.0, 1.0) * double(n - 1);
    // At t = 1 the index would be the last point, which starts no segment; capped at n - 2, the
    // last segment is used with f = 1.
    const std::size_t j = std::min(n - 2, std::size_t(u));
    const double f = u - double(j);
    const QPointF d = points[j + 1] - points[j];
    // Two points in the same place have no direction; the least length avoids a division by zero.
    const double length = std::max(std::hypot(d.x(), d.y()), 0.001);
    return points[j] + f * d + side * QPointF(-d.y(), d.x()) / length;
}

// Paints everything with the painter, using the same weights and mote formulas that StreamCanvas
// applies to cached pictures. A change to one has to be made in the other to keep them alike.
void StreamRenderer::draw(QPainter& painter, const std::vector<StreamSource>& sources, QPointF center, double radius,
                          double eye, double flow) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    std::vector<QPointF> points;
    const auto& lists = motes();
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const StreamSource& source = sources[i];
        // A skipped stream still uses up its index, so the paths and motes of the others do not
        // change when one fades out.
        if (!(source.intensity > FullCareStreams::visibleIntensity)) continue;
        const double F = std::min(source.intensity, 1.0);
        path(points, i, source.origin, center, radius, eye);

        QPen pen(paint::colour(source.tint, 0.035 + 0.075 * F), 13, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(points.data(), int(points.size()));
        pen.setColor(paint::colour(source.tint, 0.1 + 0.22 * F));
        pen.setWidthF(1.1);
        painter.setPen(pen);
        painter.drawPolyline(points.data(), int(points.size()));

        painter.setPen(Qt::NoPen);
        painter.setBrush(paint::colour(source.tint, 0.18 * F));
        painter.drawEllipse(source.origin, 8.5, 8.5);
        QColor dot = paint::towardsWhite(source.tint, 0.4);
        dot.setAlphaF(float(0.5 + 0.5 * F));
        painter.setBrush(dot);
        painter.drawEllipse(source.origin, 3.5, 3.5);

        painter.setBrush(Qt::NoBrush);
        QPen glow(Qt::NoBrush, 1, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        QPen core(Qt::NoBrush, 1, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        QColor glowColour = paint::colour(source.tint);
        QColor coreColour = paint::towardsWhite(source.tint, 0.3);
        for (const Mote& mote : lists[i % listCount]) {
            // Each mote has its own threshold: one with rank 0.5 begins to show when F passes
            // about 0.46 and has its full strength from about 0.56, so a stream fills up
            // gradually.
            const double v = (1.08 * F - mote.rank) / 0.1;
            if (!(v > 0)) continue;
            double p = mote.offset + 0.085 * flow * mote.rate;
            // Keeping the fraction sends a mote back to the start of the path: offset 0.9 at rate
            // 1 with flow 2 gives 1.07, so p is 0.07.
            p -= std::floor(p);
            // Motes fade in over the first 5 percent of the path and out over the last 7, which
            // hides the jump from end to start.
            const double alpha = mote.brightness * std::min(v, 1.0) * std::min(p / 0.05, 1.0) *
                                 std::min((1 - p) / 0.07, 1.0);
            if (alpha < 0.02) continue;
            // The spread narrows from 14 to either side at the origin to 4 at the inner end.
            const double side = mote.lane * (14 - 10 * p);
            const QPointF head = point(points, p, side);
            // The tail trails further behind in a stronger stream. Near the start its share is
            // below 0, which point() clamps to the first point.
            const QPointF tail = point(points, p - 0.011 - 0.006 * F, side);
            glowColour.setAlphaF(float(0.16 * alpha));
            glow.setColor(glowColour);
            glow.setWidthF(3.6 * mote.width);
            painter.setPen(glow);
            painter.drawLine(tail, head);
            coreColour.setAlphaF(float(alpha));
            core.setColor(coreColour);
            core.setWidthF(mote.width);
            painter.setPen(core);
            painter.drawLine(tail, head);
        }
    }
    painter.restore();
}

// MARK: Canvas

namespace {

// Adds a coverage picture (Alpha8) tinted at an opacity onto a premultiplied picture.
void addCoverage(QImage& image, const QImage& coverage, QPoint at, const RGB& colour, double alpha) {
    // The factors carry 16 extra bits that the shift below removes: full red at alpha 0.1 gives
    // 6528, and a coverage of 255 then adds 6528 × 255 >> 16 = 25. The largest product, 65280 ×
    // 255, fits an int.
    const int r = int(255 * colour.r * alpha * 256);
    const int g = int(255 * colour.g * alpha * 256);
    const int b = int(255 * colour.b * alpha * 256);
    const int a = int(255 * alpha * 256);
    for (int y = 0; y < coverage.height(); ++y) {
        const int ty = at.y() + y;
        if (ty < 0 || ty >= image.height()) continue;
        const uchar* source = coverage.constScanLine(y);
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(ty));
        for (int x = 0; x < coverage.width(); ++x) {
            const int c = source[x];
            if (c == 0) continue;
            const int tx = at.x() + x;
            if (tx < 0 || tx >= image.width()) continue;
            const QRgb p = target[tx];
            target[tx] = qRgba(std::min(255, qRed(p) + ((r * c) >> 16)), std::min(255, qGreen(p) + ((g * c) >> 16)),
                               std::min(255, qBlue(p) + ((b * c) >> 16)), std::min(255, qAlpha(p) + ((a * c) >> 16)));
        }
    }
}

// A stroke's coverage in one byte a pixel: the pictures span most of the screen, and memory
// touched for the first time costs more than drawing into it.
QImage strokeCoverage(const std::vector<QPointF>& points, QRect area, double width) {
    QImage image(area.size(), QImage::Format_Alpha8);
    // A new QImage holds whatever was in memory, so it is cleared before the stroke goes in.
    image.fill(0);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The points are in canvas coordinates while the picture begins at the area's corner.
    painter.translate(-area.topLeft());
    painter.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(points.data(), int(points.size()));
    return image;
}

} // namespace

// Keeps each stream's path and the coverage of its wide and thin strokes. They depend on geometry
// alone, so tints and intensities are not compared; makeStill() applies those.
void StreamCanvas::makeBodies(QSize size, const std::vector<StreamSource>& sources, QPointF center, double radius,
                              double eye) {
    const bool same = size == size_ && center == center_ && radius == radius_ && eye == eye_ &&
                      bodies_.size() == sources.size() &&
                      std::equal(bodies_.begin(), bodies_.end(), sources.begin(),
                                 [](const Body& body, const StreamSource& source) { return body.origin == source.origin; });
    if (same) return;
    size_ = size;
    center_ = center;
    radius_ = radius;
    eye_ = eye;
    bodies_.clear();
    // With the levels gone, makeStill() cannot take its layer, drawn from the former paths, for
    // current.
    levels_.clear();
    for (std::size_t i = 0; i < sources.size(); ++i) {
        Body body;
        body.origin = sources[i].origin;
        StreamRenderer::path(body.points, i, sources[i].origin, center, radius, eye);
        QRectF bounds(body.points.front(), QSizeF(0, 0));
        // A union with a QRectF of no width and height leaves that rectangle out, so each point
        // goes in as a tiny square.
        for (const QPointF& p : body.points) bounds |= QRectF(p, QSizeF(0.01, 0.01));
        // Room for the glow, the halo and the motes' spread.
        body.area = bounds.adjusted(-24, -24, 24, 24).toAlignedRect() & QRect(QPoint(0, 0), size);
        // A stream wholly outside the canvas gets no pictures, and makeStill() passes over it.
        if (!body.area.isEmpty()) {
            body.glow = strokeCoverage(body.points, body.area, 13);
            body.core = strokeCoverage(body.points, body.area, 1.1);
        }
        bodies_.push_back(std::move(body));
    }
}

// Rounds an intensity to 64 steps, so the still layer is redrawn when a step changes and not on
// each frame of easing. 0.5 becomes 32; 0 is kept for a hidden stream, so a faint visible one gets
// at least 1.
int StreamCanvas::level(double intensity) {
    return intensity > FullCareStreams::visibleIntensity ? std::max(1, int(std::lround(std::min(intensity, 1.0) * 64)))
                                                         : 0;
}

// Redraws the layer of steady light when levels, tints, size or held motes have changed. It reads
// bodies_ by the sources' index, so makeBodies() has to run first with the same sources.
void StreamCanvas::makeStill(QSize size, const std::vector<StreamSource>& sources, std::optional<double> heldAt) {
    std::vector<int> levels;
    std::vector<RGB> tints;
    std::vector<double> intensities;
    for (const StreamSource& source : sources) {
        levels.push_back(level(source.intensity));
        tints.push_back(source.tint);
        // Held motes depend on the exact intensity and not just its step, so with them in the
        // layer the exact values take part in the comparison.
        if (heldAt) intensities.push_back(source.intensity);
    }
    if (levels == levels_ && tints == tints_ && still_.size() == size && heldAt == heldAt_ &&
        intensities == heldIntensities_)
        return;
    levels_ = std::move(levels);
    tints_ = std::move(tints);
    heldAt_ = heldAt;
    heldIntensities_ = std::move(intensities);
    if (still_.size() != size) still_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    still_.fill(0);
    stillArea_ = QRect();
    QPainter painter(&still_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (levels_[i] == 0 || bodies_[i].area.isEmpty()) continue;
        // The strength comes from the step, not from the exact intensity, so equal levels mean an
        // equal picture.
        const double F = levels_[i] / 64.0;
        const RGB& tint = sources[i].tint;
        addCoverage(still_, bodies_[i].glow, bodies_[i].area.topLeft(), tint, 0.035 + 0.075 * F);
        addCoverage(still_, bodies_[i].core, bodies_[i].area.topLeft(), tint, 0.1 + 0.22 * F);
        painter.setBrush(paint::colour(tint, 0.18 * F));
        painter.drawEllipse(sources[i].origin, 8.5, 8.5);
        QColor dot = paint::towardsWhite(tint, 0.4);
        dot.setAlphaF(float(0.5 + 0.5 * F));
        painter.setBrush(dot);
        painter.drawEllipse(sources[i].origin, 3.5, 3.5);
        stillArea_ |= bodies_[i].area;
    }
    painter.end();
    // Motes that stand still become part of the layer, and addLight() then leaves them out.
    if (heldAt_) {
        forEachMote(sources, *heldAt_,
                    [&](QPointF tail, QPointF head, const light::Stroke& glow, const light::Stroke& core) {
                        light::addSegments(still_, tail, head, glow, core);
                    });
    }
    // The lit rows' runs of light, joined across short dark gaps.
    spans_.clear();
    runs_.clear();
    // Rows are taken from top to bottom, so spans_ ends up sorted by y, as the search in
    // addLight() requires. An empty area has its bottom above its top and gives no rows.
    for (int y = stillArea_.top(); y <= stillArea_.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(still_.constScanLine(y));
        int start = -1, end = -1;
        auto keep = [&] {
            // The span notes where its pixels begin in runs_, so it has to be stored before they
            // are appended.
            spans_.push_back({y, start, end - start + 1, runs_.size()});
            runs_.insert(runs_.end(), line + start, line + end + 1);
        };
        for (int x = stillArea_.left(); x <= stillArea_.right(); ++x) {
            if (line[x] == 0) continue;
            // Lit pixels at 10 and 26 share one run with the 15 dark ones between them; at 10 and
            // 27 they form two.
            if (start >= 0 && x - end > 16) {
                keep();
                start = -1;
            }
            if (start < 0) start = x;
            end = x;
        }
        if (start >= 0) keep();
    }
}

// Places each visible mote at the given flow and passes its ends and its two strokes to visit.
// levels_ and bodies_ must already match these sources, since both are read by index.
template <typename Visit>
void StreamCanvas::forEachMote(const std::vector<StreamSource>& sources, double flow, Visit&& visit) const {
    const auto& lists = StreamRenderer::motes();
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (levels_[i] == 0) continue;
        const double F = std::min(sources[i].intensity, 1.0);
        const RGB tint = sources[i].tint;
        const RGB bright{tint.r + (1 - tint.r) * 0.3, tint.g + (1 - tint.g) * 0.3,
                        tint.b + (1 - tint.b) * 0.3};
        const std::vector<QPointF>& points = bodies_[i].points;
        for (const StreamRenderer::Mote& mote : lists[i % StreamRenderer::listCount]) {
            const double v = (1.08 * F - mote.rank) / 0.1;
            if (!(v > 0)) continue;
            double p = mote.offset + 0.085 * flow * mote.rate;
            p -= std::floor(p);
            const double alpha =
                mote.brightness * std::min(v, 1.0) * std::min(p / 0.05, 1.0) * std::min((1 - p) / 0.07, 1.0);
            if (alpha < 0.02) continue;
            const double side = mote.lane * (14 - 10 * p);
            const QPointF head = StreamRenderer::point(points, p, side);
            const QPointF tail = StreamRenderer::point(points, p - 0.011 - 0.006 * F, side);
            visit(tail, head, light::Stroke{3.6 * mote.width, tint, 0.16 * alpha, 0.16 * alpha},
                  light::Stroke{mote.width, bright, alpha, alpha});
        }
    }
}

namespace {

// The pixels a mote's glow may light.
QRectF moteBounds(QPointF tail, QPointF head, const light::Stroke& glow) {
    // Half the stroke's width, and one pixel more for its softened edge.
    const double reach = glow.width / 2 + 1;
    return QRectF(tail, head).normalized().adjusted(-reach, -reach, reach, reach);
}

} // namespace

// Adds the still layer's runs and then the moving motes to target, which must be as large as the
// canvas. Without parts everything is added; with them, only the pixels inside.
void StreamCanvas::addLight(QImage& target, const std::vector<StreamSource>& sources, double flow,
                           const QRegion* parts) const {
    if (!parts) {
        for (const Span& span : spans_) {
            light::addPixels(reinterpret_cast<QRgb*>(target.scanLine(span.y)) + span.x0, runs_.data() + span.at,
                             span.count);
        }
        if (heldAt_) return;
        forEachMote(sources, flow,
                    [&](QPointF tail, QPointF head, const light::Stroke& glow, const light::Stroke& core) {
                        light::addSegments(target, tail, head, glow, core);
                    });
        return;
    }
    uchar* const bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    // Finds the stored pixel for a column: in a run that starts at x 40 and is stored from 1000,
    // column 45 is at 1005.
    const auto source = [&](const Span& span, int x0) { return runs_.data() + span.at + std::size_t(x0 - span.x0); };
    for (const QRect& part : *parts) {
        // The first run at or below the part's top row, found by halving as the runs are sorted by
        // row.
        auto span = std::lower_bound(spans_.begin(), spans_.end(), part.top(),
                                     [](const Span& s, int y) { return s.y < y; });
        for (; span != spans_.end() && span->y <= part.bottom(); ++span) {
            // A small part reads a short piece of many rows' light, far apart in memory: the
            // pieces a few rows ahead are fetched while this one is added.
            if (spans_.end() - span > 4) {
                // The clamp keeps the address inside that run even where the run lies wholly to
                // one side of the part.
                const Span& ahead = span[4];
                __builtin_prefetch(source(ahead, std::clamp(part.left(), ahead.x0, ahead.x0 + ahead.count - 1)));
            }
            const int x0 = std::max(span->x0, part.left());
            // QRect::right() is the last column inside, hence the + 1. A run that misses the part
            // comes out at zero or less and is skipped.
            const int count = std::min(span->x0 + span->count, part.right() + 1) - x0;
            if (count <= 0) continue;
            light::addPixels(reinterpret_cast<QRgb*>(bits + span->y * stride) + x0, source(*span, x0), count);
        }
    }
    if (heldAt_) return;
    // Each mote is placed once and lit within every part it reaches.
    forEachMote(sources, flow, [&](QPointF tail, QPointF head, const light::Stroke& glow, const light::Stroke& core) {
        const QRectF bounds = moteBounds(tail, head, glow);
        for (const QRect& part : *parts) {
            if (!bounds.intersects(part)) continue;
            // The callback narrows each row to the part; from 1 to 0 is an empty range for rows
            // outside it. A region's rectangles do not overlap, so no pixel receives a mote's
            // light twice.
            light::addSegments(target, tail, head, glow, core, [part](int y, int& from, int& to) {
                if (y < part.top() || y > part.bottom()) {
                    from = 1;
                    to = 0;
                    return;
                }
                from = std::max(from, part.left());
                to = std::min(to, part.right());
            });
        }
    });
}

// Returns the region the moving motes cover, or nothing when the still layer does not match these
// arguments or holds the motes itself. In that case the steady light has to change too, and the
// caller repaints everything.
std::optional<QRegion> StreamCanvas::motesArea(QSize size, const std::vector<StreamSource>& sources, QPointF center,
                                               double radius, double eye, double flow) const {
    if (size != size_ || center != center_ || radius != radius_ || eye != eye_ || still_.size() != size ||
        bodies_.size() != sources.size() || levels_.size() != sources.size() || heldAt_)
        return std::nullopt;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (bodies_[i].origin != sources[i].origin || levels_[i] != level(sources[i].intensity) ||
            !(tints_[i] == sources[i].tint))
            return std::nullopt;
    }
    constexpr int cell = 16;
    // Rounded up so that a cut-off cell at the edge counts: a width of 100 gives 7 columns.
    const int columns = (size.width() + cell - 1) / cell;
    const int rows = (size.height() + cell - 1) / cell;
    std::vector<char> marked(std::size_t(columns) * std::size_t(rows), 0);
    forEachMote(sources, flow, [&](QPointF tail, QPointF head, const light::Stroke& glow, const light::Stroke&) {
        const QRectF bounds = moteBounds(tail, head, glow);
        // Motes may reach beyond the canvas; the limits keep their cells inside the grid.
        const int c0 = std::max(0, int(std::floor(bounds.left() / cell)));
        const int c1 = std::min(columns - 1, int(std::floor(bounds.right() / cell)));
        const int r0 = std::max(0, int(std::floor(bounds.top() / cell)));
        const int r1 = std::min(rows - 1, int(std::floor(bounds.bottom() / cell)));
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) marked[std::size_t(r) * std::size_t(columns) + std::size_t(c)] = 1;
    });
    QRegion area;
    for (int r = 0; r < rows; ++r) {
        // Neighbouring marked cells of a row become one rectangle, which keeps the region short.
        // It is cropped, as the last cell may stick out of the canvas.
        for (int c = 0; c < columns;) {
            if (!marked[std::size_t(r) * std::size_t(columns) + std::size_t(c)]) {
                ++c;
                continue;
            }
            const int first = c;
            while (c < columns && marked[std::size_t(r) * std::size_t(columns) + std::size_t(c)]) ++c;
            area += QRect(first * cell, r * cell, (c - first) * cell, cell) & QRect(QPoint(0, 0), size);
        }
    }
    return area;
}

void StreamCanvas::draw(QPainter& painter, QSize size, const std::vector<StreamSource>& sources, QPointF center,
                        double radius, double eye, double flow, bool motesHeld) {
    if (size.isEmpty()) return;
    // The order is fixed: the still layer is drawn from the bodies, and addLight() reads both.
    makeBodies(size, sources, center, radius, eye);
    makeStill(size, sources, motesHeld ? std::optional<double>(flow) : std::nullopt);
    if (stillArea_.isEmpty()) return;

    // Where the painter writes into a plain picture, unclipped and unscaled, the light goes
    // straight into it: the window's own picture while a whole frame repaints.
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    const QTransform transform = painter.deviceTransform();
    // Writing pixels directly bypasses the painter's clip, scale, opacity and blending, so it is
    // done only while none of these would alter the result.
    const bool plain = device && device->devType() == QInternal::Image &&
                       transform.type() <= QTransform::TxTranslate && !painter.hasClipping() &&
                       painter.opacity() >= 1 && painter.compositionMode() == QPainter::CompositionMode_SourceOver;
    if (plain) {
        auto* image = static_cast<QImage*>(device);
        const QPoint offset(qRound(transform.dx()), qRound(transform.dy()));
        const QRegion clip = engine->systemClip();
        // The pixel code needs four bytes a pixel, an offset in whole pixels, no scaling for dense
        // screens and a canvas that lies wholly inside the picture.
        const bool fits = (image->format() == QImage::Format_ARGB32_Premultiplied ||
                           image->format() == QImage::Format_RGB32) &&
                          image->devicePixelRatio() == 1 && QPointF(offset) == transform.map(QPointF()) &&
                          (QRect(offset, size) & image->rect()).size() == size;
        if (fits) {
            // The painter's own pixels, which it already writes through: no copy is made. The
            // view covers this canvas only, so nothing beyond it is touched.
            uchar* pixels = const_cast<uchar*>(image->constBits());
            // The view shares the picture's memory and begins at the canvas's corner: offset (10,
            // 2) with 4000 bytes a line starts 8040 bytes in.
            QImage view(pixels + offset.y() * image->bytesPerLine() + offset.x() * 4, size.width(), size.height(),
                        image->bytesPerLine(), image->format());
            // All that is lit repaints: the light goes in at once.
            const QRegion places = clip.translated(-offset) & stillArea_;
            // An empty system clip means that nothing is limited, not that nothing is drawn.
            if (clip.isEmpty() || places == QRegion(stillArea_)) {
                addLight(view, sources, flow);
                return;
            }
            // Only some places repaint (the motes' cells, the swirl): the light is added within
            // them alone, as the pixels around them keep what they have.
            if (!places.isEmpty()) addLight(view, sources, flow, &places);
            return;
        }
    }

    // Otherwise through a layer of its own: the lit area's light, added below by the painter.
    if (layer_.size() != size) layer_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    // Only this area is copied to the painter, so only its rows are cleared; the rest of the layer
    // may hold old light.
    const QRect area = stillArea_;
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::memset(layer_.scanLine(y) + area.left() * 4, 0, std::size_t(area.width()) * 4);
    addLight(layer_, sources, flow);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.drawImage(area.topLeft(), layer_, area);
    painter.restore();
}

// MARK: View

FullCareStreams::FullCareStreams(QWidget* parent)
    : QWidget(parent), ticker_(new FrameTicker(this, [this] { frame(Scheduler::main().now()); })) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Without sources nothing is wanted, so the ticker starts out paused.
    updateTicker();
}

// New sources set new targets; the clock keeps its intensities, so the streams ease to them from
// where they stand.
void FullCareStreams::setSources(std::vector<StreamSource> sources, QPointF center, double radius) {
    if (sources == sources_ && center == center_ && radius == radius_) return;
    sources_ = std::move(sources);
    center_ = center;
    radius_ = radius;
    updateTicker();
    update();
}

// Only sets the goal. The clock slows the flow over the following ticks, and the ticker goes on
// until it has stopped.
void FullCareStreams::setResting(bool resting) {
    if (resting == clock_.resting) return;
    clock_.resting = resting;
    updateTicker();
}

std::vector<StreamSource> FullCareStreams::drawnSources() const {
    std::vector<StreamSource> drawn;
    // After the number of sources changes, the clock's list has the former length until its next
    // tick; the shorter count keeps both reads in range.
    const std::size_t n = std::min(sources_.size(), clock_.intensities.size());
    drawn.reserve(n);
    for (std::size_t i = 0; i < n; ++i) drawn.push_back({sources_[i].origin, sources_[i].tint, clock_.intensities[i]});
    return drawn;
}

void FullCareStreams::frame(double date) {
    std::vector<double> targets;
    targets.reserve(sources_.size());
    for (const StreamSource& source : sources_) targets.push_back(source.intensity);
    // Calm frames come 66 ms apart; a longer gap is a pause.
    clock_.tickThrough(date, targets, 0.2);
    updateTicker();
    // A frame that only moves the motes repaints where they lay and where they lie now.
    if (auto motes = canvas_.motesArea(size(), drawnSources(), center_, radius_, 0.36 * radius_, clock_.flow)) {
        // The motes' old places are repainted too, or their light would remain there as a trail.
        update(*motes | lastMotes_);
        lastMotes_ = *motes;
    } else {
        update();
        // After a full repaint the motes may have been anywhere, so the next partial frame covers
        // the whole view.
        lastMotes_ = QRegion(rect());
    }
}

void FullCareStreams::updateTicker() {
    // Frames only while something shows or is about to: a stream above the visible threshold, or
    // a target that one is easing toward.
    bool wanted = false;
    std::vector<double> targets;
    for (double intensity : clock_.intensities) wanted = wanted || intensity > visibleIntensity;
    for (const StreamSource& source : sources_) {
        wanted = wanted || source.intensity > visibleIntensity;
        targets.push_back(source.intensity);
    }
    if (!wanted) clock_.lastDate.reset(); // the next start eases from its own first frame
    // A swell or fade is work, drawn at the display rate; once every stream is within a still
    // layer's step of its target only the motes drift, an idle motion at the calm rate.
    const bool easing = !clock_.lastDate || !clock_.settled(targets, settledIntensity);
    // Without a last date the clock has yet to start, which counts as easing, so a stream that
    // appears is drawn at the display rate from its first frame.
    ticker_->setRate(easing ? FrameRate::display : FrameRate::calm);
    // At rest, settled streams whose motes have stopped need no frames: what repaints beneath
    // them draws their light as it stands.
    const bool still = clock_.resting && !easing && clock_.stopped();
    ticker_->setPaused(!wanted || still);
}

// Can also run between ticks, when something beneath repaints; it draws the clock's present state
// and does not advance it. The eye's share of 0.36 must equal the one in frame(), or motesArea()
// would find a mismatch each time.
void FullCareStreams::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Without frames the motes stand where they are: they go into the still layer.
    canvas_.draw(painter, size(), drawnSources(), center_, radius_, 0.36 * radius_, clock_.flow, ticker_->isPaused());
}

} // namespace vuzavo
