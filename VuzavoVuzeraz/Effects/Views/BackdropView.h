#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

namespace vuzavo {

// The common background of the module screens: the night fill, three soft colour clouds that
// drift back and forth (16 s each way, easing in and out), a faint grid of dots and a dark
// vignette toward the edges. The picture is composed about ten times a second, which is plenty for
// clouds that move a few points a second, and each repaint copies it.
class BackdropView : public QWidget {
    Q_OBJECT
public:
    explicit BackdropView(QWidget* parent = nullptr);

    // The clouds' position between their first (0) and second (1) places at a moment.
    double driftAt(double now) const;
    // The centres of the dots of a w × h backdrop: every 28 points from 14 on.
    static std::vector<QPointF> dotCentres(QSizeF size);

    // Composes the picture as it looks at `now` (monotonic seconds).
    QImage render(double now) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void recompose();
    void renderInto(QImage& image, double now) const;

    double shownAt_ = 0;
    QImage picture_;
    QImage overlay_; // dots and vignette, made again on resize
    QTimer timer_;
};

} // namespace vuzavo
