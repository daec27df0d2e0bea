/*
 * Checks the path from scanned items to files that are really removed: a scan fills a category,
 * Cleaner::plan turns its selected items into jobs, and Cleaner::run carries them out and returns
 * one outcome per job or per batched item. Several tests change the disk between these steps,
 * since a run must notice what has moved, vanished or been replaced since the scan. Most use a
 * FixtureHome, where the Trash is a plain folder and simulator commands are only logged; LiveHome
 * tests use the desktop Trash with its info files. The captured log lines starting with "clean:"
 * are checked as well, so their wording counts.
 */
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/Trash.h"
#include "VuzavoVuzeraz/Cleanup/CategoryScanner.h"
#include "VuzavoVuzeraz/Cleanup/Cleaner.h"
#include "VuzavoVuzeraz/Cleanup/OllamaLibrary.h"
#include "tests/Support/ChildProcess.h"
#include "tests/VuzavoVuzerazCore/CleanupFixtures.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace vuzavo;
using daziru::platform::LogCapture;
using vuzavo::test::FixtureHome;
using vuzavo::test::LiveHome;
using vuzavo::test::writeSized;
namespace fs = std::filesystem;

namespace {

// The catalogue row with the items a scan finds now, all selected.
ScanCategory measured(const char* id) {
    ScanCategory category = *ScanCategory::find(id);
    auto result = CategoryScanner::scan(category);
    // This has to be an EXPECT, because the ASSERT macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_TRUE(result) << id;
    if (result) category.items = result->items;
    for (auto& item : category.items) item.selected = true;
    return category;
}

// Returns a reference into the category, so setting selected through it changes what a later plan
// sees. It is valid only until items are added or replaced. An unknown title throws, which fails
// the test.
ScanItem& itemTitled(ScanCategory& category, std::string_view title) {
    for (auto& item : category.items) {
        if (item.title == title) return item;
    }
    throw std::runtime_error("no item " + std::string(title));
}

// An empty optional means the item was cleaned. An unknown title must therefore throw, or it would
// pass for a success.
std::optional<CleanFailure> failureOf(const std::vector<CleanOutcome>& outcomes, std::string_view title) {
    for (const auto& outcome : outcomes) {
        if (outcome.title == title) return outcome.failure;
    }
    throw std::runtime_error("no outcome " + std::string(title));
}

} // namespace

