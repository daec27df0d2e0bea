#pragma once

#include <QWidget>

class QPainter;
class QVariantAnimation;

namespace vuzavo {

class Spring;

// A thin capsule showing a share of a size, with a glint sweeping over it while something is
// being measured. The bar is 3 points high, centred in whatever height it is given, and as wide
// as offered.
class SizeBar : public QWidget {
    Q_OBJECT
public:
    static constexpr double barHeight = 3;
    static constexpr double glintWidth = 70;
    static constexpr double sweepSeconds = 1.15;

    explicit SizeBar(double fraction = 0, bool shimmering = false, QWidget* parent = nullptr);

    double fraction() const { return fraction_; }
    void setFraction(double fraction);
    bool isShimmering() const { return shimmering_; }
    void setShimmering(bool shimmering);

    // The glint's own state: false before the leading edge, true once a sweep runs.
    bool sweep() const { return sweep_; }
    // The glint's left edge on a bar of the given width: -70 at the start of a sweep, width at its end.
    double glintX(double width) const;

    // The fill's width for a fraction on a bar of width w: w × fraction, at least 3 points when the
    // fraction is above 0, none when it is 0 or below.
    static double fillWidth(double fraction, double width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Paints a bar into the 3-point-high strip centred in area, for rows and cards that draw
    // their bars themselves. glintX is the glint's left edge; glintOpacity 0 draws no glint.
    static void paintBar(QPainter& painter, const QRectF& area, double fraction, double glintX = 0,
                         double glintOpacity = 0);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateGlint();

    double fraction_;
    bool shimmering_;
    bool sweep_ = false;
    Spring* fill_;
    QVariantAnimation* glint_; // 0 ... 1 across the bar, repeating
    QVariantAnimation* glintFade_;
};

} // namespace vuzavo
