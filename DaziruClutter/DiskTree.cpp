#include "DaziruClutter/DiskTree.h"

#include "DaziruClutter/DiskTreeStorage.h"
#include "DaziruClutter/SystemPaths.h"
#include "DaziruPlatform/KernelFiles.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace daziru::clutter {

std::int64_t DiskSlice::allocatedSize() const {
    if (const DiskNode* child = node()) return child->allocatedSize();
    return std::get<1>(value).allocatedSize;
}

std::optional<DiskNode::Date> DiskNode::date(double seconds) {
    if (!(seconds > 0)) return std::nullopt;
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds)));
}

std::string_view DiskNode::rootName(std::string_view path) {
    auto slash = path.rfind('/');
    if (path == "/" || slash == std::string_view::npos) return path;
    return path.substr(slash + 1);
}

// Kept narrow on purpose: a tree may hold millions of nodes.
static_assert(sizeof(DiskNode) <= 56);
// Nodes come to life in fresh zeroed pages without a constructor and are moved by copying bytes.
static_assert(std::is_trivially_copyable_v<DiskNode> && std::is_trivially_destructible_v<DiskNode>);

std::uint64_t DiskNode::device() const { return detail::deviceNumber(deviceIndex_); }

std::string DiskNode::path() const {
    if (isRoot_) return normalizePath(text());
    // Collect the names up to the root, then join them from the top.
    std::vector<const DiskNode*> chain;
    const DiskNode* node = this;
    while (node && !node->isRoot_) {
        chain.push_back(node);
        node = node->parent();
    }
    if (!node) return std::string(name());
    std::string result = node->path();
    if (result == "/") result.clear();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        result += '/';
        result += (*it)->name();
    }
    return result;
}

const DiskNode* DiskNode::node(std::string_view atPath) const {
    std::string own = path();
    if (atPath == own) return this;
    std::string prefix = own == "/" ? own : own + "/";
    if (atPath.substr(0, prefix.size()) != prefix) return nullptr;
    std::string_view rest = atPath.substr(prefix.size());
    const DiskNode* current = this;
    std::size_t start = 0;
    while (start < rest.size()) {
        std::size_t end = rest.find('/', start);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view piece = rest.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        const DiskNode* found = nullptr;
        for (const DiskNode& child : current->children()) {
            if (child.name() == piece) {
                found = &child;
                break;
            }
        }
        if (!found) return nullptr;
        current = found;
    }
    return current;
}

std::vector<DiskSlice> DiskNode::renderableChildren(double minimumFraction, int maximumCount) const {
    if (childrenOffset_ == 0) return {};
    DiskSliceFolder folder(allocatedSize(), minimumFraction, maximumCount);
    for (const DiskNode& child : children()) folder.add(child, child.allocatedSize(), child.fileCount_);
    return std::move(folder).slices();
}

DiskTree::DiskTree(std::shared_ptr<const DiskTreeStorage> storage, const DiskNode* root, std::int64_t directoryCount,
                   std::int64_t unreadableDirectoryCount, std::chrono::nanoseconds elapsed, DiskScanOptions options)
    : storage_(std::move(storage)), root_(root), directoryCount_(directoryCount),
      unreadableDirectoryCount_(unreadableDirectoryCount), elapsed_(elapsed), options_(std::move(options)) {}

std::vector<const DiskNode*> DiskTree::largestChildren(std::size_t count) const {
    std::vector<const DiskNode*> result;
    auto children = root_->children();
    std::size_t taken = std::min(count, children.size());
    result.reserve(taken);
    for (std::size_t i = 0; i < taken; ++i) result.push_back(&children[i]);
    return result;
}

