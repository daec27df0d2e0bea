#pragma once

#include "VuzavoVuzeraz/Effects/Views/ShockRipple.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <vector>

namespace vuzavo {

class FrameTicker;

// The common background of the module screens: the night fill, three soft colour clouds that
// drift back and forth (16 s each way, easing in and out), a faint grid of dots and a dark
// vignette toward the edges. The blurred clouds, the dots and the vignette are pictures made once
// per size; the backdrop is composed anew only when a cloud has moved by four points or more
// (clouds move a few points a second), and each repaint copies it.
class BackdropView : public QWidget {
    Q_OBJECT
public:
    explicit BackdropView(QWidget* parent = nullptr);

    // How far (points) a cloud moves before the picture is composed again.
    static constexpr double composeTravel = 4;

    // The clouds' position between their first (0) and second (1) places at a moment.
    double driftAt(double now) const;
    // The centres of the dots of a w × h backdrop: every 28 points from 14 on.
    static std::vector<QPointF> dotCentres(QSizeF size);

    // Composes the picture as it looks at `now` (monotonic seconds).
    QImage render(double now);
    // The shock ripple over the backdrop, its centre in the parent's coordinates.
    void setRipple(const ShockRipple& ripple);
    // The picture as the backdrop shows it now (composed at once when it is missing or of another
    // size), for a view over it that copies its piece rather than have the backdrop paint beneath.
    const QImage& picture();
    // How many times the picture was composed (for tests and benchmarks).
    int compositions() const { return compositions_; }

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

    double shownAt_ = 0;
    double composedDrift_ = -1;
    int compositions_ = 0;
    QImage picture_;
    QImage overlay_;               // dots and vignette
    std::array<QImage, 3> clouds_; // each cloud blurred, made again on resize
    FrameTicker* ticker_;
    ShockRipple ripple_;
};

} // namespace vuzavo
