#include "DaziruClutter/DiskScanner.h"

#include "DaziruClutter/DiskTreeStorage.h"
#include "DaziruClutter/PackageDetector.h"
#include "DaziruClutter/SystemPaths.h"
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/FileTime.h"
#include "DaziruPlatform/FreedMemory.h"

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <thread>
#include <utility>

namespace daziru::clutter {

namespace {

using Access = detail::DiskNodeAccess;
using Clock = std::chrono::steady_clock;

// A listed folder whose subfolders wait, shared by their jobs: its path, which theirs continue
// (empty for "/"), and while the budget of open folders allows, its descriptor, so they are
// opened relative to it (-1 otherwise). A job keeps no path of its own: thousands may wait.
struct ParentFolder {
    std::string path;
    int fd;
    std::atomic<int>* budget;
    ParentFolder(std::string_view path, int fd, std::atomic<int>* budget) : path(path), fd(fd), budget(budget) {}
    ParentFolder(const ParentFolder&) = delete;
    ParentFolder& operator=(const ParentFolder&) = delete;
    ~ParentFolder() {
        if (fd < 0) return;
        ::close(fd);
        budget->fetch_add(1, std::memory_order_relaxed);
    }
};

struct ScanJob {
    DiskNode* node;
    int topIndex;                         // which folder under the root this lies below; -1 for the root itself
    bool otherOwner = false;              // another user's folder (DirectoryLocation::otherOwner)
    std::shared_ptr<ParentFolder> parent; // none for the root
};

// Last in, first out, so the walk runs depth first and pending work stays small.
class WorkQueue {
public:
    // Made by the thread that starts the scan, with room enough that workers seldom grow it (see
    // WorkerSpace); pages of it that are not written are not resident.
    WorkQueue() { stack_.reserve(kRoom); }

    // Workers waiting for a job; a very wide folder borrows them for its status calls.
    std::atomic<int> spareWorkers{0};

    std::optional<ScanJob> next() {
        std::unique_lock lock(mutex_);
        while (!finished_) {
            if (!stack_.empty()) {
                ScanJob job = std::move(stack_.back());
                stack_.pop_back();
                ++active_;
                return job;
            }
            if (active_ == 0) {
                finished_ = true;
                condition_.notify_all();
                break;
            }
            spareWorkers.fetch_add(1, std::memory_order_relaxed);
            condition_.wait(lock);
            spareWorkers.fetch_sub(1, std::memory_order_relaxed);
        }
        return std::nullopt;
    }

    // Adds up to `most` jobs in all to the worker's batch from the top of the stack, without
    // waiting, leaving one for each worker that waits.
    void takeMore(std::vector<ScanJob>& batch, std::size_t most) {
        std::lock_guard lock(mutex_);
        if (finished_) return;
        const auto waiting = static_cast<std::size_t>(std::max(spareWorkers.load(std::memory_order_relaxed), 0));
        while (batch.size() < most && stack_.size() > waiting) {
            batch.push_back(std::move(stack_.back()));
            stack_.pop_back();
            ++active_;
        }
    }

    // Ends the worker's `ended` current jobs and queues the folders it found, except the last
    // one, which the worker keeps and takes next: the same order as pushing it and popping it
    // again, without waking another worker only to find the stack empty.
    std::optional<ScanJob> complete(std::vector<ScanJob>& jobs, int ended) {
        std::optional<ScanJob> own;
        std::size_t pushed = 0;
        bool wakeAll = false;
        {
            std::lock_guard lock(mutex_);
            active_ -= ended;
            if (finished_) {
                // stopped: the new jobs are dropped below
            } else if (!jobs.empty()) {
                ++active_;
                own = std::move(jobs.back());
                jobs.pop_back();
                pushed = jobs.size();
                for (ScanJob& job : jobs) stack_.push_back(std::move(job));
            } else if (active_ == 0 && stack_.empty()) {
                finished_ = true;
                wakeAll = true;
            }
        }
        jobs.clear();
        if (wakeAll || pushed > 1) {
            condition_.notify_all();
        } else if (pushed == 1) {
            condition_.notify_one();
        }
        return own;
    }

