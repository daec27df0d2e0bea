#include "DaziruClutter/DuplicateFinder.h"

#include "DaziruClutter/FileHasher.h"
#include "DaziruClutter/SystemPaths.h"
#include "DaziruClutter/UnicodeText.h"
#include "DaziruPlatform/EnumNames.h"
#include "DaziruPlatform/EventStream.h"
#include "DaziruPlatform/FileTime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <span>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace daziru::clutter {

namespace {

constexpr std::array<std::string_view, 5> kKeepReasonNames = {"preferredLocation", "originalName", "olderCreationDate",
                                                              "shorterPath", "tieBreak"};
constexpr std::array<std::string_view, 3> kPhaseNames = {"sizing", "sampling", "hashing"};
constexpr std::int64_t kCancellationCheckInterval = 4096;

using Candidate = DuplicateFinder::Candidate;
using Date = DuplicateFinder::Date;
using QuickPrints = std::vector<std::optional<QuickDigest>>; // by candidate index
using Group = std::vector<std::size_t>;                      // candidate indices

struct InodeHash {
    std::size_t operator()(const DuplicateFinder::InodeID& id) const {
        return std::hash<std::uint64_t>()(id.fileID * 0x9E3779B97F4A7C15ULL ^ id.device);
    }
};

struct QuickHash {
    std::size_t operator()(const QuickDigest& digest) const {
        return digest.low ^ (digest.high * 0x9E3779B97F4A7C15ULL);
    }
};

bool isInsideAny(std::string_view path, const std::vector<std::string>& folders) {
    return std::any_of(folders.begin(), folders.end(),
                       [&](const std::string& folder) { return SystemPaths::isSameOrInside(path, folder); });
}

std::vector<std::string> normalizedAll(const std::vector<std::string>& paths) {
    std::vector<std::string> result;
    result.reserve(paths.size());
    for (const auto& path : paths) result.push_back(normalizePath(path));
    return result;
}

// Characters, not bytes, as the user reads a path.
std::size_t characterCount(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Runs `work` for the tasks 0 ..< count with at most `concurrency` at a time, each worker with a
// hasher of its own, and hands every result to `collect` on the calling thread, which alone
// stores results and reports progress. Workers take neighbouring tasks in small batches (files
// of one folder stay together) and hand results over a batch at a time. With one worker it all
// runs on the calling thread.
template <class Result, class Work, class Collect>
void runAll(std::size_t count, int concurrency, std::stop_token stop, Work&& work, Collect&& collect) {
    if (count == 0) return;
    std::size_t workerCount = std::min<std::size_t>(static_cast<std::size_t>(std::max(1, concurrency)), count);
    if (workerCount == 1) {
        FileHasher hasher;
        for (std::size_t task = 0; task < count; ++task) {
            platform::throwIfStopRequested(stop);
            collect(task, work(hasher, task, stop));
        }
        return;
    }

    const std::size_t batchSize = std::clamp<std::size_t>(count / (workerCount * 16), 1, 32);
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::pair<std::size_t, Result>> results;
    std::exception_ptr failure;
    bool cancelled = false;
    std::size_t running = workerCount;
    std::atomic<std::size_t> next{0};

    // A worker that fails stops the others; so does the caller.
    std::stop_source passStop;
    std::stop_callback forward(stop, [&] { passStop.request_stop(); });
    std::stop_token workerStop = passStop.get_token();

    auto worker = [&] {
        try {
            FileHasher hasher;
            std::vector<std::pair<std::size_t, Result>> batch;
            while (true) {
                std::size_t first = next.fetch_add(batchSize);
                if (first >= count) break;
                std::size_t last = std::min(count, first + batchSize);
                for (std::size_t task = first; task < last; ++task) {
                    platform::throwIfStopRequested(workerStop);
                    batch.emplace_back(task, work(hasher, task, workerStop));
                }
                {
                    std::lock_guard lock(mutex);
                    for (auto& result : batch) results.push_back(std::move(result));
                }
                batch.clear();
                ready.notify_one();
            }
        } catch (const platform::CancellationError&) {
            std::lock_guard lock(mutex);
            cancelled = true;
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!failure) failure = std::current_exception();
            passStop.request_stop();
        }
        {
            std::lock_guard lock(mutex);
            --running;
        }
        ready.notify_one();
    };

    std::vector<std::jthread> workers;
    workers.reserve(workerCount);
    for (std::size_t i = 0; i < workerCount; ++i) workers.emplace_back(worker);

    std::deque<std::pair<std::size_t, Result>> taken;
    std::unique_lock lock(mutex);
    while (true) {
        ready.wait(lock, [&] { return !results.empty() || running == 0; });
        if (results.empty()) break;
        taken.swap(results);
        lock.unlock();
        try {
            if (!cancelled && !failure) {
                for (auto& [task, result] : taken) collect(task, std::move(result));
            }
        } catch (...) {
            lock.lock();
            if (!failure) failure = std::current_exception();
            passStop.request_stop();
            lock.unlock();
        }
        taken.clear();
        lock.lock();
    }
    lock.unlock();
    workers.clear();
    if (failure) std::rethrow_exception(failure);
    if (cancelled || stop.stop_requested()) throw platform::CancellationError();
}

// Splits each group by quick value; members without one drop out, buckets of one vanish.
// Buckets keep the members' order and appear in the order of their first member.
std::vector<Group> regroup(const std::vector<Group>& groups, const QuickPrints& prints) {
    std::vector<Group> result;
    for (const Group& group : groups) {
        std::unordered_map<QuickDigest, std::size_t, QuickHash> bucketOf;
        std::vector<Group> buckets;
        for (std::size_t member : group) {
            const auto& print = prints[member];
            if (!print) continue;
            auto [found, added] = bucketOf.try_emplace(*print, buckets.size());
            if (added) buckets.emplace_back();
            buckets[found->second].push_back(member);
        }
        for (Group& bucket : buckets) {
            if (bucket.size() >= 2) result.push_back(std::move(bucket));
        }
    }
    return result;
}

// A file name's stem as its copy marks are matched: lowercased, the decomposed letters of the marks
// composed, and where each character's bytes begin in the stem (one more entry for the end).
struct FoldedName {
    std::u32string text;
    std::vector<std::size_t> at;
};

// One UTF-8 sequence at `from`; a byte that begins none stands alone, so every byte is kept.
std::pair<char32_t, std::size_t> readCharacter(std::string_view bytes, std::size_t from) {
    const auto lead = static_cast<unsigned char>(bytes[from]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    if (length == 0 || from + length > bytes.size()) return {U'\uFFFD', 1};
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[from + i]);
        if ((next & 0xC0) != 0x80) return {U'\uFFFD', 1};
        value = (value << 6) | (next & 0x3F);
    }
    return {value, length};
}

