#include "VuzavoVuzeraz/Effects/Views/DaziruRenderer.h"

#include "VuzavoVuzeraz/Effects/DaziruClock.h"
#include "VuzavoVuzeraz/Effects/Views/CapsuleLayer.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <list>
#include <numbers>

namespace vuzavo {

namespace {

constexpr double pi = std::numbers::pi;
__extension__ typedef unsigned __int128 Wide;

using paint::colour;

// Qt's conical gradients turn counter-clockwise from an angle in degrees; the swirl's angles are
// radians that turn clockwise on screen (y down).
QConicalGradient conic(QPointF centre, double startRadians, std::initializer_list<QColor> colours) {
    QConicalGradient gradient(centre, -startRadians * 180 / pi);
    int count = int(colours.size());
    int index = 0;
    for (const QColor& c : colours) {
        // Reversed positions make the sequence run clockwise.
        gradient.setColorAt(1.0 - double(index) / (count - 1), c);
        ++index;
    }
    return gradient;
}

QPointF polar(QPointF centre, double radius, double angle) {
    return {centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle)};
}

// A picture that is drawn again only when its inputs change visibly.
struct CachedPicture {
    QImage image;
    QPointF origin; // where the image's top left lies on the canvas
    std::array<int, 3> key{-1, -1, -1};
};

// What one swirl size keeps between frames: the slow layers as pictures and the particle layer.
struct SwirlLayers {
    QSizeF size;
    CachedPicture halo;  // by energy
    CachedPicture bloom; // by its radius and strength
    CachedPicture eye;   // the eye's fill; fixed
    CachedPicture marks; // ticks and inner ring; fixed
    CapsuleLayer particles;
};

// The layers of the few swirl sizes on screen (the stage, a small swirl, the About emblem).
SwirlLayers& layersFor(QSizeF size) {
    static std::list<SwirlLayers> cache;
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->size == size) {
            cache.splice(cache.begin(), cache, it);
            return cache.front();
        }
    }
    cache.emplace_front();
    cache.front().size = size;
    if (cache.size() > 4) cache.pop_back();
    return cache.front();
}

