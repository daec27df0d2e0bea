#include "BundleFixtures.h"
#include "DaziruUninstall/AppCatalog.h"
#include "DaziruUninstall/FixtureProbe.h"
#include "tests/Support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

using namespace daziru::uninstall;
using daziru::platform::PropertyDictionary;
using daziru::platform::PropertyList;
using daziru::test::TempDir;
namespace fs = std::filesystem;

namespace {

// A probe with fixed answers and a sealed-volume answer of the test's choice.
class SealedProbe final : public SystemProbe {
public:
    // The test flips this between calls. The const answers read it afresh, so one probe serves
    // both states.
    bool sealed = false;
    uid_t currentUserID() const override { return 501; }
    std::optional<std::string> teamIdentifier(const std::string&) const override { return std::nullopt; }
    std::optional<Date> lastUsedDate(const std::string&) const override { return std::nullopt; }
    std::set<std::string> runningBundleIdentifiers() const override { return {}; }
    bool isOnSealedSystemVolume(const std::string&) const override { return sealed; }
    bool isLaunchJobLoaded(const std::string&, const LaunchDomain&) const override { return false; }
    std::vector<std::string> installedPackageIdentifiers() const override { return {}; }
    std::vector<std::string> packageFiles(const std::string&) const override { return {}; }
    std::optional<std::string> packageInstallRoot(const std::string&) const override { return std::nullopt; }
    bool applicationExists(const std::string&) const override { return false; }
};

// Cuts paths down to file names, since the temporary folder's own path differs from run to run.
std::vector<std::string> names(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const auto& path : paths) out.push_back(fs::path(path).filename().string());
    return out;
}

} // namespace

TEST(AppCatalog, DiscoversBundlesOneLevelDownOnceEach) {
    TempDir home;
    const SearchRoots roots = SearchRoots::fixture(home.str());
    const auto apps = home / "Applications";
    test::writeApp(apps / "Editor.app", "com.example.editor");
    test::writeApp(apps / "Suite/Writer.app", "com.example.writer");
    test::writeApp(apps / "Suite/Sheets.app", "com.example.sheets");
    // Two folders down is one too deep, so Lost.app isn't found. Secret.app is left out because
    // its folder is hidden, while a bundle that itself starts with a dot is still listed, and the
    // .APP ending counts in capitals too.
    test::writeApp(apps / "Suite/Deeper/Lost.app", "com.example.lost");
    test::writeApp(apps / ".Hidden/Secret.app", "com.example.secret");
    test::writeApp(apps / ".Dotted.app", "com.example.dotted");
    test::writeApp(apps / "Loud.APP", "com.example.loud");
    home.writeFile("Applications/readme.txt", "x");
    const auto system = home / ".daziru-fixture/system/System/Applications";
    fs::create_directories(system);
    fs::create_directory_symlink(apps / "Editor.app", system / "EditorLink.app");

    const AppCatalog catalog{roots, std::make_shared<FixtureProbe>(FixtureAppFacts{})};
    auto found = names(catalog.applicationBundleURLs());
    // The sort is by bytes, which puts the dot before the letters, and the expected list is
    // written in that order.
    std::sort(found.begin(), found.end());
    // The link in the second folder resolves to Editor.app, already found in the first.
    EXPECT_EQ(found, (std::vector<std::string>{".Dotted.app", "Editor.app", "Loud.APP", "Sheets.app", "Writer.app"}));

    // Now the link lies in the first folder and the real bundle in the second. The same catalog
    // object is asked again, so the list has to be made anew on each call. Real.app is then the
    // duplicate, and the link's own path is reported, not its target.
    fs::remove_all(apps / "Editor.app");
    test::writeApp(system / "Real.app", "com.example.real");
    fs::create_directory_symlink(system / "Real.app", apps / "First.app");
    const auto urls = catalog.applicationBundleURLs();
    EXPECT_EQ(std::count_if(urls.begin(), urls.end(), [](const std::string& u) { return u.ends_with("Real.app"); }), 0);
    EXPECT_EQ(std::count(urls.begin(), urls.end(), (apps / "First.app").string()), 1)
        << "listed under the URL seen first";
}

