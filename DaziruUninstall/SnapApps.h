#pragma once

#include "DaziruUninstall/AppProvider.h"

namespace daziru::uninstall {

// Snap applications: /snap/<name>/current/meta/snap.yaml of snaps that are applications (not
// bases, cores, snapd, gadgets or kernels), named by the desktop entries snapd exports; data in
// ~/snap/<name>.
class SnapApps final : public AppProvider {
public:
    std::vector<InstalledApp> apps(const LinuxPlaces& places, bool computeSizes, const IconThemes& icons) const override;

    // Every installed snap's name, applications or not (for the orphan search).
    static std::vector<std::string> installedNames(const LinuxPlaces& places);
};

} // namespace daziru::uninstall
