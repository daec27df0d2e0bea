#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::drives {

struct DriveCommandResult {
    int status = 0;     // the tool's exit status; a non-zero one is returned, not thrown
    std::string output; // standard output, then standard error (see combinedOutput)
    bool operator==(const DriveCommandResult&) const = default;
};

// How long a listing or information query may take before the tool is terminated (and killed
// two seconds later). An erase runs without a limit: stopping it halfway leaves a broken disk.
inline constexpr double driveQueryTimeout = 30.0;

// Runs a system tool with an argument vector (never a shell) and returns its status and text.
// Throws DriveError::commandFailed only when the tool cannot be started or overran its limit.
class DriveCommandRunner {
public:
    virtual ~DriveCommandRunner() = default;
    virtual DriveCommandResult run(const std::string& tool, const std::vector<std::string>& arguments,
                                   std::optional<double> timeout) = 0;
};

// A runner that can also hand each piece of text to a callback as it arrives (from either
// stream, possibly from two threads). Callers ask for it with dynamic_cast.
class DriveStreamingCommandRunner : public DriveCommandRunner {
public:
    using DriveCommandRunner::run;
    virtual DriveCommandResult run(const std::string& tool, const std::vector<std::string>& arguments,
                                   std::optional<double> timeout,
                                   const std::function<void(const std::string&)>& onOutput) = 0;
};

// The live runner: posix_spawn through DaziruPlatform's process runner, standard input from the
// null device, both pipes drained while the tool runs, "LC_ALL" and "LANG" set to "C" in a copy
// of our environment. Keeps no state; any number of runs may go on at once.
class SystemDriveCommandRunner : public DriveStreamingCommandRunner {
public:
    using DriveStreamingCommandRunner::run;
    DriveCommandResult run(const std::string& tool, const std::vector<std::string>& arguments,
                           std::optional<double> timeout) override;
    DriveCommandResult run(const std::string& tool, const std::vector<std::string>& arguments,
                           std::optional<double> timeout,
                           const std::function<void(const std::string&)>& onOutput) override;
};

// What the caller sees of the two streams: standard output alone when standard error is empty,
// else standard output, a line feed unless it is empty or already ends with one, standard error.
std::string combinedOutput(std::string_view standardOutput, std::string_view standardError);

// UTF-8 decoding of a stream that arrives in pieces: a character split across two pieces is held
// back until it is whole, invalid bytes become U+FFFD.
class Utf8StreamDecoder {
public:
    std::string feed(std::string_view bytes);
    // Whatever is still held back, as replacement characters.
    std::string finish();

private:
    std::string pending_;
};

// The one line shown for a failed tool: the last line that mentions "error" (any case), else
// the last line, trimmed of spaces and tabs; "Unknown error" when there is no text.
std::string toolMessage(std::string_view output);

} // namespace daziru::drives
