/*
 * Runs the cleanup scanner, the scan model, Full Care and the cleaner against real files in
 * temporary Linux homes. Most tests fill a home with `LinuxHome`, add the special case they are
 * about, scan, and compare the offered ids with the expected set, so a missing item and an extra
 * one both fail. Sizes are checked against the system's du. The cleaning tests go on to
 * `Cleaner::plan` and `Cleaner::run` and look at what arrived in the Trash. Environment variables,
 * links and marker files have to be in place before the scan that should see them.
 */
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/ProcessRunner.h"
#include "DaziruPlatform/Trash.h"
#include "VuzavoVuzeraz/Cleanup/CategoryScanner.h"
#include "VuzavoVuzeraz/Cleanup/Cleaner.h"
#include "VuzavoVuzeraz/FullCare/FullCareModel.h"
#include "tests/VuzavoVuzerazCore/CleanupFixtures.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"
#include "tests/VuzavoVuzerazCore/FullCareRig.h"
#include "tests/VuzavoVuzerazCore/LinuxHome.h"
#include "tests/VuzavoVuzerazCore/ScanModelStage.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <gtest/gtest.h>
#include <sstream>

using namespace vuzavo;
using vuzavo::test::categoryOf;
using vuzavo::test::LinuxHome;
using vuzavo::test::LiveHome;
namespace fs = std::filesystem;

namespace {

// Allocated bytes of the folders in a tree: du counts them, the scanner does not.
std::int64_t folderBlocks(const fs::path& path) {
    // `lstat` looks at a link itself, not at its target. `st_blocks` counts units of 512 bytes
    // whatever the file system's block size, so 8 blocks are 4096 bytes. Anything that is not a
    // folder, or cannot be read, adds 0.
    auto blocks = [](const fs::path& one) {
        struct stat info {};
        return ::lstat(one.c_str(), &info) == 0 && S_ISDIR(info.st_mode)
                   ? static_cast<std::int64_t>(info.st_blocks) * 512
                   : std::int64_t{0};
    };
    // The starting folder is added here because the recursive iterator yields only what lies below
    // it.
    std::int64_t sum = blocks(path);
    // `symlink_status` keeps a link to a folder from being walked as if it were one. For a plain
    // file the sum stays 0, and du's figure is used unchanged.
    if (fs::is_directory(fs::symlink_status(path))) {
        for (const auto& entry : fs::recursive_directory_iterator(path)) sum += blocks(entry.path());
    }
    return sum;
}

// What `du -B1 -s` reports for each path, folder blocks taken off.
std::map<std::string, std::int64_t> duOf(const std::vector<std::string>& paths) {
    // `-B1` prints bytes, `-s` gives one line for each argument, and `--` keeps a path that starts
    // with a dash from being read as an option.
    std::vector<std::string> arguments = {"/usr/bin/du", "-B1", "-s", "--"};
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    auto run = daziru::platform::runProcess(arguments);
    // Not an ASSERT: those return without a value and so cannot be used in a function that returns
    // a map. After a failed run the map simply holds whatever could be read.
    EXPECT_TRUE(run.succeeded()) << run.error;
    std::map<std::string, std::int64_t> sizes;
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
        // A line is the size, a tab and the path. Cutting at the first tab keeps a path that has
        // tabs of its own whole.
        auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::string path = line.substr(tab + 1);
        // For a folder that du puts at 12288 bytes and that has one 4096-byte folder block, 8192
        // remain.
        sizes[path] = std::stoll(line.substr(0, tab)) - folderBlocks(path);
    }
    return sizes;
}

// Every category of the Linux table measured on the home, installers looked at a month later
// (a file written now was added to Downloads now).
std::map<std::string, MeasureResult> measureAll(const fs::path& home) {
    // A category for which `scan` returns nothing gets no entry, so a missing key means "no
    // result", which differs from a result without items.
    std::map<std::string, MeasureResult> found;
    for (const auto& category : ScanCategory::all()) {
        // Installers are measured by a separate call because it accepts the time to look from.
        // Thirty days ahead puts files written a moment ago well past the 14 days they must lie
        // untouched.
        if (category.rule == ItemRule::installers) {
            found[category.id] = CategoryScanner::installers((home / "Downloads").string(), "Downloads",
                                                             std::chrono::system_clock::now() + std::chrono::days(30));
        } else if (auto result = CategoryScanner::scan(category)) {
            found[category.id] = std::move(*result);
        }
    }
    return found;
}

