/*
 * Checks the sunburst chart of a disk folder: an overlay that subtracts removed nodes without
 * touching the tree, a layout that turns sizes into arcs, and a geometry that turns a distance
 * from the centre into a ring. A test describes its folders as nested `Item`s, `Tree` builds nodes
 * from them, and the overlay and layout read those nodes. Angles are fractions of a turn from 0 to
 * 1, and depth 1 is the innermost ring of arcs. Overlays and layouts refer to nodes by address, so
 * the `Tree` must outlive them.
 */
#include "DaziruClutter/DiskScanner.h"
#include "DaziruClutter/DiskTreeStorage.h"
#include "VuzavoVuzeraz/DiskLens/SunburstLayout.h"
#include "tests/Support/TempDir.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vuzavo;
using daziru::clutter::DiskNode;
using daziru::clutter::DiskNodeKind;
using daziru::clutter::DiskSlice;
using daziru::clutter::detail::DiskNodeAccess;

namespace {

// A tree described in the test: files carry sizes, folders sum their children.
struct Item {
    std::string name;
    // Used for files alone: `fill` skips it for a directory, whose size comes from its children.
    std::int64_t size = 0;
    std::vector<Item> children;
    DiskNodeKind kind = DiskNodeKind::file;
};

Item file(std::string name, std::int64_t size) { return {std::move(name), size, {}, DiskNodeKind::file}; }
Item folder(std::string name, std::vector<Item> children) {
    return {std::move(name), 0, std::move(children), DiskNodeKind::directory};
}

// Built the way the scanner builds trees (sums, sorting, parent links), with exact sizes.
class Tree {
public:
    // The root gets a full path instead of a name, and the arena stores the characters because the
    // local `path` dies with the constructor. `finish` comes last, once each node below the root
    // is in place.
    explicit Tree(const Item& root) : storage_(std::make_shared<daziru::clutter::DiskTreeStorage>()) {
        root_ = storage_->arena.allocate(1);
        const std::string path = "/lens/" + root.name;
        DiskNodeAccess::setRootPath(*root_, storage_->arena.store(path), path.size());
        fill(*root_, root);
        DiskNodeAccess::finish(*root_, false);
    }

    const DiskNode& root() const { return *root_; }
    // A node by its path below the root, for example "a/a1".
    const DiskNode& operator[](std::string_view relative) const {
        // Lookups take absolute paths, so "a/a1" becomes "/lens/root/a/a1" when the root is called
        // "root".
        const DiskNode* node = root_->node(root_->path() + "/" + std::string(relative));
        // A mistyped path in a test ends in an exception that names it, not in a null dereference.
        if (!node) throw std::out_of_range(std::string(relative));
        return *node;
    }

private:
    // Works depth first: a node's children are filled, with their own children attached, before
    // the block is handed to the node. Siblings share one contiguous block, which is why it is
    // allocated at its full size up front.
    void fill(DiskNode& node, const Item& item) {
        DiskNodeAccess::setKind(node, item.kind);
        // The same number serves as both sizes, so expected values hold whichever of the two the
        // code under test reads. The 1 makes each file count as one file.
        if (item.kind == DiskNodeKind::file) DiskNodeAccess::setSizes(node, item.size, item.size, 1);
        if (item.children.empty()) return;
        DiskNode* block = storage_->arena.allocate(item.children.size());
        for (std::size_t i = 0; i < item.children.size(); ++i) {
            const std::string& name = item.children[i].name;
            DiskNodeAccess::setName(block[i], storage_->arena.store(name), name.size());
            fill(block[i], item.children[i]);
        }
        DiskNodeAccess::setChildren(node, block, item.children.size());
    }

