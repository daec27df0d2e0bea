#pragma once

#include "DaziruPlatform/Expected.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruUninstall/SearchRoots.h"
#include "DaziruUninstall/UninstallPlan.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace daziru::platform {
struct TrashError;
}

namespace daziru::uninstall {

// Why an item could not be moved to the Trash: the system error that stands for it, the Trash's
// own words when it gave any, and whether only the Trash's names ran out (emptying it makes room).
struct TrashMoveError {
    std::error_code code;
    std::string reason;
    bool noFreeName = false;

    TrashMoveError(std::error_code code, std::string reason = {}, bool noFreeName = false)
        : code(code), reason(std::move(reason)), noFreeName(noFreeName) {}
    // The freedesktop.org Trash's failure: the system error its words quote (else the errno that
    // stands for its kind), and its words.
    static TrashMoveError of(const platform::TrashError& error);
};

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
    // when the system does not tell), or why the move failed.
    virtual platform::Expected<std::optional<std::string>, TrashMoveError>
    moveToTrash(const platform::PinnedItem& item) = 0;

    // Whether the application runs, and asking it to quit. By default by its bundle
    // identifier; Linux operations look at its processes.
    virtual bool isRunning(const InstalledApp& app) {
        return app.bundleIdentifier && isApplicationRunning(*app.bundleIdentifier);
    }
    virtual TerminationOutcome terminate(const InstalledApp& app, std::chrono::milliseconds timeout) {
        return app.bundleIdentifier ? terminateApplication(*app.bundleIdentifier, timeout)
                                    : TerminationOutcome::notRunning;
    }

    // One run of a removal tool: the argument vector, the tool's absolute path first.
    struct ToolRun {
        bool started = false;
        int startError = 0;          // errno of a failed start; ENOENT: the tool is missing
        std::optional<int> exitCode; // absent when a signal ended it
        std::string output;          // standard output and error
    };
    virtual ToolRun runTool(const std::vector<std::string>& arguments) = 0;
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
        std::string procRoot = "/proc"; // where running programs are looked for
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
    platform::Expected<std::optional<std::string>, TrashMoveError>
    moveToTrash(const platform::PinnedItem& item) override;
    // The processes /proc shows for the application; quitting sends them SIGTERM and waits,
    // never more (a program that ignores it is reported as refusing).
    bool isRunning(const InstalledApp& app) override;
    TerminationOutcome terminate(const InstalledApp& app, std::chrono::milliseconds timeout) override;
    // Waits for the tool without limit: an administrator prompt waits for the person.
    ToolRun runTool(const std::vector<std::string>& arguments) override;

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

    // The packages of every plan of this run: the first plan that removes a package removes
    // them all in one administrator run (one prompt), the others take its outcome.
    void setPackageBatch(std::vector<std::string> packages) { packageBatch_ = std::move(packages); }

    // The application itself first, then what belongs to it, one item after another: a bundle
    // or a home-only application (AppImage, home entry) goes to the Trash, then its desktop
    // entries and icons; one its tool removes (Flatpak, snap, the package manager) goes through
    // that tool. Only once the application is gone are its entries, icons and leftovers taken:
    // while it stays (it could not be moved, the tool failed or was dismissed) all of them stay
    // with it, skipped with `appNotRemoved`. Reset and orphan clean-up take their leftovers in
    // plan order.
    UninstallReport execute(const UninstallPlan& plan) const;

    // Sandboxed and packaged applications (Flatpak, snap, the package manager) are removed by
    // their own tools, for good; the others go to the Trash.
    static bool removedByTool(const InstalledApp& app);

    // The command line that removes the application with its tool, or the package batch;
    // nothing for an application without a tool or a name that is not safe to hand over.
    static std::optional<std::vector<std::string>> removalCommand(const InstalledApp& app, const LinuxTools& tools);
    static std::optional<std::vector<std::string>> packageCommand(const std::vector<std::string>& packages,
                                                                  const LinuxTools& tools);

    // Whether the tool's application is still installed: its Flatpak deploy or snap revision is
    // still there, or dpkg still calls its package installed.
    static bool isStillInstalled(const InstalledApp& app, const LinuxPlaces* places);

    const std::chrono::milliseconds& terminationTimeout() const { return terminationTimeout_; }

private:
    std::shared_ptr<FileOperations> operations_;
    ItemOutcome removeWithTool(const InstalledApp& app) const;

    std::chrono::milliseconds terminationTimeout_;
    SearchRoots roots_;
    std::vector<std::string> packageBatch_;
    // The package batch's outcome once it ran; shared by copies of the executor.
    struct BatchState {
        std::mutex mutex;
        std::optional<ItemOutcome> outcome;
    };
    std::shared_ptr<BatchState> batch_ = std::make_shared<BatchState>();
};

} // namespace daziru::uninstall
