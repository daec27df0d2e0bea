#pragma once

#include "VuzavoVuzeraz/Drives/Views/WarpRenderer.h"

#include <QImage>

#include <cstdint>

namespace vuzavo {

class WarpClock;

// Draws the warp as WarpRenderer::draw does, for a canvas that draws every frame: what stands
// still is kept in pictures made again only when the size or the tint moves (the glow at unit
// opacity, scaled to the frame's pulse as it is laid down; the dial's shade with the gauge's
// track, ticks and labels; the platter at a known progress), and the tunnel, the star trails and
// the marks are added straight into the picture without a path or gradient per stroke. The
// needle is drawn by the renderer once per step of its position (a 4096th of the dial) into a
// picture of its own; a turning platter and the shock are drawn as the renderer draws them.
class WarpLayers {
public:
    // One frame into `layer` (premultiplied ARGB32, its device pixel ratio set), replacing all
    // that it held; over an opaque picture `under` of the same size when given. Over it the
    // warp's additive light adds to what lies beneath rather than to the warp's own layer, which
    // a dark backdrop cannot tell apart.
    void draw(QImage& layer, QSizeF size, const WarpClock& clock, bool reducedMotion, const QImage* under = nullptr);
    // Gives back every kept picture; the next frame makes them again.
    void release() { *this = WarpLayers(); }

    // One row of what a frame starts from: the glow (premultiplied) at `factor` / 256 (0...256),
    // over the row beneath taken as opaque, or alone where `beneath` is null.
    static void glowRow(const std::uint32_t* glow, const std::uint32_t* beneath, std::uint32_t* to, int width,
                        std::uint32_t factor);

private:
    void makeGlow(const WarpRenderer::Frame& frame, QSize pixels, double scale);
    void makeDial(const WarpRenderer::Frame& frame, QSize pixels, double scale);
    void makeNeedle(const WarpRenderer::Frame& frame, long step, QSize pixels, double scale);
    void layNeedle(QImage& layer, std::uint32_t opacity) const;

    QImage glow_;
    RGB glowTint_;
    int glowKey_ = 0;
    QImage base_; // the glow at a pulse, over the picture beneath
    std::uint32_t baseFactor_ = 0;
    qint64 baseUnder_ = -1;
    qint64 lastUnder_ = -1; // the picture beneath at the last frame
    int baseGlow_ = -1;
    QSizeF glowSize_;
    QSizeF dialSize_;
    QRect dialArea_; // in pixels
    QImage shade_;   // the dial's shade alone
    QImage scale_;   // the track, ticks and labels alone
    QImage dial_;    // the shade with the scale over it, for frames with the gauge fully shown
    QImage platter_; // the platter at a known progress
    double platterFilled_ = -1;
    // The needle at one step: its light (the glow beneath the body, the body and the tip) and
    // the body's cover, which hides what lies beneath.
    QImage needle_;
    QImage needleCover_; // Alpha8
    QRect needleArea_;   // in pixels
    long needleStep_ = -1;
    RGB needleTint_;
    QSizeF needleSize_;
};

} // namespace vuzavo
