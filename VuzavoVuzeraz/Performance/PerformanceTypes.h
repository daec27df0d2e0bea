#pragma once

// moc predefines the GNU macro "linux", a name in the maintenance engine's headers.
#undef linux

#include "DaziruMaintenance/LaunchItems.h"
#include "DaziruMaintenance/MaintenanceTask.h"
#include "DaziruMaintenance/Processes.h"
#include "DaziruMaintenance/SoftwareUpdateParser.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vuzavo {

enum class PerformanceSection { maintenance, launch, consumers, health };
inline constexpr std::array<PerformanceSection, 4> kAllPerformanceSections = {
    PerformanceSection::maintenance, PerformanceSection::launch, PerformanceSection::consumers,
    PerformanceSection::health};
std::string_view rawValue(PerformanceSection section);
std::optional<PerformanceSection> performanceSectionFromRawValue(std::string_view text);

enum class PerformanceIssue { disk, memory, battery, thermal, updates };
std::string_view rawValue(PerformanceIssue issue);

enum class PerformanceLevel { good, attention, critical };

enum class PerformanceLaunchFilter { all, user, global, off, problems };
inline constexpr std::array<PerformanceLaunchFilter, 5> kAllPerformanceLaunchFilters = {
    PerformanceLaunchFilter::all, PerformanceLaunchFilter::user, PerformanceLaunchFilter::global,
    PerformanceLaunchFilter::off, PerformanceLaunchFilter::problems};
std::string_view rawValue(PerformanceLaunchFilter filter);
std::optional<PerformanceLaunchFilter> performanceLaunchFilterFromRawValue(std::string_view text);

enum class PerformanceLaunchKind { userAgent, globalAgent, daemon, loginItem, backgroundItem };

enum class PerformanceLoginItems { locked, reading, loaded, unavailable };

// The state of the pending-updates check.
struct PerformanceUpdates {
    enum class Kind { found, idle, checking, failed };
    Kind kind = Kind::idle;
    std::vector<daziru::maintenance::PendingSoftwareUpdate> list; // found only

    static PerformanceUpdates found(std::vector<daziru::maintenance::PendingSoftwareUpdate> list) {
        return {Kind::found, std::move(list)};
    }
    static PerformanceUpdates idle() { return {Kind::idle, {}}; }
    static PerformanceUpdates checking() { return {Kind::checking, {}}; }
    static PerformanceUpdates failed() { return {Kind::failed, {}}; }
    bool operator==(const PerformanceUpdates&) const = default;
};

struct PerformanceLaunchRow {
    std::string id;
    std::string name;
    std::string label;
    PerformanceLaunchKind kind = PerformanceLaunchKind::userAgent;
    std::optional<std::string> developer;
    // Where a Linux item comes from, in place of a developer: the package that installed its
    // file, or the user's own folder.
    std::optional<std::string> package;
    bool inHome = false;
    std::optional<std::string> appURL; // a path
    bool isRunning = false;
    bool isEnabled = true;
    bool isBroken = false;
    std::optional<daziru::maintenance::LaunchItem> item;
    bool operator==(const PerformanceLaunchRow&) const = default;
};

struct PerformanceConsumer {
    std::string id;
    std::string name;
    std::optional<std::string> bundlePath;
    double cpuPercent = 0;
    std::uint64_t memoryBytes = 0;
    std::optional<std::int32_t> quitPID;
    bool isSelf = false;
    // What the sampler saw of the quit process, so a reused pid is never asked to quit.
    std::optional<daziru::maintenance::ProcessIdentity> quitIdentity;
    bool operator==(const PerformanceConsumer&) const = default;
};

// One maintenance task as the screen lists it.
struct PerformanceTaskRow {
    daziru::maintenance::MaintenanceTaskID id = daziru::maintenance::MaintenanceTaskID::flushDNSCache;
    bool requiresAdmin = false;
    bool restartRecommended = false;
    // Whether the task can run on this machine; fixture tasks always can.
    bool isAvailable = true;
    const char* titleKey() const;
    const char* effectKey() const;
    bool operator==(const PerformanceTaskRow&) const = default;
};

} // namespace vuzavo
