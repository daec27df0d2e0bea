/*
 * Drives the sandbox that confines writes to a fixture home named by DAZIRU_HOME, together with
 * the launch variables, the fixture Trash and the Linux layout that go with it. The resolved home
 * is kept between calls, so tests that set the variable themselves do it first and then reset the
 * sandbox. Fixture homes, live homes and environment overrides are scoped objects, and their
 * lifetime decides which mode the tested code sees. Cases that end the process run as death tests,
 * and the one that needs its own mounts runs in a child.
 */
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruPlatform/Trash.h"
#include "DaziruPlatform/WriteFence.h"
#include "DaziruPlatform/XdgFolders.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"
#include "VuzavoVuzeraz/Shell/TrashBin.h"
#include "VuzavoVuzeraz/Testing/TestAccess.h"
#include "tests/Support/ChildProcess.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <sched.h>
#include <sys/mount.h>

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace vuzavo;
using vuzavo::test::FixtureHome;
using vuzavo::test::LiveHome;
namespace fs = std::filesystem;

TEST(Sandbox, ResolvesTheFixtureHomeCanonicallyAndLogsItOnce) {
    daziru::test::TempDir dir;
    dir.makeDir("real/home");
    fs::create_directory_symlink(dir / "real", dir / "link");
    daziru::platform::LogCapture log;
    // The value goes through a link, a ".." and a trailing slash, and none of the three may
    // survive in the resolved path.
    daziru::platform::EnvironmentOverride env({{"DAZIRU_HOME", (dir / "link/home/../home/").string()}});
    SandboxTestAccess::reset();
    EXPECT_EQ(Sandbox::fixtureHome(), (dir / "real/home").string());
    EXPECT_EQ(Sandbox::home(), (dir / "real/home").string());
    EXPECT_EQ(Sandbox::homePath("Library/Caches"), (dir / "real/home/Library/Caches").string());
    // Three lookups came before this, yet one line is expected: the later ones must reuse the
    // first result.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"sandbox: fixture home " + (dir / "real/home").string()});
    // The kept home names a temporary folder that is about to go, so it is dropped before another
    // test can see it.
    SandboxTestAccess::reset();
}

TEST(Sandbox, EmptyOrAbsentVariableMeansLiveMode) {
    // A null value leaves the variable out of the map, while "" sets it to nothing; both must give
    // the same result.
    for (const char* value : std::initializer_list<const char*>{"", nullptr}) {
        std::map<std::string, std::string> variables{{"HOME", "/tmp/some-home/"}};
        if (value) variables.emplace("DAZIRU_HOME", value);
        daziru::platform::EnvironmentOverride env(variables);
        SandboxTestAccess::reset();
        EXPECT_FALSE(Sandbox::fixtureHome());
        // The trailing slash of HOME is cut off, so that appended paths do not get a double one.
        EXPECT_EQ(Sandbox::home(), "/tmp/some-home");
        Sandbox::guardWrite("/etc/passwd"); // no fixture home: the guards do nothing
        Sandbox::guardCreate("/etc/new");
    }
    SandboxTestAccess::reset();
}

// The working folder is changed just long enough to resolve the value and is put back before the
// check, so a failing expectation cannot leave later tests in a folder that gets deleted.
TEST(Sandbox, RelativeFixtureHomeCountsFromTheWorkingFolder) {
    daziru::test::TempDir dir;
    dir.makeDir("work/homes/one");
    const fs::path before = fs::current_path();
    fs::current_path(dir / "work");
    daziru::platform::EnvironmentOverride env({{"DAZIRU_HOME", std::string("homes/one")}});
    SandboxTestAccess::reset();
    const auto home = Sandbox::fixtureHome();
    fs::current_path(before);
    EXPECT_EQ(home, fs::canonical(dir / "work/homes/one").string());
    SandboxTestAccess::reset();
}

