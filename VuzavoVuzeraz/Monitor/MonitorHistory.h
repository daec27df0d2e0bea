#pragma once

#include "VuzavoVuzeraz/Monitor/SystemSampler.h"
#include "VuzavoVuzeraz/Monitor/ThermalSource.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace vuzavo {

// Times are seconds since 2001-01-01 00:00:00 UTC.

// One system sample of the charts.
struct MonitorPoint {
    double time = 0;
    double cpu = 0, user = 0, system = 0; // fractions
    std::vector<float> cores;
    double memoryApp = 0, memoryWired = 0, memoryCompressed = 0, memoryCached = 0, swap = 0; // bytes
    int pressure = 0; // 0 normal, 1 warning, 2 critical
    double diskFree = 0;
    double diskRead = 0, diskWrite = 0, netDown = 0, netUp = 0; // bytes per second
    std::optional<double> battery;      // percent
    std::optional<double> batteryPower; // watts
    std::optional<double> systemPower;  // watts

    static MonitorPoint from(const SystemSnapshot& snapshot, double time);
    bool operator==(const MonitorPoint&) const = default;
};

// One thermal sample of the charts.
struct ThermalPoint {
    double time = 0;
    std::optional<double> cpu, cpuPeak, gpu, soc;
    std::vector<double> fans; // rpm, in the reading's fan order
    std::optional<double> gpuLoad;
    std::map<ThermalGroup, double> groups; // mean of every group that has a sensor
    std::optional<int> state;              // the thermal pressure, where the machine reports it
    bool operator==(const ThermalPoint&) const = default;
};

// Bytes that crossed the network and the disks since launch, integrated from the sampled rates.
struct SessionTotals {
    double down = 0, up = 0, read = 0, written = 0;
    bool operator==(const SessionTotals&) const = default;
};

// Plausible system points for scripted runs, a pure function of the time and of the made-up
// machine's processor counts and memory size, so that nothing of the machine they run on shows.
namespace FakeHistory {
// The synthetic machine's disk, whose free space the points give.
inline constexpr double diskTotal = 1e12;
// And its swap, of which the points use up to 1.4 GB.
inline constexpr double swapTotal = 2e9;
// The default is the synthetic machine of scripted runs.
struct Machine {
    int activeProcessors = 8;
    int efficiencyCores = 0;
    double physicalMemory = 16.0 * (1 << 30); // 16 GiB, as memory is built and sold
};
MonitorPoint point(double time, const Machine& machine = {});
// The whole sample of the synthetic machine at `time`, with the point's values; `detailed` and
// `network` add what a sample of the machine would add (see SystemSampler::sample).
SystemSnapshot snapshot(double time, bool detailed, bool network, const Machine& machine = {});
} // namespace FakeHistory

// Ten minutes of system and thermal points and the session totals. Used on one thread.
class MonitorHistory {
public:
    static constexpr double spacing = 0.6;   // seconds at least between two points
    static constexpr double span = 600;      // seconds kept before the newest point
    static constexpr double totalsGap = 5;   // a longer gap adds nothing to the totals
    static constexpr double recentSpan = 120; // the popover's thermal chart

    // `synthetic`: system points come from FakeHistory instead of the snapshots.
    explicit MonitorHistory(bool synthetic = false);

    // Appends a detailed snapshot's point (unless the last is under 0.6 s old) and adds its
    // rates over the gap to the totals when the gap is under 5 s. Whether it was appended.
    bool remember(const SystemSnapshot& snapshot, double time);
    // Appends a thermal point, unless the reading has no sensors, fans or graphics load or the
    // last point is under 0.6 s old. Whether it was appended.
    bool record(const ThermalData& reading, double time);
    // The synthetic pre-fill: no spacing test, no totals, no trimming.
    void prefill(MonitorPoint point) { history_.push_back(std::move(point)); }

    const std::vector<MonitorPoint>& history() const { return history_; }
    const std::vector<ThermalPoint>& thermalHistory() const { return thermalHistory_; }
    const SessionTotals& session() const { return session_; }
    bool synthetic() const { return synthetic_; }
    // The thermal points of the last 120 s before the newest one.
    std::vector<ThermalPoint> recentThermal() const;

private:
    bool synthetic_;
    std::vector<MonitorPoint> history_;
    std::vector<ThermalPoint> thermalHistory_;
    SessionTotals session_;
};

} // namespace vuzavo
