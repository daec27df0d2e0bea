/*
 * Keeps the marked tree nodes in one map and, derived from it, the set of folders above a mark.
 * toggle and setAll pass over nodes under a mark and end by rebuilding the derived set, which
 * state reads to recognise a partly marked row. Nodes are keyed by address, so the scanned tree
 * must outlive the marks.
 */
#include "VuzavoVuzeraz/DiskLens/LensSelection.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace vuzavo {

namespace {

bool isBelow(const daziru::clutter::DiskNode& node, const daziru::clutter::DiskNode& ancestor) {
    for (auto* up = node.parent(); up; up = up->parent()) {
        if (up == &ancestor) return true;
    }
    return false;
}

} // namespace

bool LensSelection::hasMarkedAncestor(const DiskNode& node) const {
    for (const DiskNode* up = node.parent(); up; up = up->parent()) {
        if (marks_.contains(up)) return true;
    }
    return false;
}

void LensSelection::toggle(const DiskNode& node) {
    if (hasMarkedAncestor(node)) return;
    // erase doubles as the test: it returns 0 when the node was not marked, and the marks beneath
    // the node are then dropped before it is marked. Marking a folder that holds two marked files
    // leaves one mark.
    if (!marks_.erase(&node)) {
        std::erase_if(marks_, [&](const auto& entry) { return isBelow(*entry.first, node); });
        marks_[&node] = &node;
    }
    recomputePartial();
}

void LensSelection::setAll(const std::vector<const DiskNode*>& rows, bool on, const Selectable& selectable) {
    // One pass over the rows and one over the marks, whatever their numbers.
    std::unordered_set<const DiskNode*> chosen;
    for (const DiskNode* row : rows) {
        if (selectable(*row) && !hasMarkedAncestor(*row)) chosen.insert(row);
    }
    auto below = [&](const DiskNode& node) {
        for (const DiskNode* up = node.parent(); up; up = up->parent()) {
            if (chosen.contains(up)) return true;
        }
        return false;
    };
    // Marks beneath a chosen row go in both directions: when marking, the row covers them; when
    // unmarking, they would otherwise survive it.
    std::erase_if(marks_, [&](const auto& entry) { return below(*entry.first); });
    for (const DiskNode* row : chosen) {
        if (on) {
            marks_[row] = row;
        } else {
            marks_.erase(row);
        }
    }
    recomputePartial();
}

void LensSelection::clear() {
    marks_.clear();
    partial_.clear();
}

void LensSelection::recomputePartial() {
    partial_.clear();
    for (const auto& [marked, _] : marks_) {
        for (const DiskNode* up = marked->parent(); up; up = up->parent()) {
            // A folder already in the set had its ancestors added by an earlier climb, so this one
            // can stop.
            if (!partial_.insert(up).second) break;
        }
    }
}

SelectionState LensSelection::state(const std::vector<const DiskNode*>& rows, const Selectable& selectable) const {
    int count = 0;
    int covered = 0;
    bool holdsMarks = false;
    for (const DiskNode* row : rows) {
        if (!selectable(*row)) continue;
        ++count;
        if (marks_.contains(row) || hasMarkedAncestor(*row)) ++covered;
        if (partial_.contains(row)) holdsMarks = true;
    }
    if (count == 0) return SelectionState::none;
    // Two covered rows of three give some, three of three give all; marks deeper down matter only
    // when no row is covered.
    if (covered > 0) return covered == count ? SelectionState::all : SelectionState::some;
    return holdsMarks ? SelectionState::some : SelectionState::none;
}

std::vector<const LensSelection::DiskNode*> LensSelection::nodes(const SizeOf& size) const {
    struct Entry {
        std::int64_t size;
        std::string path;
        const DiskNode* node;
    };
    std::vector<Entry> entries;
    entries.reserve(marks_.size());
    // The path is built once per mark here, not in every comparison of the sort.
    for (const auto& [_, node] : marks_) entries.push_back({size(*node), node->path(), node});
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.size != b.size) return a.size > b.size;
        return a.path < b.path;
    });
    std::vector<const DiskNode*> result;
    result.reserve(entries.size());
    for (const auto& entry : entries) result.push_back(entry.node);
    return result;
}

std::int64_t LensSelection::bytes(const SizeOf& size) const {
    std::int64_t total = 0;
    for (const auto& [_, node] : marks_) total += size(*node);
    return total;
}

} // namespace vuzavo
