/*
 * Collects the samples behind the charts in two time-ordered lists, one for system load and one
 * for temperatures, and drops what falls out of the kept span as new points arrive. A system
 * snapshot is flattened into a point, its rates are multiplied by the time since the previous
 * point for the session totals, and only then is it appended. In synthetic mode the points come
 * from sine waves of the time instead, and the made-up snapshots are built from those same waves,
 * so both agree at equal times.
 */
#include "VuzavoVuzeraz/Monitor/MonitorHistory.h"

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {

template <class Point>
void trim(std::vector<Point>& points, double newest) {
    // Relies on ascending times: all points before the first one inside the span go. The newest
    // point passes the test itself, so the list never ends up empty after an append.
    auto first = std::find_if(points.begin(), points.end(),
                              [&](const Point& point) { return point.time >= newest - MonitorHistory::span; });
    points.erase(points.begin(), first);
}

int pressureIndex(MemoryPressure pressure) {
    switch (pressure) {
    case MemoryPressure::warning: return 1;
    case MemoryPressure::critical: return 2;
    case MemoryPressure::normal: break;
    }
    return 0;
}

} // namespace

MonitorPoint MonitorPoint::from(const SystemSnapshot& snapshot, double time) {
    MonitorPoint point;
    point.time = time;
    point.cpu = snapshot.cpu.overall;
    point.user = snapshot.cpu.user;
    point.system = snapshot.cpu.system;
    for (double core : snapshot.cpu.cores) point.cores.push_back(static_cast<float>(core));
    point.memoryApp = static_cast<double>(snapshot.memory.app);
    point.memoryWired = static_cast<double>(snapshot.memory.wired);
    point.memoryCompressed = static_cast<double>(snapshot.memory.compressed);
    point.memoryCached = static_cast<double>(snapshot.memory.cached);
    point.swap = static_cast<double>(snapshot.memory.swapUsed);
    point.pressure = pressureIndex(snapshot.memory.pressure);
    point.diskFree = static_cast<double>(snapshot.disk.free);
    point.diskRead = snapshot.disk.read;
    point.diskWrite = snapshot.disk.write;
    point.netDown = snapshot.network.down;
    point.netUp = snapshot.network.up;
    // Without a battery the three optionals stay empty, which keeps "no battery" apart from a
    // charge of 0.
    if (snapshot.battery) {
        point.battery = static_cast<double>(snapshot.battery->percent);
        point.batteryPower = snapshot.battery->batteryPower;
        point.systemPower = snapshot.battery->systemPower;
    }
    return point;
}

namespace FakeHistory {

// Built from sines of the time alone, with no random numbers or stored state, so the same time and
// machine give the same point. Each 84 s starts with 34 busy seconds at a load of about 0.67 to
// 0.89, then idles at about 0.03 to 0.25.
MonitorPoint point(double x, const Machine& machine) {
    auto s = [&](double period, double phase) { return std::sin(x / period + phase); };
    auto max0 = [](double v) { return std::max(v, 0.0); };
    bool busy = std::fmod(x, 84.0) < 34;
    double load = std::clamp((busy ? 0.78 : 0.14) + 0.07 * s(2.3, 0) + 0.04 * s(0.9, 1), 0.02, 1.0);
    double memory = machine.physicalMemory;
    MonitorPoint p;
    p.time = x;
    p.cpu = load;
    p.user = 0.76 * load;
    p.system = 0.24 * load;
    // At least 8 cores, 4 of them efficiency cores, are drawn even when the machine names fewer,
    // as the default one does with 0 efficiency cores.
    int cores = std::max(machine.activeProcessors, 8), efficiency = std::max(machine.efficiencyCores, 4);
    for (int i = 0; i < cores; ++i) {
        double weight = i < efficiency ? 0.75 : busy ? 1 + 0.2 * std::sin(x / 11 + i) : 0.5;
        double value = 0.16 * std::sin(2.1 * i + x / (0.7 * i + 3.1)) + load * weight;
        p.cores.push_back(static_cast<float>(std::clamp(value, 0.0, 1.0)));
    }
    p.memoryApp = ((busy ? 0.04 : 0) + 0.34 + 0.05 * s(97, 0)) * memory;
    p.memoryWired = (0.085 + 0.004 * s(41, 0)) * memory;
    p.memoryCompressed = (0.06 + 0.035 * s(140, 2)) * memory;
    p.memoryCached = (0.2 - 0.04 * s(97, 0)) * memory;
    p.swap = max0(s(210, 4)) * 1.4e9;
    // Uses the same wave as the swap above, so the warning appears only around the swap's peak.
    p.pressure = s(210, 4) > 0.82 ? 1 : 0;
    // Runs from 0 to 1 over ten minutes and then jumps back: free space falls from 379 to 377 GB
    // while the charge climbs from 62 to 71 percent.
    double cycle = std::fmod(x, 600.0) / 600;
    p.diskFree = 3.79e11 - 2e9 * cycle;
    // Subtracting before max0 leaves only the crest of the slow wave, which makes separate bursts:
    // at its peak 4.2e8 * (1 - 0.55) adds 189 MB/s to the small steady ripple.
    p.diskRead = 3e6 * max0(s(1.7, 0)) + 4.2e8 * max0(s(17, 0) - 0.55);
    p.diskWrite = 5e6 * max0(s(2.9, 1)) + 1.8e8 * max0(s(23, 2) - 0.4);
    p.netDown = 1.4e7 * max0(s(29, 1) - 0.2) * (1 + 0.25 * s(1.3, 0)) + 30000;
    p.netUp = 3.2e6 * max0(s(37, 3) - 0.5) + 12000;
    p.battery = 62 + 9 * cycle;
    p.batteryPower = 34 - 6 * s(60, 0);
    p.systemPower = 14 + 58 * load + 3 * std::sin(x / 4);
    return p;
}

SystemSnapshot snapshot(double x, bool detailed, bool network, const Machine& machine) {
    const MonitorPoint p = point(x, machine);
    auto bytes = [](double value) { return static_cast<std::uint64_t>(std::llround(value)); };
    SystemSnapshot s;
    s.cpu.overall = p.cpu;
    s.cpu.user = p.user;
    s.cpu.system = p.system;
    s.cpu.cores.assign(p.cores.begin(), p.cores.end());
    s.memory.total = bytes(machine.physicalMemory);
    s.memory.app = bytes(p.memoryApp);
    s.memory.wired = bytes(p.memoryWired);
    s.memory.compressed = bytes(p.memoryCompressed);
    s.memory.cached = bytes(p.memoryCached);
    // Summed from the rounded parts, so the three add up to it exactly; cached memory is not
    // counted as used.
    s.memory.used = s.memory.app + s.memory.wired + s.memory.compressed;
    s.memory.pressure = p.pressure == 1 ? MemoryPressure::warning : MemoryPressure::normal;
    s.memory.swapUsed = bytes(p.swap);
    s.memory.swapTotal = bytes(swapTotal);
    s.disk.total = static_cast<std::int64_t>(diskTotal);
    s.disk.free = static_cast<std::int64_t>(p.diskFree);
    s.disk.used = s.disk.total - s.disk.free;
    if (network) s.network = {p.netDown, p.netUp, true, {{"wlan0", p.netDown, p.netUp}}};
    if (!detailed) return s;
    s.disk.read = p.diskRead;
    s.disk.write = p.diskWrite;
    // Charging on the adapter: the charge climbs through each ten-minute cycle.
    s.battery = BatterySample{static_cast<int>(std::lround(*p.battery)), true, true, 212, 0.92, p.batteryPower,
                              p.systemPower, std::nullopt};
    s.uptime = 3600 + std::fmod(x, 7 * 86400.0); // started an hour before each week began
    // The same minimum of 8 as in point, so the load averages match the number of cores shown.
    const double processors = std::max(machine.activeProcessors, 8);
    s.loadAverage = {p.cpu * processors, 0.46 * processors, 0.41 * processors};
    s.processes = {{"firefox", 40 + 150 * p.cpu},
                   {"gnome-shell", 8 + 14 * p.cpu},
                   {"pipewire", 3 + 2 * std::sin(x / 5)}};
    return s;
}

} // namespace FakeHistory

