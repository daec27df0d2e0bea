#pragma once

#include "DaziruClutter/ClutterEvent.h"
#include "DaziruClutter/ClutterFileOperations.h"
#include "DaziruPlatform/FileIdentity.h"
#include "DaziruPlatform/PinnedFolder.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace daziru::clutter {

// The version of a file a scan looked at: its length and the last change of its status (any
// write, truncation, new link or change of mode moves it on) or, where the scan kept only that,
// its modification time.
struct ScannedVersion {
    std::int64_t size = 0;
    std::optional<std::int64_t> changeTime;   // nanoseconds since 1970
    std::optional<double> modificationTime;   // seconds since 1970, as a disk tree keeps it
    bool operator==(const ScannedVersion&) const = default;
};

// A file an item may only leave beside: the kept copy of a duplicate, the best shot of a photo.
struct KeptFile {
    std::string path;
    std::optional<platform::FileIdentity> identity; // what the scan saw at the path, when it recorded that
    std::optional<ScannedVersion> version;
    bool operator==(const KeptFile&) const = default;
};

// What must still hold, at the moment of acting, for an item to go beside its kept files.
enum class KeptBeside {
    nothing,
    sameContent, // a duplicate: one kept copy is still there as scanned and byte for byte the same
    stillThere,  // a similar photo: its best shot is still there as scanned
};

struct RemovalItem {
    std::string path;
    std::int64_t allocatedSize = 0; // what the caller attributes to the item, for totals only
    // What the scan saw at the path, when it recorded that; the item is moved only while it
    // still is that item, in that version.
    std::optional<platform::FileIdentity> identity;
    std::optional<ScannedVersion> version;
    KeptBeside beside = KeptBeside::nothing;
    std::vector<KeptFile> kept; // in order of preference; the first one that holds is enough
    // What the scan saw of a file's data, when it recorded that; a file written since stays.
    std::optional<platform::FileData> data;
    bool operator==(const RemovalItem&) const = default;
};

class DiskNode;

// The node as its scan saw it: its identity and, for a file, its length and modification time,
// so that only that very item is moved, unwritten since. A folder is held to its identity alone:
// what it holds changes all the time and goes with it as it is.
RemovalItem scannedRemovalItem(const DiskNode& node, std::int64_t allocatedSize);

struct RemovalPlan {
    std::vector<RemovalItem> items;
    std::vector<std::string> allowedRoots; // the roots the items were found under

    std::int64_t totalSize() const;
    bool operator==(const RemovalPlan&) const = default;
};

// The first four are rules about where an item lies; the rest say that what the scan saw no
// longer holds, so the item stays.
enum class RemovalRefusal {
    outsideScannedRoot,
    systemPath,
    protectedLocation,
    photosLibrary,
    keptCopyGone,     // no kept copy of its group is at its place any more
    keptCopyChanged,  // the kept copy is there but not the file, or not the content, scanned
    copyChanged,      // the duplicate itself changed, so it is no longer a copy
    bestShotGone,     // the best shot of its group is not at its place any more
    bestShotChanged,  // the best shot is there but not as scanned
    changedSinceScan, // the item is not the file, or not the version, that was scanned
};

inline constexpr std::array<RemovalRefusal, 10> kAllRemovalRefusals = {
    RemovalRefusal::outsideScannedRoot, RemovalRefusal::systemPath,      RemovalRefusal::protectedLocation,
    RemovalRefusal::photosLibrary,      RemovalRefusal::keptCopyGone,    RemovalRefusal::keptCopyChanged,
    RemovalRefusal::copyChanged,        RemovalRefusal::bestShotGone,    RemovalRefusal::bestShotChanged,
    RemovalRefusal::changedSinceScan};
std::string_view rawValue(RemovalRefusal refusal);
std::optional<RemovalRefusal> removalRefusalFromRawValue(std::string_view name);
// Why it stays, in plain English ("The copy it was kept beside is gone"), for log lines.
std::string_view explanation(RemovalRefusal refusal);

struct RemovalOutcome {
    enum class Kind {
        trashed,         // moved to the Trash; trashPath tells where, when known
        alreadyGone,     // nothing is at the item's resolved path any more
        coveredByParent, // the same path or a folder holding it was trashed earlier in the run
        refused,         // a refusal rule applies; the item was not touched
        failed,          // the move failed; error tells why
        cancelled,       // the run was stopped before this item
    };

