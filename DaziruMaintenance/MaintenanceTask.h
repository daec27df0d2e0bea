#pragma once

#include "DaziruMaintenance/CommandRunner.h"
#include "DaziruMaintenance/MaintenanceParsers.h"
#include "DaziruMaintenance/PrivilegedRunner.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace daziru::maintenance {

// The seven maintenance tasks, in catalogue order. Their names are the keys under which the
// Performance screen stores selections and last-run dates.
enum class MaintenanceTaskID {
    flushDNSCache,
    freePurgeableMemory,
    reindexSpotlight,
    thinTimeMachineSnapshots,
    rebuildLaunchServices,
    clearFontCaches,
    verifyStartupDisk,
};
inline constexpr MaintenanceTaskID allMaintenanceTaskIDs[] = {
    MaintenanceTaskID::flushDNSCache,         MaintenanceTaskID::freePurgeableMemory,
    MaintenanceTaskID::reindexSpotlight,      MaintenanceTaskID::thinTimeMachineSnapshots,
    MaintenanceTaskID::rebuildLaunchServices, MaintenanceTaskID::clearFontCaches,
    MaintenanceTaskID::verifyStartupDisk,
};
std::string_view rawValue(MaintenanceTaskID id);
// Exactly one of the seven names (case-sensitive), else nothing.
std::optional<MaintenanceTaskID> maintenanceTaskIDFromRawValue(std::string_view text);

// What a task does for the user; one per task.
enum class MaintenanceEffect {
    refreshesNameResolution,
    releasesMemory,
    rebuildsSearchIndex,
    freesDiskSpace,
    repairsAppRegistrations,
    repairsFontRendering,
    checksDiskIntegrity,
};
inline constexpr MaintenanceEffect allMaintenanceEffects[] = {
    MaintenanceEffect::refreshesNameResolution, MaintenanceEffect::releasesMemory,
    MaintenanceEffect::rebuildsSearchIndex,     MaintenanceEffect::freesDiskSpace,
    MaintenanceEffect::repairsAppRegistrations, MaintenanceEffect::repairsFontRendering,
    MaintenanceEffect::checksDiskIntegrity,
};
std::string_view rawValue(MaintenanceEffect effect);
std::optional<MaintenanceEffect> maintenanceEffectFromRawValue(std::string_view text);

// A step runs either with the user's rights through the command runner, or as one command of
// the closed administrator list inside the run's single privileged batch.
class MaintenanceStep {
public:
    static MaintenanceStep user(ShellCommand command) { return MaintenanceStep(std::move(command)); }
    static MaintenanceStep admin(PrivilegedCommand command) { return MaintenanceStep(std::move(command)); }

    bool isAdmin() const { return value_.index() == 1; }
    // The payload of the matching case, else null.
    const ShellCommand* userCommand() const { return std::get_if<ShellCommand>(&value_); }
    const PrivilegedCommand* adminCommand() const { return std::get_if<PrivilegedCommand>(&value_); }

    bool operator==(const MaintenanceStep&) const = default;

private:
    explicit MaintenanceStep(ShellCommand command) : value_(std::move(command)) {}
    explicit MaintenanceStep(PrivilegedCommand command) : value_(std::move(command)) {}
    std::variant<ShellCommand, PrivilegedCommand> value_;
};

// What a task measures. The alternatives, in order: memory, spotlight, localSnapshots,
// cacheSize, diskVerification.
struct LocalSnapshotsMetric {
    std::vector<LocalSnapshot> snapshots;
    std::optional<std::int64_t> availableBytes; // the volume's capacity for important use
    bool operator==(const LocalSnapshotsMetric&) const = default;
};
struct CacheSizeMetric {
    std::int64_t bytes = 0; // allocated bytes of the cache folder
    bool operator==(const CacheSizeMetric&) const = default;
};
using MaintenanceMetric =
    std::variant<MemoryStats, SpotlightStatus, LocalSnapshotsMetric, CacheSizeMetric, DiskVerificationReport>;

// A present metric of one alternative (built in place: GCC 12 warns falsely about copying a
// temporary variant into the optional).
template <class T>
std::optional<MaintenanceMetric> makeMetric(T value) {
    std::optional<MaintenanceMetric> metric;
    metric.emplace(std::in_place_type<T>, std::move(value));
    return metric;
}

enum class MaintenanceStatus { succeeded, nothingToDo, failed, cancelled, notAuthorized };
std::string_view rawValue(MaintenanceStatus status);

struct StepOutcome {
    MaintenanceStep step;
    CommandResult result;
    bool operator==(const StepOutcome&) const = default;
};

struct MaintenanceResult {
    MaintenanceTaskID id = MaintenanceTaskID::flushDNSCache;
    MaintenanceStatus status = MaintenanceStatus::succeeded;
    std::optional<MaintenanceMetric> before;
    // Repeats `before` for a task with nothing to do; absent when the steps did not run or the
    // task has no after-measurement.
    std::optional<MaintenanceMetric> after;
    std::vector<StepOutcome> outcomes; // one per step carried out, in step order
    bool restartRecommended = false;   // only for a succeeded task that recommends a restart
    bool operator==(const MaintenanceResult&) const = default;
};

// One maintenance job: measures a quantity, lists the steps that improve it, measures again.
// Tasks are immutable; every call may come from any thread.
class MaintenanceTask {
public:
    virtual ~MaintenanceTask() = default;

    virtual MaintenanceTaskID id() const = 0;
    // Whether the task needs administrator rights (shown to the user; the engine decides from
    // the steps).
    virtual bool requiresAdmin() const = 0;
    virtual MaintenanceEffect effect() const = 0;
    virtual bool restartRecommended() const = 0;
    // Whether the task can run on this machine (its tools, and pkexec for administrator steps,
    // exist). The engine never measures or runs an unavailable task.
    virtual bool isAvailable() const { return true; }
    // Whether what the task works on exists on this kind of system at all (a macOS task on Linux
    // without its macOS tool does not); a task that lacks only a tool here still exists.
    virtual bool existsHere() const { return true; }

    // The before-measurement; absent when there is nothing to measure or the tool failed.
    virtual std::optional<MaintenanceMetric> measure(CommandRunner& runner) const = 0;
    // The steps to run, decided from the before-measurement; empty means nothing to do.
    virtual std::vector<MaintenanceStep> steps(const std::optional<MaintenanceMetric>& before) const = 0;
    // The after-measurement, given what the steps produced; measures again by default.
    virtual std::optional<MaintenanceMetric> afterMetric(const std::vector<StepOutcome>& outcomes,
                                                         CommandRunner& runner) const {
        (void)outcomes;
        return measure(runner);
    }
};

using MaintenanceTaskList = std::vector<std::shared_ptr<const MaintenanceTask>>;

} // namespace daziru::maintenance
