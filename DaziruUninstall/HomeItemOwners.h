#pragma once

#include "DaziruUninstall/DesktopEntryFolder.h"
#include "DaziruUninstall/LinuxPlaces.h"
#include "DaziruUninstall/Models.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace daziru::uninstall {

// Which installed applications name a file in the home: as one of the entries and icons that go
// with them, or as the icon one of their entries names (a theme's icon name, matched by the
// file's name without its extension, or an absolute path). What more than one application names
// is none of them alone.
class HomeItemOwners {
public:
    explicit HomeItemOwners(const std::vector<InstalledApp>& apps);

    // The positions in the list of the applications that name the file, in list order.
    std::vector<std::size_t> of(const std::string& path) const;

    // The entries of the home's, snap's and the system's menu folders, in that order, read once:
    // one reading serves every search of a confirmation.
    static std::vector<ApplicationEntry> readMenu(const LinuxPlaces& places);
    // Those folders.
    static std::vector<std::string> menuFolders(const LinuxPlaces& places);

    // Adds the icons that the menu's other entries name: every entry in the home's and the
    // system's menu folders that is none of the listed applications' own (the user's launcher of
    // a system program, an entry left behind). The applications of `listed` (and `also`) are the
    // ones whose entries do not count. The menu as read before, or read now.
    void addMenuEntries(const std::vector<ApplicationEntry>& menu, const std::vector<InstalledApp>& listed,
                        const InstalledApp* also = nullptr);
    void addMenuEntries(const LinuxPlaces& places, const std::vector<InstalledApp>& listed,
                        const InstalledApp* also = nullptr) {
        addMenuEntries(readMenu(places), listed, also);
    }
    // The menu entry among those added that names the icon file, when one does.
    std::optional<std::string> menuEntryNaming(const std::string& path) const;

    // Leaves each application only the entries and icons no other one (nor, with places, any other
    // menu entry) names, and none inside its own folder (they go with it).
    static void keepOwnItems(std::vector<InstalledApp>& apps, const LinuxPlaces* places = nullptr);

private:
    std::map<std::string, std::vector<std::size_t>> byPath_;
    std::map<std::string, std::vector<std::size_t>> byIconName_;
    std::map<std::string, std::string> menuByPath_;
    std::map<std::string, std::string> menuByIconName_;
};

} // namespace daziru::uninstall
