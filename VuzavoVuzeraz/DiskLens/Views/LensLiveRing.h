#pragma once

#include <QPointF>

class QPainter;

namespace vuzavo {

struct LensLive;

// The chart of a running scan: guide circles, the first ring growing from the live entries (each
// update eases in over 0.14 s) and a sweep that goes round every 2.4 s.
class LensLiveRing {
public:
    static void paint(QPainter& painter, const LensLive& live, QPointF center, double radius, double now,
                      double wallSeconds, bool reduced);
    // Guide circles at every ring boundary.
    static void guides(QPainter& painter, QPointF center, double radius, double opacity);
};

} // namespace vuzavo
