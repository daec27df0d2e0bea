/*
 * Builds small trees in temporary folders and checks which paths the search for an application's
 * remains reports, with what kind, confidence and reason. The tests go from the clean-up step on
 * hand-made items, through a whole search of the library folders, to installer packages and the
 * text rule for their payload paths. A MatchContext carries the application being removed together
 * with the installed ones, so that what belongs to another application can be told apart.
 * ScriptedProbe answers in place of the system about loaded jobs and packages, and describe turns
 * the results into lines that are compared in order.
 */
#include "BundleFixtures.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/LeftoverFinder.h"
#include "ScriptedProbe.h"
#include "tests/Support/TempDir.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

using namespace daziru::uninstall;
using daziru::platform::PropertyDictionary;
using daziru::test::TempDir;
namespace fs = std::filesystem;
using C = MatchConfidence;
using R = MatchReason;
using K = LeftoverKind;

namespace {

// Fields without a parameter keep their defaults; a test that needs one, such as bundleName, sets
// it on the returned value. An identifier of std::nullopt makes an application that packages
// cannot be matched to.
InstalledApp makeApp(std::string url, std::optional<std::string> identifier, std::string name,
                     std::optional<std::string> team = std::nullopt) {
    InstalledApp app;
    app.url = std::move(url);
    app.bundleIdentifier = std::move(identifier);
    app.name = std::move(name);
    app.teamIdentifier = std::move(team);
    return app;
}

// The default reason lets the clean-up test mark a single entry with another one, so the expected
// text shows which of several items for the same place survived.
Leftover item(std::string url, C confidence, K kind = K::cache, R reason = R::bundleIdentifier) {
    Leftover value;
    value.url = std::move(url);
    value.kind = kind;
    value.confidence = confidence;
    value.reason = reason;
    return value;
}

// "<path relative to the base> <kind> <confidence> <reason>" of each item, in order.
std::vector<std::string> describe(const std::vector<Leftover>& items, const fs::path& base) {
    std::vector<std::string> lines;
    for (const auto& value : items) {
        // Standardizing first makes "Lib/./b/" print as "Lib/b". lexically_relative compares text
        // without looking at the disk, so a symbolic link is printed under its own name and not
        // its target's.
        const fs::path path = FileSystemHelpers::standardized(value.url);
        lines.push_back(path.lexically_relative(base).string() + " " + std::string(rawValue(value.kind)) + " " +
                        std::to_string(rawValue(value.confidence)) + " " + std::string(rawValue(value.reason)));
    }
    return lines;
}

} // namespace

// Feeds thirteen items to finalize and expects six: one nested item, two repeats of "Lib/b", two
// link targets and two paths inside applications go.
TEST(LeftoverFinder, FinalizeDeduplicatesDropsNestedAndSorts) {
    TempDir temp;
    const auto lib = temp.makeDir("Lib");
    for (const auto* folder : {"a", "b", "c", "d", "ab"}) temp.makeDir(std::string("Lib/") + folder);
    // The two links give one place two names. Items for "Lib/link" and "Lib/c" must count as
    // duplicates, which comparing the path text alone would miss.
    fs::create_directory_symlink(lib / "c", lib / "link");
    fs::create_directory_symlink(lib / "d", lib / "dlink");
    // The application folders are not created: items inside them have to be recognised by their
    // paths.
    const auto app = makeApp((temp / "Apps/Editor.app").string(), "com.maker.editor", "Editor");
    const auto other = makeApp((temp / "Apps/Other.app").string(), "com.other.app", "Other");
    // Both applications are in the context, so a path inside the one being removed and a path
    // inside another installed one are both dropped.
    const MatchContext context(app, {app, other});
    const auto at = [&](const std::string& relative) { return (temp / relative).string(); };

    const std::vector<Leftover> collected = {
        item(at("Lib/a"), C::strong),
        item(at("Lib/a/f"), C::strong), // inside an equally confident folder
        item(at("Lib/a/g"), C::exact),  // inside a less confident one: stays
        item(at("Lib/b"), C::weak, K::logs),
        item(at("Lib/./b/"), C::exact, K::logs, R::appName), // same place, more confident: replaces
        item(at("Lib/b"), C::exact, K::logs),                // equally confident: the first stays
        item(at("Lib/link"), C::strong, K::preferences),
        item(at("Lib/c"), C::strong, K::preferences), // the link's target, equally confident
        item(at("Lib/d"), C::weak),
        item(at("Lib/dlink"), C::exact), // the link is more confident than its target
        item(at("Apps/Editor.app/Contents/x"), C::exact),
        item(at("Apps/Other.app/y"), C::exact),
        item(at("Lib/ab"), C::weak), // beside "a", not inside it
    };
    const auto result = LeftoverFinder::finalize(collected, context);
    // The order is falling confidence, then kind, then path: "Lib/b" follows "Lib/dlink" among the
    // exact items because logs comes after cache, and the weak "Lib/ab" is last.
    EXPECT_EQ(describe(result, temp.path()), (std::vector<std::string>{
                                                 "Lib/a/g cache 2 bundleIdentifier",
                                                 "Lib/dlink cache 2 bundleIdentifier",
                                                 "Lib/b logs 2 appName",
                                                 "Lib/a cache 1 bundleIdentifier",
                                                 "Lib/link preferences 1 bundleIdentifier",
                                                 "Lib/ab cache 0 bundleIdentifier",
                                             }));
}

