/*
 * Keeps the choices the detail window's pages share, storing each new value before changed() goes
 * out, so a slot reading back sees it.
 */
#include "VuzavoVuzeraz/Monitor/MonitorDetailState.h"

namespace vuzavo {

void MonitorDetailState::setSection(MonitorSection section) {
    if (section == section_) return;
    section_ = section;
    emit changed();
}

void MonitorDetailState::setRange(double seconds) {
    if (seconds == range_) return;
    range_ = seconds;
    emit changed();
}

void MonitorDetailState::setHiddenThermal(std::set<std::string> hidden) {
    if (hidden == hiddenThermal_) return;
    hiddenThermal_ = std::move(hidden);
    emit changed();
}

void MonitorDetailState::toggleThermal(const std::string& id) {
    // erase returns 0 for a series that was shown; either branch alters the set.
    if (!hiddenThermal_.erase(id)) hiddenThermal_.insert(id);
    emit changed();
}

} // namespace vuzavo
