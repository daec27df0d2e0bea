/*
 * Exercises the uninstaller's path, size and permission helpers against real files, links and
 * modes laid out in temporary folders. Bundles are made through the shared fixtures, so reading an
 * Info.plist is checked against what the platform's own writer produced. The permission checks run
 * in a child process, because they give up the user's rights and the test process has to keep its
 * own. The closing test works on path strings alone and touches no disk.
 */
#include "BundleFixtures.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/TempDir.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

using namespace daziru::uninstall;
using daziru::platform::PropertyDictionary;
using daziru::platform::PropertyList;
using daziru::test::TempDir;
namespace fs = std::filesystem;

namespace {

// A directory listing has no fixed order, so the last components are sorted before they are
// compared. The dot sorts ahead of letters, which puts ".hidden" before "Editor.app".
std::vector<std::string> sortedNames(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    for (const auto& path : paths) names.push_back(fs::path(path).filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(FileSystemHelpers, ChildrenKeepHiddenEntriesButNotDsStore) {
    TempDir temp;
    temp.writeFile("Apps/.DS_Store", "x");
    temp.writeFile("Apps/.hidden", "x");
    test::writeApp(temp / "Apps/Editor.app", "com.example.editor");
    const auto children = FileSystemHelpers::children((temp / "Apps").string());
    EXPECT_EQ(sortedNames(children), (std::vector<std::string>{".hidden", "Editor.app"}));
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the path begins with the folder.
    EXPECT_EQ(children.front().rfind((temp / "Apps/").string(), 0), 0u) << "full paths";
    // A plain file and a missing path both give an empty list instead of an error.
    EXPECT_TRUE(FileSystemHelpers::children((temp / "Apps/.hidden").string()).empty());
    EXPECT_TRUE(FileSystemHelpers::children((temp / "missing").string()).empty());
}

TEST(FileSystemHelpers, BundleInfoFallsBackToTheFlatInfoPlist) {
    TempDir temp;
    const auto flat =
        test::writeBundle(temp / "Flat.bundle", PropertyDictionary{{"CFBundleIdentifier", "com.example.flat"}}, true);
    ASSERT_TRUE(FileSystemHelpers::bundleInfo(flat));
    EXPECT_EQ(PropertyList(*FileSystemHelpers::bundleInfo(flat)).stringAt("CFBundleIdentifier"), "com.example.flat");

    // This plist is readable, but its root is an array, and only a dictionary counts as bundle
    // info.
    const auto arrayRoot = test::writeBundle(temp / "Array.bundle", PropertyList::Array{"x"});
    EXPECT_FALSE(FileSystemHelpers::bundleInfo(arrayRoot));
    // The flat plist goes into the same bundle, beside the array under Contents. The fallback
    // therefore applies when the first plist is unusable, not only when it is absent.
    test::writeBundle(temp / "Array.bundle", PropertyDictionary{{"CFBundleIdentifier", "com.example.top"}}, true);
    EXPECT_EQ(PropertyList(*FileSystemHelpers::bundleInfo(arrayRoot)).stringAt("CFBundleIdentifier"),
              "com.example.top");

    // A plist cut off in the middle of a key gives no info, the same answer as a bundle that does
    // not exist.
    temp.writeFile("Broken.app/Contents/Info.plist", "<plist><dict><key>");
    EXPECT_FALSE(FileSystemHelpers::bundleInfo((temp / "Broken.app").string()));
    EXPECT_FALSE(FileSystemHelpers::bundleInfo((temp / "Missing.app").string()));
}

TEST(FileSystemHelpers, AllocatedSizeCountsRealFilesOnly) {
    TempDir temp;
    const std::string big(256 * 1024, 'x');
    temp.writeFile("Big/data", big);
    temp.makeDir("Empty");
    temp.writeFile("Mixed/small", "abc");
    // One link sits inside a measured folder and the other is measured itself, so following either
    // would add the 256 KiB of Big/data to a result.
    fs::create_symlink(temp / "Big/data", temp / "Mixed/link-to-big");
    fs::create_symlink(temp / "Big", temp / "LinkToBig");

    const auto bigSize = FileSystemHelpers::allocatedSize((temp / "Big").string());
    // Only a lower bound can be checked, since the space a file takes depends on the block size of
    // the file system.
    EXPECT_GE(bigSize, static_cast<std::int64_t>(big.size()));
    EXPECT_EQ(FileSystemHelpers::allocatedSize((temp / "LinkToBig").string()), 0);
    EXPECT_EQ(FileSystemHelpers::allocatedSize((temp / "Empty").string()), 0);
    // Mixed holds "small" and the link, yet weighs exactly what "small" does alone.
    EXPECT_EQ(FileSystemHelpers::allocatedSize((temp / "Mixed").string()),
              FileSystemHelpers::allocatedSize((temp / "Mixed/small").string()));
    EXPECT_EQ(FileSystemHelpers::allocatedSize((temp / "missing").string()), 0);
}

// What a move to the Trash takes away for good: a file with a name outside the item keeps its
// bytes where that name is, so it counts nothing; one whose every name goes counts once.
TEST(FileSystemHelpers, OwnedSizeLeavesOutFilesWithANameOutside) {
    TempDir temp;
    const std::string block(40000, 'b');
    temp.writeFile("tool/bin/tool", block);
    temp.writeFile("tool/lib/data", block);
    temp.writeFile("Documents/notes", block);
    fs::create_hard_link(temp / "Documents/notes", temp / "tool/lib/notes"); // the user's, linked in
    fs::create_hard_link(temp / "tool/lib/data", temp / "tool/bin/data");    // both names inside
    // The unit is measured, not assumed, because the file system may round 40000 bytes up. The
    // three blocks have equal contents, so the expected sizes below are multiples of it.
    const std::int64_t one = FileSystemHelpers::allocatedSize((temp / "tool/bin/tool").string());
    ASSERT_GE(one, 40000);
    const struct {
        const char* item;
        std::int64_t owned;
    } cases[] = {
        {"tool", 2 * one},        // its program and its data once; the user's notes stay
        {"tool/bin/tool", one},   // a plain file
        {"tool/lib/notes", 0},    // a second name of the user's file
        {"tool/lib", 0},          // its data has a name outside, in bin
        {"missing", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(FileSystemHelpers::ownedSize((temp / c.item).string()), c.owned) << c.item;
    // Four names lie below tool, but bin/data and lib/data are one file and count once. With
    // bin/tool and the user's notes that makes three, one more than the owned size.
    EXPECT_EQ(FileSystemHelpers::allocatedSize((temp / "tool").string()), 3 * one); // what it occupies
}

TEST(FileSystemHelpers, IsInsideComparesResolvedWholeComponents) {
    TempDir temp;
    temp.makeDir("Library/Caches/com.example");
    temp.makeDir("Library/Cache");
    temp.makeDir("Applications/App.app");
    fs::create_symlink(temp / "Library", temp / "LinkedLibrary");
    const auto p = [&](const char* relative) { return (temp / relative).string(); };

    // A folder counts as inside itself, with or without a trailing slash.
    EXPECT_TRUE(FileSystemHelpers::isInside(p("Library/Caches"), p("Library/Caches")));
    EXPECT_TRUE(FileSystemHelpers::isInside(p("Library/Caches/"), p("Library/Caches")));
    // As plain text "Library/Caches" starts with "Library/Cache", so a bare prefix test would
    // wrongly accept this pair and the next.
    EXPECT_FALSE(FileSystemHelpers::isInside(p("Library/Caches"), p("Library/Cache")));
    EXPECT_FALSE(FileSystemHelpers::isInside(p("Applications/App.app"), p("Applications/Ap")));
    // Links are resolved on both sides: first in the path asked about, then in the folder it is
    // compared with.
    EXPECT_TRUE(FileSystemHelpers::isInside(p("LinkedLibrary/Caches/com.example"), p("Library")));
    EXPECT_TRUE(FileSystemHelpers::isInside(p("Library/Caches"), p("LinkedLibrary/")));
    // Neither "x" nor "missing" exists. The path still reduces to Library/Caches/missing/deeper,
    // and the linked folder to Library/Caches, so the first lies inside the second.
    EXPECT_TRUE(FileSystemHelpers::isInside(p("Library/x/../Caches/missing/deeper"), p("LinkedLibrary/Caches")));
    // The root already ends in the separator, so it must match without a second one.
    EXPECT_TRUE(FileSystemHelpers::isInside("/anything", "/"));
}

TEST(FileSystemHelpers, ResolvingSymlinksFollowsLinksToMissingTargets) {
    TempDir temp;
    fs::create_symlink("/System/Applications/Notes.app", temp / "Notes.app");
    // A relative target is taken from the folder that holds the link, so Relative/missing becomes
    // Real/missing beside it.
    fs::create_symlink("Real", temp / "Relative");
    temp.makeDir("Real");
    EXPECT_EQ(FileSystemHelpers::resolvingSymlinks((temp / "Notes.app/Contents").string()),
              "/System/Applications/Notes.app/Contents");
    EXPECT_EQ(FileSystemHelpers::resolvingSymlinks((temp / "Relative/missing").string()),
              (temp / "Real/missing").string());
    EXPECT_EQ(FileSystemHelpers::resolvingSymlinks((temp / "Real/").string()), (temp / "Real").string());
}

TEST(FileSystemHelpers, RequiresAdminFollowsWritePermissionOfTheUser) {
    TempDir temp;
    // The child runs as another user and must be able to read and enter the temporary folder to
    // reach the items below.
    fs::permissions(temp.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    temp.writeFile("RootOwned/item", "x");
    ::chmod((temp / "RootOwned").c_str(), 0755);
    temp.writeFile("Open/item", "x");
    temp.makeDir("Open/Locked");
    ::chmod((temp / "Open").c_str(), 0777);
    ::chmod((temp / "Open/item").c_str(), 0666);
    ::chmod((temp / "Open/Locked").c_str(), 0555);
    // The child reports by its returned text: the first check that fails names itself, and an
    // empty string means that all passed.
    const std::string failure = daziru::test::runInChild([&]() -> std::string {
        if (auto error = daziru::test::becomeNobody(); !error.empty()) return error;
        if (!FileSystemHelpers::requiresAdmin((temp / "RootOwned/item").string())) return "item in a foreign folder";
        if (FileSystemHelpers::requiresAdmin((temp / "Open/item").string())) return "writable item";
        // Open can be written by anyone, but Locked itself cannot, and that alone is enough to
        // need admin rights.
        if (!FileSystemHelpers::requiresAdmin((temp / "Open/Locked").string())) return "read-only folder";
        if (FileSystemHelpers::requiresAdmin((temp / "Open/missing").string())) return "missing item";
        return {};
    });
    EXPECT_EQ(failure, "");
}

TEST(FileSystemHelpers, PathComponents) {
    // The trailing slash is dropped first, otherwise the last component would be empty.
    EXPECT_EQ(FileSystemHelpers::lastPathComponent("/Applications/Editor.app/"), "Editor.app");
    EXPECT_EQ(FileSystemHelpers::appending("/", "Library"), "/Library");
}
