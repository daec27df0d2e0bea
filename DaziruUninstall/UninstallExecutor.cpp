#include "DaziruUninstall/UninstallExecutor.h"

#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/ProcessRunner.h"
#include "DaziruPlatform/Trash.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/LibraryLocation.h"
#include "DaziruUninstall/ProcessRunner.h"

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace daziru::uninstall {

namespace {

// The system error closest to what the Trash reported; its message is not carried further.
int errorNumberOf(const platform::TrashError& error) {
    switch (error.kind) {
    case platform::TrashErrorKind::missing:
        return ENOENT;
    case platform::TrashErrorKind::permission:
        return EACCES;
    case platform::TrashErrorKind::crossDevice:
        return EXDEV;
    case platform::TrashErrorKind::other:
        break;
    }
    return EIO;
}

std::string lexicalParent(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// An absolute path as the item to be removed: links above the item resolved, the item itself
// not followed (the Trash takes a link as the link). Nothing for a path that is not absolute.
std::optional<std::string> resolvedItemPath(const std::string& url) {
    if (url.empty() || url.front() != '/') return std::nullopt;
    const std::string clean = platform::withoutTrailingSlashes(url);
    if (clean == "/") return clean;
    const std::string name = clean.substr(clean.rfind('/') + 1);
    if (name == "." || name == "..") return FileSystemHelpers::resolvingSymlinks(clean);
    return FileSystemHelpers::appending(FileSystemHelpers::resolvingSymlinks(lexicalParent(clean)), name);
}

// The places one run may remove from, resolved once per run.
class RemovalScope {
public:
    explicit RemovalScope(const SearchRoots& roots) {
        protectedPaths_.insert("/");
        for (const auto& folder : roots.applicationDirectories) addBase(bundleBases_, folder);
        for (const auto& folder : roots.systemRoots) {
            if (auto root = resolvedRoot(folder)) systemRoots_.push_back(*root);
        }
        addBase(leftoverBases_, roots.userLibrary);
        addBase(leftoverBases_, roots.localLibrary);
        for (const auto& folder : roots.darwinUserDirectories) addBase(leftoverBases_, folder);
        protect(roots.packageReceiptsDirectory);
        for (const auto& location : LibraryLocation::all(roots)) protect(location.url);
        if (auto library = resolvedRoot(roots.userLibrary)) protectedPaths_.insert(lexicalParent(*library)); // home

        // Package payloads are installed from the volume's top: into its Library and
        // application folders, and as command line tools into usr/local.
        payloadBases_ = leftoverBases_;
        payloadBases_.insert(payloadBases_.end(), bundleBases_.begin(), bundleBases_.end());
        if (auto local = resolvedRoot(roots.localLibrary)) {
            const std::string usrLocal = FileSystemHelpers::appending(lexicalParent(*local), "usr/local");
            payloadBases_.push_back(usrLocal);
            protectedPaths_.insert(usrLocal);
            protectedPaths_.insert(usrLocal + "/bin");
        }
    }

    struct Checked {
        std::string path; // the item, links above it resolved
        std::string base; // the allowed place it lies in
    };

    // The path to work on when the item may be removed by this run.
    std::optional<Checked> check(const std::string& url, std::optional<LeftoverKind> kind) const {
        const auto path = resolvedItemPath(url);
        if (!path || protectedPaths_.contains(*path)) return std::nullopt;
        for (const auto& root : systemRoots_) {
            if (platform::isSameOrInside(*path, root)) return std::nullopt;
        }
        const auto& bases =
            !kind ? bundleBases_ : (*kind == LeftoverKind::packagePayload ? payloadBases_ : leftoverBases_);
        for (const auto& base : bases) {
            if (platform::isStrictlyInside(*path, base)) return Checked{*path, base};
        }
        return std::nullopt;
    }

private:
    // Roots that are missing or not absolute allow nothing; "/" would allow everything.
    static std::optional<std::string> resolvedRoot(const std::string& folder) {
        if (folder.empty() || folder.front() != '/') return std::nullopt;
        return FileSystemHelpers::resolvingSymlinks(folder);
    }

    void protect(const std::string& folder) {
        if (auto root = resolvedRoot(folder)) protectedPaths_.insert(*root);
    }

    void addBase(std::vector<std::string>& bases, const std::string& folder) {
        const auto root = resolvedRoot(folder);
        if (!root) return;
        protectedPaths_.insert(*root);
        if (*root != "/") bases.push_back(*root);
    }

    std::vector<std::string> leftoverBases_;
    std::vector<std::string> payloadBases_;
    std::vector<std::string> bundleBases_;
    std::vector<std::string> systemRoots_;
    std::set<std::string> protectedPaths_;
};

// The allowed places of one run, each opened once when first needed and kept open.
class OpenPlaces {
public:
    platform::Expected<platform::PinnedItem, platform::RemovalError>
    find(const std::string& base, const std::string& path, const std::optional<platform::FileIdentity>& identity) {
        auto found = folders_.find(base);
        if (found == folders_.end()) {
            auto folder = platform::PinnedFolder::open(base);
            if (!folder) return platform::unexpected(folder.error());
            found = folders_.emplace(base, std::move(*folder)).first;
        }
        return found->second.find(path, identity);
    }

private:
    std::map<std::string, platform::PinnedFolder> folders_;
};

ItemOutcome moveToTrash(FileOperations& operations, OpenPlaces& places, const RemovalScope::Checked& checked,
                        const std::optional<platform::FileIdentity>& identity) {
    const std::string& path = checked.path;
    if (!operations.itemExists(path)) return ItemOutcome::alreadyGone();
    if (operations.requiresAuthorization(path)) return ItemOutcome::needsAuthorization();
    auto item = places.find(checked.base, path, identity);
    if (!item) {
        if (item.error().kind == platform::RemovalErrorKind::missing) return ItemOutcome::alreadyGone();
        const int error = item.error().errorNumber ? item.error().errorNumber : ESTALE;
        return ItemOutcome::failedWith(RemovalFailure::trashFailed(error));
    }
    auto moved = operations.moveToTrash(*item);
    if (!moved) return ItemOutcome::failedWith(RemovalFailure::trashFailed(moved.error().value()));
    return ItemOutcome::movedToTrash(std::move(*moved));
}

ItemOutcome removeLeftover(FileOperations& operations, const RemovalScope& scope, OpenPlaces& places,
                           const Leftover& leftover) {
    // The system's package database is never edited here.
    if (leftover.kind == LeftoverKind::packageReceipt) return ItemOutcome::needsAuthorization();
    const auto path = scope.check(leftover.url, leftover.kind);
    if (!path) return ItemOutcome::skipped(SkipReason::outsideAllowedPlaces);
    if (!operations.itemExists(path->path)) return ItemOutcome::alreadyGone();
    if (leftover.requiresAdmin || operations.requiresAuthorization(path->path))
        return ItemOutcome::needsAuthorization();
    if (leftover.launchJob && leftover.launchJob->isLoaded) {
        if (!leftover.launchJob->domain.isGui()) return ItemOutcome::needsAuthorization();
        // A job left running would recreate or hold its files: keep them until it is gone.
        if (!operations.bootOut(*leftover.launchJob)) {
            return ItemOutcome::failedWith(RemovalFailure::launchJobStillLoaded());
        }
    }
    return moveToTrash(operations, places, *path, leftover.identity);
}

} // namespace

bool SystemFileOperations::isApplicationRunning(const std::string&) { return false; }

TerminationOutcome SystemFileOperations::terminateApplication(const std::string&, std::chrono::milliseconds) {
    return TerminationOutcome::notRunning;
}

bool SystemFileOperations::bootOut(const LaunchJob& job) {
    const std::string target = job.domain.target() + "/" + job.label;
    platform::ProcessOptions options;
    options.captureError = false;
    options.timeout = tools_.timeout;
    const auto run = [&](const char* verb) { return platform::runProcess({tools_.launchctl, verb, target}, options); };
    // Where the tool does not exist at all, no launchd job can be loaded.
    const auto missing = [](const platform::ProcessResult& result) {
        return !result.started && result.startError == ENOENT;
    };
    if (missing(run("bootout"))) return true;
    const platform::ProcessResult check = run("print");
    if (missing(check)) return true;
    // A check that gave no answer (not started, timed out, ended by a signal) proves nothing:
    // the job counts as still loaded, so its file stays.
    if (!check.exitCode || check.timedOut) return false;
    return *check.exitCode != 0;
}

bool SystemFileOperations::itemExists(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) return true;
    return errno != ENOENT && errno != ENOTDIR;
}

bool SystemFileOperations::requiresAuthorization(const std::string& path) {
    return FileSystemHelpers::requiresAdmin(path);
}

platform::Expected<std::optional<std::string>, std::error_code>
SystemFileOperations::moveToTrash(const platform::PinnedItem& item) {
    auto moved = platform::moveToTrash(item);
    if (!moved) return platform::unexpected(std::error_code(errorNumberOf(moved.error()), std::generic_category()));
    return std::optional<std::string>(std::move(*moved));
}

UninstallExecutor::UninstallExecutor(std::shared_ptr<FileOperations> operations,
                                     std::chrono::milliseconds terminationTimeout, SearchRoots roots)
    : operations_(std::move(operations)), terminationTimeout_(terminationTimeout), roots_(std::move(roots)) {}

UninstallReport UninstallExecutor::execute(const UninstallPlan& plan) const {
    const auto bundleSize = [&] { return plan.app ? plan.app->sizeOnDisk.value_or(0) : 0; };
    const auto skipAll = [&](std::optional<TerminationOutcome> termination, SkipReason reason) {
        UninstallReport report{termination, {}};
        for (const auto& leftover : plan.leftovers) {
            report.items.push_back({leftover.url, leftover.kind, leftover.sizeOnDisk, ItemOutcome::skipped(reason)});
        }
        if (plan.removesAppBundle()) {
            report.items.push_back({plan.app->url, std::nullopt, bundleSize(), ItemOutcome::skipped(reason)});
        }
        return report;
    };

    std::optional<TerminationOutcome> termination;
    if (plan.app) {
        const InstalledApp& app = *plan.app;
        if (app.isSelf || app.isAppleSystemApp) return skipAll(std::nullopt, SkipReason::protectedApp);
        termination = TerminationOutcome::notRunning;
        if (app.bundleIdentifier && operations_->isApplicationRunning(*app.bundleIdentifier)) {
            termination = operations_->terminateApplication(*app.bundleIdentifier, terminationTimeout_);
            if (termination == TerminationOutcome::refused) return skipAll(termination, SkipReason::appStillRunning);
        }
    }

    const RemovalScope scope(roots_);
    OpenPlaces places;
    UninstallReport report{termination, {}};
    report.items.reserve(plan.leftovers.size() + 1);
    for (const auto& leftover : plan.leftovers) {
        report.items.push_back(
            {leftover.url, leftover.kind, leftover.sizeOnDisk, removeLeftover(*operations_, scope, places, leftover)});
    }
    if (plan.removesAppBundle()) {
        const auto path = scope.check(plan.app->url, std::nullopt);
        const ItemOutcome outcome = path ? moveToTrash(*operations_, places, *path, plan.app->identity)
                                         : ItemOutcome::skipped(SkipReason::outsideAllowedPlaces);
        report.items.push_back({plan.app->url, std::nullopt, bundleSize(), outcome});
    }
    return report;
}

} // namespace daziru::uninstall
