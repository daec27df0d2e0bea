#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace vuzavo {

class Spring;

// A thin capsule meter: a faint track and a glowing fill from the leading edge. The bar is 4
// points high, centred in a strip with room for its glow above and below.
class MeterBar : public QWidget {
    Q_OBJECT
public:
    static constexpr double barHeight = 4;
    static constexpr double glowRoom = 3;

    MeterBar(double fraction = 0, const QColor& tint = Qt::white, bool animated = false, QWidget* parent = nullptr);

    double fraction() const { return fraction_; }
    // Animated meters move with a spring (response 0.5 s, damping 0.85); others jump.
    void setFraction(double fraction);
    void setTint(const QColor& tint);
    // What is drawn now (the spring's value while it moves).
    double shownFraction() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The fill's width on a track `width` wide: none for 0 or less, the whole track above 1, and
    // never narrower than 3 points for a positive fraction.
    static double fillWidth(double fraction, double width);
    // Draws a meter into `bar` (the 4-point capsule's rectangle), its glow reaching outside it.
    static void paint(QPainter& painter, const QRectF& bar, double fraction, const QColor& tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_;
    QColor tint_;
    Spring* spring_ = nullptr;
};

} // namespace vuzavo