    std::shared_ptr<daziru::clutter::DiskTreeStorage> storage_;
    DiskNode* root_ = nullptr;
};

// A folded slice reads "other:items/bytes/files". For example "other:3/35/3" stands for three
// children that together hold 35 bytes in 3 files. A slice without a node must carry the folded
// part, as it is dereferenced unchecked.
std::string label(const DiskSlice& slice) {
    if (const DiskNode* node = slice.node()) return std::string(node->name());
    const auto& other = *slice.other();
    return "other:" + std::to_string(other.itemCount) + "/" + std::to_string(other.allocatedSize) + "/" +
           std::to_string(other.fileCount);
}

std::vector<std::string> labels(const std::vector<DiskSlice>& slices) {
    std::vector<std::string> result;
    for (const DiskSlice& slice : slices) result.push_back(label(slice));
    return result;
}

std::vector<std::string> sliceNames(const std::vector<const DiskNode*>& nodes) {
    std::vector<std::string> result;
    for (const DiskNode* node : nodes) result.push_back(std::string(node->name()));
    return result;
}

// "name@depth" or "other(count)@depth", in the layout's order.
std::vector<std::string> arcLabels(const LensLayout& layout) {
    std::vector<std::string> result;
    for (const LensArc& arc : layout.arcs) {
        // `otherCount` is the number of folded children, not of files.
        std::string name = arc.node ? std::string(arc.node->name()) : "other(" + std::to_string(arc.otherCount) + ")";
        result.push_back(name + "@" + std::to_string(arc.depth));
    }
    return result;
}

void expectColour(const RGB& actual, const RGB& expected, const std::string& what) {
    EXPECT_NEAR(actual.r, expected.r, 1e-9) << what;
    EXPECT_NEAR(actual.g, expected.g, 1e-9) << what;
    EXPECT_NEAR(actual.b, expected.b, 1e-9) << what;
}

// Numbers are padded to three digits ("f007", "f042") so that name order, which settles ties
// between equal sizes, is also numeric order. From 1000 files on the padding stops and the two
// orders part.
std::vector<Item> equalFiles(int count, std::int64_t size) {
    std::vector<Item> items;
    for (int i = 0; i < count; ++i) {
        std::string digits = std::to_string(i);
        items.push_back(file("f" + std::string(3 - std::min<std::size_t>(digits.size(), 3), '0') + digits, size));
    }
    return items;
}

// a 40 (a1 30, a2 10), b 35, c 25 (c1 25): a quarter-turn pattern easy to read in angles.
Item smallTree() {
    return folder("root",
                  {folder("a", {file("a1", 30), file("a2", 10)}), file("b", 35), folder("c", {file("c1", 25)})});
}

using Names = std::vector<std::string>;

} // namespace

// The root starts at 180 bytes in 4 files. Taking out a1 (60) leaves a at 30 and the root at 120
// in 3 files; taking out a then costs the root the remaining 30, not the original 90.
TEST(LensOverlay, RemovalDeductsWhatIsLeftFromEveryAncestorOnce) {
    Tree tree(
        folder("root", {folder("a", {file("a1", 60), file("a2", 30)}), file("b", 50), folder("c", {file("c1", 40)})}));
    LensOverlay overlay;
    EXPECT_EQ(sliceNames(overlay.children(tree.root())), (Names{"a", "b", "c"}));

    overlay.remove(tree["a/a1"]);
    EXPECT_EQ(overlay.size(tree["a"]), 30);
    EXPECT_EQ(overlay.size(tree.root()), 120);
    EXPECT_EQ(overlay.fileCount(tree.root()), 3);
    EXPECT_EQ(overlay.size(tree["a/a1"]), 60) << "the removed node itself keeps its size";
    EXPECT_EQ(sliceNames(overlay.children(tree.root())), (Names{"b", "c", "a"})) << "re-sorted by the new sizes";
    EXPECT_EQ(sliceNames(overlay.children(tree["a"])), (Names{"a2"}));

    // The copy is compared as a whole, so a second removal of the same node may not change any
    // recorded state, not just the totals.
    const LensOverlay once = overlay;
    overlay.remove(tree["a/a1"]);
    EXPECT_EQ(overlay, once);

    // The parent now holds 30: only that leaves the root.
    overlay.remove(tree["a"]);
    EXPECT_EQ(overlay.size(tree.root()), 90);
    EXPECT_EQ(overlay.fileCount(tree.root()), 2);
    // The deduction of a still covers only a1: removing a node is charged to its ancestors, never
    // to the node itself.
    EXPECT_EQ((overlay.deducted.at(&tree["a"])), (LensOverlay::Deduction{60, 1}));
    EXPECT_EQ(sliceNames(overlay.children(tree.root())), (Names{"b", "c"}));
    // Only nodes on the path above a removal get an entry; c is a sibling and stays out of the
    // map.
    EXPECT_FALSE(overlay.deducted.contains(&tree["c"]));
}

