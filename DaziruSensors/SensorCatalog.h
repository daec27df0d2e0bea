#pragma once

#include "DaziruSensors/SensorTypes.h"

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace daziru::sensors {

// The rule book that turns raw sensor values into named, grouped, numbered readings: which
// controller keys, HID product names and Linux chip inputs are worth showing, which group and
// label each gets, which values are implausible, and the order of the list. No state.
namespace SensorCatalog {

struct Category {
    SensorGroup group = SensorGroup::other;
    std::string label; // the display name before numbering
    bool operator==(const Category&) const = default;
    auto operator<=>(const Category&) const = default;
};

// Four-character controller keys beginning with "T" (case-sensitive prefixes).
std::optional<Category> smcCategory(std::string_view key);
// HID product names (trimmed, compared in lower case); "tcal" channels have none.
std::optional<Category> hidCategory(std::string_view productName);
// Linux: a hwmon chip's name with the input's label, or a thermal zone's type with no label.
// Every input has one: what the table does not know is `other`, labelled "<chip> <label>".
Category linuxCategory(std::string_view chip, std::string_view label);

// Plausible: finite, 5 to 130 degrees.
bool isPlausible(double celsius);

// Controller readings: plausible, not exactly 40.0 (the controller's placeholder), with a
// category; numbered in plain id order.
std::vector<TemperatureReading> smcReadings(const std::vector<std::pair<std::string, double>>& values);
// HID readings: plausible values averaged per exact name, categorised, groups in `excluding`
// dropped; numbered with digit runs compared as numbers.
std::vector<TemperatureReading> hidReadings(const std::vector<std::pair<std::string, double>>& values,
                                            const std::set<SensorGroup>& excluding);
// Linux readings: plausible values (no 40.0 rule), categorised by chip and label, groups in
// `excluding` dropped; numbered with digit runs compared as numbers.
std::vector<TemperatureReading> linuxReadings(const std::vector<ChipTemperature>& values,
                                              const std::set<SensorGroup>& excluding);
// The first list, then those of the second whose group the first does not measure, sorted.
std::vector<TemperatureReading> merge(const std::vector<TemperatureReading>& primary,
                                      const std::vector<TemperatureReading>& secondary);
// Catalogue order: group, then name ignoring case with digit runs as numbers, then id.
std::vector<TemperatureReading> sorted(std::vector<TemperatureReading> readings);

// Digit runs compare as numbers, everything else byte by byte (optionally ignoring ASCII case).
int compareNatural(std::string_view a, std::string_view b, bool ignoreCase = false);

} // namespace SensorCatalog

} // namespace daziru::sensors
