#pragma once

// Engine-internal: how the scanner writes nodes and how the tree keeps them.

#include "DaziruClutter/DiskTree.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace daziru::clutter {

// One address range for all of a tree's nodes and names, reserved whole when the tree is begun
// (address space only) and made usable front to back in chunks as it fills. Nothing in it ever
// moves, which lets nodes link to each other by short offsets, and each chunk is made resident in
// one call instead of a page fault per page.
class TreeRegion {
public:
    TreeRegion();
    ~TreeRegion();
    TreeRegion(const TreeRegion&) = delete;
    TreeRegion& operator=(const TreeRegion&) = delete;

    // A writable chunk of at least `bytes` (rounded up to whole pages), which its size receives.
    // Its pages were never handed out before, so they are zero. Safe from several threads.
    // Throws std::bad_alloc once the range is used up.
    char* take(std::size_t bytes, std::size_t& size);

    // The bytes taken so far.
    std::size_t used() const { return std::min(used_.load(std::memory_order_relaxed), reserved_); }
    // Where the part the kernel may back with large pages begins; before it, small pages.
    const char* largePagesStart() const;

private:
    char* base_ = nullptr;
    std::size_t reserved_ = 0;
    std::atomic<std::size_t> used_{0};
    std::atomic<std::size_t> usable_{0}; // the writable front of the range
    std::mutex widening_;
};

// One writer's share of a region: blocks of nodes with their names, carved from chunks it takes.
// A folder's children always sit side by side in one block, so a node's children are an offset
// and a count, and sorting them moves no other node's children.
class TreeArena {
public:
    static constexpr std::size_t kChunkBytes = 64 * 1024;
    static constexpr std::size_t kLargestChunkBytes = 2 * 1024 * 1024;

    explicit TreeArena(TreeRegion& region) : region_(&region) {}

    // count default nodes, after room for their count and followed by nameBytes bytes for their
    // names (*names points there). Nothing is written: the region's pages are fresh, so they hold
    // zeros, which is what a default node is; the scanner's first write to a node is then its real
    // data, and a wide folder's block is not walked twice.
    DiskNode* allocate(std::size_t count, std::size_t nameBytes, char** names);
    DiskNode* allocate(std::size_t count) { return allocate(count, 0, nullptr); }
    // A NUL-terminated copy of the name, after what was taken last.
    const char* store(std::string_view name);
    // Gives the whole pages of the chunks' rests back to the system: the writer is done. Later
    // blocks come from new chunks.
    void release();

private:
    char* take(std::size_t bytes);

    TreeRegion* region_;
    std::size_t chunkBytes_ = kChunkBytes; // the next chunk's size
    char* next_ = nullptr;
    std::size_t remaining_ = 0;
    // The rest of an earlier chunk that another writer's chunk cut off, for blocks that fit it.
    char* spareNext_ = nullptr;
    std::size_t spareRemaining_ = 0;
};

struct DiskTreeStorage {
    TreeRegion region;
    TreeArena arena{region}; // for a single writer: the root, and trees built by hand
};

