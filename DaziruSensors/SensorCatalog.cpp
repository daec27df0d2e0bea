/*
 * Sorts raw temperature values into named display entries. Each source has its own table that maps
 * a key, product name or chip to a group and a label; values that are implausible or have no
 * category are dropped on the way. What remains becomes a list of candidates, which is numbered
 * within each label and put into the common display order. Lists from two sources can then be
 * merged group by group. The functions share only the constant tables, so they need no particular
 * call order.
 */
#include "DaziruSensors/SensorCatalog.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace daziru::sensors::SensorCatalog {

namespace {

struct Row {
    std::string_view match;
    SensorGroup group;
    std::string_view label;
};

// Compared with the first two characters of a key, case included, so "Te" and "TE" are different.
// No prefix occurs twice, so the order of the rows does not matter.
constexpr Row smcRows[] = {
    {"Tp", SensorGroup::cpu, "CPU P-core"}, {"Te", SensorGroup::cpu, "CPU E-core"},
    {"Tg", SensorGroup::gpu, "GPU"},        {"Tm", SensorGroup::memory, "Memory"},
    {"TH", SensorGroup::ssd, "SSD"},        {"TB", SensorGroup::battery, "Battery"},
    {"Ta", SensorGroup::ambient, "Airflow"}, {"TW", SensorGroup::other, "Wi-Fi"},
};

// Searched for anywhere in the lowered product name, so the patterns must be lower case. The first
// match wins: put a narrower pattern before a wider one that would also match.
constexpr Row hidRows[] = {
    {"pacc mtr", SensorGroup::cpu, "CPU P-core"},   {"eacc mtr", SensorGroup::cpu, "CPU E-core"},
    {"gpu mtr", SensorGroup::gpu, "GPU"},           {"ane mtr", SensorGroup::soc, "Neural Engine"},
    {"isp mtr", SensorGroup::soc, "Image Processor"}, {"soc mtr", SensorGroup::soc, "SoC"},
    {"pmgr soc die", SensorGroup::soc, "SoC Die"},  {"nand", SensorGroup::ssd, "SSD"},
    {"gas gauge", SensorGroup::battery, "Battery"}, {"battery", SensorGroup::battery, "Battery"},
    {"dram", SensorGroup::memory, "Memory"},        {"ambient", SensorGroup::ambient, "Ambient"},
};

// Linux: chip names (hwmon "name", thermal zone "type") by prefix, lower case; the first row
// whose chip prefix matches and whose label prefix (empty: any) matches wins.
struct LinuxRow {
    std::string_view chip;
    std::string_view label;
    SensorGroup group;
    std::string_view name;
};

// Within a chip, rows with a label must come before the row with an empty label, which accepts
// every input. With "coretemp", the label "Core 3" gives "CPU Core", while an unknown label falls
// through to plain "CPU".
constexpr LinuxRow linuxRows[] = {
    {"coretemp", "package", SensorGroup::cpu, "CPU Package"},
    {"coretemp", "core", SensorGroup::cpu, "CPU Core"},
    {"coretemp", "", SensorGroup::cpu, "CPU"},
    {"k10temp", "tccd", SensorGroup::cpu, "CPU CCD"},
    {"k10temp", "", SensorGroup::cpu, "CPU"},
    {"zenpower", "tccd", SensorGroup::cpu, "CPU CCD"},
    {"zenpower", "", SensorGroup::cpu, "CPU"},
    {"x86_pkg_temp", "", SensorGroup::cpu, "CPU Package"},
    {"cpu", "", SensorGroup::cpu, "CPU"}, // cpu_thermal, cpu-thermal and the like on ARM boards
    {"tcpu", "", SensorGroup::cpu, "CPU"},
    {"via_cputemp", "", SensorGroup::cpu, "CPU"},
    {"amdgpu", "mem", SensorGroup::gpu, "GPU Memory"},
    {"amdgpu", "", SensorGroup::gpu, "GPU"},
    {"radeon", "", SensorGroup::gpu, "GPU"},
    {"nouveau", "", SensorGroup::gpu, "GPU"},
    {"i915", "", SensorGroup::gpu, "GPU"},
    {"xe", "", SensorGroup::gpu, "GPU"},
    {"gpu", "", SensorGroup::gpu, "GPU"},
    {"nvme", "sensor", SensorGroup::ssd, "SSD Sensor"},
    {"nvme", "", SensorGroup::ssd, "SSD"},
    {"drivetemp", "", SensorGroup::ssd, "Drive"},
    {"spd5118", "", SensorGroup::memory, "Memory"},
    {"jc42", "", SensorGroup::memory, "Memory"},
    {"bat", "", SensorGroup::battery, "Battery"},
    {"battery", "", SensorGroup::battery, "Battery"},
    {"pch_", "", SensorGroup::soc, "Chipset"},
    {"soc", "", SensorGroup::soc, "SoC"},
    {"iwlwifi", "", SensorGroup::other, "Wi-Fi"},
    {"ath1", "", SensorGroup::other, "Wi-Fi"},
    {"mt79", "", SensorGroup::other, "Wi-Fi"},
    {"acpitz", "", SensorGroup::ambient, "System"},
};

// Changes only A to Z and leaves other bytes alone, so the result does not depend on the locale
// and UTF-8 names stay intact.
std::string asciiLower(std::string_view text) {
    std::string lower(text);
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

struct Candidate {
    std::string id;
    Category category;
    double celsius;
};

// Gathers candidates that share group and label, sorts them by id and appends a number from 1 only
// where there are several. Ids "Tp01" and "Tp05" become "CPU P-core 1" and "CPU P-core 2", while a
// lone "Tp01" stays "CPU P-core". The numbers depend on which candidates are present, so a reading
// that drops out shifts those after it; the id is the steadier handle.
std::vector<TemperatureReading> numbered(std::vector<Candidate> candidates, bool numericIDs) {
    std::map<Category, std::vector<Candidate>> byCategory;
    for (auto& candidate : candidates) byCategory[candidate.category].push_back(std::move(candidate));
    std::vector<TemperatureReading> readings;
    for (auto& [category, members] : byCategory) {
        // A stable sort keeps input order for ids that compare equal, which natural order allows
        // for different texts such as "a1" and "a01".
        std::stable_sort(members.begin(), members.end(), [&](const Candidate& a, const Candidate& b) {
            return numericIDs ? compareNatural(a.id, b.id) < 0 : a.id < b.id;
        });
        for (std::size_t i = 0; i < members.size(); ++i) {
            std::string name = category.label;
            if (members.size() > 1) name += " " + std::to_string(i + 1);
            readings.push_back({members[i].id, std::move(name), category.group, members[i].celsius});
        }
    }
    return sorted(std::move(readings));
}

} // namespace

// Walks both texts together. Where both stand at a digit, the whole runs are compared as numbers;
// otherwise one byte is compared with one byte. "Tp9" therefore comes before "Tp10". A result of 0
// does not mean identical text, since "a01" and "a1" also give 0.
int compareNatural(std::string_view a, std::string_view b, bool ignoreCase) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    auto fold = [&](char c) { return ignoreCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            auto si = i, sj = j;
            while (i < a.size() && digit(a[i])) ++i;
            while (j < b.size() && digit(b[j])) ++j;
            auto x = a.substr(si, i - si), y = b.substr(sj, j - sj);
            // Leading zeros do not make a number larger.
            auto strip = [](std::string_view s) {
                auto first = s.find_first_not_of('0');
                return first == std::string_view::npos ? std::string_view{} : s.substr(first);
            };
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare correctly as text. Nothing is converted to an integer, so a run of any
            // length cannot overflow. "09" against "10" is one digit against two, hence smaller.
            auto xs = strip(x), ys = strip(y);
            if (xs.size() != ys.size()) return xs.size() < ys.size() ? -1 : 1;
            if (auto order = xs.compare(ys); order != 0) return order < 0 ? -1 : 1;
            continue;
        }
        // Compared as unsigned, because char may be signed and bytes above 127 would then sort
        // before ASCII.
        auto x = static_cast<unsigned char>(fold(a[i])), y = static_cast<unsigned char>(fold(b[j]));
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // One text ended while all before it was equal: the one with something left over is the
    // larger.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::optional<Category> smcCategory(std::string_view key) {
    if (key.size() != 4 || key[0] != 'T') return std::nullopt;
    for (const auto& row : smcRows) {
        if (key.substr(0, 2) != row.match) continue;
        // Battery keys count only when their last character is also "T": "TB1T" is kept, "TB1x"
        // has no category.
        if (row.group == SensorGroup::battery && key[3] != 'T') return std::nullopt;
        return Category{row.group, std::string(row.label)};
    }
    return std::nullopt;
}

