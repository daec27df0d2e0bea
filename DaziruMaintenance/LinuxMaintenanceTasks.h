#pragma once

#include "DaziruMaintenance/MaintenanceTask.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace daziru::maintenance {

// What the Linux catalogue asks of the machine when it is built. Tests give their own answers.
struct LinuxHost {
    // Whether an executable file lies at the absolute path.
    std::function<bool(const std::string& path)> isExecutable;
    // Whether anything lies at the path.
    std::function<bool(const std::string& path)> exists;
    std::string dataHome;  // $XDG_DATA_HOME, else ~/.local/share
    std::string cacheHome; // $XDG_CACHE_HOME, else ~/.cache
    std::string procRoot = "/proc";

    // This machine, with the XDG folders of the current environment.
    static LinuxHost live();
};

// Flushes systemd-resolved's caches: one administrator step ("resolvectl flush-caches").
class LinuxFlushDNSCacheTask final : public MaintenanceTask {
public:
    explicit LinuxFlushDNSCacheTask(bool available) : available_(available) {}
    MaintenanceTaskID id() const override { return MaintenanceTaskID::flushDNSCache; }
    bool requiresAdmin() const override { return true; }
    MaintenanceEffect effect() const override { return MaintenanceEffect::refreshesNameResolution; }
    bool restartRecommended() const override { return false; }
    bool isAvailable() const override { return available_; }
    std::optional<MaintenanceMetric> measure(CommandRunner&) const override { return std::nullopt; }
    std::vector<MaintenanceStep> steps(const std::optional<MaintenanceMetric>& before) const override;

private:
    bool available_;
};

// Measures memory from /proc/meminfo and drops the page cache as administrator.
class LinuxFreePurgeableMemoryTask final : public MaintenanceTask {
public:
    LinuxFreePurgeableMemoryTask(std::string meminfoPath, bool available)
        : meminfoPath_(std::move(meminfoPath)), available_(available) {}
    MaintenanceTaskID id() const override { return MaintenanceTaskID::freePurgeableMemory; }
    bool requiresAdmin() const override { return true; }
    MaintenanceEffect effect() const override { return MaintenanceEffect::releasesMemory; }
    bool restartRecommended() const override { return false; }
    bool isAvailable() const override { return available_; }
    std::optional<MaintenanceMetric> measure(CommandRunner& runner) const override;
    std::vector<MaintenanceStep> steps(const std::optional<MaintenanceMetric>& before) const override;

private:
    std::string meminfoPath_;
    bool available_;
};

// Rebuilds the user's desktop entry and MIME databases, each only where its folder exists
// (applications/, mime/packages/ under the data home) and its tool is installed.
class LinuxRebuildLaunchServicesTask final : public MaintenanceTask {
public:
    static constexpr const char* desktopDatabaseTool = "/usr/bin/update-desktop-database";
    static constexpr const char* mimeDatabaseTool = "/usr/bin/update-mime-database";

    LinuxRebuildLaunchServicesTask(std::string dataHome, std::function<bool(const std::string&)> exists,
                                   bool hasDesktopTool, bool hasMimeTool)
        : dataHome_(std::move(dataHome)), exists_(std::move(exists)), hasDesktopTool_(hasDesktopTool),
          hasMimeTool_(hasMimeTool) {}
    MaintenanceTaskID id() const override { return MaintenanceTaskID::rebuildLaunchServices; }
    bool requiresAdmin() const override { return false; }
    MaintenanceEffect effect() const override { return MaintenanceEffect::repairsAppRegistrations; }
    bool restartRecommended() const override { return false; }
    bool isAvailable() const override { return hasDesktopTool_ || hasMimeTool_; }
    std::optional<MaintenanceMetric> measure(CommandRunner&) const override { return std::nullopt; }
    // Looks at the folders when asked, so a folder made after the catalogue counts.
    std::vector<MaintenanceStep> steps(const std::optional<MaintenanceMetric>& before) const override;

private:
    std::string dataHome_;
    std::function<bool(const std::string&)> exists_;
    bool hasDesktopTool_;
    bool hasMimeTool_;
};

// Measures the user's fontconfig cache folder and rebuilds it with "fc-cache -r"; with
// `includeSystemCaches` also the system caches as administrator ("fc-cache -r -s").
class LinuxClearFontCachesTask final : public MaintenanceTask {
public:
    static constexpr const char* fcCache = "/usr/bin/fc-cache";

    LinuxClearFontCachesTask(bool includeSystemCaches, std::string cacheDirectory, bool available)
        : includeSystemCaches(includeSystemCaches), cacheDirectory(std::move(cacheDirectory)), available_(available) {}
    MaintenanceTaskID id() const override { return MaintenanceTaskID::clearFontCaches; }
    bool requiresAdmin() const override { return includeSystemCaches; }
    MaintenanceEffect effect() const override { return MaintenanceEffect::repairsFontRendering; }
    bool restartRecommended() const override { return true; }
    bool isAvailable() const override { return available_; }
    std::optional<MaintenanceMetric> measure(CommandRunner& runner) const override;
    std::vector<MaintenanceStep> steps(const std::optional<MaintenanceMetric>& before) const override;

    const bool includeSystemCaches;
    const std::string cacheDirectory;

private:
    bool available_;
};

// A task of the macOS catalogue whose tools this machine may lack: everything is the wrapped
// task's, and it is available only when the catalogue found what it needs.
class HostCheckedTask final : public MaintenanceTask {
public:
    HostCheckedTask(std::shared_ptr<const MaintenanceTask> task, bool available)
        : task_(std::move(task)), available_(available) {}
    MaintenanceTaskID id() const override { return task_->id(); }
    bool requiresAdmin() const override { return task_->requiresAdmin(); }
    MaintenanceEffect effect() const override { return task_->effect(); }
    bool restartRecommended() const override { return task_->restartRecommended(); }
    bool isAvailable() const override { return available_; }
    // Its tools are macOS's own: without them there is nothing here for it to work on.
    bool existsHere() const override { return available_; }
    std::optional<MaintenanceMetric> measure(CommandRunner& runner) const override { return task_->measure(runner); }
    std::vector<MaintenanceStep> steps(const std::optional<MaintenanceMetric>& before) const override {
        return task_->steps(before);
    }
    std::optional<MaintenanceMetric> afterMetric(const std::vector<StepOutcome>& outcomes,
                                                 CommandRunner& runner) const override {
        return task_->afterMetric(outcomes, runner);
    }

private:
    std::shared_ptr<const MaintenanceTask> task_;
    bool available_;
};

namespace MaintenanceCatalog {
// The seven tasks for this Linux machine, same ids and order as allTasks():
// flushDNSCache     available while systemd-resolved runs, with resolvectl and pkexec;
// freePurgeableMemory  /proc/meminfo, drop_caches through sysctl and pkexec;
// reindexSpotlight, thinTimeMachineSnapshots  never (their administrator commands have no
//                   Linux line); verifyStartupDisk only with /usr/sbin/diskutil;
// rebuildLaunchServices  update-desktop-database / update-mime-database on the data home;
// clearFontCaches   fc-cache on $XDG_CACHE_HOME/fontconfig.
MaintenanceTaskList linuxTasks(const LinuxHost& host = LinuxHost::live());
} // namespace MaintenanceCatalog

} // namespace daziru::maintenance
