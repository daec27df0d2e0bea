/*
 * Draws streaks of light that fly from source frames to an eye, as a pure function of elapsed
 * time. configure() stores the scene and works out when the last piece lands; until then each
 * ticker step requests a repaint, and paintEvent() turns the clock into elapsed seconds for
 * DebrisRenderer::draw(), which strokes what pieces() returns. No piece is stored between frames.
 * pieces() and lastLanding() compute start and flight times with the same formulas and salts, so a
 * change to one must be made in both, or the ticker stops early or runs on.
 */
#include "VuzavoVuzeraz/Effects/Views/DebrisOverlay.h"

#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/FrameTicker.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {

QPointF bezier(QPointF p0, QPointF p1, QPointF p2, double t) {
    double a = (1 - t) * (1 - t);
    double b = 2 * t * (1 - t);
    double c = t * t;
    return p0 * a + p1 * b + p2 * c;
}

} // namespace

// Mixes the three numbers by multiplying and xor-shifting; the unsigned products are meant to
// wrap. Each property of a piece has its own salt, so reusing one would tie two properties
// together.
double DebrisRenderer::random(std::uint64_t source, std::uint64_t piece, std::uint64_t salt) {
    std::uint64_t k = (piece * 19'349'663ull) ^ (source * 73'856'093ull);
    k ^= k >> 33;
    std::uint64_t v = (k ^ (salt * 83'492'791ull)) * 0xFF51AFD7ED558CCDull;
    v ^= v >> 33;
    v *= 0xC4CEB9FE1A85EC53ull;
    v ^= v >> 33;
    return double(v % 100'000) / 100'000.0;
}

std::vector<DebrisRenderer::Piece> DebrisRenderer::pieces(double elapsed, const std::vector<DebrisSource>& sources,
                                                          QPointF target, double eyeRadius) {
    std::vector<Piece> result;
    for (std::size_t s = 0; s < sources.size(); ++s) {
        const DebrisSource& source = sources[s];
        std::size_t m = source.weights.size();
        // A source launches at least ten pieces: with 3 weights, pieces 0 to 2 are real and 3 to 9
        // are faint fillers of weight 0.12.
        std::size_t n = std::max<std::size_t>(m, 10);
        for (std::size_t j = 0; j < n; ++j) {
            // Each piece starts at a random point in its own slot of a 0.95 s window. With delay 0
            // and ten pieces, piece 0 starts between -0.12 and -0.025 s, piece 9 between 0.735 and
            // 0.83 s.
            double t0 = source.delay - 0.12 + 0.95 * (double(j) + random(s, j, 1)) / double(n);
            double flight = 0.75 + 0.45 * random(s, j, 2);
            double u = (elapsed - t0) / flight;
            if (!(u > 0 && u < 1)) continue;
            const QRectF& f = source.frame;
            QPointF p0(f.left() + random(s, j, 3) * f.width(), f.top() + random(s, j, 4) * f.height());
            // From -1.25 to -0.15 radians; y grows downwards, so pieces land on the upper right of
            // the eye.
            double angle = 1.1 * random(s, j, 5) - 1.25;
            QPointF p2 = target + 0.9 * eyeRadius * QPointF(std::cos(angle), std::sin(angle));
            // The control point lies 30 to 150 above the higher end, so every path arches upwards.
            QPointF p1((p0.x() + p2.x()) / 2 + (random(s, j, 6) - 0.5) * 60,
                       std::min(p0.y(), p2.y()) - 30 - 120 * random(s, j, 7));
            // The power makes a piece leave slowly and speed up. The tail runs 0.13 of the flight
            // behind: at u = 0.5 the head is at 0.27 of the curve and the tail at 0.15, while up
            // to u = 0.13 the tail stays at the starting point.
            double h = std::pow(u, 1.9);
            double t = std::pow(std::max(u - 0.13, 0.0), 1.9);
            Piece piece;
            piece.source = s;
            piece.index = j;
            piece.head = bezier(p0, p1, p2, h);
            piece.tail = bezier(p0, p1, p2, t);
            piece.headProgress = h;
            // Fades in over the first 12% of the flight and out over the last 15%; u = 0.06 gives
            // 0.5.
            piece.fade = std::min(u / 0.12, 1.0) * std::min((1 - u) / 0.15, 1.0);
            piece.real = j < m;
            piece.weight = piece.real ? source.weights[j] : 0.12;
            result.push_back(piece);
        }
    }
    return result;
}

double DebrisRenderer::lastLanding(const std::vector<DebrisSource>& sources) {
    double last = 0;
    for (std::size_t s = 0; s < sources.size(); ++s) {
        std::size_t n = std::max<std::size_t>(sources[s].weights.size(), 10);
        for (std::size_t j = 0; j < n; ++j) {
            double t0 = sources[s].delay - 0.12 + 0.95 * (double(j) + random(s, j, 1)) / double(n);
            last = std::max(last, t0 + 0.75 + 0.45 * random(s, j, 2));
        }
    }
    return last;
}

void DebrisRenderer::draw(QPainter& painter, double elapsed, const std::vector<DebrisSource>& sources, QPointF target,
                          double eyeRadius) {
    auto inFlight = pieces(elapsed, sources, target, eyeRadius);
    if (inFlight.empty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Adds light to what is below, so crossing streaks brighten each other.
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    QPen pen;
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    for (const Piece& piece : inFlight) {
        RGB rgb = Theme::spectrumRGB(1 - piece.headProgress);
        double width = 2.4 * piece.weight + 0.7;
        // A wide, faint glow goes under the core line: weight 1 gives a core of 3.1 and a glow of
        // 8.68.
        pen.setWidthF(2.8 * width);
        pen.setColor(paint::colour(rgb, 0.15 * piece.fade));
        painter.setPen(pen);
        painter.drawLine(piece.tail, piece.head);
        // Moves each channel 35% of the way to 1, so 0.2 becomes 0.48.
        RGB light{rgb.r + (1 - rgb.r) * 0.35, rgb.g + (1 - rgb.g) * 0.35, rgb.b + (1 - rgb.b) * 0.35};
        pen.setWidthF(width);
        pen.setColor(paint::colour(light, piece.fade));
        painter.setPen(pen);
        painter.drawLine(piece.tail, piece.head);
        if (piece.real) {
            double radius = 1.8 * piece.weight + 1;
            painter.setPen(Qt::NoPen);
            painter.setBrush(paint::white(0.9 * piece.fade));
            painter.drawEllipse(piece.head, radius, radius);
            painter.setBrush(Qt::NoBrush);
        }
    }
    painter.restore();
}

DebrisOverlay::DebrisOverlay(QWidget* parent) : QWidget(parent), ticker_(new FrameTicker(this, [this] { step(); })) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    ticker_->setPaused(true);
}

// The repaint is requested before the pause, so one more paint follows the last landing; it draws
// nothing and so clears the final streaks.
void DebrisOverlay::step() {
    update();
    // After the last landing there is nothing left to draw.
    if (Scheduler::main().now() - start_ > end_) ticker_->setPaused(true);
}

void DebrisOverlay::configure(double start, std::vector<DebrisSource> sources, QPointF target, double eyeRadius) {
    start_ = start;
    sources_ = std::move(sources);
    target_ = target;
    eyeRadius_ = eyeRadius;
    // Must read the member, since the parameter has been moved from.
    end_ = DebrisRenderer::lastLanding(sources_);
    // A start so long ago that everything has landed leaves the ticker paused; a start still to
    // come keeps it running.
    ticker_->setPaused(Scheduler::main().now() - start_ > end_);
    update();
}

void DebrisOverlay::paintEvent(QPaintEvent*) {
    double elapsed = Scheduler::main().now() - start_;
    if (elapsed > end_) return;
    QPainter painter(this);
    DebrisRenderer::draw(painter, elapsed, sources_, target_, eyeRadius_);
}

} // namespace vuzavo
