/*
 * Tests path resolution, size counting, tree removal and atomic writing on real files, with a
 * fresh temporary folder for each test that needs one. Expected sizes come from the blocks lstat
 * reports, not from the bytes written, because the space a file takes depends on the file system.
 * Two tests need an ordinary user's rights, so their checks run in a child process that gives up
 * its privileges and returns a text naming the problem, empty on success. Setup that needs more
 * rights has to happen before that child starts.
 */
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/ResolvedPaths.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace daziru::platform;
using daziru::test::TempDir;
namespace fs = std::filesystem;

namespace {

// st_blocks counts units of 512 bytes whatever the file system's own block size is, and lstat
// measures a link itself, not its target.
std::int64_t blocksOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return static_cast<std::int64_t>(info.st_blocks) * 512;
}

// The listing holds a descriptor of its own while it runs and counts it too, so only the
// difference between two calls means anything.
std::size_t openDescriptors() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

} // namespace

TEST(FileSystem, RealPathAndExistenceDoNotConfuseLinks) {
    TempDir tmp;
    tmp.writeFile("a/file.txt", "x");
    fs::create_symlink(tmp / "a", tmp / "link");
    fs::create_symlink(tmp / "nowhere", tmp / "dangling");

    EXPECT_EQ(realPath((tmp / "link/../a/./file.txt").string()), (tmp / "a/file.txt").string());
    EXPECT_EQ(realPath(tmp.str() + "//link/"), (tmp / "a").string());
    // A dangling link has no real path, yet it exists as an item, as the checks with
    // existsNoFollow show.
    EXPECT_FALSE(realPath((tmp / "dangling").string()));
    EXPECT_FALSE(realPath(""));

    EXPECT_TRUE(existsNoFollow((tmp / "dangling").string()));
    EXPECT_TRUE(existsNoFollow((tmp / "a/file.txt").string()));
    EXPECT_FALSE(existsNoFollow((tmp / "missing").string()));
    EXPECT_FALSE(existsNoFollow(""));
}

TEST(FileSystem, ResolvedParentsFollowLinksAboveTheItemOnly) {
    TempDir tmp;
    tmp.writeFile("a/file.txt", "x");
    fs::create_symlink(tmp / "a", tmp / "link");
    // The temporary folder may itself be reached through a link, so the expected paths start from
    // its real path.
    const std::string real = realPath(tmp.str()).value_or("");
    ParentResolver resolver;
    // The last part of a path is kept as written and what lies above it is resolved. In the fourth
    // row "missing" need not exist, because the ".." after it cancels it before file.txt is looked
    // at.
    const std::pair<std::string, std::string> rows[] = {
        {tmp.str() + "/link", real + "/link"}, // removing a link is not removing its target
        {tmp.str() + "/link/file.txt", real + "/a/file.txt"},
        {tmp.str() + "/link/missing/item", real + "/a/missing/item"}, // resolved from the deepest folder there
        {tmp.str() + "//link/./missing/../file.txt/", real + "/a/file.txt"},
        {"/", "/"},
        {"", ""},
    };
    // One resolver serves all rows, so whatever it keeps from one path must not change the answer
    // for the next; the free function has to agree with it.
    for (const auto& [path, expected] : rows) {
        EXPECT_EQ(resolver.of(path), expected) << path;
        EXPECT_EQ(resolvedParentPath(path), expected) << path;
    }
}

TEST(FileSystem, PermissionErrorsAreAccessAndNotPermitted) {
    EXPECT_TRUE(isPermissionError(EACCES));
    EXPECT_TRUE(isPermissionError(EPERM));
    EXPECT_FALSE(isPermissionError(ENOENT));
    EXPECT_FALSE(isPermissionError(0));
    // The same errno value can arrive in the system or the generic category, and both have to be
    // recognised.
    EXPECT_TRUE(isPermissionError(std::error_code(EACCES, std::system_category())));
    EXPECT_TRUE(isPermissionError(std::error_code(EPERM, std::generic_category())));
    EXPECT_TRUE(isPermissionError(std::make_error_code(std::errc::permission_denied)));
    EXPECT_FALSE(isPermissionError(std::make_error_code(std::errc::no_such_file_or_directory)));
    EXPECT_FALSE(isPermissionError(std::error_code()));
}

