#pragma once

#include "DaziruClutter/ClutterFileOperations.h"

#include <optional>
#include <string>
#include <string_view>

namespace vuzavo {

// The key under which the clutter and Disk Lens screens store, compare and index a path: the path as it is,
// without trailing "/" (the root stays "/").
std::string clutterPathKey(std::string_view path);

// Moves into the fixture home's own Trash instead of the user's. Writes no log line: the removal
// run logs each outcome.
class FixtureClutterFileOperations final : public daziru::clutter::ClutterFileOperations {
public:
    bool itemExists(const std::string& path) const override;
    // Always tells where the item went when it succeeds.
    daziru::platform::Expected<std::optional<std::string>, daziru::clutter::ClutterFileError>
    moveToTrash(const daziru::platform::PinnedItem& item) override;
};

} // namespace vuzavo
