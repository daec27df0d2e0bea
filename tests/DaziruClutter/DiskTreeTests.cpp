#include "DaziruClutter/DiskScanner.h"
#include "DaziruClutter/DiskTreeStorage.h"
#include "tests/Support/TempDir.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace daziru::clutter;
using daziru::test::TempDir;

namespace {

constexpr std::int64_t kBlock = 4096;

// Files of whole blocks, so their allocated sizes are known on the usual file systems.
DiskTree scanFixture(TempDir& temp, bool packagesAsLeaves = true) {
    temp.writeFile("d40", std::string(10 * kBlock, 'x'));
    temp.writeFile("d30", std::string(7 * kBlock, 'x'));
    temp.writeFile("d20", std::string(5 * kBlock, 'x'));
    temp.writeFile("small1", std::string(kBlock, 'x'));
    temp.writeFile("small2", std::string(kBlock, 'x'));
    temp.writeFile("zero");
    temp.writeFile("Kit.bundle/Contents/x", std::string(kBlock, 'x'));
    temp.writeFile("sub/inner", std::string(kBlock, 'x'));
    DiskScanOptions options(false, packagesAsLeaves, {}, DirectoryReaderKind::bulkAttributes, 2, {});
    return DiskScanner(options).scan(temp.str());
}

std::vector<std::string> names(const std::vector<DiskSlice>& slices) {
    std::vector<std::string> result;
    for (const DiskSlice& slice : slices) {
        if (const DiskNode* node = slice.node()) {
            result.push_back(std::string(node->name()));
        } else {
            const DiskSliceOther& other = *slice.other();
            result.push_back("other:" + std::to_string(other.itemCount) + "/" +
                             std::to_string(other.allocatedSize / kBlock) + "/" + std::to_string(other.fileCount));
        }
    }
    return result;
}

} // namespace

TEST(DiskTree, RenderableChildrenFoldTheRest) {
    TempDir temp;
    DiskTree tree = scanFixture(temp);
    const DiskNode& root = tree.root();
    ASSERT_EQ(root.allocatedSize(), 26 * kBlock) << "file system allocates whole 4 KiB blocks";
    using V = std::vector<std::string>;
    EXPECT_EQ(names(root.renderableChildren(0, 10)),
              (V{"d40", "d30", "d20", "Kit.bundle", "small1", "small2", "sub", "other:1/0/1"}));
    // 10 percent of 26 blocks is 2.6 blocks: the three big files stay.
    EXPECT_EQ(names(root.renderableChildren(0.1, 10)), (V{"d40", "d30", "d20", "other:5/4/5"}));
    EXPECT_EQ(names(root.renderableChildren(-1, 2)), (V{"d40", "d30", "other:6/9/6"}));
    EXPECT_EQ(names(root.renderableChildren(0, 0)), (V{"other:8/26/8"}));
    EXPECT_TRUE(root.children()[0].renderableChildren(0, 10).empty());
    EXPECT_EQ(root.renderableChildren(0.1, 10).back().allocatedSize(), 4 * kBlock);
}

// Children of one size come in byte order of their names, bytes unsigned and a name before any
// longer one it begins: names alike in their first 16 bytes or more, a name ending within them
// beside a longer one, and bytes above 0x7f.
TEST(DiskTree, EqualSizesComeInByteOrderOfTheirNames) {
    TempDir temp;
    const std::vector<std::string> made = {"IMG_00167.xmp", "IMG_00166.xmp", "IMG_0016", "IMG_00166.xmp~",
                                           "a-long-shared-prefix-10", "a-long-shared-prefix-1", "a-long-shared-prefix-2",
                                           "a-long-shared-prefix-", "\xc3\xa9t\xc3\xa9", "z", "\xff", "A", "_"};
    for (const std::string& name : made) temp.writeFile(name);
    const DiskTree tree = DiskScanner(DiskScanOptions(false, true, {}, DirectoryReaderKind::bulkAttributes, 1, {}))
                              .scan(temp.str());
    std::vector<std::string> listed;
    for (const DiskNode& child : tree.root().children()) listed.emplace_back(child.name());
    std::vector<std::string> expected = made;
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
    });
    EXPECT_EQ(listed, expected);
}

