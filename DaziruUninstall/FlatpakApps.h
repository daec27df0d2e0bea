#pragma once

#include "DaziruUninstall/AppProvider.h"

namespace daziru::uninstall {

// Flatpak applications of each installation: app/<id> with a deployed "current" commit; name
// and icon from the entries the installation exports; data in ~/.var/app/<id>.
class FlatpakApps final : public AppProvider {
public:
    std::vector<InstalledApp> apps(const LinuxPlaces& places, bool computeSizes, const IconThemes& icons) const override;

    // The ids deployed in the installations (for the orphan search).
    static std::vector<std::string> installedIds(const LinuxPlaces& places);
    // The newest release's version in an AppStream metainfo text.
    static std::optional<std::string> releaseVersion(std::string_view metainfo);
};

} // namespace daziru::uninstall
