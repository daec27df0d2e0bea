#pragma once

#include <QPointF>
#include <QRectF>

#include <optional>

class QPainter;

namespace vuzavo {

// The glass behind a card: a rounded rectangle of white at 0.075 when highlighted, else 0.05
// (there is no system glass material here to tint).
void cardGlass(QPainter& painter, const QRectF& rect, double cornerRadius, bool highlighted);

// The light band a card shows under the pointer: a diagonal gradient (clear, cyan, white, magenta,
// clear) centred on the pointer's horizontal position across the card, fading out as the pointer
// moves up to 150 points above or below the card's middle, added onto what lies below and clipped
// to the card's rounded shape. Frames and pointer are in the screen's "root" coordinates; rect is
// where the card lies in the painter's coordinates.
struct HoloSheen {
    static constexpr double reach = 150;

    // The pointer's position across the card: 0 at its left edge, 1 at its right (a card at most
    // one point wide counts as one point wide).
    static double position(const QRectF& frameInRoot, QPointF pointer);
    // 0...1: how strongly the band shows for this pointer; 0 without a pointer, 150 points or
    // more above or below the card's middle, or 40 percent of its width or more beyond a side.
    static double opacity(const QRectF& frameInRoot, const std::optional<QPointF>& pointer);
    static void paint(QPainter& painter, const QRectF& rect, const QRectF& frameInRoot,
                      const std::optional<QPointF>& pointer, double cornerRadius);
};

} // namespace vuzavo