TEST(DiskTree, WalkOrderDecisionsAndErrors) {
    TempDir temp;
    DiskTree tree = scanFixture(temp, false);
    std::vector<std::string> visited;
    tree.walk([&](const DiskNode& node, std::string_view path, bool insidePackage) {
        std::string relative = path.size() > temp.str().size() ? std::string(path.substr(temp.str().size() + 1)) : ".";
        visited.push_back(relative + (insidePackage ? "*" : ""));
        return node.name() == "sub" ? WalkDecision::skipChildren : WalkDecision::descend;
    });
    EXPECT_EQ(visited, (std::vector<std::string>{".", "d40", "d30", "d20", "Kit.bundle", "Kit.bundle/Contents*",
                                                 "Kit.bundle/Contents/x*", "small1", "small2", "sub", "zero"}));

    int calls = 0;
    tree.walk([&](const DiskNode&, std::string_view, bool) {
        ++calls;
        return WalkDecision::stop;
    });
    EXPECT_EQ(calls, 1);

    calls = 0;
    EXPECT_THROW(tree.walk([&](const DiskNode&, std::string_view, bool) {
        if (++calls == 3) throw std::runtime_error("visitor failed");
        return WalkDecision::descend;
    }),
                 std::runtime_error);
    EXPECT_EQ(calls, 3);
}

TEST(DiskTree, NodeAtPath) {
    TempDir temp;
    temp.writeFile("ann/docs/a.txt", "x");
    temp.writeFile("ann2/b.txt", "x");
    DiskTree tree =
        DiskScanner(DiskScanOptions(false, true, {}, DirectoryReaderKind::bulkAttributes, 1, {})).scan(temp.str());
    const DiskNode& root = tree.root();
    const std::string base = temp.str();
    EXPECT_EQ(root.node(base), &root);
    EXPECT_EQ(root.node(base + "/"), &root);
    const DiskNode* ann = root.node(base + "/ann");
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(ann->path(), base + "/ann");
    const DiskNode* file = root.node(base + "/ann/docs//a.txt");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->name(), "a.txt");
    EXPECT_EQ(ann->node(base + "/ann/docs/a.txt"), file);
    EXPECT_EQ(ann->node(base + "/ann2/b.txt"), nullptr); // a textual prefix is not containment
    EXPECT_EQ(root.node(base + "/ann/missing"), nullptr);
    EXPECT_EQ(root.node(base + "/ann/./docs"), nullptr); // not normalized: "." is a name here
    EXPECT_EQ(root.node("/elsewhere"), nullptr);
}

TEST(DiskTree, LargestChildrenAndDates) {
    TempDir temp;
    temp.writeFile("a", std::string(3 * kBlock, 'x'));
    temp.writeFile("b", std::string(2 * kBlock, 'x'));
    auto old = temp.writeFile("c", "x");
    const struct timespec epoch[2] = {{0, 0}, {0, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), epoch, 0), 0);
    DiskTree tree = DiskScanner().scan(temp.str());
    EXPECT_TRUE(tree.largestChildren(0).empty());
    auto all = tree.largestChildren(100);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(tree.largestChildren(1), std::vector<const DiskNode*>{all[0]});
    EXPECT_EQ(all[0]->name(), "a");
    EXPECT_EQ(all[2]->name(), "c");
    EXPECT_FALSE(all[2]->modificationDate().has_value());
    EXPECT_FALSE(all[2]->accessDate().has_value());
    EXPECT_TRUE(all[0]->modificationDate().has_value());

    // Copies share the nodes; the nodes live as long as any copy.
    const DiskNode* first = all[0];
    DiskTree copy = tree;
    tree = DiskScanner().scan(temp.str());
    EXPECT_EQ(copy.largestChildren(1)[0], first);
    EXPECT_EQ(first->path(), temp.str() + "/a");
}