    void push(ScanJob job) {
        {
            std::lock_guard lock(mutex_);
            stack_.push_back(std::move(job));
        }
        condition_.notify_all();
    }

    void stop() {
        std::vector<ScanJob> dropped;
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
            dropped.swap(stack_);
        }
        condition_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    static constexpr std::size_t kRoom = 8192;
    std::vector<ScanJob> stack_;
    int active_ = 0;
    bool finished_ = false;
};

// A file with further links, as one worker listed it; which link counts is settled at the end.
struct LinkRecord {
    std::uint64_t device;
    std::uint64_t fileID;
    DiskNode* node;
};

// What each worker owns: its share of the tree's region for the nodes and names it creates, and
// the files with further links it listed. Keeping those per worker, instead of in one shared set,
// keeps a tree of many links from queueing its workers on one lock.
// Its reader and its list of folders found are made by the thread that starts the scan, the list
// with room for what a worker usually needs: a worker thread that allocates much gets an
// allocator arena of its own, whose freed memory stays resident until the process ends. The
// reader's batch and its ring's answers grow in the worker, to one batch at most (some 50 KB).
struct WorkerSpace {
    WorkerSpace(TreeRegion& region, DirectoryReaderKind readerKind, std::atomic<int>* spareWorkers)
        : arena(region), reader(makeDirectoryReader(readerKind, spareWorkers)) {
        found.reserve(kFoundRoom);
    }
    // Subfolders found by one batch of folders before the list grows: their entries are small,
    // and pages of the list that are not written are not resident.
    static constexpr std::size_t kFoundRoom = 4096;
    TreeArena arena;
    std::vector<LinkRecord> links;
    std::unique_ptr<DirectoryReader> reader;
    std::vector<ScanJob> found;
};

// Of every file listed under several links only the first (by where its node lies) counts; the
// others are marked and count nothing. Runs before the sums, while the nodes still sit where the
// workers put them.
void markFurtherLinks(std::vector<LinkRecord>& links) {
    std::sort(links.begin(), links.end(), [](const LinkRecord& a, const LinkRecord& b) {
        if (a.device != b.device) return a.device < b.device;
        if (a.fileID != b.fileID) return a.fileID < b.fileID;
        return std::less<const DiskNode*>()(a.node, b.node);
    });
    for (std::size_t i = 1; i < links.size(); ++i) {
        if (links[i].device != links[i - 1].device || links[i].fileID != links[i - 1].fileID) continue;
        Access::addFlag(*links[i].node, DiskNodeFlag::hardLinkDuplicate);
        Access::setSizes(*links[i].node, 0, 0, 0);
    }
}

std::uint64_t nowNanos() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

// The process's descriptor limit; the scan keeps well inside it (the rest of the application
// needs some).
rlim_t descriptorLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    return limit.rlim_cur == RLIM_INFINITY ? rlim_t(4096) : limit.rlim_cur;
}

// Folders held open while their subfolders wait: a quarter of the limit.
int heldDirectoryBudget() { return static_cast<int>(std::clamp<rlim_t>(descriptorLimit() / 4, 0, 256)); }

// Folders a worker reads at once (each open until its batch is done): the workers share another
// quarter of the limit, and most folders hold a handful of entries, so up to 32 make their
// status calls together (DirectoryReader::readMany).
std::size_t foldersAtOnce(int workers) {
    return static_cast<std::size_t>(std::clamp<rlim_t>(descriptorLimit() / 4 / rlim_t(std::max(workers, 1)), 1, 32));
}

class ScanState {
public:
    ScanState(std::string rootPath, const DiskScanOptions& options, DeviceSet allowedDevices,
              std::set<std::string, std::less<>> excluded, const DiskScanner::ProgressCallback& progress,
              Clock::time_point start)
        : rootPath_(std::move(rootPath)), allowedDevices_(std::move(allowedDevices)),
          excludedPaths_(std::move(excluded)), progress_(progress ? &progress : nullptr), start_(start),
          intervalNanos_(static_cast<std::uint64_t>(std::max<std::int64_t>(options.progressInterval.count(), 0))),
          fdBudget_(heldDirectoryBudget()), foldersAtOnce_(foldersAtOnce(options.parallelism)) {}
    ScanState(const ScanState&) = delete;
    ScanState& operator=(const ScanState&) = delete;
    // Jobs still queued hold folders open against the budget below: drop them first.
    ~ScanState() { queue.stop(); }

