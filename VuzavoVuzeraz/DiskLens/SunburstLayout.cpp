/*
 * Turns a scanned tree, less the nodes removed since the scan, into the arcs and ring radii of a
 * sunburst chart. LensOverlay records removals as deductions on the ancestors and answers sizes,
 * children and slices from them. LensLayout asks it for the slices of the focus and shares out the
 * turn among them recursively, then indexes the arcs by ring and by node. Hit testing goes through
 * LensGeometry for the ring and LensLayout::arc for the angle. A layout is a snapshot: a removal
 * made in the overlay afterwards needs a new one.
 */
#include "VuzavoVuzeraz/DiskLens/SunburstLayout.h"

#include <algorithm>
#include <cmath>

namespace vuzavo {

using daziru::clutter::DiskNode;
using daziru::clutter::DiskSlice;
using daziru::clutter::DiskSliceOther;

std::int64_t LensOverlay::size(const DiskNode& node) const {
    auto found = deducted.find(&node);
    if (found == deducted.end()) return node.allocatedSize();
    return std::max<std::int64_t>(node.allocatedSize() - found->second.bytes, 0);
}

std::int64_t LensOverlay::fileCount(const DiskNode& node) const {
    auto found = deducted.find(&node);
    if (found == deducted.end()) return node.fileCount();
    return std::max<std::int64_t>(node.fileCount() - found->second.files, 0);
}

std::vector<const DiskNode*> LensOverlay::children(const DiskNode& node) const {
    std::vector<const DiskNode*> result;
    auto stored = node.children();
    result.reserve(stored.size());
    if (!deducted.contains(&node)) {
        for (const DiskNode& child : stored) result.push_back(&child);
        return result;
    }
    // Only the children that lost something can move: the others keep the stored order (size, then
    // name), and the few that shrank are sorted alone and merged in. They are found from the
    // removals' side, so a folder of many children is not looked up child by child.
    std::vector<std::size_t> touched;
    // The parent test comes first because the subtraction is meaningful only for a pointer into
    // this node's own contiguous children.
    auto note = [&](const DiskNode* child) {
        if (child->parent() == &node) touched.push_back(static_cast<std::size_t>(child - stored.data()));
    };
    for (const DiskNode* gone : removed) note(gone);
    for (const auto& [shrunk, _] : deducted) note(shrunk);
    std::sort(touched.begin(), touched.end());
    // A child that shrank first and was removed later is in both collections. A repeated index
    // would stall the skip iterator in the merge below, and later touched children would come out
    // twice.
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    std::vector<std::pair<std::int64_t, const DiskNode*>> moved;
    for (std::size_t index : touched) {
        const DiskNode* child = &stored[index];
        // A removed child stays in touched, so the merge skips it, but is not put in moved, so it
        // does not come back.
        if (!removed.contains(child)) moved.emplace_back(size(*child), child);
    }
    auto before = [](std::int64_t sizeA, const DiskNode* a, std::int64_t sizeB, const DiskNode* b) {
        if (sizeA != sizeB) return sizeA > sizeB;
        return a->name() < b->name();
    };
    std::sort(moved.begin(), moved.end(),
              [&](const auto& a, const auto& b) { return before(a.first, a.second, b.first, b.second); });
    std::size_t next = 0;
    auto skip = touched.begin();
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (skip != touched.end() && *skip == i) {
            ++skip;
            continue;
        }
        const DiskNode* child = &stored[i];
        // Stored sizes 50, 40, 30 with the first shrunk to 35 come out as 40, 35, 30: the 50 is
        // skipped in its old place, and 35 goes in just before 30. An untouched child has no
        // deduction, so its stored size is its current one.
        while (next < moved.size() && before(moved[next].first, moved[next].second, child->allocatedSize(), child))
            result.push_back(moved[next++].second);
        result.push_back(child);
    }
    for (; next < moved.size(); ++next) result.push_back(moved[next].second);
    return result;
}

std::vector<DiskSlice> LensOverlay::slices(const DiskNode& node, double minimumFraction, int maximumCount) const {
    if (!deducted.contains(&node)) return node.renderableChildren(minimumFraction, maximumCount);
    std::vector<DiskSlice> result;
    // The fraction is of what the node still holds: 0.25 of 1000 bytes left makes a threshold of
    // 250. A negative fraction counts as zero.
    const auto threshold = static_cast<std::int64_t>(std::max(minimumFraction, 0.0) * static_cast<double>(size(node)));
    const std::size_t limit = maximumCount > 0 ? static_cast<std::size_t>(maximumCount) : 0;
    DiskSliceOther rest;
    std::size_t nodeSlices = 0;
    for (const DiskNode* child : children(node)) {
        const std::int64_t childSize = size(*child);
        // Children arrive largest first, so once one fails the test the rest fail too, and the
        // bucket gathers the tail. The last condition sends empty children there even when the
        // threshold is zero.
        if (nodeSlices < limit && childSize >= threshold && childSize > 0) {
            result.push_back(DiskSlice{child});
            ++nodeSlices;
        } else {
            rest.itemCount += 1;
            rest.allocatedSize += childSize;
            rest.fileCount += fileCount(*child);
        }
    }
    if (rest.itemCount > 0) result.push_back(DiskSlice{rest});
    return result;
}

