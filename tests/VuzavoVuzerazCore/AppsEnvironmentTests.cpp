/*
 * Checks which search roots, system probe and file operations the applications module gets, and
 * how the fixture's file operations behave. Without a fixture home the set is live; inside one,
 * every place lies below that home and facts come from its apps.json. Quitting, launchd and tool
 * runs are only logged there, while moves to the trash really happen, but inside the fixture home.
 * The home must exist before AppsEnvironment::make is called, since it decides the choice.
 */
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruUninstall/LiveSystemProbe.h"
#include "VuzavoVuzeraz/Applications/AppsEnvironment.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"
#include "tests/DaziruUninstall/BundleFixtures.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::test;
namespace fs = std::filesystem;
namespace uninstall = daziru::uninstall;

TEST(AppsEnvironment, WithoutAFixtureHomeEverythingIsLive) {
    LiveHome home;
    auto environment = AppsEnvironment::make();
    // The machine's Linux applications and the home's XDG places; no bundle folder or Library.
    ASSERT_TRUE(environment.roots.linuxPlaces);
    auto expected = uninstall::SearchRoots::forLinux(Sandbox::home(), "");
    // The locales are taken over from the result, which leaves them out of the comparison; all
    // other fields must match.
    expected.linuxPlaces->locales = environment.roots.linuxPlaces->locales;
    EXPECT_EQ(environment.roots, expected);
    EXPECT_TRUE(environment.roots.applicationDirectories.empty());
    EXPECT_EQ(environment.roots.linuxPlaces->dpkgDatabase, "/var/lib/dpkg");
    // The roots alone do not show which implementations were chosen, so the dynamic types of probe
    // and operations are checked as well.
    EXPECT_NE(dynamic_cast<const uninstall::LiveSystemProbe*>(environment.probe.get()), nullptr);
    EXPECT_NE(dynamic_cast<uninstall::SystemFileOperations*>(environment.operations.get()), nullptr);
}

TEST(AppsEnvironment, AFixtureHomeMarkedLinuxUsesTheLinuxPlacesInsideIt) {
    FixtureHome home;
    // This marker file switches the fixture to Linux places. It has to be written before the
    // environment is made.
    home.writeFile(".daziru-fixture/layout", "linux");
    auto environment = AppsEnvironment::make();
    ASSERT_TRUE(environment.roots.linuxPlaces);
    const auto& places = *environment.roots.linuxPlaces;
    EXPECT_EQ(places.home, home.str());
    // Absolute system paths are re-rooted: /var/lib/dpkg becomes the same path below the fixture's
    // system folder.
    EXPECT_EQ(places.dpkgDatabase, home.str() + "/.daziru-fixture/system/var/lib/dpkg");
    EXPECT_EQ(places.flatpakInstallations.back().path, home.str() + "/.daziru-fixture/system/var/lib/flatpak");
    EXPECT_TRUE(places.procRoot.empty()); // no process of the machine counts in a fixture
    EXPECT_TRUE(environment.roots.userLibrary.empty());
    // Tool runs are only logged there.
    daziru::platform::LogCapture log;
    // The exit code 0 is reported without running anything, so callers go on as after a successful
    // removal.
    const auto run = environment.operations->runTool({"/usr/bin/snap", "remove", "tuner"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"apps: /usr/bin/snap remove tuner (fixture, not executed)"});
}

TEST(AppsEnvironment, AFixtureHomeAnswersFromItsOwnFiles) {
    FixtureHome home;
    // The running identifier is written in mixed case to show below that it is folded to lower
    // case when read.
    home.writeFile(
        ".daziru-fixture/apps.json",
        R"({"apps": {"Editor.app": {"team": "TEAM1", "lastUsedDaysAgo": 3}}, "running": ["Com.Example.Editor"]})");
    auto environment = AppsEnvironment::make();

    const std::string system = home.str() + "/.daziru-fixture/system";
    // The order counts: the home's own Applications folder comes before the system one.
    EXPECT_EQ(environment.roots.applicationDirectories,
              (std::vector<std::string>{home.str() + "/Applications", system + "/System/Applications"}));
    EXPECT_EQ(environment.roots.userLibrary, home.str() + "/Library");
    EXPECT_EQ(environment.roots.localLibrary, system + "/Library");
    EXPECT_EQ(environment.roots.systemRoots, std::vector<std::string>{system + "/System"});
    // A fixture has no per-user Darwin folders, so nothing outside the home is searched through
    // them.
    EXPECT_TRUE(environment.roots.darwinUserDirectories.empty());
    EXPECT_EQ(environment.roots.packageReceiptsDirectory, system + "/receipts");

    auto* probe = dynamic_cast<const uninstall::FixtureProbe*>(environment.probe.get());
    ASSERT_NE(probe, nullptr);
    // The facts are keyed by the bundle's file name, while the probe is asked with its full path.
    EXPECT_EQ(probe->teamIdentifier(home.str() + "/Applications/Editor.app"), "TEAM1");
    EXPECT_EQ(probe->runningBundleIdentifiers(), std::set<std::string>{"com.example.editor"});
    ASSERT_NE(dynamic_cast<FixtureFileOperations*>(environment.operations.get()), nullptr);
    // Probe and operations both start from the same facts, so they agree on what is running.
    EXPECT_TRUE(environment.operations->isApplicationRunning("com.example.editor"));
}

