#pragma once

#include "VuzavoVuzeraz/Monitor/MonitorSection.h"

#include <QObject>

#include <set>
#include <string>

namespace vuzavo {

// What every page of the detail window shares: the section shown, the time range of the charts
// and the thermal series switched off. One instance lives as long as the process (the window's
// controller owns it), so a choice survives closing the window; nothing of it is stored.
// Main thread only; `changed()` follows every real change, never an assignment of the same value.
class MonitorDetailState : public QObject {
    Q_OBJECT
public:
    static constexpr double defaultRange = 300;

    MonitorDetailState() = default;

    MonitorSection section() const { return section_; }
    double range() const { return range_; }
    const std::set<std::string>& hiddenThermal() const { return hiddenThermal_; }

    void setSection(MonitorSection section);
    void setRange(double seconds);
    void setHiddenThermal(std::set<std::string> hidden);
    // Shows a hidden series, hides a shown one.
    void toggleThermal(const std::string& id);

signals:
    void changed();

private:
    MonitorSection section_ = MonitorSection::cpu;
    double range_ = defaultRange;
    std::set<std::string> hiddenThermal_;
};

} // namespace vuzavo