TEST(AppCatalog, DescribesBundlesFromTheirInfoAndTheProbe) {
    TempDir home;
    const auto apps = home / "Applications";
    test::writeBundle(apps / "Editor.app", PropertyDictionary{
                                               {"CFBundleIdentifier", "com.Example.Editor"},
                                               {"CFBundleDisplayName", "Editor Pro"},
                                               {"CFBundleName", "Editor"},
                                               {"CFBundleExecutable", ""},
                                               {"CFBundleShortVersionString", "2.1"},
                                               {"CFBundleVersion", "210"},
                                           });
    home.writeFile("Applications/Editor.app/Contents/_MASReceipt/receipt", "r");
    // Gives the size check further down a floor: the bundle can't come out smaller than these 8192
    // bytes.
    home.writeFile("Applications/Editor.app/Contents/MacOS/editor", std::string(8192, 'x'));
    // Empty strings instead of missing keys. Both empty names are passed over and the file name
    // "Fallback" is used, but the empty short version is kept as the version and "9" is not taken.
    test::writeBundle(apps / "Fallback.app", PropertyDictionary{{"CFBundleDisplayName", ""},
                                                                {"CFBundleName", ""},
                                                                {"CFBundleShortVersionString", ""},
                                                                {"CFBundleVersion", "9"}});
    // With the short version key missing altogether, CFBundleVersion is used, so the version
    // becomes "77".
    test::writeBundle(apps / "Versioned.app",
                      PropertyDictionary{{"CFBundleVersion", "77"}, {"CFBundleName", "Versioned"}});
    // Spells characters 4 to 9 of our own identifier in capitals. isSelf must still hold below, so
    // that a difference in case can't make the app removable by itself. Both substr calls need an
    // identifier of at least 10 characters.
    test::writeApp(apps / "Self.app", std::string(vuzavoVuzerazBundleIdentifier.substr(0, 4)) + "VUZAVO" +
                                          std::string(vuzavoVuzerazBundleIdentifier.substr(10)));
    home.makeDir("Applications/NoInfo.app/Contents");
    test::writeApp(home / ".daziru-fixture/system/System/Applications/Notes.app", "com.apple.Notes", "Notes");

    FixtureAppFacts facts;
    facts.apps["Editor.app"] = {"ABCDE12345", 2.0};
    // The case differs from the bundle's own "com.Example.Editor", and isRunning is still expected
    // to be true.
    facts.running = {"COM.EXAMPLE.EDITOR"};
    const AppCatalog catalog{SearchRoots::fixture(home.str()), std::make_shared<FixtureProbe>(facts)};

    const auto unsized = catalog.installedApps(false);
    ASSERT_EQ(unsized.size(), 5u) << "the bundle without Info.plist is left out";
    // Sizes are left empty unless asked for, which keeps "not measured" apart from a size of 0.
    for (const auto& app : unsized) EXPECT_EQ(app.sizeOnDisk, std::nullopt) << app.name;

    const auto sized = catalog.installedApps(true);
    std::vector<std::string> order;
    for (const auto& app : sized) order.push_back(app.name);
    // The result is sorted by display name, and the checks below pick apps by their place in this
    // order: 0 is Editor Pro, 4 is Versioned.
    EXPECT_EQ(order, (std::vector<std::string>{"Editor Pro", "Fallback", "Notes", "Self", "Versioned"}));

    const InstalledApp& editor = sized[0];
    EXPECT_EQ(editor.url, (apps / "Editor.app").string());
    EXPECT_EQ(editor.bundleName, "Editor");
    EXPECT_EQ(editor.bundleIdentifier, "com.Example.Editor");
    // An empty executable name is passed on as it stands, unlike an empty CFBundleName, which
    // becomes no value.
    EXPECT_EQ(editor.executableName, "");
    EXPECT_EQ(editor.version, "2.1");
    EXPECT_EQ(editor.teamIdentifier, "ABCDE12345");
    EXPECT_TRUE(editor.lastUsedDate.has_value());
    EXPECT_GE(editor.sizeOnDisk.value_or(0), 8192);
    // This follows from the _MASReceipt/receipt file written above.
    EXPECT_TRUE(editor.isAppStoreApp);
    EXPECT_TRUE(editor.isRunning);
    EXPECT_FALSE(editor.isSelf);
    EXPECT_FALSE(editor.isAppleSystemApp);
    EXPECT_TRUE(editor.isRemovable());

    const InstalledApp& fallback = sized[1];
    EXPECT_EQ(fallback.bundleName, std::nullopt);
    EXPECT_EQ(fallback.version, "");
    EXPECT_EQ(fallback.bundleIdentifier, std::nullopt);
    EXPECT_FALSE(fallback.isRunning);
    EXPECT_EQ(sized[4].version, "77");

    EXPECT_TRUE(sized[2].isAppleSystemApp) << "inside the fixture's system root";
    // The blocker says why removal is refused; Editor, which is neither running from a system root
    // nor our own app, is removable even while it is running.
    EXPECT_EQ(sized[2].removalBlocker(), RemovalBlocker::appleSystemApp);
    EXPECT_TRUE(sized[3].isSelf);
    EXPECT_EQ(sized[3].removalBlocker(), RemovalBlocker::isVuzavoVuzeraz);
}