    WorkQueue queue;
    std::atomic<std::int64_t> files{0};
    std::atomic<std::int64_t> directories{0};
    std::atomic<std::int64_t> unreadable{0};
    std::atomic<std::int64_t> bytes{0};
    std::atomic<bool> cancelled{false};

    void cancel() {
        cancelled.store(true, std::memory_order_relaxed);
        queue.stop();
    }

    void fail(std::exception_ptr error) {
        {
            std::lock_guard lock(errorMutex_);
            if (!error_) error_ = std::move(error);
        }
        cancel();
    }

    std::exception_ptr error() {
        std::lock_guard lock(errorMutex_);
        return error_;
    }

    void work(WorkerSpace& space) {
        // The reader is ended by the worker itself, however it leaves: its ring belongs to this
        // thread, and a processor the reader held this thread to is given back to it here.
        struct ReaderEnd {
            WorkerSpace& space;
            ~ReaderEnd() { space.reader.reset(); }
        } end{space};
        try {
            DirectoryReader& reader = *space.reader;
            std::vector<ScanJob>& jobs = space.found;
            Batch batch;
            std::optional<ScanJob> job = queue.next();
            while (job) {
                if (cancelled.load(std::memory_order_relaxed)) {
                    queue.stop();
                    return;
                }
                batch.jobs.clear();
                batch.jobs.push_back(std::move(*job));
                queue.takeMore(batch.jobs, foldersAtOnce_);
                process(batch, reader, space, jobs);
                std::optional<ScanJob> kept = queue.complete(jobs, static_cast<int>(batch.jobs.size()));
                reportIfDue(batch.paths.front());
                job = kept ? std::move(kept) : queue.next();
            }
            // While others still add to the tree, this worker's unused room is not held.
            space.arena.release();
        } catch (...) {
            fail(std::current_exception());
        }
    }

private:
    // One folder's entries as the reader hands them over, made into its children's block.
    struct Folder final : DirectoryEntrySink {
        Folder(ScanState& state, ScanJob& job, const std::string& path, WorkerSpace& space, std::vector<ScanJob>& jobs)
            : state(state), job(job), space(space), jobs(jobs),
              prefix(path == "/" ? std::string_view() : std::string_view(path)) {}

        void begin(std::size_t count, std::size_t nameBytes) override {
            block = space.arena.allocate(count, nameBytes, &names);
            room = count;
            nameRoom = nameBytes;
        }
        void take(std::span<const DirectoryEntry> entries) override {
            for (const DirectoryEntry& entry : entries) {
                if (placed == room) return;                     // never more than announced
                if (entry.name.size() + 1 > nameRoom) continue; // renamed longer since it was counted
                nameRoom -= entry.name.size() + 1;
                state.place(*this, entry, block[placed++]);
            }
        }

        ScanState& state;
        ScanJob& job;
        WorkerSpace& space;
        std::vector<ScanJob>& jobs;
        const std::string_view prefix;
        std::vector<std::string> topNames;
        DiskNode* block = nullptr;
        char* names = nullptr;
        std::size_t room = 0;
        std::size_t nameRoom = 0;
        std::size_t placed = 0;
        std::int64_t fileTally = 0;
        std::int64_t byteTally = 0;
        // Where this folder's subfolders lie among the jobs found.
        std::size_t firstJob = 0;
        std::size_t jobCount = 0;
    };

    // The folders a worker reads together; kept from batch to batch for their room (the paths
    // are never shrunk, so each keeps its capacity).
    struct Batch {
        std::vector<ScanJob> jobs;
        std::vector<std::string> paths;
        std::vector<Folder> folders;
        std::vector<DirectoryRequest> requests;
        std::vector<int> closing; // the folders done with, closed together
    };

