#include "DaziruUninstall/UninstallExecutor.h"

#include "DaziruPlatform/OutsideFile.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/ProcessRunner.h"
#include "DaziruPlatform/Trash.h"
#include "DaziruPlatform/Volumes.h"
#include "DaziruUninstall/DpkgDatabase.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/LibraryLocation.h"
#include "DaziruUninstall/MimeAppsList.h"
#include "DaziruUninstall/MoveBlock.h"
#include "DaziruUninstall/ProcessRunner.h"
#include "DaziruUninstall/RunningPrograms.h"
#include "DaziruUninstall/Text.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace daziru::uninstall {

namespace {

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

        // A Linux home: leftovers in its XDG and sandbox data folders; home-only applications
        // and their entries anywhere in it, but never one of the places themselves.
        if (const auto& places = roots.linuxPlaces) {
            for (const auto* folder : {&places->configHome, &places->cacheHome, &places->dataHome, &places->stateHome,
                                       &places->flatpakData, &places->snapData}) {
                addBase(leftoverBases_, *folder);
            }
            addBase(homeBases_, places->home);
            for (const auto& folder : places->appImageFolders) protect(folder);
            for (const char* folder : {"opt", "Applications", ".local", ".local/opt", ".local/bin", ".var", "Desktop",
                                       "Documents", "Downloads"}) {
                protect(FileSystemHelpers::appending(places->home, folder));
            }
            for (const auto& location : LibraryLocation::xdg(*places)) protect(location.url);
            protect(places->homeIcons());
        }
    }

    struct Checked {
        std::string path; // the item, links above it resolved
        std::string base; // the allowed place it lies in
    };

    // A home-only application's file or folder, or one of its entries.
    std::optional<Checked> checkHomeItem(const std::string& url) const {
        const auto path = resolvedItemPath(url);
        if (!path || protectedPaths_.contains(*path)) return std::nullopt;
        for (const auto& base : homeBases_) {
            if (platform::isStrictlyInside(*path, base)) return Checked{*path, base};
        }
        return std::nullopt;
    }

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
    std::vector<std::string> homeBases_;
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

// An item this user may not move: an administrator could, unless a flag holds it (immutable,
// append-only), which no one's rights overcome, or the folder is the user's own and only read-only,
// which needs no administrator; those are failures saying why.
ItemOutcome heldBack(const std::string& path) {
    if (const auto block = MoveBlock::of(path); block && block->cause != MoveBlock::Cause::notWritable) {
        const int error = block->cause == MoveBlock::Cause::readOnly ? EACCES : EPERM;
        return ItemOutcome::failedWith(
            RemovalFailure::trashFailed(error, std::string(rawValue(block->cause)) + ": " + block->path));
    }
    return ItemOutcome::needsAuthorization();
}

ItemOutcome moveToTrash(FileOperations& operations, OpenPlaces& places, const RemovalScope::Checked& checked,
                        const std::optional<platform::FileIdentity>& identity) {
    const std::string& path = checked.path;
    if (!operations.itemExists(path)) return ItemOutcome::alreadyGone();
    if (operations.requiresAuthorization(path)) return heldBack(path);
    auto item = places.find(checked.base, path, identity);
    if (!item) {
        if (item.error().kind == platform::RemovalErrorKind::missing) return ItemOutcome::alreadyGone();
        const int error = item.error().errorNumber ? item.error().errorNumber : ESTALE;
        return ItemOutcome::failedWith(RemovalFailure::trashFailed(error));
    }
    auto moved = operations.moveToTrash(*item);
    if (!moved) {
        const TrashMoveError& error = moved.error();
        return ItemOutcome::failedWith(error.noFreeName
                                           ? RemovalFailure::noFreeTrashName(error.reason)
                                           : RemovalFailure::trashFailed(error.code.value(), error.reason));
    }
    return ItemOutcome::movedToTrash(std::move(*moved));
}

