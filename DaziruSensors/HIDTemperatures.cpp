/*
 * Builds a list of temperature files at construction, chip inputs first and thermal zones after
 * them, and reads their current values on demand. Each entry pairs a fixed description with its
 * path; read copies the description and fills in the degrees, and removeServices filters the same
 * list for later reads.
 */
#include "DaziruSensors/HIDTemperatures.h"

#include "DaziruPlatform/FolderEntries.h"
#include "DaziruPlatform/KernelFiles.h"
#include "DaziruSensors/HwmonFans.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

namespace daziru::sensors {

namespace {

// The number in "<prefix><N><suffix>", or nothing.
std::optional<int> numberIn(std::string_view name, std::string_view prefix, std::string_view suffix) {
    // The strict length test demands at least one character between prefix and suffix and keeps
    // the subtraction below from wrapping. "temp1_input" yields 1, while "temp_input" yields
    // nothing.
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size())
        return std::nullopt;
    auto digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    int value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value < 0) return std::nullopt;
    return value;
}

} // namespace

HIDTemperatureReader::HIDTemperatureReader(std::string root) {
    std::string hwmon = root + "/sys/class/hwmon";
    std::map<std::string, int> seen;
    for (const auto& folderName : naturalFolderEntries(hwmon)) {
        std::string folder = hwmon + "/" + folderName;
        auto chip = platform::readKernelWord(folder + "/name").value_or(folderName);
        // Each chip folder counts, even one without temperature inputs, so a second "nvme" gets
        // the key "nvme-2" whatever the first one offers.
        int occurrence = ++seen[chip];
        std::string key = occurrence == 1 ? chip : chip + "-" + std::to_string(occurrence);
        for (const auto& file : naturalFolderEntries(folder)) {
            auto input = numberIn(file, "temp", "_input");
            if (!input) continue;
            auto stem = folder + "/temp" + std::to_string(*input);
            auto label = platform::readKernelWord(stem + "_label").value_or("");
            services_.push_back({{key + "/temp" + std::to_string(*input), chip, label, 0, false}, stem + "_input"});
        }
    }
    std::string thermal = root + "/sys/class/thermal";
    for (const auto& folderName : naturalFolderEntries(thermal)) {
        auto zone = numberIn(folderName, "thermal_zone", "");
        if (!zone) continue;
        std::string folder = thermal + "/" + folderName;
        auto entries = platform::sortedFolderEntries(folder);
        // A zone folder holding an hwmon entry was already covered by the chip loop, so listing it
        // here would show the same sensor twice.
        if (std::any_of(entries.begin(), entries.end(), [](const std::string& name) { return name.starts_with("hwmon"); }))
            continue;
        auto type = platform::readKernelWord(folder + "/type").value_or(folderName);
        // The final flag is true for zones and false for chip inputs; the 0 stands in until read
        // supplies the temperature.
        services_.push_back({{type + "/zone" + std::to_string(*zone), type, "", 0, true}, folder + "/temp"});
    }
}

std::vector<ChipTemperature> HIDTemperatureReader::read() const {
    std::vector<ChipTemperature> values;
    for (const auto& service : services_) {
        auto millidegrees = platform::readKernelNumber(service.path);
        if (!millidegrees) continue;
        // The copy leaves the stored description at 0 degrees, which is what removeServices passes
        // to its test.
        auto value = service.description;
        // The kernel reports thousandths of a degree: 45500 becomes 45.5.
        value.celsius = static_cast<double>(*millidegrees) / 1000.0;
        values.push_back(std::move(value));
    }
    return values;
}

void HIDTemperatureReader::removeServices(const std::function<bool(const ChipTemperature&)>& test) {
    std::erase_if(services_, [&](const Service& service) { return test(service.description); });
}

} // namespace daziru::sensors
