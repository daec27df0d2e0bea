#pragma once

// moc predefines the GNU macro "linux", a name in the maintenance engine's headers.
#undef linux

#include "DaziruMaintenance/CommandRunner.h"
#include "DaziruMaintenance/LaunchItemActions.h"
#include "DaziruMaintenance/LaunchItems.h"
#include "DaziruMaintenance/MaintenanceTask.h"
#include "DaziruMaintenance/PrivilegedRunner.h"
#include "DaziruMaintenance/Processes.h"
#include "VuzavoVuzeraz/Performance/PerformanceHealth.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vuzavo {

class PerformanceFixture;
class Scheduler;

// Every effect of the Performance module on the machine, chosen once when the model is made:
// the live engine parts, or under a fixture home the fixture and its dry-run parts. Copies share
// the same implementations.
struct PerformanceEnvironment {
    std::shared_ptr<daziru::maintenance::CommandRunner> runner;
    std::shared_ptr<daziru::maintenance::PrivilegedRunner> privileged;
    daziru::maintenance::MaintenanceTaskList tasks;
    std::vector<daziru::maintenance::LaunchItemLocation> launchLocations;
    // Autostart entries and systemd user units (live only).
    std::optional<daziru::maintenance::LinuxLaunchSources> linuxSources;
    // dpkg's own records, which name the package behind a system-wide launch item (live only).
    std::string dpkgDatabase = "/var/lib/dpkg";
    daziru::maintenance::LaunchItemManager::Folders launchFolders;
    std::shared_ptr<const daziru::maintenance::LaunchItemEnvironment> launchEnvironment;
    std::shared_ptr<daziru::maintenance::LaunchItemFileOperations> launchFiles;
    std::shared_ptr<daziru::maintenance::ProcessSampleSource> processSource;
    std::shared_ptr<daziru::maintenance::ProcessTerminator> terminator;
    std::function<PerformanceHealth()> readHealth; // slow: called off the main thread
    // Where pending updates are asked: the package lists on Linux, softwareupdate in a fixture
    // home laid out as the other system's.
    daziru::maintenance::PendingUpdatesChecker::Source updatesSource =
        daziru::maintenance::PendingUpdatesChecker::Source::packageLists;
    bool backgroundItemsNeedPassword = false;
    // Task raw value to the seconds since 1970 of its last run (fixture homes only).
    std::map<std::string, double> seededLastRuns;
    std::shared_ptr<PerformanceFixture> fixture; // fixture wiring only

    // The fixture wiring when a fixture home is active, else the live one. The fixture's tool
    // waits run on the scheduler's clock.
    static PerformanceEnvironment make(Scheduler& scheduler);
    // This machine: pkexec for administrator steps, the Linux catalogue, autostart entries and
    // systemd user units, /proc with cached application lookups, the Linux health readers.
    static PerformanceEnvironment live();
    // A fixture home in the Linux layout: the live readers and places (inside the home; the
    // machine-wide ones under its ".daziru-fixture/system"), with the fixture's processes, health
    // figures, dry-run tools, prompt and terminator and launch-item files kept inside the home.
    static PerformanceEnvironment linuxLayoutWiring(const std::string& home, std::function<void(double)> sleep);
    // The fixture home's simulated machine. `now` is the wall clock in seconds since 1970.
    static PerformanceEnvironment fixtureWiring(const std::string& home, std::function<void(double)> sleep, double now);
};

// A blocking wait for worker threads that ends when the scheduler's clock has moved by the given
// seconds (so tests drive it with their clock). Never call it on the main thread.
std::function<void(double)> schedulerSleep(Scheduler& scheduler);

} // namespace vuzavo
