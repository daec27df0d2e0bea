/*
 * Defines the macOS maintenance tasks, several of which pair a measurement with a list of steps. A
 * measurement runs a reporting tool or sizes a folder and returns a metric, or nothing when no
 * figure can be had. That metric is handed to steps as the earlier state, where the Spotlight and
 * snapshot tasks use it to drop work known to be pointless. Steps are only described here, marked
 * for the user or the administrator, and the disk check reads its metric from their outcomes
 * instead.
 */
#include "DaziruMaintenance/MaintenanceCatalog.h"

#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Volumes.h"

#include <memory>

namespace daziru::maintenance {

namespace {

ShellCommand tool(std::string executable, std::vector<std::string> arguments = {}) {
    return ShellCommand{std::move(executable), std::move(arguments), std::nullopt};
}

} // namespace

std::optional<std::int64_t> VolumeSpace::availableForImportantUsage(const std::string& path) {
    auto capacity = platform::volumeCapacity(path);
    if (!capacity) return std::nullopt;
    return capacity->available;
}

std::optional<std::string> VolumeSpace::userFontRegistryCache() {
    // macOS keeps it under the Darwin per-user cache folder, which Linux does not have.
    return std::nullopt;
}

std::int64_t VolumeSpace::allocatedSize(const std::string& folder) { return platform::allocatedSize(folder); }

std::vector<MaintenanceStep> FlushDNSCacheTask::steps(const std::optional<MaintenanceMetric>&) const {
    return {MaintenanceStep::admin(PrivilegedCommand::flushDirectoryServiceCache()),
            MaintenanceStep::admin(PrivilegedCommand::reloadMDNSResponder())};
}

std::optional<MaintenanceMetric> FreePurgeableMemoryTask::measure(CommandRunner& runner) const {
    auto result = runner.run(tool("/usr/bin/vm_stat"));
    if (!result.succeeded()) return std::nullopt;
    auto stats = VMStatParser::parse(result.standardOutput);
    if (!stats) return std::nullopt;
    return makeMetric(*stats);
}

std::vector<MaintenanceStep> FreePurgeableMemoryTask::steps(const std::optional<MaintenanceMetric>&) const {
    return {MaintenanceStep::admin(PrivilegedCommand::purgeMemory())};
}

std::optional<MaintenanceMetric> ReindexSpotlightTask::measure(CommandRunner& runner) const {
    // The status is not consulted: mdutil reports problems in its text.
    auto result = runner.run(tool("/usr/bin/mdutil", {"-s", volume}));
    // Both streams are joined so that a message is seen whichever one it was printed on; a metric
    // comes back even after a failed run.
    return makeMetric(MdutilStatusParser::parse(result.standardOutput + result.standardError));
}

std::vector<MaintenanceStep> ReindexSpotlightTask::steps(const std::optional<MaintenanceMetric>& before) const {
    if (before) {
        auto status = std::get_if<SpotlightStatus>(&*before);
        // Only a status known to be disabled skips the erase. A missing metric, or one of another
        // kind, for which get_if gives null, still yields the step.
        if (status && *status == SpotlightStatus::disabled) return {};
    }
    return {MaintenanceStep::admin(PrivilegedCommand::eraseSpotlightIndex(volume))};
}

std::optional<MaintenanceMetric> ThinTimeMachineSnapshotsTask::measure(CommandRunner& runner) const {
    auto listing = runner.run(tool("/usr/bin/tmutil", {"listlocalsnapshots", volume}));
    if (!listing.succeeded()) return std::nullopt;
    LocalSnapshotsMetric metric;
    metric.snapshots = SnapshotParser::parseTMUtil(listing.standardOutput);
    // The second tool is asked only when there are snapshots to describe. Its answers are joined
    // by name: a snapshot it does not mention, or every one when it fails, keeps the isPurgeable
    // value it was parsed with.
    if (!metric.snapshots.empty()) {
        auto apfs = runner.run(tool("/usr/sbin/diskutil", {"apfs", "listSnapshots", volume}));
        auto purgeable =
            apfs.succeeded() ? SnapshotParser::parsePurgeable(apfs.standardOutput) : std::map<std::string, bool>();
        for (auto& snapshot : metric.snapshots) {
            auto found = purgeable.find(snapshot.name);
            if (found != purgeable.end()) snapshot.isPurgeable = found->second;
        }
    }
    metric.availableBytes = availableBytes ? availableBytes(volume) : std::nullopt;
    return makeMetric(std::move(metric));
}

std::vector<MaintenanceStep> ThinTimeMachineSnapshotsTask::steps(const std::optional<MaintenanceMetric>& before) const {
    if (before) {
        auto listed = std::get_if<LocalSnapshotsMetric>(&*before);
        // An empty listing means nothing to thin or delete, while a missing one proves nothing, so
        // the steps are still built.
        if (listed && listed->snapshots.empty()) return {};
    }
    std::vector<MaintenanceStep> steps;
    if (auto thin = std::get_if<Thin>(&mode)) {
        steps.push_back(
            MaintenanceStep::admin(PrivilegedCommand::thinLocalSnapshots(volume, thin->bytes, thin->urgency)));
    } else {
        // One step per date in the given order, so two dates make two administrator steps and no
        // dates an empty list. std::get would throw if mode ever held a third alternative.
        for (const auto& date : std::get<Delete>(mode).dates)
            steps.push_back(MaintenanceStep::admin(PrivilegedCommand::deleteLocalSnapshot(date)));
    }
    return steps;
}

std::vector<MaintenanceStep> RebuildLaunchServicesTask::steps(const std::optional<MaintenanceMetric>&) const {
    return {MaintenanceStep::user(tool(lsregister, {"-gc", "-f", "-r", "-all", "local,user"}))};
}

std::optional<MaintenanceMetric> ClearFontCachesTask::measure(CommandRunner&) const {
    // allTasks passes userFontRegistryCache, which is absent here, so that task reports no size;
    // this differs from a folder measured as 0 bytes.
    if (!cacheDirectory) return std::nullopt;
    return makeMetric(CacheSizeMetric{VolumeSpace::allocatedSize(*cacheDirectory)});
}

std::vector<MaintenanceStep> ClearFontCachesTask::steps(const std::optional<MaintenanceMetric>&) const {
    std::vector<MaintenanceStep> steps{MaintenanceStep::user(tool("/usr/bin/atsutil", {"databases", "-removeUser"}))};
    if (includeSystemCaches) steps.push_back(MaintenanceStep::admin(PrivilegedCommand::removeSystemFontCaches()));
    return steps;
}

std::vector<MaintenanceStep> VerifyStartupDiskTask::steps(const std::optional<MaintenanceMetric>&) const {
    return {MaintenanceStep::user(tool("/usr/sbin/diskutil", {"verifyVolume", volume}))};
}

std::optional<MaintenanceMetric> VerifyStartupDiskTask::afterMetric(const std::vector<StepOutcome>& outcomes,
                                                                    CommandRunner&) const {
    // front() is undefined on an empty vector. As steps gives a single command, the first outcome
    // is the verification; a step put before it would be parsed as the report.
    if (outcomes.empty()) return std::nullopt;
    return makeMetric(DiskVerificationReport::parse(outcomes.front().result));
}

// The order is a contract: linuxTasks picks entries from this list by position.
MaintenanceTaskList MaintenanceCatalog::allTasks() {
    return {
        std::make_shared<FlushDNSCacheTask>(),
        std::make_shared<FreePurgeableMemoryTask>(),
        std::make_shared<ReindexSpotlightTask>("/"),
        std::make_shared<ThinTimeMachineSnapshotsTask>("/", ThinTimeMachineSnapshotsTask::Thin{1125899906842624LL, 4},
                                                       &VolumeSpace::availableForImportantUsage),
        std::make_shared<RebuildLaunchServicesTask>(),
        std::make_shared<ClearFontCachesTask>(false, VolumeSpace::userFontRegistryCache()),
        std::make_shared<VerifyStartupDiskTask>("/"),
    };
}

} // namespace daziru::maintenance