// The letters of the marks below that a decomposed name (as macOS tools and some disks keep names)
// spells as a base and a combining mark.
struct Composition {
    char32_t base;
    char32_t mark;
    char32_t composed;
};
constexpr Composition kCompositions[] = {{U'o', U'\u0301', U'\u00F3'}, {U'\u30D2', U'\u309A', U'\u30D4'}};

FoldedName fold(std::string_view stem) {
    FoldedName folded;
    for (std::size_t from = 0; from < stem.size();) {
        const auto [character, length] = readCharacter(stem, from);
        const char32_t lower = lowercased(character);
        const Composition* composition = nullptr;
        if (!folded.text.empty()) {
            for (const Composition& candidate : kCompositions) {
                if (candidate.base == folded.text.back() && candidate.mark == lower) composition = &candidate;
            }
        }
        if (composition) {
            folded.text.back() = composition->composed;
        } else {
            folded.text.push_back(lower);
            folded.at.push_back(from);
        }
        from += length;
    }
    folded.at.push_back(stem.size());
    return folded;
}

// True when the text is the pattern whole, each '#' standing for one or more ASCII digits.
bool matchesPattern(std::u32string_view text, std::u32string_view pattern) {
    std::size_t t = 0;
    for (char32_t p : pattern) {
        if (p == U'#') {
            const std::size_t digitsFrom = t;
            while (t < text.size() && text[t] >= U'0' && text[t] <= U'9') ++t;
            if (t == digitsFrom) return false;
        } else if (t < text.size() && text[t] == p) {
            ++t;
        } else {
            return false;
        }
    }
    return t == text.size();
}

