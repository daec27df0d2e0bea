#pragma once

#include "DaziruClutter/ClutterEvent.h"
#include "DaziruClutter/DiskScanner.h"
#include "DaziruClutter/DiskTree.h"
#include "DaziruClutter/FileKind.h"
#include "DaziruClutter/FileUsageProvider.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::clutter {

enum class ClutterReason { large, old };

inline constexpr std::array<ClutterReason, 2> kAllClutterReasons = {ClutterReason::large, ClutterReason::old};
std::string_view rawValue(ClutterReason reason);
std::optional<ClutterReason> clutterReasonFromRawValue(std::string_view name);

// Where a file's last-used date came from: the usage source, or the file's own times.
enum class UsageDateSource { spotlight, fileSystem };
std::string_view rawValue(UsageDateSource source);
std::optional<UsageDateSource> usageDateSourceFromRawValue(std::string_view name);

struct LargeOldOptions {
    using Date = std::chrono::system_clock::time_point;

    std::int64_t minimumLargeSize = 0; // a file of at least this length is large
    std::int64_t oldAfterDays = 0;     // last used before now minus this many days is old
    std::int64_t minimumOldSize = 0;   // shorter files are never old
    bool includeLarge = false;
    bool includeOld = false;
    std::vector<std::string> excludedPaths; // nothing at or below them is reported
    Date now;

    LargeOldOptions(std::int64_t minimumLargeSize, std::int64_t oldAfterDays, std::int64_t minimumOldSize,
                    bool includeLarge, bool includeOld, std::vector<std::string> excludedPaths, Date now);
    bool operator==(const LargeOldOptions&) const = default;
};

struct ClutterFile {
    using Date = std::chrono::system_clock::time_point;

    std::string path;
    FileKind kind = FileKind::other;
    std::int64_t allocatedSize = 0;
    std::int64_t logicalSize = 0;
    std::optional<Date> lastUsedDate;
    UsageDateSource lastUsedSource = UsageDateSource::fileSystem;
    std::optional<Date> modificationDate;
    std::set<ClutterReason> reasons; // never empty in a report
    // Which file the scan saw (0 when unknown) and its modification time as the scan read it
    // (seconds since 1970, 0 when unknown): a removal acts only while it still is that file.
    std::uint64_t device = 0;
    std::uint64_t fileID = 0;
    double modificationSeconds = 0;

    // Whole days from the last use to the date, truncated toward zero; absent without a last use.
    std::optional<std::int64_t> daysUnused(Date at) const;
    bool operator==(const ClutterFile&) const = default;
};

struct FileKindGroup {
    FileKind kind = FileKind::other;
    std::vector<ClutterFile> files;

    std::int64_t totalSize() const;
    bool operator==(const FileKindGroup&) const = default;
};

struct LargeOldReport {
    std::vector<ClutterFile> files;    // largest allocated size first, equal sizes by path
    std::vector<FileKindGroup> groups; // by the declared order of the kinds

    std::int64_t totalSize() const;
    bool operator==(const LargeOldReport&) const = default;
};

// Single files in a scanned tree that take much space or that nobody used for long. Reads the
// tree and the usage source only; opens no file.
struct LargeOldFileFinder {
    using Events = ClutterEventStream<DiskScanProgress, LargeOldReport>;

    LargeOldOptions options;
    std::shared_ptr<const FileUsageProvider> usage;

    LargeOldFileFinder(LargeOldOptions options, std::shared_ptr<const FileUsageProvider> usage)
        : options(std::move(options)), usage(std::move(usage)) {}

    // Throws platform::CancellationError when stopped; nothing partial is returned.
    LargeOldReport find(const DiskTree& tree, std::stop_token stop = {}) const;
    // Scans the root first; scan failures pass through unchanged.
    LargeOldReport scan(const std::string& root, const DiskScanner& scanner, std::stop_token stop = {},
                        const DiskScanner::ProgressCallback& progress = {}) const;
    // scan as a stream: the scan's progress, then the report.
    Events events(std::string root, DiskScanner scanner) const;
};

} // namespace daziru::clutter
