#include "DaziruClutter/DirectoryReader.h"

#include "DaziruClutter/StatusRing.h"
#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/EnumNames.h"
#include "DaziruPlatform/FileTime.h"
#include "DaziruPlatform/KernelFiles.h"
#include "DaziruPlatform/ProcessorHold.h"
#include "DaziruPlatform/Processors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace daziru::clutter {

namespace {

constexpr std::array<std::string_view, 2> kReaderKindNames = {"bulkAttributes", "foundation"};
constexpr std::array<std::string_view, 3> kStatusPathNames = {"automatic", "ring", "direct"};

// The process's status path and, while it is automatic, the measurement that settles it: whole
// batches of both paths, of every size, taking turns until enough pairs of turns are in, then the
// one the scan is faster with (fasterStatusPath). A batch counts by its wall time on the scanning
// thread, which holds the hand-over to the kernel's workers and back, and by the processor time of
// the whole process, which holds those workers' own work. Each ring turn is set against the
// direct turn just before it: the two ran moments apart, so a machine that speeds up or slows
// down during the measurement (a neighbour's load, the processor's clock) weighs on both alike,
// where medians of each path's batches on their own let such a change decide.
// A turn goes to the path that has measured fewer entries so far, and lasts one batch or more.
// Turns of one batch each would let the folders' shape decide who gets which batches: folders of
// six files, 32 to a group, make batches of 128 and 64 entries by turns, so one path would get
// every large batch and the other never reach its share of entries.
// The answer holds for the processors the process may use when it was found: a reader made on
// another set starts a new measurement.
class StatusPathChoice {
public:
    // Enough pairs that a preempted batch or two on a busy machine does not decide (a turn holds
    // one or two batches, so these hold about a dozen batches of each path).
    static constexpr std::size_t kPairs = 8;
    static constexpr std::size_t kEntries = 1536;

    StatusPath now() const { return chosen_.load(std::memory_order_relaxed); }

    void force(StatusPath path) {
        std::lock_guard lock(mutex_);
        forced_ = path != StatusPath::automatic;
        start(path, platform::allowedProcessors());
    }

    void keep(StatusPath path) {
        std::lock_guard lock(mutex_);
        if (forced_ || path == StatusPath::automatic) return;
        start(path, platform::allowedProcessors());
    }

    // A path chosen (or kept) for other processors than the ones allowed now is measured anew.
    void followProcessors() {
        std::string processors = platform::allowedProcessors();
        std::lock_guard lock(mutex_);
        if (forced_ || processors == processors_) return;
        start(StatusPath::automatic, std::move(processors));
    }

    void onMeasured(std::function<void(StatusPath, const std::string&)> measured) {
        std::lock_guard lock(mutex_);
        measured_ = std::move(measured);
    }

    // Whose turn the next batch measured is: direct's until a direct batch waits for a ring turn
    // to be set against, then the path that measured fewer entries so far.
    StatusPath turn() {
        std::lock_guard lock(mutex_);
        if (!waiting_) return StatusPath::direct;
        return ringMeasured_ <= directMeasured_ ? StatusPath::ring : StatusPath::direct;
    }

    void record(StatusPath path, const StatusPathCost& cost, std::size_t entries) {
        if (entries == 0) return;
        std::function<void(StatusPath, const std::string&)> tell;
        StatusPath settled = StatusPath::automatic;
        std::string processors;
        {
            std::lock_guard lock(mutex_);
            if (chosen_.load(std::memory_order_relaxed) != StatusPath::automatic) return;
            if (path != StatusPath::ring) {
                // A direct batch after a ring turn begins the next direct turn.
                if (ringTurn_.entries > 0) {
                    waiting_.reset();
                    ringTurn_ = {};
                }
                if (!waiting_) waiting_ = Turn{};
                waiting_->add(cost, entries);
                directMeasured_ += entries;
                return;
            }
            // A ring batch with no direct turn waiting (another reader's ring batch took it)
            // pairs with none.
            if (!waiting_) return;
            if (ringTurn_.entries == 0) {
                pairs_.emplace_back();
                directEntries_ += waiting_->entries;
            }
            ringTurn_.add(cost, entries);
            ringMeasured_ += entries;
            ringEntries_ += entries;
            pairs_.back() = {ringTurn_.perEntry(), waiting_->perEntry(), ringTurn_.entries + waiting_->entries};
            if (pairs_.size() < kPairs || ringEntries_ < kEntries || directEntries_ < kEntries) return;
            settled = fasterStatusPath(pairs_);
            chosen_.store(settled, std::memory_order_relaxed);
            tell = measured_;
            processors = processors_;
        }
        // Outside the lock: the caller may take its time keeping it.
        if (tell) tell(settled, processors);
    }

private:
    // One path's batches in a row.
    struct Turn {
        StatusPathCost cost;
        std::size_t entries = 0;
        void add(const StatusPathCost& more, std::size_t count) {
            cost.wall += more.wall;
            cost.processor += more.processor;
            entries += count;
        }
        StatusPathCost perEntry() const {
            const auto count = static_cast<std::int64_t>(std::max<std::size_t>(entries, 1));
            return {cost.wall / count, cost.processor / count};
        }
    };

    void start(StatusPath path, std::string processors) {
        pairs_.clear();
        waiting_.reset();
        ringTurn_ = {};
        ringEntries_ = 0;
        directEntries_ = 0;
        ringMeasured_ = 0;
        directMeasured_ = 0;
        processors_ = std::move(processors);
        chosen_.store(path, std::memory_order_relaxed);
    }

