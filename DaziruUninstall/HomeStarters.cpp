/*
 * Lists what starts programs from the home besides the menu: first the autostart entries, then the
 * user's systemd services. homeStarters lists the unit folder once, gathers the timers with the
 * unit each starts, then builds one starter per service file and gives it the links that
 * unitEnablers finds for the service and for its timers. Autostart entries carry only a path and a
 * program.
 */
#include "DaziruUninstall/HomeStarters.h"

#include "DaziruPlatform/DesktopEntry.h"
#include "DaziruPlatform/OutsideFile.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/SystemdUnits.h"
#include "DaziruUninstall/DesktopEntryFolder.h"
#include "DaziruUninstall/FileSystemHelpers.h"

#include <sys/stat.h>

#include <algorithm>

namespace daziru::uninstall {

namespace {
using Fs = FileSystemHelpers;
} // namespace

// Looks in each enabling folder for a link with the unit's own name, such as
// "default.target.wants/sync.service" for "sync.service", and keeps it only when it ends at the
// same file. A link of that name that leads elsewhere is left out.
std::vector<std::string> unitEnablers(const LinuxPlaces& places, const std::string& unit) {
    std::vector<std::string> found;
    const std::string units = places.systemdUserUnits();
    if (units.empty()) return found;
    const std::string name = Fs::lastPathComponent(unit);
    // Both sides are compared fully resolved, as the unit file may itself be a link or lie below
    // one.
    const std::string resolved = Fs::resolvingSymlinks(unit);
    auto folders = Fs::children(units);
    std::sort(folders.begin(), folders.end());
    for (const auto& folder : folders) {
        const std::string folderName = Fs::lastPathComponent(folder);
        if (!folderName.ends_with(".wants") && !folderName.ends_with(".requires") && !folderName.ends_with(".upholds")) {
            continue;
        }
        const std::string link = platform::joinPath(folder, name);
        if (Fs::isLink(link) && Fs::resolvingSymlinks(link) == resolved) found.push_back(link);
    }
    return found;
}

std::vector<HomeStarter> homeStarters(const LinuxPlaces& places) {
    std::vector<HomeStarter> starters;
    for (const auto& entry : readApplicationEntries(places.autostartEntries())) {
        starters.push_back({entry.path, {}, {}, entry.program(places.home).value_or("")});
    }
    const std::string units = places.systemdUserUnits();
    if (units.empty()) return starters;
    platform::SystemdSpecifiers specifiers;
    specifiers.home = Fs::standardized(places.home);
    auto children = Fs::children(units);
    std::sort(children.begin(), children.end());
    // The timers, by the unit each starts.
    std::vector<std::pair<std::string, std::string>> timers;
    // The timers need a pass of their own before the services: "backup.timer" sorts after
    // "backup.service", so a single pass would build the service without it.
    for (const auto& path : children) {
        const std::string name = Fs::lastPathComponent(path);
        if (!name.ends_with(".timer") || !Fs::isOwnRegularFile(path)) continue;
        if (const auto text = platform::readOutsideFile(path, 1 << 20)) {
            timers.emplace_back(platform::parseSystemdTimer(*text, name).unit, path);
        }
    }
    for (const auto& path : children) {
        const std::string name = Fs::lastPathComponent(path);
        if (!name.ends_with(".service") || !Fs::isOwnRegularFile(path)) continue;
        const auto text = platform::readOutsideFile(path, 1 << 20);
        if (!text) continue;
        const auto unit = platform::parseSystemdUnit(*text, specifiers, name);
        HomeStarter starter{path, unitEnablers(places, path), {}, {}};
        if (!unit.execStart.empty()) {
            // An absolute program is only tidied in its spelling; any other is looked up, and the
            // field stays empty when the lookup finds nothing.
            starter.program = unit.execStart.front().starts_with('/') ? Fs::standardized(unit.execStart.front())
                                                                      : platform::resolveProgram(unit.execStart.front())
                                                                            .value_or("");
        }
        for (const auto& [started, timer] : timers) {
            // Several timers may start one service. Each timer file is followed directly by the
            // links that enable it.
            if (started != name) continue;
            starter.timers.push_back(timer);
            for (auto& link : unitEnablers(places, timer)) starter.timers.push_back(std::move(link));
        }
        starters.push_back(std::move(starter));
    }
    return starters;
}

} // namespace daziru::uninstall
