/*
 * Builds small home folders on disk and checks which items CategoryScanner finds in them, with
 * their ids, titles, subtitles, sizes and order. Most tests write files below a FixtureHome, scan
 * a category by its catalogue id and compare the result with the sizes that writeSized returned.
 * The rest covers what must stay out of a result: excluded names, links, recent installers, roots
 * that lead out of the home, and folders that may not be read. A missing root gives no result,
 * while a root that cannot be listed still gives one, with its flags set.
 */
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Cleanup/CategoryScanner.h"
#include "tests/DaziruClutter/ZipWriter.h"
#include "tests/Support/ChildProcess.h"
#include "tests/VuzavoVuzerazCore/CleanupFixtures.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <sys/time.h>

#include <filesystem>
#include <gtest/gtest.h>

using namespace vuzavo;
using vuzavo::test::allocatedOf;
using vuzavo::test::FixtureHome;
using vuzavo::test::plist;
using vuzavo::test::writeSized;
namespace fs = std::filesystem;

namespace {

// The part of an item that the tests compare as a whole. Root, path, group and selection are left
// out, so a test that cares about them must check them itself.
struct Seen {
    std::string id;
    std::string title;
    std::optional<std::string> subtitle;
    std::int64_t bytes;
    bool operator==(const Seen&) const = default;
};

// GoogleTest uses this to print the items when two lists differ. A missing subtitle is printed as
// a dash.
std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << "{" << seen.id << ", " << seen.title << ", " << seen.subtitle.value_or("-") << ", " << seen.bytes
               << "}";
}

// Keeps the order of the result, so comparing two lists also checks how the scanner sorts.
std::vector<Seen> seen(const MeasureResult& result) {
    std::vector<Seen> items;
    for (const auto& item : result.items) items.push_back({item.id, item.title, item.subtitle, item.bytes});
    return items;
}

// A scan without a result is recorded as a failure, and the caller goes on with an empty result.
// The id must be in the catalogue, because what find returns is dereferenced at once.
MeasureResult scanned(const char* id) {
    auto result = CategoryScanner::scan(*ScanCategory::find(id));
    EXPECT_TRUE(result) << id;
    return result.value_or(MeasureResult{});
}

// Sets a file's modification time to the given moment.
void touch(const fs::path& path, std::chrono::system_clock::time_point when) {
    timeval times[2];
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    // lutimes takes the access time first and the modification time second; both get the same
    // value, cut to whole seconds. Unlike utimes it changes a symbolic link itself and not the
    // link's target.
    times[0] = times[1] = timeval{static_cast<time_t>(seconds), 0};
    ASSERT_EQ(::lutimes(path.c_str(), times), 0);
}

} // namespace

