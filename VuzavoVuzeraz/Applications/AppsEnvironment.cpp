/*
 * Assembles the search roots, system probe and file operations for either the real home or a
 * fixture home, and implements the fixture's operations. With a fixture, quitting an application,
 * unloading a job and running a tool are only logged and reported as successful, but moving to the
 * Trash does move files. The running applications are the one changing state here: they are filled
 * from the fixture's facts, shrink with each quit and are guarded by a mutex.
 */
#include "VuzavoVuzeraz/Applications/AppsEnvironment.h"

#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruPlatform/Trash.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/LiveSystemProbe.h"
#include "DaziruUninstall/Text.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <cerrno>
#include <filesystem>

namespace vuzavo {

using daziru::platform::logLine;
using daziru::uninstall::FileSystemHelpers;
using daziru::uninstall::FixtureAppFacts;
using daziru::uninstall::TerminationOutcome;
namespace text = daziru::uninstall::text;

AppsEnvironment AppsEnvironment::make() {
    AppsEnvironment environment;
    const auto& fixture = Sandbox::fixtureHome();
    if (!fixture) {
        environment.roots = daziru::uninstall::SearchRoots::forLinux(Sandbox::home(), "");
        // Must follow the assignment above, which replaces roots as a whole and would discard
        // places set earlier.
        environment.roots.linuxPlaces = daziru::uninstall::LinuxPlaces::live(Sandbox::home());
        environment.probe = std::make_shared<daziru::uninstall::LiveSystemProbe>();
        environment.operations = std::make_shared<daziru::uninstall::SystemFileOperations>();
        return environment;
    }
    // Loaded once for both the probe and the operations, so they start from the same facts.
    auto facts = FixtureAppFacts::load(*fixture);
    if (Sandbox::isLinuxLayout()) {
        // The system root lies inside the fixture too: a home of /tmp/f gives
        // /tmp/f/.daziru-fixture/system.
        environment.roots = daziru::uninstall::SearchRoots::forLinux(*fixture, *fixture + "/.daziru-fixture/system");
    } else {
        environment.roots = daziru::uninstall::SearchRoots::fixture(*fixture);
    }
    environment.probe = std::make_shared<daziru::uninstall::FixtureProbe>(facts);
    environment.operations = std::make_shared<FixtureFileOperations>(facts);
    return environment;
}

FixtureFileOperations::FixtureFileOperations(const FixtureAppFacts& facts) {
    // Keys are stored in lower case, and lookups and quits lower theirs as well, so "Org.Foo" and
    // "org.foo" are one application.
    for (const auto& identifier : facts.running) running_.insert(text::lowercased(identifier));
}

bool FixtureFileOperations::isApplicationRunning(const std::string& bundleIdentifier) {
    auto key = text::lowercased(bundleIdentifier);
    std::lock_guard lock(mutex_);
    return running_.count(key) > 0;
}

// The timeout is unnamed because nothing is waited for. Quitting an application that is not in the
// set erases nothing and still reports terminated; afterwards isApplicationRunning answers false
// for it.
TerminationOutcome FixtureFileOperations::terminateApplication(const std::string& bundleIdentifier,
                                                               std::chrono::milliseconds) {
    logLine("apps", "quit (fixture, not executed) " + bundleIdentifier);
    auto key = text::lowercased(bundleIdentifier);
    {
        std::lock_guard lock(mutex_);
        running_.erase(key);
    }
    return TerminationOutcome::terminated;
}

bool FixtureFileOperations::bootOut(const daziru::uninstall::LaunchJob& job) {
    logLine("apps", "launchctl bootout (fixture, not executed) " + job.domain.target() + "/" + job.label);
    return true;
}

bool FixtureFileOperations::itemExists(const std::string& path) { return daziru::platform::existsNoFollow(path); }

bool FixtureFileOperations::requiresAuthorization(const std::string& path) {
    return FileSystemHelpers::requiresAdmin(path);
}

daziru::platform::Expected<std::optional<std::string>, daziru::uninstall::TrashMoveError>
FixtureFileOperations::moveToTrash(const daziru::platform::PinnedItem& item) {
    if (Sandbox::isLinuxLayout()) {
        // The platform's Trash keeps its own fence at the fixture home.
        if (!Sandbox::admitsFolder(item.parent.get())) {
            logLine("sandbox", "write refused outside the fixture home: " + item.path);
            return daziru::platform::unexpected(std::error_code(EPERM, std::generic_category()));
        }
        auto moved = daziru::platform::moveToTrash(item);
        if (!moved) return daziru::platform::unexpected(daziru::uninstall::TrashMoveError::of(moved.error()));
        return std::optional<std::string>(std::move(*moved));
    }
    // This Trash reports failure by throwing, so a filesystem_error is turned into the error value
    // callers expect. Exceptions of other types pass through.
    try {
        return std::optional<std::string>(Sandbox::moveToFixtureTrash(item));
    } catch (const std::filesystem::filesystem_error& error) {
        return daziru::platform::unexpected(error.code());
    }
}

FixtureFileOperations::ToolRun FixtureFileOperations::runTool(const std::vector<std::string>& arguments) {
    std::string line;
    // Arguments are joined by single spaces without quoting, so {"rm", "a b"} is logged as "rm a
    // b" and the line does not show where one argument ends.
    for (const auto& argument : arguments) line += (line.empty() ? "" : " ") + argument;
    logLine("apps", line + " (fixture, not executed)");
    return {true, 0, 0, {}};
}

} // namespace vuzavo
