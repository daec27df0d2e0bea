#pragma once

#include "VuzavoVuzeraz/Monitor/MonitorHistory.h"
#include "VuzavoVuzeraz/Monitor/ThermalSource.h"
#include "VuzavoVuzeraz/Shell/Theme.h"

#include <QString>

#include <optional>
#include <vector>

namespace vuzavo {

// What the panel's thermal views compute from a reading and its recent history: group titles,
// the readouts and their trends, the fan scales and the sensor order. Pure; any thread.
namespace ThermalReadings {

// The localisation key of a group's title.
QString titleKey(ThermalGroup group);

// The readouts: cpu and gpu always, then the first of soc, ssd, memory, battery, ambient, other
// that has a sensor.
std::vector<ThermalGroup> readoutGroups(const ThermalData& thermal);

// Degrees per minute of cpu, gpu or soc over the history (oldest first): the newest value against
// the first one at least 30 s older (else the oldest that has a value), when they lie 8 s or more
// apart; none for other groups.
std::optional<double> trend(const std::vector<ThermalPoint>& history, ThermalGroup group);

// The top of the fan speed axis: the fans' highest rated maximum or the history's fastest speed,
// rounded up to 500 rpm, at least 1000.
double fanLimit(const std::vector<ThermalFan>& fans, const std::vector<ThermalPoint>& history);

// The fan card's common scale: the highest of every maximum, every speed and 1.
double cardLimit(const std::vector<ThermalFan>& fans);
// Where a fan stands between its minimum (or 0) and its maximum (or the card's limit), 0...1.
double fanFraction(const ThermalFan& fan, double limit);
// Mint at rest, orange at full speed.
RGB fanColour(double fraction);
// Turns a second of the drawn fan: none below 1 rpm, else 0.25 plus up to 2 in proportion to the
// card's limit.
double glyphSpeed(double rpm, double limit);

// Cyan when idle, pink at full load.
RGB gpuColour(double load);

// A group's sensors ordered by name as a file browser orders them (case-insensitive, digits by
// value), equal names in their reading order.
std::vector<ThermalSensor> sortedByName(std::vector<ThermalSensor> sensors);

} // namespace ThermalReadings

} // namespace vuzavo
