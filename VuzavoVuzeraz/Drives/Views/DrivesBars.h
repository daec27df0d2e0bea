#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QRectF>

#include <optional>

class QPainter;

namespace vuzavo {

// The thin bar of a known fraction: a faint track and a glowing capsule fill, painted with the
// gradient when there is one, else the tint (the glow is always the tint).
struct DrivesBar {
    double fraction = 0;
    QColor tint;
    double height = 5;
    std::optional<QLinearGradient> gradient; // stops in 0...1 across the fill's width

    // The fill's width on a bar `width` wide: none for 0 or less, at least the height otherwise,
    // at most the whole bar.
    static double fillWidth(double fraction, double width, double height);
    void paint(QPainter& painter, const QRectF& rect) const;
};

// The bar of work that reports no fraction: a segment a third of the width swinging from end to
// end, its place a function of the time alone so every busy bar on screen moves in step.
struct DrivesBusyBar {
    QColor tint;
    double height = 5;

    // 0...1: sin(2.2 t) × 0.5 + 0.5 for t seconds since 2001; 0.5 under reduced motion.
    static double phase(double secondsSince2001, bool reducedMotion);
    void paint(QPainter& painter, const QRectF& rect, double phase) const;
};

} // namespace vuzavo
