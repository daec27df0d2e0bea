/*
 * Draws the icons from paths and gradients, in a fixed space of 512 points for the application
 * icon and 18 for the tray glyph. The image functions make a transparent image, scale it to that
 * space and call the shared drawing routines. Both icons build their arms with spiralArm, so a
 * change there alters both.
 */
#include "VuzavoVuzeraz/Monitor/Views/IconArtist.h"

#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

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

// The artwork is told with the origin at the bottom left and angles counter-clockwise; on screen
// y grows downwards, so a point at radius r and angle a lies at (c + r cos a, c - r sin a).
QPointF polar(double centre, double radius, double angle) {
    return {centre + radius * std::cos(angle), centre - radius * std::sin(angle)};
}

QImage canvas(double points, double scale) {
    // At least one pixel, so that a tiny scale does not give a null image that cannot be painted
    // on.
    int pixels = std::max(1, int(std::lround(points * scale)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, a painter on the image works in points: 512 points at scale 2 fill 1024
    // pixels.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

// Approximates the spiral with 24 straight segments. The radius grows and the angle shrinks evenly
// with t, which turns the arm clockwise on screen as it moves outwards.
QPainterPath spiralArm(double centre, double startRadius, double reach, double start, double sweep) {
    QPainterPath arm(polar(centre, startRadius, start));
    for (int k = 1; k <= 24; ++k) {
        double t = k / 24.0;
        arm.lineTo(polar(centre, startRadius + reach * t, start - sweep * t));
    }
    return arm;
}

} // namespace

void IconArtist::drawDockIcon(QPainter& painter, std::optional<double> progress) {
    constexpr double size = dockSize;
    constexpr double c = size / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // Body: lighter violet at the top, near black at the bottom; everything else is clipped to it.
    QPainterPath body;
    // A margin of 44 on each side leaves a body of 512 - 88 = 424 points.
    body.addRoundedRect(QRectF(44, 44, size - 88, size - 88), 96, 96);
    QLinearGradient fill(0, 44, 0, size - 44);
    fill.setColorAt(0, QColor::fromRgbF(0.10f, 0.06f, 0.24f));
    fill.setColorAt(1, QColor::fromRgbF(0.015f, 0.02f, 0.06f));
    painter.fillPath(body, fill);
    painter.setClipPath(body);

    // Glow: between the circles of radius 60 and 215 only.
    QRadialGradient glow(QPointF(c, c), 215, QPointF(c, c), 60);
    glow.setColorAt(0, paint::colour(Theme::magenta, 0.55));
    glow.setColorAt(0.5, paint::colour(Theme::violet, 0.25));
    glow.setColorAt(1, Qt::transparent);
    QPainterPath ring;
    ring.addEllipse(QPointF(c, c), 215, 215);
    ring.addEllipse(QPointF(c, c), 60, 60);
    // With the odd-even rule the inner circle becomes a hole, as its points lie inside two
    // outlines.
    ring.setFillRule(Qt::OddEvenFill);
    painter.fillPath(ring, glow);

    // Six arms, each sweeping 1.7 radians clockwise from radius 92 to 196.
    const RGB colours[] = {Theme::cyan, Theme::violet, Theme::magenta};
    // Arms start 60 degrees apart. Arms i and i + 3 face each other and share a hue, but one is
    // even and the other odd, so each hue appears once bold and once thin.
    for (int i = 0; i < 6; ++i) {
        bool even = i % 2 == 0;
        QPen pen(paint::colour(colours[i % 3], even ? 0.95 : 0.6), even ? 13 : 6, Qt::SolidLine, Qt::RoundCap,
                 Qt::RoundJoin);
        painter.strokePath(spiralArm(c, 92, 104, i * pi / 3, 1.7), pen);
    }

    // Core disc.
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.92f), 5));
    painter.setBrush(QColor::fromRgbF(0.02f, 0.02f, 0.07f));
    painter.drawEllipse(QPointF(c, c), 76, 76);

    if (progress) {
        // A short arc even at 0; a non-number counts as 0.
        double p = std::isfinite(*progress) ? std::min(*progress, 1.0) : 0;
        p = std::max(p, 0.02);
        painter.setBrush(Qt::NoBrush);
        // The faint full circle goes down first, as the track under the arc. At radius 54 a
        // 14-point stroke covers 47 to 61, well inside the core disc of radius 76.
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.12f), 14));
        painter.drawEllipse(QPointF(c, c), 54, 54);
        QPainterPath arc;
        QRectF bounds(c - 54, c - 54, 108, 108);
        arc.arcMoveTo(bounds, 90);
        // A progress of 0 is drawn as 0.02, a sweep of 7.2 degrees, and 0.25 ends at the right.
        // Infinity is not finite either, so it gives the short arc and not a full ring.
        arc.arcTo(bounds, 90, -360 * p); // clockwise from the top
        painter.strokePath(arc, QPen(paint::colour(Theme::cyan), 14, Qt::SolidLine, Qt::RoundCap));
    }
    painter.restore();
}

QImage IconArtist::dockIcon(std::optional<double> progress, double scale) {
    QImage image = canvas(dockSize, scale);
    QPainter painter(&image);
    drawDockIcon(painter, progress);
    return image;
}

namespace {

// Draws three arms 120 degrees apart, from radius 2.6 to 8, and a centre dot. widen thickens both
// by the same amount on every side: at 1.6 the stroke grows from 1.7 to 3.3 and the dot's radius
// from 1.4 to 2.2.
void drawGlyph(QPainter& painter, double angle, const QColor& colour, double widen) {
    constexpr double c = IconArtist::glyphSize / 2;
    QPen pen(colour, 1.7 + widen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    for (int i = 0; i < 3; ++i) painter.strokePath(spiralArm(c, 2.6, 5.4, angle + i * 2 * pi / 3, 2.1), pen);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    double r = 1.4 + widen / 2;
    painter.drawEllipse(QRectF(c - r, c - r, 2 * r, 2 * r));
}

} // namespace

QImage IconArtist::menuBarGlyph(double angle, QColor colour, double scale) {
    QImage image = canvas(glyphSize, scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawGlyph(painter, angle, colour, 0);
    return image;
}

// Sized in raw pixels with no device pixel ratio, unlike menuBarGlyph, so the painter is scaled by
// hand.
QImage IconArtist::trayGlyph(double angle, QColor colour, int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // glyphSize is a double, so the division keeps its fraction: 24 pixels give 1.33, not 1.
    painter.scale(pixels / glyphSize, pixels / glyphSize);
    QColor outline = colour.lightnessF() > 0.5 ? QColor(0, 0, 0, 150) : QColor(255, 255, 255, 170);
    // The wider outline goes first, so that only its rim shows around the coloured glyph drawn
    // over it.
    drawGlyph(painter, angle, outline, 1.6);
    drawGlyph(painter, angle, colour, 0);
    return image;
}

} // namespace vuzavo
