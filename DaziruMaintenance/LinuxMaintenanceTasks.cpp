/*
 * Builds the Linux list of maintenance tasks and gives the steps and measurements of those that
 * have their own Linux form. linuxTasks asks the host which tools are present and stores the
 * answers in the tasks, so a tool installed later is noticed only by a new list. The steps only
 * describe commands; nothing here runs them. Tasks kept from the macOS list are wrapped, so their
 * behaviour stays there and only availability is decided here.
 */
#include "DaziruMaintenance/LinuxMaintenanceTasks.h"

#include "DaziruMaintenance/MaintenanceCatalog.h"
#include "DaziruMaintenance/ToolText.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/XdgFolders.h"

#include <unistd.h>

namespace daziru::maintenance {

namespace {

constexpr const char* resolvectl = "/usr/bin/resolvectl";
constexpr const char* sysctl = "/usr/sbin/sysctl";
// systemd-resolved's varlink socket exists while the service runs.
constexpr const char* resolvedSocket = "/run/systemd/resolve/io.systemd.Resolve";

ShellCommand tool(std::string executable, std::vector<std::string> arguments) {
    return ShellCommand{std::move(executable), std::move(arguments), std::nullopt};
}

} // namespace

LinuxHost LinuxHost::live() {
    LinuxHost host;
    host.isExecutable = [](const std::string& path) { return ::access(path.c_str(), X_OK) == 0; };
    host.exists = [](const std::string& path) { return platform::existsNoFollow(path); };
    host.dataHome = platform::xdgDataHome();
    host.cacheHome = platform::xdgCacheHome();
    return host;
}

std::vector<MaintenanceStep> LinuxFlushDNSCacheTask::steps(const std::optional<MaintenanceMetric>&) const {
    return {MaintenanceStep::admin(PrivilegedCommand::flushDirectoryServiceCache())};
}

// The runner goes unused, as the figures come straight from the file. An unreadable file, or one
// whose values give no statistics, yields no metric rather than zeros.
std::optional<MaintenanceMetric> LinuxFreePurgeableMemoryTask::measure(CommandRunner&) const {
    auto text = tooltext::readFile(meminfoPath_);
    if (!text) return std::nullopt;
    auto stats =
        MemInfoParser::stats(MemInfoParser::values(*text), static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)));
    if (!stats) return std::nullopt;
    return makeMetric(*stats);
}

std::vector<MaintenanceStep> LinuxFreePurgeableMemoryTask::steps(const std::optional<MaintenanceMetric>&) const {
    return {MaintenanceStep::admin(PrivilegedCommand::purgeMemory())};
}

std::vector<MaintenanceStep> LinuxRebuildLaunchServicesTask::steps(const std::optional<MaintenanceMetric>&) const {
    std::vector<MaintenanceStep> steps;
    auto applications = dataHome_ + "/applications";
    if (hasDesktopTool_ && exists_(applications))
        steps.push_back(MaintenanceStep::user(tool(desktopDatabaseTool, {applications})));
    auto mime = dataHome_ + "/mime";
    // update-mime-database is given the mime folder but reads the packages folder inside it, so
    // that inner folder is the one checked.
    if (hasMimeTool_ && exists_(mime + "/packages"))
        steps.push_back(MaintenanceStep::user(tool(mimeDatabaseTool, {mime})));
    // May be empty even though the task is available: availability looks at the tools alone, the
    // steps also at the folders.
    return steps;
}

std::optional<MaintenanceMetric> LinuxClearFontCachesTask::measure(CommandRunner&) const {
    return makeMetric(CacheSizeMetric{VolumeSpace::allocatedSize(cacheDirectory)});
}

std::vector<MaintenanceStep> LinuxClearFontCachesTask::steps(const std::optional<MaintenanceMetric>&) const {
    std::vector<MaintenanceStep> steps{MaintenanceStep::user(tool(fcCache, {"-r"}))};
    if (includeSystemCaches) steps.push_back(MaintenanceStep::admin(PrivilegedCommand::removeSystemFontCaches()));
    return steps;
}

MaintenanceTaskList MaintenanceCatalog::linuxTasks(const LinuxHost& host) {
    bool pkexec = host.isExecutable(std::string(PkexecPrivilegedRunner::pkexecPath));
    auto macOS = allTasks();
    // The indexes follow the order of allTasks: 2 is the Spotlight index, 3 the snapshots, 6 the
    // disk check. A task moved or inserted there would silently wrap the wrong one here.
    auto checked = [&](std::size_t index, bool available) {
        return std::make_shared<HostCheckedTask>(macOS[index], available);
    };
    bool diskutil = host.isExecutable("/usr/sbin/diskutil");
    // Without pkexec the DNS and memory tasks are unavailable, since their only step needs
    // administrator rights. The font task is built without system caches and so does not depend on
    // it.
    return {
        std::make_shared<LinuxFlushDNSCacheTask>(pkexec && host.isExecutable(resolvectl) &&
                                                 host.exists(resolvedSocket)),
        std::make_shared<LinuxFreePurgeableMemoryTask>(host.procRoot + "/meminfo", pkexec && host.isExecutable(sysctl)),
        checked(2, false),
        checked(3, false),
        std::make_shared<LinuxRebuildLaunchServicesTask>(
            host.dataHome, host.exists, host.isExecutable(LinuxRebuildLaunchServicesTask::desktopDatabaseTool),
            host.isExecutable(LinuxRebuildLaunchServicesTask::mimeDatabaseTool)),
        std::make_shared<LinuxClearFontCachesTask>(false, host.cacheHome + "/fontconfig",
                                                   host.isExecutable(LinuxClearFontCachesTask::fcCache)),
        checked(6, diskutil),
    };
}

} // namespace daziru::maintenance