// Takes the application's lines out of mimeapps.list: the new text is written beside it, the
// file as it was goes to the Trash (so it can be put back), and the new text takes its place.
ItemOutcome removeMimeLines(FileOperations& operations, OpenPlaces& places, const RemovalScope::Checked& checked,
                            const Leftover& leftover, const std::optional<InstalledApp>& app) {
    if (!app) return ItemOutcome::skipped(SkipReason::outsideAllowedPlaces);
    const std::string& path = checked.path;
    if (!operations.itemExists(path)) return ItemOutcome::alreadyGone();
    if (operations.requiresAuthorization(path)) return heldBack(path);
    auto text = platform::readOutsideFile(path, 1 << 22);
    if (!text) return ItemOutcome::failedWith(RemovalFailure::editFailed(text.error()));
    const auto ids = MimeAppsList::desktopIds(*app);
    if (MimeAppsList::ownLines(*text, ids).empty()) return ItemOutcome::alreadyGone();
    const std::string replacement = MimeAppsList::withoutOwnLines(*text, ids);
    const std::string temporary = path + ".vuzavo-" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return ItemOutcome::failedWith(RemovalFailure::editFailed(errno));
    bool written = true;
    std::size_t done = 0;
    while (done < replacement.size()) {
        const auto wrote = ::write(fd, replacement.data() + done, replacement.size() - done);
        if (wrote <= 0) {
            written = false;
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
    struct stat original {};
    if (::stat(path.c_str(), &original) == 0) ::fchmod(fd, original.st_mode & 07777);
    written = ::fsync(fd) == 0 && written;
    const int writeError = errno;
    ::close(fd);
    if (!written) {
        ::unlink(temporary.c_str());
        return ItemOutcome::failedWith(RemovalFailure::editFailed(writeError));
    }
    const ItemOutcome trashed = moveToTrash(operations, places, checked, leftover.identity);
    if (trashed.kind != ItemOutcome::Kind::movedToTrash) {
        ::unlink(temporary.c_str());
        return trashed;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return ItemOutcome::failedWith(RemovalFailure::editFailed(error));
    }
    return trashed;
}

ItemOutcome removeLeftover(FileOperations& operations, const RemovalScope& scope, OpenPlaces& places,
                           const Leftover& leftover, const std::optional<InstalledApp>& app) {
    // The system's package database is never edited here.
    if (leftover.kind == LeftoverKind::packageReceipt) return ItemOutcome::needsAuthorization();
    const auto path = scope.check(leftover.url, leftover.kind);
    if (!path) return ItemOutcome::skipped(SkipReason::outsideAllowedPlaces);
    if (leftover.kind == LeftoverKind::mimeAssociation)
        return removeMimeLines(operations, places, *path, leftover, app);
    if (!operations.itemExists(path->path)) return ItemOutcome::alreadyGone();
    if (leftover.requiresAdmin || operations.requiresAuthorization(path->path)) return heldBack(path->path);
    if (leftover.launchJob && leftover.launchJob->isLoaded) {
        if (!leftover.launchJob->domain.isGui()) return ItemOutcome::needsAuthorization();
        // A job left running would recreate or hold its files: keep them until it is gone.
        if (!operations.bootOut(*leftover.launchJob)) {
            return ItemOutcome::failedWith(RemovalFailure::launchJobStillLoaded());
        }
    }
    return moveToTrash(operations, places, *path, leftover.identity);
}

bool mentionsRefusal(const std::string& output) {
    const std::string lower = text::lowercased(output);
    for (const char* phrase :
         {"not authorized", "authorization failed", "access denied", "request dismissed", "cancelled", "canceled"}) {
        if (lower.find(phrase) != std::string::npos) return true;
    }
    return false;
}

ItemOutcome toolOutcome(const FileOperations::ToolRun& run, const std::string& tool, bool throughPkexec) {
    if (!run.started) {
        if (run.startError == ENOENT || run.startError == EACCES || run.startError == ENOTDIR) {
            return ItemOutcome::failedWith(RemovalFailure::toolMissing(tool));
        }
        return ItemOutcome::failedWith(RemovalFailure::toolFailed(tool, -1));
    }
    if (run.exitCode == 0) return ItemOutcome::uninstalled();
    // pkexec answers 126 when the person dismissed the prompt or was not allowed.
    if ((throughPkexec && run.exitCode == 126) || (!throughPkexec && mentionsRefusal(run.output))) {
        return ItemOutcome::skipped(SkipReason::cancelled);
    }
    return ItemOutcome::failedWith(RemovalFailure::toolFailed(tool, run.exitCode.value_or(-1)));
}

} // namespace

TrashMoveError TrashMoveError::of(const platform::TrashError& error) {
    return {std::error_code(platform::errorNumber(error), std::generic_category()), error.message, error.noFreeName};
}

bool SystemFileOperations::isApplicationRunning(const std::string&) { return false; }

bool SystemFileOperations::isRunning(const InstalledApp& app) {
    if (app.source == AppSource::bundle) return false;
    return RunningPrograms::scan(tools_.procRoot).runs(app);
}

TerminationOutcome SystemFileOperations::terminate(const InstalledApp& app, std::chrono::milliseconds timeout) {
    if (app.source == AppSource::bundle) return TerminationOutcome::notRunning;
    const auto pids = RunningPrograms::scan(tools_.procRoot).pidsOf(app);
    if (pids.empty()) return TerminationOutcome::notRunning;
    for (const pid_t pid : pids) ::kill(pid, SIGTERM);
    const auto alive = [&] {
        return std::any_of(pids.begin(), pids.end(), [](pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; });
    };
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!alive()) return TerminationOutcome::terminated;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return alive() ? TerminationOutcome::refused : TerminationOutcome::terminated;
}

