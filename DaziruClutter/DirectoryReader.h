#pragma once

#include "DaziruPlatform/ProcessorHold.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::clutter {

class StatusRing;

enum class DirectoryReaderKind { bulkAttributes, foundation };

inline constexpr std::array<DirectoryReaderKind, 2> kAllDirectoryReaderKinds = {DirectoryReaderKind::bulkAttributes,
                                                                                DirectoryReaderKind::foundation};
std::string_view rawValue(DirectoryReaderKind kind);
std::optional<DirectoryReaderKind> directoryReaderKindFromRawValue(std::string_view name);

// How the bulk reader asks for its entries' status: in batches through io_uring (one system call
// per batch, the calls themselves made by the kernel's workers) or one statx per entry on the
// folder's descriptor. Which is faster depends on the machine and on the processors the process
// may use: where system calls are dear the batches win, but a worker on another processor hands
// each batch over and back, which can cost more than it saves, so while the ring is used the
// scanning thread and the kernel's workers for it are held to one processor (ProcessorHold),
// where they take turns as on a machine of one processor. automatic times whole batches of
// both on the first folders the process reads and keeps the faster for the rest of its run. The
// answer holds for the machine and the set of processors it was found on, so a caller may keep it
// for them and hand it to later processes; a scan made on another set measures again.
enum class StatusPath : std::uint8_t { automatic, ring, direct };

inline constexpr std::array<StatusPath, 3> kAllStatusPaths = {StatusPath::automatic, StatusPath::ring,
                                                              StatusPath::direct};
std::string_view rawValue(StatusPath path);
std::optional<StatusPath> statusPathFromRawValue(std::string_view name);

// The process's status path, automatic unless forced (benchmarks, tests). Setting it starts a new
// measurement when it is automatic, and lifts an earlier force. Without io_uring every path is
// direct.
void setStatusPath(StatusPath path);
// A path measured by an earlier process on this machine: used from now on without measuring,
// unless a path is forced. automatic changes nothing.
void useKeptStatusPath(StatusPath path);
// Told the path each time a measurement settles (not when a path is forced or kept), with the
// processors it was measured on (platform::allowedProcessors), on the scanning thread that
// settled it, so that the caller may keep it. Empty: nobody is told.
void onStatusPathMeasured(std::function<void(StatusPath, const std::string& processors)> measured);
// Starts a new measurement when the processors the calling thread may use are not the ones the
// path in use was measured or kept for (a forced path stays). Every bulk reader asks when made.
void followAllowedProcessors();

// What a path's status calls cost per entry: the wall time the scanning thread waited for them and
// the processor time the whole process spent on them.
struct StatusPathCost {
    std::chrono::nanoseconds wall{0};
    std::chrono::nanoseconds processor{0};
};
// A ring turn (one or more batches in a row) and the direct turn just before it, each by its cost
// per entry, and how many entries the two held together.
struct StatusPathPair {
    StatusPathCost ring;
    StatusPathCost direct;
    std::size_t entries = 0;
};
// The path a scan is faster with, given pairs of turns measured back to back.
StatusPath fasterStatusPath(std::span<const StatusPathPair> pairs);
// ring or direct once forced, kept or measured; automatic while the measurement runs.
StatusPath chosenStatusPath();

enum class EntryType : std::uint8_t { file = 0, directory = 1, symbolicLink = 2, other = 3 };
std::optional<EntryType> entryTypeFromRaw(std::uint8_t raw);

struct DirectoryReadStatus {
    enum class Code { success, otherVolume, failure };
    Code code = Code::success;
    std::int32_t error = 0; // the POSIX error number of a failure

    static DirectoryReadStatus success() { return {Code::success, 0}; }
    static DirectoryReadStatus otherVolume() { return {Code::otherVolume, 0}; }
    static DirectoryReadStatus failure(std::int32_t error) { return {Code::failure, error}; }
    bool operator==(const DirectoryReadStatus&) const = default;
};

// One entry of a directory. The name is the raw bytes the file system holds (not necessarily
// UTF-8); the device is the full-width identifier of the volume holding the entry.
struct DirectoryEntry {
    std::string name;
    EntryType type = EntryType::other;
    std::uint64_t device = 0;
    std::uint64_t fileID = 0;
    std::uint32_t linkCount = 1;
    std::int64_t logicalSize = 0;
    std::int64_t allocatedSize = 0;
    std::uint32_t flags = 0;
    double creationTime = 0;
    double modificationTime = 0;
    double accessTime = 0;
    std::uint32_t owner = 0; // the owning user's id
    std::int32_t error = 0;

    bool operator==(const DirectoryEntry&) const = default;
};