bool matchesAny(std::u32string_view text, std::span<const std::u32string_view> patterns) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](std::u32string_view pattern) { return matchesPattern(text, pattern); });
}

// What file managers write for a copy, lowercase, from their translations: Windows Explorer
// ("name - Copy", "name - Copie (2)", "name — копия"), Finder ("name copy 2", "name のコピー"),
// Nautilus and Nemo ("name (copy)", "name (another copy)", "name (3rd copy)"), older ones
// ("Copy of name"); Dolphin numbers ("name (1)").
// A copy's word, alone or with its number, after a separator or in parentheses.
constexpr std::u32string_view kCopyWords[] = {
    U"copy",    U"copy #",     U"kopie",        U"kopie #",    U"copie",   U"copie #", U"copia",
    U"copia #", U"c\u00F3pia", U"c\u00F3pia #", U"kopia",      U"kopia #", U"копия",   U"копия #",
    U"コピー",  U"コピー #",   U"のコピー",     U"のコピー #", U"副本",    U"副本 #",
};
// Only in parentheses: the number alone, another copy, the nth copy.
// clang-format off
constexpr std::u32string_view kParenthesisedMarks[] = {
    U"#",
    U"another copy", U"#st copy", U"#nd copy", U"#rd copy", U"#th copy",   // English
    U"weitere kopie", U"#. kopie",                                         // German
    U"autre copie", U"#e copie",                                           // French
    U"otra copia", U"#.\u00AA copia", U"#\u00AA copia",                    // Spanish
    U"altra copia", U"#a copia",                                           // Italian
    U"inna kopia", U"#. kopia",                                            // Polish
    U"другая копия", U"#-я копия",                                         // Russian
    U"別のコピー", U"# 番目のコピー", U"#番目のコピー",                    // Japanese
    U"outra c\u00F3pia", U"#\u00AA c\u00F3pia", U"#.\u00AA c\u00F3pia",   // Portuguese
    U"andere kopie", U"#e kopie",                                          // Dutch
    U"另一个副本", U"第 # 个副本", U"第#个副本",                           // Chinese
};
// clang-format on
// What stands between a name and the copy's word after it.
constexpr std::u32string_view kSeparators[] = {U" - ", U" \u2014 ", U" \u2013 ", U" "};
// A copy's word before the name.
constexpr std::u32string_view kCopyPrefixes[] = {
    U"copy of ",       U"kopie von ", U"copie de ", U"copia de ", U"copia di ",
    U"c\u00F3pia de ", U"kopie van ", U"копия ",    U"复件 ",
};

// Takes one copy mark off the end or the start of a file name's stem; false when it has none.
bool takeCopyMark(std::string& stem) {
    const FoldedName name = fold(stem);
    const std::u32string_view text = name.text;
    // "IMG (1)", "IMG (copy)", "IMG (copy 2)", "IMG (another copy)", "IMG (3rd copy)", "IMG (Kopie)"
    if (text.ends_with(U')')) {
        if (const auto open = text.rfind(U" ("); open != std::u32string_view::npos && open > 0) {
            const std::u32string_view inner = text.substr(open + 2, text.size() - open - 3);
            if (matchesAny(inner, kCopyWords) || matchesAny(inner, kParenthesisedMarks)) {
                stem.erase(name.at[open]);
                return true;
            }
        }
    }
    // "IMG - Copy", "IMG - Kopie", "IMG copy", "IMG copy 2", "IMG Kopie"
    for (std::u32string_view separator : kSeparators) {
        for (std::size_t at = text.find(separator); at != std::u32string_view::npos && at > 0;
             at = text.find(separator, at + 1)) {
            if (matchesAny(text.substr(at + separator.size()), kCopyWords)) {
                stem.erase(name.at[at]);
                return true;
            }
        }
    }
    // "Copy of IMG", "Kopie von IMG"
    for (std::u32string_view prefix : kCopyPrefixes) {
        if (text.starts_with(prefix) && text.size() > prefix.size()) {
            stem.erase(0, name.at[prefix.size()]);
            return true;
        }
    }
    return false;
}

// The file's birth time as the file system keeps it, when the path still names the same file;
// nothing otherwise (the candidate's own time then stands).
struct AfterMatch {
    std::optional<Date> created;
    std::optional<std::int64_t> changed;
};

