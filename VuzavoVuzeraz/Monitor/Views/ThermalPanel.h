#pragma once

#include "VuzavoVuzeraz/Monitor/MonitorActions.h"

#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;

namespace vuzavo {

class Badge;
class FanCard;
class GPUCard;
class MonitorModel;
class SensorList;
class ThermalChart;
class ThermalReadout;

// The thermal column beside the panel: the thermal pressure, two or three readouts with their
// trends, the two-minute chart, the fans, the graphics card (when a load is reported) and the
// sensor list. The readouts, chart and fan card ask for the temperature page, the graphics card
// for the graphics page.
class ThermalPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 344;

    ThermalPanel(MonitorModel& model, std::function<void(MonitorSection)> open, QWidget* parent = nullptr);
    void refresh();

    const std::vector<ThermalReadout*>& readouts() const { return readouts_; }
    QWidget* chartCard() const { return chartCard_; }
    FanCard* fanCard() const { return fans_; }
    GPUCard* gpuCard() const { return gpu_; }
    SensorList* sensorList() const { return sensors_; }

private:
    MonitorModel& model_;
    std::function<void(MonitorSection)> open_;
    Badge* badge_;
    QHBoxLayout* readoutRow_;
    std::vector<ThermalReadout*> readouts_;
    std::vector<int> readoutGroups_;
    QWidget* chartCard_;
    ThermalChart* chart_;
    QWidget* legend_;
    FanCard* fans_;
    GPUCard* gpu_;
    SensorList* sensors_;
};

} // namespace vuzavo
