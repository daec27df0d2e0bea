#pragma once

#include "VuzavoVuzeraz/Monitor/MonitorHistory.h"

#include <QWidget>

#include <optional>
#include <vector>

class QPainter;

namespace vuzavo {

// The last two minutes of temperatures and fan speeds: the processor line coloured by its heat
// over a glowing area, glowing marks where it heats fast, the processor's peak and the graphics
// line, the fans dashed on their own axis, grid and labels, and a glowing dot at the newest value.
class ThermalChart : public QWidget {
    Q_OBJECT
public:
    explicit ThermalChart(QWidget* parent = nullptr);

    void set(std::vector<ThermalPoint> history, std::optional<double> fanLimit, QString nowLabel);

    // The top of the fan axis (see ThermalReadings::fanLimit).
    static double fanLimit(const std::vector<ThermalFan>& fans, const std::vector<ThermalPoint>& history);

    // The chart's scales for a canvas of the given size.
    struct Geometry {
        QRectF plot;
        double low = 30, high = 80;
        double now = 0;
        bool drawn = false; // false when the plot is 20 points or less either way
        double x(double time) const;
        double y(double celsius) const;
    };
    static Geometry geometry(const std::vector<ThermalPoint>& history, bool hasFans, QSizeF size);
    // The temperatures of the grid lines.
    static std::vector<double> gridValues(double low, double high);
    // The fan axis label of a speed: "2.5k" from 1000 rpm on, else whole digits.
    static QString fanLabel(double rpm);
    // Segments of the processor line that heat fast, as pairs of point indices into the points
    // that have a cpu value.
    static std::vector<std::pair<std::size_t, std::size_t>> heatingSegments(const std::vector<ThermalPoint>& history);

    static void paint(QPainter& painter, QSizeF size, const std::vector<ThermalPoint>& history,
                      std::optional<double> fanLimit, const QString& nowLabel);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<ThermalPoint> history_;
    std::optional<double> fanLimit_;
    QString nowLabel_;
};

} // namespace vuzavo