TEST(DiskTree, FinishedBlocksKeepTheirLinksAndRanges) {
    // Built by hand: a root with a long path, a wide folder whose children come in reverse order
    // (so finishing moves every node, folders with children among them), sizes past 48 bits.
    using detail::DiskNodeAccess;
    auto storage = std::make_shared<DiskTreeStorage>();
    TreeArena& arena = storage->arena;
    DiskNode* root = arena.allocate(1);
    const std::string path = "/" + std::string(300, 'r');
    DiskNodeAccess::setRootPath(*root, arena.store(path), path.size());
    DiskNodeAccess::setKind(*root, DiskNodeKind::directory);
    constexpr std::size_t kWide = 50;
    DiskNode* block = arena.allocate(kWide);
    for (std::size_t i = 0; i < kWide; ++i) {
        const std::string name = "c" + std::to_string(i);
        DiskNodeAccess::setName(block[i], arena.store(name), name.size());
        if (i % 5 == 0) {
            DiskNodeAccess::setKind(block[i], DiskNodeKind::directory);
            DiskNode* inner = arena.allocate(2);
            for (std::size_t j = 0; j < 2; ++j) {
                const std::string innerName = name + "-" + std::to_string(j);
                DiskNodeAccess::setName(inner[j], arena.store(innerName), innerName.size());
                DiskNodeAccess::setKind(inner[j], DiskNodeKind::file);
                DiskNodeAccess::setSizes(inner[j], static_cast<std::int64_t>(i + j), 1, 1);
            }
            DiskNodeAccess::setChildren(block[i], inner, 2);
        } else {
            DiskNodeAccess::setKind(block[i], DiskNodeKind::file);
            DiskNodeAccess::setSizes(block[i], static_cast<std::int64_t>(2 * i), 3, 1);
        }
    }
    DiskNodeAccess::setSizes(block[kWide - 1], std::int64_t(1) << 50, std::int64_t(1) << 52, 1);
    DiskNodeAccess::setChildren(*root, block, kWide);
    DiskNodeAccess::finish(*root, false);

    EXPECT_EQ(root->path(), path);
    EXPECT_EQ(root->name(), std::string(300, 'r'));
    constexpr std::int64_t kLargest = (std::int64_t(1) << 48) - 1;
    auto children = root->children();
    ASSERT_EQ(children.size(), kWide);
    EXPECT_EQ(children[0].name(), "c49");
    EXPECT_EQ(children[0].allocatedSize(), kLargest) << "held at the largest size a node keeps";
    EXPECT_EQ(children[0].logicalSize(), kLargest);
    EXPECT_EQ(root->allocatedSize(), kLargest);
    for (std::size_t i = 0; i < children.size(); ++i) {
        const DiskNode& child = children[i];
        EXPECT_EQ(child.parent(), root);
        if (i > 0) {
            EXPECT_GE(children[i - 1].allocatedSize(), child.allocatedSize());
        }
        EXPECT_EQ(child.path(), path + "/" + std::string(child.name()));
        const std::size_t number = std::stoul(std::string(child.name().substr(1)));
        if (number % 5 != 0) {
            EXPECT_TRUE(child.children().empty());
            continue;
        }
        ASSERT_EQ(child.children().size(), 2u) << child.name();
        for (const DiskNode& inner : child.children()) {
            EXPECT_EQ(inner.parent(), &child);
            EXPECT_EQ(inner.name().substr(0, child.name().size()), child.name());
        }
        EXPECT_EQ(root->node(path + "/" + std::string(child.name()) + "/" + std::string(child.name()) + "-1"),
                  &child.children()[0]);
    }
}

TEST(DiskTree, ArenaHandsOutDefaultNodesWithoutWritingThem) {
    // The arena relies on a default node being all zero bytes, as fresh pages are: blocks from a
    // filling chunk, a chunk of their own (wide) and the next chunk all read as default nodes.
    const DiskNode fresh;
    const std::array<unsigned char, sizeof(DiskNode)> zero{};
    ASSERT_EQ(std::memcmp(&fresh, zero.data(), sizeof(DiskNode)), 0);
    auto storage = std::make_shared<DiskTreeStorage>();
    for (std::size_t count : {std::size_t(3), TreeArena::kChunkBytes / sizeof(DiskNode), std::size_t(900)}) {
        char* names = nullptr;
        DiskNode* block = storage->arena.allocate(count, 40, &names);
        ASSERT_EQ(names, reinterpret_cast<char*>(block + count));
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(std::memcmp(&block[i], zero.data(), sizeof(DiskNode)), 0) << count << " " << i;
            EXPECT_EQ(block[i].kind(), fresh.kind());
            EXPECT_TRUE(block[i].children().empty());
            EXPECT_EQ(block[i].parent(), nullptr);
        }
    }
}

TEST(DiskTree, ArenaBlocksNeitherOverlapNorWasteTheRegion) {
    // Blocks of every size from two writers taking turns, then from one alone: no two blocks
    // share a byte, and the lone writer's blocks run on from chunk to chunk, so what it took
    // from the region is what its blocks hold, but for its last chunk's rest.
    auto storage = std::make_shared<DiskTreeStorage>();
    TreeRegion& region = storage->region;
    TreeArena first(region);
    TreeArena second(region);
    std::vector<std::pair<const char*, const char*>> spans;
    auto take = [&](TreeArena& arena, std::size_t count, std::size_t nameBytes) -> std::size_t {
        if (count == 0 && nameBytes == 0) return 0;
        char* names = nullptr;
        DiskNode* block = arena.allocate(count, nameBytes, &names);
        const char* start = reinterpret_cast<const char*>(block) - (count ? alignof(DiskNode) : 0);
        spans.emplace_back(start, names + nameBytes);
        const auto bytes = static_cast<std::size_t>(spans.back().second - start);
        return (bytes + alignof(DiskNode) - 1) / alignof(DiskNode) * alignof(DiskNode);
    };
    for (std::size_t i = 0; i < 300; ++i) {
        // A writer that is done gives its rests back; one that goes on after it takes new room.
        if (i == 200) second.release();
        take(i % 3 ? first : second, (i * 37) % 400, (i * 53) % 900);
    }
    const std::size_t before = region.used();
    std::size_t held = 0;
    TreeArena alone(region);
    for (std::size_t i = 0; i < 500; ++i) held += take(alone, (i * 41) % 300 + 1, (i * 29) % 700);
    EXPECT_LT(region.used() - before, held + TreeArena::kLargestChunkBytes);
    alone.release();
    EXPECT_EQ(take(alone, 3, 10), 3 * sizeof(DiskNode) + 16 + alignof(DiskNode));
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i) ASSERT_LE(spans[i - 1].second, spans[i].first) << i;
}