// validated takes a path and its root and gives back either the path in plain form or the reason
// for refusing it. What counts is where the path really leads, not how it is spelled.
TEST(Cleaner, ValidationRefusesWhatLeavesItsRoot) {
    FixtureHome home;
    daziru::test::TempDir outside;
    outside.writeFile("target/file", "x");
    home.writeFile("Library/Caches/a/data", "x");
    home.writeFile(".xsession-errors", "x");
    fs::create_symlink(outside / "target", home / "Library/Caches/link");              // the link itself is the item
    fs::create_directory_symlink(outside / "target", home / "Library/Caches/swapped"); // a folder on the way leads out
    const std::string root = home.str() + "/Library/Caches";

    // Each row sets either candidate or failure. The check below dereferences failure whenever
    // candidate is empty, so a row with neither would break the test.
    struct Case {
        std::string path;
        std::string root;
        std::optional<std::string> candidate;
        std::optional<CleanFailure> failure;
    };
    // A trailing slash and a detour such as Library/../Library vanish from an accepted path. A
    // path that ends at the root itself, as /a/.. does, is blocked, because otherwise one item
    // could take the whole root. Missing is the answer for a path that lies in the right place but
    // does not exist, also when its parent or the root is gone.
    const Case cases[] = {
        {root + "/a", root, root + "/a", std::nullopt},
        {root + "/a/", root, root + "/a", std::nullopt},
        {home.str() + "/Library/../Library/Caches/a", root, root + "/a", std::nullopt},
        {root + "/link", root, root + "/link", std::nullopt},
        {root + "/swapped/file", root, std::nullopt, CleanFailure::blocked},
        {root, root, std::nullopt, CleanFailure::blocked},
        {root + "/a/..", root, std::nullopt, CleanFailure::blocked},
        {root + "/.", root, std::nullopt, CleanFailure::blocked},
        {"/", root, std::nullopt, CleanFailure::blocked},
        {"", root, std::nullopt, CleanFailure::blocked},
        {home.str() + "/Library/other", root, std::nullopt, CleanFailure::blocked},
        {root + "/missing", root, std::nullopt, CleanFailure::missing},
        {root + "/nope/x", root, std::nullopt, CleanFailure::missing},
        {home.str() + "/gone/x", home.str() + "/gone", std::nullopt, CleanFailure::missing},
        {(outside / "target/file").string(), (outside / "target").string(), std::nullopt,
         CleanFailure::blocked},                                                    // root outside the fixture home
        {home.str() + "/Library", home.str(), std::nullopt, CleanFailure::blocked}, // a folder of the home
        {home.str() + "/.xsession-errors", home.str(), home.str() + "/.xsession-errors", std::nullopt}, // a file in it
    };
    for (const auto& c : cases) {
        auto result = Cleaner::validated(c.path, c.root);
        if (c.candidate) {
            ASSERT_TRUE(result) << c.path;
            EXPECT_EQ(*result, *c.candidate);
        } else {
            ASSERT_FALSE(result) << c.path;
            EXPECT_EQ(result.error(), *c.failure) << c.path;
        }
    }
}

// Follows two categories through plan and run. Unselected items and the category without items
// give no job, and the removal method in each job depends on the category.
TEST(Cleaner, PlansOneJobPerSelectedItemAndDeletesPermanentlyOnlyTheTrash) {
    FixtureHome home;
    auto old = writeSized(home, ".Trash/old.txt", 5000);
    // This entry is already called app, so the app folder from the logs cannot keep its name in
    // the Trash and becomes app 2.
    writeSized(home, ".Trash/app/kept", 100);
    auto log = writeSized(home, "Library/Logs/app/log.txt", 9000);
    writeSized(home, "Library/Logs/unselected.log", 100);

    auto trash = measured("trash");
    itemTitled(trash, "app").selected = false;
    auto logs = measured("logs");
    logs.removal = RemovalMethod::permanent; // honoured for the Trash category only
    itemTitled(logs, "unselected.log").selected = false;
    auto nothing = *ScanCategory::find("npm");

    auto jobs = Cleaner::plan({trash, logs, nothing});
    ASSERT_EQ(jobs.size(), 2u);
    const auto& oldItem = itemTitled(trash, "old.txt");
    // The size and the identities in the job are those the scan recorded. They travel along so
    // that a run can compare the disk with what was scanned.
    EXPECT_EQ(jobs[0], (CleanJob{"trash",
                                 ".Trash/old.txt",
                                 "old.txt",
                                 home.str() + "/.Trash",
                                 {{home.str() + "/.Trash/old.txt", old, oldItem.identity}},
                                 RemovalMethod::permanent,
                                 false,
                                 oldItem.rootIdentity}));
    EXPECT_TRUE(oldItem.identity && oldItem.rootIdentity);
    EXPECT_EQ(jobs[1].method, RemovalMethod::trash);

    LogCapture capture;
    std::vector<CleanOutcome> reported;
    auto outcomes = Cleaner::run(jobs, [&](const CleanOutcome& outcome) { reported.push_back(outcome); });
    // The callback gets the same outcomes in the same order as the returned list, so progress can
    // be shown while the run goes on.
    EXPECT_EQ(outcomes, reported);
    EXPECT_EQ(outcomes, (std::vector<CleanOutcome>{{"trash", ".Trash/old.txt", "old.txt", old, std::nullopt},
                                                   {"logs", "Library/Logs/app", "app", log, std::nullopt}}));
    EXPECT_FALSE(fs::exists(home / ".Trash/old.txt"));
    EXPECT_TRUE(fs::exists(home / ".Trash/app 2/log.txt")) << "the name clash in the fixture Trash";
    EXPECT_TRUE(fs::exists(home / "Library/Logs/unselected.log"));
    EXPECT_EQ(capture.linesStartingWith("clean:"),
              (std::vector<std::string>{"clean: deleted permanently " + home.str() + "/.Trash/old.txt",
                                        "clean: trashed " + home.str() + "/Library/Logs/app -> " + home.str() +
                                            "/.Trash/app 2"}));
}

