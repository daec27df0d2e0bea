#pragma once

#include <QPolygonF>
#include <QWidget>

#include <vector>

class QPainter;

namespace vuzavo {

// A history line over a faint baseline with a fading area under it; the newest value on the
// trailing edge, `capacity` values spanning the full width.
class Sparkline : public QWidget {
    Q_OBJECT
public:
    Sparkline(int capacity, QWidget* parent = nullptr);

    void setValues(std::vector<double> values);
    const std::vector<double>& values() const { return values_; }

    // The line's points on a w by h canvas (fractions clamped to 0...1; none below two values).
    static QPolygonF points(const std::vector<double>& values, int capacity, double w, double h);
    static void paint(QPainter& painter, const QRectF& rect, const std::vector<double>& values, int capacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> values_;
    int capacity_;
};

} // namespace vuzavo
