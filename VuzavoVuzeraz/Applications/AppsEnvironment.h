#pragma once

#include "DaziruUninstall/FixtureProbe.h"
#include "DaziruUninstall/LeftoverFinder.h"
#include "DaziruUninstall/SearchRoots.h"
#include "DaziruUninstall/SystemProbe.h"
#include "DaziruUninstall/UninstallExecutor.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace vuzavo {

// Everything through which the Applications screen reaches the uninstall engine's system
// interfaces, chosen once when its model is made: the live machine, or a fixture home that
// answers from its own files and changes nothing outside it. Copies share the probe and the
// file operations.
struct AppsEnvironment {
    daziru::uninstall::SearchRoots roots;
    std::shared_ptr<const daziru::uninstall::SystemProbe> probe;
    std::shared_ptr<daziru::uninstall::FileOperations> operations;
    // The menu's entries as read once for the searches of one request; none: each search reads
    // them itself.
    std::shared_ptr<const daziru::uninstall::LeftoverFinder::Menu> menu;

    // The live set (the machine's Linux applications and the home's XDG places) or, with a
    // fixture home, the fixture set over ".daziru-fixture/apps.json" (read once, here; empty
    // facts when it is missing or unusable). A fixture home in the Linux layout (Sandbox) is
    // searched as a Linux home, its machine below ".daziru-fixture/system".
    static AppsEnvironment make();
};

// Quitting and unloading are only logged, removals go to the fixture home's Trash. The running
// set starts from the facts and shrinks by one application per quit; it is shared by every task
// that uses the environment.
class FixtureFileOperations final : public daziru::uninstall::FileOperations {
public:
    explicit FixtureFileOperations(const daziru::uninstall::FixtureAppFacts& facts);

    bool isApplicationRunning(const std::string& bundleIdentifier) override;
    // Always answers `terminated`, whether or not the application counted as running.
    daziru::uninstall::TerminationOutcome terminateApplication(const std::string& bundleIdentifier,
                                                               std::chrono::milliseconds timeout) override;
    bool bootOut(const daziru::uninstall::LaunchJob& job) override;
    // A dangling symbolic link exists.
    bool itemExists(const std::string& path) override;
    bool requiresAuthorization(const std::string& path) override;
    // Always tells where the item went when it succeeds. In the Linux layout a failure keeps the
    // Trash's own words, as the live operations do.
    daziru::platform::Expected<std::optional<std::string>, daziru::uninstall::TrashMoveError>
    moveToTrash(const daziru::platform::PinnedItem& item) override;
    // Logs the command line and answers as a tool that succeeded.
    ToolRun runTool(const std::vector<std::string>& arguments) override;

private:
    std::mutex mutex_;
    std::set<std::string> running_; // lowercased
};

} // namespace vuzavo
