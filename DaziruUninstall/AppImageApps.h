#pragma once

#include "DaziruUninstall/AppProvider.h"

namespace daziru::uninstall {

// AppImage files in the AppImage folders, with the desktop entries in the home that run them
// and the icons those entries name (their desktop integration), when there are any.
class AppImageApps final : public AppProvider {
public:
    std::vector<InstalledApp> apps(const LinuxPlaces& places, bool computeSizes) const override;

    static bool isAppImageName(std::string_view fileName);
    // "Editor" of "Editor-1.2.3-x86_64.AppImage".
    static std::string displayName(std::string_view fileName);
};

// The icon files below ~/.local/share/icons (any theme and size) and ~/.local/share/pixmaps
// named after the Icon value; an absolute Icon inside the home itself.
std::vector<std::string> homeIconFiles(const LinuxPlaces& places, const std::string& icon);

} // namespace daziru::uninstall
