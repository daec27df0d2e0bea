#include "DaziruClutter/RemovalExecutor.h"

#include "DaziruClutter/DiskTree.h"
#include "DaziruClutter/SystemPaths.h"
#include "DaziruPlatform/EnumNames.h"
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruPlatform/RemovalCause.h"
#include "DaziruPlatform/ResolvedPaths.h"
#include "DaziruPlatform/Trash.h"
#include "DaziruPlatform/XdgFolders.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace daziru::clutter {

namespace {

using namespace std::string_view_literals;

constexpr std::array<std::string_view, 4> kRefusalNames = {"outsideScannedRoot", "systemPath", "protectedLocation",
                                                           "photosLibrary"};

// Top folders of the disk that are never removed whole: the macOS ones and their Linux kin.
constexpr std::array kProtectedTopFolders = {
    "/"sv,    "/Applications"sv, "/Users"sv, "/Volumes"sv, "/private"sv, "/private/var"sv, "/private/tmp"sv,
    "/opt"sv, "/usr/local"sv,    "/home"sv,  "/media"sv,   "/mnt"sv,     "/tmp"sv,         "/root"sv,
    "/srv"sv,
};

// Folders of the home folder that are never removed whole. The last six are where Linux keeps
// what macOS keeps in Movies and Library.
constexpr std::array kProtectedHomeFolders = {
    "Desktop"sv,
    "Documents"sv,
    "Downloads"sv,
    "Pictures"sv,
    "Movies"sv,
    "Music"sv,
    "Public"sv,
    "Applications"sv,
    "Library"sv,
    "Library/Mobile Documents"sv,
    "Library/CloudStorage"sv,
    ".Trash"sv,
    "Videos"sv,
    "Templates"sv,
    ".config"sv,
    ".local"sv,
    ".local/share"sv,
    ".cache"sv,
};

// Folders whose children are volume mount points: /Volumes/Backup, /media/USB, /mnt/disk.
constexpr std::array kMountFolders = {"Volumes"sv, "media"sv, "mnt"sv};

std::string resolved(std::string_view path) {
    std::string normalized = normalizePath(path);
    return platform::realPath(normalized).value_or(normalized);
}

std::vector<std::string_view> pieces(std::string_view path) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) result.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// A per-volume Trash: ".Trash-1000" (freedesktop.org) or ".Trashes" (macOS).
bool isVolumeTrash(std::string_view piece) {
    if (piece == ".Trashes") return true;
    constexpr std::string_view prefix = ".Trash-";
    if (piece.size() <= prefix.size() || piece.substr(0, prefix.size()) != prefix) return false;
    return std::all_of(piece.begin() + prefix.size(), piece.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

} // namespace

RemovalItem scannedRemovalItem(const DiskNode& node, std::int64_t allocatedSize) {
    RemovalItem item{node.path(), allocatedSize};
    std::uint32_t type = 0;
    switch (node.kind()) {
    case DiskNodeKind::file:
        type = S_IFREG;
        break;
    case DiskNodeKind::directory:
    case DiskNodeKind::package:
        type = S_IFDIR;
        break;
    case DiskNodeKind::symbolicLink:
        type = S_IFLNK;
        break;
    case DiskNodeKind::other: // a device, socket or pipe: the scan kept no finer kind
        return item;
    }
    // An entry whose status could not be read has no identity to hold it to.
    if (node.fileID() == 0 || (!node.isDirectory() && node.flags().contains(DiskNodeFlag::unreadable))) return item;
    item.identity = platform::FileIdentity{node.device(), node.fileID(), type};
    // A further link counts nothing, so its sizes are not the file's.
    if (!node.isDirectory() && !node.flags().contains(DiskNodeFlag::hardLinkDuplicate)) {
        item.data = platform::FileData{node.logicalSize(), node.modificationSeconds()};
    }
    return item;
}

std::string_view rawValue(RemovalRefusal refusal) { return platform::enumName(kRefusalNames, refusal); }

std::optional<RemovalRefusal> removalRefusalFromRawValue(std::string_view name) {
    return platform::enumFromName<RemovalRefusal>(kRefusalNames, name);
}

std::int64_t RemovalPlan::totalSize() const {
    std::int64_t total = 0;
    for (const RemovalItem& item : items) total += item.allocatedSize;
    return total;
}

std::int64_t RemovalReport::trashedSize() const {
    std::int64_t total = 0;
    for (const Entry& entry : outcomes) {
        if (entry.outcome.kind == RemovalOutcome::Kind::trashed) total += entry.item.allocatedSize;
    }
    return total;
}

std::int64_t RemovalReport::trashedCount() const {
    return std::count_if(outcomes.begin(), outcomes.end(),
                         [](const Entry& entry) { return entry.outcome.kind == RemovalOutcome::Kind::trashed; });
}

std::optional<RemovalRefusal> RemovalRules::refusal(std::string_view path) const {
    if (SystemPaths::isInsidePhotosLibrary(path)) return RemovalRefusal::photosLibrary;
    if (SystemPaths::isSystemPath(path)) return RemovalRefusal::systemPath;

    bool isProtected =
        path == home ||
        std::find(kProtectedTopFolders.begin(), kProtectedTopFolders.end(), path) != kProtectedTopFolders.end() ||
        std::find(roots.begin(), roots.end(), path) != roots.end() ||
        std::any_of(kProtectedHomeFolders.begin(), kProtectedHomeFolders.end(),
                    [&](std::string_view name) { return path == platform::joinPath(home, name); }) ||
        std::find(userFolders.begin(), userFolders.end(), path) != userFolders.end();
    if (isProtected) return RemovalRefusal::protectedLocation;

    auto parts = pieces(path);
    bool isMountFolder =
        std::find(kMountFolders.begin(), kMountFolders.end(), parts.empty() ? ""sv : parts[0]) != kMountFolders.end();
    if (isMountFolder && (parts.size() == 2 || (parts.size() == 3 && parts[0] == "media"))) {
        return RemovalRefusal::protectedLocation; // a volume, or a user's folder of volumes
    }

    // Nothing ever leaves a Trash through here: the home folder's (".Trash" of the fixture
    // home, the freedesktop.org Trash of the live one) or one at the top of a volume.
    for (const std::string& trash : trashes) {
        if (SystemPaths::isSameOrInside(path, trash)) return RemovalRefusal::protectedLocation;
    }
    if (std::any_of(parts.begin(), parts.end(), isVolumeTrash)) return RemovalRefusal::protectedLocation;

    for (const std::string& root : roots) {
        if (root != path && SystemPaths::isSameOrInside(path, root)) return std::nullopt;
    }
    return RemovalRefusal::outsideScannedRoot;
}

RemovalRules RemovalExecutor::rulesOver(std::vector<std::string> resolvedRoots) const {
    std::string home = resolved(homeDirectory);
    std::vector<std::string> trashes = {platform::joinPath(home, ".Trash"),
                                        platform::joinPath(home, ".local/share/Trash"),
                                        resolved(platform::homeTrashPath())};
    // The live home's settings follow $XDG_CONFIG_HOME; any other home (a fixture) keeps them in
    // its own .config.
    const bool liveHome = home == resolved(platform::userHomeFolder());
    std::vector<std::string> userFolders;
    for (const std::string& folder : platform::xdgUserFolders(
             homeDirectory, liveHome ? platform::xdgConfigHome() : platform::joinPath(home, ".config"))) {
        userFolders.push_back(resolved(folder));
    }
    return {std::move(home), std::move(trashes), std::move(resolvedRoots), std::move(userFolders)};
}

RemovalRules RemovalExecutor::rules(const std::vector<std::string>& roots) const {
    std::vector<std::string> resolvedRoots;
    for (const std::string& root : roots) resolvedRoots.push_back(resolved(root));
    return rulesOver(std::move(resolvedRoots));
}

std::optional<RemovalRefusal> RemovalExecutor::refusal(std::string_view path,
                                                       const std::vector<std::string>& resolvedRoots) const {
    return rulesOver(resolvedRoots).refusal(path);
}

RemovalReport RemovalExecutor::execute(const RemovalPlan& plan, std::stop_token stop,
                                       const ProgressCallback& progress) const {
    std::vector<std::string> roots;
    std::vector<std::optional<platform::PinnedFolder>> pinned;
    roots.reserve(plan.allowedRoots.size());
    for (const std::string& root : plan.allowedRoots) {
        roots.push_back(resolved(root));
        auto folder = platform::PinnedFolder::open(roots.back());
        pinned.push_back(folder ? std::optional(std::move(*folder)) : std::nullopt);
    }
    const RemovalRules rules = rulesOver(roots);
    // The item at a checked path, reached from the open root it lies in.
    auto pin = [&](const std::string& path,
                   const RemovalItem& planned) -> platform::Expected<platform::PinnedItem, platform::RemovalError> {
        for (std::size_t i = 0; i < roots.size(); ++i) {
            if (pinned[i] && roots[i] != path && SystemPaths::isSameOrInside(path, roots[i])) {
                return pinned[i]->find(path, planned.identity, planned.data);
            }
        }
        return platform::unexpected(platform::RemovalError{platform::RemovalErrorKind::rootChanged, ENOENT,
                                                           "the folder " + path + " was found in cannot be opened"});
    };

    struct Pending {
        std::size_t index;
        std::string path;
    };
    std::vector<Pending> pending;
    pending.reserve(plan.items.size());
    platform::ParentResolver resolver;
    for (std::size_t i = 0; i < plan.items.size(); ++i) pending.push_back({i, resolver.of(plan.items[i].path)});
    // A folder always comes before anything inside it.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const Pending& a, const Pending& b) { return a.path.size() < b.path.size(); });

    std::vector<std::optional<RemovalOutcome>> outcomes(plan.items.size());
    std::vector<std::string> trashed;
    for (std::size_t position = 0; position < pending.size(); ++position) {
        const Pending& item = pending[position];
        if (progress) {
            progress(RemovalProgress{static_cast<std::int64_t>(position), static_cast<std::int64_t>(pending.size()),
                                     plan.items[item.index].path});
        }
        RemovalOutcome outcome;
        if (stop.stop_requested()) {
            outcome = RemovalOutcome::cancelled();
        } else if (auto refused = rules.refusal(item.path)) {
            outcome = RemovalOutcome::refused(*refused);
        } else if (std::any_of(trashed.begin(), trashed.end(), [&](const std::string& folder) {
                       return SystemPaths::isSameOrInside(item.path, folder);
                   })) {
            outcome = RemovalOutcome::coveredByParent();
        } else if (!operations->itemExists(item.path)) {
            outcome = RemovalOutcome::alreadyGone();
        } else if (auto found = pin(item.path, plan.items[item.index]); !found) {
            const auto& error = found.error();
            if (error.kind == platform::RemovalErrorKind::missing) {
                outcome = RemovalOutcome::alreadyGone();
            } else {
                outcome =
                    RemovalOutcome::failed(ClutterFileError{"removal", error.errorNumber ? error.errorNumber : ESTALE,
                                                            error.message, false, platform::removalCause(error)});
            }
        } else if (auto moved = operations->moveToTrash(*found)) {
            outcome = RemovalOutcome::trashed(std::move(moved.value()));
            trashed.push_back(item.path);
        } else {
            outcome = RemovalOutcome::failed(moved.error());
        }
        outcomes[item.index] = std::move(outcome);
    }

    RemovalReport report;
    report.outcomes.reserve(plan.items.size());
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
        report.outcomes.push_back({plan.items[i], outcomes[i].value_or(RemovalOutcome::cancelled())});
    }
    return report;
}

RemovalExecutor::Events RemovalExecutor::events(RemovalPlan plan) const {
    return makeEventStream<RemovalProgress, RemovalReport>(
        [executor = *this, plan = std::move(plan)](std::stop_token stop,
                                                   const std::function<void(const RemovalProgress&)>& emit) {
            return executor.execute(plan, stop, emit);
        });
}

} // namespace daziru::clutter
