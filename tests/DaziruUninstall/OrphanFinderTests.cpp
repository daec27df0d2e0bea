/*
 * Checks which files left behind by removed applications are reported, how they are grouped by
 * bundle identifier and in what order. The guard that protects installed, running and system
 * identifiers is tried on its own first; then the finder runs over a temporary home laid out file
 * by file. A scripted probe answers for running applications, known applications and loaded launch
 * jobs, so it must be filled before the finder asks. The last case compares the order with sizes
 * measured and without.
 */
#include "DaziruPlatform/PropertyList.h"
#include "DaziruUninstall/OrphanFinder.h"
#include "ScriptedProbe.h"
#include "tests/Support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace daziru::uninstall;
using daziru::platform::PropertyDictionary;
using daziru::test::TempDir;
namespace fs = std::filesystem;

namespace {

InstalledApp identifiedApp(std::string identifier, std::optional<std::string> team = std::nullopt,
                           std::vector<std::string> embedded = {}) {
    InstalledApp app;
    app.url = "/Applications/" + identifier + ".app";
    app.name = identifier;
    // The identifier is moved only after the path and the name have been built from it; a
    // moved-from string has no value to rely on.
    app.bundleIdentifier = std::move(identifier);
    app.teamIdentifier = std::move(team);
    app.embeddedBundleIdentifiers = std::move(embedded);
    return app;
}

// "<identifier>: <item paths relative to the home>" per group, in order.
std::vector<std::string> describe(const std::vector<OrphanGroup>& groups, const fs::path& home) {
    std::vector<std::string> lines;
    for (const auto& group : groups) {
        std::string line = group.bundleIdentifier + ":";
        for (const auto& item : group.items) line += " " + fs::path(item.url).lexically_relative(home).string();
        lines.push_back(line);
    }
    return lines;
}

} // namespace

TEST(OrphanFinder, GuardRules) {
    // The guard gets the installed applications and, apart from them, the running identifiers.
    // COM.DISK.Image protects com.disk.image, so case does not matter.
    const OrphanFinder::Guard guard({identifiedApp("com.maker.editor", "TEAM000001", {"com.maker.editor.agent"}),
                                     identifiedApp("org.solo.tool.helper")},
                                    {"COM.DISK.Image"});
    // Identifiers are compared by whole pieces, not as raw text: com.maker covers
    // com.maker.oldtool but not com.makers.editor. The three com.other.thing rows differ only in
    // the team, so the first is protected by the team alone.
    const std::vector<std::tuple<std::string, std::optional<std::string>, bool>> cases = {
        {"com.apple.finder", std::nullopt, true},
        {"io.sentry.client", std::nullopt, true},
        {"com.github.sparkle-project.sparkle", std::nullopt, true},
        {"com.maker.editor.helper", std::nullopt, true}, // beneath an installed identifier
        {"com.maker.oldtool", std::nullopt, true},       // the vendor still has an application
        {"org.solo.tool", std::nullopt, true},           // an installed identifier lies beneath it
        {"com.disk.image", std::nullopt, true},          // running, not catalogued
        {"com.other.thing", "TEAM000001", true},         // a group container of an installed team
        {"com.other.thing", "TEAM000002", false},
        {"com.other.thing", std::nullopt, false},
        {"org.solo.other", std::nullopt, true}, // vendor prefix of org.solo.tool.helper
        {"com.makers.editor", std::nullopt, false},
    };
    for (const auto& [identifier, team, expected] : cases) {
        EXPECT_EQ(guard.protects(identifier, team), expected) << identifier << " " << team.value_or("-");
    }
    EXPECT_EQ(OrphanFinder::protectedPrefixes.size(), 26u);
}

