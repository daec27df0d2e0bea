/*
 * Runs one tool as a child process and returns its outcome as a value, and renders commands as
 * shell text. Execution and text are separate paths: runBlocking() passes the argument vector on
 * unquoted, while shellLine() quotes each word. The hashes at the end let commands and results
 * serve as keys in unordered containers.
 */
#include "DaziruMaintenance/CommandRunner.h"

#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/ProcessRunner.h"
#include "DaziruPlatform/UnicodeText.h"

#include <functional>

namespace daziru::maintenance {

namespace {

// The running seed is shifted into each step, so order counts: the arguments "a", "b" and "b", "a"
// do not simply cancel to the same hash as they would with a bare exclusive or.
void mix(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

} // namespace

std::string ShellQuoting::quote(std::string_view text) {
    // The empty text must not pass unchanged: it would vanish from the shell line and shift the
    // words after it. It falls through and becomes ''.
    if (!text.empty() && text.find_first_not_of(safe) == std::string_view::npos) return std::string(text);
    std::string quoted = "'";
    for (char c : text) {
        // A POSIX single-quoted word cannot hold a single quote, so the word is closed, an escaped
        // quote added and the word reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string ShellCommand::shellLine() const {
    std::string line = ShellQuoting::quote(executable);
    for (const auto& argument : arguments) {
        line += ' ';
        line += ShellQuoting::quote(argument);
    }
    return line;
}

CommandResult ProcessCommandRunner::runBlocking(const ShellCommand& command) {
    std::vector<std::string> argv;
    argv.reserve(command.arguments.size() + 1);
    argv.push_back(command.executable);
    argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());

    platform::ProcessOptions options;
    // A negative time-out is raised to 0. Without a time-out the option keeps its default.
    if (command.timeout) options.timeout = command.timeout->count() < 0 ? 0.0 : command.timeout->count();
    options.killAfterTerminate = true;
    options.killDelay = 2.0;

    auto run = platform::runProcess(argv, options);
    CommandResult result;
    // A tool that never started has no exit status or output to read, so this case returns before
    // those are touched.
    if (!run.started) {
        result.status = -1;
        result.standardError =
            "The tool " + command.executable + " could not be started: " + platform::errnoText(run.startError);
        return result;
    }
    result.status = run.status();
    result.standardOutput = platform::sanitizedUtf8(run.output);
    result.standardError = platform::sanitizedUtf8(run.error);
    result.timedOut = run.timedOut;
    return result;
}

} // namespace daziru::maintenance

// Covers the same three fields that equality compares, so equal commands hash alike. A field added
// to ShellCommand may be left out here, but nothing that equality ignores may be mixed in.
std::size_t std::hash<daziru::maintenance::ShellCommand>::operator()(
    const daziru::maintenance::ShellCommand& command) const noexcept {
    std::size_t seed = std::hash<std::string>{}(command.executable);
    for (const auto& argument : command.arguments) daziru::maintenance::mix(seed, std::hash<std::string>{}(argument));
    // A missing time-out mixes in a fixed value, so its absence takes part in the hash as a set
    // time-out does.
    daziru::maintenance::mix(seed, command.timeout ? std::hash<double>{}(command.timeout->count()) : 0x5a5a);
    return seed;
}

std::size_t std::hash<daziru::maintenance::CommandResult>::operator()(
    const daziru::maintenance::CommandResult& result) const noexcept {
    std::size_t seed = std::hash<std::int32_t>{}(result.status);
    daziru::maintenance::mix(seed, std::hash<std::string>{}(result.standardOutput));
    daziru::maintenance::mix(seed, std::hash<std::string>{}(result.standardError));
    daziru::maintenance::mix(seed, result.timedOut ? 1 : 0);
    return seed;
}
