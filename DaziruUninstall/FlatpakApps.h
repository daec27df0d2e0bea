#pragma once

#include "DaziruUninstall/AppProvider.h"

namespace daziru::uninstall {

// Flatpak applications of each installation: app/<id> with a deployed "current" commit; name
// and icon from the entries the installation exports; data in ~/.var/app/<id>.
class FlatpakApps final : public AppProvider {
public:
    std::vector<InstalledApp> apps(const LinuxPlaces& places, bool computeSizes) const override;

    // The ids deployed in the installations (for the orphan search).
    static std::vector<std::string> installedIds(const LinuxPlaces& places);
};

} // namespace daziru::uninstall
