#pragma once

#include "VuzavoVuzeraz/Monitor/MonitorDetailCharts.h"

#include <QPixmap>
#include <QWidget>

#include <utility>
#include <vector>

namespace vuzavo {

// The processor's load per logical core over the window: one row per core of the newest sample,
// labelled E1.../P1... on a hybrid processor, one heat cell per core and sample. The cells are
// painted into a picture once per new sample (or size), so a repaint only copies it.
class CoreHeatmap : public QWidget {
    Q_OBJECT
public:
    using Sample = HeatSample;

    // `efficiencyCores`/`performanceCores`: the machine's split (0 and 0 when it has none).
    explicit CoreHeatmap(int efficiencyCores = 0, int performanceCores = 0, QWidget* parent = nullptr);

    void setSamples(std::vector<Sample> samples, double range);
    // Cells drawn in the last picture (for tests and the benchmark).
    int cellsDrawn() const { return cells_; }
    // Draws the map into a canvas of `size` (what the picture holds).
    void draw(QPainter& painter, QSizeF size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<Sample> samples_;
    double range_ = 300;
    int efficiency_;
    int performance_;
    int cells_ = 0;
    QPixmap picture_;
    bool stale_ = true;
};

} // namespace vuzavo
