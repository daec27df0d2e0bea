#pragma once

#include "VuzavoVuzeraz/Shell/Theme.h"

#include <QRectF>
#include <QWidget>

#include <vector>

namespace vuzavo {

// One miniature history per processor core: one row up to eight cores, two above, each cell's
// line coloured by the core's newest load (cyan idle, magenta busy).
class CoreGrid : public QWidget {
    Q_OBJECT
public:
    CoreGrid(int capacity, QWidget* parent = nullptr);

    void setCores(std::vector<std::vector<double>> cores);
    const std::vector<std::vector<double>>& cores() const { return cores_; }

    // The cells of `count` cores on a w by h canvas, in core order.
    static std::vector<QRectF> cells(std::size_t count, double w, double h);
    // A core's colour at load t (clamped to 0...1).
    static RGB colour(double load);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::vector<double>> cores_;
    int capacity_;
};

} // namespace vuzavo