namespace {

// The kernel's large-page setting ("always", "madvise" or "never"), empty when it does not say.
std::string largePageSetting() {
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(file, line);
    const auto open = line.find('[');
    const auto close = line.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open) return {};
    return line.substr(open + 1, close - open - 1);
}

// The THPeligible field of the mapping of /proc/self/smaps that holds the address; -1 when none
// says.
int largePageEligible(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long long start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx ", &start, &end) == 2 && line.find('-') < line.find(' ')) {
            inside = start <= at && at < end;
        } else if (inside && line.rfind("THPeligible:", 0) == 0) {
            return std::atoi(line.c_str() + 12);
        }
    }
    return -1;
}

} // namespace

TEST(DiskTree, RegionIsMadeOfLargePagesWhereTheKernelOffersThem) {
    // Each fresh 4 KiB page costs a fault, and under a hypervisor that maps the page itself on
    // first touch that is most of what a scan spends outside its system calls; in large pages a
    // tree of a million entries takes a few hundred. The region's first large page's room is kept
    // in small pages, so a small tree does not zero 2 MiB; from there on the kernel may back it
    // with large pages.
    const std::string setting = largePageSetting();
    if (setting.empty() || setting == "never") GTEST_SKIP() << "large pages are off here";
    auto storage = std::make_shared<DiskTreeStorage>();
    std::size_t size = 0;
    const char* first = storage->region.take(100, size);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % (std::uintptr_t(2) << 20), 0u);
    EXPECT_EQ(storage->region.largePagesStart(), first + (std::size_t(2) << 20));
    const int eligible = largePageEligible(first);
    if (eligible < 0) GTEST_SKIP() << "the kernel does not tell which mappings may use large pages";
    EXPECT_EQ(eligible, 0);
    for (int i = 0; i < 40; ++i) storage->region.take(100 * 1024, size);
    const char* later = storage->region.take(100, size);
    ASSERT_GE(later, storage->region.largePagesStart());
    EXPECT_EQ(largePageEligible(later), 1);
}

TEST(DiskTree, AWriterThatIsDoneKeepsLargePagesWhole) {
    // Giving back the unused rest of a chunk that lies inside a large page splits that page, and
    // under a hypervisor that maps small pages itself every node in it faults again when the tree
    // is finished. Where large pages may be used, the rest inside one stays; in the region's
    // small-page start, or where large pages are off, its whole pages are given back.
    const std::string setting = largePageSetting();
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    auto restAfterRelease = [&](TreeArena& arena, const char* block) {
        auto* rest = reinterpret_cast<void*>((reinterpret_cast<std::uintptr_t>(block) / page + 4) * page);
        arena.release();
        unsigned char resident = 0;
        EXPECT_EQ(::mincore(rest, page, &resident), 0);
        return resident & 1;
    };
    auto storage = std::make_shared<DiskTreeStorage>();
    TreeArena small(storage->region);
    const auto* first = reinterpret_cast<const char*>(small.allocate(3, 10, nullptr));
    ASSERT_LT(first, storage->region.largePagesStart());
    EXPECT_EQ(restAfterRelease(small, first), 0) << "a page of a rest in small pages is given back";

    // A writer past the small-page start.
    TreeArena filler(storage->region);
    while (reinterpret_cast<const char*>(filler.allocate(1000)) < storage->region.largePagesStart()) {
    }
    TreeArena large(storage->region);
    const auto* later = reinterpret_cast<const char*>(large.allocate(3, 10, nullptr));
    ASSERT_GE(later, storage->region.largePagesStart());
    if (setting.empty() || setting == "never") {
        EXPECT_EQ(restAfterRelease(large, later), 0) << "a page of the rest is given back";
    } else {
        EXPECT_EQ(restAfterRelease(large, later), 1) << "the large page holding the rest stays whole";
    }
}
