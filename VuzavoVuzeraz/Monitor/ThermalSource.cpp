/*
 * Supplies thermal readings from either the machine's sampler or a simulation, both in the same
 * ThermalData form. The engine source creates its sampler once and translates each snapshot into
 * the monitor's own types. The simulated source carries temperatures and fan speed from call to
 * call and moves them by the time elapsed, so its output depends on the sequence of times it is
 * given. Averages and maxima are computed on demand from the flat sensor list.
 */
#include "VuzavoVuzeraz/Monitor/ThermalSource.h"

#include "DaziruPlatform/EnumNames.h"
#include "DaziruPlatform/Environment.h"
#include "DaziruSensors/ThermalSampler.h"

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {
// Keep these in the order of ThermalGroup's enumerators; both conversions below use this one
// table.
constexpr std::array<std::string_view, 8> groupNames = {"cpu",     "gpu",     "soc",     "memory",
                                                         "ssd",     "battery", "ambient", "other"};
} // namespace

std::string_view rawValue(ThermalGroup group) { return daziru::platform::enumName(groupNames, group); }

std::optional<ThermalGroup> thermalGroupFromRawValue(std::string_view raw) {
    return daziru::platform::enumFromName<ThermalGroup>(groupNames, raw);
}

std::vector<ThermalSensor> ThermalData::sensorsIn(ThermalGroup group) const {
    std::vector<ThermalSensor> found;
    for (const auto& sensor : sensors)
        if (sensor.group == group) found.push_back(sensor);
    return found;
}

std::optional<double> ThermalData::average(ThermalGroup group) const {
    double sum = 0;
    int count = 0;
    for (const auto& sensor : sensors)
        if (sensor.group == group) {
            sum += sensor.celsius;
            ++count;
        }
    // No sensors gives an empty result instead of 0, which would read as a real temperature and
    // stop the fallbacks in headline.
    if (count == 0) return std::nullopt;
    return sum / count;
}

std::optional<double> ThermalData::hottest(ThermalGroup group) const {
    std::optional<double> highest;
    // The first match seeds the maximum, so a group entirely below zero still reports its true
    // highest value.
    for (const auto& sensor : sensors)
        if (sensor.group == group) highest = highest ? std::max(*highest, sensor.celsius) : sensor.celsius;
    return highest;
}

std::optional<double> ThermalData::headline() const {
    if (auto cpu = average(ThermalGroup::cpu)) return cpu;
    if (auto soc = average(ThermalGroup::soc)) return soc;
    if (sensors.empty()) return std::nullopt;
    double sum = 0;
    for (const auto& sensor : sensors) sum += sensor.celsius;
    return sum / static_cast<double>(sensors.size());
}

EngineThermalSource::EngineThermalSource(Factory factory) : factory_(std::move(factory)) {
    if (!factory_) factory_ = [] { return std::make_unique<daziru::sensors::ThermalSampler>(); };
}

// Defined here because destroying the unique_ptr needs the complete sampler type, which the header
// only forward-declares.
EngineThermalSource::~EngineThermalSource() = default;

ThermalData EngineThermalSource::sample(double) {
    // Later calls reuse this sampler, so the factory runs once as long as it returns a sampler.
    if (!sampler_) sampler_ = factory_();
    return translate(sampler_->sample());
}

ThermalData EngineThermalSource::translate(const daziru::sensors::ThermalSnapshot& snapshot) {
    ThermalData data;
    // Groups cross over by name, so the two enumerations need not share numeric values. A name
    // unknown to the monitor becomes other and the sensor is kept.
    for (const auto& reading : snapshot.temperatures)
        data.sensors.push_back(
            {reading.id, reading.name,
             thermalGroupFromRawValue(daziru::sensors::rawValue(reading.group)).value_or(ThermalGroup::other),
             reading.celsius});
    for (const auto& fan : snapshot.fans) data.fans.push_back({fan.id, fan.rpm, fan.minRPM, fan.maxRPM});
    // NaN would pass through the clamp unchanged, so it is filtered first and the load stays
    // empty.
    if (auto load = snapshot.gpuUtilization; load && !std::isnan(*load)) data.gpuLoad = std::clamp(*load, 0.0, 1.0);
    data.gpuName = snapshot.gpuName;
    data.thermalState = snapshot.thermalState;
    return data;
}