    std::mutex mutex_;
    std::vector<StatusPathPair> pairs_;
    // The direct turn the ring turn going on (or the next one) is set against.
    std::optional<Turn> waiting_;
    Turn ringTurn_;
    // Entries in pairs, which settle the path, and all entries measured, which give the turns.
    std::size_t ringEntries_ = 0;
    std::size_t directEntries_ = 0;
    std::size_t ringMeasured_ = 0;
    std::size_t directMeasured_ = 0;
    bool forced_ = false;
    std::string processors_ = platform::allowedProcessors();
    std::function<void(StatusPath, const std::string&)> measured_;
    std::atomic<StatusPath> chosen_{StatusPath::automatic};
};

StatusPathChoice& statusPathChoice() {
    static StatusPathChoice choice;
    return choice;
}

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_INO | STATX_SIZE |
                                STATX_BLOCKS | STATX_ATIME | STATX_MTIME | STATX_BTIME;

EntryType typeOfMode(unsigned mode) {
    if (S_ISREG(mode)) return EntryType::file;
    if (S_ISDIR(mode)) return EntryType::directory;
    if (S_ISLNK(mode)) return EntryType::symbolicLink;
    return EntryType::other;
}

EntryType typeOfDirent(unsigned char type) {
    switch (type) {
    case DT_REG:
        return EntryType::file;
    case DT_DIR:
        return EntryType::directory;
    case DT_LNK:
        return EntryType::symbolicLink;
    default:
        return EntryType::other;
    }
}

void fill(DirectoryEntry& entry, const struct statx& status) {
    entry.type = typeOfMode(status.stx_mode);
    entry.device = makedev(status.stx_dev_major, status.stx_dev_minor);
    entry.fileID = status.stx_ino;
    entry.linkCount = status.stx_nlink;
    entry.logicalSize = static_cast<std::int64_t>(status.stx_size);
    entry.allocatedSize = static_cast<std::int64_t>(status.stx_blocks) * 512;
    entry.flags = 0;
    entry.creationTime = (status.stx_mask & STATX_BTIME) ? platform::fileTimeSeconds(status.stx_btime) : 0;
    entry.modificationTime = platform::fileTimeSeconds(status.stx_mtime);
    entry.accessTime = platform::fileTimeSeconds(status.stx_atime);
    entry.owner = status.stx_uid;
    entry.error = 0;
}

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The head of each record getdents64 fills the buffer with; the NUL-terminated name follows.
struct LinuxDirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
};
constexpr std::size_t kDirentNameOffset = 19; // 8 + 8 + 2 + 1, the kernel's packed layout
// Room for at least one record with the longest name, or the listing call fails.
constexpr std::size_t kRecordRoom = 512;

} // namespace

std::string_view rawValue(DirectoryReaderKind kind) { return daziru::platform::enumName(kReaderKindNames, kind); }

std::optional<DirectoryReaderKind> directoryReaderKindFromRawValue(std::string_view name) {
    return daziru::platform::enumFromName<DirectoryReaderKind>(kReaderKindNames, name);
}

std::string_view rawValue(StatusPath path) { return daziru::platform::enumName(kStatusPathNames, path); }

std::optional<StatusPath> statusPathFromRawValue(std::string_view name) {
    return daziru::platform::enumFromName<StatusPath>(kStatusPathNames, name);
}

void setStatusPath(StatusPath path) { statusPathChoice().force(path); }

void useKeptStatusPath(StatusPath path) { statusPathChoice().keep(path); }

namespace {

// The ring's cost as a share of direct's that half of the pairs' entries were measured at or
// below, by the part of the cost given.
template <class Part>
double medianShare(std::span<const StatusPathPair> pairs, Part part) {
    std::vector<std::pair<double, std::size_t>> shares;
    shares.reserve(pairs.size());
    std::size_t total = 0;
    for (const StatusPathPair& pair : pairs) {
        const auto direct = std::max<std::int64_t>(part(pair.direct).count(), 1);
        shares.emplace_back(static_cast<double>(part(pair.ring).count()) / static_cast<double>(direct), pair.entries);
        total += pair.entries;
    }
    std::sort(shares.begin(), shares.end());
    std::size_t seen = 0;
    for (const auto& [share, entries] : shares) {
        seen += entries;
        if (2 * seen >= total) return share;
    }
    return shares.empty() ? 1.0 : shares.back().first;
}

} // namespace

StatusPath fasterStatusPath(std::span<const StatusPathPair> pairs) {
    if (pairs.empty()) return StatusPath::direct;
    // What a path costs is its processor time: the thread and the ring's workers take turns on
    // one processor, so on a quiet machine the wall time says the same, and on a busy one the
    // wall time mostly says how long the scheduler kept the ring's workers (each batch wakes
    // them) behind other processes' turns, which the batches measured moments apart do not share
    // alike. Direct must be ahead by more than taking turns costs the ring: a ring batch right
    // after direct calls costs about 8 % more than one after ring batches (its workers and their
    // caches have cooled; little is left by the third), which a scan that keeps the ring does not
    // pay. A ring that the scan waits clearly less for (its calls overlap a cold disk's reads)
    // stays whatever its processor time.
    constexpr double kTakingTurns = 1.08;
    const double processor = medianShare(pairs, [](const StatusPathCost& cost) { return cost.processor; });
    if (processor <= kTakingTurns) return StatusPath::ring;
    const double wall = medianShare(pairs, [](const StatusPathCost& cost) { return cost.wall; });
    return wall < 0.95 ? StatusPath::ring : StatusPath::direct;
}

void followAllowedProcessors() { statusPathChoice().followProcessors(); }

void onStatusPathMeasured(std::function<void(StatusPath, const std::string&)> measured) {
    statusPathChoice().onMeasured(std::move(measured));
}

StatusPath chosenStatusPath() {
    if (!StatusRing::available()) return StatusPath::direct;
    return statusPathChoice().now();
}

std::optional<EntryType> entryTypeFromRaw(std::uint8_t raw) {
    if (raw > 3) return std::nullopt;
    return static_cast<EntryType>(raw);
}

