#include "DaziruClutter/DiskScanner.h"
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Processors.h"
#include "tests/DaziruClutter/ChildProcess.h"
#include "tests/DaziruClutter/RingWorkers.h"
#include "tests/Support/TempDir.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

using namespace daziru::clutter;
using daziru::platform::CancellationError;
using daziru::test::allowedList;
using daziru::test::ringWorkers;
using daziru::test::TempDir;
using daziru::test::workerName;
namespace fs = std::filesystem;

namespace {

DiskScanOptions options(int workers, bool packagesAsLeaves = true, std::set<std::string> excluded = {}) {
    return DiskScanOptions(false, packagesAsLeaves, std::move(excluded), DirectoryReaderKind::bulkAttributes, workers,
                           std::chrono::nanoseconds(0));
}

std::int64_t allocated(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return static_cast<std::int64_t>(status.st_blocks) * 512;
}

const DiskNode& child(const DiskNode& node, std::string_view name) {
    for (const DiskNode& candidate : node.children()) {
        if (candidate.name() == name) return candidate;
    }
    ADD_FAILURE() << "no child " << name << " in " << node.path();
    return node;
}

// Every node as "path size files flags", in walk order: equal for equal trees.
std::vector<std::string> describe(const DiskTree& tree) {
    std::vector<std::string> lines;
    tree.walk([&](const DiskNode& node, std::string_view path, bool) {
        lines.push_back(std::string(path) + " " + std::to_string(node.allocatedSize()) + " " +
                        std::to_string(node.fileCount()) + " " + std::to_string(node.flags().rawValue));
        return WalkDecision::descend;
    });
    return lines;
}

// A chain of folders "d", each holding one small file "f", built and removed without long paths.
void makeChain(const fs::path& top, int depth) {
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < depth; ++level) {
        int file = ::openat(fd, "f", O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(::write(file, "x", 1), 1);
        ::close(file);
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    ::close(fd);
}

// Deeper than a path can name: down to the bottom one folder at a time, then up through ".."
// removing each level on the way. (Moving each level up instead costs the kernel a walk up the
// whole chain per rename, seconds at this depth.)
void removeChain(const fs::path& top) {
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    int levels = 0;
    for (int inner; (inner = ::openat(fd, "d", O_RDONLY | O_DIRECTORY)) >= 0; ++levels) {
        ::close(fd);
        fd = inner;
    }
    ::unlinkat(fd, "f", 0);
    for (; levels > 0; --levels) {
        int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = parent;
        ASSERT_EQ(::unlinkat(fd, "d", AT_REMOVEDIR), 0);
        ::unlinkat(fd, "f", 0);
    }
    ::close(fd);
}

} // namespace

TEST(DiskScanner, DefaultWorkerCount) {
    const std::pair<int, int> cases[] = {{1, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 3}, {8, 4}, {10, 5}, {12, 6}, {64, 6}};
    for (auto [processors, workers] : cases) EXPECT_EQ(DiskScanOptions::defaultParallelism(processors), workers);
    DiskScanOptions defaults = DiskScanOptions::defaults();
    EXPECT_FALSE(defaults.crossesVolumes);
    EXPECT_TRUE(defaults.packagesAsLeaves);
    EXPECT_EQ(defaults.progressInterval, std::chrono::milliseconds(100));
    EXPECT_EQ(DiskScanOptions(false, true, {}, DirectoryReaderKind::foundation, -3, {}).parallelism, 1);

    daziru::platform::EnvironmentOverride environment(
        std::map<std::string, std::string>{{"HOME", "/tmp/fixture-home"}});
    EXPECT_EQ(DiskScanner::defaultRoot(), "/tmp/fixture-home");
}

TEST(DiskScanner, SumsSortsAndCollapsesPackages) {
    TempDir temp;
    temp.writeFile("big.bin", std::string(40000, 'x'));
    temp.writeFile("a.txt", std::string(100, 'x'));
    temp.writeFile("b.txt", std::string(200, 'x'));
    temp.writeFile("Tool.app/Contents/bin", std::string(9000, 'x'));
    temp.writeFile("Tool.app/Contents/info", "i");
    temp.writeFile("docs/x/y.txt", std::string(5000, 'x'));
    temp.makeDir("empty");
    fs::create_symlink("big.bin", temp / "link");

    std::vector<std::vector<std::string>> shapes;
    for (int workers : {1, 4}) {
        DiskTree tree = DiskScanner(options(workers)).scan(temp.str());
        shapes.push_back(describe(tree));
        const DiskNode& root = tree.root();
        EXPECT_EQ(root.path(), temp.str());
        EXPECT_EQ(root.name(), temp.path().filename().string());
        EXPECT_EQ(root.parent(), nullptr);
        EXPECT_EQ(tree.fileCount(), 7); // the link counts as a file too
        EXPECT_EQ(tree.directoryCount(), 6);

        std::vector<std::string> order;
        for (const DiskNode& node : root.children()) order.push_back(std::string(node.name()));
        // a.txt and b.txt both take one block: equal sizes go by name.
        EXPECT_EQ(order, (std::vector<std::string>{"big.bin", "Tool.app", "docs", "a.txt", "b.txt", "empty", "link"}));
        for (const DiskNode& node : root.children()) EXPECT_EQ(node.parent(), &root);

        const DiskNode& tool = child(root, "Tool.app");
        EXPECT_EQ(tool.kind(), DiskNodeKind::package);
        EXPECT_TRUE(tool.flags().contains(DiskNodeFlag::collapsedPackage));
        EXPECT_TRUE(tool.children().empty());
        EXPECT_EQ(tool.fileCount(), 2);
        EXPECT_EQ(tool.allocatedSize(),
                  allocated(temp / "Tool.app/Contents/bin") + allocated(temp / "Tool.app/Contents/info"));
        EXPECT_EQ(tool.logicalSize(), 9001);

        const DiskNode& docs = child(root, "docs");
        EXPECT_EQ(docs.allocatedSize(), allocated(temp / "docs/x/y.txt")); // folders' own blocks are not counted
        EXPECT_EQ(child(child(docs, "x"), "y.txt").path(), (temp / "docs/x/y.txt").string());
        EXPECT_EQ(child(root, "empty").allocatedSize(), 0);
        EXPECT_EQ(child(root, "link").kind(), DiskNodeKind::symbolicLink);
        EXPECT_TRUE(child(root, "big.bin").modificationDate().has_value());

        std::int64_t sum = 0;
        for (const DiskNode& node : root.children()) sum += node.allocatedSize();
        EXPECT_EQ(tree.allocatedSize(), sum);
    }
    EXPECT_EQ(shapes[0], shapes[1]) << "the worker count does not change the tree";

    // Without collapsing the bundle keeps its contents; a scan rooted at a bundle always does.
    DiskTree open = DiskScanner(options(2, false)).scan(temp.str());
    EXPECT_EQ(child(open.root(), "Tool.app").children().size(), 1u);
    DiskTree bundle = DiskScanner(options(2)).scan((temp / "Tool.app").string());
    EXPECT_EQ(bundle.root().kind(), DiskNodeKind::package);
    EXPECT_EQ(bundle.root().children().size(), 1u);
    EXPECT_FALSE(bundle.root().flags().contains(DiskNodeFlag::collapsedPackage));
}

TEST(DiskScanner, HardLinksCountOnce) {
    TempDir temp;
    auto original = temp.writeFile("a/original", std::string(20000, 'x'));
    temp.makeDir("b");
    ASSERT_EQ(::link(original.c_str(), (temp / "b/second").c_str()), 0);
    ASSERT_EQ(::link(original.c_str(), (temp / "b/third").c_str()), 0);
    temp.writeFile("b/own", "x");

    DiskTree tree = DiskScanner(options(4)).scan(temp.str());
    EXPECT_EQ(tree.fileCount(), 2);
    EXPECT_EQ(tree.allocatedSize(), allocated(original) + allocated(temp / "b/own"));
    int duplicates = 0;
    tree.walk([&](const DiskNode& node, std::string_view, bool) {
        if (node.flags().contains(DiskNodeFlag::hardLinkDuplicate)) {
            ++duplicates;
            EXPECT_EQ(node.allocatedSize(), 0);
            EXPECT_EQ(node.logicalSize(), 0);
            EXPECT_EQ(node.fileCount(), 0);
        }
        return WalkDecision::descend;
    });
    EXPECT_EQ(duplicates, 2);
}

TEST(DiskScanner, UnreadableFolderIsReportedAndSkipped) {
    TempDir temp;
    fs::permissions(temp.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    temp.writeFile("closed/secret", std::string(8000, 'x'));
    temp.writeFile("open/visible", std::string(8000, 'x'));
    fs::permissions(temp / "closed", fs::perms::none);
    fs::permissions(temp / "open", fs::perms::all);
    fs::permissions(temp / "open/visible", fs::perms::owner_read | fs::perms::others_read);
    const std::string root = temp.str();
    auto result = daziru::test::runAsNobody([&] {
        DiskTree tree = DiskScanner(options(2)).scan(root);
        const DiskNode* closed = tree.root().node(root + "/closed");
        return std::to_string(tree.unreadableDirectoryCount()) + " " + std::to_string(tree.fileCount()) + " " +
               std::to_string(closed ? closed->flags().rawValue : -1) + " " +
               std::to_string(closed ? closed->children().size() : 99);
    });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, "1 1 8 0");
}

TEST(DiskScanner, FolderVanishingMidScanIsMarkedAndTheScanGoesOn) {
    TempDir temp;
    temp.writeFile("keep/file", "k");
    temp.writeFile("gone/deeper/file", "g");
    std::once_flag removed;
    // One worker lists the root first and reports before it takes the next folder.
    DiskTree tree = DiskScanner(options(1)).scan(temp.str(), {}, [&](const DiskScanProgress&) {
        std::call_once(removed, [&] { fs::remove_all(temp / "gone"); });
    });
    const DiskNode& gone = child(tree.root(), "gone");
    EXPECT_TRUE(gone.flags().contains(DiskNodeFlag::unreadable));
    EXPECT_TRUE(gone.children().empty());
    EXPECT_EQ(tree.unreadableDirectoryCount(), 1);
    EXPECT_EQ(tree.fileCount(), 1);
}

TEST(DiskScanner, CancellationLeavesNoPartialTree) {
    TempDir temp;
    for (char first = 'a'; first < 'a' + 30; ++first) temp.writeFile(std::string(1, first) + "/f", "x");

    // Through a stop token asked for while the walk runs.
    std::stop_source source;
    std::atomic<int> reports{0}; // progress may come from either worker
    EXPECT_THROW(DiskScanner(options(2))
                     .scan(temp.str(), source.get_token(),
                           [&](const DiskScanProgress&) {
                               ++reports;
                               source.request_stop();
                           }),
                 CancellationError);
    EXPECT_GE(reports, 1);

    // Through the stream: the consumer stops after the first progress event. A job that had
    // already finished keeps its finished event readable; whatever arrives is never partial.
    DiskScanner::Events events = DiskScanner(options(1)).events(temp.str());
    auto first = events.next();
    ASSERT_TRUE(first.has_value());
    ASSERT_NE(first->progressValue(), nullptr);
    events.stop();
    bool finished = false;
    try {
        while (auto event = events.next()) {
            if (auto* tree = event->result()) {
                finished = true;
                EXPECT_EQ(tree->fileCount(), 30) << "a finished event after stop holds the whole tree";
            }
        }
        EXPECT_TRUE(finished) << "a stopped stream ends with a cancellation or a finished tree";
    } catch (const CancellationError&) {
        EXPECT_FALSE(finished);
    }
}

TEST(DiskScanner, StreamEndsWithTheFinishedTree) {
    TempDir temp;
    temp.writeFile("one/a", "x");
    temp.writeFile("two/b", std::string(9000, 'x'));
    // One worker: with several, snapshots race each other and the last one delivered need not be
    // the last one taken.
    auto events = DiskScanner(options(1)).events(temp.str());
    std::vector<DiskScanProgress> snapshots;
    std::optional<DiskTree> tree;
    while (auto event = events.next()) {
        ASSERT_FALSE(tree.has_value()) << "nothing follows the finished event";
        if (auto* snapshot = event->progressValue()) snapshots.push_back(*snapshot);
        if (auto* result = event->result()) tree = *result;
    }
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ(tree->fileCount(), 2);
    ASSERT_FALSE(snapshots.empty());
    const DiskScanProgress& last = snapshots.back();
    EXPECT_EQ(last.filesScanned, 2);
    EXPECT_EQ(last.allocatedBytes, tree->allocatedSize());
    ASSERT_EQ(last.topLevel.size(), 2u);
    EXPECT_EQ(last.topLevel[0].name, "two"); // largest first
    EXPECT_EQ(last.topLevel[0].fileCount, 1);
    EXPECT_EQ(last.topLevel[1].allocatedBytes, allocated(temp / "one/a"));

    // An unavailable root ends the stream with the error and no event.
    auto missing = DiskScanner(options(1)).events((temp / "missing").string());
    try {
        missing.next();
        ADD_FAILURE() << "expected an error";
    } catch (const DiskScanError& error) {
        EXPECT_EQ(error.code(), DiskScanError::Code::rootUnavailable);
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }
}

TEST(DiskScanner, DeepChainIsScannedAndBuiltWithoutRecursion) {
    // In memory where the machine has a tmpfs: ext4 takes seconds to remove so deep a chain.
    const fs::path memory = "/dev/shm";
    const bool inMemory = ::access(memory.c_str(), W_OK | X_OK) == 0 && fs::is_directory(memory);
    TempDir temp(inMemory ? memory : fs::temp_directory_path());
    const int depth = 5000;
    fs::create_directory(temp / "chain");
    makeChain(temp / "chain", depth);
    DiskTree tree = DiskScanner(options(2)).scan((temp / "chain").string());
    EXPECT_EQ(tree.unreadableDirectoryCount(), 0);
    EXPECT_EQ(tree.directoryCount(), depth + 1);
    EXPECT_EQ(tree.fileCount(), depth);

    std::size_t visited = 0;
    std::string deepest;
    tree.walk([&](const DiskNode& node, std::string_view path, bool) {
        ++visited;
        if (node.isDirectory()) deepest = path;
        return WalkDecision::descend;
    });
    EXPECT_EQ(visited, static_cast<std::size_t>(2 * depth + 1));
    EXPECT_EQ(deepest.size(), (temp / "chain").string().size() + 2 * depth);
    const DiskNode* bottom = tree.root().node(deepest);
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(bottom->path(), deepest);
    EXPECT_TRUE(bottom->children().empty());
    removeChain(temp / "chain");
}

TEST(DiskScanner, RootsThatAreNotFolders) {
    TempDir temp;
    auto file = temp.writeFile("file.bin", std::string(5000, 'x'));
    temp.writeFile("real/inside", "x");
    fs::create_directory_symlink(temp / "real", temp / "alias");
    int reports = 0;
    auto count = [&](const DiskScanProgress&) { ++reports; };

    try {
        DiskScanner(options(1)).scan((temp / "missing").string(), {}, count);
        ADD_FAILURE() << "expected rootUnavailable";
    } catch (const DiskScanError& error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }

    DiskTree single = DiskScanner(options(1)).scan(file.string(), {}, count);
    EXPECT_EQ(single.root().kind(), DiskNodeKind::file);
    EXPECT_EQ(single.root().allocatedSize(), allocated(file));
    EXPECT_EQ(single.root().logicalSize(), 5000);
    EXPECT_EQ(single.directoryCount(), 0);
    EXPECT_EQ(reports, 0);

    DiskTree resolved = DiskScanner(options(1)).scan((temp / "alias/").string());
    EXPECT_EQ(resolved.root().path(), (temp / "real").string());
    EXPECT_EQ(resolved.fileCount(), 1);
}

TEST(DiskScanner, ExcludedPathsAreResolvedFirst) {
    TempDir temp;
    temp.writeFile("skip/a", "x");
    temp.writeFile("keep/b", "x");
    fs::create_directory_symlink(temp / "skip", temp / "via-link");
    std::set<std::string> excluded = {(temp / "via-link/").string(), (temp / "does/not/exist").string()};
    DiskTree tree = DiskScanner(options(2, true, excluded)).scan(temp.str());
    const DiskNode& skip = child(tree.root(), "skip");
    EXPECT_TRUE(skip.flags().contains(DiskNodeFlag::excluded));
    EXPECT_TRUE(skip.children().empty());
    EXPECT_EQ(tree.fileCount(), 2); // keep/b and the link itself
}

TEST(DiskScanner, FolderOnAnotherDeviceIsNotEntered) {
    TempDir temp;
    temp.writeFile("local", "x");
    fs::create_directory(temp / "mounted");
    if (::mount("none", (temp / "mounted").c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "cannot mount a scratch file system here";
    }
    { std::ofstream(temp / "mounted/elsewhere") << std::string(9000, 'x'); }
    DiskTree single = DiskScanner(options(2)).scan(temp.str());
    DiskScanOptions crossing = options(2);
    crossing.crossesVolumes = true;
    DiskTree both = DiskScanner(crossing).scan(temp.str());
    ::umount((temp / "mounted").c_str());

    const DiskNode& mounted = child(single.root(), "mounted");
    EXPECT_TRUE(mounted.flags().contains(DiskNodeFlag::otherVolume));
    EXPECT_EQ(mounted.allocatedSize(), 0);
    EXPECT_EQ(single.fileCount(), 1);
    EXPECT_EQ(both.fileCount(), 2);
}

TEST(DiskScanner, FewDescriptorsStillScanEverything) {
    // Folders waiting for their turn keep their parent open, and a worker keeps the folders it
    // reads together open; when the process may hold only a few descriptors the scanner opens the
    // rest by path, reads fewer at once and still lists every folder, a wide one's too.
    TempDir temp;
    fs::permissions(temp.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    for (int i = 0; i < 100; ++i) temp.writeFile("wide/w" + std::to_string(i) + "/file", "x");
    fs::path level = temp.path();
    for (int depth = 0; depth < 60; ++depth) {
        for (const char* side : {"s1", "s2", "s3"}) fs::create_directories(level / side);
        temp.writeFile(fs::relative(level / "file", temp.path()).string(), "x");
        level /= "d";
    }
    fs::create_directories(level);
    const std::string root = temp.str();
    auto result = daziru::test::runAsNobody([&] {
        struct rlimit limit {
            40, 40
        };
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("setrlimit failed");
        std::string counts;
        for (int workers : {1, 3}) {
            DiskTree tree = DiskScanner(options(workers)).scan(root);
            counts += std::to_string(tree.directoryCount()) + " " + std::to_string(tree.unreadableDirectoryCount()) +
                      " " + std::to_string(tree.fileCount()) + ";";
        }
        return counts;
    });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, "342 0 160;342 0 160;");
}

TEST(DiskScanner, EveryStatusPathGivesTheSameTree) {
    // Small and wide folders, further links, a link, a fifo and an empty folder; each status path
    // forced in turn, and the measured one, must give the same tree, field by field, and close
    // every folder it opened.
    TempDir temp;
    // Enough entries for the measured path to settle even when the two paths are close.
    for (int folder = 0; folder < 150; ++folder) {
        for (int file = 0; file < 60; ++file) {
            temp.writeFile("f" + std::to_string(folder) + "/n" + std::to_string(file),
                           std::string(static_cast<std::size_t>(folder * 131 + file * 7), 'x'));
        }
    }
    for (int file = 0; file < 700; ++file) temp.writeFile("wide/w" + std::to_string(file), "w");
    auto original = temp.writeFile("links/original", std::string(9000, 'x'));
    ASSERT_EQ(::link(original.c_str(), (temp / "links/second").c_str()), 0);
    fs::create_symlink("original", temp / "links/soft");
    ASSERT_EQ(::mkfifo((temp / "links/pipe").c_str(), 0644), 0);
    temp.makeDir("empty");

    auto openDescriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    auto fields = [&](StatusPath path) {
        setStatusPath(path);
        const auto openBefore = openDescriptors();
        DiskTree tree = DiskScanner(options(path == StatusPath::automatic ? 1 : 3)).scan(temp.str());
        EXPECT_EQ(openDescriptors(), openBefore) << "every folder is closed";
        std::vector<std::string> lines;
        tree.walk([&](const DiskNode& node, std::string_view at, bool) {
            lines.push_back(
                std::string(at) + " " + std::to_string(static_cast<int>(node.kind())) + " " +
                std::to_string(node.allocatedSize()) + " " + std::to_string(node.logicalSize()) + " " +
                std::to_string(node.fileCount()) + " " + std::to_string(node.flags().rawValue) + " " +
                std::to_string(node.device()) + " " + std::to_string(node.fileID()) + " " +
                std::to_string(node.modificationDate().value_or(DiskNode::Date()).time_since_epoch().count()));
            return WalkDecision::descend;
        });
        return lines;
    };
    struct Restore {
        ~Restore() { setStatusPath(StatusPath::automatic); }
    } restore;
    const std::vector<std::string> direct = fields(StatusPath::direct);
    EXPECT_EQ(chosenStatusPath(), StatusPath::direct);
    EXPECT_EQ(direct.size(), 1u + 151 + 9000 + 700 + 4 + 1 + 1);
    EXPECT_EQ(fields(StatusPath::ring), direct);
    // Measured on this very scan, one worker taking turns: the answer is one of the two.
    EXPECT_EQ(fields(StatusPath::automatic), direct);
    EXPECT_NE(chosenStatusPath(), StatusPath::automatic);
}

TEST(DiskScanner, TheStatusPathIsTheOneTheScanWaitsLessFor) {
    using std::chrono::nanoseconds;
    // Pairs of batches back to back, each by the ring's and direct's wall and processor time per
    // entry (nanoseconds), of 256 entries together.
    struct Costs {
        int ringWall, ringProcessor, directWall, directProcessor;
    };
    struct Case {
        const char* name;
        std::vector<Costs> pairs;
        StatusPath faster;
    };
    auto steady = [](Costs costs) { return std::vector<Costs>(12, costs); };
    // Steady, but for the pairs whose ring or direct batch was held up for 9 µs an entry.
    auto held = [&](Costs costs, std::initializer_list<std::size_t> ringHeld,
                    std::initializer_list<std::size_t> directHeld) {
        std::vector<Costs> pairs = steady(costs);
        for (const std::size_t at : ringHeld) pairs[at].ringWall = pairs[at].ringProcessor = 9000;
        for (const std::size_t at : directHeld) pairs[at].directWall = pairs[at].directProcessor = 9000;
        return pairs;
    };
    // Steady, but every batch of the second half takes twice as long.
    auto slowingDown = [&](Costs costs) {
        std::vector<Costs> pairs = steady(costs);
        for (std::size_t at = pairs.size() / 2; at < pairs.size(); ++at) {
            for (int* part :
                 {&pairs[at].ringWall, &pairs[at].ringProcessor, &pairs[at].directWall, &pairs[at].directProcessor})
                *part *= 2;
        }
        return pairs;
    };
    for (const Case& row : {
             // One processor: batches spare the system calls' entry and exit.
             Case{"ring quicker", steady({760, 760, 1000, 1000}), StatusPath::ring},
             // Two processors: the kernel's worker takes each batch on the other one and hands it
             // back; the scan waits longer although the ring's batches are not much slower.
             Case{"ring handed over", steady({1300, 1500, 1000, 1000}), StatusPath::direct},
             Case{"ring a little slower", steady({1100, 1100, 1000, 1000}), StatusPath::direct},
             // Close in wall time: the processor time. Either way the ring keeps its path unless it
             // costs clearly more, as its batches measured between direct ones cost it more than
             // a scan that keeps it pays.
             Case{"even, ring cheaper", steady({1010, 900, 1000, 1000}), StatusPath::ring},
             Case{"even, direct clearly cheaper", steady({990, 1400, 1000, 1000}), StatusPath::direct},
             Case{"even, direct a little cheaper", steady({1030, 1060, 1000, 1000}), StatusPath::ring},
             Case{"ring slower by less than taking turns costs it", steady({1070, 1000, 1000, 1000}), StatusPath::ring},
             // A busy machine: each ring batch wakes the kernel's workers, who wait behind other
             // processes' turns, so the scan waits longer for the batch than it costs. What the
             // ring costs decides.
             Case{"busy machine, ring waited for but cheaper", steady({1300, 800, 1000, 1000}), StatusPath::ring},
             Case{"busy machine, ring waited for and dearer", steady({1300, 1150, 1000, 1000}), StatusPath::direct},
             // A cold disk: the ring's calls overlap the reads, so the scan waits less for them
             // although they cost a little more processor time.
             Case{"cold disk, ring waited for less", steady({700, 1200, 1000, 1000}), StatusPath::ring},
             // The machine slows down half way through (a neighbour's load): each pair still shows
             // the ring a tenth quicker.
             Case{"machine slows down", slowingDown({900, 900, 1000, 1000}), StatusPath::ring},
             // A few batches of either path held up by preemption do not decide.
             Case{"preempted batches", held({760, 760, 1000, 1000}, {1, 5, 8}, {3}), StatusPath::ring},
             Case{"ring slower, a few direct batches preempted", held({1300, 1300, 1000, 1000}, {}, {1, 3, 7}),
                  StatusPath::direct},
         }) {
        SCOPED_TRACE(row.name);
        std::vector<StatusPathPair> pairs;
        for (const Costs& costs : row.pairs) {
            pairs.push_back({{nanoseconds(costs.ringWall), nanoseconds(costs.ringProcessor)},
                             {nanoseconds(costs.directWall), nanoseconds(costs.directProcessor)},
                             256});
        }
        EXPECT_EQ(fasterStatusPath(pairs), row.faster);
    }
}

TEST(DiskScanner, TheStatusPathSettlesInOneScanOfFoldersOfAFewFiles) {
    // A photo library: a folder per year, 100 days shot in each, six pictures a day. Its folders,
    // 32 to a group, give batches of 128 and 64 entries in turn; taking turns batch by batch, one
    // path got every large batch and the other never measured its share, so no scan settled.
    TempDir temp;
    for (int year = 0; year < 6; ++year) {
        for (int day = 0; day < 100; ++day) {
            for (int picture = 0; picture < 6; ++picture)
                temp.writeFile("20" + std::to_string(19 + year) + "/day-" + std::to_string(day) + "/IMG_" +
                                   std::to_string(picture) + ".jpg",
                               "");
        }
    }
    struct Restore {
        ~Restore() { setStatusPath(StatusPath::automatic); }
    } restore;
    setStatusPath(StatusPath::ring);
    if (chosenStatusPath() != StatusPath::ring) GTEST_SKIP() << "no io_uring here: every path is direct";
    setStatusPath(StatusPath::automatic);
    EXPECT_EQ(DiskScanner(options(1)).scan(temp.str()).fileCount(), 3600);
    EXPECT_NE(chosenStatusPath(), StatusPath::automatic);
}

TEST(DiskScanner, AMeasuredStatusPathIsToldOnceAKeptOrForcedOneIsUsedWithoutMeasuring) {
    TempDir temp;
    // Enough entries for the measured path to settle in one scan.
    for (int folder = 0; folder < 200; ++folder) {
        for (int file = 0; file < 60; ++file)
            temp.writeFile("f" + std::to_string(folder) + "/n" + std::to_string(file), "x");
    }
    std::vector<StatusPath> told;
    std::vector<std::string> toldProcessors;
    std::mutex telling;
    onStatusPathMeasured([&](StatusPath path, const std::string& processors) {
        std::lock_guard lock(telling);
        told.push_back(path);
        toldProcessors.push_back(processors);
    });
    struct Restore {
        ~Restore() {
            onStatusPathMeasured({});
            setStatusPath(StatusPath::automatic);
        }
    } restore;
    auto scan = [&] { EXPECT_EQ(DiskScanner(options(1)).scan(temp.str()).fileCount(), 12000); };
    setStatusPath(StatusPath::ring);
    if (chosenStatusPath() != StatusPath::ring) GTEST_SKIP() << "no io_uring here: every path is direct";

    // Nothing kept: the first scan measures and tells its answer, a later one does not measure again.
    setStatusPath(StatusPath::automatic);
    scan();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0], StatusPath::automatic);
    EXPECT_EQ(chosenStatusPath(), told[0]);
    EXPECT_EQ(toldProcessors[0], daziru::platform::allowedProcessors());
    scan();
    EXPECT_EQ(told.size(), 1u);

