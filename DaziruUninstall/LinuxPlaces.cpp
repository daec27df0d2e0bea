/*
 * Works out where applications and their data lie, either below a given home and system folder or
 * for the current user. The live variant starts from the fixed layout and then replaces what the
 * environment can move, so a place added to the layout reaches both.
 */
#include "DaziruUninstall/LinuxPlaces.h"

#include "DaziruPlatform/DesktopEntry.h"
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/XdgFolders.h"

namespace daziru::uninstall {

using platform::joinPath;

LinuxPlaces LinuxPlaces::of(const std::string& home, const std::string& system) {
    // Prefixes by plain concatenation: each path passed starts with "/", so a system folder of
    // "/tmp/fixture" gives "/tmp/fixture/snap". It must come without a trailing slash.
    const auto machine = [&](const char* path) { return system.empty() ? std::string(path) : system + path; };
    LinuxPlaces places;
    places.home = home;
    places.configHome = joinPath(home, ".config");
    places.cacheHome = joinPath(home, ".cache");
    places.dataHome = joinPath(home, ".local/share");
    places.stateHome = joinPath(home, ".local/state");
    places.flatpakData = joinPath(home, ".var/app");
    places.snapData = joinPath(home, "snap");
    // The user's installation has to stay first, because the live variant rewrites the front
    // element.
    places.flatpakInstallations = {{joinPath(home, ".local/share/flatpak"), "user"},
                                   {machine("/var/lib/flatpak"), "system"}};
    places.snapRoot = machine("/snap");
    places.snapDesktopEntries = machine("/var/lib/snapd/desktop/applications");
    places.appImageFolders = {joinPath(home, "Applications"), joinPath(home, "AppImages"), joinPath(home, "Downloads"),
                              joinPath(home, ".local/bin"), joinPath(home, "opt")};
    places.systemDesktopEntries = {machine("/usr/share/applications")};
    places.systemDataFolders = {machine("/usr/local/share"), machine("/usr/share")};
    places.dpkgDatabase = machine("/var/lib/dpkg");
    places.systemRoot = system;
    places.procRoot = system.empty() ? "/proc" : "";
    return places;
}

LinuxPlaces LinuxPlaces::live(const std::string& home) {
    LinuxPlaces places = of(home, "");
    places.configHome = platform::withoutTrailingSlashes(platform::xdgConfigHome());
    places.dataHome = platform::withoutTrailingSlashes(platform::xdgDataHome());
    places.cacheHome = platform::withoutTrailingSlashes(platform::xdgCacheHome());
    // The value is known to be non-empty here, so looking at its first character is valid. A
    // relative path is ignored and ~/.local/state stays.
    if (auto state = platform::envNonEmpty("XDG_STATE_HOME"); state && state->front() == '/') {
        places.stateHome = platform::withoutTrailingSlashes(*state);
    }
    // Has to follow the assignment of the data folder, or the installation would keep the default
    // location when $XDG_DATA_HOME names another.
    places.flatpakInstallations.front().path = places.dataHome + "/flatpak";
    places.systemDataFolders = platform::xdgDataDirs();
    places.locales = platform::messageLocales();
    return places;
}

} // namespace daziru::uninstall
