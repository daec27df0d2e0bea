/*
 * Keeps the texts of each detail page in one table and answers the lookups from it. Going from a
 * section to its texts is a direct index, going back from a raw value is a search.
 */
#include "VuzavoVuzeraz/Monitor/MonitorSection.h"

#include <algorithm>

namespace vuzavo {

namespace {

struct Row {
    MonitorSection section;
    std::string_view raw;
    std::string_view titleKey;
    std::string_view symbol;
};

// Rows must stand in the order of the enum, because row() uses the enum value as the index: gpu is
// 5 and finds the sixth row. A section added to the enum needs its row at the same place.
constexpr std::array<Row, 7> rows = {{
    {MonitorSection::cpu, "cpu", "monitor.cpu", "cpu.fill"},
    {MonitorSection::memory, "memory", "monitor.memory", "memorychip.fill"},
    {MonitorSection::disk, "disk", "monitor.disk", "internaldrive.fill"},
    {MonitorSection::network, "network", "monitor.network", "network"},
    {MonitorSection::temperature, "temperature", "monitor.temperature", "thermometer.medium"},
    {MonitorSection::gpu, "gpu", "monitor.gpu", "square.3.layers.3d.top.filled"},
    {MonitorSection::battery, "battery", "monitor.groupBattery", "battery.75percent"},
}};

const Row& row(MonitorSection section) {
    return rows[static_cast<std::size_t>(section)];
}

} // namespace

std::string_view rawValue(MonitorSection section) { return row(section).raw; }

std::optional<MonitorSection> monitorSectionFromRawValue(std::string_view raw) {
    // The match is exact, including case, so "CPU" finds nothing.
    auto found = std::find_if(rows.begin(), rows.end(), [&](const Row& candidate) { return candidate.raw == raw; });
    if (found == rows.end()) return std::nullopt;
    return found->section;
}

std::string_view titleKey(MonitorSection section) {
    return row(section).titleKey;
}

std::string_view symbolName(MonitorSection section) {
    return row(section).symbol;
}

} // namespace vuzavo
