#pragma once

#include <optional>
#include <string>
#include <vector>

namespace daziru::uninstall {

// The engine's tool runs: the tool's standard output, standard error discarded, no time-out
// (only tools that end by themselves are run).
struct ProcessRunner {
    struct Result {
        int status = 0;     // exit code, or the number of the signal that ended the tool
        std::string output; // standard output, invalid UTF-8 replaced
        bool operator==(const Result&) const = default;
    };

    // Runs the executable at the absolute path with the arguments (no shell, environment kept)
    // and waits for it. Nothing when it could not be started.
    static std::optional<Result> run(const std::string& path, const std::vector<std::string>& arguments);
};

} // namespace daziru::uninstall
