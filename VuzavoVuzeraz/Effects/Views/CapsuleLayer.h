#pragma once

#include "VuzavoVuzeraz/Shell/Theme.h"

#include <QImage>
#include <QPointF>
#include <QRect>

namespace vuzavo {

// A transparent layer onto which many short, antialiased, round-capped segments are added (their
// colours summed, as with additive blending). The coverage of each pixel is worked out directly
// from its distance to the segment, which for the swirl's hundreds of tiny strokes is several
// times cheaper than stroking paths with QPainter. Reused from frame to frame: only the part that
// was drawn on is cleared.
class CapsuleLayer {
public:
    // Starts a frame of `size` pixels, cleared.
    void begin(QSize size);
    // Adds the segment from a to b (pixels), `width` wide, in rgb at `opacity`.
    void add(QPointF a, QPointF b, double width, const RGB& rgb, double opacity);

    const QImage& image() const { return image_; }
    // The part drawn on since begin (empty when nothing was).
    QRect used() const { return used_; }

private:
    QImage image_;
    QSize size_;
    QRect used_;
};

} // namespace vuzavo
