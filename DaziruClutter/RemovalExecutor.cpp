/*
 * Turns a plan of chosen items into moves to the Trash, judging each one again at the moment it
 * would go. A run resolves and opens the plan's roots, orders the items by path length, and takes
 * each through the path rules, a pin inside its open root, and the check against what the scan
 * recorded. The paths trashed so far are shared by the later steps: they settle what a moved
 * folder already covers and which kept files no longer count. Outcomes are gathered by plan index,
 * so the report follows the plan although the work does not. The rules can also be asked without a
 * run, and the run can be had as an event stream.
 */
#include "DaziruClutter/RemovalExecutor.h"

#include "DaziruClutter/DiskTree.h"
#include "DaziruClutter/SystemPaths.h"
#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/EnumNames.h"
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/FileTime.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruPlatform/RemovalCause.h"
#include "DaziruPlatform/ResolvedPaths.h"
#include "DaziruPlatform/Trash.h"
#include "DaziruPlatform/Volumes.h"
#include "DaziruPlatform/XdgFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace daziru::clutter {

namespace {

using namespace std::string_view_literals;

// Entries stand in the order of RemovalRefusal's enumerators, since the lookups get only the table
// and a value. A new refusal needs its entry at the same place here and in kRefusalExplanations,
// and one in kAllRemovalRefusals.
constexpr std::array<std::string_view, 10> kRefusalNames = {
    "outsideScannedRoot", "systemPath",  "protectedLocation", "photosLibrary",   "keptCopyGone",
    "keptCopyChanged",    "copyChanged", "bestShotGone",      "bestShotChanged", "changedSinceScan"};

// Same order as the names above: entry 4, counted from 0, is keptCopyGone in both.
constexpr std::array<std::string_view, 10> kRefusalExplanations = {
    "It lies outside the scanned folder",
    "It is a system file",
    "It is a protected folder",
    "It is in a Photos library",
    "The copy it was kept beside is gone",
    "The copy it was kept beside has changed since the scan",
    "It has changed since the scan, so it is no longer a copy",
    "The best shot it was kept beside is gone",
    "The best shot it was kept beside has changed since the scan",
    "It has changed since the scan"};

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

// Falls back to the normalised text when the path cannot be resolved, so a folder that does not
// exist still gives something to compare with.
std::string resolved(std::string_view path) {
    std::string normalized = normalizePath(path);
    return platform::realPath(normalized).value_or(normalized);
}

// Splits at slashes and drops empty pieces, so "/Volumes//Backup/" gives "Volumes" and "Backup",
// and "/" gives nothing. The pieces are views into `path` and must not outlive it.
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
    // At least one character must follow the prefix: all_of is true for an empty range, so a bare
    // ".Trash-" would otherwise pass.
    if (piece.size() <= prefix.size() || piece.substr(0, prefix.size()) != prefix) return false;
    return std::all_of(piece.begin() + prefix.size(), piece.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// How a file compares, at the moment of acting, with what the scan saw of it.
enum class Standing { asScanned, gone, changed, stopped };

// One signed number, as ScannedVersion::changeTime holds it: 1 s and 5 ns give 1,000,000,005.
// Converting in any other unit would make every recorded change time differ.
std::int64_t nanoseconds(const statx_timestamp& stamp) {
    return static_cast<std::int64_t>(stamp.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(stamp.tv_nsec);
}

// The status of a pinned item as it is now, a link as the link.
std::optional<struct statx> statusOf(const platform::PinnedItem& item) {
    struct statx status {};
    // Asked of the name inside the pinned parent's open descriptor, so renaming a folder higher up
    // cannot lead the question elsewhere.
    if (::statx(item.parent.get(), item.name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS,
                &status) != 0) {
        return std::nullopt;
    }
    return status;
}

// Length first, then whichever times the scan recorded. A time that was not recorded is not
// compared, so with neither the length alone decides.
bool isVersion(const struct statx& status, const ScannedVersion& version) {
    if (static_cast<std::int64_t>(status.stx_size) != version.size) return false;
    if (version.changeTime && nanoseconds(status.stx_ctime) != *version.changeTime) return false;
    // Both sides come from the same conversion, so equal times give equal bits.
    if (version.modificationTime) {
        const double now = platform::fileTimeSeconds(status.stx_mtime);
        if (std::memcmp(&now, &*version.modificationTime, sizeof now) != 0) return false;
    }
    return true;
}

// Without a recorded version there is nothing to hold the item to, and it passes. With one, a
// status that cannot be read counts as changed, which keeps the item in place.
bool isVersionNow(const platform::PinnedItem& item, const std::optional<ScannedVersion>& version) {
    if (!version) return true;
    auto status = statusOf(item);
    return status && isVersion(*status, *version);
}

// A pinned regular file opened for reading (no link followed, its access time left alone), and
// only when it still is the file pinned.
platform::FileDescriptor openPinned(const platform::PinnedItem& item) {
    // O_NONBLOCK keeps the open from waiting for a writer should the name have become a named
    // pipe; the S_ISREG test below then turns the pipe away.
    platform::FileDescriptor fd(platform::openLeavingAccessTime(item.parent.get(), item.name.c_str(),
                                                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    // The status is that of the open descriptor, not of the name, so the file checked is the very
    // file that will be read. Any mismatch returns an empty descriptor, and the caller takes that
    // as changed.
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_dev) != item.identity.device ||
        static_cast<std::uint64_t>(status.st_ino) != item.identity.inode) {
        return {};
    }
    return fd;
}

// Reads up to `count` bytes at `offset`; what was read, or -1.
ssize_t readAt(int fd, unsigned char* buffer, std::size_t count, std::int64_t offset) {
    // pread may return fewer bytes than asked for before the end of the file. Looping until
    // `count` or the end makes a short result mean the end, which compareBytes relies on when it
    // compares lengths.
    std::size_t got = 0;
    while (got < count) {
        ssize_t piece = ::pread(fd, buffer + got, count - got, offset + static_cast<std::int64_t>(got));
        // An interrupted call read nothing, and `got` has not moved, so the same range is asked
        // for again.
        if (piece < 0 && errno == EINTR) continue;
        if (piece < 0) return -1;
        if (piece == 0) break;
        got += static_cast<std::size_t>(piece);
    }
    return static_cast<ssize_t>(got);
}

// Whether two open files hold the same bytes, read side by side to the end of both.
Standing compareBytes(int left, int right, std::stop_token stop) {
    constexpr std::size_t kPiece = 1 << 20;
    // Two buffers of 1 MiB each serve the whole comparison, so memory use does not grow with the
    // files.
    std::vector<unsigned char> one(kPiece), two(kPiece);
    ::posix_fadvise(left, 0, 0, POSIX_FADV_SEQUENTIAL);
    ::posix_fadvise(right, 0, 0, POSIX_FADV_SEQUENTIAL);
    for (std::int64_t offset = 0;;) {
        // Checked before each pair of pieces, so a stop takes effect within one piece even in a
        // very large file.
        if (stop.stop_requested()) return Standing::stopped;
        const ssize_t a = readAt(left, one.data(), kPiece, offset);
        const ssize_t b = readAt(right, two.data(), kPiece, offset);
        // Unequal lengths mean one file ended first: with 1,048,576 and 1,048,577 bytes the first
        // round matches and the second reads 0 and 1. A read error gives the same answer, so an
        // unreadable file is never taken for a copy.
        if (a < 0 || b < 0 || a != b) return Standing::changed;
        // Both ended together with no difference found. Two empty files get here in the first
        // round.
        if (a == 0) return Standing::asScanned;
        if (std::memcmp(one.data(), two.data(), static_cast<std::size_t>(a)) != 0) return Standing::changed;
        offset += a;
    }
}

} // namespace

// Fills in identity and data but no `version` and no kept files, so in a run staysBecause lets
// such an item pass; what holds it to the scan is the identity and data handed to the pin.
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
    // The type is recorded beside device and file number. A package is held as a directory, and a
    // link as the link itself.
    item.identity = platform::FileIdentity{node.device(), node.fileID(), type};
    // A further link counts nothing, so its sizes are not the file's.
    if (!node.isDirectory() && !node.flags().contains(DiskNodeFlag::hardLinkDuplicate)) {
        item.data = platform::FileData{node.logicalSize(), node.modificationSeconds()};
    }
    return item;
}

std::string_view explanation(RemovalRefusal refusal) { return platform::enumName(kRefusalExplanations, refusal); }

std::string_view rawValue(RemovalRefusal refusal) { return platform::enumName(kRefusalNames, refusal); }

std::optional<RemovalRefusal> removalRefusalFromRawValue(std::string_view name) {
    return platform::enumFromName<RemovalRefusal>(kRefusalNames, name);
}

std::int64_t RemovalPlan::totalSize() const {
    std::int64_t total = 0;
    for (const RemovalItem& item : items) total += item.allocatedSize;
    return total;
}

// Counts only items moved themselves. If a 10 MB folder was trashed and a 2 MB file inside it was
// planned too, the file is coveredByParent and the total stays 10 MB.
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

// The comparisons are on text, so the path must have its parent folders resolved as the rules' own
// paths are. The order of the tests decides which reason is given when several apply.
std::optional<RemovalRefusal> RemovalRules::refusal(std::string_view path) const {
    if (SystemPaths::isInsidePhotosLibrary(path)) return RemovalRefusal::photosLibrary;
    if (SystemPaths::isSystemPath(path)) return RemovalRefusal::systemPath;

    // These are exact matches: Documents itself stays, while a file in it may go if the later
    // rules allow. The roots are listed too, so a scanned folder is never removed whole.
    bool isProtected =
        path == home ||
        std::find(kProtectedTopFolders.begin(), kProtectedTopFolders.end(), path) != kProtectedTopFolders.end() ||
        std::find(roots.begin(), roots.end(), path) != roots.end() ||
        std::any_of(kProtectedHomeFolders.begin(), kProtectedHomeFolders.end(),
                    [&](std::string_view name) { return path == platform::joinPath(home, name); }) ||
        std::find(userFolders.begin(), userFolders.end(), path) != userFolders.end();
    if (isProtected) return RemovalRefusal::protectedLocation;

    // An empty path has no pieces; the empty name used in place of parts[0] then matches no mount
    // folder.
    auto parts = pieces(path);
    bool isMountFolder =
        std::find(kMountFolders.begin(), kMountFolders.end(), parts.empty() ? ""sv : parts[0]) != kMountFolders.end();
    // Two pieces name a volume, as in /Volumes/Backup. Under /media a third piece may be the
    // volume, as in /media/user/USB. /mnt/disk/file has three pieces under another folder and goes
    // on to the next rules.
    if (isMountFolder && (parts.size() == 2 || (parts.size() == 3 && parts[0] == "media"))) {
        return RemovalRefusal::protectedLocation; // a volume, or a user's folder of volumes
    }

    // Nothing ever leaves a Trash through here: the home folder's (".Trash" of the fixture
    // home, the freedesktop.org Trash of the live one) or one at the top of a volume.
    for (const std::string& trash : trashes) {
        if (SystemPaths::isSameOrInside(path, trash)) return RemovalRefusal::protectedLocation;
    }
    // A piece at any depth counts, so /mnt/disk/.Trash-1000/files/a is refused by its third piece.
    if (std::any_of(parts.begin(), parts.end(), isVolumeTrash)) return RemovalRefusal::protectedLocation;

    // Lying strictly inside one root is enough. With no roots, every path that got this far is
    // refused.
    for (const std::string& root : roots) {
        if (root != path && SystemPaths::isSameOrInside(path, root)) return std::nullopt;
    }
    return RemovalRefusal::outsideScannedRoot;
}

// Expects roots already resolved and resolves the rest here, so that all four parts of the rules
// can be compared as text with a resolved path.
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
        // Resolved because a user folder may be a link to another place, and the paths judged
        // against it have their parent folders resolved.
        userFolders.push_back(resolved(folder));
    }
    // The values follow the field order of RemovalRules. The last three have one type, so a swap
    // would still compile and would change what is refused.
    return {std::move(home), std::move(trashes), std::move(resolvedRoots), std::move(userFolders)};
}

