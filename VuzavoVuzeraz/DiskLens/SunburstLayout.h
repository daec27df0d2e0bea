#pragma once

// The sunburst of a scanned disk tree as plain values: removals applied without a rescan, the
// arcs of one focus folder, and the radii of the rings. Angles are fractions of a full turn
// (0 to 1) measured clockwise from 12 o'clock; a view with y pointing down turns a point into
// one with atan2(x - cx, -(y - cy)) / 2pi (plus 1 when negative) and draws a fraction f at the
// screen angle f * 2pi - pi/2.
//
// Nodes are identified by address (DiskNode never moves); every value here holds pointers into
// the tree and is valid only while a copy of that DiskTree lives.

#include "DaziruClutter/DiskTree.h"
#include "VuzavoVuzeraz/Shell/Theme.h"

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vuzavo {

// Removals applied to a tree in place of a rescan: removed nodes leave the chart and every
// ancestor is shown smaller by what was removed beneath it.
struct LensOverlay {
    using DiskNode = daziru::clutter::DiskNode;

    struct Deduction {
        std::int64_t bytes = 0;
        std::int64_t files = 0;
        bool operator==(const Deduction&) const = default;
    };

    std::unordered_set<const DiskNode*> removed;
    std::unordered_map<const DiskNode*, Deduction> deducted;

    // Allocated size less what was removed beneath, never below zero.
    std::int64_t size(const DiskNode& node) const;
    std::int64_t fileCount(const DiskNode& node) const;
    // The stored children (largest first) while nothing beneath was removed; otherwise the ones
    // left, re-sorted by their sizes after removal, equal sizes by name.
    std::vector<const DiskNode*> children(const DiskNode& node) const;
    // The node's own renderableChildren while nothing beneath was removed; otherwise the same
    // rule over children() and the sizes after removal.
    std::vector<daziru::clutter::DiskSlice> slices(const DiskNode& node, double minimumFraction,
                                                   int maximumCount) const;
    // Takes the node off the chart and deducts what it still holds from every ancestor up to the
    // tree's root; a second removal of the same node changes nothing.
    void remove(const DiskNode& node);

    bool operator==(const LensOverlay&) const = default;
};

// One drawable segment of the chart.
struct LensArc {
    const daziru::clutter::DiskNode* node = nullptr;  // none for the folded bucket of small children
    const daziru::clutter::DiskNode* owner = nullptr; // the folder whose children made the arc
    double start = 0;
    double end = 0;
    int depth = 0; // the ring, 1 to 5
    RGB color;
    std::int64_t size = 0;       // bytes after removals, or of the bucket
    std::int64_t files = 0;      // files after removals, or of the bucket
    std::int64_t otherCount = 0; // children folded into the bucket; 0 for node arcs
    bool operator==(const LensArc&) const = default;
};

// The arcs of one focus folder: up to five rings, every subtree in the colour of its first-ring
// ancestor, darker with depth; children too thin to see are folded into one greyish bucket.
struct LensLayout {
    using DiskNode = daziru::clutter::DiskNode;

    static constexpr int ringCount = 5;
    // The first ring's colours, also used by the live ring of a running scan.
    static constexpr std::array<RGB, 6> palette{Theme::cyan,  Theme::violet, Theme::magenta,
                                                Theme::amber, Theme::mint,   Theme::blue};
    // The colour of a first-ring bucket of folded children.
    static constexpr RGB foldedGrey{0.36, 0.38, 0.5};
    // What deeper rings darken toward.
    static constexpr RGB depthTarget = Theme::night;

    struct Position {
        double start = 0;
        double end = 0;
        int depth = 0;
        bool operator==(const Position&) const = default;
    };

    const DiskNode* focus = nullptr;
    std::int64_t total = 0;                        // size of the focus after removals
    std::vector<LensArc> arcs;                     // depth-first pre-order: each arc is followed by its subtree's
    std::array<std::vector<int>, ringCount> rings; // per ring, indices into arcs by start
    std::unordered_map<const DiskNode*, int> indexByNode; // the arc of each drawn node

    LensLayout(const DiskNode& focus, const LensOverlay& overlay);

    // The arc on a ring (1 to 5) that covers an angle; an angle on the boundary of two arcs
    // belongs to the later one. None in gaps, in the hole (ring 0) and off the rings.
    std::optional<int> arc(double atAngle, int ring) const;

    // Where a descendant of focus lies in focus's chart, exactly, whatever was folded and however
    // deep (depth may exceed five). None for the focus itself, a node outside it, or one removed.
    static std::optional<Position> position(const DiskNode& node, const DiskNode& focus, const LensOverlay& overlay);

    bool operator==(const LensLayout&) const = default;

private:
    static void place(const DiskNode& node, double start, double end, int depth, const std::optional<RGB>& branch,
                      const LensOverlay& overlay, std::vector<LensArc>& into);
};

// The radii of the chart: the centre, the hole's edge and the outer edges of rings 1 to 5. Ring k
// lies between radii[k] and radii[k + 1].
struct LensGeometry {
    std::array<double, 7> radii{};

    // reveal (0 to 1) grows rings 2 to 5 from nothing to full width; ring 1 is always whole.
    LensGeometry(double radius, double reveal);

    // 0 inside the hole, the ring under the distance from the centre, none beyond the last ring.
    std::optional<int> ring(double atRadius) const;

    bool operator==(const LensGeometry&) const = default;
};

} // namespace vuzavo
