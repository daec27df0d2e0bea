#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace daziru::maintenance {

// One launchd job as "launchctl print <service>" describes it (its own top-level properties).
struct LaunchctlServiceInfo {
    std::optional<std::string> state; // "running", "not running", ...
    std::optional<std::int32_t> pid;
    std::optional<std::string> program;
    std::optional<std::string> lastExitCode; // as printed, not read as a number
    bool operator==(const LaunchctlServiceInfo&) const = default;
};

namespace LaunchctlParser {
// Lines that begin with exactly one tab and hold " = ": keys "state", "pid", "program",
// "last exit code"; a later line replaces an earlier one.
LaunchctlServiceInfo parseService(std::string_view text);
// "launchctl print-disabled": every "<label>" => <word>; true for the words disabled and true
// (any case). A later entry for a label replaces an earlier one.
std::map<std::string, bool> parseDisabled(std::string_view text);
} // namespace LaunchctlParser

} // namespace daziru::maintenance
