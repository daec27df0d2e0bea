#include "DaziruMaintenance/MaintenanceTask.h"

namespace daziru::maintenance {

namespace {

constexpr std::string_view taskNames[] = {
    "flushDNSCache",         "freePurgeableMemory", "reindexSpotlight",  "thinTimeMachineSnapshots",
    "rebuildLaunchServices", "clearFontCaches",     "verifyStartupDisk",
};
constexpr std::string_view effectNames[] = {
    "refreshesNameResolution", "releasesMemory",       "rebuildsSearchIndex", "freesDiskSpace",
    "repairsAppRegistrations", "repairsFontRendering", "checksDiskIntegrity",
};
constexpr std::string_view statusNames[] = {"succeeded", "nothingToDo", "failed", "cancelled", "notAuthorized"};

template <class E, std::size_t N>
std::optional<E> fromName(const std::string_view (&names)[N], std::string_view text) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == text) return static_cast<E>(i);
    return std::nullopt;
}

} // namespace

std::string_view toString(MaintenanceTaskID id) { return taskNames[static_cast<std::size_t>(id)]; }
std::optional<MaintenanceTaskID> maintenanceTaskIDFromString(std::string_view text) {
    return fromName<MaintenanceTaskID>(taskNames, text);
}
std::string_view toString(MaintenanceEffect effect) { return effectNames[static_cast<std::size_t>(effect)]; }
std::optional<MaintenanceEffect> maintenanceEffectFromString(std::string_view text) {
    return fromName<MaintenanceEffect>(effectNames, text);
}
std::string_view toString(MaintenanceStatus status) { return statusNames[static_cast<std::size_t>(status)]; }

} // namespace daziru::maintenance
