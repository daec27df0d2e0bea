#pragma once

#include "DaziruUninstall/AppProvider.h"

#include <optional>
#include <string>
#include <vector>

namespace daziru::uninstall {

// Desktop entries in ~/.local/share/applications whose program lies in the home and exists
// (AppImages left to their own kind, Flatpak and snap entries left out). One row per program:
// entries that reach one program folder, by whatever links or spellings, are one application.
class HomeEntryApps final : public AppProvider {
public:
    std::vector<InstalledApp> apps(const LinuxPlaces& places, bool computeSizes, const IconThemes& icons) const override;

    // Where an entry's program leads inside the home: the links on the way (a chain's every link)
    // and a wrapper script in ~/.local/bin or ~/bin that starts a program of the home (read,
    // never run) are its launchers; the program is the file at the end. One that leads out of
    // the home stays as it is written, with no launchers: it is not ours to move. A wrapper that
    // cannot be followed to a program of the home is where it ends, and says what it starts.
    struct Reach {
        std::string program;                // as written, absolute
        std::string target;                 // the program file reached, spelled below the home
        std::vector<std::string> launchers; // links and wrapper scripts on the way, in order
        std::optional<InstalledApp::Unfollowed> unfollowed;
    };
    static Reach reach(const LinuxPlaces& places, const std::string& program);
};

} // namespace daziru::uninstall