// Each entry directly below the root is one item, whatever its depth inside. The four excluded
// names hold 5000 bytes each, so a broken exclusion would show up both in the list and in the
// total.
TEST(CategoryScanner, TopLevelItemsSumEverythingBelowThemAndSkipExcludedKeys) {
    FixtureHome home;
    daziru::test::TempDir outside;
    outside.writeFile("big", std::string(100000, 'x'));
    for (const char* excluded : {"CocoaPods", "pip", "Homebrew", "com.apple.Safari"}) {
        writeSized(home, std::string("Library/Caches/") + excluded + "/data", 5000);
    }
    // The expected sizes come from writeSized and not from the lengths given here, since the
    // scanner reports allocated space. The two files of app.one lie at different depths and must
    // be added up in one item.
    auto deep = writeSized(home, "Library/Caches/app.one/sub/deep/f1", 10000);
    auto shallow = writeSized(home, "Library/Caches/app.one/f2", 100);
    auto file = writeSized(home, "Library/Caches/file.bin", 4096);
    auto twin = writeSized(home, "Library/Caches/a-twin.bin", 4096);
    // Neither an empty folder nor an empty file takes up counted space, and neither appears among
    // the items below.
    home.makeDir("Library/Caches/empty");
    home.writeFile("Library/Caches/zero");
    fs::create_symlink(outside / "big", home / "Library/Caches/link"); // counted as a link, never followed

    std::vector<std::int64_t> reports;
    auto result =
        CategoryScanner::scan(*ScanCategory::find("caches"), [&](std::int64_t bytes) { reports.push_back(bytes); });
    ASSERT_TRUE(result);
    // Larger items come first, so app.one with its two files leads the list.
    EXPECT_EQ(seen(*result), (std::vector<Seen>{
                                 {"Library/Caches/app.one", "app.one", std::nullopt, deep + shallow},
                                 {"Library/Caches/a-twin.bin", "a-twin.bin", std::nullopt, twin}, // equal sizes by id
                                 {"Library/Caches/file.bin", "file.bin", std::nullopt, file},
                             }));
    EXPECT_EQ(result->bytes, deep + shallow + file + twin);
    EXPECT_FALSE(result->denied);
    EXPECT_FALSE(result->unreadable);
    // The id is relative to the home, while root and path are absolute. Items leave the scan
    // unselected, so nothing is cleaned before somebody selects it.
    const auto& first = result->items.front();
    EXPECT_EQ(first.root, home.str() + "/Library/Caches");
    EXPECT_EQ(first.path, home.str() + "/Library/Caches/app.one");
    EXPECT_FALSE(first.selected);
    EXPECT_FALSE(first.group);

    EXPECT_TRUE(CategoryScanner::exists(*ScanCategory::find("caches")));
    EXPECT_FALSE(CategoryScanner::exists(*ScanCategory::find("logs")));
    // No result is different from a result without items: the latter means that a root was there
    // but held nothing to list.
    EXPECT_FALSE(CategoryScanner::scan(*ScanCategory::find("logs"))) << "no root exists";
}

// The folder level that becomes an item depends on the category. For archives it is the entry
// inside a date folder, for pub the package inside a host folder.
TEST(CategoryScanner, DeeperRulesShapeTheirItemKeys) {
    FixtureHome home;
    // Archives: the date folder is not an item, its archives are, titled from their property lists.
    home.writeFile(
        "Library/Developer/Xcode/Archives/2024-05-01/App 1.xcarchive/Info.plist",
        plist("<key>Name</key><string>My App</string><key>CreationDate</key><date>2024-05-01T10:00:00Z</date>"));
    // This archive has no property list, so its title is the folder name without the extension and
    // it gets no subtitle.
    writeSized(home, "Library/Developer/Xcode/Archives/2024-05-01/Tool.xcarchive/Products/tool", 9000);
    writeSized(home, "Library/Developer/Xcode/Archives/loose.txt", 100);
    auto archives = scanned("archives");
    ASSERT_EQ(archives.items.size(), 3u);
    EXPECT_EQ(archives.items[0].title, "Tool");
    EXPECT_FALSE(archives.items[0].subtitle);
    EXPECT_EQ(archives.items[1].id, "Library/Developer/Xcode/Archives/2024-05-01/App 1.xcarchive");
    EXPECT_EQ(archives.items[1].title, "My App");
    // Only the year is looked for, so the test does not fix the format of the date.
    EXPECT_TRUE(archives.items[1].subtitle && archives.items[1].subtitle->find("2024") != std::string::npos);
    EXPECT_EQ(archives.items[2].id, "Library/Developer/Xcode/Archives/loose.txt");

    // Pub: packages under "hosted" with their host as subtitle; any other folder whole.
    auto a = writeSized(home, ".pub-cache/hosted/pub.dev/http-1.2.0/lib/http.dart", 20000);
    auto b = writeSized(home, ".pub-cache/hosted/pub.dev/path-1.9.0/lib/path.dart", 12000);
    auto git =
        writeSized(home, ".pub-cache/git/repo-abc/lib/x.dart", 3000) + writeSized(home, ".pub-cache/git/cache/y", 3000);
    EXPECT_EQ(seen(scanned("pub")), (std::vector<Seen>{
                                        {".pub-cache/hosted/pub.dev/http-1.2.0", "http-1.2.0", "pub.dev", a},
                                        {".pub-cache/hosted/pub.dev/path-1.9.0", "path-1.9.0", "pub.dev", b},
                                        {".pub-cache/git", "git", std::nullopt, git},
                                    }));
}

