#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::maintenance {

struct PendingSoftwareUpdate {
    std::string label; // the update's identifier for the tool (the package name for apt)
    std::optional<std::string> title;
    std::optional<std::string> version;
    std::optional<std::int64_t> sizeKiB;
    bool isRecommended = false;
    bool requiresRestart = false;
    bool operator==(const PendingSoftwareUpdate&) const = default;
};

namespace SoftwareUpdateParser {
// "softwareupdate -l": one update per "* Label:" line, described by the "Title:" line after it.
std::vector<PendingSoftwareUpdate> parse(std::string_view text);
} // namespace SoftwareUpdateParser

// "apt list --upgradable" on Debian-like systems: each "name/suite[,suite] version arch
// [upgradable from: old]" line is one update: label the name, version the new version,
// recommended when a suite ends in "-security", restart for a new kernel ("linux-image-...").
// The "Listing..." banner and every other line are skipped.
namespace AptUpgradableParser {
std::vector<PendingSoftwareUpdate> parse(std::string_view text);
} // namespace AptUpgradableParser

} // namespace daziru::maintenance
