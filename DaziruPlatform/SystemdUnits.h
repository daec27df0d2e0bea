#pragma once

#include "DaziruPlatform/StartupFile.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::platform {

// systemd user services: the unit files a user's service manager starts, and their state as
// "systemctl --user show" reports it.

struct SystemdUserFolders {
    std::string user;                // $XDG_CONFIG_HOME/systemd/user: the user's own units
    std::vector<std::string> global; // /etc/systemd/user, /usr/local/lib/systemd/user, /usr/lib/systemd/user

    static SystemdUserFolders standard();
};

struct SystemdUnitFile {
    std::string path;
    std::string name; // "name.service", as the folder holds it (any bytes)
    bool isUserUnit = false;
    // Why the service manager loads nothing from the file (a folder, a FIFO, a link to nothing, a
    // name it passes over, text it refuses, no command); none for a unit it loads. A file under a
    // name the manager does not load still has its commands read.
    std::optional<StartupFileFault> fault;
    bool masked = false; // an empty file or a link to /dev/null: the manager's mask of the name
    // As systemctl's UnitFileState reads from the files: "enabled" (a link in a "*.wants",
    // "*.requires" or "*.upholds" folder names it), "indirect" (one names an instance of this
    // template, or [Install] has only Also=), "disabled" ([Install] says where it is wanted but no
    // link names it), "static" (no [Install]), "masked"; empty for a file with a fault.
    std::string fileState;
    std::string description;            // [Unit] Description=
    std::vector<std::string> execStart; // the first [Service] ExecStart= command (after the last empty one that
                                        // resets them) as words, prefixes (-@:+!) dropped
    std::string restart;                // [Service] Restart=
    std::vector<std::string> wantedBy;  // [Install] WantedBy=, every word of every such line
    bool operator==(const SystemdUnitFile&) const = default;
};

// Whether the text is a service's name as systemd takes one (ASCII letters, digits and ":_.\\-@",
// "@" not first, 255 bytes at most, ending in ".service"), and so safe to hand to systemctl as an
// argument after "--" (a name may begin with "-", as "-.mount" does).
bool isSafeUnitName(std::string_view name);
// The same for a timer: ending in ".timer".
bool isSafeTimerName(std::string_view name);

// What systemd puts in place of the specifiers of a user unit's command line.
struct SystemdSpecifiers {
    std::string home;     // %h
    std::string userName; // %u
    std::string userID;   // %U
    std::string runtime;  // %t: $XDG_RUNTIME_DIR, else /run/user/<uid>
    std::string state;    // %S: $XDG_STATE_HOME, else ~/.local/state
    std::string cache;    // %C: the XDG cache home
    std::string config;   // %E: the XDG config home
    static SystemdSpecifiers standard();
    bool operator==(const SystemdSpecifiers&) const = default;
};

// A command line of a unit split as systemd splits it (whitespace between words, "..." and '...'
// quoting, C-style backslash escapes) with the specifiers above, %n %N %p %i (from the unit's
// name) and %% expanded in each word; an unknown specifier stays as written. Nothing when a
// quote is left open. (Desktop entries have field codes of their own: see splitExec.)
std::optional<std::vector<std::string>> splitSystemdCommand(std::string_view line, const SystemdSpecifiers& specifiers,
                                                            std::string_view unitName = {});

// The unit file text read into the fields above (unknown sections and keys ignored; lines
// continued with a trailing backslash joined); ExecStart split as above. The fault is what the
// text alone tells (not UTF-8, a broken section header, no or a refused command); empty text is
// masked.
SystemdUnitFile parseSystemdUnit(std::string_view text, const SystemdSpecifiers& specifiers = {},
                                 std::string_view unitName = {});

// Every file whose name ends in ".service" (specifiers from SystemdSpecifiers::standard()), the user's folder first,
// then the global ones, each sorted by name; a name seen in a more important folder is skipped, as the manager
// skips it. Whatever the file is (a folder, a FIFO, a link to nothing, a template, a mask, a name systemd does not
// load) it is one entry, with its fault or its state; its drop-ins ("<name>.d/*.conf" and the like in every folder)
// are read with it, as the manager reads them.
std::vector<SystemdUnitFile> readSystemdUserUnits(const SystemdUserFolders& folders = SystemdUserFolders::standard());

// A timer of the user's service manager: the unit it starts when it elapses.
struct SystemdTimerFile {
    std::string path;
    std::string name; // "name.timer"
    bool isUserUnit = false;
    std::optional<StartupFileFault> fault; // as a service's; noSchedule for a timer without a time
    bool masked = false;
    std::string fileState;
    std::string unit;                  // [Timer] Unit=, else the timer's name with ".service" for ".timer"
    std::vector<std::string> wantedBy; // [Install] WantedBy=
    bool operator==(const SystemdTimerFile&) const = default;
};

// The timer file text read into the fields above.
SystemdTimerFile parseSystemdTimer(std::string_view text, std::string_view timerName);

// Every "*.timer" file, found as readSystemdUserUnits finds the services.
std::vector<SystemdTimerFile> readSystemdUserTimers(const SystemdUserFolders& folders = SystemdUserFolders::standard());

struct SystemdUnitState {
    std::string id;
    std::string activeState;   // "active", "inactive", "failed", "activating", ...
    std::int32_t mainPid = 0;  // 0 when no process runs
    std::string unitFileState; // "enabled", "disabled", "masked", "static", ...
    std::string loadState;     // "loaded", "not-found", "masked", ...
    bool operator==(const SystemdUnitState&) const = default;
};

// The arguments after /usr/bin/systemctl that ask for the state of the units in one run:
// "--user show -p Id,ActiveState,MainPID,UnitFileState,LoadState -- <units...>".
std::vector<std::string> systemctlShowArguments(const std::vector<std::string>& units);
// Its output: blocks of Key=Value lines separated by blank lines, keyed by Id.
std::map<std::string, SystemdUnitState> parseSystemctlShow(std::string_view text);

} // namespace daziru::platform
