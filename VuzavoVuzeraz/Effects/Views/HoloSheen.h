#pragma once

#include <QWidget>

class QPainter;

namespace vuzavo {

class PointerState;

// The glass card background behind a view: a rounded rectangle filled with white at 0.075 when
// highlighted, else 0.05.
void paintCardGlass(QPainter& painter, const QRectF& rect, double cornerRadius, bool highlighted);

// A light band over a card that follows the pointer: centred on the pointer's horizontal position
// across the card, fading out as the pointer moves more than 150 points above or below the card's
// middle, added to what is below and clipped to the card's corners. Place it over the card,
// filling it; it takes no clicks.
class HoloSheen : public QWidget {
    Q_OBJECT
public:
    HoloSheen(PointerState& pointer, double cornerRadius, QWidget* parent = nullptr);

    // How strongly the band shows for a pointer at `pointer` over a card at `frame` (root space),
    // and where its centre lies across the card (0 left edge, 1 right edge).
    struct Band {
        double opacity = 0;
        double position = 0;
    };
    static Band band(const QRectF& frame, QPointF pointer);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PointerState& pointer_;
    double cornerRadius_;
};

} // namespace vuzavo
