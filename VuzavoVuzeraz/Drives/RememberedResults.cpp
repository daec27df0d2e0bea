/*
 * Turns a drive into a text key and keeps one speed result per key in a map that can be written to
 * JSON and read back. Lookups try the current key and then the earlier form; storing writes the
 * current one and removes the earlier, so old entries move over as drives are tested again.
 */
#include "VuzavoVuzeraz/Drives/RememberedResults.h"

#include <nlohmann/json.hpp>

namespace vuzavo::RememberedResults {

std::string key(const DriveItem& drive) {
    // The replace handler puts U+FFFD in place of invalid UTF-8; the strict default would throw on
    // a name with broken bytes.
    return nlohmann::json::array({drive.name, drive.mediaName, drive.capacity})
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string legacyKey(const DriveItem& drive) {
    return drive.name + "|" + drive.mediaName + "|" + std::to_string(drive.capacity);
}

std::optional<DriveSpeedOutcome> find(const Map& results, const DriveItem& drive) {
    if (auto entry = results.find(key(drive)); entry != results.end()) return entry->second;
    if (auto entry = results.find(legacyKey(drive)); entry != results.end()) return entry->second;
    return std::nullopt;
}

void store(Map& results, const DriveItem& drive, const DriveSpeedOutcome& outcome) {
    results.erase(legacyKey(drive));
    results[key(drive)] = outcome;
}

std::optional<Map> decode(const nlohmann::json& stored) {
    if (!stored.is_object()) return std::nullopt;
    Map results;
    for (const auto& [name, value] : stored.items()) {
        if (!value.is_object()) continue;
        auto write = value.find("write");
        auto read = value.find("read");
        auto size = value.find("size");
        auto date = value.find("date");
        if (write == value.end() || read == value.end() || size == value.end() || date == value.end()) continue;
        // The size must be a JSON integer, so 1e9 drops the entry, while the rates and the date
        // may be either kind of number.
        if (!write->is_number() || !read->is_number() || !size->is_number_integer() || !date->is_number()) continue;
        results[name] = DriveSpeedOutcome{write->get<double>(), read->get<double>(), size->get<std::int64_t>(),
                                          date->get<double>()};
    }
    return results;
}

nlohmann::json encode(const Map& results) {
    nlohmann::json stored = nlohmann::json::object();
    for (const auto& [name, outcome] : results)
        stored[name] = {{"write", outcome.write}, {"read", outcome.read}, {"size", outcome.size}, {"date", outcome.date}};
    return stored;
}

} // namespace vuzavo::RememberedResults
