#include "DaziruPrivacy/Operations.h"

#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/PinnedScan.h"
#include "DaziruPlatform/Trash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace daziru::privacy {

namespace {

// A refusal of the scan's record as an errno value: an item or folder that changed is stale.
int errnoOf(const platform::RemovalError& error) {
    switch (error.kind) {
    case platform::RemovalErrorKind::rootChanged:
    case platform::RemovalErrorKind::itemChanged:
    case platform::RemovalErrorKind::outsideRoot:
        return ESTALE;
    case platform::RemovalErrorKind::missing:
        return ENOENT;
    case platform::RemovalErrorKind::permission:
        return error.errorNumber ? error.errorNumber : EACCES;
    default:
        return error.errorNumber ? error.errorNumber : EIO;
    }
}

bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

std::string LaunchDomain::target() const { return kind == Kind::system ? "system" : "gui/" + std::to_string(uid); }

std::set<std::string> SystemPrivacyOperations::runningBundleIdentifiers() const {
    return LiveRunningApplicationProbe(environment).runningBundleIdentifiers();
}

bool SystemPrivacyOperations::itemExists(const std::string& path) const { return FileUtilities::exists(path); }

bool SystemPrivacyOperations::requiresAuthorization(const std::string& path) const {
    // Judged by where the item lies, not by what this process may write: run as root, every
    // folder is writable, and a machine-wide item is still not the user's to remove.
    std::string parent = platform::realPath(parentPath(path)).value_or(standardizedPath(parentPath(path)));
    std::string item = joinPath(parent, lastPathComponent(path));
    auto home = platform::realPath(environment.home);
    bool own = home && isInside(item, *home) && item != *home;
    if (!own && !environment.userTemporaryDirectory.empty()) {
        auto temporary = platform::realPath(environment.userTemporaryDirectory);
        struct stat info {};
        own = temporary && isInside(item, *temporary) && item != *temporary && ::lstat(item.c_str(), &info) == 0 &&
              info.st_uid == environment.userID;
    }
    if (!own) return true;
    if (::access(parent.c_str(), W_OK) != 0) return true;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return ::access(path.c_str(), W_OK) != 0;
    return false;
}

platform::Expected<std::optional<std::string>, TrashFailure>
SystemPrivacyOperations::moveToTrash(const std::string& path,
                                     const std::optional<platform::ScannedItem>& scanned) const {
    platform::Expected<std::string, platform::TrashError> moved = platform::unexpected(platform::TrashError{});
    if (scanned) {
        auto item = platform::reachScanned(*scanned);
        if (!item) return platform::unexpected(TrashFailure{errnoOf(item.error()), item.error().message});
        moved = platform::moveToTrash(*item);
    } else {
        moved = platform::moveToTrash(path);
    }
    if (!moved)
        return platform::unexpected(TrashFailure{platform::errorNumber(moved.error()), moved.error().message});
    return std::optional<std::string>(*moved);
}

std::int64_t SystemPrivacyOperations::clearRows(const std::string& database, DatabaseClearRecipe recipe,
                                                const std::optional<platform::ScannedItem>& scanned) const {
    if (scanned) return DatabaseCleaner::clear(*scanned, recipe);
    return DatabaseCleaner::clear(database, recipe);
}

bool isSystemdUserUnit(const std::string& label, const LaunchDomain& domain) {
    return domain.kind == LaunchDomain::Kind::gui && endsWith(label, ".service");
}

std::string bootOutCommandLine(const std::string& label, const LaunchDomain& domain) {
    if (isSystemdUserUnit(label, domain)) return "systemctl --user disable --now " + label;
    return "launchctl bootout " + domain.target() + "/" + label;
}

bool SystemPrivacyOperations::bootOut(const std::string& label, const LaunchDomain& domain) const {
    if (isSystemdUserUnit(label, domain)) {
        std::string systemctl;
        for (const std::string& candidate : systemctlCandidates) {
            if (::access(candidate.c_str(), X_OK) == 0) {
                systemctl = candidate;
                break;
            }
        }
        // Without systemd no user unit can be running.
        if (systemctl.empty()) return true;
        // A unit whose disable failed keeps its wants-link (and may keep running): its file
        // must stay, so the boot-out counts as failed.
        auto disabled = commands->run(systemctl, {"--user", "disable", "--now", "--", label});
        if (!disabled || disabled->status != 0) return false;
        auto active = commands->run(systemctl, {"--user", "is-active", "--quiet", "--", label});
        return active && active->status != 0;
    }
    // Without launchctl no launchd job can be loaded; with it, a check that gave no result
    // (time-out, signal) does not prove the job gone.
    if (!FileUtilities::exists(launchctl)) return true;
    std::string service = domain.target() + "/" + label;
    (void)commands->run(launchctl, {"bootout", service});
    auto print = commands->run(launchctl, {"print", service});
    return print && print->status != 0;
}

bool SystemPrivacyOperations::resetQuickLookCache() const {
    auto result = commands->run(qlmanage, {"-r", "cache"});
    return result && result->status == 0;
}

} // namespace daziru::privacy