int openDirectory(const std::string& path) {
    if (path.size() < PATH_MAX) return platform::openLeavingAccessTime(path, kDirectoryFlags);
    if (path.empty() || path.front() != '/') {
        errno = ENAMETOOLONG;
        return -1;
    }
    // Too long for one call: walk down in pieces that each fit, every piece opened relative to
    // the previous one and none of them followed when it is a link.
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::size_t start = 1;
    while (start < path.size()) {
        std::size_t end = start;
        std::size_t cut = std::string::npos;
        while (end < path.size()) {
            std::size_t next = path.find('/', end);
            if (next == std::string::npos) next = path.size();
            if (next - start >= PATH_MAX - 1) break;
            cut = next;
            end = next + 1;
        }
        if (cut == std::string::npos) {
            ::close(fd);
            errno = ENAMETOOLONG;
            return -1;
        }
        std::string piece = path.substr(start, cut - start);
        bool last = cut >= path.size() || path.find_first_not_of('/', cut) == std::string::npos;
        int flags = last ? kDirectoryFlags : (O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int nextFd = platform::openLeavingAccessTime(fd, piece.c_str(), flags);
        int saved = errno;
        ::close(fd);
        if (nextFd < 0) {
            errno = saved;
            return -1;
        }
        fd = nextFd;
        if (last) return fd;
        start = cut + 1;
    }
    return fd;
}

BulkAttributeReader::ListingBuffer::ListingBuffer(std::size_t size, std::size_t room)
    : size_(size), mapped_(std::max(size, room)), room_(mapped_) {
    void* start = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(start);
}

BulkAttributeReader::ListingBuffer::~ListingBuffer() { ::munmap(data_, mapped_); }

void BulkAttributeReader::ListingBuffer::resize(std::size_t size) {
    if (size > mapped_) {
        void* moved = ::mremap(data_, mapped_, size, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED) throw std::bad_alloc();
        data_ = static_cast<char*>(moved);
        mapped_ = size;
    } else if (mapped_ > room_ && size < mapped_) {
        // Cut back in place, to no less than the room.
        const std::size_t kept = std::max(size, room_);
        if (::mremap(data_, mapped_, kept, 0) == MAP_FAILED) throw std::bad_alloc();
        mapped_ = kept;
    }
    size_ = size;
}

// The ring and the room for a batch of its answers, in one mapping made at the first batch and
// given back in one call. Given back apart (or by the allocator), the arrays' pages were each
// flushed from the processors' address caches on their own, the kernel's way with a few dozen
// pages or fewer, and in a virtual machine each such flush costs about as much as a hundred status
// calls: milliseconds at the end of every scan. The statuses come first and the names and errors
// last, so any batch's pages lie far enough apart to be flushed at once. The statuses' pages are
// made resident as larger batches need them, in one call each time: the kernel's workers write
// them, and a fault per page is dear there too.
struct BulkAttributeReader::RingSpace {
    static constexpr std::size_t kRoomBytes =
        StatusRing::kMostNames * (sizeof(struct statx) + sizeof(const char*) + sizeof(int));

    std::unique_ptr<StatusRing> ring;
    bool moved = false; // the ring is on a thread of its own, held elsewhere (watchHold)
    void* mapped = nullptr;
    std::size_t resident = 0; // statuses made resident
    // Left unset: each batch writes what it reads.
    struct statx* statuses = nullptr;
    const char** names = nullptr;
    int* errors = nullptr;

    RingSpace() = default;
    RingSpace(const RingSpace&) = delete;
    RingSpace& operator=(const RingSpace&) = delete;
    ~RingSpace() {
        if (mapped) ::munmap(mapped, kRoomBytes);
    }

    bool reserve(std::size_t count) {
        if (!mapped) {
            void* start = ::mmap(nullptr, kRoomBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (start == MAP_FAILED) return false;
            mapped = start;
            statuses = static_cast<struct statx*>(start);
            names = reinterpret_cast<const char**>(statuses + StatusRing::kMostNames);
            errors = reinterpret_cast<int*>(names + StatusRing::kMostNames);
        }
        if (count > resident) {
            resident = std::bit_ceil(count);
#ifdef MADV_POPULATE_WRITE
            ::madvise(statuses, resident * sizeof(struct statx), MADV_POPULATE_WRITE);
#endif
        }
        return true;
    }
};

BulkAttributeReader::BulkAttributeReader(std::atomic<int>* spareWorkers)
    : listing_(kBufferSize, kHeldListingLimit), spareWorkers_(spareWorkers) {
    static_assert(kBatchSize <= StatusRing::kMostNames);
    // The batch's entries and the ring's room grow with the folders read: most scans of a few
    // small folders need far less than a full batch.
    group_.reserve(kUsualGroup);
    followAllowedProcessors();
    // A path forced or kept direct needs no ring for its status calls, nor the question whether
    // the kernel has one; a batch of many folders makes one for opening and closing them.
    if (statusPathChoice().now() == StatusPath::direct) return;
    ringAsked_ = true; // a ring that fails later is not made again
    if (auto ring = StatusRing::make()) {
        ring_ = std::make_unique<RingSpace>();
        ring_->ring = std::move(ring);
    }
}

BulkAttributeReader::~BulkAttributeReader() = default;

namespace {

// Marks an entry that vanished between the listing and its status call.
constexpr std::int32_t kVanished = -1;

void settle(DirectoryEntry& entry, const struct statx& status, int error) {
    if (error == 0) {
        fill(entry, status);
    } else {
        // Gone since the listing: it no longer exists, so it is not listed. Any other error
        // stays with the entry, which keeps the type and number the listing gave.
        entry.error = error == ENOENT ? kVanished : error;
    }
}

// fds: one directory for all entries, or one for each.
void statEntries(std::span<const int> fds, DirectoryEntry* begin, DirectoryEntry* end) {
    for (DirectoryEntry* entry = begin; entry != end; ++entry) {
        struct statx status {};
        const int fd = fds.size() == 1 ? fds[0] : fds[static_cast<std::size_t>(entry - begin)];
        int result = ::statx(fd, entry->name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &status);
        settle(*entry, status, result == 0 ? 0 : errno);
    }
}

} // namespace

void BulkAttributeReader::statThroughRing(std::span<const int> fds, DirectoryEntry* begin, DirectoryEntry* end) {
    RingSpace& space = *ring_;
    while (begin != end) {
        std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(end - begin), StatusRing::kMostNames);
        const bool room = space.reserve(count);
        for (std::size_t i = 0; room && i < count; ++i) space.names[i] = begin[i].name.c_str();
        if (!room || !space.ring->stat(fds, space.names, count, kStatxMask, space.statuses, space.errors)) {
            // No room or the ring failed: this batch and the rest the plain way, and from now on too.
            ring_.reset();
            statEntries(fds, begin, end);
            return;
        }
        for (std::size_t i = 0; i < count; ++i) settle(begin[i], space.statuses[i], space.errors[i]);
        begin += count;
        if (fds.size() > 1) fds = fds.subspan(count);
    }
}

namespace {

// Processor time of the whole process so far: the scanning threads and the kernel's workers for
// their rings alike.
std::chrono::nanoseconds processorTime() {
    struct timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace

void BulkAttributeReader::statBatch(std::span<const int> fds, DirectoryEntry* begin, DirectoryEntry* end) {
    StatusPathChoice& choice = statusPathChoice();
    const StatusPath path = ring_ && !contended_ ? choice.now() : StatusPath::direct;
    // The ring's kernel workers are held to the scanning thread's processor (StatusRing), and the
    // thread to that processor: the thread waits for every batch, so the two take turns on one
    // processor instead of handing each batch across to another and back, which costs more
    // processor time than the batch saves and lets the scheduler move the thread away from its
    // workers. The direct calls need no hold.
    if (path == StatusPath::direct) {
        hold_.release();
    } else if (!holdAsked_) {
        holdAsked_ = true;
        hold_.take();
    }
    if (path == StatusPath::ring) {
        if (static_cast<std::size_t>(end - begin) < kRingFrom) {
            statEntries(fds, begin, end);
            return;
        }
        statThroughRing(fds, begin, end);
        watchHold(static_cast<std::size_t>(end - begin));
        return;
    }
    if (path == StatusPath::direct) {
        statEntries(fds, begin, end);
        return;
    }
    // Measuring: whole batches take turns between the two paths. A batch too small for the
    // ring is made directly on either path, so it is not counted. A ring's first batches also
    // start the kernel's workers for it, which later batches find waiting: those are not counted,
    // nor is making or deepening the ring.
    const auto count = static_cast<std::size_t>(end - begin);
    if (count < kRingFrom) {
        statEntries(fds, begin, end);
        return;
    }
    const bool ringsTurn = choice.turn() == StatusPath::ring;
    bool counted = true;
    if (ringsTurn) {
        counted = ring_->ring->reserve(std::min(count, StatusRing::kMostNames));
        if (counted && ringWarmUp_ > 0) {
            --ringWarmUp_;
            counted = false;
        }
    }
    const auto wallStart = std::chrono::steady_clock::now();
    const auto processorStart = processorTime();
    if (ringsTurn) {
        statThroughRing(fds, begin, end);
    } else {
        statEntries(fds, begin, end);
    }
    const StatusPathCost cost{std::chrono::steady_clock::now() - wallStart, processorTime() - processorStart};
    if (!counted || (ringsTurn && !ring_)) return;
    choice.record(ringsTurn ? StatusPath::ring : StatusPath::direct, cost, count);
}

namespace {

// Nanoseconds on a processor so far of the calling thread and of the kernel's workers for its
// rings (named after it), from their schedstat files.
std::uint64_t runTimeWithRingWorkers() {
    auto ranIn = [](const std::string& path) -> std::uint64_t {
        const auto text = platform::readKernelFileAt(AT_FDCWD, path, 96, platform::KernelFileEnd::shortRead);
        return text ? std::strtoull(text->c_str(), nullptr, 10) : 0;
    };
    std::uint64_t total = ranIn("/proc/thread-self/schedstat");
    const std::string workers = "iou-wrk-" + std::to_string(::gettid()) + "\n";
    for (const std::int32_t task : platform::listProcessIds("/proc/self/task")) {
        const std::string folder = "/proc/self/task/" + std::to_string(task) + "/";
        if (platform::readKernelFileAt(AT_FDCWD, folder + "comm", 32, platform::KernelFileEnd::shortRead) == workers)
            total += ranIn(folder + "schedstat");
    }
    return total;
}

} // namespace

void BulkAttributeReader::watchHold(std::size_t entries) {
    // Another task kept busy on the held processor takes half of it from the thread and the
    // kernel's workers held there with it. The workers cannot follow the thread to another
    // processor (they keep the set they were started with until they end), so the hold lets go
    // and the rest of the scan goes through a ring on a thread of its own, with new workers on
    // another processor, where the thread is held anew, once: where every processor is busy, that
    // one too, they still take turns there as here. Without such a ring, the calls are made
    // directly, where the scheduler moves the thread, but only while some processor has nothing
    // to run: where every processor is busy the hold stays, as taking turns with its workers the
    // thread waits least.
    entriesSinceLook_ += entries;
    if (entriesSinceLook_ < kLookEvery) return;
    entriesSinceLook_ = 0;
    if (!ring_ || ring_->moved) return;
    // The thread also waits behind its own workers, which can look the same for a look or two:
    // others are there when, from a look that finds it waiting longer than it ran to the next,
    // the thread and its workers ran for less than two thirds of the time.
    if (!suspected_) {
        if (hold_.contended()) suspected_ = Suspicion{std::chrono::steady_clock::now(), runTimeWithRingWorkers()};
        return;
    }
    const Suspicion since = *std::exchange(suspected_, std::nullopt);
    const auto wall = std::chrono::steady_clock::now() - since.at;
    const auto ran = std::chrono::nanoseconds(runTimeWithRingWorkers() - since.ran);
    hold_.contended(); // the next look counts from here
    if (3 * ran >= 2 * wall) return;
    const int busy = hold_.processor();
    hold_.release();
    cpu_set_t others;
    CPU_ZERO(&others);
    if (::sched_getaffinity(0, sizeof(others), &others) == 0) CPU_CLR(busy, &others);
    if (CPU_COUNT(&others) > 0) {
        if (auto ring = StatusRing::onThreadOfItsOwn(others)) {
            // Held where the ring's thread is, the two take turns there as before.
            if (const int where = ring->processor(); where >= 0) hold_.take(where);
            ring_->ring = std::move(ring);
            ring_->moved = true;
            return;
        }
    }
    static const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    const std::optional<int> ready = platform::tasksReadyToRun();
    if (!ready || *ready >= online) {
        hold_.take();
        return;
    }
    contended_ = true;
}

template <class Visit>
void BulkAttributeReader::forEachListed(std::size_t start, std::size_t end, Visit&& visit) const {
    for (std::size_t offset = start; offset < end;) {
        const auto* record = reinterpret_cast<const LinuxDirent64*>(listing_.data() + offset);
        offset += record->d_reclen;
        const char* name = reinterpret_cast<const char*>(record) + kDirentNameOffset;
        if (isDotOrDotDot(name) || name[0] == '\0') continue;
        visit(record->d_ino, record->d_type, name);
    }
}

namespace {

// An entry as the listing gives it, before its status call; every other field as new.
void listed(DirectoryEntry& entry, std::uint64_t number, unsigned char type, const char* name) {
    entry.name.assign(name);
    entry.type = typeOfDirent(type);
    entry.device = 0;
    entry.fileID = number;
    entry.linkCount = 1;
    entry.logicalSize = 0;
    entry.allocatedSize = 0;
    entry.flags = 0;
    entry.creationTime = 0;
    entry.modificationTime = 0;
    entry.accessTime = 0;
    entry.owner = 0;
    entry.error = 0;
}

} // namespace

void BulkAttributeReader::appendListed(std::size_t filled, std::vector<DirectoryEntry>& into) {
    std::size_t count = 0;
    forEachListed(filled, [&](std::uint64_t, unsigned char, const char*) { ++count; });
    into.reserve(into.size() + count);
    forEachListed(filled, [&](std::uint64_t number, unsigned char type, const char* name) {
        listed(into.emplace_back(), number, type, name);
    });
}

void BulkAttributeReader::releaseListing() {
    // Room up to the held limit stays for the next wide folder: a tree with many folders of a
    // few thousand entries would otherwise grow and shrink it for each of them, every time
    // remapping it and faulting its pages in anew. Beyond the limit it is not kept.
    if (listing_.size() > kHeldListingLimit) listing_.resize(kHeldListingLimit);
}

int BulkAttributeReader::borrowHelpers(std::size_t entries) {
    if (!spareWorkers_ || entries < kSharedStatThreshold) return 0;
    int wanted = static_cast<int>(std::min<std::size_t>(entries / 1024, 16));
    int spare = spareWorkers_->load(std::memory_order_relaxed);
    while (spare > 0) {
        int take = std::min(spare, wanted);
        if (spareWorkers_->compare_exchange_weak(spare, spare - take, std::memory_order_relaxed)) return take;
    }
    return 0;
}

namespace {

// The flags a folder is opened with first: another user's folder is refused O_NOATIME, and asking
// would cost a refused open per folder.
int firstOpenFlags(const DirectoryLocation& location) {
    return location.otherOwner ? kDirectoryFlags : kDirectoryFlags | O_NOATIME;
}

} // namespace

int BulkAttributeReader::openLocation(const DirectoryLocation& location, int ahead) {
    if (location.parentFd < 0 || !location.name) return openDirectory(location.path);
    int fd = -1;
    if (ahead == StatusRing::kNotDone || ahead == StatusRing::kUnknown) {
        fd = ::openat(location.parentFd, location.name, firstOpenFlags(location));
    } else if (ahead >= 0) {
        fd = ahead;
    } else {
        errno = -ahead;
    }
    if (fd >= 0 || errno != EPERM || location.otherOwner) return fd;
    ++refusedOpens_;
    return ::openat(location.parentFd, location.name, kDirectoryFlags);
}

StatusRing* BulkAttributeReader::openingRing(std::size_t calls) {
    if (calls < kRingOpensFrom) return nullptr;
    if (!ring_ && !ringAsked_) {
        // The status path is direct: the ring serves opening and closing alone, where the kernel
        // makes the calls without its workers.
        ringAsked_ = true;
        if (auto ring = StatusRing::make()) {
            ring_ = std::make_unique<RingSpace>();
            ring_->ring = std::move(ring);
        }
    }
    if (!ring_ || ring_->moved || contended_ || !ring_->ring->opens()) return nullptr;
    if (statusPathChoice().now() != StatusPath::direct && !holdAsked_) {
        // The status calls will go through this ring too: the thread is held before the ring is
        // made, so its kernel workers start on the held processor (statBatch), and the ring is
        // made as deep as a batch of them, not made again for the first.
        holdAsked_ = true;
        hold_.take();
        ring_->ring->reserve(StatusRing::kMostNames);
    }
    return ring_->ring.get();
}

void BulkAttributeReader::openAhead(std::span<DirectoryRequest> requests) {
    opened_.assign(requests.size(), StatusRing::kNotDone);
    if (requests.size() < kRingOpensFrom) return;
    aheadFds_.clear();
    aheadNames_.clear();
    aheadFlags_.clear();
    aheadRequests_.clear();
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const DirectoryLocation& location = requests[i].location;
        if (location.parentFd < 0 || !location.name) continue;
        aheadFds_.push_back(location.parentFd);
        aheadNames_.push_back(location.name);
        aheadFlags_.push_back(firstOpenFlags(location));
        aheadRequests_.push_back(i);
    }
    StatusRing* ring = openingRing(aheadRequests_.size());
    if (!ring) return;
    aheadResults_.resize(aheadRequests_.size());
    ring->open(aheadFds_, aheadNames_.data(), aheadFlags_.data(), aheadResults_.data());
    for (std::size_t i = 0; i < aheadRequests_.size(); ++i) opened_[aheadRequests_[i]] = aheadResults_[i];
}

void DirectoryReader::closeMany(std::span<const int> fds) noexcept {
    for (const int fd : fds) ::close(fd);
}

void BulkAttributeReader::closeMany(std::span<const int> fds) noexcept {
    // Whatever keeps the ring from being used, the descriptors are closed directly.
    StatusRing* ring = nullptr;
    try {
        ring = openingRing(fds.size());
        if (ring) aheadResults_.resize(fds.size());
    } catch (...) {
        ring = nullptr;
    }
    if (!ring) {
        DirectoryReader::closeMany(fds);
        return;
    }
    ring->close(fds, aheadResults_.data());
    // Those the ring did not take are closed here; one it took is never closed again.
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (aheadResults_[i] == StatusRing::kNotDone) ::close(fds[i]);
    }
}

DirectoryReadStatus BulkAttributeReader::openChecked(const DirectoryLocation& location, const DeviceSet& allowedDevices,
                                                     int& fd, int ahead) {
    fd = openLocation(location, ahead);
    if (fd < 0) return DirectoryReadStatus::failure(errno);
    if (!allowedDevices.empty() && !location.onAllowedDevice) {
        struct stat status {};
        if (::fstat(fd, &status) != 0) {
            const int error = errno;
            ::close(fd);
            fd = -1;
            return DirectoryReadStatus::failure(error);
        }
        if (!allowedDevices.contains(status.st_dev)) {
            ::close(fd);
            fd = -1;
            return DirectoryReadStatus::otherVolume();
        }
    }
    return DirectoryReadStatus::success();
}

namespace {

bool vanished(const DirectoryEntry& entry) { return entry.error == kVanished; }

// Helpers borrowed from the spare workers, handed back when the folder is done.
struct HelperLoan {
    std::atomic<int>* spare;
    int helpers;
    ~HelperLoan() {
        if (helpers > 0) spare->fetch_add(helpers, std::memory_order_relaxed);
    }
};

} // namespace

int BulkAttributeReader::list(int fd, std::size_t& filled, std::size_t limit, bool& complete) {
    // The whole listing is kept, so the entries are made in one go once their number is known (a
    // wide folder would otherwise grow its list many times over). Every call gets at least half
    // the small buffer's room, so a wide folder takes no more calls than with a buffer of its own.
    for (;;) {
        if (const int error = listAt(fd, filled, filled, complete, kBufferSize / 2); error != 0 || complete)
            return error;
        if (listing_.size() * 2 > limit) return 0;
        listing_.resize(listing_.size() * 2);
    }
}

void BulkAttributeReader::flush(int fd, std::size_t& used, DirectoryEntrySink& sink) {
    statBatch({&fd, 1}, batch_.data(), batch_.data() + used);
    auto end = std::remove_if(batch_.begin(), batch_.begin() + static_cast<std::ptrdiff_t>(used), vanished);
    sink.take(std::span<const DirectoryEntry>(batch_.data(), static_cast<std::size_t>(end - batch_.begin())));
    used = 0;
}

DirectoryEntry& BulkAttributeReader::batchEntry(std::size_t at) {
    if (at == batch_.size()) {
        // Room for a whole batch at once: grown step by step, each step's copy lands on fresh
        // pages, and a fault per page is dear under a hypervisor. Untouched room is not resident.
        if (batch_.empty()) {
            batch_.reserve(kBatchSize);
            batchFds_.reserve(kBatchSize);
            owners_.reserve(kBatchSize);
        }
        batch_.emplace_back();
        batchFds_.push_back(-1);
        owners_.push_back(0);
    }
    return batch_[at];
}

void BulkAttributeReader::handOver(int fd, std::size_t filled, std::size_t& used, DirectoryEntrySink& sink) {
    forEachListed(filled, [&](std::uint64_t number, unsigned char type, const char* name) {
        listed(batchEntry(used++), number, type, name);
        if (used == kBatchSize) flush(fd, used, sink);
    });
}

int BulkAttributeReader::streamWide(int fd, std::size_t filled, DirectoryEntrySink& sink) {
    // Holding the whole listing of a folder of tens of thousands of entries costs megabytes at
    // once, on top of the nodes made for them; reading it twice through the small buffer costs
    // only the second pass's listing calls.
    std::size_t count = 0;
    std::size_t nameBytes = 0;
    auto tally = [&](std::size_t bytes) {
        forEachListed(bytes, [&](std::uint64_t, unsigned char, const char* name) {
            ++count;
            nameBytes += std::strlen(name) + 1;
        });
    };
    tally(filled);
    releaseListing();
    for (;;) {
        long read = ::syscall(SYS_getdents64, fd, listing_.data(), listing_.size());
        if (read < 0) return errno;
        if (read == 0) break;
        tally(static_cast<std::size_t>(read));
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) return errno;
    sink.begin(count, nameBytes);
    const HelperLoan loan{spareWorkers_, borrowHelpers(count)};
    const int helpers = loan.helpers;
    // Shared, each call lists as many entries as the limit holds, for the helpers to split.
    if (helpers > 0) listing_.resize(kHeldListingLimit);
    std::size_t used = 0;
    for (;;) {
        long read = ::syscall(SYS_getdents64, fd, listing_.data(), listing_.size());
        // The entries handed over so far stay; the rest of the folder is not listed.
        if (read <= 0) break;
        if (helpers > 0) {
            std::size_t entries = 0;
            forEachListed(static_cast<std::size_t>(read),
                          [&](std::uint64_t, unsigned char, const char*) { ++entries; });
            shareWide(fd, static_cast<std::size_t>(read), entries, helpers, sink);
        } else {
            handOver(fd, static_cast<std::size_t>(read), used, sink);
        }
    }
    if (used > 0) flush(fd, used, sink);
    return 0;
}

namespace {

// `work` on up to `helpers` extra threads and on the calling one, returning when all are done.
// The helpers may use every processor the calling thread could before its hold.
template <typename Work>
void shareAmong(int helpers, const platform::ProcessorHold& hold, const Work& work) {
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(helpers));
    try {
        for (int i = 0; i < helpers; ++i) {
            threads.emplace_back([&] {
                hold.widen();
                work();
            });
        }
    } catch (const std::system_error&) {
        // Fewer helpers than hoped: the rest is done here.
    }
    work();
    for (std::thread& thread : threads) thread.join();
}

} // namespace

