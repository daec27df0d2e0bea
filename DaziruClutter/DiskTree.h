#pragma once

#include "DaziruClutter/DiskScanOptions.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace daziru::clutter {

enum class DiskNodeKind : std::uint8_t { file = 0, directory = 1, package = 2, symbolicLink = 3, other = 4 };

enum class DiskNodeFlag : std::uint16_t {
    cloudOnly = 1,         // data only in the cloud: not entered, occupies no space
    hardLinkDuplicate = 2, // a further link to a file already counted; counts nothing
    otherVolume = 4,       // a folder on a device the scan did not enter
    unreadable = 8,        // listing failed, or the system reported an error for the entry
    excluded = 16,         // a folder whose path was excluded from the scan
    collapsedPackage = 32, // a bundle whose contents were folded into it
};

struct DiskNodeFlags {
    std::uint16_t rawValue = 0;

    DiskNodeFlags() = default;
    constexpr DiskNodeFlags(DiskNodeFlag flag) : rawValue(static_cast<std::uint16_t>(flag)) {}
    constexpr explicit DiskNodeFlags(std::uint16_t raw) : rawValue(raw) {}
    constexpr bool contains(DiskNodeFlag flag) const { return (rawValue & static_cast<std::uint16_t>(flag)) != 0; }
    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr void insert(DiskNodeFlag flag) { rawValue |= static_cast<std::uint16_t>(flag); }
    constexpr DiskNodeFlags operator|(DiskNodeFlags other) const {
        return DiskNodeFlags(std::uint16_t(rawValue | other.rawValue));
    }
    bool operator==(const DiskNodeFlags&) const = default;
};

class DiskNode;

struct DiskSliceOther {
    std::int64_t itemCount = 0;
    std::int64_t allocatedSize = 0;
    std::int64_t fileCount = 0;
    bool operator==(const DiskSliceOther&) const = default;
};

// One slice of a sunburst ring: a child, or the folded rest of a folder.
struct DiskSlice {
    std::variant<const DiskNode*, DiskSliceOther> value;

    const DiskNode* node() const { return value.index() == 0 ? std::get<0>(value) : nullptr; }
    const DiskSliceOther* other() const { return value.index() == 1 ? &std::get<1>(value) : nullptr; }
    std::int64_t allocatedSize() const;
    bool operator==(const DiskSlice&) const = default;
};

namespace detail {
struct DiskNodeAccess;
}

// One item of a scanned tree. Nodes live in their tree's storage and never move once the tree is
// built; a node's address is its identity and stays valid while any copy of its DiskTree lives.
class DiskNode {
public:
    using Date = std::chrono::system_clock::time_point;

    std::string_view name() const { return isRoot_ ? rootName(text()) : text(); }
    DiskNodeKind kind() const { return static_cast<DiskNodeKind>(kind_); }
    std::int64_t allocatedSize() const { return wide(allocatedLow_, allocatedHigh_); }
    std::int64_t logicalSize() const { return wide(logicalLow_, logicalHigh_); }
    std::int64_t fileCount() const { return fileCount_; }
    DiskNodeFlags flags() const { return DiskNodeFlags(flags_); }
    // Creation and access to the second, modification as the file system reports it.
    std::optional<Date> creationDate() const { return date(creationSeconds_); }
    std::optional<Date> modificationDate() const { return date(modificationTime_); }
    std::optional<Date> accessDate() const { return date(accessSeconds_); }
    // The modification time as the scan read it (seconds since 1970, to the nanosecond a double
    // keeps), for telling whether the file has been written since.
    double modificationSeconds() const { return modificationTime_; }
    std::uint64_t device() const;
    std::uint64_t fileID() const { return fileID_; }
    // Largest first, equal sizes by name; empty for leaves and folders not entered.
    std::span<const DiskNode> children() const {
        return childrenOffset_ == 0 ? std::span<const DiskNode>()
                                    : std::span<const DiskNode>(childBlock(), childCount());
    }
    const DiskNode* parent() const {
        return parentOffset_ == 0 ? nullptr : at<DiskNode>(std::ptrdiff_t(parentOffset_) * kStep);
    }

