/*
 * Describes maintenance chores as objects that plan commands without running the plan themselves.
 * A caller takes a reading with measure, hands it to steps and runs the commands it gets back;
 * both calls are const, so the reading travels through the caller and not through the object. What
 * varies between machines, such as the volume, the snapshot mode or the cache folder, is fixed at
 * construction in const members. VolumeSpace supplies readings that need no tool output, and
 * allTasks puts the configured tasks into one list for the engine.
 */
#pragma once

#include "DaziruMaintenance/MaintenanceTask.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace daziru::maintenance {

// The three file-system readings the tasks need.
namespace VolumeSpace {
// Bytes an unprivileged user may still write on the volume holding the path (statvfs
// f_bavail); nothing when it cannot be read.
std::optional<std::int64_t> availableForImportantUsage(const std::string& path);
// The per-user font registry cache folder of macOS; nothing on a system without one.
std::optional<std::string> userFontRegistryCache();
// Allocated bytes of the regular files below a folder; 0 for a missing or unreadable one.
std::int64_t allocatedSize(const std::string& folder);
} // namespace VolumeSpace

// The seven tasks with the macOS tool lines, as the fixture home simulates them.

class FlushDNSCacheTask final : public MaintenanceTask {
public:
    MaintenanceTaskID id() const override { return MaintenanceTaskID::flushDNSCache; }
    // MaintenanceEngine::run does not consult this flag: it looks for administrator commands in
    // the planned steps. A change to steps() that adds or drops such a command therefore has to be
    // matched here by hand.
    bool requiresAdmin() const override { return true; }
    MaintenanceEffect effect() const override { return MaintenanceEffect::refreshesNameResolution; }
    bool restartRecommended() const override { return false; }
    // With no reading to take, the engine passes an empty optional on to steps, so the plan cannot
    // depend on one.
    std::optional<MaintenanceMetric> measure(CommandRunner&) const override { return std::nullopt; }
    std::vector<MaintenanceStep> steps(const std::optional<MaintenanceMetric>& before) const override;
};

class FreePurgeableMemoryTask final : public MaintenanceTask {
public:
    MaintenanceTaskID id() const override { return MaintenanceTaskID::freePurgeableMemory; }
    bool requiresAdmin() const override { return true; }
    MaintenanceEffect effect() const override { return MaintenanceEffect::releasesMemory; }
    bool restartRecommended() const override { return false; }
    // "/usr/bin/vm_stat" read by VMStatParser; nothing when it fails.
    std::optional<MaintenanceMetric> measure(CommandRunner& runner) const override;
    // Receives whatever measure returned, so an empty reading after a failed vm_stat is an
    // expected input and not an error.
    std::vector<MaintenanceStep> steps(const std::optional<MaintenanceMetric>& before) const override;
};

class ReindexSpotlightTask final : public MaintenanceTask {
public:
    // Inside the initializer's parentheses the name means the parameter, which hides the member;
    // the by-value argument is moved into place.
    explicit ReindexSpotlightTask(std::string volume) : volume(std::move(volume)) {}
    MaintenanceTaskID id() const override { return MaintenanceTaskID::reindexSpotlight; }
    bool requiresAdmin() const override { return true; }
    MaintenanceEffect effect() const override { return MaintenanceEffect::rebuildsSearchIndex; }
    bool restartRecommended() const override { return false; }
    // This reading steers the plan: a disabled index leads to an empty step list, which the engine
    // reports as nothingToDo with the same reading as before and after.
    std::optional<MaintenanceMetric> measure(CommandRunner& runner) const override;
    // None for a disabled index; otherwise erasing the index.
    std::vector<MaintenanceStep> steps(const std::optional<MaintenanceMetric>& before) const override;

    // Const, so the volume that was measured is also the one the steps are planned for. It also
    // rules out assigning one task to another.
    const std::string volume;
};

// Covers two ways of reducing snapshots in one task. Mode holds either a Thin request or a Delete
// list, so the two cannot be mixed; a default-built Mode is Thin with zeros, because Thin is the
// first alternative.
class ThinTimeMachineSnapshotsTask final : public MaintenanceTask {
public:
    struct Thin {
        std::int64_t bytes = 0;
        std::int64_t urgency = 0;
        bool operator==(const Thin&) const = default;
    };
    // Equality compares the dates in order, so the same dates listed differently count as
    // different requests.
    struct Delete {
        std::vector<std::string> dates;
        bool operator==(const Delete&) const = default;
    };
    using Mode = std::variant<Thin, Delete>;
    using AvailableBytes = std::function<std::optional<std::int64_t>(const std::string& volume)>;

