#include "DaziruPlatform/Environment.h"

#include "DaziruPlatform/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace daziru::platform {

namespace {

struct OverrideState {
    std::mutex mutex;
    // Kept apart from the table's contents, because an active override with no variables must
    // still hide the real environment.
    bool active = false;
    // The transparent comparator lets find take a string_view without building a string.
    std::map<std::string, std::string, std::less<>> variables;
};

OverrideState& overrides() {
    // Allocated once and not destroyed, so code that runs during program exit can still use it.
    static auto* state = new OverrideState;
    return *state;
}

struct HomeOverride {
    std::mutex mutex;
    std::optional<std::string> home;
};

HomeOverride& homeOverride() {
    static auto* state = new HomeOverride;
    return *state;
}

constexpr std::array<std::string_view, 4> homeBaseVariables = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                                               "XDG_STATE_HOME"};

// 366 days of 86,400 seconds make 31,622,400, and that value itself is still accepted.
constexpr double maximumSeconds = 366.0 * 24 * 3600;

} // namespace

std::optional<std::string> envValue(std::string_view name) {
    if (name == "HOME" || name.starts_with("XDG_")) {
        HomeOverride& standIn = homeOverride();
        std::lock_guard lock(standIn.mutex);
        if (standIn.home) {
            if (name == "HOME") return standIn.home;
            for (auto variable : homeBaseVariables) {
                if (name == variable) return std::nullopt;
            }
        }
    }
    return processEnvValue(name);
}

std::optional<std::string> processEnvValue(std::string_view name) {
    OverrideState& state = overrides();
    {
        std::lock_guard lock(state.mutex);
        if (state.active) {
            auto it = state.variables.find(name);
            // No fallback to the real environment: a name missing from an active table is absent.
            if (it == state.variables.end()) return std::nullopt;
            return it->second;
        }
    }
    // getenv needs a terminated string, which a string_view does not promise. The result is copied
    // because a later change to the environment may invalidate the pointer.
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

bool setProcessEnvIfUnset(const std::string& name, const std::string& value) {
    OverrideState& state = overrides();
    {
        std::lock_guard lock(state.mutex);
        if (state.active) return state.variables.emplace(name, value).second;
    }
    // A variable that is set but empty counts as set and is left alone.
    if (std::getenv(name.c_str()) != nullptr) return false;
    return ::setenv(name.c_str(), value.c_str(), 0) == 0;
}

std::map<std::string, std::string> envStartingWith(std::string_view prefix) {
    std::map<std::string, std::string> found;
    OverrideState& state = overrides();
    {
        std::lock_guard lock(state.mutex);
        if (state.active) {
            for (const auto& [name, value] : state.variables) {
                if (name.starts_with(prefix)) found.emplace(name, value);
            }
            return found;
        }
    }
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text = *entry;
        // Splits at the first equals sign, so "A=b=c" is the variable A with the value "b=c".
        // Testing the prefix against the name alone keeps it from matching into the value.
        const auto equals = text.find('=');
        if (equals == std::string_view::npos || !text.substr(0, equals).starts_with(prefix)) continue;
        found.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return found;
}

void setHomeOverride(std::optional<std::string> home) {
    HomeOverride& state = homeOverride();
    std::lock_guard lock(state.mutex);
    state.home = std::move(home);
}

std::optional<std::string> envNonEmpty(std::string_view name) {
    auto value = envValue(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

namespace {

std::string homeFolder(std::optional<std::string> value) {
    std::string home;
    // An empty or relative value is treated like a missing one and leads to the password database.
    if (value && !value->empty() && value->front() == '/') {
        home = *value;
    } else {
        struct passwd entry {};
        struct passwd* found = nullptr;
        std::array<char, 4096> buffer{};
        // getpwuid_r returns 0 with a null result when the user has no entry, hence both checks.
        // The folder's text lives in buffer, so it is copied before this block ends.
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
            found->pw_dir[0] == '/') {
            home = found->pw_dir;
        }
    }
    home = withoutTrailingSlashes(home);
    return home.empty() ? "/" : home;
}

} // namespace

std::string userHomeFolder() { return homeFolder(envValue("HOME")); }
std::string processHomeFolder() { return homeFolder(processEnvValue("HOME")); }

std::optional<double> parseSeconds(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so "5s" is rejected although it begins with a number.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // from_chars also accepts "inf" and "nan", so a successful parse does not yet mean a usable
    // number.
    if (!std::isfinite(value) || value < 0 || value > maximumSeconds) return std::nullopt;
    return value;
}

std::optional<double> envSeconds(std::string_view name) {
    auto value = envValue(name);
    if (!value) return std::nullopt;
    return parseSeconds(*value);
}

EnvironmentOverride::EnvironmentOverride(std::map<std::string, std::string> variables) {
    OverrideState& state = overrides();
    std::lock_guard lock(state.mutex);
    state.active = true;
    state.variables.clear();
    for (auto& [name, value] : variables) state.variables.emplace(name, value);
}

EnvironmentOverride::~EnvironmentOverride() {
    OverrideState& state = overrides();
    std::lock_guard lock(state.mutex);
    // Switches the override off for the whole process and empties the table, whichever instance
    // filled it; this is why two must not overlap.
    state.active = false;
    state.variables.clear();
}

void EnvironmentOverride::set(const std::string& name, const std::string& value) {
    OverrideState& state = overrides();
    std::lock_guard lock(state.mutex);
    // Replaces an existing value, unlike setProcessEnvIfUnset, which writes to the same table.
    state.variables.insert_or_assign(name, value);
}

void EnvironmentOverride::unset(const std::string& name) {
    OverrideState& state = overrides();
    std::lock_guard lock(state.mutex);
    state.variables.erase(name);
}

} // namespace daziru::platform
