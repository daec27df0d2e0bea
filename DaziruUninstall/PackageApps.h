#pragma once

#include "DaziruUninstall/AppProvider.h"
#include "DaziruUninstall/DpkgDatabase.h"

namespace daziru::uninstall {

// Installed packages that own a shown desktop entry in the system's entry folders, one
// application per package: named by its main entry, sized by dpkg's record. Packages the
// system needs or that installed packages depend on are listed but not removable.
class PackageApps final : public AppProvider {
public:
    std::vector<InstalledApp> apps(const LinuxPlaces& places, bool computeSizes, const IconThemes& icons) const override;
};

} // namespace daziru::uninstall