// Each category derives titles by its own rule, from folder names, from a property list or from
// the files inside. The files are tiny because sizes play no part here.
TEST(CategoryScanner, TitlesFollowTheCategory) {
    FixtureHome home;
    // The 26-letter tail after the dash is dropped from the title, while the six-letter tail of
    // Short-abcdef is kept as part of the name.
    writeSized(home, "Library/Developer/Xcode/DerivedData/MyApp-abcdefghijklmnopqrstuvwxyz/Build/x", 100);
    writeSized(home, "Library/Developer/Xcode/DerivedData/Short-abcdef/x", 100);
    // The version is the title, and the platform comes from the folder above: watchOS
    // DeviceSupport gives the subtitle watchOS.
    writeSized(home, "Library/Developer/Xcode/watchOS DeviceSupport/10.0 (21R355)/Symbols/x", 100);
    home.writeFile(
        "Library/Application Support/MobileSync/Backup/00008030-X/Info.plist",
        plist("<key>Display Name</key><string>Phone</string><key>Product Name</key><string>iPhone 15</string>"));
    // Double dashes separate the parts of the folder name: models--openai--whisper-tiny becomes
    // the title openai/whisper-tiny with the subtitle models. A name without them, such as
    // version.txt, stays whole.
    writeSized(home, ".cache/huggingface/hub/models--openai--whisper-tiny/blobs/x", 100);
    writeSized(home, ".cache/huggingface/hub/version.txt", 100);
    // This category has two roots, and the models of both end up in one result, titled by
    // publisher and model folder.
    writeSized(home, ".lmstudio/models/publisher/model-GGUF/model.gguf", 100);
    writeSized(home, ".cache/lm-studio/models/other/model-2/model.gguf", 100);
    // A folder with a single file is titled after that file, here invoice.pdf. DEF-456 holds two
    // files, so it keeps its own name.
    writeSized(home, "Library/Containers/com.apple.mail/Data/Library/Mail Downloads/ABC-123/invoice.pdf", 100);
    writeSized(home, "Library/Containers/com.apple.mail/Data/Library/Mail Downloads/DEF-456/a.pdf", 100);
    writeSized(home, "Library/Containers/com.apple.mail/Data/Library/Mail Downloads/DEF-456/b.pdf", 100);

    auto titles = [](const MeasureResult& result) {
        std::vector<std::pair<std::string, std::string>> pairs;
        for (const auto& item : result.items) pairs.emplace_back(item.title, item.subtitle.value_or("-"));
        // Sorted by title, since many of these items have the same size and their order is not
        // what is tested.
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    };
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(titles(scanned("derivedData")), (Pairs{{"MyApp", "-"}, {"Short-abcdef", "-"}}));
    EXPECT_EQ(titles(scanned("deviceSupport")), (Pairs{{"10.0 (21R355)", "watchOS"}}));
    EXPECT_EQ(titles(scanned("backups")), (Pairs{{"Phone", "iPhone 15"}}));
    EXPECT_EQ(titles(scanned("huggingface")), (Pairs{{"openai/whisper-tiny", "models"}, {"version.txt", "-"}}));
    EXPECT_EQ(titles(scanned("lmstudio")), (Pairs{{"other/model-2", "-"}, {"publisher/model-GGUF", "-"}}));
    EXPECT_EQ(titles(scanned("mailDownloads")), (Pairs{{"DEF-456", "-"}, {"invoice.pdf", "-"}}));

    struct Runtime {
        const char* identifier;
        const char* label;
    };
    // The part before the platform is dropped, the first dash becomes a space and later dashes
    // become dots: watchOS-10-0-1 gives watchOS 10.0.1. Without a version only the platform is
    // left, and an identifier of another form comes back unchanged.
    for (auto [identifier, label] :
         {Runtime{"com.apple.CoreSimulator.SimRuntime.iOS-17-2", "iOS 17.2"},
          Runtime{"com.apple.CoreSimulator.SimRuntime.watchOS-10-0-1", "watchOS 10.0.1"},
          Runtime{"com.apple.CoreSimulator.SimRuntime.xrOS", "xrOS"}, Runtime{"plain", "plain"}}) {
        EXPECT_EQ(CategoryScanner::runtimeLabel(identifier), label);
    }
}