void BulkAttributeReader::statAll(int fd, DirectoryEntry* begin, std::size_t listed, int helpers) {
    if (helpers == 0) {
        statBatch({&fd, 1}, begin, begin + listed);
        return;
    }
    constexpr std::size_t kSlice = 512;
    std::atomic<std::size_t> nextSlice{0};
    auto share = [&] {
        for (;;) {
            std::size_t at = nextSlice.fetch_add(kSlice, std::memory_order_relaxed);
            if (at >= listed) return;
            statEntries({&fd, 1}, begin + at, begin + std::min(at + kSlice, listed));
        }
    };
    shareAmong(helpers, hold_, share);
    spareWorkers_->fetch_add(helpers, std::memory_order_relaxed);
}

void BulkAttributeReader::shareWide(int fd, std::size_t filled, std::size_t count, int helpers,
                                    DirectoryEntrySink& sink) {
    // Slices of the listing go to whichever thread is free; each hands its slice over, one at a
    // time, so no list of the whole folder is made.
    std::vector<const char*> records;
    records.reserve(count);
    forEachListed(filled, [&](std::uint64_t, unsigned char, const char* name) { records.push_back(name); });
    constexpr std::size_t kSlice = 512;
    std::atomic<std::size_t> nextSlice{0};
    std::mutex handing;
    std::exception_ptr failure;
    auto share = [&] {
        std::vector<DirectoryEntry> slice;
        try {
            for (;;) {
                std::size_t at = nextSlice.fetch_add(kSlice, std::memory_order_relaxed);
                if (at >= count) return;
                const std::size_t end = std::min(at + kSlice, count);
                slice.resize(end - at);
                for (std::size_t i = at; i < end; ++i) {
                    const auto* record = reinterpret_cast<const LinuxDirent64*>(records[i] - kDirentNameOffset);
                    listed(slice[i - at], record->d_ino, record->d_type, records[i]);
                }
                statEntries({&fd, 1}, slice.data(), slice.data() + slice.size());
                std::erase_if(slice, vanished);
                std::lock_guard lock(handing);
                if (failure) return;
                sink.take(slice);
            }
        } catch (...) {
            std::lock_guard lock(handing);
            if (!failure) failure = std::current_exception();
            nextSlice.store(count, std::memory_order_relaxed);
        }
    };
    shareAmong(helpers, hold_, share);
    if (failure) std::rethrow_exception(failure);
}

