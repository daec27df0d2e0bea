#include "DaziruClutter/DiskTree.h"

#include "DaziruClutter/DiskTreeStorage.h"
#include "DaziruClutter/SystemPaths.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>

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
static_assert(sizeof(DiskNode) <= 80);

std::uint64_t DiskNode::device() const { return detail::deviceNumber(deviceIndex_); }

std::string DiskNode::path() const {
    if (isRoot_) return normalizePath(std::string_view(name_, nameLength_));
    // Collect the names up to the root, then join them from the top.
    std::vector<const DiskNode*> chain;
    const DiskNode* node = this;
    while (node && !node->isRoot_) {
        chain.push_back(node);
        node = node->parent_;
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
    std::vector<DiskSlice> slices;
    if (childCount_ == 0) return slices;
    auto threshold = static_cast<std::int64_t>(std::max(minimumFraction, 0.0) * static_cast<double>(allocatedSize_));
    DiskSliceOther rest;
    std::size_t nodeSlices = 0;
    const std::size_t limit = maximumCount > 0 ? static_cast<std::size_t>(maximumCount) : 0;
    for (const DiskNode& child : children()) {
        if (nodeSlices >= limit || child.allocatedSize_ < threshold || child.allocatedSize_ <= 0) {
            rest.itemCount += 1;
            rest.allocatedSize += child.allocatedSize_;
            rest.fileCount += child.fileCount_;
        } else {
            slices.push_back(DiskSlice{&child});
            ++nodeSlices;
        }
    }
    if (rest.itemCount > 0) slices.push_back(DiskSlice{rest});
    return slices;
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
    static auto* table = new DeviceTable;
    return *table;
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

void DiskNodeAccess::finish(DiskNode& root, bool collapsePackages) {
    // Only folders with children need work: leaves already hold their final sizes, and folders
    // that were not entered hold zero.
    struct Item {
        DiskNode* node;
        bool expanded;
    };
    std::vector<Item> stack;
    if (root.childCount_ > 0) stack.push_back({&root, false});
    auto before = [](const DiskNode& a, const DiskNode& b) {
        if (a.allocatedSize_ != b.allocatedSize_) return a.allocatedSize_ > b.allocatedSize_;
        return a.name() < b.name();
    };
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        DiskNode& node = *item.node;
        if (!item.expanded) {
            stack.push_back({&node, true});
            for (std::size_t i = 0; i < node.childCount_; ++i) {
                if (node.children_[i].childCount_ > 0) stack.push_back({&node.children_[i], false});
            }
            continue;
        }
        std::int64_t allocated = 0;
        std::int64_t logical = 0;
        std::uint32_t files = 0;
        for (std::size_t i = 0; i < node.childCount_; ++i) {
            const DiskNode& child = node.children_[i];
            allocated += child.allocatedSize_;
            logical += child.logicalSize_;
            files += child.fileCount_;
        }
        node.allocatedSize_ = allocated;
        node.logicalSize_ = logical;
        node.fileCount_ = files;
        if (collapsePackages && node.kind_ == DiskNodeKind::package && !node.isRoot_) {
            node.children_ = nullptr;
            node.childCount_ = 0;
            node.flags_ |= static_cast<std::uint16_t>(DiskNodeFlag::collapsedPackage);
            continue;
        }
        std::sort(node.children_, node.children_ + node.childCount_, before);
        // The children now sit where they stay until this node's own parent sorts it; their
        // children's links are final now, theirs are fixed when this node's parent finishes.
        for (std::size_t i = 0; i < node.childCount_; ++i) {
            DiskNode& child = node.children_[i];
            child.parent_ = &node;
            for (std::size_t j = 0; j < child.childCount_; ++j) child.children_[j].parent_ = &child;
        }
    }
}

} // namespace detail

} // namespace daziru::clutter