    // Moved to fewer processors, the next scan measures again and tells which; back on all of
    // them, once more. (Threads the scan starts inherit the calling thread's set.)
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof(all), &all), 0);
    if (CPU_COUNT(&all) >= 2) {
        struct RestoreProcessors {
            cpu_set_t set;
            ~RestoreProcessors() { ::sched_setaffinity(0, sizeof(set), &set); }
        } restoreProcessors{all};
        int first = 0;
        while (!CPU_ISSET(first, &all)) ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        ASSERT_EQ(::sched_setaffinity(0, sizeof(one), &one), 0);
        told.clear();
        toldProcessors.clear();
        scan();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(toldProcessors[0], std::to_string(first));
        ASSERT_EQ(::sched_setaffinity(0, sizeof(all), &all), 0);
        scan();
        ASSERT_EQ(told.size(), 2u);
        EXPECT_EQ(toldProcessors[1], daziru::platform::allowedProcessors());
        EXPECT_EQ(chosenStatusPath(), told[1]);
    }

    struct Case {
        std::optional<StatusPath> forced;
        StatusPath kept;
        StatusPath used;
    };
    for (const Case& row : {Case{std::nullopt, StatusPath::direct, StatusPath::direct},
                            Case{std::nullopt, StatusPath::ring, StatusPath::ring},
                            Case{StatusPath::ring, StatusPath::direct, StatusPath::ring},
                            Case{StatusPath::direct, StatusPath::ring, StatusPath::direct}}) {
        SCOPED_TRACE(std::string(rawValue(row.kept)) + " kept, forced " +
                     std::string(row.forced ? rawValue(*row.forced) : "nothing"));
        setStatusPath(row.forced.value_or(StatusPath::automatic));
        told.clear();
        useKeptStatusPath(row.kept);
        EXPECT_EQ(chosenStatusPath(), row.used);
        scan();
        EXPECT_EQ(chosenStatusPath(), row.used);
        EXPECT_TRUE(told.empty()) << "measured again";
    }
}