std::optional<Category> hidCategory(std::string_view productName) {
    auto first = productName.find_first_not_of(" \t");
    // Stays empty for a name that is empty or only blanks; such a name ends as `other` with an
    // empty label.
    std::string_view trimmed;
    if (first != std::string_view::npos)
        trimmed = productName.substr(first, productName.find_last_not_of(" \t") - first + 1);
    auto lower = asciiLower(trimmed);
    // Tested before the table, so that a "tcal" channel is dropped even if its name also holds a
    // known pattern.
    if (lower.find("tcal") != std::string::npos) return std::nullopt;
    for (const auto& row : hidRows)
        if (lower.find(row.match) != std::string::npos) return Category{row.group, std::string(row.label)};
    // Reached only when no table row matched. "PMU tdie3" becomes "SoC Die"; a "pmu" name with
    // neither word falls through to `other` under its own trimmed name.
    if (lower.starts_with("pmu")) {
        if (lower.find("tdie") != std::string::npos) return Category{SensorGroup::soc, "SoC Die"};
        if (lower.find("tdev") != std::string::npos) return Category{SensorGroup::soc, "SoC Board"};
    }
    return Category{SensorGroup::other, std::string(trimmed)};
}

Category linuxCategory(std::string_view chip, std::string_view label) {
    auto lowerChip = asciiLower(chip), lowerLabel = asciiLower(label);
    for (const auto& row : linuxRows)
        if (lowerChip.starts_with(row.chip) && lowerLabel.starts_with(row.label))
            return {row.group, std::string(row.name)};
    // The fallback uses the names as given, not the lowered copies, because they are displayed.
    std::string name(chip);
    if (!label.empty()) name += " " + std::string(label);
    return {SensorGroup::other, std::move(name)};
}