// A plan can be out of date by the time it runs. Each path is therefore checked again during the
// run, and a failed item does not stop the ones after it.
TEST(Cleaner, VanishedAndSwappedItemsFailAndTheRestIsStillCleaned) {
    FixtureHome home;
    daziru::test::TempDir outside;
    writeSized(home, "Library/Developer/Xcode/Archives/2024-05-01/App.xcarchive/x", 5000);
    auto kept = writeSized(home, "Library/Developer/Xcode/Archives/2024-06-01/Other.xcarchive/x", 5000);
    writeSized(home, "Library/Developer/Xcode/Archives/2024-06-01/Gone.xcarchive/x", 3000);
    auto jobs = Cleaner::plan({measured("archives")});
    ASSERT_EQ(jobs.size(), 3u);

    // Between plan and run: one archive is deleted, and a date folder is swapped for a link to
    // a folder outside the root that holds an archive of the same name.
    fs::remove_all(home / "Library/Developer/Xcode/Archives/2024-06-01/Gone.xcarchive");
    // A rename works only within one file system, so both temporary folders must lie on the same
    // one.
    fs::rename(home / "Library/Developer/Xcode/Archives/2024-05-01", outside / "2024-05-01");
    fs::create_directory_symlink(outside / "2024-05-01", home / "Library/Developer/Xcode/Archives/2024-05-01");

    LogCapture capture;
    auto outcomes = Cleaner::run(jobs);
    EXPECT_EQ(failureOf(outcomes, "App"), CleanFailure::blocked);
    EXPECT_EQ(failureOf(outcomes, "Gone"), CleanFailure::missing);
    EXPECT_EQ(failureOf(outcomes, "Other"), std::nullopt);
    // A failed item counts as 0 freed bytes, whatever size the scan had found. Other is the only
    // success, so its size is the only one expected.
    for (const auto& outcome : outcomes) EXPECT_EQ(outcome.freed, outcome.failure ? 0 : kept);
    EXPECT_TRUE(fs::exists(outside / "2024-05-01/App.xcarchive/x")) << "nothing outside the root is touched";
    const std::string archives = home.str() + "/Library/Developer/Xcode/Archives";
    auto failed = capture.linesStartingWith("clean: FAILED");
    // Sorting makes the check independent of the order of the jobs.
    std::sort(failed.begin(), failed.end());
    EXPECT_EQ(failed, (std::vector<std::string>{"clean: FAILED (blocked) " + archives + "/2024-05-01/App.xcarchive",
                                                "clean: FAILED (missing) " + archives + "/2024-06-01/Gone.xcarchive"}));
}