    bool isRoot() const { return isRoot_; }
    bool isDirectory() const { return kind() == DiskNodeKind::directory || kind() == DiskNodeKind::package; }
    bool isPackage() const { return kind() == DiskNodeKind::package; }
    bool isCloudOnly() const { return flags().contains(DiskNodeFlag::cloudOnly); }

    // The absolute path, built by climbing to the root (whose path is the scanned root's).
    std::string path() const;
    // The node at that path at or below this one; the path is not normalized.
    const DiskNode* node(std::string_view atPath) const;
    // At most maximumCount of the largest children, each at least minimumFraction of this
    // node's size and above zero, then one slice for the rest when anything was folded.
    std::vector<DiskSlice> renderableChildren(double minimumFraction, int maximumCount) const;

    DiskNode() = default;

private:
    friend struct detail::DiskNodeAccess;

    // Nodes are copied only by the tree's own code, which re-aims the offsets below.
    DiskNode(const DiskNode&) = default;
    DiskNode& operator=(const DiskNode&) = default;

    // Links are offsets from the node itself: a tree's nodes and names share one address range
    // (DiskTreeStorage), so 32 bits reach across it and a node needs no pointers.
    static constexpr std::ptrdiff_t kStep = 8; // nodes sit on 8-byte boundaries
    static constexpr std::uint8_t kLongName = 255;

    template <class T>
    const T* at(std::ptrdiff_t offset) const {
        return reinterpret_cast<const T*>(reinterpret_cast<std::uintptr_t>(this) + static_cast<std::uintptr_t>(offset));
    }
    // The stored name; on the root its whole path.
    std::string_view text() const {
        const char* start = at<char>(nameOffset_);
        return {start, nameLength_ == kLongName ? std::char_traits<char>::length(start) : nameLength_};
    }
    const DiskNode* childBlock() const { return at<DiskNode>(std::ptrdiff_t(childrenOffset_) * kStep); }
    // A block of children is headed by their count (8 bytes before the first child), so only
    // folders pay for it.
    std::uint32_t childCount() const {
        return childrenOffset_ == 0
                   ? 0
                   : *reinterpret_cast<const std::uint32_t*>(at<char>(std::ptrdiff_t(childrenOffset_) * kStep - kStep));
    }
    static std::int64_t wide(std::uint32_t low, std::uint16_t high) {
        return static_cast<std::int64_t>((std::uint64_t(high) << 32) | low);
    }

    static std::optional<Date> date(double seconds);
    // The last component of the root's path ("/" for the root of all).
    static std::string_view rootName(std::string_view path);

    // A tree may hold millions of nodes, so every field is as narrow as what it holds allows
    // (56 bytes in all). Sizes keep 48 bits (256 TiB; larger ones are held at that). Every field
    // of a default node is zero, so fresh pages already hold default nodes (TreeArena).
    std::uint64_t fileID_ = 0;
    double modificationTime_ = 0;
    std::int32_t nameOffset_ = 0;     // bytes to the NUL-terminated name; on the root its path
    std::int32_t childrenOffset_ = 0; // steps to the first child; 0 for none
    std::int32_t parentOffset_ = 0;   // steps to the parent; 0 for none
    std::uint32_t allocatedLow_ = 0;
    std::uint32_t logicalLow_ = 0;
    std::uint32_t fileCount_ = 0;
    std::uint32_t creationSeconds_ = 0; // since 1970; 0 when unknown
    std::uint32_t accessSeconds_ = 0;
    std::uint16_t allocatedHigh_ = 0;
    std::uint16_t logicalHigh_ = 0;
    std::uint8_t nameLength_ = 0; // kLongName: as long as the text up to its NUL
    std::uint8_t flags_ = 0;
    std::uint16_t deviceIndex_ : 12 = 0; // in the process's table of device numbers; 0 is device 0
    std::uint16_t kind_ : 3 = static_cast<std::uint16_t>(DiskNodeKind::file);
    std::uint16_t isRoot_ : 1 = 0;
};