    Kind kind = Kind::cancelled;
    std::optional<std::string> trashPath;
    std::optional<RemovalRefusal> refusal;
    std::optional<ClutterFileError> error;

    static RemovalOutcome trashed(std::optional<std::string> trashPath) {
        return {Kind::trashed, std::move(trashPath)};
    }
    static RemovalOutcome alreadyGone() { return {Kind::alreadyGone}; }
    static RemovalOutcome coveredByParent() { return {Kind::coveredByParent}; }
    static RemovalOutcome refused(RemovalRefusal why) { return {Kind::refused, std::nullopt, why}; }
    static RemovalOutcome failed(ClutterFileError why) {
        return {Kind::failed, std::nullopt, std::nullopt, std::move(why)};
    }
    static RemovalOutcome cancelled() { return {Kind::cancelled}; }

    bool operator==(const RemovalOutcome&) const = default;
};

struct RemovalReport {
    struct Entry {
        RemovalItem item;
        RemovalOutcome outcome;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> outcomes; // in the plan's order

    std::int64_t trashedSize() const;
    std::int64_t trashedCount() const;
    bool operator==(const RemovalReport&) const = default;
};

struct RemovalProgress {
    std::int64_t done = 0; // items handled before the current one
    std::int64_t total = 0;
    std::string current; // the item about to be handled
    bool operator==(const RemovalProgress&) const = default;
};

// The refusal rules with the home, its Trash and the roots resolved once: judging a path then
// costs no system call, so a screen may ask for every row it shows.
struct RemovalRules {
    std::string home;
    std::vector<std::string> trashes;
    std::vector<std::string> roots;
    // The home's own folders that user-dirs.dirs names (~/Musik, ~/Bilder), kept like ~/Music.
    std::vector<std::string> userFolders;

    // Nothing when the path (its parent folders resolved) may go.
    std::optional<RemovalRefusal> refusal(std::string_view resolvedPath) const;
};

// Moves chosen items to the Trash one by one under fixed refusal rules, judged on paths whose
// parent folders are resolved (the item itself is not: a link goes as the link). An item must lie
// strictly inside one of the plan's roots and be neither a system path, a Photos library member,
// a protected folder (top folders of the disk and the home folder, volume mount points, a root
// itself) nor anything in a Trash. Each root is kept open for the run and every item is reached
// from it without following links, then moved out of that open folder: a link swapped in after
// the checks leads nowhere. An item with a recorded identity (and data) is moved only while it
// still is that item, checked again at the moment of the move; one that is not fails with the
// cause `changed` and stays. Every item ends in one outcome; nothing is deleted.
// the checks leads nowhere. Immediately before an item goes it must still be what the scan saw
// (device, inode, length, change time) and, for a duplicate, one of its kept copies must still be
// at its place as scanned and byte for byte the same; a similar photo's best shot must still be
// there. Otherwise the item stays, refused with the reason. Every item ends in one outcome;
// nothing is deleted.
struct RemovalExecutor {
    using ProgressCallback = std::function<void(const RemovalProgress&)>;
    using Events = ClutterEventStream<RemovalProgress, RemovalReport>;

    std::shared_ptr<ClutterFileOperations> operations;
    std::string homeDirectory; // the user's home, or the fixture home

    RemovalExecutor(std::shared_ptr<ClutterFileOperations> operations, std::string homeDirectory)
        : operations(std::move(operations)), homeDirectory(std::move(homeDirectory)) {}

    // Folders first (shorter resolved paths first), so what lies inside a trashed folder becomes
    // coveredByParent. Progress comes before each item; once stop is requested every remaining
    // item is cancelled. Never throws for an item.
    RemovalReport execute(const RemovalPlan& plan, std::stop_token stop = {},
                          const ProgressCallback& progress = {}) const;

    // The same run as a stream: one progress event per item, then the report. Stopping the stream
    // cancels the rest of the run, which still ends with a complete report.
    Events events(RemovalPlan plan) const;

    // Nothing when the resolved path may go; resolvedRoots are the plan's roots resolved.
    std::optional<RemovalRefusal> refusal(std::string_view resolvedPath,
                                          const std::vector<std::string>& resolvedRoots) const;
    // The rules a run over `roots` judges by (the roots resolved here): what it would refuse is
    // known before anything is offered.
    RemovalRules rules(const std::vector<std::string>& roots) const;

private:
    RemovalRules rulesOver(std::vector<std::string> resolvedRoots) const;
};

} // namespace daziru::clutter