// With all unavailable devices selected, one command removes them together; with only some
// selected, each is named. The fixture logs the command and runs nothing.
TEST(Cleaner, UnavailableSimulatorsGoInOneDeletionWhenAllAreSelected) {
    FixtureHome home;
    const std::string devices = "Library/Developer/CoreSimulator/Devices/";
    const std::string ids[] = {"AAAAAAAA-1111-2222-3333-444444444444", "BBBBBBBB-1111-2222-3333-444444444444"};
    ScanCategory unavailable = *ScanCategory::find("simulatorsUnavailable");
    for (const auto& id : ids) {
        auto bytes = writeSized(home, devices + id + "/data", 5000);
        // These items are built by hand and not scanned, so their identities keep the default
        // values. The root is the devices path without its final slash, which substr cuts off.
        unavailable.items.push_back({devices + id, id, std::nullopt, bytes,
                                     home.str() + "/" + devices.substr(0, devices.size() - 1),
                                     home.str() + "/" + devices + id, "simulatorsUnavailable", true});
    }

    LogCapture capture;
    auto outcomes = Cleaner::run(Cleaner::plan({unavailable}));
    // One command was issued, but each device still gets an outcome of its own with the bytes it
    // frees.
    ASSERT_EQ(outcomes.size(), 2u);
    for (const auto& outcome : outcomes) {
        EXPECT_FALSE(outcome.failure);
        EXPECT_GT(outcome.freed, 0);
    }
    EXPECT_EQ(capture.linesStartingWith("clean:"),
              std::vector<std::string>{"clean: simctl (fixture, not executed): xcrun simctl delete unavailable"});

    // The earlier lines must go first, or the next check would find two commands. One device of
    // the two is now left out, so a command for all unavailable ones would remove too much.
    capture.clear();
    unavailable.items[1].selected = false;
    auto jobs = Cleaner::plan({unavailable});
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_FALSE(jobs[0].batch);
    Cleaner::run(jobs);
    EXPECT_EQ(capture.linesStartingWith("clean:"),
              std::vector<std::string>{"clean: simctl (fixture, not executed): xcrun simctl delete " + ids[0]});
    EXPECT_TRUE(fs::exists(home / (devices + ids[0]))) << "the simulator command removes devices, not the cleaner";

    // A folder that is no device identifier is refused by the simulator command.
    writeSized(home, devices + "not-a-device/data", 100);
    ScanCategory simulators = *ScanCategory::find("simulators");
    simulators.items.push_back({devices + "not-a-device", "x", std::nullopt, 100, unavailable.items[0].root,
                                unavailable.items[0].root + "/not-a-device", std::nullopt, true});
    // The folder does lie below its root, so it is not reported as blocked; the refusal over its
    // name appears as other.
    EXPECT_EQ(Cleaner::run(Cleaner::plan({simulators})).front().failure, CleanFailure::other);
}

