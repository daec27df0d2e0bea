#pragma once

#include "DaziruUninstall/AppProvider.h"

namespace daziru::uninstall {

// AppImage files in the AppImage folders, with the desktop entries in the home that run them
// and the icons those entries name (their desktop integration), when there are any.
class AppImageApps final : public AppProvider {
public:
    std::vector<InstalledApp> apps(const LinuxPlaces& places, bool computeSizes, const IconThemes& icons) const override;

    static bool isAppImageName(std::string_view fileName);
    // Whether the file is an AppImage: an ELF file carrying the type 1 or 2 magic ("AI" and the
    // type in bytes 8 to 10). Read without moving its access time where the system allows.
    static bool hasAppImageMagic(const std::string& path);
    // "Editor" of "Editor-1.2.3-x86_64.AppImage".
    static std::string displayName(std::string_view fileName);
    // "1.2.3" of "Editor-1.2.3-x86_64.AppImage"; nothing when the name carries no version.
    static std::optional<std::string> fileNameVersion(std::string_view fileName);
};

// The icon files below ~/.local/share/icons (any theme and size) and ~/.local/share/pixmaps
// named after the Icon value; an absolute Icon only directly in ~/.local/share/icons, inside its
// hicolor theme or in ~/.local/share/pixmaps (one inside the program's own folder goes with the
// folder).
std::vector<std::string> homeIconFiles(const LinuxPlaces& places, const std::string& icon);

struct ApplicationEntry;
// The picture shown for an application a home entry starts: the entry's Icon as the desktop draws
// it (the theme chain down to the system's hicolor, the largest or scalable image first), else
// the home's and the system's pixmaps, else the first of its home icon files (`homeIconFiles` of
// its Icon, which the caller has found already).
std::optional<std::string> homeEntryIconFile(const LinuxPlaces& places, const IconThemes& icons,
                                             const ApplicationEntry& entry, const std::vector<std::string>& homeFiles);

} // namespace daziru::uninstall