TEST(AppCatalog, AppleIdentifiersOutsideSystemRootsAskTheSealedVolume) {
    TempDir home;
    const auto apple = test::writeApp(home / "Applications/Safari.app", "com.apple.Safari");
    const auto other = test::writeApp(home / "Applications/Other.app", "com.example.other");
    // A folder that holds neither bundle, so the first three checks rest on the identifier and the
    // probe alone.
    const std::vector<std::string> systemRoots = {(home / "System").string()};
    SealedProbe probe;
    EXPECT_FALSE(AppCatalog::makeApp(apple, probe, systemRoots, {}, false)->isAppleSystemApp);
    probe.sealed = true;
    EXPECT_TRUE(AppCatalog::makeApp(apple, probe, systemRoots, {}, false)->isAppleSystemApp);
    // Being on the sealed volume isn't enough without an Apple identifier.
    EXPECT_FALSE(AppCatalog::makeApp(other, probe, systemRoots, {}, false)->isAppleSystemApp);
    // Inside a system root the identifier doesn't matter: com.example.other counts as a system app
    // because of its place.
    EXPECT_TRUE(AppCatalog::makeApp(other, probe, {(home / "Applications").string()}, {}, false)->isAppleSystemApp);
}

TEST(AppCatalog, EmbeddedIdentifiersOfNestedBundlesAndPrivilegedTools) {
    TempDir temp;
    const auto bundle = test::writeApp(temp / "Editor.app", "com.example.editor");
    const auto contents = temp / "Editor.app/Contents";
    test::writeApp(contents / "PlugIns/Share.appex", "com.example.editor.share");
    test::writeApp(contents / "PlugIns/Apple.appex", "com.apple.share");
    test::writeApp(contents / "PlugIns/Self.appex", "com.example.editor"); // the primary identifier
    // Its folder is searched, but .framework isn't among the bundle kinds that count, so this
    // identifier must not appear.
    test::writeApp(contents / "PlugIns/Odd.framework", "com.example.framework");
    test::writeApp(contents / "Frameworks/Inner.app", "com.example.Inner");
    test::writeApp(contents / "Library/LoginItems/Launcher.app", "com.example.launcher");
    test::writeApp(contents / "Library/LoginItems/NoId.app", "");
    // Tools in LaunchServices have no Info.plist here, so the file name serves as the identifier.
    // com.apple.helper is left out as Apple's, and helper-tool because it doesn't have the dotted
    // form of an identifier.
    temp.writeFile("Editor.app/Contents/Library/LaunchServices/com.example.editor.helper", "tool");
    temp.writeFile("Editor.app/Contents/Library/LaunchServices/com.apple.helper", "tool");
    temp.writeFile("Editor.app/Contents/Library/LaunchServices/helper-tool", "tool");
    temp.writeFile("Editor.app/Contents/MacOS/editor", "binary");
    test::writeBundle(contents / "XPCServices/Flat.xpc", PropertyDictionary{{"CFBundleIdentifier", "com.example.flat"}},
                      true);

    // The list is sorted by bytes, so the capital in com.example.Inner puts it ahead of the
    // lowercase names.
    EXPECT_EQ(AppCatalog::embeddedBundleIdentifiers(bundle, "com.example.editor"),
              (std::vector<std::string>{"com.example.Inner", "com.example.editor.helper", "com.example.editor.share",
                                        "com.example.flat", "com.example.launcher"}));
    // Without a primary identifier to leave out, com.example.editor, which Self.appex also
    // carries, stays in the list.
    const auto withPrimary = AppCatalog::embeddedBundleIdentifiers(bundle, std::nullopt);
    EXPECT_NE(std::find(withPrimary.begin(), withPrimary.end(), "com.example.editor"), withPrimary.end());
}

TEST(AppCatalog, FileNameOrder) {
    // Digits compare as numbers, so 2 comes before 10 and 01 before 2. Letters compare without
    // case: by bytes, "Beta" would come before "alpha". A name that is the start of another comes
    // first.
    const std::pair<const char*, const char*> ascending[] = {
        {"App 2", "App 10"}, {"app", "Apple"}, {"alpha", "Beta"}, {"File 9", "file 10"}, {"a", "ab"}, {"x01", "x2"},
    };
    for (const auto& [a, b] : ascending) {
        EXPECT_LT(localizedStandardCompare(a, b), 0) << a << " < " << b;
        // The swapped pair must give the opposite sign, as a sort needs a consistent order.
        EXPECT_GT(localizedStandardCompare(b, a), 0) << b << " > " << a;
    }
    // Names that differ in case alone compare as equal, so a sort by this function doesn't settle
    // their order.
    EXPECT_EQ(localizedStandardCompare("Editor", "editor"), 0);
    // The literals are split after the escape because "d" is a hex digit and would otherwise be
    // read as part of it. The two bytes are UTF-8 for a capital and a small e with an acute
    // accent, so case is ignored beyond ASCII as well.
    EXPECT_EQ(localizedStandardCompare("\xC3\x89"
                                       "diteur",
                                       "\xC3\xA9"
                                       "diteur"),
              0);
}
