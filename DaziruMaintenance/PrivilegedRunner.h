#pragma once

#include "DaziruMaintenance/CommandRunner.h"
#include "DaziruPlatform/Expected.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::maintenance {

// Which tool lines the closed administrator list maps to: the macOS tools (what the fixture
// home simulates), or the Linux tools run through pkexec.
enum class CommandTable { macOS, linux };

// One entry of the closed list of administrator commands. Each maps to exactly one fixed command
// line after its parameters have been validated; nothing else ever runs as root.
struct PrivilegedCommand {
    enum class Kind {
        flushDirectoryServiceCache,
        reloadMDNSResponder,
        purgeMemory,
        eraseSpotlightIndex, // volume
        thinLocalSnapshots,  // volume, bytes, urgency
        deleteLocalSnapshot, // date
        removeSystemFontCaches,
    };

    Kind kind = Kind::flushDirectoryServiceCache;
    std::string volume;
    std::int64_t bytes = 0;
    std::int64_t urgency = 0;
    std::string date;

    static PrivilegedCommand flushDirectoryServiceCache() { return {Kind::flushDirectoryServiceCache}; }
    static PrivilegedCommand reloadMDNSResponder() { return {Kind::reloadMDNSResponder}; }
    static PrivilegedCommand purgeMemory() { return {Kind::purgeMemory}; }
    static PrivilegedCommand eraseSpotlightIndex(std::string volume);
    static PrivilegedCommand thinLocalSnapshots(std::string volume, std::int64_t bytes, std::int64_t urgency);
    static PrivilegedCommand deleteLocalSnapshot(std::string date);
    static PrivilegedCommand removeSystemFontCaches() { return {Kind::removeSystemFontCaches}; }

    struct ValidationError {
        enum class Kind {
            invalidVolume,       // text: the whole rejected path
            invalidByteCount,    // number
            invalidUrgency,      // number
            invalidSnapshotDate, // text
            unavailableHere,     // the command has no line in the table asked for
        };
        Kind kind = Kind::invalidVolume;
        std::string text;
        std::int64_t number = 0;
        bool operator==(const ValidationError&) const = default;
    };

    // The command line for the table after the parameters were checked (no time-out):
    // - volume: "/" or "/Volumes/<name>" with a name that is not empty, "." or "..", is valid
    //   UTF-8 and holds no control or format character (Cc, Cf);
    // - bytes at least 1, urgency 1 to 4 (volume checked first);
    // - date exactly four ASCII digits, "-", two, "-", two, "-", six.
    // The Linux table has lines for flushDirectoryServiceCache (resolvectl flush-caches),
    // purgeMemory (sysctl -w vm.drop_caches=1) and removeSystemFontCaches (fc-cache -r -s)
    // only; the others give `unavailableHere` there.
    platform::Expected<ShellCommand, ValidationError> validatedCommand(CommandTable table = CommandTable::macOS) const;
    // Whether the table has a line for this kind of command at all.
    static bool hasCommand(Kind kind, CommandTable table);

    bool operator==(const PrivilegedCommand&) const = default;
};

struct PrivilegedBatchOutcome {
    enum class Kind {
        completed, // every command ran: one result per command, in batch order
        cancelled, // the user dismissed the password prompt
        failed,    // the administrator run did not take place, or its output did not match
        rejected,  // a command failed validation; nothing ran
    };
    Kind kind = Kind::completed;
    std::vector<CommandResult> results; // completed
    CommandResult toolResult;           // failed: the prompting tool's own result
    bool batchRan = false; // failed: the tool exited 0, so the commands ran as root, but the markers did not match
    PrivilegedCommand::ValidationError error; // rejected

    static PrivilegedBatchOutcome completed(std::vector<CommandResult> results);
    static PrivilegedBatchOutcome cancelled();
    static PrivilegedBatchOutcome failed(CommandResult toolResult, bool batchRan = false);
    static PrivilegedBatchOutcome rejected(PrivilegedCommand::ValidationError error);

    bool operator==(const PrivilegedBatchOutcome&) const = default;
};

// Runs all administrator commands of one engine run behind one password prompt.
class PrivilegedRunner {
public:
    virtual ~PrivilegedRunner() = default;
    virtual PrivilegedBatchOutcome runBatch(const std::vector<PrivilegedCommand>& commands) = 0;
};

// The batch script and its markers, shared by the live runners.
namespace PrivilegedBatch {
// One segment per command, joined with "; ", so every command runs whatever the one before
// did: "<shellLine> 2>&1; printf '\n__DAZIRU_STEP__<i>:%s\n' "$?"".
std::string shellScript(const std::vector<ShellCommand>& commands);
// The per-command results read back from the script's output, or nothing when the markers
// are missing, out of order, or fewer or more than `count`.
std::optional<std::vector<CommandResult>> parseBatchOutput(std::string_view output, std::size_t count);
// Validates every command against the table, in order; the first error, or the command lines.
platform::Expected<std::vector<ShellCommand>, PrivilegedCommand::ValidationError>
validateAll(const std::vector<PrivilegedCommand>& commands, CommandTable table);
} // namespace PrivilegedBatch

// The macOS form: the script as a "do shell script ... with administrator privileges" through
// /usr/bin/osascript. Where osascript is missing the batch is `failed`.
class AppleScriptPrivilegedRunner final : public PrivilegedRunner {
public:
    explicit AppleScriptPrivilegedRunner(CommandRunner& runner) : runner_(runner) {}
    PrivilegedBatchOutcome runBatch(const std::vector<PrivilegedCommand>& commands) override;

    static std::string shellScript(const std::vector<ShellCommand>& commands) {
        return PrivilegedBatch::shellScript(commands);
    }
    static ShellCommand osascriptCommand(const std::vector<ShellCommand>& commands);
    static std::optional<std::vector<CommandResult>> parseBatchOutput(std::string_view output, std::size_t count) {
        return PrivilegedBatch::parseBatchOutput(output, count);
    }

private:
    CommandRunner& runner_;
};

// The Linux form: the same validation, script and markers, run as the argument vector
// "/usr/bin/pkexec --disable-internal-agent /bin/sh -c <script>". polkit shows its own prompt;
// without an agent pkexec fails instead of asking on a terminal. Exit 126 (dismissed) is
// `cancelled`, any other non-zero status `failed`.
class PkexecPrivilegedRunner final : public PrivilegedRunner {
public:
    static constexpr std::string_view pkexecPath = "/usr/bin/pkexec";

    explicit PkexecPrivilegedRunner(CommandRunner& runner) : runner_(runner) {}
    PrivilegedBatchOutcome runBatch(const std::vector<PrivilegedCommand>& commands) override;

    static ShellCommand pkexecCommand(const std::vector<ShellCommand>& commands);

private:
    CommandRunner& runner_;
};

} // namespace daziru::maintenance
