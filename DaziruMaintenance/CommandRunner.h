#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::maintenance {

// One tool invocation: an absolute executable path and an argument vector, never a shell line.
struct ShellCommand {
    std::string executable;
    std::vector<std::string> arguments;
    // Absent: the runner waits as long as the tool runs.
    std::optional<std::chrono::duration<double>> timeout;

    // The command as one POSIX shell line, every word through ShellQuoting::quote; used for
    // display, logging and inside the administrator batch script.
    std::string shellLine() const;

    bool operator==(const ShellCommand&) const = default;
};

struct CommandResult {
    std::int32_t status = 0; // exit status, the signal number for a tool ended by one, -1 when it never started
    std::string standardOutput;
    std::string standardError;
    bool timedOut = false;

    bool succeeded() const { return status == 0 && !timedOut; }
    bool operator==(const CommandResult&) const = default;
};

namespace ShellQuoting {
// The characters that stand in a shell word without quotes.
inline constexpr std::string_view safe = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./,:=+@%";
// The text unchanged when it is not empty and made only of `safe` characters; otherwise the
// text in single quotes, each single quote inside written as '\''. Bytes outside ASCII
// (invalid UTF-8 included) always end up quoted and pass through verbatim.
std::string quote(std::string_view text);
} // namespace ShellQuoting

// Runs one tool. Never throws: every failure is a value in the result.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    virtual CommandResult run(const ShellCommand& command) = 0;
};

// The live runner: the tool as a child process without a shell, standard input from the null
// device, both output streams drained and decoded as UTF-8 with U+FFFD for invalid bytes. A tool
// that cannot start gives status -1 and the reason in standard error; a time-out sends SIGTERM
// and SIGKILL 2 seconds later and sets `timedOut`. Blocks the calling thread; safe from any thread.
class ProcessCommandRunner final : public CommandRunner {
public:
    CommandResult run(const ShellCommand& command) override { return runBlocking(command); }
    static CommandResult runBlocking(const ShellCommand& command);
};

} // namespace daziru::maintenance

template <>
struct std::hash<daziru::maintenance::ShellCommand> {
    std::size_t operator()(const daziru::maintenance::ShellCommand& command) const noexcept;
};
template <>
struct std::hash<daziru::maintenance::CommandResult> {
    std::size_t operator()(const daziru::maintenance::CommandResult& result) const noexcept;
};
