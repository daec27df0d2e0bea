/*
 * Checks what ClutterEnvironment::make() puts together for the current home: usage dates, excluded
 * paths, file operations and the list of apps. With a fixture home the dates come from a JSON file
 * inside it and deleted items go to its own .Trash; with a live home the system operations and the
 * usual application folders are used. The home object must therefore be built before make().
 * Excluded paths and the Photos library are worked out anew on each call, so a test can change
 * folders and ask the same environment again.
 */
#include "DaziruPlatform/PinnedFolder.h"
#include "VuzavoVuzeraz/Clutter/ClutterEnvironment.h"
#include "VuzavoVuzeraz/Clutter/HomeAppsProvider.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::test;
namespace fs = std::filesystem;
using std::chrono::system_clock;

namespace {

// Days between the date and now, as a fraction.
double daysBefore(system_clock::time_point date) {
    // Positive for the past, negative for the future: 12 hours ago is 43200 / 86400 = 0.5, and a
    // date two days ahead gives -2.
    return std::chrono::duration<double>(system_clock::now() - date).count() / 86400.0;
}

} // namespace

TEST(ClutterEnvironment, FixtureUsageDatesComeFromTheFixtureFile) {
    FixtureHome home;
    // Keys are paths relative to the home, and days may be fractions or negative. The extra member
    // "other" must not spoil the rest.
    home.writeFile(
        ".daziru-fixture/clutter.json",
        R"({"lastUsedDaysAgo": {"Movies/old.mov": 400, "Movies/half.mov": 0.5, "later.txt": -2}, "other": 1})");
    auto environment = ClutterEnvironment::make();
    EXPECT_EQ(environment.home, home.str());
    const auto& usage = *environment.usage;

    auto old = usage.lastUsedDate(home.str() + "/Movies/old.mov");
    ASSERT_TRUE(old);
    // The tolerance of 0.01 days, about 14 minutes, covers the time that passes between working
    // out the date and reading the clock here.
    EXPECT_NEAR(daysBefore(*old), 400, 0.01);
    auto half = usage.lastUsedDate(home.str() + "/Movies/half.mov/"); // a trailing "/" is the same key
    ASSERT_TRUE(half);
    EXPECT_NEAR(daysBefore(*half), 0.5, 0.01);
    auto later = usage.lastUsedDate(home.str() + "/later.txt");
    ASSERT_TRUE(later);
    EXPECT_NEAR(daysBefore(*later), -2, 0.01);

    EXPECT_FALSE(usage.lastUsedDate(home.str() + "/Movies/new.mov"));
    // The home itself leaves no relative key to look up, and the path below lies outside it.
    EXPECT_FALSE(usage.lastUsedDate(home.str()));
    EXPECT_FALSE(usage.lastUsedDate("/elsewhere/Movies/old.mov"));
    EXPECT_FALSE(usage.lastUsedDate(home.str() + "x/Movies/old.mov")); // a sibling sharing the prefix

    // A base written with its trailing "/" still forms relative keys without a leading "/".
    FixtureUsageProvider slashed(clutterPathKey(home.str() + "/"), {{"a.txt", 1}});
    EXPECT_TRUE(slashed.lastUsedDate(home.str() + "/a.txt"));
}

TEST(ClutterEnvironment, ABrokenFixtureFileGivesNoDates) {
    daziru::test::TempDir folder;
    // Each text is wrong in another way, and all must end in an empty map. In the second case one
    // string voids the whole table: the valid entry "a" is dropped too, not kept as a partial
    // result.
    const std::pair<const char*, const char*> cases[] = {
        {"no key", R"({"lastUsed": {"a": 1}})"},
        {"a string member", R"({"lastUsedDaysAgo": {"a": 1, "b": "2"}})"},
        {"not an object", R"({"lastUsedDaysAgo": [1, 2]})"},
        {"not JSON", "{lastUsedDaysAgo"},
        {"a list", "[]"},
    };
    for (const auto& [name, text] : cases) {
        auto file = folder.writeFile("clutter.json", text);
        EXPECT_TRUE(FixtureUsageProvider::read(file.string()).empty()) << name;
    }
    EXPECT_TRUE(FixtureUsageProvider::read(folder.str() + "/missing.json").empty());
    auto good = folder.writeFile("good.json", R"({"lastUsedDaysAgo": {"a": 1, "b/c": 2.5}})");
    // The counterpart to the cases above: a well-formed file does give its entries, so the empty
    // maps come from the bad content and not from a reader that never returns anything.
    EXPECT_EQ(FixtureUsageProvider::read(good.string()), (std::map<std::string, double>{{"a", 1}, {"b/c", 2.5}}));
}