TEST(FileSystem, AllocatedSizeCountsFilesOnceAndNeverFollowsLinks) {
    TempDir tmp;
    // Kept outside the tree and much larger than its files, so that following either link would
    // show up in the sum.
    auto big = tmp.writeFile("outside/big.bin", std::string(300000, 'b'));
    auto one = tmp.writeFile("tree/one.bin", std::string(10000, '1'));
    auto two = tmp.writeFile("tree/sub/deeper/two.bin", std::string(70000, '2'));
    tmp.makeDir("tree/empty");
    fs::create_hard_link(one, tmp / "tree/sub/one-again.bin");
    fs::create_symlink(big, tmp / "tree/link-to-big");
    fs::create_symlink(tmp / "outside", tmp / "tree/link-to-folder");

    // Starts as true so that reading false afterwards proves the call wrote the flag.
    bool unreadable = true;
    EXPECT_EQ(allocatedSize(one.string(), &unreadable), blocksOf(one));
    EXPECT_FALSE(unreadable);
    EXPECT_GT(blocksOf(one), 0);
    EXPECT_EQ(allocatedSize((tmp / "tree").string(), &unreadable), blocksOf(one) + blocksOf(two))
        << "a hard link counts once, links to a file or folder count nothing";
    EXPECT_FALSE(unreadable);
    EXPECT_EQ(allocatedSize((tmp / "tree/link-to-folder").string()), 0);
    EXPECT_EQ(allocatedSize((tmp / "tree/empty").string()), 0);

    std::vector<std::int64_t> visited;
    forEachFileBelow((tmp / "tree").string(), [&](const struct stat& info) { visited.push_back(info.st_size); });
    // Directory order is unspecified, so the sizes are sorted before comparing.
    std::sort(visited.begin(), visited.end());
    EXPECT_EQ(visited, (std::vector<std::int64_t>{10000, 10000, 70000})) << "each name of a hard link, no link";
    forEachFileBelow(one.string(), [](const struct stat&) { ADD_FAILURE() << "a file has nothing below it"; });

    unreadable = true;
    EXPECT_EQ(allocatedSize((tmp / "missing").string(), &unreadable), 0);
    EXPECT_FALSE(unreadable) << "a missing item is not an unreadable one";
}

TEST(FileSystem, AllocatedSizeWalksTreesDeeperThanItKeepsOpen) {
    TempDir tmp;
    fs::path folder = tmp.path();
    std::int64_t expected = 0;
    // Builds 300 nested folders with a file at levels 0, 50, 100, 150, 200 and 250, so a branch
    // lost at some depth makes the sum too small.
    for (int level = 0; level < 300; ++level) {
        folder /= "d";
        if (level % 50 == 0) {
            fs::create_directories(folder);
            // writeFile takes a path relative to the temporary folder, hence the conversion.
            auto file = tmp.writeFile(fs::relative(folder / "f", tmp.path()).string(), std::string(5000, 'x'));
            expected += blocksOf(file);
        }
    }
    // The last file sits at level 250; this adds the empty folders down to level 299.
    fs::create_directories(folder);
    // A sibling after the deep branch is only reached if every folder was reopened correctly.
    auto last = tmp.writeFile("z/last.bin", std::string(9000, 'z'));
    expected += blocksOf(last);

    std::size_t before = openDescriptors();
    bool unreadable = true;
    EXPECT_EQ(allocatedSize(tmp.str(), &unreadable), expected);
    EXPECT_FALSE(unreadable);
    // An equal count shows that the folders closed and reopened on the way leave no descriptor
    // behind.
    EXPECT_EQ(openDescriptors(), before);
}

TEST(FileSystem, AllocatedSizeReportsProgressAndStops) {
    TempDir tmp;
    for (int i = 0; i < 20; ++i) tmp.writeFile("f" + std::to_string(i) + "/data", std::string(4096, 'p'));
    std::int64_t total = allocatedSize(tmp.str());

    std::vector<std::int64_t> seen;
    EXPECT_EQ(allocatedSize(tmp.str(), nullptr, [&](std::int64_t bytes) { seen.push_back(bytes); }), total);
    ASSERT_FALSE(seen.empty());
    // The callback gets a running total, not the size of each file, so the values never fall and
    // the last equals the result.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), total);

    std::stop_source stop;
    int calls = 0;
    std::int64_t partial = allocatedSize(
        tmp.str(), nullptr,
        [&](std::int64_t) {
            // The stop is requested from inside the third report. No fourth may follow, and the
            // call then returns a sum short of the total.
            if (++calls == 3) stop.request_stop();
        },
        stop.get_token());
    EXPECT_LT(partial, total);
    EXPECT_EQ(calls, 3);
}

