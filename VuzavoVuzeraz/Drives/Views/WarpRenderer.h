#pragma once

#include "VuzavoVuzeraz/Shell/Theme.h"

#include <QPointF>
#include <QSizeF>

#include <functional>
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

    // The passes of a frame, in the order draw() takes them, for a host that keeps the still
    // ones in pictures (WarpLayers).
    struct Frame {
        QPointF center;
        double gauge = 0;
        double reach = 0;
        RGB tint;
    };
    static Frame frame(QSizeF size, const WarpClock& clock);
    // The glow's opacity this frame: it swells with the speed and pulses.
    static double glowAlpha(const WarpClock& clock);
    static void drawGlow(QPainter& painter, const Frame& frame, double alpha);
    // Spokes, rings and streaks; the painter is an additive layer.
    static void drawTunnel(QPainter& painter, const Frame& frame, const WarpClock& clock);
    // The tunnel's parts. Twelve spokes at spin + k·30° from `from` to the reach, one point wide,
    // in the tint at 0.05 up to the gauge's radius, rising to `peak` halfway between it and the
    // reach, and falling to 0.03 at the reach.
    struct Spokes {
        double spin = 0;
        double from = 0;
        double peak = 0;
    };
    static Spokes spokes(const Frame& frame, const WarpClock& clock);
    // A ring: a 12-gon with its corners on the spokes at `radius`, stroked in the tint at 0.35·k
    // (near·6 + 5 wide), then in ringLight at k (near·1.4 + 0.8 wide).
    struct Ring {
        double radius = 0;
        double near = 0;
        double k = 0;
    };
    static void forEachRing(const Frame& frame, const WarpClock& clock, const std::function<void(const Ring&)>& use);
    static RGB ringLight(const Frame& frame);
    // A streak: a butt-capped line in streakLight.
    struct Streak {
        QPointF from;
        QPointF to;
        double width = 0;
        double alpha = 0;
    };
    static void forEachStreak(const Frame& frame, const WarpClock& clock,
                              const std::function<void(const Streak&)>& use);
    static RGB streakLight(const Frame& frame);
    // One star's trail: its glow in `colour` at alpha × 0.16, `width` × 3.8 wide, and its body
    // fading in from the tail to alpha at the head, `width` wide; both round-capped.
    struct Trail {
        QPointF tail;
        QPointF head;
        double width = 0;
        RGB colour;
        double alpha = 0;
    };
    static void forEachTrail(const Frame& frame, const WarpClock& clock, const std::function<void(const Trail&)>& use);
    static void drawShade(QPainter& painter, const Frame& frame);
    // The gauge's still parts: the dashed track, the ticks and the labels.
    static void drawScale(QPainter& painter, const Frame& frame);
    // The marks of the last write and read speeds: radial lines in their colours, each stroked
    // additively with round caps at 0.35 (9 wide) and at full opacity (2.6 wide).
    struct Mark {
        QPointF from;
        QPointF to;
        RGB colour;
    };
    static std::vector<Mark> marks(const Frame& frame, const WarpClock& clock);
    static void drawMarks(QPainter& painter, const Frame& frame, const WarpClock& clock);
    // The needle, from `needle` above 0.004: its glow (added), its dashed body (laid over) and
    // its tip (added), as drawNeedle draws them one after the other.
    static void drawNeedle(QPainter& painter, const Frame& frame, const WarpClock& clock);
    enum class NeedlePart { glow, body, tip };
    static void drawNeedlePart(QPainter& painter, const Frame& frame, double needle, NeedlePart part);
    static void drawPlatter(QPainter& painter, const Frame& frame, const WarpClock& clock, bool reducedMotion);
    static void drawShock(QPainter& painter, const Frame& frame, const WarpClock& clock);

    // How many stars a frame at `speed` draws.
    static int visibleStars(double speed);
};

} // namespace vuzavo