void LensOverlay::remove(const DiskNode& node) {
    if (removed.contains(&node)) return;
    // Only what the node still holds: parts removed earlier were deducted already.
    const std::int64_t bytes = size(node);
    const std::int64_t files = fileCount(node);
    removed.insert(&node);
    // The climb starts at the parent; the node itself gets no deduction. If a 100-byte folder lost
    // a 30-byte child earlier, removing it now adds 70 here, so its ancestors lose 100 in all, not
    // 130.
    for (const DiskNode* ancestor = node.parent(); ancestor; ancestor = ancestor->parent()) {
        Deduction& deduction = deducted[ancestor];
        deduction.bytes += bytes;
        deduction.files += files;
    }
}

namespace {

// Linear blend: weight 0 keeps the colour, weight 1 gives the target.
RGB towards(const RGB& colour, const RGB& target, double weight) {
    return {colour.r + (target.r - colour.r) * weight, colour.g + (target.g - colour.g) * weight,
            colour.b + (target.b - colour.b) * weight};
}

std::int64_t sliceSize(const DiskSlice& slice, const LensOverlay& overlay) {
    if (const DiskNode* child = slice.node()) return overlay.size(*child);
    return slice.other()->allocatedSize;
}

constexpr int kFirstRingMaximum = 64;
constexpr int kDeeperRingMaximum = 40;
// A child needs about this much of a turn to get an arc of its own.
constexpr double kMinimumTurn = 0.004;

} // namespace

LensLayout::LensLayout(const DiskNode& focusNode, const LensOverlay& overlay)
    : focus(&focusNode), total(overlay.size(focusNode)) {
    // The focus takes the whole turn, 0 to 1, and its children form ring 1 with no branch colour
    // yet. An empty focus leaves arcs empty.
    if (total > 0) place(focusNode, 0, 1, 1, std::nullopt, overlay, arcs);
    for (std::size_t i = 0; i < arcs.size(); ++i) {
        const int index = static_cast<int>(i);
        rings[static_cast<std::size_t>(arcs[i].depth - 1)].push_back(index);
        if (arcs[i].node) indexByNode[arcs[i].node] = index;
    }
    for (auto& ring : rings) {
        // arc() searches each ring by halving and depends on this order.
        std::sort(ring.begin(), ring.end(), [this](int a, int b) {
            return arcs[static_cast<std::size_t>(a)].start < arcs[static_cast<std::size_t>(b)].start;
        });
    }
}

void LensLayout::place(const DiskNode& node, double start, double end, int depth, const std::optional<RGB>& branch,
                       const LensOverlay& overlay, std::vector<LensArc>& into) {
    // Written as a negated comparison so that a NaN span stops here too; the division by span
    // below needs a positive one.
    if (depth > ringCount || !(end - start > 0) || !node.isDirectory() || node.children().empty()) return;
    const double span = end - start;
    const auto slices =
        overlay.slices(node, std::min(kMinimumTurn / span, 1.0), depth == 1 ? kFirstRingMaximum : kDeeperRingMaximum);
    // Shares are taken of the slices' own sum, not of the folder's size, so the arcs fill the
    // parent's span even where the two differ.
    std::int64_t sum = 0;
    for (const DiskSlice& slice : slices) sum += sliceSize(slice, overlay);
    if (slices.empty() || sum < 1) return;

    // The first ring is not faded; ring 3 gets 0.24 and ring 5 gets 0.48, just under the cap.
    const double fade = std::min((depth - 1) * 0.12, 0.5);
    auto darken = [&](const RGB& colour) { return towards(colour, depthTarget, fade); };
    // Only the first ring has no branch colour, so a branch is always darkened.
    const RGB folded = branch ? towards(darken(*branch), foldedGrey, 0.65) : foldedGrey;

    double cursor = start;
    for (std::size_t j = 0; j < slices.size(); ++j) {
        const DiskSlice& slice = slices[j];
        const std::int64_t bytes = sliceSize(slice, overlay);
        if (bytes <= 0) continue;
        // The last arc ends exactly at the end, so rounding never leaves a sliver.
        const double arcEnd =
            j + 1 == slices.size() ? end : cursor + span * static_cast<double>(bytes) / static_cast<double>(sum);
        if (const DiskSliceOther* other = slice.other()) {
            into.push_back(
                LensArc{nullptr, &node, cursor, arcEnd, depth, folded, bytes, other->fileCount, other->itemCount});
        } else {
            const DiskNode& child = *slice.node();
            RGB base;
            if (branch) {
                base = *branch;
            } else {
                base = palette[j % palette.size()];
                // The seventh slice takes the first colour again, lightened by 22 percent to set
                // it apart.
                if (j >= palette.size()) base = towards(base, Theme::white, 0.22);
            }
            RGB colour = base;
            if (depth >= 2) {
                colour = darken(base);
                // Every second sibling is a little lighter, so that neighbours of one branch can
                // be told apart.
                if (j % 2 == 1) colour = towards(colour, Theme::white, 0.1);
            }
            into.push_back(LensArc{&child, &node, cursor, arcEnd, depth, colour, bytes, overlay.fileCount(child), 0});
            // Hands down the plain branch colour, not the darkened one: fade is worked out from
            // the depth, and would pile up if it were applied to an already faded colour.
            place(child, cursor, arcEnd, depth + 1, base, overlay, into);
        }
        cursor = arcEnd;
    }
}

