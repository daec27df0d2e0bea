#include "VuzavoVuzeraz/Performance/PerformanceEnvironment.h"

#include "DaziruMaintenance/LinuxMaintenanceTasks.h"
#include "DaziruMaintenance/MaintenanceCatalog.h"
#include "DaziruPlatform/DesktopEntry.h"
#include "VuzavoVuzeraz/Performance/CachingProcessSource.h"
#include "VuzavoVuzeraz/Performance/PerformanceDryRun.h"
#include "VuzavoVuzeraz/Performance/PerformanceFixture.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vuzavo {

using namespace daziru::maintenance;

std::function<void(double)> schedulerSleep(Scheduler& scheduler) {
    return [&scheduler](double seconds) {
        struct Wake {
            std::mutex mutex;
            std::condition_variable done;
            bool woken = false;
        };
        auto wake = std::make_shared<Wake>();
        scheduler.post([&scheduler, wake, seconds] {
            scheduler.after(seconds, [wake] {
                std::lock_guard lock(wake->mutex);
                wake->woken = true;
                wake->done.notify_all();
            });
        });
        // A main thread that no longer turns (the process is ending) must not hold the worker.
        std::unique_lock lock(wake->mutex);
        wake->done.wait_for(lock, std::chrono::duration<double>(seconds + 2), [&] { return wake->woken; });
    };
}

namespace {

// The live wiring without the parts that look at the machine when they are made (the tools
// present, /proc), so that a fixture can put its own in their place.
PerformanceEnvironment liveWithoutProbes() {
    PerformanceEnvironment environment;
    auto runner = std::make_shared<ProcessCommandRunner>();
    environment.runner = runner;
    // The privileged runner keeps a reference to its runner; the deleter keeps that alive.
    auto pkexec = new PkexecPrivilegedRunner(*runner);
    environment.privileged = std::shared_ptr<PrivilegedRunner>(pkexec, [runner](PrivilegedRunner* p) { delete p; });
    environment.linuxSources = LinuxLaunchSources::standard();
    environment.launchFolders = LaunchItemManager::Folders::standard();
    environment.launchEnvironment = std::make_shared<LiveLaunchItemEnvironment>();
    environment.launchFiles = std::make_shared<LiveLaunchItemFileOperations>();
    environment.readHealth = [] { return PerformanceHealth::live(); };
    // Nothing to unlock here: the background task registry does not exist and its read shows
    // as unavailable.
    environment.backgroundItemsNeedPassword = false;
    return environment;
}

} // namespace

PerformanceEnvironment PerformanceEnvironment::live() {
    PerformanceEnvironment environment = liveWithoutProbes();
    environment.tasks = MaintenanceCatalog::linuxTasks();
    auto source = std::make_shared<CachingProcessSource>(std::make_shared<ProcSampleSource>());
    environment.processSource = source;
    auto terminator = new RunningApplicationTerminator(*source);
    environment.terminator =
        std::shared_ptr<ProcessTerminator>(terminator, [source](ProcessTerminator* p) { delete p; });
    return environment;
}