// The birth time to its full precision and the status change time of a file that matched,
// while it still is the candidate listed.
AfterMatch afterMatch(const Candidate& candidate) {
    struct statx status {};
    if (::statx(AT_FDCWD, candidate.path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME | STATX_CTIME | STATX_SIZE,
                &status) != 0 ||
        status.stx_ino != candidate.inode.fileID ||
        (candidate.inode.device != 0 && makedev(status.stx_dev_major, status.stx_dev_minor) != candidate.inode.device)) {
        return {};
    }
    AfterMatch after;
    if (status.stx_mask & STATX_BTIME) after.created = platform::fileTime(status.stx_btime);
    if ((status.stx_mask & STATX_CTIME) && static_cast<std::int64_t>(status.stx_size) == candidate.size) {
        after.changed = static_cast<std::int64_t>(status.stx_ctime.tv_sec) * 1'000'000'000 + status.stx_ctime.tv_nsec;
    }
    return after;
}

FileIdentity identityOf(const Candidate& candidate) {
    return FileIdentity{candidate.inode.device, candidate.inode.fileID, candidate.size};
}

} // namespace

std::string_view rawValue(KeepReason reason) { return daziru::platform::enumName(kKeepReasonNames, reason); }

std::optional<KeepReason> keepReasonFromRawValue(std::string_view name) {
    return daziru::platform::enumFromName<KeepReason>(kKeepReasonNames, name);
}

std::string_view rawValue(DuplicateProgress::Phase phase) { return daziru::platform::enumName(kPhaseNames, phase); }

DuplicateOptions::DuplicateOptions(std::int64_t minimumSize, std::int64_t edgeSampleSize,
                                   std::vector<std::string> excludedPaths, int concurrency, std::string homeDirectory)
    : minimumSize(minimumSize), edgeSampleSize(edgeSampleSize), excludedPaths(std::move(excludedPaths)),
      concurrency(std::max(1, concurrency)), homeDirectory(std::move(homeDirectory)) {}

std::int64_t DuplicateGroup::reclaimableSize() const {
    std::int64_t total = 0;
    for (const DuplicateFile& file : files) {
        if (file.path != suggestedKeep) total += file.allocatedSize;
    }
    return total;
}

int DuplicateFinder::locationRank(std::string_view path) const {
    std::string canonical = normalizePath(path);
    std::string home = normalizePath(options.homeDirectory);
    if (home == "/") home.clear();
    auto under = [&](std::string_view name) {
        return SystemPaths::isSameOrInside(canonical, home + "/" + std::string(name));
    };
    if (under("Documents") || under("Pictures")) return 0;
    if (under("Downloads") || under("Desktop")) return 2;
    return 1;
}

std::pair<std::string, int> DuplicateFinder::copyNameRoot(std::string_view name) {
    const auto dot = name.rfind('.');
    const bool hasExtension = dot != std::string_view::npos && dot > 0;
    std::string stem(hasExtension ? name.substr(0, dot) : name);
    int marks = 0;
    // "IMG - Copy (2)" and "IMG (copy) (1)" carry two marks.
    while (marks < 8 && takeCopyMark(stem)) ++marks;
    if (hasExtension) stem += name.substr(dot);
    return {std::move(stem), marks};
}

