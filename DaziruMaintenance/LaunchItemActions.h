#pragma once

#include "DaziruMaintenance/CommandRunner.h"
#include "DaziruMaintenance/LaunchItems.h"
#include "DaziruPlatform/PinnedFolder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace daziru::maintenance {

enum class LaunchItemAction { disable, enable, remove };
std::string_view rawValue(LaunchItemAction action);

struct LaunchItemActionOutcome {
    enum class Kind {
        done,
        needsAuthorization,  // not one of the user's own items: nothing ran
        invalidLabel,        // the label is not safe in a command: nothing ran
        commandFailed,       // command, result
        fileOperationFailed, // message
    };
    Kind kind = Kind::done;
    ShellCommand command;
    CommandResult result;
    std::string message;

    static LaunchItemActionOutcome done() { return {Kind::done}; }
    static LaunchItemActionOutcome needsAuthorization() { return {Kind::needsAuthorization}; }
    static LaunchItemActionOutcome invalidLabel() { return {Kind::invalidLabel}; }
    static LaunchItemActionOutcome commandFailed(ShellCommand command, CommandResult result);
    static LaunchItemActionOutcome fileOperationFailed(std::string message);
    bool operator==(const LaunchItemActionOutcome&) const = default;
};

// The file changes an action makes; the fixture stands in for the system here. Each returns the
// reason of a failure, nothing on success. Files of the user's folders are handed over pinned
// (their open folder and their identity), never as paths to resolve again.
class LaunchItemFileOperations {
public:
    virtual ~LaunchItemFileOperations() = default;
    // Moves the file to the Trash from its open folder, only while it is the file that was found.
    virtual std::optional<std::string> trashItem(const platform::PinnedItem& item) = 0;
    // Renames a file; fails when the destination exists (never replaces it).
    virtual std::optional<std::string> moveItem(const std::string& from, const std::string& to) = 0;
    // Writes the whole file `name` in the open folder (found at `folderPath`): a new one, or one
    // replacing what lies there, never written through a link.
    virtual std::optional<std::string> writeFile(int folder, const std::string& folderPath, const std::string& name,
                                                 const std::string& contents) = 0;
};

// The freedesktop.org Trash, rename(2) with RENAME_NOREPLACE, and atomic writes (mode 0644).
class LiveLaunchItemFileOperations final : public LaunchItemFileOperations {
public:
    std::optional<std::string> trashItem(const platform::PinnedItem& item) override;
    std::optional<std::string> moveItem(const std::string& from, const std::string& to) override;
    std::optional<std::string> writeFile(int folder, const std::string& folderPath, const std::string& name,
                                         const std::string& contents) override;
};

// Disables, enables or removes one item found by the scan. Only the user's own items change,
// and a file of the user's folders only through the folder and identity the scan recorded (an
// item found without a record is recorded when the action starts):
// - launchd (user agents): launchctl bootout/disable/enable/bootstrap/print in gui/<uid>;
//   enable renames x.plist.disabled back to x.plist first (never over an existing x.plist);
//   remove boots the job out and moves the file to the Trash.
// - autostart: disable writes Hidden=true, enable Hidden=false (and X-GNOME-Autostart-enabled=
//   true where it was false), in the user's own file or in a same-named copy in the user's
//   autostart folder; remove trashes only a file of the user's folder.
// - systemd (units of the user's folder): "systemctl --user disable --now -- <unit>" and
//   "enable --now"; remove disables first and, only when that succeeded, trashes the file.
// Everything else is `needsAuthorization`, whoever runs the program; a file that is no longer
// what the scan saw (its folder swapped, it replaced or made a link) is `fileOperationFailed`.
class LaunchItemManager {
public:
    struct Folders {
        std::string autostart; // the user's autostart folder
        std::string systemd;   // the user's systemd unit folder
        static Folders standard();
    };

    LaunchItemManager(CommandRunner& runner, LaunchItemFileOperations& files, std::uint32_t uid,
                      Folders folders = Folders::standard())
        : runner_(runner), files_(files), uid_(uid), folders_(std::move(folders)) {}

    LaunchItemActionOutcome perform(LaunchItemAction action, const LaunchItem& item);

    // Every byte an ASCII letter or digit, "-", "." or "_" (the empty text too).
    static bool isSafeLabel(std::string_view label);

private:
    LaunchItemActionOutcome performLaunchd(LaunchItemAction action, const LaunchItem& item);
    LaunchItemActionOutcome performAutostart(LaunchItemAction action, const LaunchItem& item);
    LaunchItemActionOutcome performSystemd(LaunchItemAction action, const LaunchItem& item);
    // The item reached through the user's folder, when it lies directly in it.
    std::optional<platform::Expected<platform::PinnedItem, platform::RemovalError>>
    reachOwn(const LaunchItem& item, const std::string& folder) const;

    CommandRunner& runner_;
    LaunchItemFileOperations& files_;
    std::uint32_t uid_;
    Folders folders_;
};

} // namespace daziru::maintenance