FileOperations::ToolRun SystemFileOperations::runTool(const std::vector<std::string>& arguments) {
    platform::ProcessOptions options;
    const auto result = platform::runProcess(arguments, options);
    return {result.started, result.startError, result.exitCode, result.output + result.error};
}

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

platform::Expected<std::optional<std::string>, TrashMoveError>
SystemFileOperations::moveToTrash(const platform::PinnedItem& item) {
    auto moved = platform::moveToTrash(item);
    if (!moved) return platform::unexpected(TrashMoveError::of(moved.error()));
    return std::optional<std::string>(std::move(*moved));
}

UninstallExecutor::UninstallExecutor(std::shared_ptr<FileOperations> operations,
                                     std::chrono::milliseconds terminationTimeout, SearchRoots roots)
    : operations_(std::move(operations)), terminationTimeout_(terminationTimeout), roots_(std::move(roots)) {}

bool UninstallExecutor::removedByTool(const InstalledApp& app) {
    return app.source == AppSource::flatpak || app.source == AppSource::snap || app.source == AppSource::package;
}

std::optional<std::vector<std::string>> UninstallExecutor::removalCommand(const InstalledApp& app,
                                                                          const LinuxTools& tools) {
    if (!app.bundleIdentifier || app.bundleIdentifier->empty() || app.bundleIdentifier->front() == '-') {
        return std::nullopt;
    }
    const std::string& name = *app.bundleIdentifier;
    switch (app.source) {
    case AppSource::flatpak: {
        if (name.find_first_of(" /\n") != std::string::npos) return std::nullopt;
        const std::string installation =
            app.installation == std::optional<std::string>("system") ? "--system" : "--user";
        return std::vector<std::string>{tools.flatpak, "uninstall", installation, "--noninteractive", name};
    }
    case AppSource::snap:
        if (name.find_first_of(" /\n") != std::string::npos) return std::nullopt;
        return std::vector<std::string>{tools.snap, "remove", name};
    case AppSource::package:
        return packageCommand({name}, tools);
    case AppSource::bundle:
    case AppSource::appImage:
    case AppSource::homeEntry:
        break;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> UninstallExecutor::packageCommand(const std::vector<std::string>& packages,
                                                                          const LinuxTools& tools) {
    if (packages.empty()) return std::nullopt;
    std::vector<std::string> command{tools.pkexec, tools.aptGet, "remove", "--yes"};
    for (const auto& package : packages) {
        if (!DpkgDatabase::isValidPackageName(package)) return std::nullopt;
        command.push_back(package);
    }
    return command;
}

bool UninstallExecutor::isStillInstalled(const InstalledApp& app, const LinuxPlaces* places) {
    struct stat info {};
    switch (app.source) {
    case AppSource::flatpak:
        return ::stat((app.url + "/current/active").c_str(), &info) == 0;
    case AppSource::snap:
        return ::stat((app.url + "/current").c_str(), &info) == 0;
    case AppSource::package:
        return places && !places->dpkgDatabase.empty() && app.bundleIdentifier &&
               DpkgDatabase::read(places->dpkgDatabase).isInstalled(*app.bundleIdentifier);
    case AppSource::bundle:
    case AppSource::appImage:
    case AppSource::homeEntry:
        break;
    }
    return false;
}

ItemOutcome UninstallExecutor::removeWithTool(const InstalledApp& app) const {
    const LinuxTools tools = roots_.linuxPlaces ? roots_.linuxPlaces->tools : LinuxTools{};
    const LinuxPlaces* places = roots_.linuxPlaces ? &*roots_.linuxPlaces : nullptr;
    // A tool that says it succeeded is believed only once the application is gone.
    const auto checked = [&](ItemOutcome outcome, const std::string& tool) {
        if (outcome.kind == ItemOutcome::Kind::uninstalled && isStillInstalled(app, places)) {
            return ItemOutcome::failedWith(RemovalFailure::stillInstalled(tool, 0));
        }
        return outcome;
    };
    if (app.source == AppSource::package) {
        std::lock_guard lock(batch_->mutex);
        if (!batch_->outcome) {
            std::vector<std::string> batch = packageBatch_;
            if (std::find(batch.begin(), batch.end(), *app.bundleIdentifier) == batch.end()) {
                batch.push_back(*app.bundleIdentifier);
            }
            const auto command = packageCommand(batch, tools);
            if (!command) return ItemOutcome::failedWith(RemovalFailure::toolFailed(tools.aptGet, -1));
            batch_->outcome = toolOutcome(operations_->runTool(*command), tools.pkexec, true);
        }
        // One run removes the batch; each package is checked on its own.
        return checked(*batch_->outcome, tools.aptGet);
    }
    const auto command = removalCommand(app, tools);
    const std::string tool = app.source == AppSource::flatpak ? tools.flatpak : tools.snap;
    if (!command) return ItemOutcome::failedWith(RemovalFailure::toolFailed(tool, -1));
    return checked(toolOutcome(operations_->runTool(*command), tool, false), tool);
}

UninstallReport UninstallExecutor::execute(const UninstallPlan& plan) const {
    const auto bundleSize = [&] { return plan.app ? plan.app->sizeOnDisk.value_or(0) : 0; };
    const auto homeItem = [](const std::string& path, ItemOutcome outcome) {
        return ItemResult{path, UninstallPlan::homeItemKind(path), UninstallPlan::homeItemSize(path),
                          std::move(outcome)};
    };
    // Nothing of the application is touched: the bundle (with `bundleOutcome`, when given), its
    // entries and icons and every leftover, in the order a run would have taken them.
    const auto keepAll = [&](std::optional<TerminationOutcome> termination, SkipReason reason,
                             std::optional<ItemOutcome> bundleOutcome = std::nullopt) {
        UninstallReport report{termination, {}};
        if (plan.removesAppBundle()) {
            report.items.push_back(
                {plan.app->url, std::nullopt, bundleSize(), bundleOutcome.value_or(ItemOutcome::skipped(reason))});
            for (const auto& item : plan.homeItems())
                report.items.push_back(homeItem(item, ItemOutcome::skipped(reason)));
        }
        for (const auto& leftover : plan.leftovers) {
            report.items.push_back({leftover.url, leftover.kind, leftover.sizeOnDisk, ItemOutcome::skipped(reason)});
        }
        return report;
    };

    std::optional<TerminationOutcome> termination;
    if (plan.app) {
        const InstalledApp& app = *plan.app;
        // A package others depend on or the system needs never goes, whatever the plan says.
        if (!app.isRemovable()) return keepAll(std::nullopt, SkipReason::protectedApp);
        termination = TerminationOutcome::notRunning;
        if (operations_->isRunning(app)) {
            termination = operations_->terminate(app, terminationTimeout_);
            if (termination == TerminationOutcome::refused) return keepAll(termination, SkipReason::appStillRunning);
        }
    }

    const RemovalScope scope(roots_);
    OpenPlaces places;
    const platform::HeldMountTable mounts; // one read of the mount table per run
    UninstallReport report{termination, {}};
    report.items.reserve(plan.leftovers.size() + plan.homeItems().size() + 1);
    if (plan.removesAppBundle()) {
        const InstalledApp& app = *plan.app;
        // The application itself goes first: while it stays, its data, entries and icons stay
        // with it, so it is never left half removed.
        ItemOutcome outcome = ItemOutcome::skipped(SkipReason::outsideAllowedPlaces);
        // A home-only program reached through a link that leads out of the home is not ours: only
        // the link would move while the program stays. It stays skipped as lying outside the
        // places this run may remove from.
        auto leadsOutOfHome = [&] {
            const auto block = MoveBlock::ofApp(app, roots_);
            return block && block->cause == MoveBlock::Cause::outsideHome;
        };
        if (removedByTool(app)) {
            outcome = removeWithTool(app);
        } else if (!leadsOutOfHome()) {
            const auto path =
                app.source == AppSource::bundle ? scope.check(app.url, std::nullopt) : scope.checkHomeItem(app.url);
            if (path) outcome = moveToTrash(*operations_, places, *path, app.identity);
        }
        const bool gone = outcome.kind == ItemOutcome::Kind::movedToTrash ||
                          outcome.kind == ItemOutcome::Kind::alreadyGone ||
                          outcome.kind == ItemOutcome::Kind::uninstalled;
        if (!gone) {
            // A dismissed prompt keeps everything for the same reason; anything else because the
            // application is still there.
            const bool cancelled =
                outcome.kind == ItemOutcome::Kind::skipped && outcome.skipReason == SkipReason::cancelled;
            return keepAll(termination, cancelled ? SkipReason::cancelled : SkipReason::appNotRemoved, outcome);
        }
        report.items.push_back({app.url, std::nullopt, bundleSize(), outcome});
        // Its entries and icons, each measured before it moves.
        for (const auto& entry : plan.homeItems()) {
            const std::int64_t size = UninstallPlan::homeItemSize(entry);
            const auto path = scope.checkHomeItem(entry);
            ItemOutcome moved = path ? moveToTrash(*operations_, places, *path, platform::identityOf(entry))
                                     : ItemOutcome::skipped(SkipReason::outsideAllowedPlaces);
            report.items.push_back({entry, UninstallPlan::homeItemKind(entry), size, std::move(moved)});
        }
    }
    for (const auto& leftover : plan.leftovers) {
        report.items.push_back({leftover.url, leftover.kind, leftover.sizeOnDisk,
                                removeLeftover(*operations_, scope, places, leftover, plan.app)});
    }
    return report;
}

} // namespace daziru::uninstall
