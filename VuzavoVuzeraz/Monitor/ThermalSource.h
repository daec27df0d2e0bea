#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::sensors {
class ThermalSampler;
struct ThermalSnapshot;
} // namespace daziru::sensors

namespace vuzavo {

// The monitor's own mirror of the sensors' groups, in display order.
enum class ThermalGroup { cpu, gpu, soc, memory, ssd, battery, ambient, other };
inline constexpr std::array<ThermalGroup, 8> allThermalGroups = {
    ThermalGroup::cpu,     ThermalGroup::gpu,     ThermalGroup::soc,     ThermalGroup::memory,
    ThermalGroup::ssd,     ThermalGroup::battery, ThermalGroup::ambient, ThermalGroup::other};
std::string_view rawValue(ThermalGroup group);
std::optional<ThermalGroup> thermalGroupFromRawValue(std::string_view raw);

struct ThermalSensor {
    std::string id;
    std::string name;
    ThermalGroup group = ThermalGroup::other;
    double celsius = 0;
    bool operator==(const ThermalSensor&) const = default;
};

struct ThermalFan {
    int id = 0;
    double rpm = 0;
    std::optional<double> minRPM;
    std::optional<double> maxRPM;
    bool operator==(const ThermalFan&) const = default;
};

struct ThermalData {
    std::vector<ThermalSensor> sensors; // in catalogue order
    std::vector<ThermalFan> fans;
    std::optional<double> gpuLoad; // 0...1
    std::optional<std::string> gpuName;
    // 0 nominal, 1 fair, 2 serious, 3 critical; nothing where the machine does not report it.
    std::optional<int> thermalState;

    std::vector<ThermalSensor> sensorsIn(ThermalGroup group) const;
    std::optional<double> average(ThermalGroup group) const;
    std::optional<double> hottest(ThermalGroup group) const;
    // The menu bar's temperature: the processor's average, else the SoC's, else all sensors'.
    std::optional<double> headline() const;
    bool operator==(const ThermalData&) const = default;
};

// Where the monitor gets its thermal readings. One caller at a time.
class ThermalSource {
public:
    virtual ~ThermalSource() = default;
    // `time`: seconds since 2001-01-01 00:00:00 UTC.
    virtual ThermalData sample(double time) = 0;
};

// The machine's sensors. The sampler is made on the first sample, so finding the sensors runs
// on the thread that samples (the monitor's queue), never on the thread that made the source.
class EngineThermalSource final : public ThermalSource {
public:
    using Factory = std::function<std::unique_ptr<daziru::sensors::ThermalSampler>()>;
    explicit EngineThermalSource(Factory factory = {});
    ~EngineThermalSource() override;
    ThermalData sample(double time) override;

    static ThermalData translate(const daziru::sensors::ThermalSnapshot& snapshot);

private:
    Factory factory_;
    std::unique_ptr<daziru::sensors::ThermalSampler> sampler_;
};

// A synthetic machine for scripted runs, driven only by the times it is asked for: a processor
// that heats for 34 s of every 84 s, a graphics processor, two fans and 23 sensors.
class FakeThermalSource final : public ThermalSource {
public:
    ThermalData sample(double time) override;

private:
    double cpu_ = 47;
    double gpu_ = 44;
    double fan_ = 1200;
    std::optional<double> last_;
};

namespace ThermalSources {
// Whether a DAZIRU_THERMAL_FAKE value chooses the synthetic source: "1" exactly.
bool isFakeValue(const std::optional<std::string>& value);
std::unique_ptr<ThermalSource> make(bool fake);
} // namespace ThermalSources

} // namespace vuzavo
