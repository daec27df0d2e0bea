/*
 * Reads the system's counters and turns them into the figures of one snapshot. Processor, network,
 * disk and process load come as growing totals, so each is compared with the reading kept from the
 * previous call, and the first call only sets that baseline. Memory, capacity and battery are read
 * as they stand. The kept readings are not locked, so calls must come one at a time.
 */
#include "VuzavoVuzeraz/Monitor/SystemSampler.h"

#include "DaziruPlatform/Volumes.h"
#include "DaziruSensors/SensorCatalog.h"

#include <time.h>

#include <algorithm>

namespace vuzavo {

using daziru::sensors::SystemReader;

namespace CPULayout {

int performanceCores() {
    // Read once on the first call and kept for the life of the process.
    static const int count = SystemReader().coreKinds().first;
    return count;
}

int efficiencyCores() {
    static const int count = SystemReader().coreKinds().second;
    return count;
}

} // namespace CPULayout

namespace {

// Monotonic, so a change of the wall clock cannot stretch or shrink the time a rate is divided by.
double monotonicSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A counter that went back (a reset, a processor brought back online) counts no increase.
std::uint64_t increase(std::uint64_t now, std::uint64_t before) { return now > before ? now - before : 0; }

// Both limits are exclusive. Too short an interval would blow up small differences, too long a one
// would average over a pause; without an earlier reading there is no rate at all.
bool isRateInterval(const std::optional<double>& last, double now) {
    if (!last) return false;
    double elapsed = now - *last;
    return elapsed > SystemSampler::shortestInterval && elapsed < SystemSampler::longestInterval;
}

} // namespace

SystemSampler::SystemSampler(std::string root, Clock clock)
    : reader_(root), processReader_(root), volume_(root + "/"),
      clock_(clock ? std::move(clock) : Clock(monotonicSeconds)) {}

SystemSnapshot SystemSampler::sample(bool detailed, bool network) {
    SystemSnapshot snapshot;
    snapshot.cpu = cpu();
    snapshot.memory = memory();
    snapshot.disk = disk();
    // When skipped, the kept counters and their time stay too, so the next network reading covers
    // the whole gap or is refused as too long.
    if (network) snapshot.network = this->network();
    if (detailed) {
        snapshot.battery = battery();
        std::tie(snapshot.disk.read, snapshot.disk.write) = diskThroughput();
        snapshot.loadAverage = reader_.loadAverage();
        snapshot.uptime = reader_.uptime();
        snapshot.processes = processes(3);
    }
    return snapshot;
}

CPUSample SystemSampler::cpu() {
    auto ticks = reader_.processorTicks();
    CPUSample sample;
    // A failed read leaves lastTicks_ alone, so the next good one is still compared with the last
    // good one.
    if (ticks.empty()) return sample;
    // On the first call, or after the number of processors changed, nothing can be compared: each
    // core reports 0 and the new ticks become the baseline.
    if (ticks.size() != lastTicks_.size()) {
        sample.cores.assign(ticks.size(), 0.0);
    } else {
        std::uint64_t busySum = 0, totalSum = 0, userSum = 0, systemSum = 0;
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            const auto &now = ticks[i], &before = lastTicks_[i];
            auto user = increase(now.user, before.user), nice = increase(now.nice, before.nice);
            auto system = increase(now.system, before.system), idle = increase(now.idle, before.idle);
            // Busy is everything but idle. Increases of 25 user, 5 nice, 10 system and 60 idle
            // give a total of 100 and busy 40, so the core shows 0.4.
            auto total = user + nice + system + idle, busy = total - idle;
            // Two calls within one tick can give a total of 0, which must not be divided by.
            sample.cores.push_back(total == 0 ? 0.0 : static_cast<double>(busy) / static_cast<double>(total));
            busySum += busy;
            totalSum += total;
            userSum += user + nice;
            systemSum += system;
        }
        if (totalSum > 0) {
            auto total = static_cast<double>(totalSum);
            // Made from the sums rather than the mean of the cores, so a core that counted fewer
            // ticks weighs less.
            sample.overall = static_cast<double>(busySum) / total;
            sample.user = static_cast<double>(userSum) / total;
            sample.system = static_cast<double>(systemSum) / total;
        }
    }
    lastTicks_ = std::move(ticks);
    return sample;
}

MemorySample SystemSampler::memory() const {
    MemorySample sample;
    switch (reader_.memoryPressure()) {
    case daziru::platform::KernelMemoryPressure::critical:
        sample.pressure = MemoryPressure::critical;
        break;
    case daziru::platform::KernelMemoryPressure::warning:
        sample.pressure = MemoryPressure::warning;
        break;
    case daziru::platform::KernelMemoryPressure::normal:
        // Normal needs no assignment; the sample keeps its default pressure.
        break;
    }
    if (auto memory = reader_.memory()) {
        sample.total = memory->total;
        sample.used = memory->used;
        sample.swapUsed = memory->swapUsed;
        sample.swapTotal = memory->swapTotal;
        sample.app = memory->app;
        sample.wired = memory->wired;
        sample.compressed = memory->compressed;
        sample.cached = memory->cached;
    }
    return sample;
}

DiskSample SystemSampler::disk() const {
    DiskSample sample;
    // Without a capacity the sample keeps its default values.
    if (auto capacity = daziru::platform::volumeCapacity(volume_)) {
        sample.total = capacity->total;
        sample.free = capacity->available;
        sample.used = capacity->used;
    }
    return sample;
}

