#pragma once

#include "VuzavoVuzeraz/Drives/DrivesTypes.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>
#include <string>

namespace vuzavo {

// The latest speed result of each drive, by a key made of what survives a re-plug: the name,
// the media name and the capacity. Stored in the settings as "drivesSpeedResults".
namespace RememberedResults {

using Map = std::map<std::string, DriveSpeedOutcome>;

inline constexpr const char* settingsKey = "drivesSpeedResults";

// `["<name>","<media name>",<capacity>]`: a JSON array as text, so no name can run into the next
// field.
std::string key(const DriveItem& drive);
// The earlier form "<name>|<media name>|<capacity>", still read.
std::string legacyKey(const DriveItem& drive);

// The entry of the drive under either key (the current one first).
std::optional<DriveSpeedOutcome> find(const Map& results, const DriveItem& drive);
// Stores the drive's result under the current key and drops its entry under the earlier one.
void store(Map& results, const DriveItem& drive, const DriveSpeedOutcome& outcome);

// The stored form: an object from key to {"write", "read", "size", "date"}. An entry that lacks
// one of them (or has the wrong type) is left out; anything but an object gives none.
std::optional<Map> decode(const nlohmann::json& stored);
nlohmann::json encode(const Map& results);

} // namespace RememberedResults

} // namespace vuzavo