// Items whose data lives only in the cloud carry this flag; Linux has no such items.
inline constexpr std::uint32_t kDatalessFlag = 0x40000000;

// The devices a scan may enter; empty means any device. Holds one or two devices in practice.
class DeviceSet {
public:
    DeviceSet() = default;
    DeviceSet(std::initializer_list<std::uint64_t> devices) {
        for (auto device : devices) insert(device);
    }
    void insert(std::uint64_t device) {
        if (!contains(device)) devices_.push_back(device);
    }
    bool contains(std::uint64_t device) const {
        return std::find(devices_.begin(), devices_.end(), device) != devices_.end();
    }
    bool empty() const { return devices_.empty(); }
    bool operator==(const DeviceSet&) const = default;

private:
    std::vector<std::uint64_t> devices_;
};

// Where a directory is: its absolute path and, when the caller still holds the parent open, the
// parent's descriptor and the directory's name in it (a NUL-terminated single component). Opening
// relative to the parent spares the walk down the whole path, which matters in deep trees.
struct DirectoryLocation {
    const std::string& path;
    int parentFd = -1;
    const char* name = nullptr;
    // The caller already found the directory on an allowed device (its entry's status in the
    // parent's listing), so the reader spares the status call that would check it again.
    bool onAllowedDevice = false;
    // Its entry's status named another owner than this process's user, who is not root: the
    // kernel refuses such a folder an open that keeps its access time, so the reader opens it
    // plainly at once instead of asking twice.
    bool otherOwner = false;
};

// Receives one directory's entries as a reader lists them: first how many there are and the bytes
// their names take (each with its NUL), then the entries in batches, each batch valid during the
// call only. Batches may come from other threads than the reader's, but never two at once.
// Entries that vanish between the listing and their status call are left out, so fewer than
// announced may come. A very wide folder is counted in one pass and listed in a second, so
// entries made or renamed in between may also come beyond what was announced: a sink takes no
// more entries, nor name bytes, than it was told.
class DirectoryEntrySink {
public:
    virtual void begin(std::size_t count, std::size_t nameBytes) = 0;
    virtual void take(std::span<const DirectoryEntry> entries) = 0;

protected:
    ~DirectoryEntrySink() = default;
};

// One directory of DirectoryReader::readMany: where it is and where its entries go. The reader
// sets the outcome and, when the listing succeeds, the directory's descriptor, kept open for the
// caller to close (-1 when the reader cannot keep it).
struct DirectoryRequest {
    DirectoryLocation location;
    DirectoryEntrySink* sink = nullptr;
    DirectoryReadStatus status;
    int keptFd = -1;
};

// Lists one directory with every entry's attributes. Each scanner worker owns one reader.
class DirectoryReader {
public:
    virtual ~DirectoryReader() = default;

    // Appends the entries of the directory at the absolute path (never "." or "..", hidden
    // entries included) and never empties the list; entries appended before a failure stay.
    DirectoryReadStatus read(const std::string& path, const DeviceSet& allowedDevices,
                             std::vector<DirectoryEntry>& into) {
        return read(DirectoryLocation{path}, allowedDevices, into, nullptr);
    }

    // As above; when keptFd is given and the listing succeeds, the directory stays open and its
    // descriptor is stored there for the caller to close (-1 when the reader cannot keep it).
    virtual DirectoryReadStatus read(const DirectoryLocation& location, const DeviceSet& allowedDevices,
                                     std::vector<DirectoryEntry>& into, int* keptFd) = 0;

    // As above, handing the entries to the sink instead of keeping them all; on a failure nothing
    // is handed over. This one lists into a list first; a reader may do better.
    virtual DirectoryReadStatus read(const DirectoryLocation& location, const DeviceSet& allowedDevices,
                                     DirectoryEntrySink& sink, int* keptFd);

    // Each request as the sink form above with a keptFd. The entries are handed over in request
    // order, all of one directory's before the next one's (a later directory may have begun). A
    // reader may take the status calls of several directories' entries together.
    virtual void readMany(std::span<DirectoryRequest> requests, const DeviceSet& allowedDevices);

    // Closes every descriptor (those readMany kept, once the caller is done with them). A reader
    // may close them together.
    virtual void closeMany(std::span<const int> fds) noexcept;
};

// The fast reader: reads the directory in bulk (getdents64) into its own buffer and takes each
// entry's status relative to the open directory, without following links.
class BulkAttributeReader final : public DirectoryReader {
public:
    static constexpr std::size_t kBufferSize = 32768;
    // From this many entries on, a folder's status calls are shared with spare workers.
    static constexpr std::size_t kSharedStatThreshold = 4096;
    // A listing that outgrows this is not held whole (the sink form): the folder is counted, then
    // listed again batch by batch.
    static constexpr std::size_t kHeldListingLimit = 256 * 1024;