    void process(Batch& batch, DirectoryReader& reader, WorkerSpace& space, std::vector<ScanJob>& jobs) {
        batch.folders.clear();
        batch.requests.clear();
        batch.folders.reserve(batch.jobs.size());
        if (batch.paths.size() < batch.jobs.size()) batch.paths.resize(batch.jobs.size());
        for (std::size_t i = 0; i < batch.jobs.size(); ++i) {
            ScanJob& job = batch.jobs[i];
            std::string& path = batch.paths[i];
            if (!job.parent) {
                path.assign(rootPath_);
                batch.requests.push_back(
                    {DirectoryLocation{path}, &batch.folders.emplace_back(*this, job, path, space, jobs)});
                continue;
            }
            path.assign(job.parent->path).append(1, '/').append(Access::rawName(*job.node));
            // The kernel reads the name from this path rather than from the node's copy in the
            // tree: under some hypervisors its first read of each page costs a fault, which the
            // tree's many fresh pages would pay once more and these few recycled ones do not.
            const char* name = path.c_str() + job.parent->path.size() + 1;
            // The device its entry's status gave was checked before it was queued (place).
            const bool checked = allowedDevices_.contains(job.node->device());
            batch.requests.push_back({DirectoryLocation{path, job.parent->fd, name, checked, job.otherOwner},
                                      &batch.folders.emplace_back(*this, job, path, space, jobs)});
        }
        // Descriptors the reader kept that no folder has taken yet are closed here, also when
        // reading or settling throws; settle takes each folder's own.
        struct KeptDescriptors {
            std::vector<DirectoryRequest>& requests;
            ~KeptDescriptors() {
                for (DirectoryRequest& request : requests) {
                    if (request.keptFd >= 0) ::close(std::exchange(request.keptFd, -1));
                }
            }
        } kept{batch.requests};
        reader.readMany(batch.requests, allowedDevices_);
        for (ScanJob& job : batch.jobs) job.parent.reset();
        // Closed one by one should settling throw; else all together below.
        struct Closing {
            std::vector<int>& fds;
            ~Closing() {
                for (const int fd : fds) ::close(fd);
                fds.clear();
            }
        } closing{batch.closing};
        batch.closing.reserve(batch.jobs.size());
        for (std::size_t i = 0; i < batch.jobs.size(); ++i) {
            settle(batch.jobs[i], batch.folders[i], batch.requests[i].status,
                   std::exchange(batch.requests[i].keptFd, -1), batch.closing);
        }
        reader.closeMany(batch.closing);
        batch.closing.clear();
    }

