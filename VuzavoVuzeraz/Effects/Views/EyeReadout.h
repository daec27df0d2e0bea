#pragma once

#include <QRectF>
#include <QSizeF>

namespace vuzavo {

// Where a small swirl's readout stands: a number over its unit, centred on the middle of `rect`.
// In a small swirl both shrink so that the pair stays inside the eye, the unit only down to 0.8
// where it still reads; over the ring neither could be read.
struct EyeReadout {
    double scale = 1;     // of the number and the gap below it
    double unitScale = 1; // of the unit
    double room = 0;      // the width the readout may fill, clear of the ring
    QRectF number;        // the number's band
    QRectF unit;          // the unit's band

    // For bands `numberHeight`, `gap` and `unitHeight` points tall at full size.
    static EyeReadout in(QSizeF swirl, const QRectF& rect, double numberHeight, double gap, double unitHeight);
};

} // namespace vuzavo
