#pragma once

#include <QWidget>

#include <functional>

class QPainter;

namespace vuzavo {

// A painted list of fixed-height rows inside a detail card (volumes, interfaces, sensor groups):
// as tall as its rows, each row painted by the page into its rectangle; 14 points are left free
// on the trailing side for the scroll bar.
class DetailRows : public QWidget {
public:
    using PaintRow = std::function<void(QPainter&, int row, const QRectF& rect)>;

    DetailRows(double rowHeight, double spacing, std::function<int()> count, PaintRow paintRow,
               QWidget* parent = nullptr);
    // Fits the height to the rows there are now and repaints.
    void refit();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double rowHeight_;
    double spacing_;
    std::function<int()> count_;
    PaintRow paintRow_;
};

} // namespace vuzavo