TEST(SandboxDeathTest, RefusedFixtureHomeExitsWithStatus2AndNamesBothPaths) {
    daziru::test::TempDir dir;
    auto file = dir.writeFile("file.txt", "x");
    const std::string real = fs::canonical(dir.path()).string();
    struct Case {
        // The message quotes this text exactly as given, trailing slash and ".." included, while
        // the resolved path has both removed.
        std::string raw;
        std::string resolved;
    };
    // A relative value names the path it came to from the working folder (the temporary one).
    const Case cases[] = {{file.string(), real + "/file.txt"},
                          {"/", "/"},
                          {(dir / "missing/").string(), (dir / "missing").string()},
                          {"nowhere/../still-nowhere", real + "/still-nowhere"}};
    for (const Case& c : cases) {
        // The statement runs in a child process, so its folder change, its environment and its
        // exit do not reach the other cases.
        EXPECT_EXIT(
            {
                fs::current_path(real);
                daziru::platform::EnvironmentOverride env({{"DAZIRU_HOME", c.raw}});
                SandboxTestAccess::reset();
                Sandbox::home();
            },
            testing::ExitedWithCode(2),
            testing::HasSubstr("DAZIRU_HOME does not point to an existing folder: " + c.raw + " (resolved to " +
                               c.resolved + ")"))
            << c.raw;
    }
}

TEST(SandboxDeathTest, GuardsAllowOnlyPathsInsideTheFixtureHome) {
    daziru::test::TempDir outside;
    outside.writeFile("secret.txt", "x");
    FixtureHome home;
    home.writeFile("notes.txt", "x");
    home.makeDir("sub");
    fs::create_symlink(outside / "secret.txt", home / "leak");     // link inside, pointing out
    fs::create_directory_symlink(outside.path(), home / "outdir"); // folder link leading out
    fs::create_symlink(outside / "nowhere", home / "dangling");    // dangling link leading out
    const std::string h = home.str();

    struct Case {
        const char* guard;
        std::string path;
        bool allowed;
    };
    // The three guards differ in how they treat the last part of a path. Write resolves the parent
    // folder and leaves the item itself unfollowed, so "/leak" passes; rewrite follows it, so the
    // same path fails. Create accepts folders that do not exist yet, as in "/a/b/c", where write
    // refuses "/missing/notes.txt".
    const Case cases[] = {
        {"write", h + "/notes.txt", true},
        {"write", h + "/sub/", true},
        {"write", h + "/leak", true}, // the link itself is what moves
        {"write", h, false},          // the fixture home itself
        {"write", h + "/.", false},
        {"write", h + "/sub/..", false},
        {"write", "", false},
        {"write", h + "/outdir/secret.txt", false}, // parent leads out
        {"write", h + "/missing/notes.txt", false}, // parent does not exist
        {"rewrite", h + "/notes.txt", true},
        {"rewrite", h + "/leak", false}, // writing through the link leaves the home
        {"create", h + "/a/b/c", true},
        {"create", h + "/notes.txt", true},
        {"create", outside.str() + "/new.txt", false},
        {"create", h + "/outdir/new.txt", false},
        {"create", h + "/dangling", false}, // creating through a dangling link
        {"create", h + "/..", false},
    };
    for (const auto& c : cases) {
        auto run = [&] {
            std::string_view guard = c.guard;
            if (guard == "write")
                Sandbox::guardWrite(c.path);
            else if (guard == "rewrite")
                Sandbox::guardRewrite(c.path);
            else
                Sandbox::guardCreate(c.path);
        };
        if (c.allowed) {
            // An allowed case runs in the test process itself, so a wrong refusal here ends the
            // whole run instead of failing one expectation.
            run();
        } else {
            EXPECT_DEATH(run(), "refused outside the fixture home") << c.guard << " " << c.path;
        }
    }
}

