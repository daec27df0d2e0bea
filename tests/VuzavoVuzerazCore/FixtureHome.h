#pragma once

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Trash.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"
#include "VuzavoVuzeraz/Testing/TestAccess.h"
#include "tests/Support/TempDir.h"

#include <map>
#include <memory>
#include <string>

namespace vuzavo::test {

// A fixture home in a temporary folder, active (DAZIRU_HOME) while the object lives. Other
// variables can be given; the process environment is not touched.
class FixtureHome : public daziru::test::TempDir {
public:
    explicit FixtureHome(std::map<std::string, std::string> variables = {})
        : env_(withHome(std::move(variables), str())) {
        SandboxTestAccess::reset();
    }
    ~FixtureHome() { SandboxTestAccess::reset(); }

    daziru::platform::EnvironmentOverride& env() { return env_; }

private:
    static std::map<std::string, std::string> withHome(std::map<std::string, std::string> variables, std::string home) {
        variables.emplace("DAZIRU_HOME", std::move(home));
        return variables;
    }
    daziru::platform::EnvironmentOverride env_;
};

// Settings in memory while the object lives, the process-wide store the test found put back
// after: the user's own settings file is never read or written by a test.
struct KeepStandardDefaults {
    ~KeepStandardDefaults() { daziru::platform::setStandardDefaults(previous); }
    std::shared_ptr<daziru::platform::UserDefaults> previous =
        daziru::platform::setStandardDefaults(std::make_shared<daziru::platform::MemoryDefaults>());
};

// While it lives, a move into the Trash tries only the first `attempts` names ("name", "name.2",
// ...) before it gives up: a Trash without a free name takes a few files, not a hundred thousand.
struct TrashNameAttempts {
    explicit TrashNameAttempts(int attempts) { daziru::platform::setTrashNameAttemptsForTesting(attempts); }
    ~TrashNameAttempts() { daziru::platform::setTrashNameAttemptsForTesting(0); }
    TrashNameAttempts(const TrashNameAttempts&) = delete;
    TrashNameAttempts& operator=(const TrashNameAttempts&) = delete;
};

// Live mode with the given variables (and HOME pointing at a temporary folder).
class LiveHome : public daziru::test::TempDir {
public:
    explicit LiveHome(std::map<std::string, std::string> variables = {}) : env_(withHome(std::move(variables), str())) {
        SandboxTestAccess::reset();
    }
    ~LiveHome() { SandboxTestAccess::reset(); }

    daziru::platform::EnvironmentOverride& env() { return env_; }

private:
    static std::map<std::string, std::string> withHome(std::map<std::string, std::string> variables, std::string home) {
        variables.emplace("HOME", home);
        variables.emplace("XDG_CONFIG_HOME", home + "/.config");
        variables.emplace("XDG_DATA_HOME", home + "/.local/share");
        return variables;
    }
    daziru::platform::EnvironmentOverride env_;
};

} // namespace vuzavo::test
