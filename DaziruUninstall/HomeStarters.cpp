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

std::vector<HomeStarter> homeStarters(const LinuxPlaces& places) {
    std::vector<HomeStarter> starters;
    for (const auto& entry : readApplicationEntries(places.autostartEntries())) {
        starters.push_back({entry.path, {}, entry.program(places.home).value_or("")});
    }
    const std::string units = places.systemdUserUnits();
    if (units.empty()) return starters;
    platform::SystemdSpecifiers specifiers;
    specifiers.home = Fs::standardized(places.home);
    auto children = Fs::children(units);
    std::sort(children.begin(), children.end());
    // The links that enable units: <target>.wants/<unit> and <target>.requires/<unit>.
    std::vector<std::string> enablers;
    for (const auto& folder : children) {
        const std::string name = Fs::lastPathComponent(folder);
        if (!name.ends_with(".wants") && !name.ends_with(".requires")) continue;
        for (const auto& link : Fs::children(folder)) {
            if (Fs::isLink(link)) enablers.push_back(link);
        }
    }
    for (const auto& path : children) {
        const std::string name = Fs::lastPathComponent(path);
        if (!name.ends_with(".service") || !Fs::isOwnRegularFile(path)) continue;
        const auto text = platform::readOutsideFile(path, 1 << 20);
        if (!text) continue;
        const auto unit = platform::parseSystemdUnit(*text, specifiers, name);
        HomeStarter starter{path, {}, {}};
        if (!unit.execStart.empty()) {
            starter.program = unit.execStart.front().starts_with('/') ? Fs::standardized(unit.execStart.front())
                                                                      : platform::resolveProgram(unit.execStart.front())
                                                                            .value_or("");
        }
        const std::string resolved = Fs::resolvingSymlinks(path);
        for (const auto& link : enablers) {
            if (Fs::lastPathComponent(link) == name && Fs::resolvingSymlinks(link) == resolved) {
                starter.enablers.push_back(link);
            }
        }
        starters.push_back(std::move(starter));
    }
    return starters;
}

} // namespace daziru::uninstall
