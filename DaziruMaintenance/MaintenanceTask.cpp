/*
 * Translates the task, effect and status enumerations to their text names and, for tasks and
 * effects, back again. All conversions go through the shared enum-name helpers and the constant
 * tables below, so no state is kept between calls.
 */
#include "DaziruMaintenance/MaintenanceTask.h"

#include "DaziruPlatform/EnumNames.h"

namespace daziru::maintenance {

namespace {

// Names stand in the order of the enumerators: position 3 here and value 3 of MaintenanceTaskID
// are both thinTimeMachineSnapshots. Insert or move entries in both places together. A changed
// spelling no longer matches keys already stored.
constexpr auto taskNames = std::to_array<std::string_view>({
    "flushDNSCache",
    "freePurgeableMemory",
    "reindexSpotlight",
    "thinTimeMachineSnapshots",
    "rebuildLaunchServices",
    "clearFontCaches",
    "verifyStartupDisk",
});
constexpr auto effectNames = std::to_array<std::string_view>({
    "refreshesNameResolution",
    "releasesMemory",
    "rebuildsSearchIndex",
    "freesDiskSpace",
    "repairsAppRegistrations",
    "repairsFontRendering",
    "checksDiskIntegrity",
});
constexpr auto statusNames =
    std::to_array<std::string_view>({"succeeded", "nothingToDo", "failed", "cancelled", "notAuthorized"});

} // namespace

std::string_view rawValue(MaintenanceTaskID id) { return platform::enumName(taskNames, id); }
std::optional<MaintenanceTaskID> maintenanceTaskIDFromRawValue(std::string_view text) {
    return platform::enumFromName<MaintenanceTaskID>(taskNames, text);
}
std::string_view rawValue(MaintenanceEffect effect) { return platform::enumName(effectNames, effect); }
std::optional<MaintenanceEffect> maintenanceEffectFromRawValue(std::string_view text) {
    return platform::enumFromName<MaintenanceEffect>(effectNames, text);
}
std::string_view rawValue(MaintenanceStatus status) { return platform::enumName(statusNames, status); }

} // namespace daziru::maintenance