    // What a folder's reading came to, into its node; its subfolders get its descriptor. Else its
    // descriptor goes to `closing` (room for it is reserved).
    void settle(ScanJob& job, Folder& folder, DirectoryReadStatus status, int keptFd, std::vector<int>& closing) {
        DiskNode& node = *job.node;
        // Closed unless handed to the subfolders below, also when something throws.
        struct KeptDirectory {
            int fd;
            std::vector<int>& closing;
            ~KeptDirectory() {
                if (fd >= 0) closing.push_back(fd);
            }
        } kept{keptFd, closing};
        if (status.code == DirectoryReadStatus::Code::otherVolume) {
            Access::addFlag(node, DiskNodeFlag::otherVolume);
            return;
        }
        if (status.code == DirectoryReadStatus::Code::failure) {
            Access::addFlag(node, DiskNodeFlag::unreadable);
            unreadable.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        directories.fetch_add(1, std::memory_order_relaxed);
        Access::setChildren(node, folder.block, folder.placed);
        if (folder.fileTally) files.fetch_add(folder.fileTally, std::memory_order_relaxed);
        if (folder.byteTally) bytes.fetch_add(folder.byteTally, std::memory_order_relaxed);

        if (job.topIndex < 0) {
            std::lock_guard lock(topLevelMutex_);
            topLevel_.clear();
            for (std::string& name : folder.topNames) topLevel_.push_back(DiskScanPartialEntry{std::move(name), 0, 0});
        } else if (progress_ && (folder.fileTally > 0 || folder.byteTally > 0)) {
            std::lock_guard lock(topLevelMutex_);
            if (static_cast<std::size_t>(job.topIndex) < topLevel_.size()) {
                topLevel_[job.topIndex].allocatedBytes += folder.byteTally;
                topLevel_[job.topIndex].fileCount += folder.fileTally;
            }
        }

        if (folder.jobCount > 0) {
            int held = -1;
            if (kept.fd >= 0) {
                if (fdBudget_.fetch_sub(1, std::memory_order_relaxed) > 0) {
                    held = std::exchange(kept.fd, -1);
                } else {
                    fdBudget_.fetch_add(1, std::memory_order_relaxed);
                }
            }
            auto parent = std::make_shared<ParentFolder>(folder.prefix, held, &fdBudget_);
            for (std::size_t i = 0; i < folder.jobCount; ++i) folder.jobs[folder.firstJob + i].parent = parent;
        }
    }

    void place(Folder& folder, const DirectoryEntry& entry, DiskNode& child) {
        std::memcpy(folder.names, entry.name.c_str(), entry.name.size() + 1);
        Access::setName(child, folder.names, entry.name.size());
        folder.names += entry.name.size() + 1;
        Access::setEntry(child, entry);
        const bool cloudOnly = (entry.flags & kDatalessFlag) != 0;

        if (entry.type == EntryType::directory) {
            Access::setKind(child,
                            PackageDetector::isPackage(entry.name) ? DiskNodeKind::package : DiskNodeKind::directory);
            if (entry.error != 0) Access::addFlag(child, DiskNodeFlag::unreadable);
            if (!excludedPaths_.empty() && isExcluded(folder.prefix, entry.name)) {
                Access::addFlag(child, DiskNodeFlag::excluded);
            } else if (cloudOnly) {
                Access::addFlag(child, DiskNodeFlag::cloudOnly);
            } else if (!allowedDevices_.empty() && entry.device != 0 && !allowedDevices_.contains(entry.device)) {
                Access::addFlag(child, DiskNodeFlag::otherVolume);
            } else if (entry.error == 0) {
                int topIndex = folder.job.topIndex;
                if (topIndex < 0) {
                    topIndex = static_cast<int>(folder.topNames.size());
                    folder.topNames.push_back(entry.name);
                }
                if (folder.jobCount++ == 0) folder.firstJob = folder.jobs.size();
                const bool otherOwner = user_ != 0 && entry.owner != user_;
                folder.jobs.push_back(ScanJob{&child, topIndex, otherOwner, nullptr});
            }
            return;
        }

        DiskNodeKind kind = entry.type == EntryType::file           ? DiskNodeKind::file
                            : entry.type == EntryType::symbolicLink ? DiskNodeKind::symbolicLink
                                                                    : DiskNodeKind::other;
        Access::setKind(child, kind);
        if (cloudOnly) Access::addFlag(child, DiskNodeFlag::cloudOnly);
        if (entry.error != 0) Access::addFlag(child, DiskNodeFlag::unreadable);
        const std::int64_t allocated = cloudOnly ? 0 : entry.allocatedSize;
        Access::setSizes(child, allocated, entry.logicalSize, 1);
        // Progress counts every link; the tree counts each file once (markFurtherLinks).
        if (entry.type == EntryType::file && entry.linkCount > 1) {
            folder.space.links.push_back(LinkRecord{entry.device, entry.fileID, &child});
        }
        folder.fileTally += 1;
        folder.byteTally += allocated;
    }

    bool isExcluded(std::string_view prefix, const std::string& name) const {
        std::string path;
        path.reserve(prefix.size() + 1 + name.size());
        path.append(prefix).append(1, '/').append(name);
        return excludedPaths_.contains(path);
    }

    void reportIfDue(const std::string& currentPath) {
        if (!progress_) return;
        std::uint64_t now = nowNanos();
        std::uint64_t last = lastReport_.load(std::memory_order_relaxed);
        if (now < last + intervalNanos_) return;
        if (!lastReport_.compare_exchange_strong(last, now, std::memory_order_relaxed)) return;
        DiskScanProgress snapshot;
        {
            std::lock_guard lock(topLevelMutex_);
            snapshot.topLevel = topLevel_;
        }
        std::stable_sort(snapshot.topLevel.begin(), snapshot.topLevel.end(),
                         [](const auto& a, const auto& b) { return a.allocatedBytes > b.allocatedBytes; });
        snapshot.filesScanned = files.load(std::memory_order_relaxed);
        snapshot.directoriesScanned = directories.load(std::memory_order_relaxed);
        snapshot.allocatedBytes = bytes.load(std::memory_order_relaxed);
        snapshot.currentPath = currentPath;
        snapshot.elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_);
        (*progress_)(snapshot);
    }

