#pragma once

#include <QWidget>

#include <optional>

class QPainter;

namespace vuzavo {

// A thin vertical gauge, hot at the top and cool at the bottom, filled up to the temperature's
// level on 30...100 °C (a stub at 30 °C or less).
class HeatGauge : public QWidget {
    Q_OBJECT
public:
    explicit HeatGauge(QWidget* parent = nullptr);
    void setCelsius(std::optional<double> celsius);

    // The filled share of the height: none without a value, else within 0.04...1.
    static std::optional<double> level(std::optional<double> celsius);
    static void paint(QPainter& painter, const QRectF& rect, std::optional<double> celsius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<double> celsius_;
};

} // namespace vuzavo
