#pragma once

#include "DaziruClutter/DiskScanOptions.h"

#include <chrono>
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

    std::string_view name() const {
        std::string_view text(name_, nameLength_);
        return isRoot_ ? rootName(text) : text;
    }
    DiskNodeKind kind() const { return kind_; }
    std::int64_t allocatedSize() const { return allocatedSize_; }
    std::int64_t logicalSize() const { return logicalSize_; }
    std::int64_t fileCount() const { return fileCount_; }
    DiskNodeFlags flags() const { return DiskNodeFlags(flags_); }
    // Creation and access to the second, modification as the file system reports it.
    std::optional<Date> creationDate() const { return date(creationSeconds_); }
    std::optional<Date> modificationDate() const { return date(modificationTime_); }
    std::optional<Date> accessDate() const { return date(accessSeconds_); }
    std::uint64_t device() const;
    std::uint64_t fileID() const { return fileID_; }
    // Largest first, equal sizes by name; empty for leaves and folders not entered.
    std::span<const DiskNode> children() const { return {children_, childCount_}; }
    const DiskNode* parent() const { return parent_; }

    bool isRoot() const { return isRoot_; }
    bool isDirectory() const { return kind_ == DiskNodeKind::directory || kind_ == DiskNodeKind::package; }
    bool isPackage() const { return kind_ == DiskNodeKind::package; }
    bool isCloudOnly() const { return flags().contains(DiskNodeFlag::cloudOnly); }

    // The absolute path, built by climbing to the root (whose path is the scanned root's).
    std::string path() const;
    // The node at that path at or below this one; the path is not normalized.
    const DiskNode* node(std::string_view atPath) const;
    // At most maximumCount of the largest children, each at least minimumFraction of this
    // node's size and above zero, then one slice for the rest when anything was folded.
    std::vector<DiskSlice> renderableChildren(double minimumFraction, int maximumCount) const;

private:
    friend struct detail::DiskNodeAccess;

    static std::optional<Date> date(double seconds);
    // The last component of the root's path ("/" for the root of all).
    static std::string_view rootName(std::string_view path);

    // A tree may hold millions of nodes, so every field is as narrow as what it holds allows
    // (80 bytes in all).
    const char* name_ = nullptr; // NUL-terminated, in the tree's name arena; on the root its path
    DiskNode* children_ = nullptr;
    const DiskNode* parent_ = nullptr;
    std::int64_t allocatedSize_ = 0;
    std::int64_t logicalSize_ = 0;
    std::uint64_t fileID_ = 0;
    double modificationTime_ = 0;
    std::uint32_t creationSeconds_ = 0; // since 1970; 0 when unknown
    std::uint32_t accessSeconds_ = 0;
    std::uint32_t fileCount_ = 0;
    std::uint32_t childCount_ = 0;
    std::uint16_t nameLength_ = 0;
    std::uint16_t deviceIndex_ = 0; // in the process's table of device numbers; 0 is device 0
    std::uint16_t flags_ = 0;
    DiskNodeKind kind_ = DiskNodeKind::other;
    bool isRoot_ = false;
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
