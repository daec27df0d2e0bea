/*
 * Maps the performance enums to fixed names through small constant tables, and maps sections and
 * filters back from them. Each lookup walks its table from the start, so both directions of an
 * enum share one list and cannot drift apart. A maintenance task finds its title and effect keys
 * the same way, for the rows that show it.
 */
#include "VuzavoVuzeraz/Performance/PerformanceTypes.h"

#include <utility>

namespace vuzavo {

namespace {

// A value missing from the table gives an empty view. The views point at string literals and stay
// valid for the life of the process.
template <typename E, std::size_t N>
std::string_view nameOf(const std::pair<E, std::string_view> (&table)[N], E value) {
    for (const auto& [entry, name] : table) {
        if (entry == value) return name;
    }
    return {};
}

// The match is exact and case-sensitive: "launch" is found, "Launch" gives nothing.
template <typename E, std::size_t N>
std::optional<E> valueOf(const std::pair<E, std::string_view> (&table)[N], std::string_view text) {
    for (const auto& [entry, name] : table) {
        if (name == text) return entry;
    }
    return std::nullopt;
}

// A new section needs an entry here, or its name comes out empty and cannot be read back.
constexpr std::pair<PerformanceSection, std::string_view> sectionNames[] = {
    {PerformanceSection::maintenance, "maintenance"},
    {PerformanceSection::launch, "launch"},
    {PerformanceSection::consumers, "consumers"},
    {PerformanceSection::health, "health"},
};

// Issues are only turned into names; no function here reads them back.
constexpr std::pair<PerformanceIssue, std::string_view> issueNames[] = {
    {PerformanceIssue::disk, "disk"},       {PerformanceIssue::memory, "memory"},
    {PerformanceIssue::battery, "battery"}, {PerformanceIssue::thermal, "thermal"},
    {PerformanceIssue::updates, "updates"},
};

constexpr std::pair<PerformanceLaunchFilter, std::string_view> filterNames[] = {
    {PerformanceLaunchFilter::all, "all"},           {PerformanceLaunchFilter::user, "user"},
    {PerformanceLaunchFilter::global, "global"},     {PerformanceLaunchFilter::off, "off"},
    {PerformanceLaunchFilter::problems, "problems"},
};

using daziru::maintenance::MaintenanceTaskID;

struct TaskKeys {
    MaintenanceTaskID id;
    const char* title;
    const char* effect;
};

constexpr TaskKeys taskKeys[] = {
    {MaintenanceTaskID::flushDNSCache, "performance.taskDNS", "performance.effectDNS"},
    {MaintenanceTaskID::freePurgeableMemory, "performance.taskMemory", "performance.effectMemory"},
    {MaintenanceTaskID::reindexSpotlight, "performance.taskSpotlight", "performance.effectSpotlight"},
    {MaintenanceTaskID::thinTimeMachineSnapshots, "performance.taskSnapshots", "performance.effectSnapshots"},
    {MaintenanceTaskID::rebuildLaunchServices, "performance.taskLaunchServices", "performance.effectLaunchServices"},
    {MaintenanceTaskID::clearFontCaches, "performance.taskFonts", "performance.effectFonts"},
    {MaintenanceTaskID::verifyStartupDisk, "performance.taskVerify", "performance.effectVerify"},
};

// An id without an entry gets the keys of the first one, so the returned reference is valid for
// any id and the keys below are not null.
const TaskKeys& keysOf(MaintenanceTaskID id) {
    for (const auto& keys : taskKeys) {
        if (keys.id == id) return keys;
    }
    return taskKeys[0];
}

} // namespace

std::string_view rawValue(PerformanceSection section) { return nameOf(sectionNames, section); }
std::optional<PerformanceSection> performanceSectionFromRawValue(std::string_view text) {
    return valueOf(sectionNames, text);
}
std::string_view rawValue(PerformanceIssue issue) { return nameOf(issueNames, issue); }
std::string_view rawValue(PerformanceLaunchFilter filter) { return nameOf(filterNames, filter); }
std::optional<PerformanceLaunchFilter> performanceLaunchFilterFromRawValue(std::string_view text) {
    return valueOf(filterNames, text);
}

const char* PerformanceTaskRow::titleKey() const { return keysOf(id).title; }
const char* PerformanceTaskRow::effectKey() const { return keysOf(id).effect; }

} // namespace vuzavo
