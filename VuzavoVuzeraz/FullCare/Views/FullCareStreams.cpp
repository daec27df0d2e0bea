#include "VuzavoVuzeraz/FullCare/Views/FullCareStreams.h"

#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/Views/DaziruRenderer.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/Views/FrameTicker.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vuzavo {

// MARK: Clock

void StreamClock::tick(double date, const std::vector<double>& targets) {
    if (intensities.size() != targets.size()) intensities.assign(targets.size(), 0);
    if (!lastDate) {
        lastDate = date;
        return;
    }
    double dt = date - *lastDate;
    if (!(dt > 0)) return;
    dt = std::min(dt, 0.05);
    lastDate = date;
    const double k = 1 - std::exp(-2.6 * dt);
    for (std::size_t i = 0; i < targets.size(); ++i) intensities[i] += k * (targets[i] - intensities[i]);
    const bool reduced = reducedMotion ? reducedMotion() : Motion::reduced();
    if (!reduced) flow += dt;
}

// MARK: Renderer

const std::array<StreamRenderer::MoteList, StreamRenderer::listCount>& StreamRenderer::motes() {
    static const std::array<MoteList, listCount> table = [] {
        std::array<MoteList, listCount> lists{};
        for (int s = 0; s < listCount; ++s) {
            SeededGenerator generator(7919ull * std::uint64_t(s) + 0xC0FFEE00ull);
            for (Mote& mote : lists[std::size_t(s)]) {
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

void StreamRenderer::path(std::vector<QPointF>& points, std::size_t i, QPointF origin, QPointF center, double radius,
                          double eye) {
    using std::numbers::pi;
    points.clear();
    points.reserve(pathPoints);
    const double rim = 0.99 * radius;
    const double inner = 1.04 * eye;
    const double u = pi * (0.15 + 0.13 * double(i % 6));
    const QPointF entry = center + rim * QPointF(std::cos(u), std::sin(u));
    const QPointF delta = entry - origin;
    const double d = std::hypot(delta.x(), delta.y());
    const QPointF p0 = origin;
    const QPointF p1 = origin - QPointF(0.42 * d, 0);
    const QPointF p2 = entry + 0.42 * d * QPointF(std::sin(u), -std::cos(u));
    const QPointF p3 = entry;
    for (int k = 0; k < 48; ++k) {
        const double t = k / 48.0;
        const double m = 1 - t;
        points.push_back(m * m * m * p0 + 3 * m * m * t * p1 + 3 * m * t * t * p2 + t * t * t * p3);
    }
    const double turns = 1.55 + 0.1 * double(i % 3);
    for (int l = 0; l <= 112; ++l) {
        const double s = l / 112.0;
        const double angle = u + 2 * pi * turns * std::pow(s, 0.9);
        const double r = inner + (rim - inner) * std::pow(1 - s, 1.2);
        points.push_back(center + r * QPointF(std::cos(angle), std::sin(angle)));
    }
}

QPointF StreamRenderer::point(const std::vector<QPointF>& points, double t, double side) {
    const std::size_t n = points.size();
    const double u = std::clamp(t, 0.0, 1.0) * double(n - 1);
    const std::size_t j = std::min(n - 2, std::size_t(u));
    const double f = u - double(j);
    const QPointF d = points[j + 1] - points[j];
    const double length = std::max(std::hypot(d.x(), d.y()), 0.001);
    return points[j] + f * d + side * QPointF(-d.y(), d.x()) / length;
}

void StreamRenderer::draw(QPainter& painter, const std::vector<StreamSource>& sources, QPointF center, double radius,
                          double eye, double flow) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    std::vector<QPointF> points;
    const auto& lists = motes();
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const StreamSource& source = sources[i];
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
            const double v = (1.08 * F - mote.rank) / 0.1;
            if (!(v > 0)) continue;
            double p = mote.offset + 0.085 * flow * mote.rate;
            p -= std::floor(p);
            const double alpha = mote.brightness * std::min(v, 1.0) * std::min(p / 0.05, 1.0) *
                                 std::min((1 - p) / 0.07, 1.0);
            if (alpha < 0.02) continue;
            const double side = mote.lane * (14 - 10 * p);
            const QPointF head = point(points, p, side);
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

// MARK: View

FullCareStreams::FullCareStreams(QWidget* parent)
    : QWidget(parent), ticker_(new FrameTicker(this, [this] { frame(Scheduler::main().now()); })) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    updateTicker();
}

void FullCareStreams::setSources(std::vector<StreamSource> sources, QPointF center, double radius) {
    if (sources == sources_ && center == center_ && radius == radius_) return;
    sources_ = std::move(sources);
    center_ = center;
    radius_ = radius;
    updateTicker();
    update();
}

std::vector<StreamSource> FullCareStreams::drawnSources() const {
    std::vector<StreamSource> drawn;
    const std::size_t n = std::min(sources_.size(), clock_.intensities.size());
    drawn.reserve(n);
    for (std::size_t i = 0; i < n; ++i) drawn.push_back({sources_[i].origin, sources_[i].tint, clock_.intensities[i]});
    return drawn;
}

void FullCareStreams::frame(double date) {
    std::vector<double> targets;
    targets.reserve(sources_.size());
    for (const StreamSource& source : sources_) targets.push_back(source.intensity);
    clock_.tick(date, targets);
    updateTicker();
    update();
}

void FullCareStreams::updateTicker() {
    // Frames only while something shows or is about to: a stream above the visible threshold, or
    // a target that one is easing toward.
    bool wanted = false;
    for (double intensity : clock_.intensities) wanted = wanted || intensity > visibleIntensity;
    for (const StreamSource& source : sources_) wanted = wanted || source.intensity > visibleIntensity;
    if (!wanted) clock_.lastDate.reset(); // the next start eases from its own first frame
    ticker_->setPaused(!wanted);
}

void FullCareStreams::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    StreamRenderer::draw(painter, drawnSources(), center_, radius_, 0.36 * radius_, clock_.flow);
}

} // namespace vuzavo