// Runs a complete search over a home that mixes the editor's files with those of another
// application, and expects eleven items. The com.apple, Notes and readme files must not appear.
TEST(LeftoverFinder, SearchesTheLibraryLocations) {
    TempDir home;
    // The fixture roots put the machine's library under ".daziru-fixture/system" in the same
    // temporary folder, so user and machine locations can both be filled without touching the real
    // ones.
    const auto roots = SearchRoots::fixture(home.str());
    const std::string lib = "Library/";
    const std::string sys = ".daziru-fixture/system/Library/";
    const std::string payload(5000, 'x');
    // The names cover different ways to match: the identifier, the identifier as a prefix, the
    // team, the application's name and a vendor folder. "Maker" holds nothing but the editor's
    // folder and is reported as a whole.
    for (const auto& file :
         {lib + "Preferences/com.maker.editor.plist", lib + "Preferences/com.apple.editor.plist",
          lib + "Preferences/com.notes.app.plist", lib + "Caches/com.maker.editor/cache.db",
          lib + "Application Support/Editor/data", lib + "Application Support/Notes/data",
          lib + "Application Support/Maker/Editor/data", lib + "Group Containers/ABCDE12345.shared/x",
          lib + "Group Containers/group.com.maker.editor.sync/x", sys + "Logs/Scribe/x.log",
          lib + "Preferences/ByHost/com.maker.editor.0123456789AB.plist"}) {
        home.writeFile(file, payload);
    }
    const auto agent = home.writeFile(lib + "LaunchAgents/com.maker.editor.agent.plist");
    // The writer returns an error when it fails, so a false value here means that the property
    // list was written.
    EXPECT_FALSE(
        daziru::platform::writePropertyList(agent.string(), PropertyDictionary{{"Label", "com.maker.editor.agent"}}));
    // A job file that can't be parsed is still reported, and its label then comes from the file
    // name: "com.maker.editor.daemon.plist" gives "com.maker.editor.daemon". The readme beside it
    // has no .plist ending and is left out.
    home.writeFile(sys + "LaunchDaemons/com.maker.editor.daemon.plist", "not a property list");
    home.writeFile(sys + "LaunchDaemons/com.maker.editor.readme", "not a property list either");
    // Bundles are judged by the identifier inside them. "Plug" says nothing about the editor but
    // its identifier extends com.maker.editor, while "Notes Editor.service" contains the name and
    // belongs to com.notes.app.
    test::writeBundle(home / (lib + "Internet Plug-Ins/Plug.plugin"),
                      PropertyDictionary{{"CFBundleIdentifier", "com.maker.editor.viewer"}});
    test::writeBundle(home / (lib + "Services/Notes Editor.service"),
                      PropertyDictionary{{"CFBundleIdentifier", "com.notes.app.service"}});

    auto probe = std::make_shared<test::ScriptedProbe>();
    // The probe reports just the agent as loaded, which is why the agent's LaunchJob ends in true
    // below and the daemon's in false.
    probe->loadedJobs = {"gui/501/com.maker.editor.agent"};
    auto editor = makeApp((home / "Applications/Editor.app").string(), "com.maker.editor", "Editor", "ABCDE12345");
    // The second name is what finds "Logs/Scribe". It is not part of the identifier, so that match
    // stays at confidence 0, whereas "Editor" matches the identifier's last part and gets 1.
    editor.bundleName = "Scribe";
    const auto notes = makeApp((home / "Applications/Notes.app").string(), "com.notes.app", "Notes");
    const LeftoverFinder finder{roots, probe};

    const auto found = finder.leftovers(editor, {notes, editor}, {.computeSizes = true});
    EXPECT_EQ(
        describe(found, home.path()),
        (std::vector<std::string>{
            "Library/Preferences/ByHost/com.maker.editor.0123456789AB.plist byHostPreferences 2 bundleIdentifier",
            "Library/Caches/com.maker.editor cache 2 bundleIdentifier",
            "Library/Preferences/com.maker.editor.plist preferences 2 bundleIdentifier",
            "Library/Application Support/Editor applicationSupport 1 appNameInBundleIdentifier",
            "Library/Application Support/Maker applicationSupport 1 vendorFolder",
            "Library/Group Containers/ABCDE12345.shared groupContainer 1 teamIdentifier",
            "Library/Group Containers/group.com.maker.editor.sync groupContainer 1 bundleIdentifierPrefix",
            "Library/Internet Plug-Ins/Plug.plugin internetPlugIn 1 bundleIdentifierPrefix",
            "Library/LaunchAgents/com.maker.editor.agent.plist launchAgent 1 launchJobLabel",
            ".daziru-fixture/system/Library/LaunchDaemons/com.maker.editor.daemon.plist launchDaemon 1 launchJobLabel",
            ".daziru-fixture/system/Library/Logs/Scribe logs 0 appName",
        }));
    for (const auto& value : found) {
        EXPECT_GT(value.sizeOnDisk, 0) << value.url;
        EXPECT_FALSE(value.requiresAdmin) << value.url;
        // A launch job is present exactly for agents and daemons; other kinds must leave it unset.
        EXPECT_EQ(value.launchJob.has_value(), value.kind == K::launchAgent || value.kind == K::launchDaemon);
    }
    // Stops the test before the fixed indexes 8 and 9 are read from a list that is too short.
    ASSERT_EQ(found.size(), 11u);
    EXPECT_EQ(found[8].launchJob, (LaunchJob{"com.maker.editor.agent", LaunchDomain::gui(501), true}));
    EXPECT_EQ(found[9].launchJob, (LaunchJob{"com.maker.editor.daemon", LaunchDomain::system(), false}));
    EXPECT_EQ(found[9].domain, LibraryDomain::local);

    // Without sizes everything stays 0; a second copy of the application hides every leftover.
    for (const auto& value : finder.leftovers(editor, {editor}, {})) EXPECT_EQ(value.sizeOnDisk, 0);
    // The twin differs in its path alone. With the same identifier installed elsewhere the files
    // are still in use, so nothing may be offered, even when receipts are asked for.
    auto twin = editor;
    twin.url = (home / "Elsewhere/Editor.app").string();
    EXPECT_TRUE(finder.leftovers(editor, {editor, twin}, {true, true}).empty());
}

