#pragma once

#include "DaziruUninstall/LinuxPlaces.h"

#include <string>
#include <vector>

namespace daziru::uninstall {

// What in the home starts a program besides the menu: an autostart entry in ~/.config/autostart
// or one of the user's systemd units in ~/.config/systemd/user, each with the program it runs
// ("~/", $HOME and systemd's %h spelled out as the home; a bare name looked up on the search
// path). Read, never run.
struct HomeStarter {
    std::string path;                  // the autostart entry or unit file
    std::vector<std::string> enablers; // a unit's links that enable it (in *.wants/ and *.requires/)
    std::string program;               // absolute; empty when it cannot be told
};

std::vector<HomeStarter> homeStarters(const LinuxPlaces& places);

} // namespace daziru::uninstall
