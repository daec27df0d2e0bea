/*
 * Lists folders in natural number order and uses that order to find the fans of all hwmon chips
 * once, at construction. The constructor stores path stems, to which read adds a suffix for the
 * speed, minimum and maximum files.
 */
#include "DaziruSensors/HwmonFans.h"

#include "DaziruPlatform/FolderEntries.h"
#include "DaziruPlatform/KernelFiles.h"
#include "DaziruSensors/SensorCatalog.h"

#include <algorithm>

namespace daziru::sensors {

std::vector<std::string> naturalFolderEntries(const std::string& folder) {
    auto names = platform::sortedFolderEntries(folder);
    // Names that compare equal keep the order they arrived in, so the result stays repeatable.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return SensorCatalog::compareNatural(a, b) < 0;
    });
    return names;
}

HwmonFanReader::HwmonFanReader(std::string root) {
    std::string hwmon = root + "/sys/class/hwmon";
    // Dropping the 6 characters of "_input" turns "fan1_input" into the stem "fan1".
    for (const auto& folder : naturalFolderEntries(hwmon)) {
        for (const auto& file : naturalFolderEntries(hwmon + "/" + folder))
            if (file.starts_with("fan") && file.ends_with("_input"))
                fans_.push_back(hwmon + "/" + folder + "/" + file.substr(0, file.size() - 6));
    }
}

std::vector<FanReading> HwmonFanReader::read() const {
    std::vector<FanReading> readings;
    for (std::size_t i = 0; i < fans_.size(); ++i) {
        auto rpm = platform::readKernelNumber(fans_[i] + "_input");
        if (!rpm || *rpm < 0) continue;
        // The id is the position in fans_, not in the result: if the first of three fans fails,
        // the others still report 1 and 2.
        FanReading fan{static_cast<int>(i), static_cast<double>(*rpm)};
        if (auto minimum = platform::readKernelNumber(fans_[i] + "_min"); minimum && *minimum >= 0)
            fan.minRPM = static_cast<double>(*minimum);
        if (auto maximum = platform::readKernelNumber(fans_[i] + "_max"); maximum && *maximum > 0)
            fan.maxRPM = static_cast<double>(*maximum);
        readings.push_back(fan);
    }
    return readings;
}

} // namespace daziru::sensors
