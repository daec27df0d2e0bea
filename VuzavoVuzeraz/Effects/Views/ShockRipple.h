#pragma once

#include <QPoint>
#include <QPointF>

#include <optional>

class QImage;

namespace vuzavo {

// The ring that runs out from `center` for 1.5 s after `start` (monotonic seconds) and distorts
// the content under it: worked on the CPU over the pictures of the layers it covers (the backdrop
// and the swirl stage), each of which applies it to what it draws.
struct ShockRipple {
    std::optional<double> start;
    QPointF center;
    double reach = 0;

    static constexpr double duration = 1.5;

    // The shader's arguments at a moment: the ring's radius and width and its strength.
    struct Arguments {
        double radius = 0;
        double ringWidth = 0;
        double strength = 0;
    };
    // 0 before and without a start, 1 from 1.5 s on.
    double progress(double now) const;
    Arguments arguments(double now) const;
    // Whether the ripple distorts anything at that moment.
    bool isRunning(double now) const;
    // How far a point `distance` from the centre is pushed outward at that moment, in points (at
    // most the strength, never more than 30).
    double displacement(double distance, double now) const;
    // Distorts `image`, whose top left lies at `origin` in the ripple's coordinates; `scale`
    // pixels per point.
    void apply(QImage& image, QPointF origin, double now, double scale = 1) const;
    bool operator==(const ShockRipple&) const = default;
};

} // namespace vuzavo
