#pragma once

#include "VuzavoVuzeraz/Monitor/Views/DetailPage.h"

#include <functional>

namespace vuzavo {

class DetailCard;
class DetailRows;
class FanCurve;
class MonitorDetailState;
class StateStrip;

// The temperature page: a line per sensor group with the processor's peak, the fans dashed on a
// right axis, the thermal pressure strip, each group's low, mean and high over the window, and
// fan speed against processor temperature. Series hidden in its legend live in the shared state.
class ThermalDetail : public DetailPage {
    Q_OBJECT
public:
    ThermalDetail(MonitorDetailState& state, std::optional<double> hover = std::nullopt, QWidget* parent = nullptr);
    void setData(const DetailData& data) override;

    TimeChart* chart() const { return chart_; }
    StateStrip* strip() const { return strip_; }
    DetailCard* fanCard() const { return fanCard_; }
    const DetailPages::Thermal& shown() const { return shown_; }

private:
    MonitorDetailState& state_;
    TimeChart* chart_;
    QWidget* stripRow_;
    StateStrip* strip_;
    DetailRows* groups_;
    DetailCard* fanCard_;
    FanCurve* curve_;
    DetailPages::Thermal shown_;
};

} // namespace vuzavo