    const std::string rootPath_;
    const DeviceSet allowedDevices_;
    const std::set<std::string, std::less<>> excludedPaths_;
    const DiskScanner::ProgressCallback* progress_;
    const Clock::time_point start_;
    const std::uint64_t intervalNanos_;
    std::atomic<std::uint64_t> lastReport_{0};
    std::atomic<int> fdBudget_;
    const std::size_t foldersAtOnce_;
    // Whose folders may be opened keeping their access times; root may open any that way.
    const uid_t user_ = ::geteuid();
    std::mutex topLevelMutex_;
    std::vector<DiskScanPartialEntry> topLevel_;
    std::mutex errorMutex_;
    std::exception_ptr error_;
};

std::string resolved(const std::string& normalized) {
    char buffer[PATH_MAX];
    if (::realpath(normalized.c_str(), buffer)) return buffer;
    return normalized;
}

} // namespace

DiskScanError::DiskScanError(Code code, std::int32_t errorNumber)
    : std::runtime_error("scan root unavailable (error " + std::to_string(errorNumber) + ")"), code_(code),
      errorNumber_(errorNumber) {}

DiskScanOptions::DiskScanOptions(bool crossesVolumes, bool packagesAsLeaves, std::set<std::string> excludedPaths,
                                 DirectoryReaderKind reader, int parallelism, std::chrono::nanoseconds progressInterval)
    : crossesVolumes(crossesVolumes), packagesAsLeaves(packagesAsLeaves), excludedPaths(std::move(excludedPaths)),
      reader(reader), parallelism(std::max(parallelism, 1)), progressInterval(progressInterval) {}

int DiskScanOptions::defaultParallelism(int activeProcessors) {
    if (activeProcessors < 4) return 2;
    return std::min(activeProcessors / 2, 6);
}

int DiskScanOptions::activeProcessors() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof(set), &set) == 0) return CPU_COUNT(&set);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

DiskScanOptions DiskScanOptions::defaults() {
    return DiskScanOptions(false, true, {}, DirectoryReaderKind::bulkAttributes, defaultParallelism(activeProcessors()),
                           std::chrono::milliseconds(100));
}