DuplicateGroup DuplicateFinder::makeGroup(std::string hash, std::vector<Candidate> files) const {
    struct Keyed {
        Candidate candidate;
        int rank;
        bool namedCopy; // its name says it is a copy of another member's
        Date created;   // a missing date sorts after every real one
        std::size_t length;
    };
    std::vector<std::pair<std::string, int>> roots;
    roots.reserve(files.size());
    for (const Candidate& file : files) {
        const auto slash = file.path.rfind('/');
        roots.push_back(copyNameRoot(slash == std::string::npos ? file.path : file.path.substr(slash + 1)));
    }
    std::vector<Keyed> keyed;
    keyed.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        Candidate& file = files[i];
        bool namedCopy = false;
        for (std::size_t j = 0; j < files.size() && !namedCopy; ++j) {
            namedCopy = j != i && roots[i].first == roots[j].first && roots[i].second > roots[j].second;
        }
        int rank = locationRank(file.path);
        Date created = file.created.value_or(Date::max());
        std::size_t length = characterCount(file.path);
        keyed.push_back({std::move(file), rank, namedCopy, created, length});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.namedCopy != b.namedCopy) return !a.namedCopy;
        if (a.created != b.created) return a.created < b.created;
        if (a.length != b.length) return a.length < b.length;
        return a.candidate.path < b.candidate.path;
    });

    const Keyed& keeper = keyed.front();
    auto others = std::span(keyed).subspan(1);
    auto beatsAll = [&](auto better) { return std::all_of(others.begin(), others.end(), better); };

    DuplicateGroup group;
    if (beatsAll([&](const Keyed& other) { return keeper.rank < other.rank; })) {
        group.keepReasons.push_back(KeepReason::preferredLocation);
    }
    if (beatsAll([&](const Keyed& other) { return !keeper.namedCopy && other.namedCopy; })) {
        group.keepReasons.push_back(KeepReason::originalName);
    }
    if (keeper.candidate.created && beatsAll([&](const Keyed& other) { return keeper.created < other.created; })) {
        group.keepReasons.push_back(KeepReason::olderCreationDate);
    }
    if (beatsAll([&](const Keyed& other) { return keeper.length < other.length; })) {
        group.keepReasons.push_back(KeepReason::shorterPath);
    }
    if (group.keepReasons.empty()) group.keepReasons.push_back(KeepReason::tieBreak);

    group.contentHash = std::move(hash);
    group.fileSize = keeper.candidate.size;
    group.suggestedKeep = keeper.candidate.path;
    for (const Keyed& member : keyed) {
        const Candidate& file = member.candidate;
        group.files.push_back(DuplicateFile{file.path, file.allocated, file.created, file.modified, file.inode.device,
                                            file.inode.fileID, file.size, file.changed});
        if (&member != &keeper) group.suggestedRemovals.push_back(file.path);
    }
    return group;
}

std::vector<DuplicateGroup> DuplicateFinder::find(const DiskTree& tree, std::stop_token stop,
                                                  const ProgressCallback& progress) const {
    std::vector<std::string> excluded = normalizedAll(options.excludedPaths);
    std::vector<Candidate> candidates;
    // Grown once: moving every candidate on each regrowth cost more than the walk itself.
    candidates.reserve(static_cast<std::size_t>(std::max<std::int64_t>(tree.fileCount(), 0)));
    std::int64_t visited = 0;
    tree.walk([&](const DiskNode& node, std::string_view path, bool) {
        if (++visited % kCancellationCheckInterval == 0) platform::throwIfStopRequested(stop);
        if (node.kind() == DiskNodeKind::package) return WalkDecision::skipChildren;
        if (isInsideAny(path, excluded)) return WalkDecision::skipChildren;
        if (SystemPaths::isSystemPath(path)) return WalkDecision::skipChildren;
        switch (node.kind()) {
        case DiskNodeKind::directory:
            return node.logicalSize() < options.minimumSize ? WalkDecision::skipChildren : WalkDecision::descend;
        case DiskNodeKind::file:
            if (!node.flags().contains(DiskNodeFlag::cloudOnly) &&
                !node.flags().contains(DiskNodeFlag::hardLinkDuplicate) && node.logicalSize() >= options.minimumSize) {
                candidates.push_back(Candidate{std::string(path), node.logicalSize(), node.allocatedSize(),
                                               InodeID{node.device(), node.fileID()}, node.creationDate(),
                                               node.modificationDate()});
            }
            return WalkDecision::skipChildren;
        default:
            return WalkDecision::skipChildren;
        }
    });
    return findAmong(std::move(candidates), stop, progress);
}

