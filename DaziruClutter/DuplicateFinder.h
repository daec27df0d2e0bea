#pragma once

#include "DaziruClutter/ClutterEvent.h"
#include "DaziruClutter/DiskTree.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::clutter {

struct DuplicateOptions {
    std::int64_t minimumSize = 0;           // smaller files (by length) are ignored
    std::int64_t edgeSampleSize = 0;        // bytes read from each end for the edge fingerprint
    std::vector<std::string> excludedPaths; // tree search only: nothing at or below them
    int concurrency = 1;                    // most files fingerprinted at the same time, at least 1
    std::string homeDirectory;              // locations are ranked relative to it

    DuplicateOptions(std::int64_t minimumSize, std::int64_t edgeSampleSize, std::vector<std::string> excludedPaths,
                     int concurrency, std::string homeDirectory);
    bool operator==(const DuplicateOptions&) const = default;
};

struct DuplicateFile {
    using Date = std::chrono::system_clock::time_point;

    std::string path;
    std::int64_t allocatedSize = 0;
    std::optional<Date> creationDate;
    std::optional<Date> modificationDate;
    // Which file was compared (0 when unknown), its length and the time its status last changed
    // then (nanoseconds since 1970): a removal acts only while it still is that file.
    std::uint64_t device = 0;
    std::uint64_t fileID = 0;
    std::int64_t size = 0;
    std::optional<std::int64_t> changeTime;
    bool operator==(const DuplicateFile&) const = default;
};

// originalName: the others' names say they are copies of it ("IMG (copy).jpg", "IMG (1).jpg").
enum class KeepReason { preferredLocation, originalName, olderCreationDate, shorterPath, tieBreak };

inline constexpr std::array<KeepReason, 5> kAllKeepReasons = {KeepReason::preferredLocation, KeepReason::originalName,
                                                              KeepReason::olderCreationDate, KeepReason::shorterPath,
                                                              KeepReason::tieBreak};
std::string_view rawValue(KeepReason reason);
std::optional<KeepReason> keepReasonFromRawValue(std::string_view name);

// Files with the same content: the copy to keep first, then the others.
struct DuplicateGroup {
    std::string contentHash; // full SHA-256 of the content, or the edge fingerprint for small files
    std::int64_t fileSize = 0;
    std::vector<DuplicateFile> files;
    std::string suggestedKeep;
    std::vector<KeepReason> keepReasons; // never empty
    std::vector<std::string> suggestedRemovals;

    // Bytes freed by removing every copy but the kept one.
    std::int64_t reclaimableSize() const;
    bool operator==(const DuplicateGroup&) const = default;
};

struct DuplicateProgress {
    enum class Phase { sizing, sampling, hashing };

    Phase phase = Phase::sizing;
    std::int64_t filesDone = 0;
    std::int64_t filesTotal = 0;
    std::int64_t bytesHashed = 0;
    bool operator==(const DuplicateProgress&) const = default;
};

std::string_view rawValue(DuplicateProgress::Phase phase);

// Finds files of equal content in narrowing passes, so most files are never read: equal lengths
// (one entry per physical file), then a quick value (XXH3) of both ends, which covers files no
// longer than the two edges whole, then for long files in groups of three or more a quick value
// of the whole content. What still matches is compared byte for byte before it becomes a group:
// no group rests on a hash alone. The group's fingerprint (SHA-256) is taken on that last read.
struct DuplicateFinder {
    using ProgressCallback = std::function<void(const DuplicateProgress&)>;
    using Events = ClutterEventStream<DuplicateProgress, std::vector<DuplicateGroup>>;
    using Date = std::chrono::system_clock::time_point;

    struct InodeID {
        std::uint64_t device = 0;
        std::uint64_t fileID = 0;
        bool operator==(const InodeID&) const = default;
    };

    struct Candidate {
        std::string path;
        std::int64_t size = 0;
        std::int64_t allocated = 0;
        InodeID inode;
        std::optional<Date> created;
        std::optional<Date> modified;
        std::optional<std::int64_t> changed; // status change, nanoseconds since 1970; read once it matched
        bool operator==(const Candidate&) const = default;
    };

    DuplicateOptions options;

    explicit DuplicateFinder(DuplicateOptions options) : options(std::move(options)) {}

    // The groups below the tree, largest reclaimable size first. Packages, excluded and system
    // paths, cloud-only files and further hard links are left out. Throws
    // platform::CancellationError when stopped; nothing partial is returned. The callback is
    // called one call at a time, from the calling thread.
    std::vector<DuplicateGroup> find(const DiskTree& tree, std::stop_token stop = {},
                                     const ProgressCallback& progress = {}) const;

    // The same over the given files (regular files only, links are not followed); used to check
    // groups again after some of their members were removed.
    std::vector<DuplicateGroup> find(const std::vector<std::string>& files, std::stop_token stop = {},
                                     const ProgressCallback& progress = {}) const;

    // find over the tree as a stream: progress events, then the groups.
    Events events(DiskTree tree) const;

    // The group of candidates with one fingerprint: keeper first, with its reasons. Within one
    // kind of place, a copy whose name says so ("IMG (copy).jpg", "IMG (1).jpg", "IMG - Copy.jpg")
    // comes after the file it names, then the older creation time counts, to its full precision.
    DuplicateGroup makeGroup(std::string hash, std::vector<Candidate> files) const;

    // A file name without the marks that file managers (in their common translations), browsers
    // and systems give a copy, and how many were taken off: "IMG_1000 (copy) (1).jpg" is ("IMG_1000.jpg", 2).
    static std::pair<std::string, int> copyNameRoot(std::string_view name);

    // 0 for Documents and Pictures in the home folder, 2 for Downloads and Desktop, 1 elsewhere.
    int locationRank(std::string_view path) const;

private:
    std::vector<DuplicateGroup> findAmong(std::vector<Candidate> candidates, std::stop_token stop,
                                          const ProgressCallback& progress) const;
};

} // namespace daziru::clutter
