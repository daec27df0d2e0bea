#pragma once

// Engine-internal: how the scanner writes nodes and how the tree keeps them.

#include "DaziruClutter/DiskTree.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace daziru::clutter {

// Nodes in chunks; a folder's children always sit side by side in one block, so the children
// list of a node is a pointer and a count, and sorting them moves no other node's children.
class NodeArena {
public:
    static constexpr std::size_t kChunkNodes = 4096;

    DiskNode* allocate(std::size_t count) {
        if (count == 0) return nullptr;
        if (count > kChunkNodes / 4) {
            // Wide folders get a block of their own, so the open chunk is not wasted.
            chunks_.push_back(std::make_unique<DiskNode[]>(count));
            return chunks_.back().get();
        }
        if (count > remaining_) {
            chunks_.push_back(std::make_unique<DiskNode[]>(kChunkNodes));
            next_ = chunks_.back().get();
            remaining_ = kChunkNodes;
        }
        DiskNode* block = next_;
        next_ += count;
        remaining_ -= count;
        return block;
    }

    void append(NodeArena&& other) {
        for (auto& chunk : other.chunks_) chunks_.push_back(std::move(chunk));
        other.chunks_.clear();
        other.remaining_ = 0;
    }

private:
    std::vector<std::unique_ptr<DiskNode[]>> chunks_;
    DiskNode* next_ = nullptr;
    std::size_t remaining_ = 0;
};

// Names, each NUL-terminated, in chunks that never move.
class NameArena {
public:
    static constexpr std::size_t kChunkBytes = 64 * 1024;

    const char* store(std::string_view name) {
        std::size_t needed = name.size() + 1;
        if (needed > remaining_) {
            std::size_t size = needed > kChunkBytes ? needed : kChunkBytes;
            chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
            next_ = chunks_.back().get();
            remaining_ = size;
        }
        char* stored = next_;
        std::memcpy(stored, name.data(), name.size());
        stored[name.size()] = '\0';
        next_ += needed;
        remaining_ -= needed;
        return stored;
    }

    void append(NameArena&& other) {
        for (auto& chunk : other.chunks_) chunks_.push_back(std::move(chunk));
        other.chunks_.clear();
        other.remaining_ = 0;
    }

private:
    std::vector<std::unique_ptr<char[]>> chunks_;
    char* next_ = nullptr;
    std::size_t remaining_ = 0;
};

struct DiskTreeStorage {
    NodeArena nodes;
    NameArena names;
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

// The scanner's write access to nodes.
struct DiskNodeAccess {
    static void setName(DiskNode& node, const char* name, std::size_t length) {
        node.name_ = name;
        node.nameLength_ = static_cast<std::uint16_t>(length);
    }
    // The root keeps its whole path; its name is the last component ("/" for the root of all).
    static void setRootPath(DiskNode& node, const char* path, std::size_t length) {
        node.name_ = path;
        node.nameLength_ = static_cast<std::uint16_t>(length);
        node.isRoot_ = true;
    }
    static const char* rawName(const DiskNode& node) { return node.name_; }
    static void setKind(DiskNode& node, DiskNodeKind kind) { node.kind_ = kind; }
    static void addFlag(DiskNode& node, DiskNodeFlag flag) { node.flags_ |= static_cast<std::uint16_t>(flag); }
    static void setEntry(DiskNode& node, const DirectoryEntry& entry) {
        node.deviceIndex_ = deviceIndex(entry.device);
        node.fileID_ = entry.fileID;
        node.creationSeconds_ = wholeSeconds(entry.creationTime);
        node.modificationTime_ = entry.modificationTime;
        node.accessSeconds_ = wholeSeconds(entry.accessTime);
    }
    static void setSizes(DiskNode& node, std::int64_t allocated, std::int64_t logical, std::uint32_t files) {
        node.allocatedSize_ = allocated;
        node.logicalSize_ = logical;
        node.fileCount_ = files;
    }
    static void setChildren(DiskNode& node, DiskNode* children, std::size_t count) {
        node.children_ = children;
        node.childCount_ = static_cast<std::uint32_t>(count);
    }
    static DiskNode* children(DiskNode& node) { return node.children_; }
    static std::size_t childCount(const DiskNode& node) { return node.childCount_; }
    static void setParent(DiskNode& node, const DiskNode* parent) { node.parent_ = parent; }

    // Sums, package folding, sorting and parent links, bottom-up over an explicit stack.
    static void finish(DiskNode& root, bool collapsePackages);
};

} // namespace detail

} // namespace daziru::clutter
