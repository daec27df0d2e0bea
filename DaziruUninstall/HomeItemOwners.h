#pragma once

#include "DaziruUninstall/Models.h"

#include <cstddef>
#include <map>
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

    // Leaves each application only the entries and icons no other one names, and none inside
    // its own folder (they go with it).
    static void keepOwnItems(std::vector<InstalledApp>& apps);

private:
    std::map<std::string, std::vector<std::size_t>> byPath_;
    std::map<std::string, std::vector<std::size_t>> byIconName_;
};

} // namespace daziru::uninstall