TEST(OrphanFinder, FindsAndGroupsOrphans) {
    TempDir home;
    const std::string lib = "Library/";
    const std::string sys = ".daziru-fixture/system/Library/";
    // com.gone.app lies in three places, one of them a ByHost file with a host identifier in its
    // name, and must come out as one group. Of the others only com.lost.group is expected back,
    // its team and group prefix cut off; the maker files, the running, known and system
    // identifiers, the plain folder and the container of the installed team drop out.
    for (const auto& file :
         {lib + "Preferences/com.gone.app.plist", lib + "Caches/com.gone.app/x",
          lib + "Preferences/com.maker.editor.helper.plist", lib + "Preferences/com.maker.oldtool.plist",
          lib + "Preferences/com.google.firebase.sdk.plist", lib + "Preferences/com.apple.finder.plist",
          lib + "Preferences/com.disk.image.plist", lib + "Preferences/com.known.app.plist",
          lib + "Application Support/Plain Folder/x", lib + "Group Containers/TEAM000001.com.any.thing/x",
          lib + "Group Containers/ZZZZZ99999.group.com.lost.group/x",
          lib + "Internet Plug-Ins/com.stray.plugin.bundle/x", sys + "Receipts/com.old.receipt.bom",
          lib + "Preferences/ByHost/com.gone.app.0123456789AB.plist"}) {
        home.writeFile(file, "data");
    }
    const auto program = home.writeFile("bin/still-here");
    const auto plist = [&](const std::string& relative, PropertyDictionary dictionary) {
        const auto path = home.writeFile(relative);
        EXPECT_FALSE(daziru::platform::writePropertyList(path.string(), dictionary).has_value());
    };
    // The agents differ in what still holds them. /nowhere/agent does not exist, so the first is
    // an orphan; the second points to a program that is there, and the third names none but is
    // loaded in the probe.
    plist(lib + "LaunchAgents/com.gone.agent.plist", {{"Label", "com.gone.agent.job"}, {"Program", "/nowhere/agent"}});
    plist(lib + "LaunchAgents/com.gone.present.plist", {{"Program", program.string()}});
    plist(lib + "LaunchAgents/com.gone.loaded.plist", {{"Label", "com.gone.loaded"}});
    // A launch item that cannot be parsed is still reported, with its label taken from the file
    // name; the text file beside it is not.
    home.writeFile(sys + "LaunchDaemons/com.gone.daemon.plist", "unreadable");
    home.writeFile(sys + "LaunchDaemons/com.gone.notes.txt", "not a property list");

    auto probe = std::make_shared<test::ScriptedProbe>();
    probe->running = {"com.disk.image"};
    probe->knownApplications = {"com.known.app"};
    // A job is keyed by its domain's target and its label, so 501 has to match the fixture's user.
    probe->loadedJobs = {"gui/501/com.gone.loaded"};
    const OrphanFinder finder{SearchRoots::fixture(home.str()), probe};
    const std::vector<InstalledApp> installed = {identifiedApp("com.maker.editor", "TEAM000001")};

    // Sizes are not measured here: every total is 0, and the groups come out by identifier. Within
    // com.gone.app the items follow their paths.
    const auto groups = finder.orphans(installed, false);
    EXPECT_EQ(
        describe(groups, home.path()),
        (std::vector<std::string>{
            "com.gone.agent: Library/LaunchAgents/com.gone.agent.plist",
            "com.gone.app: Library/Caches/com.gone.app Library/Preferences/ByHost/com.gone.app.0123456789AB.plist "
            "Library/Preferences/com.gone.app.plist",
            "com.gone.daemon: .daziru-fixture/system/Library/LaunchDaemons/com.gone.daemon.plist",
            "com.lost.group: Library/Group Containers/ZZZZZ99999.group.com.lost.group",
        }));
    // Three items share this identifier, yet the probe is asked once.
    EXPECT_EQ(probe->lookups["com.gone.app"], 1);
    EXPECT_EQ(probe->lookups.count("com.maker.oldtool"), 0u); // the guard answers before the system is asked
    ASSERT_EQ(groups.size(), 4u);
    for (const auto& group : groups) {
        EXPECT_EQ(group.totalSize(), 0);
        for (const auto& item : group.items) {
            EXPECT_EQ(item.confidence, MatchConfidence::exact);
            EXPECT_EQ(item.reason, MatchReason::orphanedBundleIdentifier);
        }
    }
    // The job's label comes from the property list, while the group is named after the file:
    // com.gone.agent.job against com.gone.agent.
    EXPECT_EQ(groups[0].items[0].launchJob, (LaunchJob{"com.gone.agent.job", LaunchDomain::gui(501), false}));
    EXPECT_EQ(groups[1].items[0].launchJob, std::nullopt);
    EXPECT_EQ(groups[1].items[0].kind, LeftoverKind::cache);
    EXPECT_EQ(groups[2].items[0].launchJob, (LaunchJob{"com.gone.daemon", LaunchDomain::system(), false}));
    EXPECT_EQ(groups[2].items[0].domain, LibraryDomain::local);
}

TEST(OrphanFinder, LargestGroupsFirstThenByIdentifier) {
    TempDir home;
    home.writeFile("Library/Caches/com.small.app/x", std::string(10'000, 's'));
    home.writeFile("Library/Caches/com.zed.app/x", std::string(30'000, 'z'));
    home.writeFile("Library/Caches/com.big.app/x", std::string(30'000, 'b'));
    const OrphanFinder finder{SearchRoots::fixture(home.str()), std::make_shared<test::ScriptedProbe>()};

    const auto sized = finder.orphans({}, true);
    ASSERT_EQ(sized.size(), 3u);
    EXPECT_EQ(describe(sized, home.path()), (std::vector<std::string>{"com.big.app: Library/Caches/com.big.app",
                                                                      "com.zed.app: Library/Caches/com.zed.app",
                                                                      "com.small.app: Library/Caches/com.small.app"}));
    // Equal contents of 30000 bytes tie, so the identifier decides and com.big.app precedes
    // com.zed.app.
    EXPECT_EQ(sized[0].totalSize(), sized[1].totalSize());
    EXPECT_GT(sized[1].totalSize(), sized[2].totalSize());
    // Unmeasured, all three total 0 and only the identifier is left, which puts com.small.app
    // before com.zed.app.
    const auto unsized = finder.orphans({}, false);
    ASSERT_EQ(unsized.size(), 3u);
    EXPECT_EQ(unsized[0].bundleIdentifier, "com.big.app");
    EXPECT_EQ(unsized[1].bundleIdentifier, "com.small.app");
    EXPECT_EQ(unsized[2].bundleIdentifier, "com.zed.app");
}
