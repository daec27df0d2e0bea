#pragma once

#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruUninstall/UninstallExecutor.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace daziru::uninstall::test {

// Records every tool run and answers as told; the Trash is a folder of the tree, reached by
// renaming the pinned item, so nothing outside the tree can be written.
class RecordingRunner final : public FileOperations {
public:
    explicit RecordingRunner(std::string trash) : trash_(std::move(trash)) { std::filesystem::create_directories(trash_); }
    std::vector<std::vector<std::string>> runs;
    std::vector<std::string> moved;                      // in the order they went
    std::map<std::string, TrashMoveError> refusals;      // by path: the Trash will not take it
    ToolRun answer{true, 0, 0, {}};
    std::function<void(const std::vector<std::string>&)> removes; // what a successful run takes away

    bool isApplicationRunning(const std::string&) override { return false; }
    TerminationOutcome terminateApplication(const std::string&, std::chrono::milliseconds) override {
        return TerminationOutcome::notRunning;
    }
    bool bootOut(const LaunchJob&) override { return true; }
    bool itemExists(const std::string& path) override { return std::filesystem::exists(std::filesystem::symlink_status(path)); }
    bool requiresAuthorization(const std::string&) override { return false; }
    daziru::platform::Expected<std::optional<std::string>, daziru::uninstall::TrashMoveError>
    moveToTrash(const daziru::platform::PinnedItem& item) override {
        if (auto refused = refusals.find(item.path); refused != refusals.end()) {
            return daziru::platform::unexpected(refused->second);
        }
        moved.push_back(item.path);
        // As the Trash does, a name already taken gets a number.
        std::string target = trash_ + "/" + std::filesystem::path(item.path).filename().string();
        for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(target)); ++n) {
            target = trash_ + "/" + std::filesystem::path(item.path).filename().string() + "." + std::to_string(n);
        }
        if (::renameat(item.parent.get(), item.name.c_str(), AT_FDCWD, target.c_str()) != 0) {
            return daziru::platform::unexpected(std::error_code(errno, std::generic_category()));
        }
        return std::optional<std::string>(target);
    }
    ToolRun runTool(const std::vector<std::string>& arguments) override {
        runs.push_back(arguments);
        if (answer.started && answer.exitCode == 0 && removes) removes(arguments);
        return answer;
    }

private:
    std::string trash_;
};

} // namespace daziru::uninstall::test