namespace {

void keepOrClose(int fd, int* keptFd) {
    if (keptFd) {
        *keptFd = fd;
    } else {
        ::close(fd);
    }
}

} // namespace

DirectoryReadStatus BulkAttributeReader::read(const DirectoryLocation& location, const DeviceSet& allowedDevices,
                                              std::vector<DirectoryEntry>& into, int* keptFd) {
    if (keptFd) *keptFd = -1;
    int fd = -1;
    if (auto status = openChecked(location, allowedDevices, fd, StatusRing::kNotDone);
        status.code != DirectoryReadStatus::Code::success)
        return status;
    // First the names, in bulk; then each entry's status relative to the open directory.
    const std::size_t first = into.size();
    std::size_t filled = 0;
    bool complete = false;
    const int error = list(fd, filled, SIZE_MAX, complete);
    appendListed(filled, into);
    releaseListing();
    statAll(fd, into.data() + first, into.size() - first, borrowHelpers(into.size() - first));
    into.erase(std::remove_if(into.begin() + static_cast<std::ptrdiff_t>(first), into.end(), vanished), into.end());
    if (error != 0) {
        ::close(fd);
        return DirectoryReadStatus::failure(error);
    }
    keepOrClose(fd, keptFd);
    return DirectoryReadStatus::success();
}