    // spareWorkers, when given, counts the scan's workers that are idle at the moment; a very
    // wide folder borrows that many helper threads for its status calls, so the scan as a whole
    // stays within its worker count.
    explicit BulkAttributeReader(std::atomic<int>* spareWorkers = nullptr);
    using DirectoryReader::read;
    DirectoryReadStatus read(const DirectoryLocation& location, const DeviceSet& allowedDevices,
                             std::vector<DirectoryEntry>& into, int* keptFd) override;
    // Batch by batch, so even a very wide folder needs no list of all its entries.
    DirectoryReadStatus read(const DirectoryLocation& location, const DeviceSet& allowedDevices,
                             DirectoryEntrySink& sink, int* keptFd) override;
    // Small folders are listed one after another into the one buffer, and their entries' status
    // calls share the ring's batches: most folders hold a handful of entries, and a batch of its
    // own for each would cost a round trip through the kernel's workers per folder.
    void readMany(std::span<DirectoryRequest> requests, const DeviceSet& allowedDevices) override;
    // Through the ring where it is used: one system call for all.
    void closeMany(std::span<const int> fds) noexcept override;

    ~BulkAttributeReader() override;

    // Folders the kernel refused an open that keeps their access time, opened again without.
    std::size_t refusedOpens() const { return refusedOpens_; }

private:
    int borrowHelpers(std::size_t entries);
    // The status calls of [begin, end) by the process's status path (timing them while it is
    // being measured). fds holds one directory for all entries, or one for each.
    void statBatch(std::span<const int> fds, DirectoryEntry* begin, DirectoryEntry* end);
    // After the ring's batches: lets go of a held processor others keep busy, and of the ring.
    void watchHold(std::size_t entries);
    // The entries' status calls through the ring, batch by batch; the plain calls where it fails.
    // fds holds one directory for all entries, or one for each.
    void statThroughRing(std::span<const int> fds, DirectoryEntry* begin, DirectoryEntry* end);
    // The sink form once the directory is open (fd is then kept or closed), its first `listed`
    // bytes already at the start of listing_.
    DirectoryReadStatus readOpened(int fd, std::size_t listed, DirectoryEntrySink& sink, int* keptFd);

    // ahead: what opening it through the ring gave (StatusRing::open), or StatusRing::kNotDone.
    DirectoryReadStatus openChecked(const DirectoryLocation& location, const DeviceSet& allowedDevices, int& fd,
                                    int ahead);
    int openLocation(const DirectoryLocation& location, int ahead);
    // The ring that opens or closes `calls` descriptors at once, if one is used for them now.
    StatusRing* openingRing(std::size_t calls);
    // readMany's folders opened through the ring before they are listed, into opened_.
    void openAhead(std::span<DirectoryRequest> requests);
    // The listing into listing_ after the `filled` bytes already there (filled: its bytes then),
    // growing it up to `limit` bytes; `complete` tells whether that was all of it. 0 or the error
    // number.
    int list(int fd, std::size_t& filled, std::size_t limit, bool& complete);
    // A folder whose listing outgrew the limit, `filled` bytes of it listed: counted to its end,
    // then listed again from its start straight to the sink. 0 or the error number.
    int streamWide(int fd, std::size_t filled, DirectoryEntrySink& sink);
    // Lists `filled` bytes of listing_ into batch_ (`used` of it taken), handing full batches on.
    void handOver(int fd, std::size_t filled, std::size_t& used, DirectoryEntrySink& sink);
    // batch_[at], made (with its name's usual room) when the batch reaches that far for the first
    // time; at is at most batch_.size().
    DirectoryEntry& batchEntry(std::size_t at);
    void flush(int fd, std::size_t& used, DirectoryEntrySink& sink);
    template <class Visit>
    void forEachListed(std::size_t filled, Visit&& visit) const {
        forEachListed(0, filled, visit);
    }
    // The records of listing_ from start to end.
    template <class Visit>
    void forEachListed(std::size_t start, std::size_t end, Visit&& visit) const;
    // Lists into listing_ from start on, within its present size, up to where the listing ended
    // (complete) or fewer than `room` bytes are left. 0 or the error number.
    int listAt(int fd, std::size_t start, std::size_t& end, bool& complete, std::size_t room);
    // Whether the records of listing_ from start to end, as one listing call gave them, end the
    // folder's listing by the position the file system gave the last of them.
    bool endsAtLastEntry(std::size_t start, std::size_t end) const;
    // readMany's batch: statuses of batch_[0, used), each entry's folder in owners_, handed to
    // the requests' sinks.
    void flushMany(std::size_t& used, std::span<DirectoryRequest> requests);
    void appendListed(std::size_t filled, std::vector<DirectoryEntry>& into);
    void releaseListing();
    void statAll(int fd, DirectoryEntry* begin, std::size_t listed, int helpers);
    // A wide folder's status calls shared with helper threads, straight to the sink.
    void shareWide(int fd, std::size_t filled, std::size_t count, int helpers, DirectoryEntrySink& sink);

