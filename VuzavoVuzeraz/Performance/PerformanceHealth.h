#pragma once

#include "DaziruMaintenance/SystemHealth.h"

#include <cstdint>
#include <optional>

namespace vuzavo {

// The health the Performance screen shows.
struct PerformanceHealth {
    std::optional<daziru::maintenance::DiskSpace> disk;
    std::optional<std::uint64_t> memoryUsedBytes;
    std::uint64_t physicalMemoryBytes = 0;
    daziru::maintenance::MemoryPressure pressure = daziru::maintenance::MemoryPressure::unknown;
    std::optional<daziru::maintenance::SwapUsage> swap;
    std::optional<daziru::maintenance::BatteryHealth> battery;
    // Absent: the machine has no temperature sensor to read.
    std::optional<daziru::maintenance::ThermalLevel> thermal = daziru::maintenance::ThermalLevel::nominal;

    // This machine: statvfs of "/", /proc and /sys.
    static PerformanceHealth live();
    static PerformanceHealth from(const daziru::maintenance::SystemHealthSnapshot& snapshot);
    bool operator==(const PerformanceHealth&) const = default;
};

} // namespace vuzavo