DirectoryReadStatus BulkAttributeReader::read(const DirectoryLocation& location, const DeviceSet& allowedDevices,
                                              DirectoryEntrySink& sink, int* keptFd) {
    if (keptFd) *keptFd = -1;
    int fd = -1;
    if (auto status = openChecked(location, allowedDevices, fd, StatusRing::kNotDone);
        status.code != DirectoryReadStatus::Code::success)
        return status;
    return readOpened(fd, 0, sink, keptFd);
}

DirectoryReadStatus BulkAttributeReader::readOpened(int fd, std::size_t listed, DirectoryEntrySink& sink, int* keptFd) {
    std::size_t filled = listed;
    bool complete = false;
    int error = list(fd, filled, kHeldListingLimit, complete);
    if (error == 0 && !complete) error = streamWide(fd, filled, sink);
    if (error != 0) {
        releaseListing();
        ::close(fd);
        return DirectoryReadStatus::failure(error);
    }
    if (!complete) {
        releaseListing();
        keepOrClose(fd, keptFd);
        return DirectoryReadStatus::success();
    }
    std::size_t count = 0;
    std::size_t nameBytes = 0;
    forEachListed(filled, [&](std::uint64_t, unsigned char, const char* name) {
        ++count;
        nameBytes += std::strlen(name) + 1;
    });
    if (const int helpers = borrowHelpers(count); helpers > 0) {
        sink.begin(count, nameBytes);
        const HelperLoan loan{spareWorkers_, helpers};
        shareWide(fd, filled, count, helpers, sink);
        releaseListing();
        keepOrClose(fd, keptFd);
        return DirectoryReadStatus::success();
    }
    // Otherwise batch by batch through one small list whose names keep their room.
    sink.begin(count, nameBytes);
    std::size_t used = 0;
    handOver(fd, filled, used, sink);
    if (used > 0) flush(fd, used, sink);
    releaseListing();
    keepOrClose(fd, keptFd);
    return DirectoryReadStatus::success();
}