TEST(LeftoverFinder, PackageReceiptsAndPayloads) {
    TempDir temp;
    // The packages' install root is kept apart from the search roots, so payload files are reached
    // through the package lists and not by the library search.
    const auto root = temp.makeDir("root");
    const auto editor = makeApp((root / "Applications/Editor.app").string(), "com.maker.editor", "Editor");
    const auto other = makeApp((root / "Applications/Other.app").string(), "com.other.app", "Other");
    test::writeApp(editor.url, "com.maker.editor");
    for (const auto* file : {"Library/LaunchAgents/com.maker.editor.plist", "usr/local/bin/editor-cli",
                             "Applications/Other.app/Contents/PlugIns/x.plugin/y", "Library/Nested/deep.plist"}) {
        temp.writeFile(std::string("root/") + file);
    }
    fs::create_directories(root / "usr/local/bin");
    // This link leads into the editor's own bundle, and the expected list leaves it out although
    // the package names it and it exists.
    fs::create_symlink(root / "Applications/Editor.app/Contents/MacOS", root / "usr/local/bin/editor-link");

    auto probe = std::make_shared<test::ScriptedProbe>();
    // The last identifier contains path separators and would lead elsewhere if it became a
    // receipt's file name. Nothing is expected from it, although it lists the application.
    probe->packages = {"com.maker.editor",  "com.maker.tools",
                       "com.maker.suite",   "net.distrib.EditorInstaller",
                       "org.unrelated.pkg", "com.maker.editor/../../etc"};
    // Listing the application is not enough: org.unrelated.pkg does so and is dropped.
    // com.maker.tools doesn't list it, and com.maker.suite installs another application too. From
    // the first package, "gone" doesn't exist, "deep.plist" is in no accepted folder, and the
    // plug-in belongs to Other.app.
    probe->files = {
        {"com.maker.editor",
         {"Library/LaunchAgents/com.maker.editor.plist", "./usr/local/bin/editor-cli", "usr/local/bin/editor-link",
          "usr/local/bin/gone", "Library/Nested/deep.plist", "Applications/Other.app/Contents/PlugIns/x.plugin",
          "Applications/Editor.app"}},
        {"com.maker.tools", {"usr/local/bin/editor-cli"}},
        {"com.maker.suite", {"Applications/Editor.app", "Applications/Other.app"}},
        {"net.distrib.EditorInstaller", {"Applications/editor.app", "usr/local/bin/editor-cli"}},
        {"org.unrelated.pkg", {"Applications/Editor.app"}},
        {"com.maker.editor/../../etc", {"Applications/Editor.app"}},
    };
    for (const auto& package : probe->packages) probe->installRoots[package] = root.string();
    const auto roots = SearchRoots::fixture(temp.str());
    const MatchContext context(editor, {editor, other});

    // Calling this step directly shows its result before duplicates are merged: "editor-cli"
    // appears twice, once for each package that installed it.
    const auto items = LeftoverFinder::packageLeftovers(context, roots, *probe);
    EXPECT_EQ(describe(items, temp.path()),
              (std::vector<std::string>{
                  ".daziru-fixture/system/receipts/com.maker.editor.plist packageReceipt 2 packageReceipt",
                  "root/Library/LaunchAgents/com.maker.editor.plist packagePayload 1 packagePayload",
                  "root/usr/local/bin/editor-cli packagePayload 1 packagePayload",
                  ".daziru-fixture/system/receipts/net.distrib.EditorInstaller.plist packageReceipt 1 packageReceipt",
                  "root/usr/local/bin/editor-cli packagePayload 1 packagePayload",
              }));
    ASSERT_EQ(items.size(), 5u);
    // A receipt belongs to the system domain and needs administrator rights, while a payload file
    // is placed in the local domain.
    EXPECT_TRUE(items[0].requiresAdmin);
    EXPECT_EQ(items[0].domain, LibraryDomain::system);
    EXPECT_EQ(items[1].domain, LibraryDomain::local);
    EXPECT_EQ(items[4].packageIdentifier, "net.distrib.EditorInstaller");

    // No identifier, no packages.
    const MatchContext anonymous(makeApp(editor.url, std::nullopt, "Editor"), {});
    EXPECT_TRUE(LeftoverFinder::packageLeftovers(anonymous, roots, *probe).empty());

    // Through the search: receipts only when asked, and never measured.
    const LeftoverFinder finder{roots, probe};
    // Without the receipts option the same files give nothing, because the install root is not
    // among the searched folders.
    EXPECT_TRUE(finder.leftovers(editor, {editor}, {.computeSizes = true}).empty());
    const auto withReceipts = finder.leftovers(editor, {editor, other}, {true, true});
    const auto receipt = std::find_if(withReceipts.begin(), withReceipts.end(),
                                      [](const Leftover& value) { return value.kind == K::packageReceipt; });
    ASSERT_NE(receipt, withReceipts.end());
    EXPECT_EQ(receipt->sizeOnDisk, 0);
}

// The decision uses the path text alone. The item must lie directly in an accepted folder, folder
// names are case-sensitive, an extension such as ".FRAMEWORK" is not, a leading "./" is ignored,
// and any ".." rules the path out.
TEST(LeftoverFinder, PayloadCandidates) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Library/LaunchAgents/com.maker.editor.plist", true},
        {"Library/LaunchAgents/sub/x.plist", false},
        {"Library/LaunchAgents/", false},
        {"Applications/Editor.app", true},
        {"Applications/Editor.app/Contents/Info.plist", false},
        {"Applications/Editor.app/Contents/PlugIns/x.plugin", false},
        {"./usr/local/bin/editor-cli", true},
        {"Library/PrivilegedHelperTools/com.maker.helper", true},
        {"library/launchagents/x.plist", false},
        {"Library/Frameworks/Kit.FRAMEWORK", true},
        {"Library/Application Support/Editor/data", false},
        {"Library/LaunchAgents/../../../etc/evil.app", false},
        {"usr/local/bin/..", false},
        {"", false},
        {"./", false},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(LeftoverFinder::isPayloadCandidate(path), expected) << path;
}
