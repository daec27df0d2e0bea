#pragma once

#include "DaziruSensors/SensorTypes.h"

#include <string>
#include <vector>

namespace daziru::sensors {

// The names in a folder with digit runs ordered as numbers (hwmon2 before hwmon10); empty when
// the folder cannot be listed.
std::vector<std::string> naturalFolderEntries(const std::string& folder);

// The fans of the chips under <root>/sys/class/hwmon: fan<N>_input, fan<N>_min and fan<N>_max in
// revolutions per minute. Found once, at construction; ids count the fans found, from 0.
class HwmonFanReader {
public:
    explicit HwmonFanReader(std::string root = {});

    // The fans whose speed could be read now; one that fails is left out and its neighbours
    // keep their ids. A minimum or maximum that is missing, unreadable or (maximum) 0 is absent.
    std::vector<FanReading> read() const;
    std::size_t fanCount() const { return fans_.size(); }

private:
    std::vector<std::string> fans_; // the "<folder>/fan<N>" stems
};

} // namespace daziru::sensors