bool isPlausible(double celsius) { return std::isfinite(celsius) && celsius >= 5 && celsius <= 130; }

std::vector<TemperatureReading> smcReadings(const std::vector<std::pair<std::string, double>>& values) {
    std::vector<Candidate> kept;
    for (const auto& [key, celsius] : values) {
        if (!isPlausible(celsius) || celsius == 40.0) continue;
        if (auto category = smcCategory(key)) kept.push_back({key, std::move(*category), celsius});
    }
    return numbered(std::move(kept), false);
}

// Several sensors may report under one product name, so values are first summed by name and then
// categorised once per name.
std::vector<TemperatureReading> hidReadings(const std::vector<std::pair<std::string, double>>& values,
                                            const std::set<SensorGroup>& excluding) {
    std::map<std::string, std::pair<double, int>> sums;
    // The map iterates in byte order; this list remembers first appearance, which decides between
    // names that natural order treats as equal.
    std::vector<std::string> order;
    for (const auto& [name, celsius] : values) {
        // Left out before summing, so a dead channel does not pull the mean down: 50, 52 and 0
        // average to 51, not 34.
        if (!isPlausible(celsius)) continue;
        auto [entry, added] = sums.try_emplace(name, 0.0, 0);
        if (added) order.push_back(name);
        entry->second.first += celsius;
        entry->second.second += 1;
    }
    std::vector<Candidate> kept;
    for (const auto& name : order) {
        auto category = hidCategory(name);
        if (!category || excluding.contains(category->group)) continue;
        // Each name in the list has an entry with a count of at least 1, so the division is never
        // by zero.
        const auto& [sum, count] = sums[name];
        kept.push_back({name, std::move(*category), sum / count});
    }
    return numbered(std::move(kept), true);
}

// Unlike the HID path nothing is averaged: each plausible input stays a reading of its own, and
// inputs with the same label are told apart by number.
std::vector<TemperatureReading> linuxReadings(const std::vector<ChipTemperature>& values,
                                              const std::set<SensorGroup>& excluding) {
    std::vector<Candidate> kept;
    for (const auto& value : values) {
        if (!isPlausible(value.celsius)) continue;
        auto category = linuxCategory(value.chip, value.label);
        if (excluding.contains(category.group)) continue;
        kept.push_back({value.id, std::move(category), value.celsius});
    }
    return numbered(std::move(kept), true);
}

std::vector<TemperatureReading> merge(const std::vector<TemperatureReading>& primary,
                                      const std::vector<TemperatureReading>& secondary) {
    // Whole groups are decided, not single sensors: one cpu reading in the first list shuts out
    // every cpu reading of the second.
    std::set<SensorGroup> covered;
    for (const auto& reading : primary) covered.insert(reading.group);
    auto all = primary;
    for (const auto& reading : secondary)
        if (!covered.contains(reading.group)) all.push_back(reading);
    return sorted(std::move(all));
}

// Groups compare by their declaration order. The id settles equal names, so the result does not
// depend on input order unless id, name and group all agree.
std::vector<TemperatureReading> sorted(std::vector<TemperatureReading> readings) {
    std::stable_sort(readings.begin(), readings.end(), [](const TemperatureReading& a, const TemperatureReading& b) {
        if (a.group != b.group) return a.group < b.group;
        if (auto order = compareNatural(a.name, b.name, true); order != 0) return order < 0;
        return a.id < b.id;
    });
    return readings;
}

} // namespace daziru::sensors::SensorCatalog