// Several models can refer to the same data file. A data file may go only when no remaining model
// needs it, so each step below selects other models and checks which files their jobs contain.
TEST(Cleaner, LocalModelsTakeOnlyTheirOwnDataFiles) {
    FixtureHome home;
    // Builds a manifest with one config digest and one layer digest per letter, each digest being
    // that letter 64 times. Here manifest('a', "ec") refers to a, e and c. Both tags of big thus
    // share all their files, and small uses b and also e.
    auto manifest = [](char config, std::string layers) {
        std::string json = R"({"config": {"digest": "sha256:)" + std::string(64, config) + R"("}, "layers": [)";
        for (std::size_t index = 0; index < layers.size(); ++index) {
            json +=
                (index ? ", " : "") + std::string(R"({"digest": "sha256:)") + std::string(64, layers[index]) + "\"}";
        }
        return json + "]}";
    };
    const std::string store = ".ollama/models/";
    home.writeFile(store + "manifests/registry.ollama.ai/library/big/latest", manifest('a', "ec"));
    home.writeFile(store + "manifests/registry.ollama.ai/library/big/copy", manifest('a', "ec"));
    home.writeFile(store + "manifests/registry.ollama.ai/library/small/latest", manifest('b', "e"));
    std::map<char, std::int64_t> sizes;
    // The file name has a dash after sha256 where the digest in the manifest has a colon.
    for (char c : {'a', 'b', 'c', 'e'})
        sizes[c] = writeSized(home, store + "blobs/sha256-" + std::string(64, c), 30000);
    const std::string root = home.str() + "/" + store.substr(0, store.size() - 1);

    // A model whose data files another tag still uses: only its manifest goes, and the job is
    // sized by that manifest alone.
    auto models = measured("ollama");
    for (auto& item : models.items) item.selected = item.title == "big:copy";
    auto jobs = Cleaner::plan({models});
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_EQ(jobs[0].parts.size(), 1u);
    // The first part of a job is the manifest, and data files follow it. The item's own size
    // includes the shared files, so it is larger than what this job can free.
    EXPECT_EQ(jobs[0].parts[0].bytes, OllamaLibrary::fileSize(root + "/manifests/registry.ollama.ai/library/big/copy"));
    EXPECT_LT(jobs[0].parts[0].bytes, itemTitled(models, "big:copy").bytes);

    // When a model's manifest cannot be removed, its data files stay too.
    for (auto& item : models.items) item.selected = item.title != "big:copy";
    // Selected are now big:latest and small:latest. The unselected big:copy still needs a, c and
    // e, which leaves b as the only data file that can go.
    jobs = Cleaner::plan({models});
    ASSERT_EQ(jobs.size(), 2u);
    // With its manifest gone after planning, the job for small fails as missing. File b belongs to
    // that job, so it must stay, and one line in the log says so.
    fs::remove(home / (store + "manifests/registry.ollama.ai/library/small/latest"));
    LogCapture capture;
    auto outcomes = Cleaner::run(jobs);
    EXPECT_EQ(failureOf(outcomes, "small:latest"), CleanFailure::missing);
    EXPECT_TRUE(fs::exists(home / (store + "blobs/sha256-" + std::string(64, 'b'))));
    EXPECT_EQ(capture.linesStartingWith("clean: kept").size(), 1u);

    // Two tags of one model share every file: each file goes once, the one used by another
    // model stays.
    home.writeFile(store + "manifests/registry.ollama.ai/library/small/latest", manifest('b', "e"));
    // Both manifests are gone by now, small's removed by hand and big's by the run above. They are
    // written again so that the next scan finds all three models.
    home.writeFile(store + "manifests/registry.ollama.ai/library/big/latest", manifest('a', "ec"));
    models = measured("ollama");
    for (auto& item : models.items) item.selected = item.title.starts_with("big:");
    jobs = Cleaner::plan({models});
    ASSERT_EQ(jobs.size(), 2u);
    std::vector<std::string> blobParts;
    for (const auto& job : jobs) {
        // Index 0 is the manifest and is skipped. The data files of both jobs are pooled, because
        // it does not matter which job takes a shared file, only that it is listed once.
        for (std::size_t index = 1; index < job.parts.size(); ++index) blobParts.push_back(job.parts[index].path);
    }
    std::sort(blobParts.begin(), blobParts.end());
    EXPECT_EQ(blobParts, (std::vector<std::string>{root + "/blobs/sha256-" + std::string(64, 'a'),
                                                   root + "/blobs/sha256-" + std::string(64, 'c')}));
    outcomes = Cleaner::run(jobs);
    std::int64_t freed = 0;
    for (const auto& outcome : outcomes) {
        EXPECT_FALSE(outcome.failure);
        freed += outcome.freed;
    }
    // The files a and c count once each although both tags used them, and each job adds its own
    // manifest.
    EXPECT_EQ(freed, sizes['a'] + sizes['c'] + jobs[0].parts[0].bytes + jobs[1].parts[0].bytes);
    EXPECT_TRUE(fs::exists(home / (store + "blobs/sha256-" + std::string(64, 'e')))) << "still used by small";
}

