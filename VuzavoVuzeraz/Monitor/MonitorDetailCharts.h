#pragma once

#include "VuzavoVuzeraz/Monitor/ChartSeries.h"

#include <QString>

#include <optional>
#include <vector>

namespace vuzavo {

// One column of the heat map: the per-core loads of a sample, x seconds before the window's end.
struct HeatSample {
    double x = 0;
    std::vector<float> cores;
    bool operator==(const HeatSample&) const = default;
};

// One stretch of a level strip.
struct LevelSample {
    double x = 0;
    int level = 0;
    bool operator==(const LevelSample&) const = default;
};

// Where the per-core heat map puts its rows, labels and cells. Times are seconds before the
// window's end (0 newest); widths in points.
namespace CoreHeatmapLayout {
constexpr double gutter = 26;     // the label column
constexpr double labelRight = 20; // where the labels end

struct Rows {
    double gap = 0;    // 2 points up to 20 cores, else 1
    double height = 0; // of one row
    double pitch = 0;  // from one row's top to the next
};
Rows rows(double height, int cores);

// "E1"... and "P1"... when the machine's efficiency and performance cores add up to `cores`,
// else "1"...; `efficiency` tells which rows are efficiency cores.
QString label(int row, int cores, int efficiencyCores, int performanceCores);
bool efficiency(int row, int cores, int efficiencyCores, int performanceCores);
double labelSize(double rowHeight);

// A sample's cell from its time to the next sample's (an older gap is cut to 3 s), half a point
// wider so neighbours overlap, at least a point; none when it lies wholly left of the plot.
struct Span {
    double x = 0;
    double width = 0;
    bool operator==(const Span&) const = default;
};
std::optional<Span> cell(double time, double next, double range, double width);

// The heat of a load: cyan when idle and faint, violet at half, opaque magenta when busy.
ChartColor heat(double load);
// Loads at or under this are not drawn.
constexpr double idleLoad = 0.02;
} // namespace CoreHeatmapLayout

// The thin band of a discrete level over time (thermal or memory pressure).
namespace StateStripLayout {
// mint below 1, amber at 1, magenta at 2, red from 3.
ChartColor color(int level);
// The band of a sample; no minimum width and no gutter (the strip clips what lies outside).
CoreHeatmapLayout::Span band(double time, double next, double range, double width);
} // namespace StateStripLayout

} // namespace vuzavo
