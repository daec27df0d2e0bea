#include "VuzavoVuzeraz/Monitor/DetailData.h"

#include "VuzavoVuzeraz/Monitor/MonitorModel.h"

#include <algorithm>
#include <iterator>

namespace vuzavo {

DetailData::DetailData(const MonitorModel& model, double range)
    : DetailData(cut(model.history(), model.thermalHistory(), range)) {
    this->model = &model;
}

DetailData DetailData::cut(const std::vector<MonitorPoint>& history, const std::vector<ThermalPoint>& thermalHistory,
                           double range) {
    DetailData data;
    data.range = range;
    data.end = std::max(history.empty() ? 0.0 : history.back().time,
                        thermalHistory.empty() ? 0.0 : thermalHistory.back().time);
    double start = data.end - range;
    // A filter over the whole list: the histories are ordered, but a clock stepped back could
    // leave an early entry with a late time.
    // Counted first: ten minutes of points are copied once, never moved by a growing list.
    auto inWindow = [&](const auto& point) { return point.time >= start; };
    data.points.reserve(std::size_t(std::count_if(history.begin(), history.end(), inWindow)));
    std::copy_if(history.begin(), history.end(), std::back_inserter(data.points), inWindow);
    data.thermal.reserve(std::size_t(std::count_if(thermalHistory.begin(), thermalHistory.end(), inWindow)));
    std::copy_if(thermalHistory.begin(), thermalHistory.end(), std::back_inserter(data.thermal), inWindow);
    return data;
}

} // namespace vuzavo
