#pragma once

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
    std::string name; // "name.service"
    bool isUserUnit = false;
    // false: the file could not be read, or its text is no unit (no [Unit], [Service] or [Install]
    // section: random bytes, some other kind of file), which the service manager cannot start.
    bool readable = false;
    std::string description;            // [Unit] Description=
    std::vector<std::string> execStart; // the first [Service] ExecStart= as words, prefixes (-@:+!) dropped
    std::string restart;                // [Service] Restart=
    std::vector<std::string> wantedBy;  // [Install] WantedBy=, every word of every such line
    bool operator==(const SystemdUnitFile&) const = default;
};

// Whether the text is a unit name that is safe to hand to systemctl as an argument: ASCII
// letters, digits and ":_.\\-@" only, not starting with "-", ending in ".service".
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
// continued with a trailing backslash joined); ExecStart split as above.
SystemdUnitFile parseSystemdUnit(std::string_view text, const SystemdSpecifiers& specifiers = {},
                                 std::string_view unitName = {});

// Every "*.service" file that takes effect (specifiers from SystemdSpecifiers::standard()), the user's folder first,
// then the global ones, each sorted by name; a name seen in a more important folder is skipped. Template units
// ("name@.service"), unsafe names, and units masked by a link to /dev/null are left out.
std::vector<SystemdUnitFile> readSystemdUserUnits(const SystemdUserFolders& folders = SystemdUserFolders::standard());

// A timer of the user's service manager: the unit it starts when it elapses.
struct SystemdTimerFile {
    std::string path;
    std::string name; // "name.timer"
    bool isUserUnit = false;
    bool readable = false;             // as a service's: false for no file to read or no unit in it
    std::string unit;                  // [Timer] Unit=, else the timer's name with ".service" for ".timer"
    std::vector<std::string> wantedBy; // [Install] WantedBy=
    bool operator==(const SystemdTimerFile&) const = default;
};

// The timer file text read into the fields above.
SystemdTimerFile parseSystemdTimer(std::string_view text, std::string_view timerName);

// Every "*.timer" file that takes effect, found as readSystemdUserUnits finds the services.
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
