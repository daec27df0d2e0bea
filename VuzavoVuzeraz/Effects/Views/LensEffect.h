#pragma once

#include <QPointF>
#include <QRect>

class QImage;

namespace vuzavo {

// The lens over the swirl, worked on the CPU over the rendered picture (no shader library here):
// the eye is magnified by `lens`, colours fringe apart radially by `aberration` while the swirl
// races, and while `glitch` is above 0 horizontal slices of the picture slide sideways and split
// their colours. Nothing is sampled more than 220 points from where it lands. A host that draws
// the eye's content itself magnifies it as it draws (`magnification`) and leaves the pixels of
// the eye alone (`magnifiesPixels` false), which costs nothing per frame.
struct LensEffect {
    QPointF center;
    double eye = 0;
    double lens = 0;
    double aberration = 0;
    double glitch = 0;
    double time = 0;
    bool magnifiesPixels = true;

    static constexpr double maxOffset = 220;
    // How much the centre of the eye is enlarged: 1 / (1 − 0.12 × lens).
    double magnification() const;

    // The part of a picture the effect may change, in its pixels (scale: pixels per point).
    QRect area(double scale) const;
    // Applies the effect to `image` in place; `scale` pixels per point.
    void apply(QImage& image, double scale = 1) const;
    // Whether applying changes anything.
    bool isVisible() const { return eye > 0 && ((lens > 0 && magnifiesPixels) || aberration > 0 || glitch > 0); }

    // How far a glitch slice at row y (points from the centre) slides, in points, at this time.
    double sliceShift(double y) const;
};

} // namespace vuzavo