TEST(Sandbox, MovesIntoTheFixtureTrashUnderAFreeName) {
    FixtureHome home;
    home.writeFile(".Trash/notes.txt", "old");
    home.writeFile(".Trash/notes.txt 2", "old");
    // A check that follows links would report this name as free, because the target does not
    // exist.
    fs::create_symlink(home / "nowhere", home / ".Trash/report.pdf"); // dangling link blocks the name
    auto notes = home.writeFile("a/notes.txt", "new");
    auto report = home.writeFile("b/report.pdf", "pdf");
    home.writeFile("folder/inner/file", "inside");

    // The number goes after the whole name, extension included, and counts up from 2: "notes.txt"
    // and "notes.txt 2" are taken, which leaves "notes.txt 3".
    EXPECT_EQ(Sandbox::moveToFixtureTrash(notes.string()), home.str() + "/.Trash/notes.txt 3");
    EXPECT_EQ(Sandbox::moveToFixtureTrash(report.string()), home.str() + "/.Trash/report.pdf 2");
    EXPECT_EQ(Sandbox::moveToFixtureTrash((home / "folder").string()), home.str() + "/.Trash/folder");
    EXPECT_EQ(daziru::test::readFile(home / ".Trash/notes.txt 3"), "new");
    EXPECT_EQ(daziru::test::readFile(home / ".Trash/folder/inner/file"), "inside");
    EXPECT_FALSE(fs::exists(notes));

    // A missing source comes back as an exception that the caller can handle, unlike a refusal by
    // the guards, which ends the process.
    EXPECT_THROW(Sandbox::moveToFixtureTrash((home / "a/missing.txt").string()), fs::filesystem_error);
}

