/*
 * Draws a short load history for each processor core in a grid of equal cells. setCores() stores
 * the histories and asks for a repaint; paintEvent() then lays out the cells from the current size
 * and scales each history into its own cell.
 */
#include "VuzavoVuzeraz/Monitor/Views/CoreGrid.h"

#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vuzavo {

namespace {
constexpr double gap = 3;
// NaN fails the comparison and becomes 0, so it can't reach a path coordinate or a colour.
double unit(double v) { return v > 0 ? std::min(v, 1.0) : 0.0; }
} // namespace

CoreGrid::CoreGrid(int capacity, QWidget* parent) : QWidget(parent), capacity_(capacity) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CoreGrid::setCores(std::vector<std::vector<double>> cores) {
    if (cores == cores_) return;
    cores_ = std::move(cores);
    update();
}

std::vector<QRectF> CoreGrid::cells(std::size_t count, double w, double h) {
    std::vector<QRectF> out;
    if (count == 0) return out;
    const std::size_t rows = count <= 8 ? 1 : 2;
    // Rounded up so that an odd count still fits: 9 cores give 5 columns, with four cells in the
    // second row.
    const std::size_t columns = (count + rows - 1) / rows;
    const double cellW = (w - static_cast<double>(columns - 1) * gap) / static_cast<double>(columns);
    const double cellH = (h - static_cast<double>(rows - 1) * gap) / static_cast<double>(rows);
    for (std::size_t i = 0; i < count; ++i) {
        const double row = static_cast<double>(i / columns), column = static_cast<double>(i % columns);
        out.emplace_back(column * (cellW + gap), row * (cellH + gap), cellW, cellH);
    }
    return out;
}

RGB CoreGrid::colour(double load) {
    const double t = unit(load);
    // Idle gives (0.22, 0.92, 1) and full load (1, 0.32, 0.8).
    return {0.22 + 0.78 * t, 0.92 - 0.6 * t, 1 - 0.2 * t};
}

void CoreGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto boxes = cells(cores_.size(), width(), height());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const QRectF& cell = boxes[i];
        p.setPen(Qt::NoPen);
        p.setBrush(paint::white(0.06));
        p.drawPath(paint::roundedRect(cell, 2.5));
        const auto& history = cores_[i];
        if (history.size() < 2) continue;
        // A capacity of 1 would divide by zero here, so 1 and 2 both use the full cell width.
        const double step = capacity_ <= 2 ? cell.width() : cell.width() / (capacity_ - 1);
        // The newest sample sits on the right edge and a short history leaves the left empty: in a
        // cell 58 wide with capacity 30 the step is 2, so 10 samples start 18 from the right.
        const double first = cell.right() - step * static_cast<double>(history.size() - 1);
        QPainterPath line;
        for (std::size_t j = 0; j < history.size(); ++j) {
            QPointF at(first + step * static_cast<double>(j), cell.bottom() - 1 - (cell.height() - 2) * unit(history[j]));
            if (j == 0) line.moveTo(at);
            else line.lineTo(at);
        }
        p.save();
        p.setClipRect(cell); // a short capacity would reach past the cell's left edge
        p.strokePath(line, QPen(paint::colour(colour(history.back())), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.restore();
    }
}

} // namespace vuzavo