    // Pages of its own for a wide folder's listing: room for `room` bytes is mapped at once, and
    // its pages become resident only as listings reach them, so growing within it takes no call;
    // beyond it the mapping grows in place (no copy, and the old and new size never resident at
    // once) and is cut back to the room after it.
    class ListingBuffer {
    public:
        ListingBuffer(std::size_t size, std::size_t room);
        ~ListingBuffer();
        ListingBuffer(const ListingBuffer&) = delete;
        ListingBuffer& operator=(const ListingBuffer&) = delete;
        char* data() const { return data_; }
        std::size_t size() const { return size_; }
        void resize(std::size_t size); // throws std::bad_alloc

    private:
        char* data_ = nullptr;
        std::size_t size_ = 0;
        std::size_t mapped_ = 0;
        std::size_t room_ = 0;
    };

    // Entries whose status calls go to the kernel together (the ring's most).
    static constexpr std::size_t kBatchSize = 128;
    static constexpr std::size_t kUsualGroup = 64;
    // On the ring's path, a batch of fewer names is called one by one: a handful costs less so
    // than handed to the kernel's workers and back, and a scan's first folder alone would make a
    // ring only for them.
    static constexpr std::size_t kRingFrom = 16;
    // The listing of the folder being read; grows for wide folders up to kHeldListingLimit and
    // keeps that room for the next.
    ListingBuffer listing_;
    std::vector<DirectoryEntry> batch_;
    // readMany: the folders listed together, and for each entry of batch_ its folder's
    // descriptor and its request.
    struct Listed {
        std::size_t request;
        int fd;
        std::size_t start;
        std::size_t end;
    };
    std::vector<Listed> group_;
    std::vector<int> batchFds_;
    std::vector<std::size_t> owners_;
    // openAhead: for each request, what the ring's open gave (StatusRing::kNotDone: not opened),
    // and the calls handed over.
    std::vector<int> opened_;
    std::vector<int> aheadFds_;
    std::vector<const char*> aheadNames_;
    std::vector<int> aheadFlags_;
    std::vector<std::size_t> aheadRequests_;
    std::vector<int> aheadResults_;
    // Opening and closing go through a ring from this many at once: fewer cost no more directly.
    // A reader whose status calls are made directly makes a ring for them at the first such
    // batch (a scan of a few folders never does).
    static constexpr std::size_t kRingOpensFrom = 8;
    bool ringAsked_ = false;
    std::atomic<int>* spareWorkers_;
    std::size_t refusedOpens_ = 0;
    // While the status path is measured, this reader's first ring batches are not timed (the
    // kernel starts its workers on them).
    int ringWarmUp_ = 2;
    struct RingSpace;
    std::unique_ptr<RingSpace> ring_; // empty without io_uring
    // While the ring is used, the thread reading is held to one processor (asked once); given
    // back when the reader is done or the direct calls are chosen.
    platform::ProcessorHold hold_;
    bool holdAsked_ = false;
    // The hold looks whether its processor is contended once per this many entries; once it is,
    // the reader's calls go through a ring on a thread of its own held elsewhere, or directly.
    static constexpr std::size_t kLookEvery = 1024;
    std::size_t entriesSinceLook_ = 0;
    // A look that found the thread waiting longer than it ran: when, and the time on a processor
    // of the thread and its ring's workers by then.
    struct Suspicion {
        std::chrono::steady_clock::time_point at;
        std::uint64_t ran = 0;
    };
    std::optional<Suspicion> suspected_;
    bool contended_ = false;
};

// The plain reader: the C library's directory listing and a status call per entry by its full
// path. Every entry gets the listed directory's device, entries whose status fails are left out.
class FoundationReader final : public DirectoryReader {
public:
    using DirectoryReader::read;
    DirectoryReadStatus read(const DirectoryLocation& location, const DeviceSet& allowedDevices,
                             std::vector<DirectoryEntry>& into, int* keptFd) override;
};

std::unique_ptr<DirectoryReader> makeDirectoryReader(DirectoryReaderKind kind,
                                                     std::atomic<int>* spareWorkers = nullptr);

// Opens a directory read-only without following a final link, also when the path is longer than
// the system accepts in one call (it is then opened piece by piece). Returns -1 with errno set.
int openDirectory(const std::string& path);

} // namespace daziru::clutter