TEST(CategoryScanner, SimulatorDevicesNeedTheirPropertyListAndUnavailableOnesAreMarked) {
    FixtureHome home;
    const std::string devices = "Library/Developer/CoreSimulator/Devices/";
    home.writeFile(devices + "AAAAAAAA-1111-2222-3333-444444444444/device.plist",
                   plist("<key>name</key><string>iPhone 15</string><key>runtime</key>"
                         "<string>com.apple.CoreSimulator.SimRuntime.iOS-17-2</string>"));
    writeSized(home, devices + "AAAAAAAA-1111-2222-3333-444444444444/data/big", 50000);
    // A property list without a name is enough to make the folder a device; its title then falls
    // back to the folder name.
    home.writeFile(devices + "BBBBBBBB-1111-2222-3333-444444444444/device.plist", plist(""));
    writeSized(home, devices + "CCCCCCCC-1111-2222-3333-444444444444/data/x", 100); // no property list
    writeSized(home, devices + "device_set.plist", 100);                            // a plain file
    // The list marks only the first device as unavailable. The second is not in the list at all
    // and must stay without a group.
    home.writeFile(".daziru-fixture/simctl-list.json",
                   R"({"devices": {"iOS": [{"udid": "AAAAAAAA-1111-2222-3333-444444444444", "isAvailable": false}]}})");

    auto result = scanned("simulators");
    ASSERT_EQ(result.items.size(), 2u);
    EXPECT_EQ(result.items[0].title, "iPhone 15");
    EXPECT_EQ(result.items[0].subtitle, "iOS 17.2");
    EXPECT_EQ(result.items[0].group, "simulatorsUnavailable");
    EXPECT_EQ(result.items[1].title, "BBBBBBBB-1111-2222-3333-444444444444");
    EXPECT_FALSE(result.items[1].group);
}

// An installer must have a fitting extension, some contents, enough age and no leading dot; a zip
// must also hold an application. The search looks at real files only.
TEST(CategoryScanner, InstallersAreOldDiskImagesPackagesAndApplicationArchives) {
    FixtureHome home;
    // Setting a modification time does not change when a file was created, so the clock is moved
    // 60 days ahead instead. Seen from there, old is 20 days back and recent 13, which puts the
    // age limit between the two.
    const auto now = std::chrono::system_clock::now() + std::chrono::hours(24 * 60); // files were made "now"
    const auto old = now - std::chrono::hours(24 * 20);
    const auto recent = now - std::chrono::hours(24 * 13);
    using daziru::test::zipArchive;
    std::string tool = zipArchive({{"Payload/Tool.app/Contents/Info.plist", std::string(3000, 'z')}});
    // Notes that mention a bundle path hold no application: the archive's directory decides.
    std::string notes =
        zipArchive({{"notes.txt", "Drag Foo.app/Contents/MacOS/Foo to the Dock. " + std::string(3000, 'n')}});

    struct File {
        const char* name;
        std::string contents;
        std::chrono::system_clock::time_point modified;
        bool listed;
    };
    // Each row that is not listed fails on one condition, so a broken rule shows up as one extra
    // name. Tool.ZIP also proves that the case of the extension does not matter.
    const File files[] = {
        {"Tool.ZIP", tool, old, true},
        {"Notes.zip", notes, old, false},
        {"Setup.pkg", std::string(5000, 'p'), old, true},
        {"Fresh.dmg", std::string(5000, 'd'), recent, false},
        {"Photos.zip", std::string(5000, 'z'), old, false},                               // no application inside
        {"Text.zip", "Payload/Early.app/Contents " + std::string(5000, 'z'), old, false}, // not an archive at all
        {".Hidden.dmg", std::string(5000, 'h'), old, false},
        {"notes.txt", std::string(5000, 't'), old, false},
        {"Empty.pkg", "", old, false},
    };
    for (const auto& file : files)
        touch(home.writeFile(std::string("Downloads/") + file.name, file.contents), file.modified);
    // A matching name is not enough: a folder called like a disk image and a link to a package
    // that is itself listed both stay out.
    fs::create_directory(home / "Downloads/Folder.dmg");
    fs::create_symlink(home / "Downloads/Setup.pkg", home / "Downloads/Link.pkg");

    auto result = CategoryScanner::installers(home.str() + "/Downloads", "Downloads", now);
    std::set<std::string> names;
    for (const auto& item : result.items) names.insert(item.title);
    EXPECT_EQ(names, (std::set<std::string>{"Tool.ZIP", "Setup.pkg"}));
    for (const auto& item : result.items) {
        EXPECT_EQ(item.id, "Downloads/" + item.title);
        EXPECT_EQ(item.bytes, allocatedOf(home / "Downloads" / item.title));
        EXPECT_TRUE(item.subtitle && !item.subtitle->empty());
    }
    // With the real clock the files are brand new.
    EXPECT_TRUE(scanned("installers").items.empty());
}

