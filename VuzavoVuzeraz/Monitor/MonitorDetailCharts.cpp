/*
 * Works out positions, sizes and colours for a heat map of core loads and a strip of levels,
 * without drawing or keeping anything. Both put time 0 at the right edge and -range at the left,
 * so sample times are expected to be zero or negative.
 */
#include "VuzavoVuzeraz/Monitor/MonitorDetailCharts.h"

#include <algorithm>

namespace vuzavo {

CoreHeatmapLayout::Rows CoreHeatmapLayout::rows(double height, int cores) {
    Rows rows;
    if (cores <= 0) return rows;
    rows.gap = cores <= 20 ? 2 : 1;
    // Gaps lie only between rows: 8 cores in a height of 110 give (110 - 14) / 8 = 12, a pitch of
    // 14.
    rows.height = (height - rows.gap * (cores - 1)) / cores;
    rows.pitch = rows.height + rows.gap;
    return rows;
}

bool CoreHeatmapLayout::efficiency(int row, int cores, int efficiencyCores, int performanceCores) {
    // Efficiency rows come first; if the counts don't add up to the total, no row is marked.
    return efficiencyCores + performanceCores == cores && efficiencyCores > 0 && row < efficiencyCores;
}

QString CoreHeatmapLayout::label(int row, int cores, int efficiencyCores, int performanceCores) {
    if (efficiencyCores + performanceCores == cores && cores > 0) {
        if (row < efficiencyCores) return QStringLiteral("E%1").arg(row + 1);
        return QStringLiteral("P%1").arg(row - efficiencyCores + 1);
    }
    return QString::number(row + 1);
}

double CoreHeatmapLayout::labelSize(double rowHeight) {
    return std::min(std::max(rowHeight, 6.0), 9.5);
}

std::optional<CoreHeatmapLayout::Span> CoreHeatmapLayout::cell(double time, double next, double range, double width) {
    double plot = width - gutter;
    Span span;
    span.x = plot * (time / range + 1) + gutter;
    // The cap of 3 leaves a hole where sampling paused, instead of stretching the last sample
    // across it.
    span.width = std::max(plot * std::min(next - time, 3.0) / range + 0.5, 1.0);
    // Negated so that NaN is dropped too.
    if (!(span.x + span.width > gutter)) return std::nullopt;
    span.x = std::max(span.x, gutter);
    return span;
}

ChartColor CoreHeatmapLayout::heat(double load) {
    double u = load > 0 ? std::min(load, 1.0) : 0.0; // no number counts as idle
    RGB rgb;
    if (u < 0.5) {
        double s = 2 * u;
        rgb = {0.22 + 0.34 * s, 0.92 - 0.56 * s, 1.0};
    } else {
        // Both ramps meet at (0.56, 0.36, 1.0), so half load shows no jump.
        double s = 2 * (u - 0.5);
        rgb = {0.56 + 0.44 * s, 0.36 - 0.04 * s, 1.0 - 0.2 * s};
    }
    return {rgb, 0.18 + 0.82 * u};
}

ChartColor StateStripLayout::color(int level) {
    if (level < 1) return {Theme::mint};
    if (level == 1) return {Theme::amber};
    if (level == 2) return {Theme::magenta};
    return {{1.0, 0.27, 0.33}};
}

CoreHeatmapLayout::Span StateStripLayout::band(double time, double next, double range, double width) {
    // Unlike the heat map's cells, bands aren't clipped: one older than the range starts at a
    // negative x.
    return {width * (time / range + 1), width * std::min(next - time, 3.0) / range + 0.5};
}

} // namespace vuzavo
