#pragma once

#include "VuzavoVuzeraz/Monitor/MonitorDetailCharts.h"

#include <QImage>
#include <QWidget>

#include <utility>
#include <vector>

namespace vuzavo {

// The processor's load per logical core over the window: one row per core of the newest sample,
// labelled E1.../P1... on a hybrid processor, one heat cell per core and sample. The labels and
// tracks are drawn once per size; the cells of all samples are laid into one pixel row per core
// and stretched onto the tracks, once per new sample, so neither a sample nor a repaint fills
// thousands of rectangles.
class CoreHeatmap : public QWidget {
    Q_OBJECT
public:
    using Sample = HeatSample;

    // `efficiencyCores`/`performanceCores`: the machine's split (0 and 0 when it has none).
    explicit CoreHeatmap(int efficiencyCores = 0, int performanceCores = 0, QWidget* parent = nullptr);

    void setSamples(std::vector<Sample> samples, double range);
    // Cells drawn in the last picture (for tests and the benchmark).
    int cellsDrawn() const { return cells_; }
    // Draws the map into a canvas of `size` whose device pixels are `ratio` to a point.
    void draw(QPainter& painter, QSizeF size, double ratio = 1);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void drawTracks(QPainter& painter, QSizeF size);
    void drawCells(QPainter& painter, QSizeF size, double ratio);

    std::vector<Sample> samples_;
    double range_ = 300;
    int efficiency_;
    int performance_;
    int cells_ = 0;
    int tracksCores_ = -1; // the core count the tracks were drawn for
    QImage tracks_;        // labels and tracks, at device scale
    QImage picture_;       // tracks and cells
    QImage rows_;          // one pixel row of cells per core
    bool stale_ = true;
};

} // namespace vuzavo
