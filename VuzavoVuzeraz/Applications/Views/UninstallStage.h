#pragma once

#include "VuzavoVuzeraz/Applications/AppsModel.h"

#include <QColor>
#include <QPointF>
#include <QWidget>

class QPainter;

#include <functional>
#include <vector>

namespace vuzavo {

class Caption;
class DaziruView;
class FrameTicker;

// Covers the screen while a confirmed run removes its entries: the swirl in its cleaning phase,
// the icon of the entry being removed spiralling into its centre with a trail of spectrum dots,
// the entry's title and, for two or more entries, a counter. Every frame is computed from the
// run's start, so nothing drifts; under reduced motion the icon rests on the outer ring.
class UninstallStage : public QWidget {
    Q_OBJECT
public:
    static constexpr double square = 420;
    static constexpr double spiralSeconds = 1.5;
    static constexpr int trailDots = 26;

    // `now` reads the clock the run's start was taken on (the main scheduler by default).
    UninstallStage(QWidget* host, AppsRunState run, std::function<double()> now = {});

    void setRun(AppsRunState run);
    const AppsRunState& run() const { return run_; }

    // Progress of the spiral at a moment: 0...1 over 1.5 s, 0 under reduced motion.
    static double progress(double now, double start, bool reduced);
    // The spiral's point at progress q with a lateral offset d, about a centre.
    static QPointF pathPoint(double q, double d, QPointF centre);
    struct Dot {
        QPointF centre;
        double radius;
        QColor colour;
        double opacity;
    };
    // The trail dots drawn at progress p (those with 0 < t < 1), in drawing order.
    static std::vector<Dot> trail(double p, QPointF centre);

    QString title() const;
    // "2 / 3"; empty for a single entry.
    QString counter() const;
    double currentProgress() const;
    // Draws the trail and the icon (or the dashed symbol) about the swirl's centre.
    void paintSpiral(QPainter& painter, QPointF centre) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRectF squareRect() const;
    void layoutChildren();

    AppsRunState run_;
    std::function<double()> now_;
    DaziruView* swirl_;
    Caption* caption_;
    QWidget* spiral_;
    FrameTicker* ticker_;
};

} // namespace vuzavo