namespace detail {

// Device numbers are few; a node keeps a small index into one process-wide table of them.
std::uint16_t deviceIndex(std::uint64_t device);
std::uint64_t deviceNumber(std::uint16_t index);

// Whole seconds since 1970 of a time from the file system; 0 for none (or before 1970).
inline std::uint32_t wholeSeconds(double seconds) {
    if (!(seconds >= 1)) return 0;
    if (seconds >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(seconds);
}

// The scanner's write access to nodes. Names and children must lie in the node's own region.
struct DiskNodeAccess {
    static void setName(DiskNode& node, const char* name, std::size_t length) {
        node.nameOffset_ = linkTo(node, name, 1);
        node.nameLength_ = length >= DiskNode::kLongName ? DiskNode::kLongName : static_cast<std::uint8_t>(length);
    }
    // The root keeps its whole path; its name is the last component ("/" for the root of all).
    static void setRootPath(DiskNode& node, const char* path, std::size_t length) {
        setName(node, path, length);
        node.isRoot_ = 1;
    }
    static const char* rawName(const DiskNode& node) { return node.at<char>(node.nameOffset_); }
    static void setKind(DiskNode& node, DiskNodeKind kind) { node.kind_ = static_cast<std::uint16_t>(kind) & 7u; }
    static void addFlag(DiskNode& node, DiskNodeFlag flag) { node.flags_ |= static_cast<std::uint8_t>(flag); }
    static void setEntry(DiskNode& node, const DirectoryEntry& entry) {
        node.deviceIndex_ = deviceIndex(entry.device) & 0xfffu;
        node.fileID_ = entry.fileID;
        node.creationSeconds_ = wholeSeconds(entry.creationTime);
        node.modificationTime_ = entry.modificationTime;
        node.accessSeconds_ = wholeSeconds(entry.accessTime);
    }
    static void setSizes(DiskNode& node, std::int64_t allocated, std::int64_t logical, std::uint32_t files) {
        narrow(allocated, node.allocatedLow_, node.allocatedHigh_);
        narrow(logical, node.logicalLow_, node.logicalHigh_);
        node.fileCount_ = files;
    }
    // children must be a block from TreeArena::allocate (which leaves room for the count).
    static void setChildren(DiskNode& node, DiskNode* children, std::size_t count) {
        if (count == 0) {
            node.childrenOffset_ = 0;
            return;
        }
        if (count > UINT32_MAX) throw std::length_error("folder too wide for a disk tree");
        node.childrenOffset_ = linkTo(node, children, DiskNode::kStep);
        *reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(children) - DiskNode::kStep) =
            static_cast<std::uint32_t>(count);
    }
    static DiskNode* children(DiskNode& node) { return const_cast<DiskNode*>(node.childBlock()); }
    static std::size_t childCount(const DiskNode& node) { return node.childCount(); }
    static void setParent(DiskNode& node, const DiskNode* parent) {
        node.parentOffset_ = parent ? linkTo(node, parent, DiskNode::kStep) : 0;
    }

    // Sums, package folding, sorting and parent links, bottom-up over an explicit stack.
    static void finish(DiskNode& root, bool collapsePackages);

private:
    static void narrow(std::int64_t value, std::uint32_t& low, std::uint16_t& high) {
        constexpr std::int64_t kLargest = (std::int64_t(1) << 48) - 1;
        const auto held = static_cast<std::uint64_t>(std::clamp<std::int64_t>(value, 0, kLargest));
        low = static_cast<std::uint32_t>(held);
        high = static_cast<std::uint16_t>(held >> 32);
    }
    // Re-aims a node's links after its bytes moved by that many places in its block.
    static void rebase(DiskNode& node, std::ptrdiff_t places);
    // Puts a block in the given order: position i takes the node at order[i] (order is used up).
    static void placeInOrder(DiskNode* block, std::vector<std::uint32_t>& order);
    // The distance from the node to what it links to, in units; a region is small enough for
    // 32 bits of node steps and a block with its names for 32 bits of bytes, so this throws
    // (std::length_error) only when a link leaves the node's region. Inline: finishing a tree
    // links every node twice, and with the unit known the division is a shift.
    static std::int32_t linkTo(const DiskNode& node, const void* target, std::ptrdiff_t unit) {
        const auto distance = static_cast<std::ptrdiff_t>(reinterpret_cast<std::uintptr_t>(target) -
                                                          reinterpret_cast<std::uintptr_t>(&node));
        const std::ptrdiff_t steps = distance / unit;
        if (distance % unit != 0 || steps > INT32_MAX || steps < INT32_MIN || steps == 0) linkOutsideRegion();
        return static_cast<std::int32_t>(steps);
    }
    [[noreturn]] static void linkOutsideRegion();
};

} // namespace detail

} // namespace daziru::clutter