int BulkAttributeReader::listAt(int fd, std::size_t start, std::size_t& end, bool& complete, std::size_t room) {
    end = start;
    complete = false;
    while (listing_.size() - end >= room) {
        long count = ::syscall(SYS_getdents64, fd, listing_.data() + end, listing_.size() - end);
        if (count < 0) return errno;
        if (count == 0) {
            complete = true;
            return 0;
        }
        const std::size_t from = end;
        end += static_cast<std::size_t>(count);
        if (endsAtLastEntry(from, end)) {
            complete = true;
            return 0;
        }
    }
    return 0;
}

bool BulkAttributeReader::endsAtLastEntry(std::size_t start, std::size_t end) const {
    // ext4 (its hashed listing, which is also how it lists a folder of one block) gives the
    // record listed last the position past every entry, the largest a position can be, once
    // nothing follows it: most folders are then listed in one call instead of two, the second
    // only to hear that nothing is left. A position that large can come after no other entry,
    // whatever the file system.
    const LinuxDirent64* last = nullptr;
    for (std::size_t offset = start; offset < end;) {
        last = reinterpret_cast<const LinuxDirent64*>(listing_.data() + offset);
        if (last->d_reclen == 0) return false;
        offset += last->d_reclen;
    }
    return last && last->d_off == std::numeric_limits<std::int64_t>::max();
}

void BulkAttributeReader::flushMany(std::size_t& used, std::span<DirectoryRequest> requests) {
    const std::span<const int> fds(batchFds_.data(), used);
    statBatch(fds, batch_.data(), batch_.data() + used);
    // Each folder's run of the batch, less the entries gone since the listing, to its sink.
    for (std::size_t start = 0; start < used;) {
        std::size_t end = start;
        while (end < used && owners_[end] == owners_[start]) ++end;
        DirectoryEntry* first = batch_.data() + start;
        DirectoryEntry* kept = std::remove_if(first, batch_.data() + end, vanished);
        if (kept != first) {
            requests[owners_[start]].sink->take(
                std::span<const DirectoryEntry>(first, static_cast<std::size_t>(kept - first)));
        }
        start = end;
    }
    used = 0;
}