std::vector<DuplicateGroup> DuplicateFinder::find(const std::vector<std::string>& files, std::stop_token stop,
                                                  const ProgressCallback& progress) const {
    std::vector<Candidate> candidates;
    for (const std::string& path : files) {
        struct statx status {};
        constexpr unsigned kMask = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_BLOCKS | STATX_MTIME | STATX_BTIME;
        if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, kMask, &status) != 0) continue;
        if (!S_ISREG(status.stx_mode)) continue;
        auto size = static_cast<std::int64_t>(status.stx_size);
        if (size < options.minimumSize) continue;
        Candidate candidate{path,
                            size,
                            (status.stx_mask & STATX_BLOCKS) ? static_cast<std::int64_t>(status.stx_blocks) * 512 : 0,
                            InodeID{makedev(status.stx_dev_major, status.stx_dev_minor), status.stx_ino},
                            std::nullopt,
                            platform::fileTime(status.stx_mtime)};
        if (status.stx_mask & STATX_BTIME) candidate.created = platform::fileTime(status.stx_btime);
        candidates.push_back(std::move(candidate));
    }
    return findAmong(std::move(candidates), stop, progress);
}

DuplicateFinder::Events DuplicateFinder::events(DiskTree tree) const {
    return makeEventStream<DuplicateProgress, std::vector<DuplicateGroup>>(
        [finder = *this, tree = std::move(tree)](std::stop_token stop,
                                                 const std::function<void(const DuplicateProgress&)>& emit) {
            return finder.find(tree, stop, emit);
        });
}