TEST(Cleaner, RefusedAccessIsAPermissionFailure) {
    FixtureHome home;
    writeSized(home, "Library/Caches/item/data", 5000);
    // The Trash exists beforehand, so the run does not have to create it and the refusal comes
    // from the item's own folder.
    home.makeDir(".Trash");
    auto jobs = Cleaner::plan({measured("caches")});
    vuzavo::test::openToEveryone(home);
    // The root stays root's: nobody may not take entries out of it.
    ASSERT_EQ(::chown((home / "Library/Caches").c_str(), 0, 0), 0);

    std::string failure = daziru::test::runInChild([&]() -> std::string {
        if (auto error = daziru::test::becomeNobody(); !error.empty()) return error;
        LogCapture quiet;
        auto outcomes = Cleaner::run(jobs);
        if (outcomes.size() != 1 || outcomes[0].failure != CleanFailure::permission || outcomes[0].freed != 0) {
            return "expected one permission failure";
        }
        return {};
    });
    EXPECT_EQ(failure, "");
    // The parent looks at the disk itself: after the refused move the item must still be complete
    // in its old place.
    EXPECT_TRUE(fs::exists(home / "Library/Caches/item/data"));
}

TEST(Cleaner, LiveModeMovesToTheHomeTrashWithExactRestorePaths) {
    LiveHome home;
    // The name contains a percent sign, spaces and a hash, which have to be escaped in the info
    // file: 100% done #1.log is written as 100%25%20done%20%231.log. Both files share the name, so
    // they clash in the Trash.
    writeSized(home, ".cache/100% done #1.log", 5000);
    writeSized(home, ".local/state/100% done #1.log", 5000);
    LogCapture capture;
    auto outcomes = Cleaner::run(Cleaner::plan({measured("caches"), measured("logs")}));
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_FALSE(outcomes[0].failure || outcomes[1].failure);
    EXPECT_EQ(capture.linesStartingWith("clean:"),
              (std::vector<std::string>{"clean: trashed " + home.str() + "/.cache/100% done #1.log",
                                        "clean: trashed " + home.str() + "/.local/state/100% done #1.log"}));

    const std::string trash = home.str() + "/.local/share/Trash";
    auto entries = daziru::platform::trashEntries(trash);
    ASSERT_TRUE(entries);
    std::set<std::string> origins, names;
    for (const auto& entry : *entries) {
        origins.insert(entry.originalPath);
        names.insert(entry.name);
        auto info = daziru::test::readFile(trash + "/info/" + entry.name + ".trashinfo");
        // The newline belongs to the search text, so a longer path that merely begins the same way
        // does not match.
        EXPECT_NE(info.find("Path=" + daziru::platform::encodeTrashPath(entry.originalPath) + "\n"), std::string::npos)
            << info;
        EXPECT_NE(info.find("100%25%20done%20%231"), std::string::npos) << info;
    }
    EXPECT_EQ(origins, (std::set<std::string>{home.str() + "/.cache/100% done #1.log",
                                              home.str() + "/.local/state/100% done #1.log"}));
    EXPECT_EQ(names.size(), 2u) << "the second item of the same name gets a name of its own";
}

// Each process is a folder with a number for its name and a comm file holding the program's name.
// Programs that are not developer tools, such as bash, are left out. The folder self also says
// Xcode but has no number, so Xcode must disappear from the list once folder 12 is removed.
TEST(RunningTools, FollowTheRunningProcesses) {
    daziru::test::TempDir proc;
    proc.writeFile("12/comm", "Xcode\n");
    proc.writeFile("34/comm", "Simulator\n");
    proc.writeFile("56/comm", "bash\n");
    proc.writeFile("self/comm", "Xcode\n");
    {
        LiveHome live;
        EXPECT_EQ(RunningTools::names(proc.str()), (std::vector<std::string>{"Simulator", "Xcode"}));
        fs::remove_all(proc / "12");
        EXPECT_EQ(RunningTools::names(proc.str()), (std::vector<std::string>{"Simulator"}));
    }
}

// Without a root the machine's own processes are read.
TEST(RunningToolsLive, NoDeveloperToolsRunOnATestMachine) {
    // This passes only while none of the known tools runs on the machine. The separate suite name
    // lets a test filter leave it out.
    LiveHome live;
    EXPECT_TRUE(RunningTools::names().empty()) << "no developer tools run here";
}

