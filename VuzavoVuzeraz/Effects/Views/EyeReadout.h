#pragma once

#include <QRectF>
#include <QSizeF>

#include <vector>

namespace vuzavo {

// Where a small swirl's readout stands: a number over its unit, centred on the middle of `rect`.
// In a small swirl both shrink so that the pair stays inside the eye, the unit only down to 0.8
// where it still reads; over the ring or its marks neither could be read. In an eye too small for
// the pair the number alone stands in its middle, and the unit keeps 0.8 under it, reaching over
// the ring (to be drawn with a dark halo there): a unit smaller still cannot be read at all.
struct EyeReadout {
    double scale = 1;     // of the number and the gap below it
    double unitScale = 1; // of the unit
    double room = 0;      // the width the readout may fill, clear of the ring
    QRectF number;        // the number's band
    QRectF unit;          // the unit's band
    bool unitOverRing = false; // the unit reaches past the eye's clear middle

    // For bands `numberHeight`, `gap` and `unitHeight` points tall at full size. Given the
    // number's width at full size, it also shrinks until the number's box lies wholly within the
    // eye's ring: a wide figure in a small eye would otherwise be drawn across the ring's corners.
    // Given the unit's width at full size too, the unit's box lies within the eye as well.
    static EyeReadout in(QSizeF swirl, const QRectF& rect, double numberHeight, double gap, double unitHeight,
                         double numberWidth = 0, double unitWidth = 0);
    // Whether a box `width` points wide in the band `band` stays within the eye's clear middle
    // (inside the ring and its marks) of a swirl this size centred on `centre`.
    static bool withinRing(QSizeF swirl, QPointF centre, const QRectF& band, double width);
    // The same for an eye of radius `eye`.
    static bool withinEye(double eye, QPointF centre, const QRectF& band, double width);
    // The largest scale, at most 1, at which lines of these sizes (at full size), stacked without
    // gaps and centred on the eye's middle, all stand within its clear middle; a third at least,
    // below which a figure no longer reads.
    static double stackScale(QSizeF swirl, const std::vector<QSizeF>& lines);
    // A line of such a stack: its text's box at full size, the room it keeps above and below the
    // text that does not shrink with it (a glow's margin), and the least scale at which it still
    // reads (a small unit under a large number).
    struct Line {
        QSizeF text;
        double margin = 0;
        double least = 0;
    };
    // The scale of each line of such a stack: all shrink by one scale, as above, each only down
    // to its least where the eye has room for that, and below it where it has not.
    static std::vector<double> stackScales(QSizeF swirl, const std::vector<Line>& lines);
};

} // namespace vuzavo