namespace {

// Node links count 8-byte steps in 32 bits, which reach 16 GiB; half of that is room for a
// hundred million entries. Less is reserved where the address space is limited.
constexpr std::size_t kRegionBytes = std::size_t(8) << 30;
constexpr std::size_t kSmallestRegion = std::size_t(64) << 20;
// The large page of x86-64 and of 4 KiB-page arm64.
constexpr std::size_t kLargePage = std::size_t(2) << 20;

std::size_t pageSize() {
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// What a writer gives back at least: a large page where the kernel may make the region of them
// (its setting is not "never"), else a page.
std::size_t givingBackUnit() {
    static const std::size_t unit = [] {
        // Read plainly: a file stream would set up the C++ locales first, dearer than the read.
        const auto setting = platform::readKernelFileAt(AT_FDCWD, "/sys/kernel/mm/transparent_hugepage/enabled", 4096,
                                                        platform::KernelFileEnd::shortRead);
        if (!setting || setting->find("[never]") != std::string::npos) return pageSize();
        return kLargePage;
    }();
    return unit;
}

} // namespace

TreeRegion::TreeRegion() {
    for (std::size_t size = kRegionBytes; size >= kSmallestRegion; size /= 2) {
        // Reserved with room to start on a large page's boundary, the rest given back.
        void* start = ::mmap(nullptr, size + kLargePage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (start == MAP_FAILED) continue;
        const auto raw = reinterpret_cast<std::uintptr_t>(start);
        const std::uintptr_t aligned = (raw + kLargePage - 1) / kLargePage * kLargePage;
        if (aligned > raw) ::munmap(start, aligned - raw);
        if (const std::uintptr_t tail = raw + size + kLargePage - (aligned + size); tail > 0)
            ::munmap(reinterpret_cast<void*>(aligned + size), tail);
        base_ = reinterpret_cast<char*>(aligned);
        reserved_ = size;
        // A tree's nodes and names are written once each, front to back, and kept: in large pages
        // a big tree costs a few hundred faults instead of one per 4 KiB page, which under a
        // hypervisor that maps every fresh page itself is most of the scan's own processor time.
        // The first large page's room stays in small pages: a small tree (a home's folder of a few
        // thousand entries fills a few hundred KiB) would otherwise zero and keep 2 MiB, which
        // costs more than the whole scan's other faults.
        ::madvise(base_, kLargePage, MADV_NOHUGEPAGE);
        ::madvise(base_ + kLargePage, reserved_ - kLargePage, MADV_HUGEPAGE);
        return;
    }
    throw std::bad_alloc();
}

TreeRegion::~TreeRegion() { ::munmap(base_, reserved_); }

const char* TreeRegion::largePagesStart() const { return base_ + kLargePage; }

char* TreeRegion::take(std::size_t bytes, std::size_t& size) {
    const std::size_t page = pageSize();
    size = (std::max<std::size_t>(bytes, 1) + page - 1) / page * page;
    const std::size_t offset = used_.fetch_add(size, std::memory_order_relaxed);
    if (offset > reserved_ || size > reserved_ - offset) throw std::bad_alloc();
    char* chunk = base_ + offset;
    if (offset + size > usable_.load(std::memory_order_acquire)) {
        // Made writable up to a large page's boundary, so the writable part always holds whole
        // large pages and the kernel may use them.
        std::lock_guard lock(widening_);
        const std::size_t usable = usable_.load(std::memory_order_relaxed);
        if (offset + size > usable) {
            const std::size_t end = std::min((offset + size + kLargePage - 1) / kLargePage * kLargePage, reserved_);
            if (::mprotect(base_ + usable, end - usable, PROT_READ | PROT_WRITE) != 0) throw std::bad_alloc();
            usable_.store(end, std::memory_order_release);
        }
    }
#ifdef MADV_POPULATE_WRITE
    // The whole chunk is about to be written: one call instead of a fault per page (kernels
    // without it fault the pages in as before).
    ::madvise(chunk, size, MADV_POPULATE_WRITE);
#endif
    return chunk;
}

char* TreeArena::take(std::size_t bytes) {
    constexpr std::size_t kAlign = alignof(DiskNode);
    bytes = (bytes + kAlign - 1) / kAlign * kAlign;
    if (bytes > remaining_ && bytes <= spareRemaining_) {
        char* start = spareNext_;
        spareNext_ += bytes;
        spareRemaining_ -= bytes;
        return start;
    }
    if (bytes > remaining_) {
        // Wide folders take what they need; others a whole chunk, each twice the last up to the
        // largest, so a big tree is made usable in few calls (each changes the address space).
        // In the region's small-page start chunks keep their first size: each chunk is made
        // resident whole, a page costs there what a few dozen entries do, and a small tree would
        // otherwise pay for the larger part of its last chunk that it never fills.
        std::size_t size = 0;
        char* chunk = region_->take(bytes > chunkBytes_ / 4 ? bytes : chunkBytes_, size);
        if (chunk + size > region_->largePagesStart()) chunkBytes_ = std::min(chunkBytes_ * 2, kLargestChunkBytes);
        if (chunk == next_ + remaining_) {
            // It follows the open chunk (no other writer took from the region in between), so
            // the block runs on into it and nothing of the open chunk is lost.
            remaining_ += size;
        } else if (size - bytes >= remaining_) {
            // The open chunk's rest is kept for blocks that fit it, if it is the larger rest.
            if (remaining_ > spareRemaining_) {
                spareNext_ = next_;
                spareRemaining_ = remaining_;
            }
            next_ = chunk;
            remaining_ = size;
        } else {
            // A wide folder's own chunk, with less left over than the open one.
            if (size - bytes > spareRemaining_) {
                spareNext_ = chunk + bytes;
                spareRemaining_ = size - bytes;
            }
            return chunk;
        }
    }
    char* start = next_;
    next_ += bytes;
    remaining_ -= bytes;
    return start;
}

DiskNode* TreeArena::allocate(std::size_t count, std::size_t nameBytes, char** names) {
    if (count == 0 && nameBytes == 0) return nullptr;
    const std::size_t head = count == 0 ? 0 : alignof(DiskNode); // room for the count
    char* start = take(head + count * sizeof(DiskNode) + nameBytes) + head;
    auto* block = reinterpret_cast<DiskNode*>(start);
    if (names) *names = start + count * sizeof(DiskNode);
    return block;
}

void TreeArena::release() {
    // The rests were made resident with their chunks (TreeRegion::take) but hold nothing. Where
    // the region is in large pages only whole large pages are given back: giving back part of
    // one splits it, and under a hypervisor that maps pages itself every small page of it then
    // faults again when the tree is next read (finishing the tree paid that for every node). The
    // region's small-page start gives back whole small pages.
    const auto smallEnd = reinterpret_cast<std::uintptr_t>(region_->largePagesStart());
    auto giveBack = [](std::uintptr_t from, std::uintptr_t to, std::uintptr_t unit) {
        const auto first = (from + unit - 1) / unit * unit;
        const auto end = to / unit * unit;
        if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
    };
    for (auto [start, size] : {std::pair{next_, remaining_}, std::pair{spareNext_, spareRemaining_}}) {
        if (!start) continue;
        const auto from = reinterpret_cast<std::uintptr_t>(start);
        const auto to = from + size;
        if (from < smallEnd) giveBack(from, std::min(to, smallEnd), pageSize());
        if (to > smallEnd) giveBack(std::max(from, smallEnd), to, givingBackUnit());
    }
    next_ = spareNext_ = nullptr;
    remaining_ = spareRemaining_ = 0;
}

const char* TreeArena::store(std::string_view name) {
    char* stored = take(name.size() + 1);
    std::memcpy(stored, name.data(), name.size());
    stored[name.size()] = '\0';
    return stored;
}

namespace detail {

namespace {

// Room for more devices than a machine mounts; later ones read as device 0.
constexpr std::size_t kDeviceSlots = 4096;

struct DeviceTable {
    std::array<std::atomic<std::uint64_t>, kDeviceSlots> numbers{};
    std::atomic<std::size_t> used{1}; // slot 0 holds device 0
    std::mutex adding;

    std::optional<std::uint16_t> find(std::uint64_t device, std::size_t count) const {
        for (std::size_t i = 0; i < count; ++i) {
            if (numbers[i].load(std::memory_order_relaxed) == device) return static_cast<std::uint16_t>(i);
        }
        return std::nullopt;
    }
};

DeviceTable& devices() {
    // Built at compile time and never destroyed (nothing in it needs it): its pages, mostly
    // zeros, become resident only as slots are used, where a table made at run time would write
    // them all.
    static constinit DeviceTable table;
    static_assert(std::is_trivially_destructible_v<DeviceTable>);
    return table;
}

} // namespace

std::uint16_t deviceIndex(std::uint64_t device) {
    // Workers list one device for long stretches.
    thread_local std::uint64_t lastDevice = 0;
    thread_local std::uint16_t lastIndex = 0;
    if (device == lastDevice) return lastIndex;
    DeviceTable& table = devices();
    auto found = table.find(device, table.used.load(std::memory_order_acquire));
    if (!found) {
        std::lock_guard lock(table.adding);
        std::size_t count = table.used.load(std::memory_order_relaxed);
        found = table.find(device, count);
        if (!found) {
            if (count == kDeviceSlots) return 0;
            table.numbers[count].store(device, std::memory_order_relaxed);
            table.used.store(count + 1, std::memory_order_release);
            found = static_cast<std::uint16_t>(count);
        }
    }
    lastDevice = device;
    lastIndex = *found;
    return *found;
}

std::uint64_t deviceNumber(std::uint16_t index) {
    const DeviceTable& table = devices();
    if (index >= table.used.load(std::memory_order_acquire)) return 0;
    return table.numbers[index].load(std::memory_order_relaxed);
}

void DiskNodeAccess::linkOutsideRegion() { throw std::length_error("disk tree link outside its region"); }

void DiskNodeAccess::rebase(DiskNode& node, std::ptrdiff_t places) {
    const auto bytes = static_cast<std::int32_t>(places * static_cast<std::ptrdiff_t>(sizeof(DiskNode)));
    const std::int32_t steps = bytes / static_cast<std::int32_t>(DiskNode::kStep);
    if (node.nameOffset_ != 0) node.nameOffset_ += bytes;
    if (node.childrenOffset_ != 0) node.childrenOffset_ += steps;
    if (node.parentOffset_ != 0) node.parentOffset_ += steps;
}

void DiskNodeAccess::placeInOrder(DiskNode* block, std::vector<std::uint32_t>& order) {
    // Position i takes the node that stood at order[i]; cycle by cycle through one spare, so a
    // wide folder needs no copy of its block. The spare keeps a node's bytes as they were (it
    // lies too far away for links); each node is re-aimed by how many places it moved.
    // Placed positions are marked in order.
    alignas(DiskNode) unsigned char spare[sizeof(DiskNode)];
    for (std::uint32_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        std::memcpy(spare, static_cast<const void*>(&block[start]), sizeof(DiskNode));
        std::uint32_t at = start;
        for (;;) {
            const std::uint32_t from = order[at];
            order[at] = at;
            if (from == start) {
                std::memcpy(static_cast<void*>(&block[at]), spare, sizeof(DiskNode));
            } else {
                std::memcpy(static_cast<void*>(&block[at]), static_cast<const void*>(&block[from]), sizeof(DiskNode));
            }
            rebase(block[at], static_cast<std::ptrdiff_t>(from) - static_cast<std::ptrdiff_t>(at));
            if (from == start) break;
            at = from;
        }
    }
}

namespace {

std::uint64_t bigEndian(std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(word);
    return word;
}

} // namespace

void DiskNodeAccess::finish(DiskNode& root, bool collapsePackages) {
    // Only folders with children need work: leaves already hold their final sizes, and folders
    // that were not entered hold zero.
    struct Item {
        DiskNode* node;
        bool expanded;
    };
    std::vector<Item> stack;
    if (root.childrenOffset_ != 0) stack.push_back({&root, false});
    std::vector<std::uint32_t> order;
    // A name's first 16 bytes as two numbers, so that names compare as numbers (bytes unsigned,
    // a shorter name first) unless those bytes are alike: most comparisons then call nothing.
    // A name holds no NUL, so the zeros after a short one sort it first, as its end would.
    struct SortKey {
        std::int64_t size;
        std::uint64_t head;
        std::uint64_t next;
        std::uint32_t index;
    };
    std::vector<SortKey> keys;
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        DiskNode& node = *item.node;
        DiskNode* block = children(node);
        const std::size_t count = node.childCount();
        if (!item.expanded) {
            stack.push_back({&node, true});
            for (std::size_t i = 0; i < count; ++i) {
                if (block[i].childrenOffset_ != 0) stack.push_back({&block[i], false});
            }
            continue;
        }
        std::int64_t allocated = 0;
        std::int64_t logical = 0;
        std::uint32_t files = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const DiskNode& child = block[i];
            allocated += child.allocatedSize();
            logical += child.logicalSize();
            files += child.fileCount_;
        }
        setSizes(node, allocated, logical, files);
        if (collapsePackages && node.kind() == DiskNodeKind::package && !node.isRoot_) {
            node.childrenOffset_ = 0;
            node.flags_ |= static_cast<std::uint8_t>(DiskNodeFlag::collapsedPackage);
            continue;
        }
        // Largest first, equal sizes by name; the order is found first, then the nodes moved.
        // Each child's size and name are read once, not at every comparison: many files share a
        // size, and a long name's length is found by scanning it.
        keys.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view name = block[i].name();
            std::uint64_t words[2] = {0, 0};
            std::memcpy(words, name.data(), std::min(name.size(), sizeof(words)));
            keys[i] = {block[i].allocatedSize(), bigEndian(words[0]), bigEndian(words[1]), std::uint32_t(i)};
        }
        std::sort(keys.begin(), keys.end(), [block](const SortKey& a, const SortKey& b) {
            if (a.size != b.size) return a.size > b.size;
            if (a.head != b.head) return a.head < b.head;
            if (a.next != b.next) return a.next < b.next;
            return block[a.index].name() < block[b.index].name();
        });
        order.resize(count);
        bool inOrder = true;
        for (std::size_t i = 0; i < count; ++i) {
            order[i] = keys[i].index;
            inOrder = inOrder && order[i] == i;
        }
        if (!inOrder) placeInOrder(block, order);
        // The children now sit where they stay until this node's own parent sorts it; their
        // children's links are final now, theirs are fixed when this node's parent finishes.
        for (std::size_t i = 0; i < count; ++i) {
            DiskNode& child = block[i];
            setParent(child, &node);
            DiskNode* grandchildren = children(child);
            const std::size_t grandchildCount = child.childCount();
            for (std::size_t j = 0; j < grandchildCount; ++j) setParent(grandchildren[j], &child);
        }
    }
}

} // namespace detail

} // namespace daziru::clutter
