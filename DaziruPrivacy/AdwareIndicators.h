#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::privacy {

enum class AdwareFamily { vSearch, genieo, conduit, silverSparrow, dok, fruitFly, keydnap, cookieMiner, macKeeper };
inline constexpr std::array<AdwareFamily, 9> kAllAdwareFamilies = {
    AdwareFamily::vSearch,       AdwareFamily::genieo,      AdwareFamily::conduit,
    AdwareFamily::silverSparrow, AdwareFamily::dok,         AdwareFamily::fruitFly,
    AdwareFamily::keydnap,       AdwareFamily::cookieMiner, AdwareFamily::macKeeper};
std::string_view rawValue(AdwareFamily family);
std::optional<AdwareFamily> adwareFamilyFromRawValue(std::string_view raw);

// One marker of a known adware or malware family, matched against a launch job's label or paths.
struct AdwareIndicator {
    enum class Match { labelEquals, labelPrefix, pathContains };
    AdwareFamily family;
    std::string_view marker;
    Match match;

    static const std::array<AdwareIndicator, 16>& all();
    // The families whose markers match, each once, in the order of their first matching row.
    static std::vector<AdwareFamily> families(std::string_view label, const std::vector<std::string>& paths);
};

namespace LabelHeuristics {
// Whether one label component looks machine-generated.
bool isRandomToken(std::string_view token);
// Whether any component of the label (split at ".", "-" and "_") looks machine-generated.
bool looksRandom(std::string_view label);
} // namespace LabelHeuristics

} // namespace daziru::privacy