// One file lies 80 folders below the item and the other three. A depth limit in the sum would lose
// the 7000 bytes at the bottom.
TEST(CategoryScanner, DeepTreesAreSummedWhole) {
    FixtureHome home;
    std::string path = "Library/Logs/deep";
    for (int level = 0; level < 80; ++level) path += "/d";
    auto bottom = writeSized(home, path + "/file", 7000);
    auto middle = writeSized(home, "Library/Logs/deep/d/d/d/file", 7000);
    auto result = scanned("logs");
    ASSERT_EQ(result.items.size(), 1u);
    EXPECT_EQ(result.items[0].bytes, bottom + middle);
}

TEST(CategoryScanner, RootsLeadingOutOfTheFixtureHomeAreSkipped) {
    FixtureHome home;
    daziru::test::TempDir outside;
    writeSized(outside, "secret/data", 5000);
    // The parent folder must exist first, because creating a link does not create the folders
    // above it.
    home.makeDir("Library");
    fs::create_directory_symlink(outside / "secret", home / "Library/Logs");
    daziru::platform::LogCapture log;
    auto result = scanned("logs");
    // A root that leads outside is passed over with a log line. The scan still gives a result, and
    // the denied flag stays off because no permission was refused.
    EXPECT_TRUE(result.items.empty());
    EXPECT_FALSE(result.denied);
    EXPECT_EQ(log.linesStartingWith("clean:"),
              std::vector<std::string>{"clean: skipped, leads out of the fixture: " + home.str() + "/Library/Logs -> " +
                                       (outside / "secret").string()});
}

TEST(CategoryScanner, PermissionErrorsSetDeniedAndAnUnlistableRootIsUnreadable) {
    FixtureHome home;
    auto kept = writeSized(home, "Library/Caches/open/data", 5000);
    writeSized(home, "Library/Caches/locked/inner/data", 5000);
    writeSized(home, "Library/Logs/x/data", 5000);
    // This has to come before the two folders are closed, or it could open them again.
    vuzavo::test::openToEveryone(home);
    fs::permissions(home / "Library/Caches/locked/inner", fs::perms::none);
    fs::permissions(home / "Library/Logs", fs::perms::none);

    // Root reads everything: the checks run as nobody in a child process.
    std::string failure = daziru::test::runInChild([&]() -> std::string {
        // Problems are handed back as text, with an empty string for success, because an
        // expectation that fails in a child process is not counted in the parent.
        if (auto error = daziru::test::becomeNobody(); !error.empty()) return error;
        auto caches = CategoryScanner::scan(*ScanCategory::find("caches"));
        if (!caches) return "caches: no result";
        // The root can be listed and only a folder deeper down refuses access, so denied is set
        // and unreadable is not. The locked entry gives no item, but the open one must still be
        // reported.
        if (!caches->denied || caches->unreadable) return "caches: expected denied only";
        if (caches->items.size() != 1 || caches->items[0].title != "open" || caches->items[0].bytes != kept) {
            return "caches: the readable item is missing";
        }
        auto logs = CategoryScanner::scan(*ScanCategory::find("logs"));
        if (!logs) return "logs: no result";
        // Here the root itself cannot be listed, which sets both flags and leaves the list empty.
        if (!logs->denied || !logs->unreadable || !logs->items.empty()) return "logs: expected unreadable";
        return {};
    });
    EXPECT_EQ(failure, "");
}
