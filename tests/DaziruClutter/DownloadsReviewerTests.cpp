#include "DaziruClutter/DownloadsReviewer.h"
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/EventStream.h"
#include "DaziruPlatform/PropertyList.h"
#include "tests/DaziruClutter/ZipWriter.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using namespace daziru::clutter;
using daziru::platform::PropertyList;
using daziru::test::TempDir;
using daziru::test::zipArchive;
using Date = DownloadItem::Date;
using Case = InstallerStatus::Case;
namespace fs = std::filesystem;

namespace {

// A key is left out when its argument is absent, which differs from an empty string. With both
// absent the result is still a well-formed property list whose root is an empty dictionary, as the
// "Elsewhere.app" archive below needs.
std::string infoPlist(std::optional<std::string_view> identifier, std::optional<std::string_view> name = {}) {
    PropertyList::Dictionary info;
    if (identifier) info.set("CFBundleIdentifier", *identifier);
    if (name) info.set("CFBundleName", *name);
    return daziru::platform::serializePropertyList(PropertyList(info)).value();
}

class FixedApps final : public InstalledAppsProvider {
public:
    std::vector<InstalledAppReference> apps;
    std::vector<ProgramStarter> starters;
    // Mutable because the provider interface is const; the review test reads it to prove that one
    // review asks for the applications a single time.
    mutable int calls = 0;
    std::vector<InstalledAppReference> installedApps() const override {
        ++calls;
        return apps;
    }
    std::vector<ProgramStarter> programStarters() const override { return starters; }
};

class FixedUsage final : public FileUsageProvider {
public:
    std::map<std::string, Date> dates;
    std::optional<Date> lastUsedDate(const std::string& path) const override {
        // The lookup is by exact string, so a test must store a date under the same path text the
        // reviewer builds: the folder as given, a slash, then the item name. An unlisted path has
        // no date.
        auto found = dates.find(path);
        return found == dates.end() ? std::nullopt : std::optional<Date>(found->second);
    }
};

// Flattens a status into one string so the expectations fit in a table, such as "installed Foo
// Editor.app fileName". The application's last path component and the kind of match are added only
// for an installed status.
std::string describe(const InstallerStatus& status) {
    std::string text(rawValue(status.value));
    if (status.value == Case::installed) {
        text += " " + status.app.substr(status.app.rfind('/') + 1) + " " + std::string(rawValue(status.match));
    }
    return text;
}

} // namespace