std::optional<int> LensLayout::arc(double atAngle, int ring) const {
    if (ring < 1 || ring > ringCount || std::isnan(atAngle)) return std::nullopt;
    const auto& list = rings[static_cast<std::size_t>(ring - 1)];
    // Signed, because high becomes -1 for an empty ring or an angle before the first arc.
    std::ptrdiff_t low = 0;
    std::ptrdiff_t high = static_cast<std::ptrdiff_t>(list.size()) - 1;
    while (low <= high) {
        const std::ptrdiff_t middle = low + (high - low) / 2;
        const int index = list[static_cast<std::size_t>(middle)];
        const LensArc& candidate = arcs[static_cast<std::size_t>(index)];
        if (atAngle < candidate.start) {
            high = middle - 1;
        } else if (atAngle >= candidate.end) {
            low = middle + 1;
        } else {
            return index;
        }
    }
    return std::nullopt;
}

std::optional<LensLayout::Position> LensLayout::position(const DiskNode& node, const DiskNode& focusNode,
                                                         const LensOverlay& overlay) {
    std::vector<const DiskNode*> chain;
    const DiskNode* current = &node;
    while (current && current != &focusNode) {
        chain.push_back(current);
        current = current->parent();
    }
    // No current means the climb passed the root without meeting the focus; an empty chain means
    // the node is the focus.
    if (!current || chain.empty()) return std::nullopt;

    double start = 0;
    double end = 1;
    current = &focusNode;
    for (auto next = chain.rbegin(); next != chain.rend(); ++next) {
        const auto kids = overlay.children(*current);
        double sum = 0;
        double before = 0;
        bool found = false;
        for (const DiskNode* kid : kids) {
            // Set before the sizes are added, so before leaves out the wanted child. With children
            // of 50, 30 and 20, the second one lies from 0.5 to 0.8 of its parent's span.
            if (kid == *next) found = true;
            const auto bytes = static_cast<double>(overlay.size(*kid));
            sum += bytes;
            if (!found) before += bytes;
        }
        // A removed node is not among the overlay's children, so found stays false for it.
        if (kids.empty() || !found || !(sum > 0)) return std::nullopt;
        const double span = end - start;
        start += span * before / sum;
        end = start + span * static_cast<double>(overlay.size(**next)) / sum;
        current = *next;
    }
    return Position{start, end, static_cast<int>(chain.size())};
}

LensGeometry::LensGeometry(double radius, double reveal) {
    // Past the ends a half-grown ring would not match the drawing (or overshoot the radius).
    const double r = reveal >= 0 ? std::min(reveal, 1.0) : 0.0;
    // The parts add up to 4.43, so at full reveal the last edge meets the radius. For a radius of
    // 100 the hole ends at 30, one part is about 15.8, and ring 1 ends near 49.75.
    const double hole = 0.3 * radius;
    const double band = radius - hole;
    // Ring widths in parts of 4.43: 1.25, 1, 0.86, 0.72, 0.6.
    const double unit = band / 4.43;
    radii[0] = 0;
    radii[1] = hole;
    radii[2] = radii[1] + unit * 1.25;
    radii[3] = radii[2] + r * unit;
    radii[4] = radii[3] + r * unit * 0.86;
    radii[5] = radii[4] + r * unit * 0.72;
    radii[6] = radii[5] + r * unit * 0.6;
}

std::optional<int> LensGeometry::ring(double atRadius) const {
    if (atRadius < radii[1]) return 0;
    // Outer edges are exclusive. At reveal 0, rings 2 to 5 have no width, so no distance falls in
    // them and anything past ring 1 gives none.
    for (std::size_t k = 1; k + 1 < radii.size(); ++k) {
        if (atRadius < radii[k + 1]) return static_cast<int>(k);
    }
    return std::nullopt;
}

} // namespace vuzavo