std::vector<DuplicateGroup> DuplicateFinder::findAmong(std::vector<Candidate> candidates, std::stop_token stop,
                                                       const ProgressCallback& progress) const {
    // Size pass: one entry per physical file in each bucket of equal lengths.
    std::vector<std::size_t> order(candidates.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return candidates[a].size < candidates[b].size; });
    std::vector<Group> sizeGroups;
    for (std::size_t start = 0; start < order.size();) {
        std::size_t end = start + 1;
        while (end < order.size() && candidates[order[end]].size == candidates[order[start]].size) ++end;
        if (end - start >= 2) {
            Group group;
            std::unordered_set<InodeID, InodeHash> seen;
            for (std::size_t i = start; i < end; ++i) {
                if (seen.insert(candidates[order[i]].inode).second) group.push_back(order[i]);
            }
            if (group.size() >= 2) sizeGroups.push_back(std::move(group));
        }
        start = end;
    }
    if (progress) {
        auto count = static_cast<std::int64_t>(candidates.size());
        progress(DuplicateProgress{DuplicateProgress::Phase::sizing, count, count, 0});
    }

    const std::int64_t edge = options.edgeSampleSize;
    const auto longerThanEdges = [&](std::size_t member) { return candidates[member].size > 2 * edge; };

    // A pair of files the two edges cover is compared directly below, which reads each file
    // once; sampling it would read it whole as well and then once more to confirm.
    std::vector<Group> directPairs;
    std::erase_if(sizeGroups, [&](Group& group) {
        if (group.size() != 2 || longerThanEdges(group.front())) return false;
        directPairs.push_back(std::move(group));
        return true;
    });

    // Sampling pass, in path order so the files of one folder are read one after another. Files
    // the two edges cover are read whole here, once.
    QuickPrints edgePrints(candidates.size());
    std::vector<std::size_t> sampleList;
    for (const Group& group : sizeGroups) sampleList.insert(sampleList.end(), group.begin(), group.end());
    std::sort(sampleList.begin(), sampleList.end(),
              [&](std::size_t a, std::size_t b) { return candidates[a].path < candidates[b].path; });
    DuplicateProgress snapshot{DuplicateProgress::Phase::sampling, 0, static_cast<std::int64_t>(sampleList.size()), 0};
    // One quick pass over the list: each file's value under its candidate index, one progress
    // report per file.
    using Quick = std::optional<QuickFingerprint>;
    auto quickPass = [&](const std::vector<std::size_t>& list, QuickPrints& into, auto hash) {
        runAll<Quick>(
            list.size(), options.concurrency, stop,
            [&](FileHasher& hasher, std::size_t task, std::stop_token token) -> Quick {
                auto print = hash(hasher, candidates[list[task]], token);
                return print ? Quick(*print) : std::nullopt;
            },
            [&](std::size_t task, Quick&& print) {
                if (print) into[list[task]] = print->digest;
                snapshot.filesDone += 1;
                snapshot.bytesHashed += print ? print->bytesRead : 0;
                if (progress) progress(snapshot);
            });
    };
    quickPass(sampleList, edgePrints, [&](FileHasher& hasher, const Candidate& candidate, std::stop_token) {
        // Unchecked here: a file changed or replaced since the listing at worst stays a
        // candidate, and the confirmation checks every member's identity.
        return hasher.quickEdgeHash(candidate.path, candidate.size, edge);
    });
    std::vector<Group> sampleGroups = regroup(sizeGroups, edgePrints);

    // Hashing pass: long files in groups of three or more are told apart by a quick value of
    // their whole content first; a pair is compared directly below, which reads each file once.
    QuickPrints fullPrints(candidates.size());
    std::vector<std::size_t> fullList;
    for (const Group& group : sampleGroups) {
        if (group.size() >= 3 && longerThanEdges(group.front()))
            fullList.insert(fullList.end(), group.begin(), group.end());
    }
    // Longest first, so the workers finish together instead of waiting on a long file started last.
    std::stable_sort(fullList.begin(), fullList.end(),
                     [&](std::size_t a, std::size_t b) { return candidates[a].size > candidates[b].size; });
    auto toConfirm = static_cast<std::int64_t>(2 * directPairs.size());
    for (const Group& group : sampleGroups) toConfirm += static_cast<std::int64_t>(group.size());
    snapshot = DuplicateProgress{DuplicateProgress::Phase::hashing, 0,
                                 static_cast<std::int64_t>(fullList.size()) + toConfirm, 0};
    quickPass(fullList, fullPrints, [](FileHasher& hasher, const Candidate& candidate, std::stop_token token) {
        return hasher.quickFullHash(candidate.path, token, identityOf(candidate));
    });

    // Confirmation: no group rests on a quick value; every member is compared byte for byte.
    std::vector<Group> confirmList = std::move(directPairs);
    for (Group& group : sampleGroups) {
        if (group.size() >= 3 && longerThanEdges(group.front())) {
            for (Group& split : regroup({group}, fullPrints)) confirmList.push_back(std::move(split));
        } else {
            confirmList.push_back(std::move(group));
        }
    }
    snapshot.filesTotal = snapshot.filesDone;
    for (const Group& group : confirmList) snapshot.filesTotal += static_cast<std::int64_t>(group.size());
    struct Confirmed {
        std::vector<ContentMatch> matches;
        std::int64_t bytesRead = 0;
        std::vector<AfterMatch> after; // birth to the file system's precision and status change, by member
    };
    std::vector<DuplicateGroup> groups;
    runAll<Confirmed>(
        confirmList.size(), options.concurrency, stop,
        [&](FileHasher& hasher, std::size_t task, std::stop_token token) {
            const Group& group = confirmList[task];
            std::vector<ContentFile> files;
            files.reserve(group.size());
            for (std::size_t member : group) files.push_back({candidates[member].path, identityOf(candidates[member])});
            Confirmed confirmed;
            confirmed.matches =
                hasher.matchContent(files, candidates[group.front()].size, edge, token, confirmed.bytesRead);
            // The tree keeps creation times to the second; a copy made in the same second as its
            // original is told apart by the rest, read only for the few files that matched.
            // The change time read here is the version a removal later holds the file to.
            if (!confirmed.matches.empty()) {
                confirmed.after.reserve(group.size());
                for (std::size_t member : group) confirmed.after.push_back(afterMatch(candidates[member]));
            }
            return confirmed;
        },
        [&](std::size_t task, Confirmed&& confirmed) {
            const Group& group = confirmList[task];
            for (ContentMatch& match : confirmed.matches) {
                std::vector<Candidate> files;
                files.reserve(match.members.size());
                for (std::size_t member : match.members) {
                    files.push_back(candidates[group[member]]);
                    if (auto created = confirmed.after[member].created) files.back().created = created;
                    files.back().changed = confirmed.after[member].changed;
                }
                groups.push_back(makeGroup(std::move(match.fingerprint), std::move(files)));
            }
            snapshot.filesDone += static_cast<std::int64_t>(group.size());
            snapshot.bytesHashed += confirmed.bytesRead;
            if (progress) progress(snapshot);
        });
    std::sort(groups.begin(), groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
        std::int64_t left = a.reclaimableSize();
        std::int64_t right = b.reclaimableSize();
        if (left != right) return left > right;
        return a.contentHash < b.contentHash;
    });
    return groups;
}

} // namespace daziru::clutter
