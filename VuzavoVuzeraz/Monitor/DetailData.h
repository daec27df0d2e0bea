#pragma once

#include "VuzavoVuzeraz/Monitor/MonitorHistory.h"

#include <vector>

namespace vuzavo {

class MonitorModel;

// The histories cut to the range a detail page shows. The pages read history only through it;
// the window cuts it once per sample, never per paint.
struct DetailData {
    const MonitorModel* model = nullptr; // the live snapshot and thermal reading
    double range = 0;                    // seconds
    std::vector<MonitorPoint> points;    // oldest first
    std::vector<ThermalPoint> thermal;   // oldest first
    double end = 0; // the newest time of either history (0 when both are empty): every axis's 0

    DetailData() = default;
    DetailData(const MonitorModel& model, double range);

    // The cut itself: every entry at least `range` before the newest time of either history
    // (an entry exactly `range` old is kept), in order.
    static DetailData cut(const std::vector<MonitorPoint>& history, const std::vector<ThermalPoint>& thermalHistory,
                          double range);
};

} // namespace vuzavo