NetworkSample SystemSampler::network() {
    auto counters = reader_.networkBytes();
    double now = clock_();
    NetworkSample sample;
    if (isRateInterval(lastNetworkTime_, now)) {
        // Tells a real rate of zero from no rate at all. It depends on the interval alone, so it
        // is also set when no interface could be compared.
        sample.measured = true;
        double elapsed = now - *lastNetworkTime_;
        std::uint64_t received = 0, sent = 0;
        for (const auto& [name, bytes] : counters) {
            auto before = lastNetwork_.find(name);
            // New since the last call, or its counters went back (the driver was reloaded).
            if (before == lastNetwork_.end() || bytes.in < before->second.in || bytes.out < before->second.out)
                continue;
            auto in = bytes.in - before->second.in, out = bytes.out - before->second.out;
            received += in;
            sent += out;
            // Bytes per second: 3,000,000 more bytes over 2 s give 1,500,000.
            sample.interfaces.push_back({name, static_cast<double>(in) / elapsed, static_cast<double>(out) / elapsed});
        }
        std::stable_sort(sample.interfaces.begin(), sample.interfaces.end(), [](const auto& a, const auto& b) {
            return daziru::sensors::SensorCatalog::compareNatural(a.name, b.name, true) < 0;
        });
        sample.down = static_cast<double>(received) / elapsed;
        sample.up = static_cast<double>(sent) / elapsed;
    }
    // Replaced on every call, even when no rate was made, so a refused interval or a reset counter
    // costs one reading and the next can measure again.
    lastNetwork_ = std::move(counters);
    lastNetworkTime_ = now;
    return sample;
}

std::pair<double, double> SystemSampler::diskThroughput() {
    auto counters = reader_.diskBytes();
    // Returns before the baseline is touched, so one failed read does not lose it.
    if (!counters) return {0, 0};
    double now = clock_();
    std::pair<double, double> rates{0, 0};
    // If either total went back, both rates are 0 for this call; the subtraction is unsigned and
    // would otherwise wrap to a huge number.
    if (isRateInterval(lastDiskTime_, now) && counters->in >= lastDisk_.in && counters->out >= lastDisk_.out) {
        double elapsed = now - *lastDiskTime_;
        rates = {static_cast<double>(counters->in - lastDisk_.in) / elapsed,
                 static_cast<double>(counters->out - lastDisk_.out) / elapsed};
    }
    lastDisk_ = *counters;
    lastDiskTime_ = now;
    return rates;
}

std::vector<ProcessSample> SystemSampler::processes(std::size_t top) {
    auto current = processReader_.read();
    if (current.empty()) return {};
    double now = clock_();
    // By process id, searched below: a sorted list, not a tree of a thousand nodes per call.
    std::vector<ProcessTime> times;
    times.reserve(current.size());
    for (const auto& process : current) times.push_back({process.pid, process.startTime, process.ticks});
    auto byId = [](const ProcessTime& a, const ProcessTime& b) { return a.pid < b.pid; };
    // Sorted by id because this list is kept as lastProcessTimes_ and the next call searches it
    // with lower_bound.
    std::sort(times.begin(), times.end(), byId);
    std::vector<ProcessSample> result;
    // Requires only that time has passed, which keeps the division below valid; the limits of
    // isRateInterval() do not apply here.
    if (lastProcessClock_ && now > *lastProcessClock_) {
        double elapsed = now - *lastProcessClock_;
        double ticksPerSecond = static_cast<double>(SystemReader::ticksPerSecond());
        std::map<std::string, double> byName;
        for (const ProcessTime& time : times) {
            auto before = std::lower_bound(lastProcessTimes_.begin(), lastProcessTimes_.end(), time, byId);
            // Started since the last call, or another process under a reused id: from the next
            // call on. Ticks that went back count nothing.
            if (before == lastProcessTimes_.end() || before->pid != time.pid || before->startTime != time.startTime ||
                before->ticks >= time.ticks)
                continue;
            // Percent of one core: at 100 ticks a second, 50 more ticks over 2 s are 25%. A
            // process busy on several cores can pass 100.
            double percent = static_cast<double>(time.ticks - before->ticks) / ticksPerSecond / elapsed * 100.0;
            // Skips nearly idle processes before their name is read, which spares a lookup for
            // most of them. The limit applies to each process, before those of one name are added
            // up.
            if (!(percent >= 0.05)) continue;
            auto name = reader_.processName(time.pid);
            // Processes that share a name are shown as one entry with their sum.
            if (!name.empty()) byName[name] += percent; // empty: it ended meanwhile
        }
        for (auto& [name, percent] : byName) result.push_back({name, percent});
        // Equal loads are ordered by name, so entries do not swap places at random between
        // samples.
        std::sort(result.begin(), result.end(), [](const ProcessSample& a, const ProcessSample& b) {
            return a.cpu != b.cpu ? a.cpu > b.cpu : a.name < b.name;
        });
        if (result.size() > top) result.resize(top);
    }
    lastProcessTimes_ = std::move(times);
    lastProcessClock_ = now;
    return result;
}

std::optional<BatterySample> SystemSampler::battery() const {
    auto battery = reader_.battery();
    // No battery is passed on as no value, not as an empty one.
    if (!battery) return std::nullopt;
    return BatterySample{battery->percent, battery->isCharging,   battery->isPluggedIn, battery->cycleCount,
                         battery->health,  battery->batteryPower, battery->systemPower, std::nullopt};
}

} // namespace vuzavo
