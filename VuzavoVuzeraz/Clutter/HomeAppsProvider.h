#pragma once

#include "DaziruClutter/InstalledApps.h"
#include "DaziruUninstall/LinuxPlaces.h"

#include <string>
#include <vector>

namespace vuzavo {

// The installed applications of a Linux home as the Downloads review needs them: the bundles in
// the application folders, and what the applications catalogue reads of the entries that run the
// home's programs (the menu entries in ~/.local/share/applications, the autostart entries in
// ~/.config/autostart and the user's systemd units), so an AppImage kept in Downloads and run from
// the menu reads as installed. Reads files only; callable from any thread.
class HomeAppsProvider final : public daziru::clutter::InstalledAppsProvider {
public:
    HomeAppsProvider(daziru::uninstall::LinuxPlaces places, std::vector<std::string> applicationFolders)
        : places_(std::move(places)), bundles_(std::move(applicationFolders)) {}

    std::vector<daziru::clutter::InstalledAppReference> installedApps() const override;
    std::vector<daziru::clutter::ProgramStarter> programStarters() const override;

    const daziru::uninstall::LinuxPlaces& places() const { return places_; }
    const daziru::clutter::ApplicationFolderScanner& bundles() const { return bundles_; }

private:
    daziru::uninstall::LinuxPlaces places_;
    daziru::clutter::ApplicationFolderScanner bundles_;
};

} // namespace vuzavo
