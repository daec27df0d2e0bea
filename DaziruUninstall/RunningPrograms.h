#pragma once

#include "DaziruUninstall/Models.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace daziru::uninstall {

// The processes of this machine as /proc shows them, taken once, and which of them belong to
// an application: a Flatpak by its systemd scope or sandbox info, a snap by its scope or its
// program below /snap/<name>/, an AppImage by the APPIMAGE variable its runtime sets, the rest
// by their program (the executable, or the script an interpreter runs).
struct RunningPrograms {
    struct Process {
        pid_t pid = 0;
        std::string executable; // /proc/<pid>/exe
        std::vector<std::string> arguments;
        std::string cgroup;
        std::string appImage; // APPIMAGE= of its environment
        bool operator==(const Process&) const = default;
    };
    std::vector<Process> processes;

    // Every process of this user that can be read below the root ("/proc"); an empty root
    // gives none.
    static RunningPrograms scan(const std::string& procRoot);

    std::vector<pid_t> pidsOf(const InstalledApp& app) const;
    bool runs(const InstalledApp& app) const { return !pidsOf(app).empty(); }
};

} // namespace daziru::uninstall
