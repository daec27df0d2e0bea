#pragma once

#include "DaziruUninstall/LinuxPlaces.h"

#include <string>
#include <vector>

namespace daziru::uninstall {

// What in the home starts a program besides the menu: an autostart entry in ~/.config/autostart
// or one of the user's systemd units in ~/.config/systemd/user, each with the program it runs
// ("~/", $HOME and systemd's %h spelled out as the home; a bare name looked up on the search
// path), with what else would start it again: the links that enable it and its timers. Read,
// never run.
struct HomeStarter {
    std::string path;                  // the autostart entry or unit file
    std::vector<std::string> enablers; // a unit's links that enable it (in every *.wants/ and *.requires/)
    std::vector<std::string> timers;   // a unit's timers that start it, with the links that enable them
    std::string program;               // absolute; empty when it cannot be told
};

std::vector<HomeStarter> homeStarters(const LinuxPlaces& places);

// The links that enable the unit file of the user's (a service, a timer, a socket): those named as
// it is in every *.wants/, *.requires/ and *.upholds/ folder of the user's units that lead to it.
std::vector<std::string> unitEnablers(const LinuxPlaces& places, const std::string& unit);

} // namespace daziru::uninstall
