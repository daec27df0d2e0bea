#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vuzavo {

// The pages of the monitor's detail window, in sidebar order (also the cycle hook's order).
enum class MonitorSection { cpu, memory, disk, network, temperature, gpu, battery };
inline constexpr std::array<MonitorSection, 7> allMonitorSections = {
    MonitorSection::cpu,         MonitorSection::memory, MonitorSection::disk,   MonitorSection::network,
    MonitorSection::temperature, MonitorSection::gpu,    MonitorSection::battery};

// The raw value ("cpu", "memory", ...), also the section's identity.
std::string_view rawValue(MonitorSection section);
// Exactly the seven raw values.
std::optional<MonitorSection> monitorSectionFromRawValue(std::string_view raw);
// The localisation key of the section's title; the battery shares its key with the sensor group.
std::string_view titleKey(MonitorSection section);
// The symbol the sidebar shows beside the title.
std::string_view symbolName(MonitorSection section);

} // namespace vuzavo
