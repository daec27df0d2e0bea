#pragma once

#include "VuzavoVuzeraz/Monitor/ChartSeries.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

namespace vuzavo {

// The detail window's history chart, painted: a legend of chips that read out the hovered (else
// the newest) value over the plot, area and line marks over a time axis that ends at now, an
// optional right axis, and a crosshair that follows the pointer and snaps to the samples of the
// first visible series. The hover position is its only state and survives every new input.
class TimeChart : public QWidget {
    Q_OBJECT
public:
    // `hover`: where the crosshair starts (the launch hook's preset), in seconds before now.
    explicit TimeChart(std::optional<double> hover = std::nullopt, QWidget* parent = nullptr);
    ~TimeChart() override;

    void setInput(TimeChartInput input);
    const TimeChartInput& input() const { return input_; }

    std::optional<double> hoverX() const { return hoverX_; }
    // The plot's rectangle in the widget (valid after a resize).
    QRectF plotFrame() const;
    // The left domain drawn now: the given one or the fitted one.
    ChartDomain shownDomain() const;
    // Positions of data values in the widget.
    double xPosition(double time) const;
    double yPosition(double value) const;
    // The legend chip of a series (hit area), in widget coordinates.
    QRectF chipRect(const std::string& id) const;
    // A chip's read-out as shown now.
    QString readOut(const std::string& id) const;

    QSize sizeHint() const override { return {400, 180}; }
    QSize minimumSizeHint() const override { return {160, 90}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Geometry;
    void prepare();
    void layoutLegend();
    void paintStill(QPainter& painter);
    void drawMarks(double ratio);
    void setHover(std::optional<double> x);

    TimeChartInput input_;
    std::optional<double> hoverX_;
    std::unique_ptr<Geometry> geometry_;
};

} // namespace vuzavo
