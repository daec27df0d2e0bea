#pragma once

#include <QPointF>
#include <QSizeF>

#include <vector>

class QPainter;

namespace vuzavo {

class WarpClock;

// One star of the warp's field.
struct WarpStar {
    double angle = 0;
    double lane = 0;
    double offset = 0;
    double rate = 0;
    double width = 0;
    double brightness = 0;
    double white = 0;
    bool operator==(const WarpStar&) const = default;
};

// Draws the Drives hero's warp from a clock: the glow, the tunnel of spokes, rings and streaks,
// the star trails, the dial's shade, the speed gauge or the erase platter (cross-faded) and the
// completion shock. Stateless; glows are additive layers and gradients, never blurs.
class WarpRenderer {
public:
    // 420 stars drawn from SplitMix64 seeded with 0xD21E5EED: the same sky on every launch.
    static const std::vector<WarpStar>& stars();

    struct Geometry {
        QPointF center;
        double gauge = 0;
        double reach = 0; // to the farthest corner
    };
    static Geometry geometry(QSizeF size);

    // One frame into a canvas of `size`, over what the painter holds already.
    static void draw(QPainter& painter, QSizeF size, const WarpClock& clock, bool reducedMotion);

    // How many stars a frame at `speed` draws.
    static int visibleStars(double speed);
};

} // namespace vuzavo
