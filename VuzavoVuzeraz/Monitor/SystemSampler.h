#pragma once

#include "DaziruSensors/ProcessStatReader.h"
#include "DaziruSensors/SystemReader.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vuzavo {

// One measurement of the machine for the menu bar monitor. Plain values, created by the sampler.
struct CPUSample {
    double overall = 0;        // busy fraction of all processors together
    std::vector<double> cores; // busy fraction per logical processor, in the kernel's order
    double user = 0;           // user plus nice
    double system = 0;
    bool operator==(const CPUSample&) const = default;
};

// The kernel's pressure levels.
enum class MemoryPressure { normal = 1, warning = 2, critical = 4 };

struct MemorySample {
    std::uint64_t total = 0;
    std::uint64_t used = 0; // app + wired + compressed
    MemoryPressure pressure = MemoryPressure::normal;
    std::uint64_t swapUsed = 0;
    std::uint64_t app = 0;
    std::uint64_t wired = 0;
    std::uint64_t compressed = 0;
    std::uint64_t cached = 0;
    std::uint64_t swapTotal = 0; // 0: the machine has no swap
    bool operator==(const MemorySample&) const = default;
};

struct DiskSample {
    std::int64_t total = 0; // bytes of the volume "/"
    std::int64_t free = 0;  // bytes a user may still write there
    std::int64_t used = 0;  // bytes in use (the blocks reserved for the administrator not among them)
    double read = 0;        // bytes per second over the whole disks; 0 unless detailed
    double write = 0;
    bool operator==(const DiskSample&) const = default;
};

struct InterfaceSample {
    std::string name;
    double down = 0, up = 0; // bytes per second
    bool operator==(const InterfaceSample&) const = default;
};

struct NetworkSample {
    double down = 0, up = 0;
    bool measured = false; // the rates cover a real interval
    std::vector<InterfaceSample> interfaces;
    bool operator==(const NetworkSample&) const = default;
};

// The monitor's own; the maintenance engine has an unrelated record of the same name.
struct ProcessSample {
    std::string name;
    double cpu = 0; // percent of one processor, summed over the processes of that name
    bool operator==(const ProcessSample&) const = default;
};

struct BatterySample {
    int percent = 0;
    bool isCharging = false;
    bool isPluggedIn = false;
    std::optional<int> cycleCount;
    std::optional<double> health;       // full / design, at most 1
    std::optional<double> batteryPower; // watts; its sign follows the current
    std::optional<double> systemPower;  // watts, only when positive
    std::optional<int> adapterWatts;
    bool operator==(const BatterySample&) const = default;
};

struct SystemSnapshot {
    CPUSample cpu;
    MemorySample memory;
    DiskSample disk;
    NetworkSample network;
    std::optional<BatterySample> battery; // absent in a non-detailed snapshot
    double uptime = 0;                    // 0 in a non-detailed snapshot
    std::vector<double> loadAverage;      // 1, 5 and 15 minutes, or empty
    std::vector<ProcessSample> processes; // at most three, busiest first; empty unless detailed
    bool operator==(const SystemSnapshot&) const = default;
};

// Performance and efficiency cores of a hybrid processor; 0 and 0 elsewhere. Computed once.
namespace CPULayout {
int performanceCores();
int efficiencyCores();
} // namespace CPULayout

// Turns the kernel's counters into one snapshot; rates come from the difference to the previous
// call, so the sampler keeps the previous readings. Not synchronised: one caller at a time.
class SystemSampler {
public:
    // Seconds on a steady clock; the default is CLOCK_MONOTONIC.
    using Clock = std::function<double()>;

    // Rates over a shorter interval are not measured (the previous reading is only a moment old);
    // over a longer one they would average a pause, so they start a new baseline instead.
    static constexpr double shortestInterval = 0.05;
    static constexpr double longestInterval = 30;

    // `root`: where /proc and /sys are looked up ("" for the real ones); the volume is root + "/".
    explicit SystemSampler(std::string root = {}, Clock clock = {});

    // Processor, memory and capacity always; `network` adds the interface rates; `detailed`
    // adds the battery, disk throughput, load average, uptime and the three busiest processes.
    SystemSnapshot sample(bool detailed, bool network);

private:
    CPUSample cpu();
    MemorySample memory() const;
    DiskSample disk() const;
    NetworkSample network();
    std::pair<double, double> diskThroughput();
    std::vector<ProcessSample> processes(std::size_t top);
    std::optional<BatterySample> battery() const;

    daziru::sensors::SystemReader reader_;
    daziru::sensors::ProcessStatReader processReader_; // keeps the stat files open between samples
    std::string volume_;
    Clock clock_;
    std::vector<daziru::sensors::SystemReader::ProcessorTicks> lastTicks_;
    std::map<std::string, daziru::sensors::SystemReader::ByteCounters> lastNetwork_;
    std::optional<double> lastNetworkTime_;
    daziru::sensors::SystemReader::ByteCounters lastDisk_;
    std::optional<double> lastDiskTime_;
    // Per process id, by id: its start time (a reused id is another process) and its ticks.
    struct ProcessTime {
        std::int32_t pid;
        std::uint64_t startTime;
        std::uint64_t ticks;
    };
    std::vector<ProcessTime> lastProcessTimes_;
    std::optional<double> lastProcessClock_;
};

} // namespace vuzavo
