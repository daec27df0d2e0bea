#include "DaziruPrivacy/Operations.h"

#include "DaziruPlatform/Trash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace daziru::privacy {

namespace {

int errnoOf(platform::TrashErrorKind kind) {
    switch (kind) {
    case platform::TrashErrorKind::missing:
        return ENOENT;
    case platform::TrashErrorKind::permission:
        return EACCES;
    case platform::TrashErrorKind::crossDevice:
        return EXDEV;
    case platform::TrashErrorKind::other:
        return EIO;
    }
    return EIO;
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
    if (::access(parentPath(path).c_str(), W_OK) != 0) return true;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return ::access(path.c_str(), W_OK) != 0;
    return false;
}

platform::Expected<std::optional<std::string>, TrashFailure>
SystemPrivacyOperations::moveToTrash(const std::string& path) const {
    auto moved = platform::moveToTrash(path);
    if (!moved) return platform::unexpected(TrashFailure{errnoOf(moved.error().kind), moved.error().message});
    return std::optional<std::string>(*moved);
}

std::int64_t SystemPrivacyOperations::clearRows(const std::string& database, DatabaseClearRecipe recipe) const {
    return DatabaseCleaner::clear(database, recipe);
}

bool SystemPrivacyOperations::bootOut(const std::string& label, const LaunchDomain& domain) const {
    if (domain.kind == LaunchDomain::Kind::gui && endsWith(label, ".service")) {
        std::string systemctl;
        for (const std::string& candidate : systemctlCandidates) {
            if (::access(candidate.c_str(), X_OK) == 0) {
                systemctl = candidate;
                break;
            }
        }
        // Without systemd no user unit can be running.
        if (systemctl.empty()) return true;
        (void)commands->run(systemctl, {"--user", "disable", "--now", "--", label});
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