TEST(LaunchHooks, EveryDaziruVariableIsReadOnceForTheModules) {
    daziru::platform::EnvironmentOverride env(
        std::map<std::string, std::string>{{"DAZIRU_CLUTTER_SLOW", "1500"},
                                           {"DAZIRU_PERFORMANCE_SELECT", " a, b ,,c "},
                                           {"DAZIRU_AUTOQUIT", "2"},
                                           {"HOME", "/home/u"}});
    const LaunchHooks hooks = LaunchHooks::read();
    EXPECT_EQ(hooks.variables.size(), 3u); // only DAZIRU_ ones
    EXPECT_EQ(hooks.value("DAZIRU_CLUTTER_SLOW"), "1500");
    EXPECT_EQ(hooks.list("DAZIRU_PERFORMANCE_SELECT"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(hooks.autoQuit, 2.0);
    // A variable that is not set gives no value, but its list is simply empty, so a list cannot
    // tell an unset variable from a blank one.
    EXPECT_FALSE(hooks.value("DAZIRU_PROTECTION_TAB"));
    EXPECT_TRUE(hooks.list("DAZIRU_CLUTTER_SELECT").empty());
    env.set("DAZIRU_CLUTTER_SLOW", "0"); // read at launch: a later change is not seen
    EXPECT_EQ(hooks.value("DAZIRU_CLUTTER_SLOW"), "1500");
}

TEST(LaunchHooks, ListSplitsAtCommasAndTrims) {
    struct Case {
        const char* value;
        std::vector<std::string> expected;
    };
    // Empty pieces are dropped before trimming, not after. In " a, b ,,c " nothing stands between
    // the two commas, so that piece vanishes; in "a, ,b" the middle piece is one space, so it is
    // kept and then trimmed to "".
    const Case cases[] = {
        {" a, b ,,c ", {"a", "b", "c"}},
        {"a, ,b", {"a", "", "b"}},
        {",", {}},
        {"", {}},
        {"x\n", {"x\n"}}, // line breaks are not trimmed
    };
    for (const auto& c : cases) {
        // The variables are a snapshot, so every case needs its own override followed by a new
        // read.
        daziru::platform::EnvironmentOverride env(std::map<std::string, std::string>{{"DAZIRU_SELECT", c.value}});
        EXPECT_EQ(LaunchHooks::read().list("DAZIRU_SELECT"), c.expected) << c.value;
    }
    daziru::platform::EnvironmentOverride env(std::map<std::string, std::string>{});
    EXPECT_TRUE(LaunchHooks::read().list("DAZIRU_SELECT").empty());
}

TEST(Sandbox, TestHooksThatChangeDataNeedTheFixtureHome) {
    {
        // The inner block ends the live home and its log capture before the fixture home takes
        // over.
        LiveHome live;
        daziru::platform::LogCapture log;
        EXPECT_FALSE(Sandbox::allowsTestHook("DAZIRU_AUTOCLEAN"));
        EXPECT_EQ(log.lines(),
                  std::vector<std::string>{"test: DAZIRU_AUTOCLEAN ignored, it only works together with DAZIRU_HOME"});
    }
    FixtureHome home;
    daziru::platform::LogCapture log;
    EXPECT_TRUE(Sandbox::allowsTestHook("DAZIRU_AUTOCLEAN"));
}

TEST(Sandbox, TheFixtureTrashMovesOutOfTheCheckedFolderOnly) {
    daziru::test::TempDir outside;
    outside.writeFile("victim/keep.txt", "outside");
    FixtureHome home;
    home.writeFile("Library/Caches/victim/keep.txt", "inside");
    fs::create_directory_symlink(outside.path(), home / "outdir");

    // A folder that leads out is refused as a failure with a log line, not an abort.
    daziru::platform::LogCapture capture;
    // The guards abort on such a path, but the Trash move has to throw, so the refusal is caught
    // and its error code checked.
    try {
        Sandbox::moveToFixtureTrash((home / "outdir/victim").string());
        ADD_FAILURE() << "moved out of the fixture home";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::operation_not_permitted);
    }
    EXPECT_EQ(capture.linesStartingWith("sandbox: write refused outside the fixture home").size(), 1u);
    EXPECT_TRUE(fs::exists(outside / "victim/keep.txt"));

    // Library/Caches exchanged for a link to the outside folder between the check and the move.
    daziru::platform::setRemovalHookForTesting([&](const daziru::platform::PinnedItem&) {
        // Renaming keeps the checked folder alive under another name, while the old path now leads
        // to an outside folder that also holds a "victim". A move that looked the path up again
        // would take that one; the text "inside" below shows which was moved.
        fs::rename(home / "Library/Caches", home / "Library/Caches.real");
        fs::create_directory_symlink(outside.path(), home / "Library/Caches");
    });
    auto moved = Sandbox::moveToFixtureTrash((home / "Library/Caches/victim").string());
    // The hook refers to local variables and stays installed until it is replaced, so it is
    // cleared before they go out of scope.
    daziru::platform::setRemovalHookForTesting({});
    EXPECT_EQ(moved, home.str() + "/.Trash/victim");
    EXPECT_EQ(daziru::test::readFile(home / ".Trash/victim/keep.txt"), "inside");
    EXPECT_EQ(daziru::test::readFile(outside / "victim/keep.txt"), "outside");
}

TEST(Sandbox, AFailedCopyIntoAFullFixtureTrashLeavesNothingAndSaysWhy) {
    FixtureHome home;
    // 3 << 20 is 3,145,728 bytes, three times what the 1 MiB Trash mounted below can hold.
    home.writeFile("Documents/big.bin", std::string(3 << 20, 'x'));
    std::string problem = daziru::test::runInChild([&]() -> std::string {
        fs::create_directories(home / ".Trash");
        // The order matters: the child first gets its own mount namespace, then makes its mounts
        // private so that the tmpfs does not spread to the parent, and mounts last. The separate
        // file system also rules out a plain rename, which forces a copy. Without the rights for
        // this the test is skipped.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", (home / ".Trash").c_str(), "tmpfs", 0, "size=1m") != 0) {
            return "skip";
        }
        try {
            Sandbox::moveToFixtureTrash((home / "Documents/big.bin").string());
            return "moved into a full Trash";
        } catch (const fs::filesystem_error& error) {
            if (error.code() != std::errc::no_space_on_device) return std::string("wrong error: ") + error.what();
        }
        // After the failure both ends are checked: the Trash must be empty again and the source
        // must still have its full size.
        if (!fs::is_empty(home / ".Trash")) return "a partial copy was left";
        if (fs::file_size(home / "Documents/big.bin") != (3u << 20)) return "the item was touched";
        return {};
    });
    // The child reports through its returned text, so the skip has to be declared here, in the
    // parent; an empty text means success.
    if (problem == "skip") GTEST_SKIP() << "no mounts here";
    EXPECT_EQ(problem, "");
}