MonitorHistory::MonitorHistory(bool synthetic) : synthetic_(synthetic) {}

bool MonitorHistory::remember(const SystemSnapshot& snapshot, double time) {
    // Also refuses a time before the last point's, which keeps the list ascending as trim needs.
    if (!history_.empty() && time - history_.back().time < spacing) return false;
    auto point = synthetic_ ? FakeHistory::point(time) : MonitorPoint::from(snapshot, time);
    if (!history_.empty()) {
        // Must be read before the append, while back() is still the previous point. The new rate
        // is taken to hold for the whole gap: 1 MB/s after 2 s adds 2 MB. The first point has no
        // gap and adds nothing, and neither does a gap of exactly 5 s.
        double gap = time - history_.back().time;
        if (gap < totalsGap) {
            session_.down += point.netDown * gap;
            session_.up += point.netUp * gap;
            session_.read += point.diskRead * gap;
            session_.written += point.diskWrite * gap;
        }
    }
    history_.push_back(std::move(point));
    trim(history_, time);
    return true;
}

bool MonitorHistory::record(const ThermalData& reading, double time) {
    // A reading with only a thermal state is dropped too, since the state is not tested here.
    if (reading.sensors.empty() && reading.fans.empty() && !reading.gpuLoad) return false;
    if (!thermalHistory_.empty() && time - thermalHistory_.back().time < spacing) return false;
    ThermalPoint point;
    point.time = time;
    point.cpu = reading.average(ThermalGroup::cpu);
    point.cpuPeak = reading.hottest(ThermalGroup::cpu);
    point.gpu = reading.average(ThermalGroup::gpu);
    point.soc = reading.average(ThermalGroup::soc);
    for (const auto& fan : reading.fans) point.fans.push_back(fan.rpm);
    point.gpuLoad = reading.gpuLoad;
    for (auto group : allThermalGroups)
        if (auto mean = reading.average(group)) point.groups[group] = *mean;
    point.state = reading.thermalState;
    thermalHistory_.push_back(std::move(point));
    trim(thermalHistory_, time);
    return true;
}

std::vector<ThermalPoint> MonitorHistory::recentThermal() const {
    if (thermalHistory_.empty()) return {};
    // Counts back from the newest point, not from the present, so the result is filled even when
    // readings stopped long ago: with the newest at 1000 s it starts at 880 s.
    double newest = thermalHistory_.back().time;
    auto first = std::find_if(thermalHistory_.begin(), thermalHistory_.end(),
                              [&](const ThermalPoint& point) { return point.time >= newest - recentSpan; });
    return {first, thermalHistory_.end()};
}

} // namespace vuzavo
