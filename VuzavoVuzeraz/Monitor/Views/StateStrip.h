#pragma once

#include "VuzavoVuzeraz/Monitor/MonitorDetailCharts.h"

#include <QWidget>

#include <vector>

namespace vuzavo {

// A thin band that colours a level (thermal or memory pressure) over the window.
class StateStrip : public QWidget {
    Q_OBJECT
public:
    using Sample = LevelSample;

    explicit StateStrip(QWidget* parent = nullptr);
    void setSamples(std::vector<Sample> samples, double range);
    void draw(QPainter& painter, QSizeF size) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Sample> samples_;
    double range_ = 300;
};

} // namespace vuzavo