void BulkAttributeReader::readMany(std::span<DirectoryRequest> requests, const DeviceSet& allowedDevices) {
    for (DirectoryRequest& request : requests) request.keptFd = -1;
    // The folders of a group stay open until their entries are handed over; closed here when
    // handing over throws.
    struct OpenGroup {
        std::vector<Listed>& group;
        ~OpenGroup() {
            for (const Listed& folder : group) {
                if (folder.fd >= 0) ::close(folder.fd);
            }
            group.clear();
        }
    };
    // A folder whose listing outgrew the room the group before left it: kept open with what it
    // listed, which goes to the start of the buffer for the next group, so its listing goes on
    // where it stopped instead of from its start again.
    struct Carried {
        std::size_t request = 0;
        int fd = -1;
        std::size_t start = 0;
        std::size_t bytes = 0;
        ~Carried() {
            if (fd >= 0) ::close(fd);
        }
    } carried;
    // Folders the ring opened ahead that were not taken, closed here when reading throws.
    struct OpenedAhead {
        std::vector<int>& fds;
        ~OpenedAhead() {
            for (int& fd : fds) {
                if (fd >= 0) ::close(std::exchange(fd, StatusRing::kNotDone));
            }
        }
    } ahead{opened_};
    openAhead(requests);
    std::size_t next = 0;
    while (next < requests.size() || carried.fd >= 0) {
        const OpenGroup open{group_};
        // Listed one after another while the buffer has room for another small folder.
        std::size_t offset = 0;
        // The listing of request `index`, open as fd, from `listed` bytes on at offset: false
        // when the group takes no more folders.
        auto take = [&](std::size_t index, int fd, std::size_t listed) {
            DirectoryRequest& request = requests[index];
            std::size_t end = 0;
            bool complete = false;
            if (const int error = listAt(fd, offset + listed, end, complete, kRecordRoom); error != 0) {
                ::close(fd);
                request.status = DirectoryReadStatus::failure(error);
                return true;
            }
            if (complete) {
                group_.push_back({index, fd, offset, end});
                offset = end;
                return true;
            }
            if (!group_.empty()) {
                carried.request = index;
                carried.fd = fd;
                carried.start = offset;
                carried.bytes = end - offset;
                return false;
            }
            // Too wide to share the buffer: read on its own, on from what it listed.
            request.status = readOpened(fd, end, *request.sink, &request.keptFd);
            return true;
        };
        bool room = true;
        if (carried.fd >= 0) {
            std::memmove(listing_.data(), listing_.data() + carried.start, carried.bytes);
            room = take(carried.request, std::exchange(carried.fd, -1), carried.bytes);
        }
        while (room && next < requests.size() && listing_.size() - offset >= kBufferSize / 2) {
            DirectoryRequest& request = requests[next];
            int fd = -1;
            request.status =
                openChecked(request.location, allowedDevices, fd, std::exchange(opened_[next], StatusRing::kNotDone));
            if (request.status.code != DirectoryReadStatus::Code::success) {
                ++next;
                continue;
            }
            room = take(next++, fd, 0);
        }
        for (const Listed& folder : group_) {
            std::size_t count = 0;
            std::size_t nameBytes = 0;
            forEachListed(folder.start, folder.end, [&](std::uint64_t, unsigned char, const char* name) {
                ++count;
                nameBytes += std::strlen(name) + 1;
            });
            requests[folder.request].sink->begin(count, nameBytes);
        }
        std::size_t used = 0;
        for (const Listed& folder : group_) {
            forEachListed(folder.start, folder.end, [&](std::uint64_t number, unsigned char type, const char* name) {
                listed(batchEntry(used), number, type, name);
                batchFds_[used] = folder.fd;
                owners_[used] = folder.request;
                if (++used == kBatchSize) flushMany(used, requests);
            });
        }
        if (used > 0) flushMany(used, requests);
        for (Listed& folder : group_) {
            requests[folder.request].keptFd = folder.fd;
            folder.fd = -1;
        }
    }
}

DirectoryReadStatus FoundationReader::read(const DirectoryLocation& location, const DeviceSet& allowedDevices,
                                           std::vector<DirectoryEntry>& into, int* keptFd) {
    if (keptFd) *keptFd = -1;
    struct stat own {};
    if (::lstat(location.path.c_str(), &own) != 0) return DirectoryReadStatus::failure(errno);
    if (!allowedDevices.empty() && !allowedDevices.contains(own.st_dev)) return DirectoryReadStatus::otherVolume();
    DIR* directory = platform::openFolderLeavingAccessTime(location.path);
    if (!directory) return DirectoryReadStatus::failure(errno);
    std::string childPath = location.path == "/" ? std::string() : location.path;
    childPath += '/';
    const std::size_t base = childPath.size();
    errno = 0;
    while (const struct dirent* record = ::readdir(directory)) {
        if (isDotOrDotDot(record->d_name)) continue;
        childPath.resize(base);
        childPath += record->d_name;
        struct statx status {};
        if (::statx(AT_FDCWD, childPath.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &status) != 0) {
            errno = 0;
            continue;
        }
        DirectoryEntry& entry = into.emplace_back();
        entry.name.assign(record->d_name);
        fill(entry, status);
        entry.device = own.st_dev;
        errno = 0;
    }
    int error = errno;
    ::closedir(directory);
    if (error != 0) return DirectoryReadStatus::failure(error);
    return DirectoryReadStatus::success();
}

DirectoryReadStatus DirectoryReader::read(const DirectoryLocation& location, const DeviceSet& allowedDevices,
                                          DirectoryEntrySink& sink, int* keptFd) {
    std::vector<DirectoryEntry> entries;
    DirectoryReadStatus status = read(location, allowedDevices, entries, keptFd);
    if (status.code != DirectoryReadStatus::Code::success) return status;
    std::size_t nameBytes = 0;
    for (const DirectoryEntry& entry : entries) nameBytes += entry.name.size() + 1;
    sink.begin(entries.size(), nameBytes);
    sink.take(entries);
    return status;
}

void DirectoryReader::readMany(std::span<DirectoryRequest> requests, const DeviceSet& allowedDevices) {
    for (DirectoryRequest& request : requests) {
        request.keptFd = -1;
        request.status = read(request.location, allowedDevices, *request.sink, &request.keptFd);
    }
}

std::unique_ptr<DirectoryReader> makeDirectoryReader(DirectoryReaderKind kind, std::atomic<int>* spareWorkers) {
    if (kind == DirectoryReaderKind::foundation) return std::make_unique<FoundationReader>();
    return std::make_unique<BulkAttributeReader>(spareWorkers);
}

} // namespace daziru::clutter