ThermalData FakeThermalSource::sample(double t) {
    // The first call counts as one second. A clock that steps back gives 0 and leaves the state
    // where it is; a long pause advances it by at most 10 s.
    double dt = last_ ? std::clamp(t - *last_, 0.0, 10.0) : 1.0;
    last_ = t;
    double phase = std::fmod(t, 84.0);
    bool hot = phase < 34;
    double target = (hot ? 92.0 : 45.0) + 1.5 * std::sin(t / 3.1);
    double constant = hot ? 9.0 : 14.0;
    // Each step closes part of the gap to the target, independent of the sampling rate while the
    // target holds. With dt 1 and constant 9 that is about 10.5 percent; the smaller constant
    // makes heating faster than cooling.
    cpu_ += (1 - std::exp(-dt / constant)) * (target - cpu_);
    double load = std::clamp(0.62 * std::sin(t / 19) + 0.5 + 0.1 * std::sin(t / 2.3), 0.0, 1.0);
    gpu_ += (1 - std::exp(-0.0625 * dt)) * (40 + 38 * load - gpu_);
    // The fan target starts to climb above 56 degrees and peaks from 86. At 71 degrees heat is 0.5
    // and the target 3500 rpm.
    double heat = (cpu_ - 56) / 30;
    double fanTarget = heat > 0 ? 1200 + 4600 * std::min(heat, 1.0) : 1200;
    fan_ += (1 - std::exp(-0.125 * dt)) * (fanTarget - fan_);

    // A ripple between -1 and 1, computed from the time and k alone; a different k gives each
    // sensor its own phase and period.
    auto w = [&](double k) { return std::sin(1.9 * k + t / (0.6 * k + 2.7)); };
    ThermalData data;
    auto add = [&](std::string id, std::string name, ThermalGroup group, double celsius) {
        data.sensors.push_back({std::move(id), std::move(name), group, celsius});
    };
    for (int k = 1; k <= 4; ++k)
        add("e" + std::to_string(k), "CPU E-core " + std::to_string(k), ThermalGroup::cpu, cpu_ - 5 + 1.2 * w(k));
    // The factor k % 3 spreads the cores as the processor warms: at 90 degrees they sit 0, 4.05 or
    // 8.1 above it before the ripple.
    for (int k = 1; k <= 8; ++k)
        add("p" + std::to_string(k), "CPU P-core " + std::to_string(k), ThermalGroup::cpu,
            cpu_ + 0.09 * (cpu_ - 45) * (k % 3) + 1.6 * w(k + 4));
    for (int k = 1; k <= 3; ++k)
        add("g" + std::to_string(k), "GPU " + std::to_string(k), ThermalGroup::gpu, gpu_ + 1.4 * k + 0.9 * w(k + 12));
    double soc = (cpu_ + gpu_) / 2 - 3;
    add("s1", "SoC 1", ThermalGroup::soc, soc + 0.6 * w(20));
    add("s2", "SoC 2", ThermalGroup::soc, soc + 2.2 + 0.6 * w(21));
    add("m1", "Memory 1", ThermalGroup::memory, 38 + 0.22 * (cpu_ - 45));
    add("m2", "Memory 2", ThermalGroup::memory, 39 + 0.2 * (cpu_ - 45));
    add("n1", "SSD", ThermalGroup::ssd, 36 + 0.12 * (cpu_ - 45) + 0.3 * w(22));
    add("b1", "Battery 1", ThermalGroup::battery, 30.4 + 0.05 * (cpu_ - 45));
    add("b2", "Battery 2", ThermalGroup::battery, 31.1 + 0.05 * (cpu_ - 45));
    add("a1", "Ambient", ThermalGroup::ambient, 24.6 + 0.2 * w(23));
    // The second fan runs 6 percent faster, held at its rated 6100 rpm, since 1.06 * 5800 would be
    // 6148.
    data.fans = {{0, fan_, 1200.0, 5800.0}, {1, std::min(1.06 * fan_, 6100.0), 1300.0, 6100.0}};
    data.gpuLoad = load;
    data.gpuName = "Apple M3 Max";
    data.thermalState = cpu_ > 88 ? 2 : cpu_ > 76 ? 1 : 0;
    return data;
}

namespace ThermalSources {

bool isFakeValue(const std::optional<std::string>& value) { return value == "1"; }

bool isFake() {
    // The variable is read on the first call and the answer kept, so changing it later has no
    // effect on this process.
    static const bool fake = isFakeValue(daziru::platform::envValue("DAZIRU_THERMAL_FAKE"));
    return fake;
}

std::unique_ptr<ThermalSource> make() {
    if (isFake()) return std::make_unique<FakeThermalSource>();
    return std::make_unique<EngineThermalSource>();
}

} // namespace ThermalSources

} // namespace vuzavo
