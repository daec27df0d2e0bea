#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace daziru::platform {

// Reading the process environment. Tests supply their own variables with EnvironmentOverride
// instead of changing the process's environment.
std::optional<std::string> envValue(std::string_view name);

// Every variable whose name begins with `prefix`, by name.
std::map<std::string, std::string> envStartingWith(std::string_view prefix);

// The variable's value when it is set and not empty.
std::optional<std::string> envNonEmpty(std::string_view name);

// A fixture home laid out as a Linux home stands in for the user's home: while one is set, HOME
// reads as that folder and the home's XDG base variables (config, data, cache, state) as unset, so
// every live place resolves inside it. Absent switches it off. Process-wide.
void setHomeOverride(std::optional<std::string> home);

// The variable and the home folder as the process itself has them, the stand-in home aside: for
// the program's own files (its settings, its log), which stay where the user keeps them.
std::optional<std::string> processEnvValue(std::string_view name);
std::string processHomeFolder();

// The one writer of the process environment, for what libraries read from it later: sets the
// variable when it is not set already (the user's own value wins) and tells whether it did.
// Call it before any thread starts. Under an EnvironmentOverride it writes to that table only.
bool setProcessEnvIfUnset(const std::string& name, const std::string& value);

// The user's home folder: $HOME when it is an absolute path, else the user's entry in the
// password database, else "/". Without trailing slashes.
std::string userHomeFolder();

// A test-hook duration in decimal seconds. A value that does not parse, is not finite, is
// negative or is absurdly large (more than a year) switches the hook off.
std::optional<double> parseSeconds(std::string_view text);
std::optional<double> envSeconds(std::string_view name);

// While an instance lives, envValue answers from its table only: variables not in it read as
// absent. Install it before starting threads that read the environment; instances do not nest.
class EnvironmentOverride {
public:
    explicit EnvironmentOverride(std::map<std::string, std::string> variables);
    ~EnvironmentOverride();
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);
};

} // namespace daziru::platform
