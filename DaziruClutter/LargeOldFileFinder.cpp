/*
 * Picks large and long-unused files out of a scanned disk tree and reports them sorted and grouped
 * by kind. The search takes two passes: a walk keeps files that reach the lowest enabled size
 * limit, then a loop asks the usage source about those candidates alone and settles the reasons.
 * Scanning builds the tree first and hands it to that search, and the event stream runs the same
 * scan on its own copies.
 */
#include "DaziruClutter/LargeOldFileFinder.h"

#include "DaziruClutter/SystemPaths.h"
#include "DaziruPlatform/EnumNames.h"
#include "DaziruPlatform/EventStream.h"

#include <algorithm>
#include <limits>

namespace daziru::clutter {

namespace {

constexpr std::array<std::string_view, 2> kReasonNames = {"large", "old"};
constexpr std::array<std::string_view, 2> kSourceNames = {"spotlight", "fileSystem"};
constexpr std::int64_t kCancellationCheckInterval = 4096;

using Date = ClutterFile::Date;

// An absent date gives way to the other one, so the result is empty only when both are.
std::optional<Date> later(const std::optional<Date>& a, const std::optional<Date>& b) {
    if (!a) return b;
    if (!b) return a;
    return std::max(*a, *b);
}

} // namespace

std::string_view rawValue(ClutterReason reason) { return daziru::platform::enumName(kReasonNames, reason); }

std::optional<ClutterReason> clutterReasonFromRawValue(std::string_view name) {
    return daziru::platform::enumFromName<ClutterReason>(kReasonNames, name);
}

std::string_view rawValue(UsageDateSource source) { return daziru::platform::enumName(kSourceNames, source); }

std::optional<UsageDateSource> usageDateSourceFromRawValue(std::string_view name) {
    return daziru::platform::enumFromName<UsageDateSource>(kSourceNames, name);
}

LargeOldOptions::LargeOldOptions(std::int64_t minimumLargeSize, std::int64_t oldAfterDays, std::int64_t minimumOldSize,
                                 bool includeLarge, bool includeOld, std::vector<std::string> excludedPaths, Date now)
    : minimumLargeSize(minimumLargeSize), oldAfterDays(oldAfterDays), minimumOldSize(minimumOldSize),
      includeLarge(includeLarge), includeOld(includeOld), excludedPaths(std::move(excludedPaths)), now(now) {}

std::optional<std::int64_t> ClutterFile::daysUnused(Date at) const {
    if (!lastUsedDate) return std::nullopt;
    double seconds = std::chrono::duration<double>(at - *lastUsedDate).count();
    // 36 hours give 1.5 and so 1 day; a last use 12 hours after the given date gives -0.5 and so
    // 0, and one 36 hours after it gives -1.
    return static_cast<std::int64_t>(seconds / 86'400.0);
}

std::int64_t FileKindGroup::totalSize() const {
    std::int64_t total = 0;
    for (const ClutterFile& file : files) total += file.allocatedSize;
    return total;
}

// Sums the flat list only: the groups hold copies of the same files, so adding them would count
// each file twice.
std::int64_t LargeOldReport::totalSize() const {
    std::int64_t total = 0;
    for (const ClutterFile& file : files) total += file.allocatedSize;
    return total;
}

LargeOldReport LargeOldFileFinder::find(const DiskTree& tree, std::stop_token stop) const {
    std::vector<std::string> excluded;
    for (const std::string& path : options.excludedPaths) excluded.push_back(normalizePath(path));
    // Counted back from the options' own date, not the clock, so 30 days always means 2,592,000
    // seconds before that date.
    auto cutOff = options.now - std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(
                                    static_cast<double>(options.oldAfterDays) * 86'400.0));
    // With neither reason enabled the limit stays at the maximum, and the reasons tested below
    // leave the report empty.
    std::int64_t threshold = std::numeric_limits<std::int64_t>::max();
    if (options.includeLarge && options.includeOld) {
        // The lower limit, so that neither reason loses files: with 100 MB for large and 10 MB for
        // old, a 50 MB file becomes a candidate and is dropped later if it was used recently.
        threshold = std::min(options.minimumLargeSize, options.minimumOldSize);
    } else if (options.includeLarge) {
        threshold = options.minimumLargeSize;
    } else if (options.includeOld) {
        threshold = options.minimumOldSize;
    }

    struct Found {
        // Points into the tree, which must stay alive until the second pass is done.
        const DiskNode* node;
        std::string path;
    };
    std::vector<Found> candidates;
    std::int64_t visited = 0;
    tree.walk([&](const DiskNode& node, std::string_view path, bool) {
        // Counts before testing, so the first check comes at node 4096; a smaller tree is walked
        // without one.
        if (++visited % kCancellationCheckInterval == 0) platform::throwIfStopRequested(stop);
        if (node.kind() == DiskNodeKind::package) return WalkDecision::skipChildren;
        if (std::any_of(excluded.begin(), excluded.end(),
                        [&](const std::string& folder) { return SystemPaths::isSameOrInside(path, folder); })) {
            return WalkDecision::skipChildren;
        }
        if (SystemPaths::isSystemPath(path)) return WalkDecision::skipChildren;
        if (node.kind() == DiskNodeKind::directory) {
            // Pruning relies on a folder's sizes covering its whole content. Both must fall short,
            // since allocated and logical size can differ either way and files are matched by the
            // logical one.
            bool tooSmall = node.allocatedSize() < threshold && node.logicalSize() < threshold;
            return tooSmall ? WalkDecision::skipChildren : WalkDecision::descend;
        }
        if (node.kind() != DiskNodeKind::file) return WalkDecision::skipChildren;
        // Another hard link to data already counted would add the same space to the totals again.
        if (node.flags().contains(DiskNodeFlag::cloudOnly) || node.flags().contains(DiskNodeFlag::hardLinkDuplicate)) {
            return WalkDecision::skipChildren;
        }
        if (node.logicalSize() >= threshold) candidates.push_back({&node, std::string(path)});
        return WalkDecision::skipChildren;
    });

    LargeOldReport report;
    for (Found& found : candidates) {
        platform::throwIfStopRequested(stop);
        const DiskNode& node = *found.node;
        std::set<ClutterReason> reasons;
        if (options.includeLarge && node.logicalSize() >= options.minimumLargeSize)
            reasons.insert(ClutterReason::large);

        std::optional<Date> lastUsed = later(node.accessDate(), node.modificationDate());
        UsageDateSource source = UsageDateSource::fileSystem;
        // A date from the usage source replaces the access date even when that is later, but a
        // newer modification still wins: usage on 1 March, access on 1 May and modification on 1
        // February give 1 March. The source is then marked as spotlight, even if the modification
        // date was the one taken.
        if (auto used = usage ? usage->lastUsedDate(found.path) : std::nullopt) {
            lastUsed = later(used, node.modificationDate());
            source = UsageDateSource::spotlight;
        }
        // A file without any date is never old, and one last used exactly at the cut-off is not
        // old yet.
        if (options.includeOld && node.logicalSize() >= options.minimumOldSize && lastUsed && *lastUsed < cutOff) {
            reasons.insert(ClutterReason::old);
        }
        if (reasons.empty()) continue;
        // The path is moved out here, so the usage lookup has to come before.
        report.files.push_back(ClutterFile{std::move(found.path), classifyFileName(node.name()), node.allocatedSize(),
                                           node.logicalSize(), lastUsed, source, node.modificationDate(),
                                           std::move(reasons), node.device(), node.fileID(),
                                           node.modificationSeconds()});
    }

    std::sort(report.files.begin(), report.files.end(), [](const ClutterFile& a, const ClutterFile& b) {
        if (a.allocatedSize != b.allocatedSize) return a.allocatedSize > b.allocatedSize;
        // Paths break ties because std::sort does not keep equal elements in order.
        return a.path < b.path;
    });
    for (FileKind kind : kAllFileKinds) {
        FileKindGroup group{kind, {}};
        // Going through the sorted list gives each group the same order; kinds without files get
        // no group.
        for (const ClutterFile& file : report.files) {
            if (file.kind == kind) group.files.push_back(file);
        }
        if (!group.files.empty()) report.groups.push_back(std::move(group));
    }
    return report;
}

LargeOldReport LargeOldFileFinder::scan(const std::string& root, const DiskScanner& scanner, std::stop_token stop,
                                        const DiskScanner::ProgressCallback& progress) const {
    DiskTree tree = scanner.scan(root, stop, progress);
    return find(tree, stop);
}

LargeOldFileFinder::Events LargeOldFileFinder::events(std::string root, DiskScanner scanner) const {
    // Captures copies, so the work does not depend on this finder staying alive; the usage source
    // is shared, not duplicated.
    return makeEventStream<DiskScanProgress, LargeOldReport>(
        [finder = *this, root = std::move(root),
         scanner = std::move(scanner)](std::stop_token stop, const std::function<void(const DiskScanProgress&)>& emit) {
            return finder.scan(root, scanner, stop, emit);
        });
}

} // namespace daziru::clutter
