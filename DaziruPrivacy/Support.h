#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace daziru::privacy {

struct FolderStats {
    std::int64_t bytes = 0; // allocated bytes on disk
    int fileCount = 0;      // regular files (and other non-folders) counted
    bool operator==(const FolderStats&) const = default;
};

// The engine's few file system reads. None of them fails loudly: every failure folds into the
// result as described.
namespace FileUtilities {

// Allocated size and file count of a file or a folder tree. Links are never followed (a link
// counts 0); unreadable parts of a tree are skipped.
FolderStats stats(const std::string& path);
// The folder's direct children as full paths, without ".DS_Store", sorted by path byte by byte;
// empty when the folder cannot be listed.
std::vector<std::string> children(const std::string& folder);
// Whether the item's own attributes can be read (a dangling link exists).
bool exists(const std::string& path);
// Whether the path is a folder, links followed.
bool isDirectory(const std::string& path);
// Line feeds in the file, plus one for an unterminated last line; absent when it cannot be
// opened. Streamed in 64 KiB chunks.
std::optional<int> lineCount(const std::string& path);

} // namespace FileUtilities

// The whole contents of a file; absent when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);

struct CommandResult {
    std::int32_t status = 0;
    std::string output; // standard output, invalid UTF-8 replaced
    bool operator==(const CommandResult&) const = default;
};

// How the engine runs a system tool: the tool's absolute path and its arguments, never a shell.
// Absent when the tool gave no result: it could not be started, or (live runner) it was ended
// by a signal or did not finish in time.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    virtual std::optional<CommandResult> run(const std::string& tool,
                                             const std::vector<std::string>& arguments) const = 0;
};

// Runs the tool with standard error and input on the null device. A tool still running after
// 60 seconds is ended and the run gives no result.
class SystemCommandRunner : public CommandRunner {
public:
    std::optional<CommandResult> run(const std::string& tool, const std::vector<std::string>& arguments) const override;

    static constexpr double timeoutSeconds = 60;
};

} // namespace daziru::privacy