namespace {

// Forces the ring for the scans of a test, and gives the automatic choice back when it ends.
struct RingForced {
    RingForced() { setStatusPath(StatusPath::ring); }
    ~RingForced() { setStatusPath(StatusPath::automatic); }
};

// Why a scan here holds no processor for its ring, or nothing where it does.
std::string whyNoHeldRing() {
    cpu_set_t all;
    if (::sched_getaffinity(0, sizeof(all), &all) != 0 || CPU_COUNT(&all) < 2) return "one processor needs no hold";
    if (chosenStatusPath() != StatusPath::ring) return "no io_uring here: every path is direct";
    return {};
}

void writeFolders(TempDir& temp, int folders, int files) {
    for (int folder = 0; folder < folders; ++folder) {
        for (int file = 0; file < files; ++file)
            temp.writeFile("f" + std::to_string(folder) + "/n" + std::to_string(file), "x");
    }
}

} // namespace

TEST(DiskScanner, TheRingAndTheThreadWaitingForItShareOneProcessor) {
    // The scanning thread waits for each of its ring's batches, so the kernel's workers for it
    // take the batch on the thread's own processor; woken on another one, each batch is handed
    // across and back, which spends more processor time in all than the calls one by one. The
    // thread is held there while it scans (unless others keep that processor busy: then it lets
    // go) and gets its whole set back afterwards.
    const RingForced forced;
    if (const std::string why = whyNoHeldRing(); !why.empty()) GTEST_SKIP() << why;
    TempDir temp;
    writeFolders(temp, 40, 40);
    const std::string before = allowedList();
    std::vector<std::string> during;
    std::vector<std::string> workers;
    DiskTree tree = DiskScanner(options(1)).scan(temp.str(), {}, [&](const DiskScanProgress&) {
        during.push_back(allowedList());
        for (auto& [name, list] : ringWorkers()) {
            if (name == workerName(::gettid())) workers.push_back(std::move(list));
        }
    });
    EXPECT_EQ(tree.fileCount(), 1600);
    ASSERT_FALSE(during.empty());
    const std::string held = workers.empty() ? during.front() : workers.front();
    EXPECT_EQ(held.find_first_of(",-"), std::string::npos) << held;
    // Let go, the thread has its whole set, or is held anew where a ring of its own went.
    auto letGo = std::find_if(during.begin(), during.end(), [&](const std::string& list) { return list != held; });
    for (auto list = letGo; list != during.end(); ++list)
        EXPECT_TRUE(*list == before || list->find_first_of(",-") == std::string::npos) << *list;
    // (A kernel that made the calls on the submitting thread would start no workers.)
    for (const std::string& list : workers) EXPECT_EQ(list, held);
    EXPECT_EQ(allowedList(), before);
}