TEST(LensOverlay, ChildrenAfterRemovalsMatchAFullSortInAWideFolder) {
    // Many ties, folders that shrink below and above their neighbours, children removed outright.
    std::vector<Item> children;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "n" + std::to_string(i);
        if (i % 3 == 0) {
            // Sizes repeat in short cycles, so 300 children share a few values and the order rests
            // largely on names, compared as text: "n10" comes before "n2".
            children.push_back(folder(name, {file("x", 10 + i % 7), file("y", 5 + i % 4)}));
        } else {
            children.push_back(file(name, 12 + i % 9));
        }
    }
    Tree tree(folder("root", std::move(children)));
    LensOverlay overlay;
    // Mixes partial and outright removals. n0 falls from 15 to 5 and n9 from 18 to 12, while n30
    // loses both files and must stay listed with size 0, since the folder itself was not removed.
    const std::vector<std::string> removals{"n0/x", "n3", "n9/y", "n10", "n30/x", "n30/y", "n299", "n150/x"};
    for (const auto& path : removals) {
        overlay.remove(tree[path]);
        // The reference order is rebuilt from scratch after each removal, so a wrong position
        // shows up at the step that caused it.
        std::vector<const DiskNode*> expected;
        for (const DiskNode& child : tree.root().children()) {
            if (!overlay.removed.contains(&child)) expected.push_back(&child);
        }
        std::stable_sort(expected.begin(), expected.end(), [&](const DiskNode* a, const DiskNode* b) {
            if (overlay.size(*a) != overlay.size(*b)) return overlay.size(*a) > overlay.size(*b);
            return a->name() < b->name();
        });
        EXPECT_EQ(sliceNames(overlay.children(tree.root())), sliceNames(expected)) << "after removing " << path;
    }
}

