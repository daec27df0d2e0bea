#pragma once

#include "VuzavoVuzeraz/Shell/Theme.h"

#include <QString>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vuzavo {

// A theme colour with its opacity, as the detail pages hand colours to their charts and tiles.
struct ChartColor {
    RGB rgb;
    double opacity = 1;
    bool operator==(const ChartColor&) const = default;
};

// One sample of a series: x in seconds before the window's end (0 newest, older negative).
struct ChartPoint {
    double x = 0;
    double y = 0;
    bool operator==(const ChartPoint&) const = default;
};

// One history line of a time chart.
struct ChartSeries {
    enum class Style { line, area, dashed };

    std::string id; // unique in its chart: the legend's hidden set and the crosshair's dots
    QString name;   // shown in the legend chip
    ChartColor color;
    Style style = Style::line;
    bool onRightAxis = false;
    std::vector<ChartPoint> points; // ascending x
    std::function<QString(double)> format; // the legend's read-out of a y value
};

// A closed range of values on the left axis.
struct ChartDomain {
    double lower = 0;
    double upper = 1;
    bool operator==(const ChartDomain&) const = default;
};

// A second scale on the right: `limit` stands at the top of the left domain. A chart has none
// while its label is empty.
struct ChartRightAxis {
    double limit = 1;
    std::function<QString(double)> label;
    explicit operator bool() const { return static_cast<bool>(label); }
};

// What a page gives its history chart on every sample.
struct TimeChartInput {
    std::vector<ChartSeries> series; // drawing and legend order
    double range = 300;              // seconds; the time axis runs from -range to 0
    std::optional<ChartDomain> domain; // none: the chart fits the data
    bool stacked = false;
    std::function<QString(double)> axisLabel;
    ChartRightAxis rightAxis; // none while it has no label
    // The series switched off, with the way to switch one; without `toggle` the legend only reads.
    std::set<std::string> hidden;
    std::function<void(const std::string&)> toggle;
    // Said in the plot while no series has a sample (the machine reports nothing of the kind).
    QString emptyText;
};

// The chart's arithmetic: what is drawn where, apart from any painting.
namespace ChartCore {

struct PlottedPoint {
    double x = 0;
    double low = 0;
    double high = 0;
    bool operator==(const PlottedPoint&) const = default;
};

// A visible series with the vertical extent drawn for each of its samples.
struct Plotted {
    const ChartSeries* series = nullptr;
    std::vector<PlottedPoint> points;
};

// Stacks the area series on a running sum by point index (a series with another point count
// starts the sum afresh); lines and dashed lines keep their own values. A right-axis series is
// mapped onto the left domain when both a domain and a right axis are given; stacked areas never.
std::vector<Plotted> plot(const std::vector<const ChartSeries*>& visible, bool stacked,
                          const std::optional<ChartDomain>& domain, const ChartRightAxis* rightAxis);

// The index of the point nearest in x (the earlier one of two equally near); without an x the
// last point; none for no points.
std::optional<std::size_t> nearestIndex(const std::vector<double>& xs, std::optional<double> x);
std::optional<ChartPoint> nearest(const std::vector<ChartPoint>& points, std::optional<double> x);

// Time axis marks from -range up to 0: every 15 s up to one minute, 60 s up to five, else 120 s.
std::vector<double> timeMarks(double range);

// Round values for an axis between lower and upper, aiming at about `aim` of them.
double tickStep(double lower, double upper, int aim);
std::vector<double> valueMarks(const ChartDomain& domain, int aim = 5);
// The domain a chart without a fixed one uses: the drawn values with zero, widened to round marks.
ChartDomain automaticDomain(const std::vector<Plotted>& plotted, int aim = 5);

// The right axis: five marks at even steps of the left domain, each with its right-axis value.
std::vector<std::pair<double, double>> rightMarks(const ChartDomain& domain, double limit);

} // namespace ChartCore

} // namespace vuzavo