// Draws `paint` into a picture covering `area` of the canvas when `key` differs from the last one,
// then draws the picture. Pictures are made at the painter's scale, so they stay sharp.
template <typename Paint>
void drawCached(QPainter& painter, CachedPicture& picture, QRectF area, std::array<int, 3> key, Paint&& paint) {
    double scale = std::sqrt(std::abs(painter.combinedTransform().determinant()));
    if (!(scale > 0) || area.isEmpty()) return;
    int scaleKey = int(std::lround(scale * 64));
    if (picture.key != key || picture.image.isNull() || int(std::lround(picture.image.devicePixelRatio() * 64)) != scaleKey) {
        QSize pixels = (area.size() * scale).toSize() + QSize(2, 2);
        picture.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        picture.image.fill(Qt::transparent);
        picture.origin = area.topLeft();
        // Painted at the scale by hand: painters do not follow ratios below 1.
        QPainter p(&picture.image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(-area.topLeft());
        paint(p);
        p.end();
        picture.image.setDevicePixelRatio(scale);
        picture.key = key;
    }
    painter.drawImage(picture.origin, picture.image);
}

void drawRings(QPainter& painter, QPointF c, double radius, const DaziruClock& clock) {
    struct Ring {
        double radius, width, on, off;
    };
    static constexpr std::array<Ring, 5> rings{{
        {0.47, 1.4, 2, 9}, {0.60, 1.0, 22, 14}, {0.73, 1.6, 1, 6}, {0.87, 0.9, 46, 20}, {1.00, 1.2, 3, 15}}};
    painter.save();
    painter.setOpacity(0.34 + 0.22 * clock.energy);
    for (int i = 0; i < 5; ++i) {
        const Ring& ring = rings[i];
        double r = ring.radius * radius;
        double s = clock.phase * (0.2 + 0.05 * i) * (i % 2 ? -1 : 1);
        QConicalGradient gradient =
            conic(c, 1.6 * s + i,
                  {colour(Theme::cyan), colour(Theme::cyan, 0.04), colour(Theme::violet), colour(Theme::violet, 0.04),
                   colour(Theme::magenta), colour(Theme::magenta, 0.04), colour(Theme::cyan)});
        QPen pen(QBrush(gradient), ring.width, Qt::CustomDashLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        // Qt measures dashes in units of the pen width.
        pen.setDashPattern({ring.on / ring.width, ring.off / ring.width});
        pen.setDashOffset(-(s * r) / ring.width);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(c, r, r);
    }
    painter.restore();
}

void drawSweep(QPainter& painter, QPointF c, double radius, double eye, const DaziruClock& clock) {
    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    ring.addEllipse(c, radius, radius);
    ring.addEllipse(c, eye, eye);
    QConicalGradient gradient(c, -(1.5 * clock.time) * 180 / pi);
    // Stops at clockwise fractions f sit at 1 − f counter-clockwise.
    gradient.setColorAt(1.0, Qt::transparent);
    gradient.setColorAt(1.0 - 0.72, Qt::transparent);
    gradient.setColorAt(1.0 - 0.992, colour(Theme::cyan, 0.13 * clock.sweep));
    gradient.setColorAt(1.0 - 0.998, paint::white(0.16 * clock.sweep));
    gradient.setColorAt(0.0, Qt::transparent);
    painter.fillPath(ring, gradient);
}

// The particles are short, round-capped segments added onto each other: drawn with our own
// coverage loop into a layer, since QPainter strokes each one as a path (several times slower).
void drawParticles(QPainter& painter, QPointF c, double radius, const DaziruClock& clock, SwirlLayers& layers) {
    const auto& table = DaziruRenderer::particles();
    const auto& colours = DaziruRenderer::palette();
    QTransform toDevice = painter.combinedTransform();
    double scale = std::sqrt(std::abs(toDevice.determinant()));
    if (!(scale > 0)) return;
    // The layer covers the particles' reach, in device pixels when the painter only moves and
    // scales, else in the canvas's own points.
    bool direct = toDevice.type() <= QTransform::TxScale;
    double reach = radius * 1.15 + 8;
    QRectF area(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach);
    QRect pixels = (direct ? toDevice.mapRect(area) : area).toAlignedRect();
    double unit = direct ? scale : 1;
    CapsuleLayer& layer = layers.particles;
    layer.begin(pixels.size());
    QTransform map = direct ? toDevice * QTransform::fromTranslate(-pixels.left(), -pixels.top())
                            : QTransform::fromTranslate(-pixels.left(), -pixels.top());

    double trail = 0.07 + 0.05 * clock.speed;
    for (const DaziruParticle& p : table) {
        double v = (clock.density - p.rank) / 0.08;
        if (v <= 0) continue;
        v = std::min(v, 1.0);
        double u = clock.phase * 0.11 * p.rate + p.offset;
        u -= std::floor(u);
        double u2 = std::max(u - 0.11 * trail * p.rate, 0.0);
        double alpha = p.brightness * v * std::min(u / 0.1, 1.0) * std::min((1 - u) / 0.1, 1.0);
        if (alpha < 0.02) continue;
        double h = 0.36 + (0.7 + p.lane) * std::pow(1 - u, 1.35);
        double a1 = 0.35 * clock.phase + p.angle + 6.2 * std::pow(u, 1.4);
        double t = 0.36 + (0.7 + p.lane) * std::pow(1 - u2, 1.35);
        double a2 = 0.35 * (clock.phase - trail) + p.angle + 6.2 * std::pow(u2, 1.4);
        QPointF head = map.map(polar(c, radius * h, a1));
        QPointF tail = map.map(polar(c, radius * t, a2));
        int index = std::clamp(int((h - 0.36) / 0.64 * 40), 0, 40);
        const RGB& rgb = colours[index];
        layer.add(tail, head, 3.6 * p.width * unit, rgb, 0.13 * alpha);
        RGB light{rgb.r + (1 - rgb.r) * 0.25, rgb.g + (1 - rgb.g) * 0.25, rgb.b + (1 - rgb.b) * 0.25};
        layer.add(tail, head, p.width * unit, light, alpha);
    }
    if (layer.used().isEmpty()) return;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    if (direct) painter.resetTransform();
    painter.drawImage(pixels.topLeft() + layer.used().topLeft(), layer.image(), layer.used());
    painter.restore();
}

void drawEye(QPainter& painter, QPointF c, double eye, double pulse, const DaziruClock& clock, SwirlLayers& layers) {
    QRectF box(c.x() - eye - 1, c.y() - eye - 1, 2 * eye + 2, 2 * eye + 2);
    drawCached(painter, layers.eye, box, {0, 0, 0}, [&](QPainter& p) {
        QRadialGradient fill(c, std::max(eye, 0.001));
        fill.setColorAt(0, colour(Theme::night, 0.96));
        fill.setColorAt(0.5, colour(Theme::night, 0.9));
        fill.setColorAt(1, colour({0.07, 0.04, 0.16}, 0.92));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(c, eye, eye);
    });

    // The glow ring: soft passes of a wide stroke stand in for a blurred layer.
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.setBrush(Qt::NoBrush);
    double blur = 5 * pulse + 9;
    double width = 5 * clock.energy + 7;
    QConicalGradient glow = conic(c, 0.8 * clock.phase,
                                  {colour(Theme::cyan), colour(Theme::magenta), colour(Theme::violet), colour(Theme::cyan)});
    for (double spread : {2.0, 1.2, 0.5}) {
        painter.setOpacity(0.22);
        painter.setPen(QPen(QBrush(glow), width + blur * spread));
        painter.drawEllipse(c, eye, eye);
    }
    painter.restore();

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(paint::white(0.75 + 0.2 * pulse), 1.3));
    painter.drawEllipse(c, eye, eye);

    drawCached(painter, layers.marks, box, {0, 0, 0}, [&](QPainter& p) {
        QPainterPath minor;
        QPainterPath major;
        for (int k = 0; k < 72; ++k) {
            double angle = k * 2 * pi / 72;
            bool isMajor = k % 6 == 0;
            double length = isMajor ? 9 : 4;
            QPainterPath& path = isMajor ? major : minor;
            path.moveTo(polar(c, eye - 7, angle));
            path.lineTo(polar(c, eye - 7 - length, angle));
        }
        p.strokePath(minor, QPen(paint::white(0.14), 1));
        p.strokePath(major, QPen(colour(Theme::cyan, 0.45), 1.2));
        if (eye - 22 > 0) {
            p.setPen(QPen(paint::white(0.06), 3));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c, eye - 22, eye - 22);
        }
    });

    double inner = eye - 22;
    if (inner > 0 && clock.progress > 0.004) {
        QConicalGradient arc = conic(c, -pi / 2, {colour(Theme::cyan), colour(Theme::violet), colour(Theme::magenta), colour(Theme::cyan)});
        QPen pen(QBrush(arc), 3, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        QRectF arcBox(c.x() - inner, c.y() - inner, 2 * inner, 2 * inner);
        // Qt's arcs run counter-clockwise from 3 o'clock in sixteenths of a degree.
        int span = -int(std::lround(std::min(clock.progress, 1.0) * 360 * 16));
        painter.drawArc(arcBox, 90 * 16, span);
    }
}

void drawVoice(QPainter& painter, QPointF c, double eye, const DaziruClock& clock) {
    QPainterPath spokes;
    for (int k = 0; k < 72; ++k) {
        double angle = k * 2 * pi / 72;
        double length = clock.voice * 20 * (0.3 + 0.7 * std::abs(std::sin(2.399 * k + 8 * clock.time + 2 * std::sin(0.7 * k)))) + 2;
        spokes.moveTo(polar(c, eye + 6, angle));
        spokes.lineTo(polar(c, eye + 6 + length, angle));
    }
    double a = std::min(4 * clock.voice, 1.0);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.strokePath(spokes, QPen(colour(Theme::cyan, 0.35 * a), 5, Qt::SolidLine, Qt::RoundCap));
    painter.strokePath(spokes, QPen(paint::white(0.9 * a), 1.8, Qt::SolidLine, Qt::RoundCap));
    painter.restore();
}

void drawShock(QPainter& painter, QPointF c, double radius, double eye, double age) {
    double k = 1 - age / 1.5;
    double p = 1 - k * k * k;
    double f = std::pow(k, 1.6);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    double g = 1 - age / 0.35;
    if (g > 0 && eye > 0) {
        QRadialGradient flash(c, 1.6 * eye);
        flash.setColorAt(0, paint::white(0.55 * g));
        flash.setColorAt(0.5, colour(Theme::cyan, 0.25 * g));
        flash.setColorAt(1, Qt::transparent);
        painter.setPen(Qt::NoPen);
        painter.setBrush(flash);
        painter.drawEllipse(c, 1.6 * eye, 1.6 * eye);
    }
    painter.setBrush(Qt::NoBrush);
    for (auto [delay, factor] : {std::pair{0.0, 1.0}, std::pair{0.12, 0.7}, std::pair{0.26, 0.4}}) {
        double q = p - delay;
        if (q <= 0) continue;
        double r = eye + (1.35 * radius - eye) * q;
        painter.setPen(QPen(colour(Theme::cyan, 0.22 * f * factor), 16 * k + 4));
        painter.drawEllipse(c, r, r);
        painter.setPen(QPen(paint::white(0.65 * f * factor), 2.2 * k + 0.5));
        painter.drawEllipse(c, r, r);
    }
    painter.restore();
}

} // namespace