TEST(AppsEnvironment, AnUnusableFactsFileGivesEmptyFacts) {
    FixtureHome home;
    // The day count is a string instead of a number. One wrong type drops the whole file, so even
    // the well-formed running list is not used.
    home.writeFile(".daziru-fixture/apps.json",
                   R"({"apps": {"Editor.app": {"lastUsedDaysAgo": "3"}}, "running": ["a.b.c"]})");
    auto environment = AppsEnvironment::make();
    auto* probe = dynamic_cast<const uninstall::FixtureProbe*>(environment.probe.get());
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->facts(), uninstall::FixtureAppFacts{});
    EXPECT_FALSE(environment.operations->isApplicationRunning("a.b.c"));
}

TEST(FixtureFileOperations, QuittingIsLoggedAndOnlyShrinksItsOwnRunningSet) {
    FixtureHome home;
    uninstall::FixtureAppFacts facts;
    facts.running = {"Com.Example.Editor", "org.example.viewer"};
    // Operations and probe each start from these facts but share no state afterwards. Quitting an
    // application in one therefore does not change the other.
    FixtureFileOperations operations(facts);
    uninstall::FixtureProbe probe(facts);
    daziru::platform::LogCapture log;

    EXPECT_TRUE(operations.isApplicationRunning("com.example.editor"));
    // Case is ignored in the question as well as in the facts.
    EXPECT_TRUE(operations.isApplicationRunning("COM.EXAMPLE.EDITOR"));
    // The five seconds are only a limit handed over; with nothing really running, the outcome is
    // terminated.
    EXPECT_EQ(operations.terminateApplication("Com.Example.Editor", std::chrono::seconds(5)),
              uninstall::TerminationOutcome::terminated);
    EXPECT_FALSE(operations.isApplicationRunning("com.example.editor"));
    EXPECT_TRUE(operations.isApplicationRunning("org.example.viewer"));
    EXPECT_TRUE(probe.runningBundleIdentifiers().count("com.example.editor")); // the probe keeps what it read

    // Not running: still logged and reported as quit.
    EXPECT_EQ(operations.terminateApplication("net.example.absent", std::chrono::seconds(5)),
              uninstall::TerminationOutcome::terminated);

    // The launch domain becomes the first part of the logged target: gui/501 for this agent,
    // system for the daemon.
    uninstall::LaunchJob agent{"com.example.editor.agent", uninstall::LaunchDomain::gui(501), true};
    uninstall::LaunchJob daemon{"com.example.editor.helper", uninstall::LaunchDomain::system(), true};
    EXPECT_TRUE(operations.bootOut(agent));
    EXPECT_TRUE(operations.bootOut(daemon));
    // The quit lines keep the identifier as the caller wrote it, although the running set compares
    // it without case.
    EXPECT_EQ(
        log.linesStartingWith("apps: "),
        (std::vector<std::string>{"apps: quit (fixture, not executed) Com.Example.Editor",
                                  "apps: quit (fixture, not executed) net.example.absent",
                                  "apps: launchctl bootout (fixture, not executed) gui/501/com.example.editor.agent",
                                  "apps: launchctl bootout (fixture, not executed) system/com.example.editor.helper"}));
}

TEST(FixtureFileOperations, ItemsGoToTheFixtureTrashUnderFreeNames) {
    FixtureHome home;
    FixtureFileOperations operations({});
    // Two folders with the same last name, so that their places in the trash collide.
    home.writeFile("Library/Caches/com.example.editor/a.db", "1");
    home.writeFile("Library/Logs/com.example.editor/b.log", "2");
    // The link's target does not exist. The link itself is still an item that can be removed, so
    // itemExists must not follow it.
    fs::create_symlink(home / "nowhere", home / "Library/dangling");

    EXPECT_TRUE(operations.itemExists(home.str() + "/Library/dangling"));
    EXPECT_FALSE(operations.itemExists(home.str() + "/Library/absent"));

    // Pins the path first, since moveToTrash takes a pinned item rather than a string. The path
    // has to exist at this point, because value() is read without a check.
    auto pin = [](const std::string& path) {
        auto item = daziru::platform::pinPath(path);
        return std::move(item.value());
    };
    // The trailing slash must not give an empty name: the folder still arrives as
    // com.example.editor.
    auto first = operations.moveToTrash(pin(home.str() + "/Library/Caches/com.example.editor/"));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first.value(), home.str() + "/.Trash/com.example.editor");
    EXPECT_TRUE(fs::is_regular_file(home / ".Trash/com.example.editor/a.db"));
    EXPECT_FALSE(fs::exists(home / "Library/Caches/com.example.editor"));

    auto second = operations.moveToTrash(pin(home.str() + "/Library/Logs/com.example.editor"));
    ASSERT_TRUE(second.has_value());
    // The first folder already holds the plain name, so the second gets " 2" instead of replacing
    // it or merging with it.
    EXPECT_EQ(second.value(), home.str() + "/.Trash/com.example.editor 2");

    // A failed move comes back as the system's error.
    home.writeFile("Library/absent", "x");
    auto absent = pin(home.str() + "/Library/absent");
    // The pin was made while the file existed, so the error has to come from the move itself.
    fs::remove(home / "Library/absent"); // gone between the check and the move
    auto missing = operations.moveToTrash(absent);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, std::errc::no_such_file_or_directory);
}