    // The free-space reading comes in as a function, which lets a caller substitute fixed figures
    // for a real volume. VolumeSpace::availableForImportantUsage has the matching signature.
    // Calling an empty std::function throws, so pass a real callable.
    ThinTimeMachineSnapshotsTask(std::string volume, Mode mode, AvailableBytes availableBytes)
        : volume(std::move(volume)), mode(std::move(mode)), availableBytes(std::move(availableBytes)) {}
    MaintenanceTaskID id() const override { return MaintenanceTaskID::thinTimeMachineSnapshots; }
    bool requiresAdmin() const override { return true; }
    MaintenanceEffect effect() const override { return MaintenanceEffect::freesDiskSpace; }
    bool restartRecommended() const override { return false; }
    std::optional<MaintenanceMetric> measure(CommandRunner& runner) const override;
    std::vector<MaintenanceStep> steps(const std::optional<MaintenanceMetric>& before) const override;

    const std::string volume;
    const Mode mode;
    const AvailableBytes availableBytes;
};

class RebuildLaunchServicesTask final : public MaintenanceTask {
public:
    // Spelled out in full because the tool sits inside a framework bundle and not in a usual
    // command folder. The adjacent literals join into one path, so neither piece may gain or lose
    // a slash at the seam.
    static constexpr const char* lsregister =
        "/System/Library/Frameworks/CoreServices.framework/Versions/A/Frameworks/LaunchServices.framework/"
        "Versions/A/Support/lsregister";
    MaintenanceTaskID id() const override { return MaintenanceTaskID::rebuildLaunchServices; }
    bool requiresAdmin() const override { return false; }
    MaintenanceEffect effect() const override { return MaintenanceEffect::repairsAppRegistrations; }
    bool restartRecommended() const override { return false; }
    std::optional<MaintenanceMetric> measure(CommandRunner&) const override { return std::nullopt; }
    std::vector<MaintenanceStep> steps(const std::optional<MaintenanceMetric>& before) const override;
};

class ClearFontCachesTask final : public MaintenanceTask {
public:
    ClearFontCachesTask(bool includeSystemCaches, std::optional<std::string> cacheDirectory)
        : includeSystemCaches(includeSystemCaches), cacheDirectory(std::move(cacheDirectory)) {}
    MaintenanceTaskID id() const override { return MaintenanceTaskID::clearFontCaches; }
    // Follows the constructor argument, unlike the fixed answers of the other tasks: without the
    // system caches the task counts as an ordinary user's job.
    bool requiresAdmin() const override { return includeSystemCaches; }
    MaintenanceEffect effect() const override { return MaintenanceEffect::repairsFontRendering; }
    // The one task here that asks for a restart. The engine passes the request on when every step
    // succeeded and drops it otherwise.
    bool restartRecommended() const override { return true; }
    std::optional<MaintenanceMetric> measure(CommandRunner& runner) const override;
    std::vector<MaintenanceStep> steps(const std::optional<MaintenanceMetric>& before) const override;

    const bool includeSystemCaches;
    // Empty is a legal value, matching what userFontRegistryCache gives on a system without that
    // folder.
    const std::optional<std::string> cacheDirectory;
};

class VerifyStartupDiskTask final : public MaintenanceTask {
public:
    explicit VerifyStartupDiskTask(std::string volume) : volume(std::move(volume)) {}
    MaintenanceTaskID id() const override { return MaintenanceTaskID::verifyStartupDisk; }
    bool requiresAdmin() const override { return false; }
    MaintenanceEffect effect() const override { return MaintenanceEffect::checksDiskIntegrity; }
    bool restartRecommended() const override { return false; }
    std::optional<MaintenanceMetric> measure(CommandRunner&) const override { return std::nullopt; }
    // The verification has to stay the first step, since afterMetric takes its report from the
    // first outcome.
    std::vector<MaintenanceStep> steps(const std::optional<MaintenanceMetric>& before) const override;
    // The report of the first step's result; no tool runs for it.
    std::optional<MaintenanceMetric> afterMetric(const std::vector<StepOutcome>& outcomes,
                                                 CommandRunner& runner) const override;

    const std::string volume;
};

namespace MaintenanceCatalog {
// The seven tasks with their macOS parameters, in MaintenanceTaskID order.
MaintenanceTaskList allTasks();
} // namespace MaintenanceCatalog

} // namespace daziru::maintenance