std::uint64_t SeededGenerator::next() {
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double SeededGenerator::halfOpen(double a, double b) {
    for (;;) {
        double x = double(next() & ((1ull << 53) - 1)) / double(1ull << 53);
        double value = a + (b - a) * x;
        if (value != b) return value;
    }
}

double SeededGenerator::closed(double a, double b) {
    // k uniform in 0...2^53 without bias: Lemire's multiply-and-reject.
    constexpr std::uint64_t range = (1ull << 53) + 1;
    constexpr std::uint64_t threshold = (0 - range) % range;
    std::uint64_t k = 0;
    for (;;) {
        Wide product = static_cast<Wide>(next()) * range;
        if (static_cast<std::uint64_t>(product) >= threshold) {
            k = static_cast<std::uint64_t>(product >> 64);
            break;
        }
    }
    if (k == (1ull << 53)) return b;
    return a + (b - a) * double(k) / double(1ull << 53);
}

const std::vector<DaziruParticle>& DaziruRenderer::particles() {
    static const std::vector<DaziruParticle> table = [] {
        SeededGenerator generator(0x5EEDCAFE);
        std::vector<DaziruParticle> result;
        result.reserve(750);
        for (int i = 0; i < 750; ++i) {
            DaziruParticle p;
            p.angle = generator.halfOpen(0, 2 * pi);
            p.offset = generator.halfOpen(0, 1);
            p.rate = generator.closed(0.7, 1.35);
            p.width = generator.closed(0.6, 1.7);
            p.brightness = generator.closed(0.35, 1.0);
            p.rank = generator.halfOpen(0, 1);
            p.lane = generator.closed(-0.035, 0.035);
            result.push_back(p);
        }
        return result;
    }();
    return table;
}

const std::array<RGB, 41>& DaziruRenderer::palette() {
    static const std::array<RGB, 41> table = [] {
        std::array<RGB, 41> result;
        for (int i = 0; i <= 40; ++i) result[i] = Theme::spectrumRGB(i / 40.0);
        return result;
    }();
    return table;
}

void DaziruRenderer::draw(QPainter& painter, QSizeF size, DaziruClock& clock) {
    clock.countDrawnFrame();
    if (size.width() <= 0 || size.height() <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPointF c(size.width() / 2, size.height() / 2);
    double radius = std::min(size.width(), size.height()) / 2 * 0.93;
    double eye = radius * 0.36;
    double pulse = 0.5 + 0.5 * std::sin(2.3 * clock.phase);

    SwirlLayers& layers = layersFor(size);
    // Halo and bloom change slowly; their pictures are made again only when a step shows (half a
    // point of the bloom's radius, a level of opacity).
    double haloReach = 1.05 * radius;
    drawCached(painter, layers.halo, QRectF(c.x() - haloReach, c.y() - haloReach, 2 * haloReach, 2 * haloReach),
               {int(std::lround(clock.energy * 255 * 0.1)), 0, 0}, [&](QPainter& p) {
                   double energy = std::lround(clock.energy * 255 * 0.1) / (255 * 0.1);
                   QRadialGradient halo(c, haloReach);
                   double from = 0.6 * eye / haloReach;
                   halo.setColorAt(from, colour(Theme::violet, 0.16 + 0.1 * energy));
                   halo.setColorAt((from + 1) / 2, colour(Theme::cyan, 0.05));
                   halo.setColorAt(1, Qt::transparent);
                   p.setPen(Qt::NoPen);
                   p.setBrush(halo);
                   p.drawEllipse(c, haloReach, haloReach);
               });

    double bloom = eye * (1.75 + 0.12 * pulse + 0.25 * clock.energy);
    double bloomAlpha = 0.42 + 0.25 * pulse * clock.energy;
    int bloomStep = int(std::lround(bloom * 2));
    int alphaStep = int(std::lround(bloomAlpha * 255));
    drawCached(painter, layers.bloom, QRectF(c.x() - bloom - 1, c.y() - bloom - 1, 2 * bloom + 2, 2 * bloom + 2),
               {bloomStep, alphaStep, 0}, [&](QPainter& p) {
                   QRadialGradient glow(c, bloom);
                   glow.setColorAt(0, colour(Theme::magenta, 0));
                   glow.setColorAt(std::min(eye / bloom, 1.0), colour(Theme::magenta, alphaStep / 255.0));
                   glow.setColorAt(0.78, colour(Theme::violet, 0.14));
                   glow.setColorAt(1, Qt::transparent);
                   p.setPen(Qt::NoPen);
                   p.setBrush(glow);
                   p.drawEllipse(c, bloom, bloom);
               });

    drawRings(painter, c, radius, clock);
    if (clock.sweep > 0.01) drawSweep(painter, c, radius, eye, clock);
    drawParticles(painter, c, radius, clock, layers);
    drawEye(painter, c, eye, pulse, clock, layers);
    if (clock.voice > 0.01) drawVoice(painter, c, eye, clock);
    if (clock.shockStart) {
        double age = clock.time - *clock.shockStart;
        if (age >= 0 && age < 1.5) drawShock(painter, c, radius, eye, age);
    }
    painter.restore();
}

} // namespace vuzavo
