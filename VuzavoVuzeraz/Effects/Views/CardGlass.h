#pragma once

#include <QPointF>
#include <QPointer>
#include <QRectF>

#include <optional>

class QPainter;

namespace vuzavo {

class PointerState;

// The glass behind a card: a rounded rectangle of white at 0.075 when highlighted, else 0.05
// (there is no system glass material here to tint).
void cardGlass(QPainter& painter, const QRectF& rect, double cornerRadius, bool highlighted);

// The light band a card shows under the pointer: a diagonal gradient (clear, cyan, white, magenta,
// clear) centred on the pointer's horizontal position across the card, fading out as the pointer
// moves up to 150 points above or below the card's middle, added onto what lies below and clipped
// to the card's rounded shape. The card holds one and paints it as part of its own picture (between
// its glass and its content), so the sheen takes no clicks, is no accessible element and costs no
// widget of its own. Frames and pointer are in the screen's "root" coordinates.
struct HoloSheen {
    static constexpr double reach = 150;

    QPointer<PointerState> pointer;
    double cornerRadius = 0;

    // Whether a pointer is there to follow: the card then paints afresh as it moves.
    bool isShowing() const;
    // Fills `rect` (where the card lies in the painter's coordinates) for a card whose frame in
    // the root space is `frameInRoot`.
    void paint(QPainter& painter, const QRectF& rect, const QRectF& frameInRoot) const;

    // The pointer's position across the card: 0 at its left edge, 1 at its right (a card at most
    // one point wide counts as one point wide).
    static double position(const QRectF& frameInRoot, QPointF pointer);
    // 0...1: how strongly the band shows for this pointer; 0 without a pointer, 150 points or
    // more above or below the card's middle, or 40 percent of its width or more beyond a side.
    static double opacity(const QRectF& frameInRoot, const std::optional<QPointF>& pointer);
    // The band for a pointer at `location` (nothing without one).
    static void paint(QPainter& painter, const QRectF& rect, const QRectF& frameInRoot,
                      const std::optional<QPointF>& location, double cornerRadius);
};

} // namespace vuzavo