// In the desktop Trash an entry lies under files and its origin is kept under info. Deleting only
// the entry would leave an info file that describes nothing.
TEST(Cleaner, EmptyingTheDesktopTrashTakesEachEntrysInfoFileAlong) {
    LiveHome home;
    // Items trashed earlier by a file manager: the entries and their info files.
    writeSized(home, "Library/Caches/old/data", 5000);
    writeSized(home, "Library/Caches/kept/data", 5000);
    ASSERT_TRUE(daziru::platform::moveToTrash(home.str() + "/Library/Caches/old"));
    ASSERT_TRUE(daziru::platform::moveToTrash(home.str() + "/Library/Caches/kept"));
    const std::string trash = home.str() + "/.local/share/Trash";

    auto category = measured("trash");
    ASSERT_EQ(category.items.size(), 2u);
    EXPECT_EQ(category.displayPath(), "~/.local/share/Trash/files");
    // The entry left out shows that only the info files of deleted entries go.
    itemTitled(category, "kept").selected = false;
    auto outcomes = Cleaner::run(Cleaner::plan({category}));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].failure);
    EXPECT_FALSE(fs::exists(trash + "/files/old"));
    EXPECT_FALSE(fs::exists(trash + "/info/old.trashinfo"));
    EXPECT_TRUE(fs::exists(trash + "/info/kept.trashinfo"));
    // A slash at the end of the path does not change the result; the entry's name is still kept.
    EXPECT_EQ(daziru::platform::trashInfoPathFor(trash + "/files/kept/"), trash + "/info/kept.trashinfo");
    EXPECT_EQ(daziru::platform::trashInfoPathFor(home.str() + "/Library/files/x"), std::nullopt)
        << "no info folder beside it";
}

// Covers a root that is exchanged for a link after the scan. The item's path then still exists,
// but leads to other data, which must not be deleted or moved.
TEST(Cleaner, ARootReplacedAfterTheScanFailsEveryItemAndTouchesNothing) {
    struct Case {
        const char* category;
        const char* root;
        const char* item;
    };
    const Case cases[] = {
        {"trash", ".Trash", "thesis.txt"}, // deleted permanently
        {"trash", ".local/share/Trash/files", "thesis.txt"},
        {"huggingface", ".cache/huggingface/hub", "models--a"}, // moved to the Trash
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        // Every row gets a new home, because the steps below rename its root and leave a link in
        // its place.
        FixtureHome home;
        writeSized(home, std::string(c.root) + "/" + c.item + "/data", 5000);
        auto category = measured(c.category);
        ASSERT_FALSE(category.items.empty());
        // Another folder of the same user, with an item of the same name.
        writeSized(home, std::string("report/") + c.item + "/data", 7000);
        // The scanned folder moves aside unharmed, and a link to report takes its name. The target
        // lies inside the same home, so a test for leaving the home would not notice the exchange.
        fs::rename(home / c.root, home.str() + "/aside");
        fs::create_directory_symlink(home / "report", home / c.root);

        LogCapture capture;
        // Planning happens after the exchange, yet the item still carries the root identity from
        // the scan, so a new plan alone does not make the replaced root acceptable.
        auto outcomes = Cleaner::run(Cleaner::plan({category}));
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].failure, CleanFailure::blocked);
        EXPECT_EQ(outcomes[0].freed, 0);
        EXPECT_TRUE(fs::exists(home / "report" / c.item / "data")) << "the link's target was touched";
        EXPECT_TRUE(fs::exists(home / "aside" / c.item / "data"));
        auto lines = capture.linesStartingWith("clean: error: ");
        // Besides the blocked outcome, the run logs one error line that gives the reason.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("is no longer the folder that was scanned"), std::string::npos) << lines[0];
    }
}