// A child needs both the minimum share of what is left and a place within the maximum count; the
// rest go into one "other" slice at the end. With 0.2 of 125 the limit is 25, so e (5) and d (0)
// fold. With a count of 2, a folds as well and the slice holds 30 + 5 + 0 = 35.
TEST(LensOverlay, SlicesAfterRemovalFoldLikeTheScanner) {
    Tree tree(folder("root", {folder("a", {file("a1", 60), file("a2", 30)}), file("b", 50),
                              folder("c", {file("c1", 40)}), file("d", 0), file("e", 5)}));
    LensOverlay overlay;
    overlay.remove(tree["a/a1"]); // root 125: b 50, c 40, a 30, e 5, d 0
    struct Case {
        double minimumFraction;
        int maximumCount;
        Names expected;
    };
    const Case cases[] = {
        {0.2, 10, {"b", "c", "a", "other:2/5/2"}}, // threshold 25
        {0, 2, {"b", "c", "other:3/35/3"}},
        {0, 10, {"b", "c", "a", "e", "other:1/0/1"}}, // empty children never get a slice
        {-1, 0, {"other:5/125/5"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(labels(overlay.slices(tree.root(), c.minimumFraction, c.maximumCount)), c.expected)
            << c.minimumFraction << " " << c.maximumCount;
    }
    // Untouched folders answer from the scanner's own slicing.
    EXPECT_EQ(overlay.slices(tree["c"], 0, 10), tree["c"].renderableChildren(0, 10));
    overlay.remove(tree["a/a2"]);
    // With both files gone a has nothing left to fold, so there is not even an "other" slice.
    EXPECT_TRUE(overlay.slices(tree["a"], 0, 10).empty());
}

// Three ways to have nothing to draw: a folder emptied by removal, a folder whose only file has no
// bytes, and a file as the focus.
TEST(LensLayout, EmptyFocusesGiveNoArcs) {
    Tree tree(folder("root", {folder("gone", {file("g", 10)}), folder("hollow", {file("z", 0)}), file("leaf", 7)}));
    LensOverlay overlay;
    overlay.remove(tree["gone/g"]);
    for (const char* path : {"gone", "hollow", "leaf"}) {
        LensLayout layout(tree[path], overlay);
        EXPECT_TRUE(layout.arcs.empty()) << path;
        EXPECT_TRUE(layout.indexByNode.empty()) << path;
        for (const auto& ring : layout.rings) EXPECT_TRUE(ring.empty()) << path;
        EXPECT_FALSE(layout.arc(0.5, 1).has_value()) << path;
    }
    // A file used as the focus still reports its own size, though it has no children to draw.
    EXPECT_EQ(LensLayout(tree["leaf"], overlay).total, 7);
}

TEST(LensLayout, SingleChildFillsTheTurnOnEveryRing) {
    Tree tree(folder("root", {folder("only", {file("f", 10)})}));
    // The overlay is a temporary that is gone after this line, so the layout must not depend on it
    // later.
    LensLayout layout(tree.root(), LensOverlay{});
    EXPECT_EQ(arcLabels(layout), (Names{"only@1", "f@2"}));
    for (const LensArc& arc : layout.arcs) {
        // Compared exactly, not within a tolerance: a lone child has to close the circle without a
        // rounding gap.
        EXPECT_EQ(arc.start, 0);
        EXPECT_EQ(arc.end, 1);
    }
    EXPECT_EQ(layout.arc(0, 1), 0);
    EXPECT_EQ(layout.arc(0.999999, 2), 1);
    // Arcs include their start and exclude their end, so an angle of exactly 1 lies outside the
    // turn and does not wrap to 0.
    EXPECT_EQ(layout.arc(1, 1), std::nullopt);
}

TEST(LensLayout, ArcsInPreOrderWithRingsIndexesAndColours) {
    Tree tree(smallTree());
    LensLayout layout(tree.root(), LensOverlay{});
    EXPECT_EQ(layout.total, 100);
    EXPECT_EQ(arcLabels(layout), (Names{"a@1", "a1@2", "a2@2", "b@1", "c@1", "c1@2"}));
    // Ends follow from running sums over 100 bytes. a covers 0 to 0.4, and its children divide
    // that span: a1 ends at 0.3, a2 at 0.4. b then ends at 0.75 and c, with its only child c1, at
    // 1.
    const double ends[] = {0.4, 0.3, 0.4, 0.75, 1, 1};
    for (std::size_t i = 0; i < layout.arcs.size(); ++i) EXPECT_NEAR(layout.arcs[i].end, ends[i], 1e-12) << i;
    // `rings[0]` is depth 1. Each ring lists positions in `arcs` by rising angle; they are not
    // consecutive, because pre-order puts a folder's children between it and its next sibling.
    EXPECT_EQ(layout.rings[0], (std::vector<int>{0, 3, 4}));
    EXPECT_EQ(layout.rings[1], (std::vector<int>{1, 2, 5}));
    EXPECT_TRUE(layout.rings[2].empty());
    EXPECT_EQ(layout.indexByNode.at(&tree["c/c1"]), 5);
    EXPECT_EQ(layout.arcs[1].owner, &tree["a"]);
    EXPECT_EQ(layout.arcs[0].files, 2);

    // First ring: the palette in order. Deeper: the branch colour darkened by 12 % toward the
    // night, odd siblings mixed 10 % toward white.
    expectColour(layout.arcs[0].color, Theme::cyan, "a");
    expectColour(layout.arcs[3].color, Theme::violet, "b");
    expectColour(layout.arcs[4].color, Theme::magenta, "c");
    expectColour(layout.arcs[1].color, {0.1954, 0.812, 0.8872}, "a1");
    expectColour(layout.arcs[2].color, {0.27586, 0.8308, 0.89848}, "a2");
    expectColour(layout.arcs[5].color, {0.8818, 0.284, 0.7112}, "c1");
}

TEST(LensLayout, HitTestsByAngleAndRing) {
    Tree tree(smallTree());
    LensLayout layout(tree.root(), LensOverlay{});
    struct Case {
        double angle;
        int ring;
        const char* expected; // nullptr: no arc
    };
    const Case cases[] = {
        {0, 1, "a"},         {0.3999, 1, "a"},   {0.4, 1, "b"}, // a shared boundary belongs to the later arc
        {0.75, 2, "c1"},     {0.999999, 1, "c"}, {1, 1, nullptr},
        {-0.01, 1, nullptr}, {0.5, 2, nullptr}, // the ring below a file is a gap
        {0.5, 0, nullptr},                      // the hole
        {0.5, 3, nullptr},   {0.5, 6, nullptr},  {std::nan(""), 1, nullptr},
    };
    for (const Case& c : cases) {
        auto index = layout.arc(c.angle, c.ring);
        if (!c.expected) {
            EXPECT_EQ(index, std::nullopt) << c.angle << " ring " << c.ring;
        } else {
            // Asserts instead of expecting, because the next line dereferences the index.
            ASSERT_TRUE(index.has_value()) << c.angle << " ring " << c.ring;
            EXPECT_EQ(layout.arcs[std::size_t(*index)].node->name(), c.expected) << c.angle << " ring " << c.ring;
        }
    }
}

// Of 100 equal files the first ring keeps 64 and folds 36 into a last arc from 0.64 to 1, which
// makes 65 arcs. One level down 40 stay and 60 fold, so that ring has 41 arcs and its bucket
// starts at 0.4. A bucket has no node; its owner is the folder whose children it gathers.
TEST(LensLayout, FoldsBeyondSixtyFourOnTheFirstRingAndFortyDeeper) {
    Tree wide(folder("root", equalFiles(100, 10)));
    LensLayout first(wide.root(), LensOverlay{});
    ASSERT_EQ(first.arcs.size(), 65u);
    const LensArc& bucket = first.arcs.back();
    EXPECT_EQ(bucket.node, nullptr);
    EXPECT_EQ(bucket.owner, &wide.root());
    EXPECT_EQ(bucket.otherCount, 36);
    EXPECT_EQ(bucket.size, 360);
    EXPECT_EQ(bucket.files, 36);
    EXPECT_NEAR(bucket.start, 0.64, 1e-9);
    EXPECT_EQ(bucket.end, 1);
    expectColour(bucket.color, LensLayout::foldedGrey, "first-ring bucket");
    for (std::size_t i = 0; i < 6; ++i) expectColour(first.arcs[i].color, LensLayout::palette[i], "palette");
    // The six palette colours start over with the seventh arc, this time mixed toward white so
    // that it differs from the first.
    expectColour(first.arcs[6].color, {0.3916, 0.9376, 1.0}, "seventh: cyan 22 % toward white");
    EXPECT_EQ(first.arc(0.645, 1), 64);

    Tree deep(folder("root", {folder("big", equalFiles(100, 10))}));
    LensLayout second(deep.root(), LensOverlay{});
    // One arc for "big" plus the 41 on the ring below it.
    ASSERT_EQ(second.arcs.size(), 1u + 41u);
    EXPECT_EQ(second.rings[1].size(), 41u);
    EXPECT_EQ(second.arcs.back().otherCount, 60);
    EXPECT_EQ(second.arcs.back().owner, &deep["big"]);
    EXPECT_NEAR(second.arcs.back().start, 0.4, 1e-9);
    expectColour(second.arcs.back().color, {0.30239, 0.5312, 0.63552}, "deeper bucket: darkened cyan toward grey");
}

TEST(LensLayout, ThinFoldersKeepOnlyChildrenOfAVisibleShare) {
    // "thin" spans 0.01 of the turn, so a child needs 40 % of it.
    Tree tree(folder("root", {file("filler", 9900), folder("thin", {file("t1", 50), file("t2", 30), file("t3", 20)})}));
    LensLayout layout(tree.root(), LensOverlay{});
    EXPECT_EQ(arcLabels(layout), (Names{"filler@1", "thin@1", "t1@2", "other(2)@2"}));

    // 3 of 999 bytes pass the first ring's whole-byte threshold yet span about 0.003: below
    // 0.004 only a child that holds the whole folder keeps an arc.
    Tree slim(folder("root",
                     {file("filler", 993), folder("s", {file("s1", 3)}), folder("u", {file("u1", 2), file("u2", 1)})}));
    LensLayout slimLayout(slim.root(), LensOverlay{});
    // s1 is all of s and keeps its arc; u1 holds only 2 of the 3 bytes in u, so it folds with u2.
    EXPECT_EQ(arcLabels(slimLayout), (Names{"filler@1", "s@1", "s1@2", "u@1", "other(2)@2"}));
}

TEST(LensLayout, FiveRingsAtMostWhilePositionsGoDeeper) {
    Item chain = file("f", 8);
    // Wraps from the inside out, which is why the names run backwards: l1 ends up outermost and f
    // lies seven levels below the root. l1 and "side" both hold 8 bytes, so the name decides and
    // l1 takes the first half of the turn.
    for (const char* name : {"l6", "l5", "l4", "l3", "l2", "l1"}) chain = folder(name, {chain});
    Tree tree(folder("root", {chain, file("side", 8)}));
    LensLayout layout(tree.root(), LensOverlay{});
    EXPECT_EQ(arcLabels(layout), (Names{"l1@1", "l2@2", "l3@3", "l4@4", "l5@5", "side@1"}));
    EXPECT_FALSE(layout.indexByNode.contains(&tree["l1/l2/l3/l4/l5/l6"]));

    struct Case {
        const char* node;
        const char* focus;
        // A start, an end and a depth, all counted from the focus. Seen from l1/l2, f is at depth
        // 5 and fills the whole turn, while from the root it is at depth 7 and fills half. Depths
        // past the fifth ring are still reported, although no arc exists there.
        std::optional<LensLayout::Position> expected;
    };
    const Case cases[] = {
        {"l1/l2/l3/l4/l5/l6", "", LensLayout::Position{0, 0.5, 6}},
        {"l1/l2/l3/l4/l5/l6/f", "", LensLayout::Position{0, 0.5, 7}},
        {"side", "", LensLayout::Position{0.5, 1, 1}},
        {"l1/l2/l3/l4/l5/l6/f", "l1/l2", LensLayout::Position{0, 1, 5}},
        {"l1", "l1", std::nullopt},   // the focus itself
        {"side", "l1", std::nullopt}, // not beneath the focus
    };
    for (const Case& c : cases) {
        // An empty focus means the root, which `operator[]` cannot find by an empty relative path
        // because it would ask for a path ending in a slash.
        const DiskNode& focus = *c.focus ? tree[c.focus] : tree.root();
        EXPECT_EQ(LensLayout::position(tree[c.node], focus, LensOverlay{}), c.expected) << c.node << " in " << c.focus;
    }
}

TEST(LensLayout, RemovalShrinksTheChartWithoutARescan) {
    Tree tree(smallTree());
    LensOverlay overlay;
    // With a1 gone a drops from first to last place, so arc indexes and first-ring colours follow
    // the new ranking and do not stay with a folder.
    overlay.remove(tree["a/a1"]); // root 70: b 35, c 25, a 10
    LensLayout layout(tree.root(), overlay);
    EXPECT_EQ(layout.total, 70);
    EXPECT_EQ(arcLabels(layout), (Names{"b@1", "c@1", "c1@2", "a@1", "a2@2"}));
    EXPECT_NEAR(layout.arcs[0].end, 0.5, 1e-12);
    EXPECT_EQ(layout.arcs[3].size, 10);
    EXPECT_EQ(layout.arcs[3].files, 1);
    EXPECT_FALSE(layout.indexByNode.contains(&tree["a/a1"]));
    expectColour(layout.arcs[0].color, Theme::cyan, "b moved to the first colour");

    // Positions use the same sizes, and a removed node has none.
    auto a2 = LensLayout::position(tree["a/a2"], tree.root(), overlay);
    ASSERT_TRUE(a2.has_value());
    // Index 4 is a2, the last arc in pre-order. It starts at 60/70, about 0.857, where b and c
    // end.
    EXPECT_NEAR(a2->start, layout.arcs[4].start, 1e-12);
    EXPECT_NEAR(a2->end, 1, 1e-12);
    EXPECT_EQ(LensLayout::position(tree["a/a1"], tree.root(), overlay), std::nullopt);

    overlay.remove(tree["b"]);
    overlay.remove(tree["c"]);
    overlay.remove(tree["a"]);
    LensLayout empty(tree.root(), overlay);
    EXPECT_EQ(empty.total, 0);
    EXPECT_TRUE(empty.arcs.empty());
}

TEST(LensLayout, LaysOutAScannedFolder) {
    daziru::test::TempDir temp;
    // Sizes are whole multiples of 4096, so allocated and written bytes agree on 4 KiB blocks.
    // "big" and "docs" both come to three blocks; the tie goes by name, and docs starts at exactly
    // half the turn.
    temp.writeFile("big", std::string(3 * 4096, 'x'));
    temp.writeFile("docs/a", std::string(2 * 4096, 'x'));
    temp.writeFile("docs/b", std::string(4096, 'x'));
    using namespace daziru::clutter;
    DiskTree tree =
        DiskScanner(DiskScanOptions(false, true, {}, DirectoryReaderKind::bulkAttributes, 1, {})).scan(temp.str());
    LensLayout layout(tree.root(), LensOverlay{});
    EXPECT_EQ(arcLabels(layout), (Names{"big@1", "docs@1", "a@2", "b@2"}));
    EXPECT_NEAR(layout.arcs[1].start, 0.5, 1e-12) << "file system allocates whole 4 KiB blocks";
}

TEST(LensGeometry, RingsUnderARadius) {
    const LensGeometry full(100, 1);
    // The hole takes 30 of the 100, and the five rings share the other 70 in widths of 1.25, 1,
    // 0.86, 0.72 and 0.6 units, which add up to 4.43. One unit is about 15.8.
    const double unit = 70 / 4.43;
    const double expected[] = {0, 30, 30 + 1.25 * unit, 30 + 2.25 * unit, 30 + 3.11 * unit, 30 + 3.83 * unit, 100};
    for (std::size_t k = 0; k < 7; ++k) EXPECT_NEAR(full.radii[k], expected[k], 1e-9) << k;
    EXPECT_EQ(LensGeometry(100, 2), full) << "reveal beyond 1 shows the whole chart";

    struct Case {
        double reveal;
        double distance;
        // 0 is the hole, 1 to 5 are the rings, and no value means outside the chart.
        std::optional<int> ring;
    };
    // The outer edge of ring 1, about 49.75, which stays put at every reveal tested. An edge
    // belongs to the ring outside it. Cases at exactly this distance are compared without a
    // tolerance, so the order of the arithmetic here matters. At reveal 0.5 ring 2 ends near 57.65
    // and the chart near 74.88.
    const double firstEdge = 30 + 1.25 * unit;
    const Case cases[] = {
        {1, 0, 0},
        {1, 29.99, 0},
        {1, 30, 1},
        {1, firstEdge - 0.01, 1},
        {1, firstEdge, 2},
        {1, 99.99, 5},
        {1, 100, std::nullopt},
        {1, 150, std::nullopt},
        {0, firstEdge - 0.01, 1},
        {0, firstEdge, std::nullopt}, // unrevealed rings take no room
        // Half revealed, rings 2 to 5 take half their widths: the chart ends halfway out.
        {0.5, firstEdge + 0.5 * unit - 0.01, 2},
        {0.5, (firstEdge + 100) / 2 - 0.01, 5},
        {0.5, (firstEdge + 100) / 2 + 0.01, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LensGeometry(100, c.reveal).ring(c.distance), c.ring) << c.reveal << " at " << c.distance;
    }
}
