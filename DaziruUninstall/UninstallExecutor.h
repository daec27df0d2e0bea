#pragma once

#include "DaziruPlatform/Expected.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruUninstall/SearchRoots.h"
#include "DaziruUninstall/UninstallPlan.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace daziru::uninstall {

// Every effect a removal run has on the system. The live form is SystemFileOperations; the
// Applications screens bring a fixture form that works inside the fixture home. Paths handed in
// are absolute and already checked by the executor.
class FileOperations {
public:
    virtual ~FileOperations() = default;

    virtual bool isApplicationRunning(const std::string& bundleIdentifier) = 0;
    virtual TerminationOutcome terminateApplication(const std::string& bundleIdentifier,
                                                    std::chrono::milliseconds timeout) = 0;
    // Whether the job is no longer loaded afterwards.
    virtual bool bootOut(const LaunchJob& job) = 0;
    virtual bool itemExists(const std::string& path) = 0;
    virtual bool requiresAuthorization(const std::string& path) = 0;
    // Moves the item out of its open parent folder. The item's new path in the Trash (nothing
    // when the system does not tell), or the system error of the failed move.
    virtual platform::Expected<std::optional<std::string>, std::error_code>
    moveToTrash(const platform::PinnedItem& item) = 0;
};

// The live operations on this machine. Running applications cannot be looked up or asked to quit
// here, so none is ever running; launch jobs are unloaded with the launchd control tool, which
// counts as done when the tool does not exist, and as not done when it exists but its check gives
// no answer; items go to the freedesktop.org Trash.
class SystemFileOperations final : public FileOperations {
public:
    struct Tools {
        std::string launchctl = "/bin/launchctl";
        // The tool is waited for without limit unless this is set (seconds).
        std::optional<double> timeout;
    };

    SystemFileOperations() = default;
    explicit SystemFileOperations(Tools tools) : tools_(std::move(tools)) {}

    bool isApplicationRunning(const std::string& bundleIdentifier) override;
    TerminationOutcome terminateApplication(const std::string& bundleIdentifier,
                                            std::chrono::milliseconds timeout) override;
    bool bootOut(const LaunchJob& job) override;
    // A dangling symbolic link exists; so does an item this user may not even look at (only
    // "no such item" counts as gone, so a locked folder is never reported as removed).
    bool itemExists(const std::string& path) override;
    bool requiresAuthorization(const std::string& path) override;
    platform::Expected<std::optional<std::string>, std::error_code>
    moveToTrash(const platform::PinnedItem& item) override;

private:
    Tools tools_;
};

// Carries out one plan: refuses protected applications, quits a running one, unloads the
// user's launch jobs, moves every item to the Trash and answers with one result per item. It
// never deletes, never asks for administrator rights and never throws.
//
// Every item must resolve (links above it resolved, the item itself not followed, as it is
// trashed as itself) strictly inside the places the search roots allow: leftovers below the
// user's or the local Library or a per-user cache or temporary folder (package payloads also
// in an application folder or the install volume's usr/local), the bundle below an
// application folder. Nothing inside a system root and none of the searched folders
// themselves is ever touched; such an item is skipped with `outsideAllowedPlaces`. The place
// an item lies in is kept open and the item reached from it without following links; an item
// that is no longer what the search saw fails instead of being moved.
class UninstallExecutor {
public:
    UninstallExecutor(std::shared_ptr<FileOperations> operations, std::chrono::milliseconds terminationTimeout,
                      SearchRoots roots);

    // One item after another, in plan order, then the bundle.
    UninstallReport execute(const UninstallPlan& plan) const;

    const std::chrono::milliseconds& terminationTimeout() const { return terminationTimeout_; }

private:
    std::shared_ptr<FileOperations> operations_;
    std::chrono::milliseconds terminationTimeout_;
    SearchRoots roots_;
};

} // namespace daziru::uninstall
