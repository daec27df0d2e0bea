#pragma once

#include "DaziruUninstall/AppProvider.h"

namespace daziru::uninstall {

// Desktop entries in ~/.local/share/applications whose program lies in the home and exists
// (AppImages left to their own kind, Flatpak and snap entries left out).
class HomeEntryApps final : public AppProvider {
public:
    std::vector<InstalledApp> apps(const LinuxPlaces& places, bool computeSizes, const IconThemes& icons) const override;

    // What goes to the Trash for a program in the home: the folder it was unpacked into when it
    // lies in an install folder of its own (~/opt/<name>/..., ~/Applications/<name>/...,
    // ~/.local/opt/<name>/...), else the program file.
    static std::string installLocation(const LinuxPlaces& places, const std::string& program);
};

} // namespace daziru::uninstall
