#pragma once

#include "VuzavoVuzeraz/DiskLens/SunburstLayout.h"

#include <QPainterPath>
#include <QPointF>

#include <optional>
#include <set>

class QPainter;

namespace vuzavo {

struct LensTransition;

// The two drawings of the sunburst: a layout at rest (or revealing) and one frame of a zoom.
// Stateless; fractions of a turn start at 12 o'clock and grow clockwise.
class LensPainter {
public:
    struct Marks {
        std::optional<int> hovered;
        std::set<int> selected;
        bool labels = false;
    };

    // The annular sector from fraction s to e between radii r1 < r2, with the gaps between
    // neighbours; empty when too thin to see. Filled with the even-odd rule.
    static QPainterPath band(QPointF center, double s, double e, double r1, double r2);

    static void draw(QPainter& painter, const LensLayout& layout, QPointF center, const LensGeometry& geometry,
                     double alpha, const Marks& marks);
    static void drawZoom(QPainter& painter, const LensTransition& transition, double p, QPointF center,
                         const LensGeometry& geometry);

    // Where a first-ring label of that size sits, or none when its padded box leaves the band.
    static std::optional<QPointF> labelCenter(QPointF center, const LensGeometry& geometry, double s, double e,
                                              QSizeF text);
    // The cubic ease in and out of a zoom; a duration of 0 or less is over at once.
    static double zoomProgress(double elapsed, double duration);
    // The fraction of a point around the centre: 0 straight up, growing clockwise, below 1.
    static double fraction(QPointF point, QPointF center);
};

} // namespace vuzavo
