#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::sensors {

// Declaration order is the display order.
enum class SensorGroup { cpu, gpu, soc, memory, ssd, battery, ambient, other };
inline constexpr std::array<SensorGroup, 8> allSensorGroups = {
    SensorGroup::cpu,     SensorGroup::gpu,     SensorGroup::soc,     SensorGroup::memory,
    SensorGroup::ssd,     SensorGroup::battery, SensorGroup::ambient, SensorGroup::other};
std::string_view rawValue(SensorGroup group);
std::optional<SensorGroup> sensorGroupFromRawValue(std::string_view raw);

struct TemperatureReading {
    std::string id;   // the controller key, the sensor's product name or "<chip>/tempN"
    std::string name; // the display name
    SensorGroup group = SensorGroup::other;
    double celsius = 0;
    bool operator==(const TemperatureReading&) const = default;
};

struct FanReading {
    int id = 0; // the fan's index, from 0
    double rpm = 0;
    std::optional<double> minRPM;
    std::optional<double> maxRPM;
    bool operator==(const FanReading&) const = default;
};

struct ThermalSnapshot {
    std::vector<TemperatureReading> temperatures; // in catalogue order
    std::vector<FanReading> fans;                 // by fan index
    std::optional<double> gpuUtilization;         // 0...1
    std::optional<std::string> gpuName;
    // 0 nominal, 1 fair, 2 serious, 3 critical; nothing where no thermal zone reads.
    std::optional<int> thermalState;

    // The mean and the highest degrees of the group's readings; nothing without any.
    std::optional<double> average(SensorGroup group) const;
    std::optional<double> hottest(SensorGroup group) const;
    bool operator==(const ThermalSnapshot&) const = default;
};

// One temperature input of a Linux sensor chip (/sys/class/hwmon) or thermal zone
// (/sys/class/thermal), in degrees Celsius.
struct ChipTemperature {
    std::string id;    // "<chip>/tempN" for a chip's input, "<zone type>/zoneN" for a zone
    std::string chip;  // the chip's name file, or the zone's type
    std::string label; // the input's label file; empty without one
    double celsius = 0;
    bool zone = false; // from /sys/class/thermal
    bool operator==(const ChipTemperature&) const = default;
};

// A measured value on its way to an integer: nothing when it is not finite or lies outside
// [low, high], else the value truncated toward zero.
std::optional<std::int64_t> wholeNumber(double value, std::int64_t low, std::int64_t high);

} // namespace daziru::sensors