PerformanceEnvironment PerformanceEnvironment::linuxLayoutWiring(const std::string& home,
                                                                 std::function<void(double)> sleep) {
    PerformanceEnvironment environment = liveWithoutProbes();
    // The machine-wide places are the fixture's own stand-ins (its /etc/xdg, systemd user
    // folders, /proc and dpkg records): nothing of the machine the home is opened on shows.
    const std::string system = home + "/.daziru-fixture/system";
    auto& sources = *environment.linuxSources;
    for (std::string& folder : sources.autostart.system) folder = system + folder;
    for (std::string& folder : sources.systemd.global) folder = system + folder;
    sources.procRoot = system + sources.procRoot;
    for (std::string& folder : sources.dataDirs) {
        if (!Sandbox::isInside(folder, home)) folder = system + folder;
    }
    // Programs too: a bare name is found in the stand-in's own bin folders, never on this
    // machine's PATH, and a machine path names the stand-in's file.
    sources.findProgram = [system, home](const std::string& word) -> std::optional<std::string> {
        if (!word.empty() && word.front() == '/') return Sandbox::isInside(word, home) ? word : system + word;
        return daziru::platform::resolveProgram(word, system + "/usr/local/bin:" + system + "/usr/bin:" + system + "/bin");
    };
    environment.dpkgDatabase = system + environment.dpkgDatabase;
    // Which tasks can run follows the tools, sockets and /proc of the stand-in machine too.
    auto host = LinuxHost::live();
    host.isExecutable = [system, live = host.isExecutable](const std::string& path) { return live(system + path); };
    host.exists = [system, home, live = host.exists](const std::string& path) {
        return live(Sandbox::isInside(path, home) ? path : system + path);
    };
    host.procRoot = system + host.procRoot;
    environment.tasks = MaintenanceCatalog::linuxTasks(host);
    auto fixture = std::make_shared<PerformanceFixture>(home, std::move(sleep));
    environment.fixture = fixture;
    environment.runner = std::make_shared<PerformanceDryRunRunner>(fixture);
    environment.privileged = std::make_shared<PerformanceDryRunPrivilegedRunner>(fixture, CommandTable::linux);
    environment.launchFiles = std::make_shared<PerformanceFixtureLaunchFiles>();
    environment.terminator = std::make_shared<PerformanceDryRunTerminator>(fixture);
    // The machine's processes, memory and disk figures are not the home's: the fixture's stand in.
    environment.processSource = std::make_shared<PerformanceFixtureProcessSource>(fixture);
    environment.readHealth = [fixture] { return fixture->health(); };
    return environment;
}

PerformanceEnvironment PerformanceEnvironment::fixtureWiring(const std::string& home, std::function<void(double)> sleep,
                                                             double now) {
    PerformanceEnvironment environment;
    auto fixture = std::make_shared<PerformanceFixture>(home, std::move(sleep));
    environment.fixture = fixture;
    std::string system = home + "/.daziru-fixture/system";
    environment.tasks = {
        std::make_shared<FlushDNSCacheTask>(),
        std::make_shared<FreePurgeableMemoryTask>(),
        std::make_shared<ReindexSpotlightTask>("/"),
        std::make_shared<ThinTimeMachineSnapshotsTask>(
            "/", ThinTimeMachineSnapshotsTask::Thin{1125899906842624, 4},
            [fixture](const std::string&) -> std::optional<std::int64_t> { return fixture->availableBytes(); }),
        std::make_shared<RebuildLaunchServicesTask>(),
        std::make_shared<ClearFontCachesTask>(false, fixture->fontCache()),
        std::make_shared<VerifyStartupDiskTask>("/"),
    };
    for (const auto& [key, days] : fixture->facts().lastRunDaysAgo.value_or(std::map<std::string, double>{})) {
        environment.seededLastRuns[key] = now - days * 86400;
    }
    environment.runner = std::make_shared<PerformanceDryRunRunner>(fixture);
    environment.privileged = std::make_shared<PerformanceDryRunPrivilegedRunner>(fixture);
    environment.launchEnvironment = std::make_shared<PerformanceFixtureLaunchEnvironment>(fixture);
    environment.launchFiles = std::make_shared<PerformanceFixtureLaunchFiles>();
    environment.processSource = std::make_shared<PerformanceFixtureProcessSource>(fixture);
    environment.terminator = std::make_shared<PerformanceDryRunTerminator>(fixture);
    environment.launchLocations = {
        {home + "/Library/LaunchAgents", LaunchItemScope::userAgent},
        {system + "/Library/LaunchAgents", LaunchItemScope::globalAgent},
        {system + "/Library/LaunchDaemons", LaunchItemScope::globalDaemon},
    };
    environment.launchFolders = {home + "/.config/autostart", home + "/.config/systemd/user"};
    environment.readHealth = [fixture] { return fixture->health(); };
    environment.backgroundItemsNeedPassword = false;
    environment.updatesSource = PendingUpdatesChecker::Source::softwareUpdate;
    return environment;
}

PerformanceEnvironment PerformanceEnvironment::make(Scheduler& scheduler) {
    if (Sandbox::isLinuxLayout()) return linuxLayoutWiring(Sandbox::home(), schedulerSleep(scheduler));
    if (const auto& home = Sandbox::fixtureHome())
        return fixtureWiring(*home, schedulerSleep(scheduler), scheduler.secondsSince1970());
    return live();
}

} // namespace vuzavo