// Full Care over the scan model alone: its scan is the one the Full Care button starts.
FullCareModel careOver(ScanModel& scan, vuzavo::test::ScanStage& stage, vuzavo::test::FakeNavigator& navigation) {
    // The model gets pointers to the scan and to the stage's scheduler, so both must outlive what
    // is returned. Speech and ticks are replaced by functions that do nothing.
    FullCareServices services;
    services.scheduler = &stage.scheduler;
    services.speak = [](const std::string&, const std::string&, bool) { return std::optional<double>(); };
    services.tick = [] {};
    return FullCareModel({&scan}, navigation, services);
}

// The ids of the User Caches items of the scan; any item of any category that `kept` holds is a
// failure.
std::set<std::string> offeredCaches(const ScanModel& scan, const std::function<bool(const ScanItem&)>& kept) {
    std::set<std::string> caches;
    for (const auto& category : scan.categories()) {
        for (const auto& item : category.items) {
            // An EXPECT keeps the loop going, so one run names every wrongly offered item. The
            // check covers all categories, though only the ids of the caches are returned.
            EXPECT_FALSE(kept(item)) << category.id << " offers " << item.path;
            if (category.id == "caches") caches.insert(item.id);
        }
    }
    return caches;
}

} // namespace

TEST(LinuxHome, EveryCategoryFindsItsFilesWithTheSizesOfDuAndNothingElse) {
    LiveHome live;
    LinuxHome home(live.path());
    // The measuring below goes by the default table. This makes sure it is the live one before any
    // result is compared.
    ASSERT_EQ(ScanCategory::all(), ScanCategory::all(PlaceTable::live));

    auto found = measureAll(live.path());
    std::map<std::string, std::string> owner; // item id to category id
    std::vector<std::string> paths;
    std::map<std::string, std::int64_t> bytes;
    // Stands in for a category without a result, so that the same checks run on it and expect no
    // items, no bytes and no denial. It is declared outside the loop because `result` may refer to
    // it.
    const MeasureResult none;
    for (const auto& category : ScanCategory::all()) {
        auto at = found.find(category.id);
        const MeasureResult& result = at == found.end() ? none : at->second;
        std::set<std::string> ids;
        std::int64_t sum = 0;
        for (const auto& item : result.items) {
            ids.insert(item.id);
            // `emplace` keeps the first owner. When a second category offers the same id, `fresh`
            // is false and `owned` still names the first, so the message shows both. Two owners
            // would count the same bytes twice.
            auto [owned, fresh] = owner.emplace(item.id, category.id);
            EXPECT_TRUE(fresh) << item.id << " offered by " << owned->second << " and " << category.id;
            EXPECT_EQ(item.path, live.str() + "/" + item.id);
            paths.push_back(item.path);
            bytes[item.path] = item.bytes;
            sum += item.bytes;
        }
        // A category that `LinuxHome` never mentions is expected to offer nothing, so a new
        // category that picks up any of these files fails here.
        auto expected = home.offered().count(category.id) ? home.offered().at(category.id) : std::set<std::string>{};
        EXPECT_EQ(ids, expected) << category.id;
        // The total has to be the sum of the items; a file counted in the total but listed nowhere
        // would show up as a difference.
        EXPECT_EQ(result.bytes, sum) << category.id;
        EXPECT_FALSE(result.denied) << category.id;
        // A category without places on Linux must neither exist nor give a result, not even an
        // empty one.
        if (!category.hasPlaces()) {
            EXPECT_FALSE(CategoryScanner::exists(category)) << category.id;
            EXPECT_EQ(at, found.end()) << category.id;
        }
    }
    // Called without a path, du would measure the current folder instead, so the test stops here
    // when nothing was found.
    ASSERT_FALSE(paths.empty());
    // Comparing whole maps checks the paths as well as the sizes: one that du did not report fails
    // too.
    EXPECT_EQ(duOf(paths), bytes);

    // Items are named for people: an application's cache after the application.
    for (const auto& item : found["caches"].items) {
        if (item.id == ".config/Code/GPUCache") {
            EXPECT_EQ(item.title, "Code");
            EXPECT_EQ(item.subtitle, "GPUCache");
        }
    }
    EXPECT_EQ(ScanCategory::find("logs")->displayPath(), "~/.local/state");
    EXPECT_EQ(ScanCategory::find("caches")->displayPath(), "~/.cache");
}

