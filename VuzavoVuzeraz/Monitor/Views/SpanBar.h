#pragma once

#include <QWidget>

class QPainter;

namespace vuzavo {

// A temperature range on a fixed 20...100 °C track: a segment from the lowest to the highest,
// coloured by their heat, and a white dot at the average.
class SpanBar : public QWidget {
    Q_OBJECT
public:
    explicit SpanBar(QWidget* parent = nullptr);
    void set(double low, double average, double high);

    // Where a temperature lies on a track `width` wide.
    static double position(double celsius, double width);
    static void paint(QPainter& painter, const QRectF& rect, double low, double average, double high);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double low_ = 0, average_ = 0, high_ = 0;
};

} // namespace vuzavo
