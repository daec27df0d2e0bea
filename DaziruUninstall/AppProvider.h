#pragma once

#include "DaziruUninstall/IconThemes.h"
#include "DaziruUninstall/IconThemes.h"
#include "DaziruUninstall/LinuxPlaces.h"
#include "DaziruUninstall/Models.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace daziru::uninstall {

// One kind of Linux application (Flatpak, snap, AppImage, package, home desktop entry) read
// from files below the places it is given; no tool is run to list them. Keeps no state.
class AppProvider {
public:
    virtual ~AppProvider() = default;
    // The applications of this kind, in no particular order. Sizes that come without measuring
    // (a package's recorded size) are filled; the others only with `computeSizes`. Icons are
    // looked up in the user's themes first.
    virtual std::vector<InstalledApp> apps(const LinuxPlaces& places, bool computeSizes,
                                           const IconThemes& icons) const = 0;

    // Every kind, in the order the catalogue asks them.
    static std::vector<std::unique_ptr<AppProvider>> all();
};

// When the program was last read (its access time), as the nearest record of its last use.
std::optional<Date> lastAccess(const std::string& program);

// Whether a desktop entry id or program names this application itself.
bool isVuzavoVuzerazName(std::string_view idOrProgram);

} // namespace daziru::uninstall
