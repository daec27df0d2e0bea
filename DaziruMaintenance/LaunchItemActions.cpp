/*
 * Disables, enables or removes one launch item, whether it comes from launchd, an autostart folder
 * or the systemd user manager. perform() first turns away items whose scope the user may not
 * modify, then picks the route by source. Each route checks the name before using it, and
 * reachOwn() settles whether the file lies in the user's own folder and pins it, so that later
 * steps act on the file that was found. Commands go through runner_ and file changes through
 * files_; failures of either come back as outcome values.
 */
#include "DaziruMaintenance/LaunchItemActions.h"

#include "DaziruMaintenance/ToolText.h"
#include "DaziruPlatform/DesktopEntry.h"
#include "DaziruPlatform/EnumNames.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/PinnedScan.h"
#include "DaziruPlatform/SystemdUnits.h"
#include "DaziruPlatform/Trash.h"
#include "DaziruPlatform/XdgFolders.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

namespace daziru::maintenance {

namespace {

constexpr auto actionNames = std::to_array<std::string_view>({"disable", "enable", "remove"});

// "/a/b.plist" gives "/a". Both "b.plist" and "/b.plist" give an empty text, which reachOwn()
// refuses as a folder.
std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

std::string_view rawValue(LaunchItemAction action) { return platform::enumName(actionNames, action); }

LaunchItemActionOutcome LaunchItemActionOutcome::commandFailed(ShellCommand command, CommandResult result) {
    LaunchItemActionOutcome outcome{Kind::commandFailed};
    outcome.command = std::move(command);
    outcome.result = std::move(result);
    return outcome;
}

LaunchItemActionOutcome LaunchItemActionOutcome::fileOperationFailed(std::string message) {
    LaunchItemActionOutcome outcome{Kind::fileOperationFailed};
    outcome.message = std::move(message);
    return outcome;
}

// Throughout these file operations an absent value means success and a text is the reason for the
// failure.
std::optional<std::string> LiveLaunchItemFileOperations::trashItem(const platform::PinnedItem& item) {
    auto moved = platform::moveToTrash(item);
    if (moved) return std::nullopt;
    return moved.error().message;
}

std::optional<std::string> LiveLaunchItemFileOperations::moveItem(const std::string& from, const std::string& to) {
    // rename(2) would silently replace an existing destination.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return std::nullopt;
    // errno is saved before the message is put together, since building strings may allocate and
    // change it.
    int error = errno;
    return "Could not rename " + from + " to " + to + ": " + platform::errnoText(error);
}

// The file is written relative to the open folder descriptor, so a folder swapped at that path in
// the meantime does not redirect the write. folderPath only serves the error message.
std::optional<std::string> LiveLaunchItemFileOperations::writeFile(int folder, const std::string& folderPath,
                                                                   const std::string& name,
                                                                   const std::string& contents) {
    if (auto error = platform::writeFileAtomicallyAt(folder, name, contents, 0644))
        return "Could not write " + folderPath + "/" + name + ": " + error.message();
    return std::nullopt;
}

LaunchItemManager::Folders LaunchItemManager::Folders::standard() {
    return {platform::xdgConfigHome() + "/autostart", platform::SystemdUserFolders::standard().user};
}

// Leaves out the slash above all, because performLaunchd() joins the label into a service path,
// where a slash would name another target. An empty label passes here, so the caller has to test
// for it.
bool LaunchItemManager::isSafeLabel(std::string_view label) {
    for (char c : label) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                  c == '_';
        if (!ok) return false;
    }
    return true;
}

LaunchItemActionOutcome LaunchItemManager::perform(LaunchItemAction action, const LaunchItem& item) {
    // The scope is checked once here and not again in the three routes, which must therefore be
    // reached through this method.
    if (!isUserModifiable(item.scope)) return LaunchItemActionOutcome::needsAuthorization();
    switch (item.source) {
    case LaunchItemSource::launchd:
        return performLaunchd(action, item);
    case LaunchItemSource::autostart:
        return performAutostart(action, item);
    case LaunchItemSource::systemd:
        return performSystemd(action, item);
    }
    // Reached only by a source value outside the enumerators; it is refused like an item the user
    // may not change.
    return LaunchItemActionOutcome::needsAuthorization();
}

LaunchItemActionOutcome LaunchItemManager::performLaunchd(LaunchItemAction action, const LaunchItem& item) {
    if (item.label.empty() || item.label.front() == '.' || !isSafeLabel(item.label))
        return LaunchItemActionOutcome::invalidLabel();
    // For user id 501 and the label "com.a.b" the domain is "gui/501" and the service
    // "gui/501/com.a.b".
    const std::string domain = "gui/" + std::to_string(uid_);
    const std::string service = domain + "/" + item.label;
    auto launchctl = [](std::vector<std::string> arguments) {
        return ShellCommand{LaunchItemScanner::launchctl, std::move(arguments), std::nullopt};
    };
    switch (action) {
    case LaunchItemAction::disable: {
        // The result is left aside on purpose: bootout fails for a service that is not loaded, and
        // that is no obstacle to disabling it. The disable command alone decides the outcome.
        runner_.run(launchctl({"bootout", service}));
        auto disable = launchctl({"disable", service});
        auto result = runner_.run(disable);
        if (!result.succeeded()) return LaunchItemActionOutcome::commandFailed(disable, result);
        return LaunchItemActionOutcome::done();
    }
    case LaunchItemAction::enable: {
        std::string plist = item.plistURL;
        if (item.isDisabledByRename) {
            std::string name(platform::lastPathComponent(plist));
            // Each ".plist.disabled", 15 characters, shrinks to ".plist", 6 characters, and the
            // search goes on behind it: "com.a.plist.disabled" becomes "com.a.plist". Only the
            // file name is edited, so a folder with such a name stays as it is.
            for (auto at = name.find(".plist.disabled"); at != std::string::npos;
                 at = name.find(".plist.disabled", at + 6))
                name.replace(at, 15, ".plist");
            auto renamed = folderOf(plist) + "/" + name;
            // The move refuses to replace an existing file, so a plist already standing under the
            // plain name ends the action here, before any launchctl command.
            if (auto error = files_.moveItem(plist, renamed))
                return LaunchItemActionOutcome::fileOperationFailed(*error);
            // bootstrap below needs the path the file has now, not the one the scan recorded.
            plist = renamed;
        }
        // enable comes before bootstrap because launchd does not load a service that is still
        // marked disabled.
        auto enable = launchctl({"enable", service});
        auto enabled = runner_.run(enable);
        if (!enabled.succeeded()) return LaunchItemActionOutcome::commandFailed(enable, enabled);
        auto bootstrap = launchctl({"bootstrap", domain, plist});
        auto booted = runner_.run(bootstrap);
        if (booted.succeeded()) return LaunchItemActionOutcome::done();
        // bootstrap also fails when the service is already loaded. If print can find the service,
        // the wanted state is reached and the failure does not count; otherwise the bootstrap
        // failure is reported, not that of print.
        if (runner_.run(launchctl({"print", service})).succeeded()) return LaunchItemActionOutcome::done();
        return LaunchItemActionOutcome::commandFailed(bootstrap, booted);
    }
    case LaunchItemAction::remove: {
        // The folder is taken from the item itself, so reachOwn() does not compare it with a fixed
        // place here. What it still demands of a scanned item is that it lies directly in the
        // folder that was scanned.
        auto own = reachOwn(item, folderOf(item.pinned ? item.pinned->path : item.plistURL));
        if (!own) return LaunchItemActionOutcome::needsAuthorization();
        if (!*own) return LaunchItemActionOutcome::fileOperationFailed(own->error().message);
        // The service is unloaded while its file is still in place. As with disable, a failure is
        // ignored, since the service may not be loaded.
        runner_.run(launchctl({"bootout", service}));
        if (auto error = files_.trashItem(**own)) return LaunchItemActionOutcome::fileOperationFailed(*error);
        return LaunchItemActionOutcome::done();
    }
    }
    return LaunchItemActionOutcome::done();
}

// Has three results. No value means the item does not lie directly in the given folder, so it is
// not the user's own; an error means it should be there but could not be reached; a value is the
// pinned item. Callers must test the outer optional before the inner result, because only the
// second case is a failure in each route.
std::optional<platform::Expected<platform::PinnedItem, platform::RemovalError>>
LaunchItemManager::reachOwn(const LaunchItem& item, const std::string& rawFolder) const {
    std::string folder = platform::withoutTrailingSlashes(rawFolder);
    // An empty folder would equal the empty folder of a path such as "/x.plist" in the comparisons
    // below and let it pass as the user's own.
    if (folder.empty()) return std::nullopt;
    std::optional<platform::ScannedItem> scanned = item.pinned;
    if (scanned) {
        // Both the scanned root and the file's direct parent have to match. With the folder
        // "/h/autostart", the path "/h/autostart/sub/a.desktop" has the parent "/h/autostart/sub"
        // and is refused.
        if (platform::withoutTrailingSlashes(scanned->root) != folder || folderOf(scanned->path) != folder)
            return std::nullopt;
    } else {
        if (platform::withoutTrailingSlashes(folderOf(item.plistURL)) != folder) return std::nullopt;
        // Found without a scan's record: pinned from now on.
        scanned = platform::recordScanned(folder, item.plistURL);
        if (!scanned) {
            return platform::unexpected(
                platform::RemovalError{platform::RemovalErrorKind::missing, ENOENT, "Could not find " + item.plistURL});
        }
    }
    auto reached = platform::reachScanned(*scanned);
    // A missing item keeps its own message. For other errors the prefix tells the user that the
    // file was left as it was.
    if (!reached && reached.error().kind != platform::RemovalErrorKind::missing) {
        auto error = reached.error();
        error.message = "Not changed: " + error.message;
        return platform::unexpected(std::move(error));
    }
    return reached;
}

LaunchItemActionOutcome LaunchItemManager::performAutostart(LaunchItemAction action, const LaunchItem& item) {
    std::string fileName(platform::lastPathComponent(item.plistURL));
    // The suffix test comes first and guarantees that the name is not empty, which front()
    // requires. A file called just ".desktop" is refused by the second test.
    if (!tooltext::endsWith(fileName, ".desktop") || fileName.front() == '.')
        return LaunchItemActionOutcome::invalidLabel();
    auto own = reachOwn(item, folders_.autostart);
    // An item that is not the user's own is no error yet: remove refuses it below, while disable
    // and enable go on and write a copy to the user's folder.
    if (own && !*own) return LaunchItemActionOutcome::fileOperationFailed(own->error().message);
    if (action == LaunchItemAction::remove) {
        if (!own) return LaunchItemActionOutcome::needsAuthorization();
        if (auto error = files_.trashItem(**own)) return LaunchItemActionOutcome::fileOperationFailed(*error);
        return LaunchItemActionOutcome::done();
    }
    std::optional<std::string> text;
    if (own) {
        // The user's file is read from the file that was found; a link there is not followed, and
        // a pipe put there is neither waited on nor taken for an entry.
        auto file = platform::openPinned(**own, O_RDONLY | O_NONBLOCK);
        if (!file) return LaunchItemActionOutcome::fileOperationFailed("Not changed: " + file.error().message);
        struct stat info {};
        // The type is taken from the open descriptor, so it describes the very file that is read
        // next, whatever the path points to by then.
        if (::fstat(file->get(), &info) != 0 || !S_ISREG(info.st_mode))
            return LaunchItemActionOutcome::fileOperationFailed("Not changed: " + item.plistURL +
                                                                " is not a desktop entry");
        text = tooltext::readDescriptor(file->get(), 1 << 20);
    } else {
        text = tooltext::readFile(item.plistURL, 1 << 20);
    }
    if (!text)
        return LaunchItemActionOutcome::fileOperationFailed("Could not read " + item.plistURL + ": " +
                                                            platform::errnoText(errno));
    bool disable = action == LaunchItemAction::disable;
    // Hidden=true makes a desktop ignore the entry, so disabling edits one key and keeps the rest
    // of the file for a later enable.
    auto updated = platform::withDesktopEntryValue(*text, "Hidden", disable ? "true" : "false");
    if (!disable) {
        auto entry = platform::parseDesktopEntry(*text);
        // The GNOME key can keep an entry off even with Hidden=false, so a false there is turned
        // to true; otherwise it is not touched. The test reads the original text, but the edit is
        // applied to updated, so the change to Hidden is kept.
        if (entry && entry->boolean("X-GNOME-Autostart-enabled") == false)
            updated = platform::withDesktopEntryValue(updated, "X-GNOME-Autostart-enabled", "true");
    }
    if (own) {
        auto folder = folderOf((*own)->path);
        // Writes through the parent folder pinned by reachOwn() and under the pinned name, so the
        // new text lands where the old one was read.
        if (auto error = files_.writeFile((*own)->parent.get(), folder, (*own)->name, updated))
            return LaunchItemActionOutcome::fileOperationFailed(*error);
        return LaunchItemActionOutcome::done();
    }
    // A system entry is switched by a same-named copy in the user's folder, which masks it. The
    // folder is made when missing and opened without following a link put in its place.
    auto folder = platform::withoutTrailingSlashes(folders_.autostart);
    if (auto error = platform::makeFolders(folder))
        return LaunchItemActionOutcome::fileOperationFailed("Could not create " + folder + ": " + error.message());
    // O_PATH gives a handle that serves only as the base for the write below, and O_DIRECTORY
    // makes the open fail for anything but a folder.
    platform::FileDescriptor opened(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened)
        return LaunchItemActionOutcome::fileOperationFailed("Could not open " + folder + ": " +
                                                            platform::errnoText(errno));
    // fileName is the last path component and has passed the name check above, so the copy stays
    // inside the folder and gets the same name as the system entry, which the masking depends on.
    if (auto error = files_.writeFile(opened.get(), folder, fileName, updated))
        return LaunchItemActionOutcome::fileOperationFailed(*error);
    return LaunchItemActionOutcome::done();
}

// Disable and enable need a valid unit name but not a file of the user's own, since the user
// manager can also switch units installed elsewhere. Remove needs the user's own file, but can do
// without a valid name if the item starts nothing.
LaunchItemActionOutcome LaunchItemManager::performSystemd(LaunchItemAction action, const LaunchItem& item) {
    // A file under a name the manager does not load is unknown to it: only taking it away means
    // anything, and no command needs its name.
    const bool named = platform::isSafeUnitName(item.label) || platform::isSafeTimerName(item.label);
    if (!named && !(action == LaunchItemAction::remove && startsNothing(item)))
        return LaunchItemActionOutcome::invalidLabel();
    auto systemctl = [&](const char* verb) {
        // "--now" also stops or starts the unit instead of changing only the next login. The "--"
        // ends the options, so a label beginning with a dash is read as a unit name.
        return ShellCommand{LaunchItemScanner::systemctl, {"--user", verb, "--now", "--", item.label}, std::nullopt};
    };
    auto own = reachOwn(item, folders_.systemd);
    // Holds for all three actions: a file in the user's folder that cannot be reached as it was
    // scanned stops the action before systemctl is called.
    if (own && !*own) return LaunchItemActionOutcome::fileOperationFailed(own->error().message);
    if (action == LaunchItemAction::remove) {
        // Only a unit file of the user's own folder goes to the Trash, and only once the unit is
        // disabled and stopped: otherwise it would keep running with its wants-link left behind.
        if (!own) return LaunchItemActionOutcome::needsAuthorization();
        if (named) {
            auto disable = systemctl("disable");
            auto disabled = runner_.run(disable);
            // A file that is no unit starts nothing, and the manager may refuse to stop what it
            // cannot load: a wants-link left behind would point at nothing, which it passes over.
            if (!disabled.succeeded() && !startsNothing(item))
                return LaunchItemActionOutcome::commandFailed(disable, disabled);
        }
        if (auto error = files_.trashItem(**own)) return LaunchItemActionOutcome::fileOperationFailed(*error);
        return LaunchItemActionOutcome::done();
    }
    // remove has returned above, so anything but disable means enable here.
    auto command = systemctl(action == LaunchItemAction::disable ? "disable" : "enable");
    auto result = runner_.run(command);
    if (!result.succeeded()) return LaunchItemActionOutcome::commandFailed(command, result);
    return LaunchItemActionOutcome::done();
}

} // namespace daziru::maintenance
