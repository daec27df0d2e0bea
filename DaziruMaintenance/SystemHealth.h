#pragma once

#include "DaziruMaintenance/CommandRunner.h"
#include "DaziruMaintenance/MaintenanceParsers.h"
#include "DaziruMaintenance/SoftwareUpdateParser.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace daziru::platform {
class PropertyDictionary;
}

namespace daziru::maintenance {

struct DiskSpace {
    std::int64_t totalBytes = 0;
    std::int64_t availableForImportantUsageBytes = 0; // what an unprivileged user may still write (f_bavail)
    std::int64_t freeBytes = 0;                       // free blocks, the reserved ones included (f_bfree)
    bool operator==(const DiskSpace&) const = default;
};

struct SwapUsage {
    std::uint64_t totalBytes = 0;
    std::uint64_t usedBytes = 0;
    bool operator==(const SwapUsage&) const = default;
};

// The engine's own; the menu bar monitor has an unrelated type of the same name.
enum class MemoryPressure { normal, warning, critical, unknown };
enum class ThermalLevel { nominal, fair, serious, critical };

struct BatteryHealth {
    std::optional<std::int64_t> cycleCount;
    std::optional<std::int64_t> designCapacity; // the battery's own units (µWh or µAh on Linux)
    std::optional<std::int64_t> maxCapacity;
    std::optional<std::int64_t> chargePercent;
    bool isCharging = false;
    bool isOnExternalPower = false;

    // max / design x 100; absent without both or with a design capacity of 0 or less.
    std::optional<double> healthPercent() const;

    // From the macOS battery registry properties (the fixture's form): "BatteryInstalled",
    // "DesignCapacity", "AppleRawMaxCapacity"/"NominalChargeCapacity", "CurrentCapacity",
    // "MaxCapacity", "CycleCount" (top level, else inside "BatteryData"), "IsCharging",
    // "ExternalConnected". Absent when no battery is installed.
    static std::optional<BatteryHealth> from(const platform::PropertyDictionary& properties);

    bool operator==(const BatteryHealth&) const = default;
};

struct SystemHealthSnapshot {
    std::optional<DiskSpace> disk;
    std::optional<MemoryStats> memory;
    std::uint64_t physicalMemoryBytes = 0;
    MemoryPressure memoryPressure = MemoryPressure::unknown;
    std::optional<SwapUsage> swap;
    std::optional<std::chrono::system_clock::time_point> bootDate;
    double uptimeSeconds = 0;
    std::optional<BatteryHealth> battery;
    std::optional<ThermalLevel> thermal; // absent: no temperature sensor to read
    bool operator==(const SystemHealthSnapshot&) const = default;
};

// Reads the machine's health from the kernel's files. Every reader takes the root folder under
// which /proc and /sys are looked up ("" for the real ones), so tests give fake trees.
class SystemHealthReader {
public:
    explicit SystemHealthReader(std::string root = {}) : root_(std::move(root)) {}

    // Never fails as a whole: a source that cannot be read leaves its field absent (pressure
    // unknown, thermal absent).
    SystemHealthSnapshot snapshot(const std::string& volume = "/") const;

    // statvfs of the volume; absent when it cannot be read.
    static std::optional<DiskSpace> diskSpace(const std::string& volume);
    // <root>/proc/meminfo through MemInfoParser.
    std::optional<MemoryStats> memoryStats() const;
    // MemTotal of <root>/proc/meminfo; 0 when unreadable.
    std::uint64_t physicalMemoryBytes() const;
    // <root>/proc/pressure/memory: critical when "full" avg10 >= 10 or "some" avg10 >= 40,
    // warning when "some" avg10 >= 10, else normal; unknown without the file (kernels
    // without PSI).
    MemoryPressure memoryPressure() const;
    // SwapTotal and SwapTotal - SwapFree of <root>/proc/meminfo; absent without them.
    std::optional<SwapUsage> swap() const;
    // "btime" of <root>/proc/stat.
    std::optional<std::chrono::system_clock::time_point> bootDate() const;
    // CLOCK_BOOTTIME (suspended time included).
    static double uptimeSeconds();
    // The first supply of type Battery under <root>/sys/class/power_supply that is present:
    // energy_full_design/charge_full_design, energy_full/charge_full, capacity, cycle_count,
    // status "Charging"; external power when a supply of type Mains (or USB) is online.
    std::optional<BatteryHealth> battery() const;
    // The hottest zone of <root>/sys/class/thermal against its trip points: at or above a
    // critical or hot trip -> critical, a passive trip (the kernel throttles) -> serious, an
    // active trip (fans) -> fair; no trip reached -> nominal. Absent when no zone gives a
    // temperature: nothing is measured, which is not the same as normal.
    std::optional<ThermalLevel> thermal() const;

private:
    std::string root_;
};

// The pending system updates. On Linux the local package lists through "apt list --upgradable"
// (no root, no network); otherwise softwareupdate, and where it cannot start the package lists,
// with the same time-out.
struct PendingUpdatesResult {
    enum class Kind { updates, timedOut, failed };
    Kind kind = Kind::updates;
    std::vector<PendingSoftwareUpdate> updates; // updates
    CommandResult result;                       // failed: the tool's run
    bool operator==(const PendingUpdatesResult&) const = default;
};

class PendingUpdatesChecker {
public:
    static constexpr const char* softwareUpdate = "/usr/sbin/softwareupdate";
    static constexpr const char* apt = "/usr/bin/apt";

    // Which tool is asked first.
    enum class Source { softwareUpdate, packageLists };

    explicit PendingUpdatesChecker(CommandRunner& runner, Source source = Source::softwareUpdate)
        : runner_(runner), source_(source) {}
    PendingUpdatesResult check(std::chrono::duration<double> timeout) const;

private:
    CommandRunner& runner_;
    Source source_;
};

} // namespace daziru::maintenance