// The folding rule of a sunburst ring, fed a folder's children largest first: the first
// `maximumCount` that are at least `minimumFraction` of the folder's size and above zero get
// slices of their own; every other child is folded into one slice for the rest, which comes last.
class DiskSliceFolder {
public:
    DiskSliceFolder(std::int64_t folderSize, double minimumFraction, int maximumCount)
        : threshold_(static_cast<std::int64_t>(std::max(minimumFraction, 0.0) * static_cast<double>(folderSize))),
          limit_(maximumCount > 0 ? static_cast<std::size_t>(maximumCount) : 0) {}

    // A child with the bytes and files it counts for.
    void add(const DiskNode& child, std::int64_t bytes, std::int64_t files) {
        if (own_ < limit_ && bytes >= threshold_ && bytes > 0) {
            slices_.push_back(DiskSlice{&child});
            ++own_;
        } else {
            rest_.itemCount += 1;
            rest_.allocatedSize += bytes;
            rest_.fileCount += files;
        }
    }

    std::vector<DiskSlice> slices() && {
        if (rest_.itemCount > 0) slices_.push_back(DiskSlice{rest_});
        return std::move(slices_);
    }

private:
    std::int64_t threshold_;
    std::size_t limit_;
    std::size_t own_ = 0;
    DiskSliceOther rest_;
    std::vector<DiskSlice> slices_;
};

enum class WalkDecision { descend, skipChildren, stop };

struct DiskTreeStorage;

// The result of one scan. Copies share the same nodes.
class DiskTree {
public:
    using WalkDecision = clutter::WalkDecision;

    DiskTree(std::shared_ptr<const DiskTreeStorage> storage, const DiskNode* root, std::int64_t directoryCount,
             std::int64_t unreadableDirectoryCount, std::chrono::nanoseconds elapsed, DiskScanOptions options);

    const DiskNode& root() const { return *root_; }
    std::int64_t directoryCount() const { return directoryCount_; }
    std::int64_t unreadableDirectoryCount() const { return unreadableDirectoryCount_; }
    std::chrono::nanoseconds elapsed() const { return elapsed_; }
    const DiskScanOptions& options() const { return options_; }
    std::int64_t fileCount() const { return root_->fileCount(); }
    std::int64_t allocatedSize() const { return root_->allocatedSize(); }

    // Pre-order, depth first, children in stored order, over an explicit stack. The visitor gets
    // the node, its path (valid during the call) and whether an ancestor is a package, and
    // answers how to go on; its errors end the walk and pass through.
    template <class Visitor>
    void walk(Visitor&& visitor) const;

    // The root's first count children (all of them when it has fewer).
    std::vector<const DiskNode*> largestChildren(std::size_t count) const;

private:
    std::shared_ptr<const DiskTreeStorage> storage_;
    const DiskNode* root_;
    std::int64_t directoryCount_;
    std::int64_t unreadableDirectoryCount_;
    std::chrono::nanoseconds elapsed_;
    DiskScanOptions options_;
};

template <class Visitor>
void DiskTree::walk(Visitor&& visitor) const {
    struct Frame {
        const DiskNode* node;
        std::size_t next;
        std::size_t pathLength;
        bool insidePackage;
    };
    std::string path = root_->path();
    WalkDecision decision = visitor(*root_, std::string_view(path), false);
    if (decision != WalkDecision::descend || root_->children().empty()) return;
    std::vector<Frame> frames;
    frames.push_back({root_, 0, path == "/" ? 0 : path.size(), root_->isPackage()});
    while (!frames.empty()) {
        Frame& frame = frames.back();
        auto children = frame.node->children();
        if (frame.next == children.size()) {
            frames.pop_back();
            continue;
        }
        const DiskNode& child = children[frame.next++];
        bool inside = frame.insidePackage;
        path.resize(frame.pathLength);
        path += '/';
        path += child.name();
        decision = visitor(child, std::string_view(path), inside);
        if (decision == WalkDecision::stop) return;
        if (decision == WalkDecision::descend && !child.children().empty()) {
            frames.push_back({&child, 0, path.size(), inside || child.isPackage()});
        }
    }
}

} // namespace daziru::clutter