TEST(DiskScanner, ARingWhoseProcessorOthersKeepBusyGoesOnElsewhere) {
    // Busy tasks come to the processor the scanning thread and its ring's workers are held to.
    // The workers cannot leave it, so the scan goes on through a ring on a thread of its own,
    // held with new workers to another processor, and finds the same tree.
    const RingForced forced;
    if (const std::string why = whyNoHeldRing(); !why.empty()) GTEST_SKIP() << why;
    TempDir temp;
    writeFolders(temp, 100, 60);
    std::set<std::string> earlier; // workers of threads before this scan
    for (auto& [name, list] : ringWorkers()) earlier.insert(name);
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    std::string held;
    bool mineSeen = false;
    std::vector<std::string> elsewhere;
    DiskTree tree = DiskScanner(options(1)).scan(temp.str(), {}, [&](const DiskScanProgress&) {
        const std::string allowed = allowedList();
        if (busy.empty() && allowed.find_first_of(",-") == std::string::npos) {
            held = allowed;
            for (int i = 0; i < 3; ++i) {
                busy.emplace_back([&stop, processor = std::stoi(allowed)] {
                    cpu_set_t one;
                    CPU_ZERO(&one);
                    CPU_SET(processor, &one);
                    ::sched_setaffinity(0, sizeof(one), &one);
                    while (!stop.load(std::memory_order_relaxed)) {}
                });
            }
        }
        for (auto& [name, list] : ringWorkers()) {
            if (name == workerName(::gettid())) {
                mineSeen = true;
            } else if (!earlier.contains(name)) {
                elsewhere.push_back(std::move(list));
            }
        }
    });
    stop.store(true);
    for (std::thread& thread : busy) thread.join();
    EXPECT_EQ(tree.fileCount(), 6000);
    ASSERT_FALSE(held.empty()) << "never held";
    if (!mineSeen && elsewhere.empty()) GTEST_SKIP() << "this kernel makes the calls on the submitting thread";
    ASSERT_FALSE(elsewhere.empty()) << "no ring elsewhere";
    for (const std::string& list : elsewhere) {
        EXPECT_EQ(list.find_first_of(",-"), std::string::npos) << list;
        EXPECT_NE(list, held);
    }
}
