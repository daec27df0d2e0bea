#pragma once

#include "DaziruClutter/DiskTree.h"
#include "VuzavoVuzeraz/Shell/SelectionState.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace vuzavo {

// The Disk Lens marks: nodes of the scanned tree chosen for removal, kept beside the model the
// way an item view keeps its selection model. Marks never overlap: marking a folder drops the
// marks beneath it, and nothing under a marked folder is marked on its own. The folders holding
// a mark somewhere beneath them are kept with the marks. A value; the model publishes it whole.
class LensSelection {
public:
    using DiskNode = daziru::clutter::DiskNode;
    using Selectable = std::function<bool(const DiskNode&)>;
    using SizeOf = std::function<std::int64_t(const DiskNode&)>;

    // Each marked node, by itself.
    const std::map<const DiskNode*, const DiskNode*>& marks() const { return marks_; }
    // The folders above a mark.
    const std::set<const DiskNode*>& partial() const { return partial_; }
    bool isEmpty() const { return marks_.empty(); }
    bool contains(const DiskNode& node) const { return marks_.contains(&node); }
    bool hasMarkedAncestor(const DiskNode& node) const;

    // Marks or unmarks one node; nothing for a node under a mark.
    void toggle(const DiskNode& node);
    // Marks or unmarks every selectable row not under a mark; unmarking also drops the marks
    // beneath those rows.
    void setAll(const std::vector<const DiskNode*>& rows, bool on, const Selectable& selectable);
    void clear();

    // The select-all control over the rows: rows under a mark count as covered, and rows holding
    // marks beneath them make it partial.
    SelectionState state(const std::vector<const DiskNode*>& rows, const Selectable& selectable) const;
    // The marked nodes, largest first by `size`, equal sizes by path.
    std::vector<const DiskNode*> nodes(const SizeOf& size) const;
    std::int64_t bytes(const SizeOf& size) const;

    bool operator==(const LensSelection&) const = default;

private:
    void recomputePartial();

    std::map<const DiskNode*, const DiskNode*> marks_;
    std::set<const DiskNode*> partial_;
};

} // namespace vuzavo