RemovalRules RemovalExecutor::rules(const std::vector<std::string>& roots) const {
    std::vector<std::string> resolvedRoots;
    for (const std::string& root : roots) resolvedRoots.push_back(resolved(root));
    return rulesOver(std::move(resolvedRoots));
}

// Builds the rules anew on each call, resolving the home again. For many paths, take them once
// from rules() and ask those.
std::optional<RemovalRefusal> RemovalExecutor::refusal(std::string_view path,
                                                       const std::vector<std::string>& resolvedRoots) const {
    return rulesOver(resolvedRoots).refusal(path);
}

RemovalReport RemovalExecutor::execute(const RemovalPlan& plan, std::stop_token stop,
                                       const ProgressCallback& progress) const {
    std::vector<std::string> roots;
    // Runs in step with `roots`: entry i is the open folder of roots[i].
    std::vector<std::optional<platform::PinnedFolder>> pinned;
    roots.reserve(plan.allowedRoots.size());
    for (const std::string& root : plan.allowedRoots) {
        roots.push_back(resolved(root));
        auto folder = platform::PinnedFolder::open(roots.back());
        // A root that cannot be opened still gets an entry, an empty one, or the indexes would
        // part. Its items then end as failed, unless another open root holds them.
        pinned.push_back(folder ? std::optional(std::move(*folder)) : std::nullopt);
    }
    // Takes a copy of the roots, because `pin` still needs them.
    const RemovalRules rules = rulesOver(roots);
    const platform::HeldMountTable mounts; // one read of the mount table per run
    // The item at a checked path, reached from the open root it lies in.
    auto pin = [&](const std::string& path, const std::optional<platform::FileIdentity>& identity,
                   const std::optional<platform::FileData>& data =
                       std::nullopt) -> platform::Expected<platform::PinnedItem, platform::RemovalError> {
        // Takes the first open root, in plan order, that strictly holds the path; when roots lie
        // inside each other, any of them will do.
        for (std::size_t i = 0; i < roots.size(); ++i) {
            if (pinned[i] && roots[i] != path && SystemPaths::isSameOrInside(path, roots[i])) {
                return pinned[i]->find(path, identity, data);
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
    // The index leads back to the plan's item after sorting. The resolved path is what the rules,
    // the pin and `trashed` work on.
    for (std::size_t i = 0; i < plan.items.size(); ++i) pending.push_back({i, resolver.of(plan.items[i].path)});
    // A folder always comes before anything inside it.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const Pending& a, const Pending& b) { return a.path.size() < b.path.size(); });

    // Indexed as the plan's items are, not in the order of work.
    std::vector<std::optional<RemovalOutcome>> outcomes(plan.items.size());
    std::vector<std::string> trashed;
    // Matches the same path as well as one inside, so an item listed twice is moved once and then
    // reported as covered.
    auto isTrashed = [&](const std::string& path) {
        return std::any_of(trashed.begin(), trashed.end(),
                           [&](const std::string& folder) { return SystemPaths::isSameOrInside(path, folder); });
    };
    // How one kept file stands beside the pinned item about to go.
    auto standingOf = [&](const KeptFile& kept, const platform::PinnedItem& item, KeptBeside beside) {
        // Resolved in the same way as the items' paths, or one file reached through two spellings
        // would look like two.
        const std::string path = resolver.of(kept.path);
        // An item cannot be the copy it is kept beside, and a kept file trashed earlier in this
        // run no longer counts. Without this the last copy of a group could go.
        if (path == item.path || isTrashed(path)) return Standing::gone;
        // Pinned without an identity, so that another file found at the place can be told apart
        // below as changed, not gone.
        auto found = pin(path, std::nullopt);
        // Not at its place: moved, renamed, or something other than a file put there (a link).
        if (!found || found->identity.type != S_IFREG) return Standing::gone;
        if (kept.identity &&
            (found->identity.device != kept.identity->device || found->identity.inode != kept.identity->inode)) {
            return Standing::changed;
        }
        if (!isVersionNow(*found, kept.version)) return Standing::changed;
        if (beside != KeptBeside::sameContent) return Standing::asScanned;
        // The bytes are compared through the two pinned items, the same ones whose versions are
        // checked, not through their paths.
        auto left = openPinned(item);
        auto right = openPinned(*found);
        if (!left || !right) return Standing::changed;
        Standing compared = compareBytes(left.get(), right.get(), stop);
        // Written to while it was read: what was compared is not what stays.
        if (compared == Standing::asScanned && !isVersionNow(*found, kept.version)) return Standing::changed;
        return compared;
    };
    // Nothing when the item may go now; else why it stays (or that the run was stopped).
    auto staysBecause = [&](const platform::PinnedItem& item,
                            const RemovalItem& planned) -> std::optional<RemovalOutcome> {
        const bool copy = planned.beside == KeptBeside::sameContent;
        // Comes before any kept file is read, so an item that changed is refused without the cost
        // of comparing contents.
        if (!isVersionNow(item, planned.version)) {
            return RemovalOutcome::refused(copy ? RemovalRefusal::copyChanged : RemovalRefusal::changedSinceScan);
        }
        if (planned.beside == KeptBeside::nothing) return std::nullopt;
        // Remembers how the most preferred kept file failed, which is the reason given if none
        // holds: the first changed and the second gone gives keptCopyChanged.
        std::optional<Standing> first;
        for (const KeptFile& kept : planned.kept) {
            const Standing standing = standingOf(kept, item, planned.beside);
            if (standing == Standing::asScanned) {
                // The copy compared is the copy that goes: it must not have changed meanwhile.
                if (!isVersionNow(item, planned.version)) return RemovalOutcome::refused(RemovalRefusal::copyChanged);
                return std::nullopt;
            }
            // A stop during a long comparison ends this item as cancelled, not as refused.
            if (standing == Standing::stopped) return RemovalOutcome::cancelled();
            if (!first) first = standing;
        }
        // An empty list of kept files counts as gone, so an item that needs one beside it stays.
        const bool gone = first.value_or(Standing::gone) == Standing::gone;
        if (copy) return RemovalOutcome::refused(gone ? RemovalRefusal::keptCopyGone : RemovalRefusal::keptCopyChanged);
        return RemovalOutcome::refused(gone ? RemovalRefusal::bestShotGone : RemovalRefusal::bestShotChanged);
    };
    for (std::size_t position = 0; position < pending.size(); ++position) {
        const Pending& item = pending[position];
        if (progress) {
            // `position` is the number already handled: the first of three items reports 0 of 3.
            // The path shown is the plan's own spelling, not the resolved one.
            progress(RemovalProgress{static_cast<std::int64_t>(position), static_cast<std::int64_t>(pending.size()),
                                     plan.items[item.index].path});
        }
        RemovalOutcome outcome;
        // The order of these tests matters. What lies in a folder trashed earlier no longer exists
        // at its place, so asking itemExists before isTrashed would report alreadyGone where
        // coveredByParent is meant. The path rules come before anything is opened or moved.
        if (stop.stop_requested()) {
            outcome = RemovalOutcome::cancelled();
        } else if (auto refused = rules.refusal(item.path)) {
            outcome = RemovalOutcome::refused(*refused);
        } else if (isTrashed(item.path)) {
            outcome = RemovalOutcome::coveredByParent();
        } else if (!operations->itemExists(item.path)) {
            outcome = RemovalOutcome::alreadyGone();
        } else if (auto found = pin(item.path, plan.items[item.index].identity, plan.items[item.index].data); !found) {
            const auto& error = found.error();
            const RemovalItem& planned = plan.items[item.index];
            // The item was there for itemExists and vanished before it was pinned, which is the
            // same outcome as being gone already.
            if (error.kind == platform::RemovalErrorKind::missing) {
                outcome = RemovalOutcome::alreadyGone();
            } else if (error.kind == platform::RemovalErrorKind::itemChanged && planned.version) {
                // Another file at its place is not the one the scan judged.
                outcome = RemovalOutcome::refused(planned.beside == KeptBeside::sameContent
                                                      ? RemovalRefusal::copyChanged
                                                      : RemovalRefusal::changedSinceScan);
            } else {
                // ESTALE fills in when the error carries no system error number. An item without a
                // recorded version that proves changed also ends here, as failed rather than
                // refused.
                outcome =
                    RemovalOutcome::failed(ClutterFileError{"removal", error.errorNumber ? error.errorNumber : ESTALE,
                                                            error.message, false, platform::removalCause(error)});
            }
        } else if (auto stays = staysBecause(*found, plan.items[item.index])) {
            outcome = std::move(*stays);
        } else if (auto moved = operations->moveToTrash(*found)) {
            outcome = RemovalOutcome::trashed(std::move(moved.value()));
            // Recorded only after a move that worked. If moving a folder fails, the items inside
            // it are not covered and are each tried in turn.
            trashed.push_back(item.path);
        } else {
            outcome = RemovalOutcome::failed(moved.error());
        }
        outcomes[item.index] = std::move(outcome);
    }

    RemovalReport report;
    report.outcomes.reserve(plan.items.size());
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
        // Walks the plan, not `pending`, which puts the outcomes back in the plan's order.
        report.outcomes.push_back({plan.items[i], outcomes[i].value_or(RemovalOutcome::cancelled())});
    }
    return report;
}

// The stream's work holds its own copies of the executor and the plan, so neither the object it
// was asked of nor the caller's plan has to outlive the call. The file operations stay shared
// through their pointer.
RemovalExecutor::Events RemovalExecutor::events(RemovalPlan plan) const {
    return makeEventStream<RemovalProgress, RemovalReport>(
        [executor = *this, plan = std::move(plan)](std::stop_token stop,
                                                   const std::function<void(const RemovalProgress&)>& emit) {
            return executor.execute(plan, stop, emit);
        });
}

} // namespace daziru::clutter