TEST(ClutterEnvironment, ExcludedPathsAndThePhotosLibrary) {
    FixtureHome home;
    home.makeDir(".Trash");
    home.writeFile(".daziru-fixture/clutter.json", "{}");
    // The capitals in the extension are deliberate input: the library must be found whatever the
    // case of its ending, while the plain picture beside it must not be taken for one.
    home.makeDir("Pictures/Trip.PhotosLibrary");
    home.writeFile("Pictures/holiday.jpg");
    home.makeDir("Movies");
    auto environment = ClutterEnvironment::make();
    const std::string base = home.str();
    // Vectors compare in order, so the sequence counts as well as the paths.
    EXPECT_EQ(environment.excludedPaths(),
              (std::vector<std::string>{base + "/.Trash", base + "/.daziru-fixture", base + "/Library",
                                        base + "/Pictures/Trip.PhotosLibrary"}));
    EXPECT_EQ(environment.photosLibrary(), base + "/Pictures/Trip.PhotosLibrary");

    home.makeDir("Pictures/b.photoslibrary");
    home.makeDir("Pictures/A.photoslibrary");
    fs::remove(home / "Pictures/Trip.PhotosLibrary");
    // "b" was made before "A", so the pick follows the names and not the order of creation.
    EXPECT_EQ(environment.photosLibrary(), base + "/Pictures/A.photoslibrary");

    fs::remove_all(home / "Pictures");
    // Without any library a default path still comes back, but excludedPaths() below leaves it out
    // because nothing is there.
    EXPECT_EQ(environment.photosLibrary(), base + "/Pictures/Photos Library.photoslibrary");
    EXPECT_EQ(environment.excludedPaths(),
              (std::vector<std::string>{base + "/.Trash", base + "/.daziru-fixture", base + "/Library"}));
}

TEST(ClutterEnvironment, FixtureOperationsUseTheFixtureTrash) {
    FixtureHome home;
    auto environment = ClutterEnvironment::make();
    auto& operations = *environment.operations;

    // moveToTrash() takes a pinned item, not a path, so the item must exist when it is pinned. The
    // second notes.txt is a new file and gets a pin of its own.
    auto pin = [](const std::string& path) {
        auto item = daziru::platform::pinPath(path);
        return std::move(item.value());
    };
    auto first = home.writeFile("Documents/notes.txt", "one");
    EXPECT_TRUE(operations.itemExists(first.string()));
    auto moved = operations.moveToTrash(pin(first.string()));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved.value(), std::optional<std::string>(home.str() + "/.Trash/notes.txt"));
    EXPECT_FALSE(operations.itemExists(first.string()));

    home.writeFile("Documents/notes.txt", "two");
    moved = operations.moveToTrash(pin(first.string()));
    ASSERT_TRUE(moved);
    // The Trash already holds notes.txt, so the newcomer gets a number after the whole name,
    // extension included. Its content "two" proves which file landed there.
    EXPECT_EQ(moved.value(), std::optional<std::string>(home.str() + "/.Trash/notes.txt 2"));
    EXPECT_EQ(daziru::test::readFile(home / ".Trash/notes.txt 2"), "two");

    // A dangling link exists as itself.
    fs::create_symlink(home / "gone", home / "link");
    EXPECT_TRUE(operations.itemExists((home / "link").string()));

    // A missing item fails with the Trash's error, and nothing else moves.
    auto missing = pin(home.writeFile("Documents/missing.txt", "x").string());
    fs::remove(home / "Documents/missing.txt"); // gone between the check and the move
    // The pin was taken while the file existed, so this failure comes from the move itself and
    // carries ENOENT as its code.
    auto failed = operations.moveToTrash(missing);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().domain, "trash");
    EXPECT_EQ(failed.error().code, ENOENT);
}

TEST(ClutterEnvironment, LiveModeUsesTheRealHomeAndItsTrash) {
    LiveHome home;
    auto environment = ClutterEnvironment::make();
    EXPECT_EQ(environment.home, home.str());
    // The cast gives null for any other type, so this checks which implementation live mode chose.
    // get() only borrows it; the environment stays the owner.
    EXPECT_TRUE(dynamic_cast<daziru::clutter::SystemClutterFileOperations*>(environment.operations.get()));
    // The bundles in the usual folders, and what the home's entries and units run.
    auto apps = dynamic_cast<const HomeAppsProvider*>(environment.apps.get());
    ASSERT_TRUE(apps);
    EXPECT_EQ(apps->bundles().folders, daziru::clutter::ApplicationFolderScanner::defaultFolders());
    EXPECT_EQ(apps->places().home, home.str());
}