std::string DiskScanner::defaultRoot() {
    if (auto home = platform::envNonEmpty("HOME")) return *home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

DiskTree DiskScanner::scan(const std::string& root, std::stop_token stop, const ProgressCallback& progress) const {
    const Clock::time_point start = Clock::now();
    // A relative root is taken from the current folder, as a file URL made from it would be.
    std::string absolute = root;
    if (absolute.empty() || absolute.front() != '/') {
        std::error_code error;
        absolute = std::filesystem::absolute(root.empty() ? "." : root, error).string();
    }
    const std::string canonical = resolved(normalizePath(absolute));

    struct statx status {};
    constexpr unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    if (::statx(AT_FDCWD, canonical.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &status) != 0) {
        throw DiskScanError(DiskScanError::Code::rootUnavailable, errno);
    }

    std::set<std::string, std::less<>> excluded;
    for (const std::string& path : options.excludedPaths) excluded.insert(resolved(normalizePath(path)));

    const std::uint64_t rootDevice = makedev(status.stx_dev_major, status.stx_dev_minor);
    DeviceSet allowed;
    if (!options.crossesVolumes) allowed.insert(rootDevice);
    if (canonical == "/") {
        const SystemPathTable& table = SystemPaths::current();
        for (std::string_view path : table.rootScanExclusions) excluded.emplace(path);
        struct stat data {};
        if (!options.crossesVolumes && !table.rootDataVolume.empty() &&
            ::lstat(std::string(table.rootDataVolume).c_str(), &data) == 0) {
            allowed.insert(data.st_dev);
        }
    }

    auto storage = std::make_shared<DiskTreeStorage>();
    DiskNode* rootNode = storage->arena.allocate(1);
    Access::setRootPath(*rootNode, storage->arena.store(canonical), canonical.size());
    DirectoryEntry rootEntry;
    rootEntry.device = rootDevice;
    rootEntry.fileID = status.stx_ino;
    rootEntry.creationTime = (status.stx_mask & STATX_BTIME) ? platform::fileTimeSeconds(status.stx_btime) : 0;
    rootEntry.modificationTime = platform::fileTimeSeconds(status.stx_mtime);
    rootEntry.accessTime = platform::fileTimeSeconds(status.stx_atime);
    Access::setEntry(*rootNode, rootEntry);
    const bool isDirectory = S_ISDIR(status.stx_mode);
    if (isDirectory) {
        Access::setKind(*rootNode,
                        PackageDetector::isPackage(canonical) ? DiskNodeKind::package : DiskNodeKind::directory);
    } else {
        Access::setKind(*rootNode, S_ISREG(status.stx_mode)   ? DiskNodeKind::file
                                   : S_ISLNK(status.stx_mode) ? DiskNodeKind::symbolicLink
                                                              : DiskNodeKind::other);
        Access::setSizes(*rootNode, static_cast<std::int64_t>(status.stx_blocks) * 512,
                         static_cast<std::int64_t>(status.stx_size), 1);
    }

    ScanState state(canonical, options, std::move(allowed), std::move(excluded), progress, start);
    std::vector<WorkerSpace> spaces;
    const int workerCount = std::max(options.parallelism, 1);
    spaces.reserve(static_cast<std::size_t>(workerCount));
    for (int i = 0; i < workerCount; ++i)
        spaces.emplace_back(storage->region, options.reader, &state.queue.spareWorkers);
    if (isDirectory) {
        state.queue.push(ScanJob{rootNode, -1, false, nullptr});
        std::stop_callback onStop(stop, [&state] { state.cancel(); });
        // The calling thread is one of the workers (the only one for a single-worker scan).
        std::vector<std::thread> workers;
        workers.reserve(spaces.size() - 1);
        for (std::size_t i = 1; i < spaces.size(); ++i)
            workers.emplace_back([&state, space = &spaces[i]] { state.work(*space); });
        state.work(spaces[0]);
        for (std::thread& worker : workers) worker.join();
        // The workers' listings of wide folders are freed but kept by the allocator; the tree is
        // what should stay.
        platform::giveBackFreedMemory();
    }
    if (auto error = state.error()) std::rethrow_exception(error);
    if (state.cancelled.load() || stop.stop_requested()) throw platform::CancellationError();

    std::vector<LinkRecord> links;
    for (WorkerSpace& space : spaces) {
        links.insert(links.end(), space.links.begin(), space.links.end());
        std::vector<LinkRecord>().swap(space.links);
    }
    markFurtherLinks(links);
    Access::finish(*rootNode, options.packagesAsLeaves);
    auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
    return DiskTree(std::move(storage), rootNode, state.directories.load(), state.unreadable.load(), elapsed, options);
}

DiskScanner::Events DiskScanner::events(std::string root) const {
    return makeEventStream<DiskScanProgress, DiskTree>(
        [scanner = *this, root = std::move(root)](std::stop_token stop,
                                                  const std::function<void(const DiskScanProgress&)>& emit) {
            return scanner.scan(root, stop, emit);
        });
}

} // namespace daziru::clutter
