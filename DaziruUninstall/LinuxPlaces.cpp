#include "DaziruUninstall/LinuxPlaces.h"

#include "DaziruPlatform/Paths.h"

namespace daziru::uninstall {

using platform::joinPath;

LinuxPlaces LinuxPlaces::of(const std::string& home, const std::string& system) {
    const auto machine = [&](const char* path) { return system.empty() ? std::string(path) : system + path; };
    LinuxPlaces places;
    places.home = home;
    places.configHome = joinPath(home, ".config");
    places.cacheHome = joinPath(home, ".cache");
    places.dataHome = joinPath(home, ".local/share");
    places.stateHome = joinPath(home, ".local/state");
    places.flatpakData = joinPath(home, ".var/app");
    places.snapData = joinPath(home, "snap");
    places.flatpakInstallations = {{joinPath(home, ".local/share/flatpak"), "user"},
                                   {machine("/var/lib/flatpak"), "system"}};
    places.snapRoot = machine("/snap");
    places.snapDesktopEntries = machine("/var/lib/snapd/desktop/applications");
    places.appImageFolders = {joinPath(home, "Applications"), joinPath(home, "Downloads"),
                              joinPath(home, ".local/bin"), joinPath(home, "opt")};
    places.systemDesktopEntries = {machine("/usr/share/applications")};
    places.dpkgDatabase = machine("/var/lib/dpkg");
    places.procRoot = system.empty() ? "/proc" : "";
    return places;
}

} // namespace daziru::uninstall
