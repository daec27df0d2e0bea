#pragma once

#include "VuzavoVuzeraz/Effects/Views/ShockRipple.h"
#include "VuzavoVuzeraz/Shell/Views/HiddenRelease.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

class QPainter;

namespace vuzavo {

class FrameTicker;

// The backdrop's faint grid of dots: 1.5-point dots every 28 points from 14 on, all one path
// filled with white at 5 %. The backdrop draws it once per size into its still layer.
class DotGrid {
public:
    // The centres of the dots of a w × h grid; none when w or h is 14 or less.
    static std::vector<QPointF> centres(QSizeF size);
    static void paint(QPainter& painter, QSizeF size);
};

// A premultiplied picture laid over the backdrop, with the spans of each row where it is not
// clear (the corners of a cloud, the middle of the vignette are skipped).
struct BackdropLayer {
    struct Span {
        int row;
        int from;
        int to; // one past the last
    };
    QImage image;
    std::vector<Span> spans;

    BackdropLayer() = default;
    explicit BackdropLayer(QImage picture);
};

// The common background of the module screens: the night fill, three soft colour clouds that
// drift back and forth (16 s each way, easing in and out), a faint grid of dots and a dark
// vignette toward the edges. The blurred clouds and the vignette are pictures made once per size
// at half resolution (the clouds are blurred by 45 points, the vignette spans hundreds), the dots
// a list of the pixels they touch. The backdrop is composed anew only when a cloud has moved by
// four points or more (clouds move a few points a second): clouds and vignette laid over the
// night at half resolution, scaled up twice, dots set in. Each repaint copies the picture.
class BackdropView : public QWidget, public HiddenRelease {
    Q_OBJECT
public:
    explicit BackdropView(QWidget* parent = nullptr);

    // How far (points) a cloud moves before the picture is composed again.
    static constexpr double composeTravel = 4;
    // How far a cloud moves before the backdrop's own repaint shows the newest picture (at least
    // composeTravel, the default); a view that copies the picture gets every composition. Where
    // the backdrop is seen only through a veil that dims it, it can be shown less often.
    void setShownTravel(double points);

    // The clouds' position between their first (0) and second (1) places at a moment: the
    // standard ease in and out (a cubic curve through 0.42, 0 and 0.58, 1), there and back.
    double driftAt(double now) const;

    // Composes the picture as it looks at `now` (monotonic seconds).
    QImage render(double now);
    // The shock ripple over the backdrop, its centre in the parent's coordinates.
    void setRipple(const ShockRipple& ripple);
    // The picture as the backdrop shows it now (composed at once when it is missing or of another
    // size), for a view over it that copies its piece rather than have the backdrop paint beneath.
    const QImage& picture();
    // How many times the picture was composed (for tests and benchmarks).
    int compositions() const { return compositions_; }
    // Its pictures and layers: composed again when next painted.
    void releaseHidden() override;

signals:
    // The picture was composed anew on a frame: a view that copies its piece must repaint, as
    // the backdrop's own repaint leaves out what opaque views cover.
    void composed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void step();
    void prepareLayers();
    void renderInto(QImage& image, double now);
    int spareBuffer() const;
    void showBuffer(int buffer);

    // A dot's pixel: the picture's pixel becomes colour + pixel × (255 − cover) / 255.
    struct DotPixel {
        int index;
        std::uint32_t colour; // the dot's white seen through the vignette there, premultiplied
        std::uint32_t cover;
    };

    double shownAt_ = 0;
    double composedDrift_ = -1;
    double shownDrift_ = -1;
    double shownTravel_ = composeTravel;
    int compositions_ = 0;
    QSize layersFor_;                // the picture size the layers below were made for
    std::array<QImage, 2> pictures_; // the newest composition and the one on screen, or one for both
    int latest_ = 0;
    int shown_ = 0;
    QImage half_;                         // the night, clouds and vignette at half resolution
    BackdropLayer vignette_;              // half resolution
    std::array<BackdropLayer, 3> clouds_; // each cloud blurred, half resolution
    std::vector<DotPixel> dots_;
    FrameTicker* ticker_;
    ShockRipple ripple_;
};

} // namespace vuzavo
