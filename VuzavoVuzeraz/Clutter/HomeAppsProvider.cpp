/*
 * Gathers what is installed in a home from two sources: the bundle scanner answers for the
 * application folders, while menu entries and other starters are read for the programs they run.
 */
#include "VuzavoVuzeraz/Clutter/HomeAppsProvider.h"

#include "DaziruUninstall/DesktopEntryFolder.h"
#include "DaziruUninstall/HomeStarters.h"

namespace vuzavo {

using daziru::clutter::ProgramStarter;

std::vector<daziru::clutter::InstalledAppReference> HomeAppsProvider::installedApps() const {
    return bundles_.installedApps();
}

std::vector<ProgramStarter> HomeAppsProvider::programStarters() const {
    std::vector<ProgramStarter> starters;
    for (const auto& entry : daziru::uninstall::readApplicationEntries(places_.homeDesktopEntries())) {
        // An entry that yields no program for this home is left out.
        if (auto program = entry.program(places_.home)) {
            starters.push_back({ProgramStarter::Kind::menuEntry, entry.path, *program});
        }
    }
    // Autostart entries first, then units, as the catalogue lists what else starts a program.
    for (const auto& starter : daziru::uninstall::homeStarters(places_)) {
        if (starter.program.empty()) continue;
        // The suffix alone decides the kind: a path ending in .desktop becomes an autostartEntry,
        // one ending in .service a unit.
        const bool autostart = starter.path.ends_with(".desktop");
        starters.push_back({autostart ? ProgramStarter::Kind::autostartEntry : ProgramStarter::Kind::unit, starter.path,
                            starter.program});
    }
    return starters;
}

} // namespace vuzavo