TEST(Sandbox, TheLayoutMarkerChoosesTheLinuxPlaces) {
    struct Case {
        // No value means that the marker file is not written at all, which differs from an empty
        // file.
        std::optional<std::string> marker;
        bool linux;
    };
    // The marker is compared as a whole word, without regard to case or surrounding white space: "
    // Linux\n" counts, "linuxx" does not.
    for (const auto& [marker, linux] : std::vector<Case>{
             {std::nullopt, false}, {"", false}, {"macos", false}, {"linux", true}, {" Linux\n", true}, {"linuxx", false}}) {
        FixtureHome home;
        if (marker) home.writeFile(".daziru-fixture/layout", *marker);
        EXPECT_EQ(Sandbox::isLinuxLayout(), linux) << marker.value_or("(none)");
        EXPECT_EQ(Sandbox::usesLivePlaces(), linux);
    }
    // In a fixture home the two answers agree; a live home is where they part, since it uses the
    // live places without being a Linux layout.
    LiveHome live;
    EXPECT_FALSE(Sandbox::isLinuxLayout());
    EXPECT_TRUE(Sandbox::usesLivePlaces());
}

TEST(Sandbox, TheLinuxLayoutStandsInForTheHomeAndKeepsEveryWriteInsideIt) {
    daziru::test::TempDir outside;
    auto stranger = outside.writeFile("stranger.txt", "keep");
    {
        // All four variables point outside, so any lookup that still trusts the environment shows
        // up as a wrong path below.
        FixtureHome home({{"HOME", outside.str()}, {"XDG_CONFIG_HOME", outside.str() + "/config"},
                          {"XDG_DATA_HOME", outside.str() + "/data"}, {"XDG_CACHE_HOME", outside.str() + "/cache"}});
        home.writeFile(".daziru-fixture/layout", "linux");
        ASSERT_TRUE(Sandbox::isLinuxLayout());
        EXPECT_EQ(daziru::platform::userHomeFolder(), home.str());
        EXPECT_EQ(daziru::platform::xdgConfigHome(), home.str() + "/.config");
        EXPECT_EQ(daziru::platform::xdgDataHome(), home.str() + "/.local/share");
        EXPECT_EQ(daziru::platform::xdgCacheHome(), home.str() + "/.cache");
        EXPECT_EQ(daziru::platform::homeTrashPath(), home.str() + "/.local/share/Trash");

        // The fixture Trash is the freedesktop one of the home, info file included.
        auto notes = home.writeFile("Downloads/notes.txt", "new");
        EXPECT_EQ(Sandbox::moveToFixtureTrash(notes.string()), home.str() + "/.local/share/Trash/files/notes.txt");
        EXPECT_TRUE(fs::exists(home / ".local/share/Trash/info/notes.txt.trashinfo"));
        EXPECT_FALSE(fs::exists(home / ".Trash"));
        EXPECT_EQ(TrashBin::folder(), home.str() + "/.local/share/Trash/files");

        // The live layers' own removals are fenced at the home as well.
        daziru::platform::LogCapture log;
        // These calls return their error instead of throwing, so the result is tested before the
        // error kind is read.
        auto moved = daziru::platform::moveToTrash(stranger.string());
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().kind, daziru::platform::TrashErrorKind::permission);
        // Pinning an outside item is allowed because it changes nothing; the refusal comes when
        // the pinned item is to be removed.
        auto pinned = daziru::platform::pinPath(stranger.string());
        ASSERT_TRUE(pinned);
        auto removed = daziru::platform::removePermanently(*pinned);
        ASSERT_FALSE(removed);
        EXPECT_EQ(removed.error().kind, daziru::platform::RemovalErrorKind::refused);
        EXPECT_THAT(log.lines(), ::testing::Contains("sandbox: write refused outside the fixture home: " +
                                                     stranger.string()));
        EXPECT_TRUE(fs::exists(stranger));
    }
    // Leaving the fixture home gives the process its own home back.
    LiveHome live;
    EXPECT_EQ(daziru::platform::userHomeFolder(), live.str());
    EXPECT_EQ(daziru::platform::xdgDataHome(), live.str() + "/.local/share");
    // A fence that outlived the fixture home would go on refusing writes in live mode.
    EXPECT_FALSE(daziru::platform::writeFence());
}
