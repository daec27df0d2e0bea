/*
 * Holds the small helpers behind the sensor types: group names to and from text, the mean and
 * maximum of a group in a snapshot, and a checked conversion from double to integer. Each works
 * only on its arguments or the snapshot's own readings.
 */
#include "DaziruSensors/SensorTypes.h"

#include "DaziruPlatform/EnumNames.h"

#include <algorithm>
#include <cmath>

namespace daziru::sensors {

namespace {
// Must follow the order of the SensorGroup enumerators, one name for each.
constexpr std::array<std::string_view, 8> groupNames = {"cpu",     "gpu",     "soc",     "memory",
                                                         "ssd",     "battery", "ambient", "other"};

} // namespace

std::string_view rawValue(SensorGroup group) { return platform::enumName(groupNames, group); }

std::optional<SensorGroup> sensorGroupFromRawValue(std::string_view raw) {
    return platform::enumFromName<SensorGroup>(groupNames, raw);
}

std::optional<double> ThermalSnapshot::average(SensorGroup group) const {
    double sum = 0;
    std::size_t count = 0;
    for (const auto& reading : temperatures)
        if (reading.group == group) {
            sum += reading.celsius;
            ++count;
        }
    // Without this an absent group would divide zero by zero.
    if (count == 0) return std::nullopt;
    return sum / static_cast<double>(count);
}

std::optional<double> ThermalSnapshot::hottest(SensorGroup group) const {
    std::optional<double> highest;
    for (const auto& reading : temperatures)
        if (reading.group == group) highest = highest ? std::max(*highest, reading.celsius) : reading.celsius;
    return highest;
}

std::optional<std::int64_t> wholeNumber(double value, std::int64_t low, std::int64_t high) {
    // The range is checked before the cast, because converting a double that does not fit is
    // undefined. With bounds 0 and 10, 2.9 gives 2 and 10.5 gives nothing.
    if (!std::isfinite(value) || value < static_cast<double>(low) || value > static_cast<double>(high))
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

} // namespace daziru::sensors
