#pragma once

#include "DaziruUninstall/LinuxPlaces.h"

#include <optional>
#include <string>
#include <vector>

namespace daziru::uninstall {

// Every folder the engine searches; the engine reads no other global location. Paths are
// absolute, without a trailing "/".
struct SearchRoots {
    std::vector<std::string> applicationDirectories; // catalogued, in search order
    std::string userLibrary;
    std::string localLibrary;
    std::vector<std::string> systemRoots;           // an application inside one belongs to the system
    std::vector<std::string> darwinUserDirectories; // per-user cache and temporary folders
    std::string packageReceiptsDirectory;
    // The Linux applications' places; without them only bundles are catalogued.
    std::optional<LinuxPlaces> linuxPlaces;

    // The machine's own folders, for the user whose home folder is given.
    static SearchRoots live(const std::string& home);
    // The same for the current user's home folder.
    static SearchRoots live();
    // The stand-in folders of a fixture home: the user's part in the home itself, the
    // machine's part below ".daziru-fixture/system".
    static SearchRoots fixture(const std::string& home);
    // The roots of a Linux machine: its applications and the home's XDG places only, no bundle
    // folder or Library. `system` as for LinuxPlaces::of.
    static SearchRoots forLinux(const std::string& home, const std::string& system);

    bool operator==(const SearchRoots&) const = default;
};

} // namespace daziru::uninstall