TEST(FileSystem, UnreadableFoldersAreSkippedAndReported) {
    TempDir tmp;
    auto readable = tmp.writeFile("tree/open/a.bin", std::string(8000, 'a'));
    tmp.writeFile("tree/locked/b.bin", std::string(8000, 'b'));
    // The child runs as another user and has to be able to enter the temporary folder; otherwise
    // nothing at all would be counted. The locked folder is then opened to its owner only, which
    // shuts the child out of that one branch.
    fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(tmp / "tree/locked", fs::perms::owner_all);
    std::int64_t expected = blocksOf(readable);

    std::string problem = daziru::test::runInChild([&]() -> std::string {
        if (auto error = daziru::test::becomeNobody(); !error.empty()) return error;
        // Starts as false here, since this time the call has to raise it.
        bool unreadable = false;
        std::int64_t bytes = allocatedSize((tmp / "tree").string(), &unreadable);
        if (bytes != expected) return "bytes " + std::to_string(bytes) + ", expected " + std::to_string(expected);
        if (!unreadable) return "the locked folder was not reported";
        return {};
    });
    EXPECT_EQ(problem, "");
}

TEST(FileSystem, RemoveTreeRemovesReadOnlyFoldersOfOursButNotLinkTargets) {
    TempDir tmp;
    auto target = tmp.writeFile("keep/target.txt", "keep");
    fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory(tmp / "work");
    // The child builds its tree inside this folder, so it must own it, and changing the owner has
    // to happen while the process still has the right to.
    ASSERT_EQ(::chown((tmp / "work").c_str(), 65534, 65534), 0);

    // As an ordinary user, like a module cache whose folders are read-only.
    std::string problem = daziru::test::runInChild([&]() -> std::string {
        if (auto error = daziru::test::becomeNobody(); !error.empty()) return error;
        fs::path root = tmp / "work/cache";
        fs::create_directories(root / "pkg/v1");
        std::ofstream(root / "pkg/v1/file.go") << "package x";
        fs::create_symlink(target, root / "pkg/link");
        // Write permission is taken away only after the contents exist. Deleting an entry needs
        // write permission on the folder holding it, so removeTree can succeed only by giving that
        // permission back on both folders first.
        fs::permissions(root / "pkg/v1", fs::perms::owner_read | fs::perms::owner_exec);
        fs::permissions(root / "pkg", fs::perms::owner_read | fs::perms::owner_exec);
        if (auto error = removeTree(root.string())) return "removeTree: " + error.message();
        if (fs::exists(fs::symlink_status(root))) return "the tree is still there";
        return {};
    });
    EXPECT_EQ(problem, "");
    EXPECT_TRUE(fs::exists(target));
    EXPECT_FALSE(removeTree((tmp / "missing").string())) << "a missing item is no error";
}

TEST(FileSystem, AtomicWritesReplaceWholeOrNotAtAll) {
    TempDir tmp;
    auto path = tmp / "deep/settings.json";
    // The result is an error code, so false means success here and in the writes below.
    EXPECT_FALSE(makeFolders((tmp / "deep").string()));
    EXPECT_FALSE(writeFileAtomically(path.string(), "first"));
    EXPECT_FALSE(writeFileAtomically(path.string(), "second"));
    EXPECT_EQ(daziru::test::readFile(path), "second");
    // Readable and writable by the owner alone, and still so after the second write replaced the
    // file.
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "deep"), fs::directory_iterator()), 1)
        << "no temporary file left";

    // Writing does not create missing folders; makeFolders has to run first.
    EXPECT_TRUE(writeFileAtomically((tmp / "missing/settings.json").string(), "x"));
    tmp.writeFile("file", "x");
    EXPECT_EQ(makeFolders((tmp / "file/below").string()), std::errc::not_a_directory);
}