TEST(LinuxHome, LinksAndUnreadableFoldersAreNeverFollowedOrOffered) {
    LiveHome live;
    daziru::test::TempDir outside;
    vuzavo::test::writeSized(outside, "app/Cache/data", 50'000);
    vuzavo::test::writeSized(outside, "x.log", 5'000);
    // The only real cache in this home, and so the only item the scan may return. Writing it also
    // creates `.config/Code`, where one of the links below goes.
    vuzavo::test::writeSized(live, ".config/Code/GPUCache/data", 9'000);
    fs::create_directories(live / ".local/state");
    // Four kinds of link: an application's whole folder, a cache folder inside a real application
    // folder, a single log file, and a folder that holds a log. Each leads to something that would
    // be offered if it were followed.
    fs::create_symlink(outside / "app", live / ".config/linked");
    fs::create_symlink(outside / "app/Cache", live / ".config/Code/Cache");
    fs::create_symlink(outside / "x.log", live / ".local/state/linked.log");
    fs::create_symlink(outside.path(), live / ".local/state/elsewhere");

    auto caches = CategoryScanner::scan(*ScanCategory::find("caches"));
    ASSERT_TRUE(caches);
    ASSERT_EQ(caches->items.size(), 1u);
    EXPECT_EQ(caches->items[0].id, ".config/Code/GPUCache");
    auto logs = CategoryScanner::scan(*ScanCategory::find("logs"));
    // The result itself tells whether there was a place to scan. Here the state folder exists, so
    // a result must come back, and its empty list shows that the links were passed over.
    ASSERT_TRUE(logs) << "the state folder is there";
    EXPECT_TRUE(logs->items.empty());
}

TEST(LinuxHome, TheCacheAndTrashRowsFollowTheXdgHomes) {
    LiveHome live;
    // Both variables are set before the first scan. The usual folders are filled too, so a scan
    // that ignored the variables would find the wrong items rather than none.
    live.env().set("XDG_CACHE_HOME", live.str() + "/elsewhere/cache");
    live.env().set("XDG_DATA_HOME", live.str() + "/elsewhere/data");
    vuzavo::test::writeSized(live, "elsewhere/cache/app/blob", 20'000);
    vuzavo::test::writeSized(live, ".cache/stale/blob", 7'000); // not the cache in use
    vuzavo::test::writeSized(live, "elsewhere/data/Trash/files/old.txt", 3'000);
    vuzavo::test::writeSized(live, ".local/share/Trash/files/other.txt", 1'000);

    struct Row {
        const char* category;
        std::string id;
        std::string path;
    };
    // The id keeps the usual prefix while the path follows the variable: `.cache/app` stands for
    // `elsewhere/cache/app`. Exactly one item in each row also proves that the usual place was not
    // scanned in addition.
    for (const Row& row :
         {Row{"caches", ".cache/app", live.str() + "/elsewhere/cache/app"},
          Row{"trash", ".local/share/Trash/files/old.txt", live.str() + "/elsewhere/data/Trash/files/old.txt"}}) {
        auto result = CategoryScanner::scan(*ScanCategory::find(row.category));
        ASSERT_TRUE(result) << row.category;
        ASSERT_EQ(result->items.size(), 1u) << row.category;
        EXPECT_EQ(result->items[0].id, row.id);
        EXPECT_EQ(result->items[0].path, row.path);
    }
    // Unlike the item ids, the path shown to the user names the folder really in use.
    EXPECT_EQ(ScanCategory::find("caches")->displayPath(), "~/elsewhere/cache");
}

TEST(LinuxHome, TheLiveScanShowsOnlyCategoriesWithAPlaceAndCleansIntoTheDesktopTrash) {
    vuzavo::test::ScanStage stage;
    LiveHome live(std::map<std::string, std::string>{{"DAZIRU_HOME", ""}});
    LinuxHome home(live.path());
    // Set before the environment is made and the scan starts, so the whole scan runs without
    // access.
    stage.access = false; // the Trash is then shown locked, never measured
    auto& scan = stage.make(stage.environment());
    scan.startScan();
    ASSERT_TRUE(stage.runUntilPhase(ScanPhase::done));

    std::set<std::string> shown;
    for (const auto& category : scan.categories()) {
        if (category.visible) shown.insert(category.id);
    }
    // The same twelve categories for which `LinuxHome` records offers. The Trash is among them
    // although it is locked: locked still means visible.
    EXPECT_EQ(shown, (std::set<std::string>{"caches", "logs", "gradle", "pub", "npm", "pip", "homebrew", "ollama",
                                            "lmstudio", "huggingface", "trash", "installers"}));
    EXPECT_TRUE(categoryOf(scan, "trash").locked);
    EXPECT_FALSE(categoryOf(scan, "backups").locked) << "no place here, so nothing to unlock";
    EXPECT_EQ(categoryOf(scan, "caches").items.size(), home.offered().at("caches").size());

    // The preselected cache and log items go to the desktop's Trash, each restorable.
    std::vector<ScanCategory> targets = {categoryOf(scan, "caches"), categoryOf(scan, "logs")};
    std::set<std::string> planned;
    for (const auto& category : targets) {
        for (const auto& item : category.items) {
            if (item.selected) planned.insert(item.path);
        }
    }
    // Proves that every item came preselected: 13 caches and 6 logs make 19 paths. Without this
    // check, an item left unselected would drop out of the comparison further down unnoticed.
    ASSERT_EQ(planned.size(), home.offered().at("caches").size() + home.offered().at("logs").size());
    auto outcomes = Cleaner::run(Cleaner::plan(targets));
    for (const auto& outcome : outcomes) EXPECT_FALSE(outcome.failure) << outcome.itemID;
    auto entries = daziru::platform::trashEntries(live.str() + "/.local/share/Trash");
    ASSERT_TRUE(entries);
    std::set<std::string> origins;
    // The Trash already held the report and the holiday folder from `LinuxHome`; looking each
    // original path up in `planned` leaves those out.
    for (const auto& entry : *entries) {
        if (planned.count(entry.originalPath)) {
            origins.insert(entry.originalPath);
            // A plain rename is enough, because only the item itself was moved and its parent
            // folder still stands, and because the Trash lies in the same temporary home.
            fs::rename(entry.path, entry.originalPath); // what a file manager's restore does
        }
    }
    EXPECT_EQ(origins, planned);
    // A file deep inside a trashed folder is back in place, so the folder was moved whole and its
    // content survived.
    EXPECT_TRUE(fs::exists(live / ".config/Code/Code Cache/js/index"));
    EXPECT_TRUE(fs::exists(live / ".xsession-errors"));
}

// What the application keeps (its settings, the scratch copies of browser databases, its log) is
// never offered, by the Cleanup scan or by Full Care after it: with the XDG homes in their usual
// places, moved elsewhere, and with the home reached through a link.
TEST(LinuxHome, TheApplicationsOwnFoldersAreNeverOffered) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> moved; // XDG variable: home-relative folder
        bool linkedHome;
    };
    const Case cases[] = {
        {"usual places", {}, false},
        {"moved homes", {{"XDG_CACHE_HOME", "elsewhere/cache"}, {"XDG_STATE_HOME", "elsewhere/state"}}, false},
        {"linked home", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vuzavo::test::ScanStage stage;
        LiveHome real(std::map<std::string, std::string>{{"DAZIRU_HOME", ""}});
        // The link is placed beside the real home, not in it, so the scan cannot come across it as
        // content.
        const fs::path linked = real.path().string() + "-link";
        if (c.linkedHome) fs::create_directory_symlink(real.path(), linked);
        const std::string home = c.linkedHome ? linked.string() : real.str();
        // The variables point through the link while the files are written to the real folder, so
        // the scan reaches the same files by another path.
        if (c.linkedHome) {
            real.env().set("HOME", home);
            real.env().set("XDG_CONFIG_HOME", home + "/.config");
            real.env().set("XDG_DATA_HOME", home + "/.local/share");
        }
        for (const auto& [variable, folder] : c.moved) real.env().set(variable, home + "/" + folder);
        LinuxHome linux(real.path());
        const std::string cache = c.moved.count("XDG_CACHE_HOME") ? c.moved.at("XDG_CACHE_HOME") : ".cache";
        const std::string state = c.moved.count("XDG_STATE_HOME") ? c.moved.at("XDG_STATE_HOME") : ".local/state";
        vuzavo::test::writeSized(real, cache + "/VuzavoVuzeraz/DaziruPrivacy/places.sqlite", 16'000);
        vuzavo::test::writeSized(real, cache + "/stale-tool/blob", 4'000); // someone else's: offered
        vuzavo::test::writeSized(real, ".config/VuzavoVuzeraz/defaults.json", 400);
        // Has the very shape of an Electron application's cache, which is offered for other
        // applications. Only the rule for the application's own folder keeps it out.
        vuzavo::test::writeSized(real, ".config/VuzavoVuzeraz/Cache/blob", 9'000);
        vuzavo::test::writeSized(real, state + "/VuzavoVuzeraz/VuzavoVuzeraz.log", 3'000);
        // A second log, to show that the whole folder is kept back and not just the log now in
        // use.
        vuzavo::test::writeSized(real, state + "/VuzavoVuzeraz/earlier.log", 2'000);
        const std::vector<std::string> own = {real.str() + "/" + cache + "/VuzavoVuzeraz",
                                              real.str() + "/.config/VuzavoVuzeraz",
                                              real.str() + "/" + state + "/VuzavoVuzeraz"};
        // True for one of the folders, for anything inside it, and for anything that contains it,
        // since taking a parent would take the folder along. The added slash keeps a neighbour
        // whose name merely begins the same from matching.
        auto ours = [&](const std::string& path) {
            return std::ranges::any_of(own, [&](const std::string& folder) {
                return path == folder || path.starts_with(folder + "/") || folder.starts_with(path + "/");
            });
        };

        stage.access = false;
        auto& scan = stage.make(stage.environment());
        vuzavo::test::FakeNavigator navigation;
        FullCareModel care = careOver(scan, stage, navigation);
        // Only Full Care is started; its scan has to bring the scan model to `done` as well, which
        // is checked below. Both offers then come from one scan.
        care.startScan();
        ASSERT_TRUE(stage.runUntil([&] { return care.phase() == FullCarePhase::result; }));
        ASSERT_EQ(scan.phase(), ScanPhase::done);

        const std::set<std::string> caches = offeredCaches(scan, [&](const ScanItem& item) { return ours(item.path); });
        std::set<std::string> expected = linux.offered().at("caches");
        // `LinuxHome` wrote its caches to ~/.cache, which is not scanned once the cache home has
        // moved. The six Electron folders under ~/.config remain expected; the other seven do not.
        if (c.moved.count("XDG_CACHE_HOME"))
            std::erase_if(expected, [](const std::string& id) { return id.starts_with(".cache/"); });
        expected.insert(".cache/stale-tool"); // a moved cache home still goes by ~/.cache
        EXPECT_EQ(caches, expected);
        // Makes sure the loop below has something to check: with no safe items it would pass
        // without testing anything.
        ASSERT_GT(care.safeBytes(), 0);
        for (const auto& item : care.safeItems()) {
            for (const auto& path : item.paths) EXPECT_FALSE(ours(path.path)) << item.id << " takes " << path.path;
        }
        // The link lies outside the temporary home, so it has to be removed here. `fs::remove`
        // deletes the link and leaves its target alone.
        if (c.linkedHome) fs::remove(linked);
    }
}

// The user's own folders that user-dirs.dirs names are never offered, nor anything in them, wherever
// the user put them: a download folder in ~/.cache, one deeper in a cache, one among an
// application's caches, one that is a link. The scan leaves them out for Full Care as well.
TEST(LinuxHome, TheUsersOwnFoldersAreNeverOffered) {
    for (const bool fixture : {false, true}) {
        SCOPED_TRACE(fixture ? "fixture home in the Linux layout" : "live home");
        vuzavo::test::ScanStage stage;
        // Only one of the two homes is built in each pass, and `home` points to it through their
        // common base. They are declared before the models, so they are destroyed after them.
        std::optional<LiveHome> live;
        std::optional<vuzavo::test::FixtureHome> fixtureHome;
        daziru::test::TempDir* home = nullptr;
        if (fixture) {
            home = &fixtureHome.emplace();
            home->writeFile(".daziru-fixture/layout", "linux");
        } else {
            home = &live.emplace(std::map<std::string, std::string>{{"DAZIRU_HOME", ""}});
        }
        LinuxHome linux(home->path());
        // Written after `LinuxHome`, whose own user-dirs.dirs is filler; the other way round these
        // entries would be lost.
        home->writeFile(".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/.cache/Downloads\"\n"
                                                  "XDG_DOCUMENTS_DIR=\"$HOME/.cache/work/Documents\"\n"
                                                  "XDG_MUSIC_DIR=\"$HOME/.config/Code/GPUCache\"\n"
                                                  "XDG_VIDEOS_DIR=\"$HOME/.cache/Videos\"\n"
                                                  "XDG_PICTURES_DIR=\"$HOME/Downloads\"\n");
        vuzavo::test::writeSized(*home, ".cache/Downloads/report.pdf", 40'000);
        vuzavo::test::writeSized(*home, ".cache/work/Documents/thesis.odt", 30'000);
        // Junk that shares the item `.cache/work` with the user's Documents folder. Offering that
        // item would take the documents along, so the whole item has to stay out, this file
        // included.
        vuzavo::test::writeSized(*home, ".cache/work/scratch.bin", 5'000);
        vuzavo::test::writeSized(*home, "films/clip.mp4", 20'000);
        fs::create_directory_symlink(home->path() / "films", home->path() / ".cache/Videos");
        // Item ids, not the folders as the user named them: for `.cache/work/Documents` the item
        // that must not appear is `.cache/work`.
        const std::set<std::string> users = {".cache/Downloads", ".cache/work", ".config/Code/GPUCache",
                                             ".cache/Videos"};

        vuzavo::test::FakeNavigator navigation;
        stage.access = false;
        auto& scan = stage.make(stage.environment());
        FullCareModel care = careOver(scan, stage, navigation);
        care.startScan();
        ASSERT_TRUE(stage.runUntil([&] { return care.phase() == FullCarePhase::result; }));
        ASSERT_EQ(scan.phase(), ScanPhase::done);

        const std::set<std::string> caches =
            offeredCaches(scan, [&](const ScanItem& item) { return users.count(item.id) > 0; });
        std::set<std::string> expected = linux.offered().at("caches");
        // This cache has become the music folder. The application's other caches,
        // `.config/Code/Cache` among them, are still expected, so one user folder must not shield
        // its neighbours.
        expected.erase(".config/Code/GPUCache");
        EXPECT_EQ(caches, expected);
        ASSERT_GT(care.safeBytes(), 0);
        for (const auto& item : care.safeItems()) {
            for (const auto& path : item.paths) {
                for (const auto& user : users) {
                    const std::string folder = home->str() + "/" + user;
                    // Fails for the folder itself, for something in it and for a parent of it. For
                    // `.cache/work` the parent case would be an item that takes all of `.cache`.
                    EXPECT_FALSE(path.path == folder || path.path.starts_with(folder + "/") ||
                                 folder.starts_with(path.path + "/"))
                        << item.id << " takes " << path.path;
                }
            }
        }
    }
}

// A fixture home in the Linux layout offers the logs lying in the home itself, as a live home
// does, and cleans them into its own desktop Trash; a place that only leads to the home is still
// not measured.
TEST(LinuxHome, AFixtureHomeInTheLinuxLayoutOffersAndCleansTheLogsInTheHomeItself) {
    vuzavo::test::FixtureHome fixture;
    fixture.writeFile(".daziru-fixture/layout", "linux");
    LinuxHome home(fixture.path());
    // `LinuxHome` left a real folder here, and a link cannot be created over an existing path, so
    // the folder goes first.
    fs::remove_all(fixture.path() / ".local/share/xorg");
    fs::create_directory_symlink(fixture.path(), fixture.path() / ".local/share/xorg"); // leads to the home
    // Has to exist before the scan, because the skipped place is reported while scanning.
    daziru::platform::LogCapture log;

    ScanCategory logs = *ScanCategory::find("logs");
    auto result = CategoryScanner::scan(logs);
    ASSERT_TRUE(result);
    std::set<std::string> ids;
    for (const auto& item : result->items) ids.insert(item.id);
    std::set<std::string> expected = home.offered().at("logs");
    // The two Xorg logs went with the removed folder, so four of the six logs remain. Following
    // the link would bring the home's own logs in a second time under other ids.
    std::erase_if(expected, [](const std::string& id) { return id.starts_with(".local/share/xorg/"); });
    EXPECT_EQ(ids, expected);
    EXPECT_TRUE(ids.count(".xsession-errors"));
    // Compares the full list, so the skipped place has to be reported exactly once, with both the
    // link and where it leads.
    EXPECT_EQ(log.linesStartingWith("clean: skipped, leads out of the fixture: "),
              std::vector<std::string>{"clean: skipped, leads out of the fixture: " + fixture.str() +
                                       "/.local/share/xorg -> " + fixture.str()});

    // `scan` returns the items without putting them into the category, and the plan is made from
    // the category, so they are copied over first.
    logs.items = result->items;
    // One selected item out of four: the single outcome below shows that the plan leaves the
    // unselected ones alone.
    for (auto& item : logs.items) item.selected = item.id == ".xsession-errors";
    auto outcomes = Cleaner::run(Cleaner::plan({logs}));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].failure);
    EXPECT_FALSE(fs::exists(fixture.path() / ".xsession-errors"));
    // Found under its own name in the Trash of this fixture, so the file was moved there and not
    // deleted.
    EXPECT_TRUE(fs::exists(fixture.path() / ".local/share/Trash/files/.xsession-errors"));
}

// A Trash that holds an item's name under every name a move may take: the item stays where it is,
// and the outcome and the log give the Trash's reason and what would help, in a live home and in a
// fixture home in the Linux layout alike.
TEST(LinuxHome, ATrashWithoutAFreeNameKeepsTheItemAndSaysWhy) {
    for (const bool fixture : {false, true}) {
        std::optional<LiveHome> live;
        std::optional<vuzavo::test::FixtureHome> fixtureHome;
        daziru::test::TempDir* home = nullptr;
        if (fixture) {
            home = &fixtureHome.emplace();
            home->writeFile(".daziru-fixture/layout", "linux");
        } else {
            home = &live.emplace();
        }
        vuzavo::test::writeSized(*home, ".cache/junk/blob", 9'000);
        // Only the .trashinfo records are written, without files to go with them; a record alone
        // is enough to make a name count as taken.
        for (const char* taken : {"junk", "junk.2"})
            home->writeFile(std::string(".local/share/Trash/info/") + taken + ".trashinfo");
        // With two attempts the names tried are `junk` and `junk.2`, both taken above, so the move
        // runs out of names without filling a Trash with records.
        vuzavo::test::TrashNameAttempts attempts(2);
        daziru::platform::LogCapture log;

        ScanCategory caches = *ScanCategory::find("caches");
        auto result = CategoryScanner::scan(caches);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->items.size(), 1u) << fixture;
        caches.items = result->items;
        caches.items[0].selected = true;
        const std::string path = caches.items[0].path;
        auto outcomes = Cleaner::run(Cleaner::plan({caches}));
        ASSERT_EQ(outcomes.size(), 1u);
        // Fails on a successful clean as well, since an outcome without a failure is not equal to
        // `trashFull`.
        EXPECT_EQ(outcomes[0].failure, CleanFailure::trashFull) << fixture;
        EXPECT_TRUE(fs::exists(path));
        // The order counts: first the reason with the advice, then the failed item. Any further
        // line that begins with "clean: " would fail the comparison too.
        EXPECT_EQ(log.linesStartingWith("clean: "),
                  (std::vector<std::string>{
                      "clean: error: no free name in the Trash for " + path + "; emptying the Trash makes room",
                      "clean: FAILED (trashFull) " + path}))
            << fixture;
    }
}
