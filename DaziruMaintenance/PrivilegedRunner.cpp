/*
 * Turns a list of administrator commands into one shell script, has a single prompting tool run
 * it, and splits the tool's output back into one result per command. Both runners take the same
 * path: an empty list completes at once, every command is validated before the tool starts, the
 * script puts a numbered marker after each command, and the tool's exit decides whether its output
 * is parsed. The runners differ in the command table, the tool wrapped around the script and the
 * sign by which a dismissed prompt is recognised.
 */
#include "DaziruMaintenance/PrivilegedRunner.h"

#include "DaziruMaintenance/ToolText.h"
#include "DaziruPlatform/UnicodeText.h"

#include <string>

namespace daziru::maintenance {

namespace {

using ValidationError = PrivilegedCommand::ValidationError;

// Written by shellScript and searched for by parseBatchOutput, so both must use this one constant.
// It must hold no colon, because the first colon of a marker line is taken as the end of the step
// index.
constexpr std::string_view markerPrefix = "__DAZIRU_STEP__";

// Unicode general categories Cc and Cf: the control and format characters (direction
// overrides, zero-width characters, the byte order mark, tag characters).
bool isControlOrFormat(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    struct Range {
        char32_t first, last;
    };
    // Both ends of a range belong to it; a single character is a range with equal ends.
    static constexpr Range format[] = {
        {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
        {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
        {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
        {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
        {0xE0020, 0xE007F},
    };
    for (const auto& range : format)
        if (c >= range.first && c <= range.last) return true;
    return false;
}

bool validVolume(std::string_view volume) {
    if (volume == "/") return true;
    // Exactly "", "Volumes", name when split at every "/".
    constexpr std::string_view lead = "/Volumes/";
    if (!tooltext::startsWith(volume, lead)) return false;
    auto name = volume.substr(lead.size());
    // A name of ".." would lead back out of /Volumes, and a further slash would name something
    // deeper, so even "/Volumes/Data/" with its trailing slash is refused.
    if (name.empty() || name == "." || name == ".." || tooltext::contains(name, "/")) return false;
    if (platform::sanitizedUtf8(volume) != volume) return false; // invalid UTF-8
    for (char32_t c : platform::decodeUtf8(volume))
        if (isControlOrFormat(c)) return false;
    return true;
}

bool validSnapshotDate(std::string_view date) {
    // A 'd' stands for one ASCII digit and every other position must be a dash.
    // "2024-01-15-123456" has the required 17 characters and passes; only the shape is checked,
    // not whether month or hour is in range.
    constexpr std::string_view shape = "dddd-dd-dd-dddddd";
    if (date.size() != shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !tooltext::isDigit(date[i]) : date[i] != '-') return false;
    return true;
}

ShellCommand line(std::string executable, std::vector<std::string> arguments = {}) {
    return ShellCommand{std::move(executable), std::move(arguments), std::nullopt};
}

platform::Unexpected<ValidationError> failure(ValidationError::Kind kind, std::string text, std::int64_t number = 0) {
    return platform::unexpected(ValidationError{kind, std::move(text), number});
}

} // namespace

PrivilegedCommand PrivilegedCommand::eraseSpotlightIndex(std::string volume) {
    PrivilegedCommand command{Kind::eraseSpotlightIndex};
    command.volume = std::move(volume);
    return command;
}

PrivilegedCommand PrivilegedCommand::thinLocalSnapshots(std::string volume, std::int64_t bytes, std::int64_t urgency) {
    PrivilegedCommand command{Kind::thinLocalSnapshots};
    command.volume = std::move(volume);
    command.bytes = bytes;
    command.urgency = urgency;
    return command;
}

PrivilegedCommand PrivilegedCommand::deleteLocalSnapshot(std::string date) {
    PrivilegedCommand command{Kind::deleteLocalSnapshot};
    command.date = std::move(date);
    return command;
}

bool PrivilegedCommand::hasCommand(Kind kind, CommandTable table) {
    if (table == CommandTable::macOS) return true;
    return kind == Kind::flushDirectoryServiceCache || kind == Kind::purgeMemory ||
           kind == Kind::removeSystemFontCaches;
}

platform::Expected<ShellCommand, PrivilegedCommand::ValidationError>
PrivilegedCommand::validatedCommand(CommandTable table) const {
    // Parameters are checked before the table is consulted, so a bad volume gives invalidVolume on
    // Linux too, although that table has no line for the command.
    switch (kind) {
    case Kind::eraseSpotlightIndex:
        if (!validVolume(volume)) return failure(ValidationError::Kind::invalidVolume, volume);
        break;
    case Kind::thinLocalSnapshots:
        if (!validVolume(volume)) return failure(ValidationError::Kind::invalidVolume, volume);
        if (bytes < 1) return failure(ValidationError::Kind::invalidByteCount, {}, bytes);
        if (urgency < 1 || urgency > 4) return failure(ValidationError::Kind::invalidUrgency, {}, urgency);
        break;
    case Kind::deleteLocalSnapshot:
        if (!validSnapshotDate(date)) return failure(ValidationError::Kind::invalidSnapshotDate, date);
        break;
    default:
        break;
    }
    // Past this point the kind is known to have a line in the table, which the Linux switch below
    // relies on.
    if (!hasCommand(kind, table)) return failure(ValidationError::Kind::unavailableHere, {});

    if (table == CommandTable::linux) {
        switch (kind) {
        case Kind::flushDirectoryServiceCache:
            return line("/usr/bin/resolvectl", {"flush-caches"});
        case Kind::purgeMemory:
            return line("/usr/sbin/sysctl", {"-w", "vm.drop_caches=1"});
        // Only removeSystemFontCaches can get here, since hasCommand let just three kinds through.
        // A kind added to the Linux list there needs its own case here, or it would run fc-cache.
        default:
            return line("/usr/bin/fc-cache", {"-r", "-s"});
        }
    }
    switch (kind) {
    case Kind::flushDirectoryServiceCache:
        return line("/usr/bin/dscacheutil", {"-flushcache"});
    case Kind::reloadMDNSResponder:
        return line("/usr/bin/killall", {"-HUP", "mDNSResponder"});
    case Kind::purgeMemory:
        return line("/usr/sbin/purge");
    case Kind::eraseSpotlightIndex:
        return line("/usr/bin/mdutil", {"-E", volume});
    case Kind::thinLocalSnapshots:
        return line("/usr/bin/tmutil", {"thinlocalsnapshots", volume, std::to_string(bytes), std::to_string(urgency)});
    case Kind::deleteLocalSnapshot:
        return line("/usr/bin/tmutil", {"deletelocalsnapshots", date});
    case Kind::removeSystemFontCaches:
        return line("/usr/bin/atsutil", {"databases", "-remove"});
    }
    // Every enumerator returns above, so this is reached only when kind holds a value outside the
    // enumeration.
    return failure(ValidationError::Kind::unavailableHere, {});
}

PrivilegedBatchOutcome PrivilegedBatchOutcome::completed(std::vector<CommandResult> results) {
    PrivilegedBatchOutcome outcome;
    outcome.kind = Kind::completed;
    outcome.results = std::move(results);
    return outcome;
}

PrivilegedBatchOutcome PrivilegedBatchOutcome::cancelled() {
    PrivilegedBatchOutcome outcome;
    outcome.kind = Kind::cancelled;
    return outcome;
}

PrivilegedBatchOutcome PrivilegedBatchOutcome::failed(CommandResult toolResult, bool batchRan) {
    PrivilegedBatchOutcome outcome;
    outcome.kind = Kind::failed;
    outcome.toolResult = std::move(toolResult);
    outcome.batchRan = batchRan;
    return outcome;
}

PrivilegedBatchOutcome PrivilegedBatchOutcome::rejected(PrivilegedCommand::ValidationError error) {
    PrivilegedBatchOutcome outcome;
    outcome.kind = Kind::rejected;
    outcome.error = std::move(error);
    return outcome;
}

std::string PrivilegedBatch::shellScript(const std::vector<ShellCommand>& commands) {
    std::string script;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (i > 0) script += "; ";
        script += commands[i].shellLine();
        // Error output is merged into standard output because only that stream is parsed. The
        // newline before the marker puts it on a line of its own even when the command's output
        // lacks a final one: "abc" from command 0 with exit 0 becomes "abc", then
        // "__DAZIRU_STEP__0:0". The printf must follow directly, as "$?" holds the status of the
        // last command run.
        script += " 2>&1; printf '\\n";
        script += markerPrefix;
        script += std::to_string(i);
        script += ":%s\\n' \"$?\"";
    }
    return script;
}

std::optional<std::vector<CommandResult>> PrivilegedBatch::parseBatchOutput(std::string_view output,
                                                                            std::size_t count) {
    // Lines gather in collected until the next expected marker, which closes them off as that
    // command's output. The views point into output, which has to outlive the loop; the results
    // hold their own copies.
    std::vector<std::string_view> collected;
    std::vector<CommandResult> results;
    auto consider = [&](std::string_view line) {
        if (!tooltext::startsWith(line, markerPrefix)) return false;
        auto colon = line.find(':');
        if (colon == std::string_view::npos) return false;
        auto index = tooltext::parseInt64(line.substr(markerPrefix.size(), colon - markerPrefix.size()));
        // The index must equal the number of results so far, so markers count only in the order 0,
        // 1, 2. A line that merely resembles a marker, or carries another index, is kept as
        // ordinary output.
        if (!index || *index < 0 || static_cast<std::uint64_t>(*index) != results.size()) return false;
        auto status = tooltext::parseInt32(line.substr(colon + 1));
        if (!status) return false;
        // Drops the empty line made by the newline that printf writes before the marker. Output
        // "done" with or without its own final newline therefore gives "done", and a silent
        // command gives an empty text.
        if (!collected.empty() && collected.back().empty()) collected.pop_back();
        CommandResult result;
        result.status = *status;
        for (std::size_t i = 0; i < collected.size(); ++i) {
            if (i > 0) result.standardOutput += '\n';
            result.standardOutput += collected[i];
        }
        results.push_back(std::move(result));
        collected.clear();
        return true;
    };
    std::size_t start = 0;
    while (true) {
        auto end = output.find('\n', start);
        auto line = output.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!consider(line)) collected.push_back(line);
        // The piece after the last newline is handled before leaving, so a final marker without a
        // line end still counts. Text after the last marker is closed off by nothing and is
        // dropped.
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (results.size() != count) return std::nullopt;
    return results;
}

platform::Expected<std::vector<ShellCommand>, PrivilegedCommand::ValidationError>
PrivilegedBatch::validateAll(const std::vector<PrivilegedCommand>& commands, CommandTable table) {
    std::vector<ShellCommand> lines;
    lines.reserve(commands.size());
    // The order is kept, so line i, marker i and result i all belong to command i. One error
    // discards the whole list, and the callers then start no tool at all.
    for (const auto& command : commands) {
        auto validated = command.validatedCommand(table);
        if (!validated) return platform::unexpected(validated.error());
        lines.push_back(std::move(validated.value()));
    }
    return lines;
}

namespace {

// What the prompting tool's run means for the batch, once it ran.
PrivilegedBatchOutcome interpret(const CommandResult& tool, std::size_t count, bool dismissed) {
    // The sign of a dismissal counts only when the tool itself failed; after a clean exit the
    // output is parsed even if the sign is present.
    if (tool.status != 0 || tool.timedOut) {
        if (dismissed) return PrivilegedBatchOutcome::cancelled();
        return PrivilegedBatchOutcome::failed(tool);
    }
    auto results = PrivilegedBatch::parseBatchOutput(tool.standardOutput, count);
    if (!results) return PrivilegedBatchOutcome::failed(tool, true);
    return PrivilegedBatchOutcome::completed(std::move(*results));
}

} // namespace

ShellCommand AppleScriptPrivilegedRunner::osascriptCommand(const std::vector<ShellCommand>& commands) {
    std::string escaped;
    // The script becomes an AppleScript string literal, so backslashes and double quotes need
    // escaping. The two characters \n in the printf format turn into \\n in the source and reach
    // the shell as \n again.
    for (char c : shellScript(commands)) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '"')
            escaped += "\\\"";
        else
            escaped += c;
    }
    // By default "do shell script" turns line feeds into carriage returns. The parser splits at
    // line feeds, so without the last clause it would find no markers.
    std::string source =
        "do shell script \"" + escaped + "\" with administrator privileges without altering line endings";
    return ShellCommand{"/usr/bin/osascript", {"-e", std::move(source)}, std::nullopt};
}

PrivilegedBatchOutcome AppleScriptPrivilegedRunner::runBatch(const std::vector<PrivilegedCommand>& commands) {
    // Nothing to run means no password prompt.
    if (commands.empty()) return PrivilegedBatchOutcome::completed({});
    auto lines = PrivilegedBatch::validateAll(commands, CommandTable::macOS);
    if (!lines) return PrivilegedBatchOutcome::rejected(lines.error());
    auto tool = runner_.run(osascriptCommand(*lines));
    // AppleScript reports a user's cancel as error -128, which osascript writes to standard error;
    // its exit status alone does not tell a cancel from other errors.
    return interpret(tool, commands.size(), tooltext::contains(tool.standardError, "-128"));
}

ShellCommand PkexecPrivilegedRunner::pkexecCommand(const std::vector<ShellCommand>& commands) {
    // The script travels as one element of the argument vector, so it needs no second layer of
    // escaping as the AppleScript form does.
    return ShellCommand{std::string(pkexecPath),
                        {"--disable-internal-agent", "/bin/sh", "-c", PrivilegedBatch::shellScript(commands)},
                        std::nullopt};
}

PrivilegedBatchOutcome PkexecPrivilegedRunner::runBatch(const std::vector<PrivilegedCommand>& commands) {
    if (commands.empty()) return PrivilegedBatchOutcome::completed({});
    auto lines = PrivilegedBatch::validateAll(commands, CommandTable::linux);
    if (!lines) return PrivilegedBatchOutcome::rejected(lines.error());
    auto tool = runner_.run(pkexecCommand(*lines));
    // A run that timed out counts as failed even if its status happens to be 126.
    return interpret(tool, commands.size(), tool.status == 126 && !tool.timedOut);
}

} // namespace daziru::maintenance