TEST(DownloadsReviewer, NormalizesNamesToTheApplicationWords) {
    // In the first row the separators, "Beta", the version 2.4 and the architecture all drop out,
    // leaving "fooeditor". A name made only of such noise becomes empty, and lowercasing has to
    // work beyond ASCII, as the accented capitals show.
    const std::pair<const char*, const char*> cases[] = {
        {"Foo Editor-Beta_2.4 (arm64)", "fooeditor"},
        {"x86_64", ""},
        {"Foo V2 v10beta v", "foov"},
        {"3D Builder", "builder"},
        {"Setup", ""},
        {"ÉDITEUR Ünïcode", "éditeurünïcode"},
        {"Tool-macOS-universal-latest", "tool"},
        {"", ""},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(DownloadsReviewer::normalizedName(name), expected) << name;
}

TEST(DownloadsReviewer, MatchesInstallersToInstalledApplications) {
    TempDir temp;
    // The names, identifiers and bundle file names differ on purpose: "Renamed Bundle" lies in
    // Zipper.app, so a match on "Zipper" can only come from the path, not from the name field.
    const std::vector<InstalledAppReference> installed = {
        {"QQ", "com.tencent.qq", "/Applications/QQ.app"},
        {"Foo Editor", "com.example.FooEditor", "/Applications/Foo Editor.app"},
        {"Abc", std::nullopt, "/Applications/Abc.app"},
        {"Installer", std::nullopt, "/Applications/Setup Assistant.app"},
        {"Renamed Bundle", "org.example.zipped", "/Applications/Zipper.app"},
    };
    // The capitals differ from the installed "com.example.FooEditor", so this matches only if
    // identifiers are compared without regard to case.
    temp.writeFile("Foo Editor.app/Contents/Info.plist", infoPlist("COM.EXAMPLE.fooeditor"));
    temp.writeFile("Unknown Thing.app/Contents/Info.plist", infoPlist("com.example.unknown"));
    temp.writeFile("Abc Fresh.app/Contents/MacOS/abc", "bin");
    // "ById" and "Other" resemble no installed application, which leaves the identifier inside the
    // archive as the only way to a match.
    temp.writeFile("ById.zip", zipArchive({{"Other.app/Contents/Info.plist", infoPlist("org.example.ZIPPED")}}));
    temp.writeFile("ByName.ZIP", zipArchive({{"Zipper.app/Contents/MacOS/Zipper", "bin"}}));
    temp.writeFile("Setup.zip", zipArchive({{"Setup.app/Contents/Info.plist", infoPlist("com.example.setup")}}));
    // The archive is named like an installed application but holds a bundle with another name and
    // no identifier. Falling back to the archive's file name would wrongly report it as installed.
    temp.writeFile("Foo Editor.zip", zipArchive({{"Elsewhere.app/Contents/Info.plist", infoPlist(std::nullopt)}}));
    temp.writeFile("Nothing.zip", zipArchive({{"readme.txt", "hello"}}));
    temp.writeFile("Broken.zip", "not an archive");

    // Each expected text is what describe() returns. "Foo Editor Pro" matches "Foo Editor" in
    // spite of the extra word, while "Foo" does not: a file name shorter than the application's
    // name is not enough.
    const std::pair<const char*, const char*> cases[] = {
        {"QQ.dmg", "notInstalled"}, // two characters say too little
        {"Foo Editor 2.1 Installer.dmg", "installed Foo Editor.app fileName"},
        {"Foo Editor Pro.dmg", "installed Foo Editor.app fileName"},
        {"Foo.dmg", "notInstalled"},
        {"abc.PKG", "installed Abc.app fileName"},
        {"Abcdef.mpkg", "notInstalled"}, // a three-letter name never matches by prefix
        {"Foo Editor.app", "installed Foo Editor.app bundleIdentifier"},
        {"Unknown Thing.app", "notInstalled"},
        {"Abc Fresh.app", "notInstalled"}, // no identifier: the file name decides
        {"ById.zip", "installed Zipper.app bundleIdentifier"},
        {"ByName.ZIP", "installed Zipper.app bundleName"},
        {"Setup.zip", "installed Setup Assistant.app bundleName"}, // both names normalize to nothing
        {"Foo Editor.zip", "notInstalled"},                        // the archive's own name is not used
        {"Nothing.zip", "notInstaller"},
        {"Broken.zip", "notInstaller"},
        {"Missing.zip", "notInstaller"},
        {"notes.txt", "notInstaller"},
        {"Foo Editor", "notInstaller"},
    };
    for (const auto& [name, expected] : cases) {
        // Only the .app and .zip names that were written above exist on disk. The .dmg, .pkg and
        // .mpkg rows point at nothing, so their status has to come from the name alone, while a
        // missing archive counts as no installer.
        const std::string path = (temp / name).string();
        EXPECT_EQ(describe(DownloadsReviewer::installerStatus(path, classifyFileName(name), installed)), expected)
            << name;
    }
}

TEST(DownloadsReviewer, ListsInstalledApplicationsOfEachFolder) {
    TempDir temp;
    temp.writeFile("Apps/Beta.app/Contents/Info.plist", infoPlist("com.example.beta", "Beta Name"));
    // A bundle without an Info.plist is still listed, with no identifier and with its folder name
    // minus the extension. The extension counts in capitals too.
    temp.writeFile("Apps/alpha.APP/Contents/MacOS/alpha", "bin");
    temp.writeFile("Apps/.Hidden.app/Contents/Info.plist", infoPlist("com.example.hidden"));
    // A valid property list whose root is an array instead of a dictionary. It must be treated
    // like a missing one, not fail the scan.
    temp.writeFile("Apps/Array.app/Contents/Info.plist",
                   daziru::platform::serializePropertyList(PropertyList(PropertyList::Array{"x"})).value());
    temp.writeFile("Apps/notes.txt", "x");
    // One level deeper than the scanned folder, so it must not appear in the result.
    temp.writeFile("Apps/Sub/Deep.app/Contents/Info.plist", infoPlist("com.example.deep"));
    temp.writeFile("More/Gamma.app/Contents/Info.plist", infoPlist(std::nullopt, "Gamma"));
    // Things in the place of an Info.plist that must be neither waited for nor read to the end.
    temp.makeDir("Apps/Pipe.app/Contents");
    // Opening a pipe for reading blocks until a writer comes, and none does here, so a scanner
    // that opened it plainly would hang the test.
    ASSERT_EQ(::mkfifo((temp / "Apps/Pipe.app/Contents/Info.plist").c_str(), 0600), 0);
    temp.makeDir("Apps/Endless.app/Contents");
    // Reading /dev/zero yields bytes without end, so a scanner that reads until end of file would
    // not return.
    std::filesystem::create_symlink("/dev/zero", temp / "Apps/Endless.app/Contents/Info.plist");

    // The missing folder in the middle must be skipped without losing the one after it, and the
    // trailing slash of "More/" must not show up as a double slash in Gamma's path.
    ApplicationFolderScanner scanner(
        {(temp / "Apps").string(), (temp / "Missing").string(), (temp / "More/").string()});
    const std::string apps = (temp / "Apps").string() + "/";
    // Folders keep the order in which they were given, and bundles within one are sorted by byte
    // value: the dot comes first, then capitals, then "alpha". Gamma follows alpha because it
    // belongs to a later folder.
    const std::vector<InstalledAppReference> expected = {
        {".Hidden", "com.example.hidden", apps + ".Hidden.app"},
        {"Array", std::nullopt, apps + "Array.app"},
        {"Beta Name", "com.example.beta", apps + "Beta.app"},
        {"Endless", std::nullopt, apps + "Endless.app"},
        {"Pipe", std::nullopt, apps + "Pipe.app"},
        {"alpha", std::nullopt, apps + "alpha.APP"},
        {"Gamma", std::nullopt, (temp / "More/Gamma.app").string()},
    };
    EXPECT_EQ(scanner.installedApps(), expected);

    // The default folders include one below HOME, so HOME is overridden to keep the expected list
    // the same for any user running the test.
    daziru::platform::EnvironmentOverride home({{"HOME", temp.str()}});
    EXPECT_EQ(ApplicationFolderScanner().folders,
              (std::vector<std::string>{"/Applications", "/Applications/Utilities", temp.str() + "/Applications"}));
}

TEST(DownloadsReviewer, ReviewsTheTopLevelItemsLargestFirst) {
    TempDir temp;
    const std::string downloads = (temp / "Downloads").string();
    temp.writeFile("Downloads/Big.dmg", std::string(200'000, 'd'));
    temp.writeFile("Downloads/Foo Editor.zip",
                   zipArchive({{"Foo Editor.app/Contents/Info.plist", infoPlist("com.example.fooeditor")}}));
    temp.writeFile("Downloads/Project/a.txt", std::string(150'000, 'a'));
    temp.writeFile("Downloads/Project/sub/b.txt", std::string(100'000, 'b'));
    temp.writeFile("Downloads/Tool.app/Contents/Info.plist", infoPlist("org.example.tool"));
    temp.writeFile("Downloads/Tool.app/Contents/MacOS/Tool", std::string(300'000, 't'));
    temp.writeFile("Downloads/a.txt", "same");
    temp.writeFile("Downloads/b.txt", "same");
    // By far the largest file here. If hidden items were not left out, it would head the list.
    temp.writeFile("Downloads/.DS_Store", std::string(900'000, 'h'));

    auto apps = std::make_shared<FixedApps>();
    apps->apps = {{"Foo Editor", "com.example.FooEditor", "/Applications/Foo Editor.app"}};
    auto usage = std::make_shared<FixedUsage>();
    const Date used = Date(std::chrono::seconds(1'700'000'000));
    usage->dates[downloads + "/Big.dmg"] = used;

    int snapshots = 0;
    const auto items =
        DownloadsReviewer(downloads, apps, usage).review({}, [&](const DiskScanProgress&) { ++snapshots; });
    EXPECT_EQ(apps->calls, 1) << "the installed applications are fetched once per review";

    std::vector<std::string> names;
    for (const DownloadItem& item : items) names.push_back(item.url.substr(downloads.size() + 1));
    // Sizes fall from about 300,000 bytes for Tool.app through 250,000 for Project (150,000 +
    // 100,000) to 200,000 for Big.dmg. The equally large a.txt and b.txt come out in name order.
    EXPECT_EQ(names, (std::vector<std::string>{"Tool.app", "Project", "Big.dmg", "Foo Editor.zip", "a.txt", "b.txt"}));
    ASSERT_EQ(items.size(), 6u);

    const DownloadItem& tool = items[0];
    EXPECT_FALSE(tool.isDirectory) << "a bundle is no plain folder";
    // Allocated size is counted in whole disk blocks, so the tests give a lower bound rather than
    // an exact number.
    EXPECT_GE(tool.allocatedSize, 300'000);
    EXPECT_EQ(tool.installerStatus, InstallerStatus::notInstalled());
    const DownloadItem& project = items[1];
    EXPECT_TRUE(project.isDirectory);
    EXPECT_GE(project.allocatedSize, 250'000) << "a folder counts everything inside";
    EXPECT_EQ(project.installerStatus, InstallerStatus::notInstaller());
    EXPECT_EQ(items[2].lastUsedDate, used);
    EXPECT_EQ(items[2].kind, classifyFileName("Big.dmg"));
    EXPECT_EQ(items[2].installerStatus, InstallerStatus::notInstalled());
    EXPECT_EQ(items[3].installerStatus,
              InstallerStatus::installed("/Applications/Foo Editor.app", InstallerMatch::bundleIdentifier));
    for (const DownloadItem& item : items) {
        EXPECT_FALSE(item.isCloudOnly);
        // Only Big.dmg has an entry in the usage provider, so a date on another item would have
        // come from somewhere else.
        EXPECT_EQ(item.lastUsedDate.has_value(), item.url.ends_with("Big.dmg"));
        if (item.dateAdded) {
            EXPECT_LE(item.ageInDays(std::chrono::system_clock::now()).value(), 0) << "created just now";
        }
    }
}

// What an entry runs is an installed program: the item itself, or the folder that holds it, names
// the entry; the program is matched where it really lies (an entry may name it through a link).
TEST(DownloadsReviewer, MarksWhatAnEntryRuns) {
    TempDir temp;
    const std::string downloads = (temp / "Downloads").string();
    // The program lies one level down, so the top-level item to be marked is the folder "Games".
    temp.writeFile("Downloads/Games/Vexel-2.0-x86_64.AppImage", "program");
    temp.writeFile("Downloads/Tray.AppImage", "program");
    temp.writeFile("Downloads/Loose.AppImage", "program");
    // "Gamesake" starts with the letters of "Games". A containment test that compares plain
    // prefixes without the following slash would confuse such names.
    temp.writeFile("Downloads/Gamesake/other.txt", "a folder whose name only begins alike");
    fs::create_directory_symlink(temp / "Downloads", temp / "dl");
    using Kind = ProgramStarter::Kind;
    auto apps = std::make_shared<FixedApps>();
    // Two starters run Tray.AppImage, and the autostart entry, listed ahead of the unit, is the
    // one expected. The starter for Gone.AppImage names a file that does not exist and must mark
    // nothing.
    apps->starters = {
        {Kind::menuEntry, "/h/.local/share/applications/vexel.desktop", downloads + "/Games/Vexel-2.0-x86_64.AppImage"},
        {Kind::autostartEntry, "/h/.config/autostart/tray.desktop", (temp / "dl/Tray.AppImage").string()},
        {Kind::unit, "/h/.config/systemd/user/tray.service", downloads + "/Tray.AppImage"},
        {Kind::menuEntry, "/h/.local/share/applications/gone.desktop", downloads + "/Gone.AppImage"},
    };
    std::map<std::string, std::optional<ProgramStarter>> started;
    for (const DownloadItem& item : DownloadsReviewer(downloads, apps, nullptr).review()) {
        started[item.url.substr(downloads.size() + 1)] = item.startedBy;
    }
    // Tray's starter comes back with its program rewritten from the "dl" link to the real path,
    // while the entry's own path stays as it was.
    const std::map<std::string, std::optional<ProgramStarter>> expected = {
        {"Games", apps->starters[0]},
        {"Tray.AppImage",
         ProgramStarter{Kind::autostartEntry, "/h/.config/autostart/tray.desktop", downloads + "/Tray.AppImage"}},
        {"Loose.AppImage", std::nullopt},
        {"Gamesake", std::nullopt},
    };
    EXPECT_EQ(started, expected);
}

TEST(DownloadsReviewer, EmptyMissingAndCancelledReviews) {
    TempDir temp;
    // The folder's one file is hidden, so its review is empty just like that of a folder with
    // nothing in it.
    temp.writeFile("Hidden/.only", "x");
    auto apps = std::make_shared<FixedApps>();
    auto usage = std::make_shared<FixedUsage>();
    EXPECT_TRUE(DownloadsReviewer(temp.makeDir("Empty").string(), apps, usage).review().empty());
    EXPECT_TRUE(DownloadsReviewer((temp / "Hidden").string(), apps, usage).review().empty());
    EXPECT_THROW(DownloadsReviewer((temp / "Missing").string(), apps, usage).review(), DiskScanError);

    temp.writeFile("Full/a.dmg", "x");
    std::stop_source stop;
    // The stop is requested before the review starts, so cancellation has to be noticed even with
    // a single small file to look at.
    stop.request_stop();
    EXPECT_THROW(DownloadsReviewer((temp / "Full").string(), apps, usage).review(stop.get_token()),
                 daziru::platform::CancellationError);
}

// A Downloads folder that is there but cannot be listed fails the review instead of reading as
// empty. Root lists every folder, so the review runs as the user nobody there.
TEST(DownloadsReviewer, AnUnreadableFolderIsAFailureNotAnEmptyList) {
    TempDir temp;
    temp.writeFile("Downloads/setup.deb", "x");
    // Another user needs the execute bit on the parent to reach "Downloads" at all. Without it the
    // refusal would come from the parent and prove nothing about the folder itself.
    fs::permissions(temp.path(), fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(temp / "Downloads", fs::perms::none);
    auto review = [&]() -> std::string {
        try {
            auto items = DownloadsReviewer((temp / "Downloads").string(), std::make_shared<FixedApps>(),
                                           std::make_shared<FixedUsage>())
                             .review();
            return "reviewed as " + std::to_string(items.size()) + " items";
        } catch (const DiskScanError& error) {
            // An empty string stands for success, so the result can be handed back from the child
            // process as text and a mismatch explains itself in the final assertion.
            return error.errorNumber() == EACCES ? std::string() : "error " + std::to_string(error.errorNumber());
        }
    };
    // Giving up root cannot be undone easily, so it happens in a child process and the test
    // process keeps its rights for the steps that follow.
    std::string failure = ::geteuid() == 0 ? daziru::test::runInChild([&]() -> std::string {
        if (auto error = daziru::test::becomeNobody(); !error.empty()) return error;
        return review();
    })
                                           : review();
    // Permissions are given back because a folder that cannot be listed cannot be emptied when the
    // temporary directory is cleaned up.
    fs::permissions(temp / "Downloads", fs::perms::owner_all);
    EXPECT_EQ(failure, "");
}

// Every item's last-used date is taken before any archive is read, so no read can move one.
TEST(DownloadsReviewer, TakesEveryDateBeforeReadingAnArchive) {
    TempDir temp;
    temp.writeFile("Downloads/a.zip", zipArchive({{"A.app/Contents/Info.plist", "<plist/>"}}));
    temp.writeFile("Downloads/b.zip", zipArchive({{"B.app/Contents/Info.plist", "<plist/>"}}));
    struct Recording final : FileUsageProvider {
        mutable std::vector<std::string> asked;
        std::optional<Date> lastUsedDate(const std::string& path) const override {
            asked.push_back(path);
            return std::nullopt;
        }
    };
    auto usage = std::make_shared<Recording>();
    DownloadsReviewer reviewer((temp / "Downloads").string(), std::make_shared<FixedApps>(), usage);
    std::size_t askedWhenTaken = 0;
    // The reviewer runs this hook once the dates are taken; the count at that moment is then
    // compared with the count at the end. Two and two means both dates were asked for before the
    // hook and none after it.
    reviewer.datesTaken = [&] { askedWhenTaken = usage->asked.size(); };
    auto items = reviewer.review();
    EXPECT_EQ(items.size(), 2u);
    EXPECT_EQ(askedWhenTaken, 2u);
    EXPECT_EQ(usage->asked.size(), 2u);
}

TEST(DownloadsReviewer, AgeInDaysTruncatesTowardZero) {
    const Date now = Date(std::chrono::seconds(1'700'000'000));
    DownloadItem item;
    EXPECT_EQ(item.ageInDays(now), std::nullopt);
    // Truncation shows in the negative rows, where the item was added after "now": -36 hours is
    // -1.5 days and gives -1, and -12 hours gives 0. Rounding down would give -2 and -1.
    const std::pair<std::chrono::seconds, std::int64_t> cases[] = {
        {std::chrono::hours(36), 1},   {std::chrono::hours(24), 1},  {std::chrono::hours(23), 0},
        {-std::chrono::hours(36), -1}, {-std::chrono::hours(12), 0},
    };
    for (const auto& [age, days] : cases) {
        item.dateAdded = now - age;
        EXPECT_EQ(item.ageInDays(now), days) << age.count();
    }
}

TEST(DownloadsReviewer, RawValueTables) {
    // Each value must survive the trip to text and back, so two values sharing one text would fail
    // here. The lookups below must be exact: neither other capitals nor a trailing space is
    // accepted.
    for (InstallerMatch match : kAllInstallerMatches) EXPECT_EQ(installerMatchFromRawValue(rawValue(match)), match);
    for (Case value : kAllInstallerStatusCases) EXPECT_EQ(installerStatusFromRawValue(rawValue(value)), value);
    EXPECT_EQ(installerMatchFromRawValue("FileName"), std::nullopt);
    EXPECT_EQ(installerStatusFromRawValue("installed "), std::nullopt);
}
