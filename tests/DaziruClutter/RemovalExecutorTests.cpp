/*
 * Runs removal plans on temporary folders and checks the outcome of each item, what was moved and
 * what stayed. An executor judges an item by its resolved path against the allowed roots and
 * protected places, then hands it to a file operations object that does the move. Most tests use a
 * fixture Trash that can fail or call back on request; the later ones use the live operations,
 * with the environment pointed into the temporary folder first so that the user's own Trash is not
 * touched. Items are worked through shortest path first, while the report keeps the order of the
 * plan.
 */
#include "DaziruClutter/DiskScanner.h"
#include "DaziruClutter/RemovalExecutor.h"
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/RemovalCause.h"
#include "DaziruPlatform/ResolvedPaths.h"
#include "tests/Support/InodeFlag.h"
#include "tests/Support/MountTable.h"
#include "tests/Support/TempDir.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <linux/fs.h>

using namespace daziru::clutter;
using daziru::platform::EnvironmentOverride;
using daziru::test::TempDir;
using Kind = RemovalOutcome::Kind;
namespace fs = std::filesystem;

namespace {

// The fixture Trash: ".Trash" in the home folder, items under free names ("a.txt", "a.txt 2").
// Fails the moves the test names, and can run a hook after each move.
class FixtureTrash final : public ClutterFileOperations {
public:
    explicit FixtureTrash(fs::path home) : trash_(std::move(home) / ".Trash") {}

    // Compared as exact text with the path the executor passes on, which is the resolved one.
    std::vector<std::string> failing;
    std::vector<std::string> moved; // the paths it was asked to move, in order
    // Runs after a successful rename only, when the moved list already holds that item.
    std::function<void()> afterMove;

    bool itemExists(const std::string& path) const override { return daziru::platform::existsNoFollow(path); }

    // The path is recorded before the failure check, so a move refused on request also appears in
    // the moved list. On success the result is the item's new place in the Trash, with any number
    // added to its name.
    daziru::platform::Expected<std::optional<std::string>, ClutterFileError>
    moveToTrash(const daziru::platform::PinnedItem& item) override {
        const std::string& path = item.path;
        moved.push_back(path);
        if (std::find(failing.begin(), failing.end(), path) != failing.end()) {
            return daziru::platform::unexpected(ClutterFileError{"fixture", EACCES, "refused by the test"});
        }
        fs::create_directories(trash_);
        std::string name = fs::path(path).filename().string();
        fs::path destination = trash_ / name;
        // A rename would replace a file already at the destination, so a free name is sought
        // first: "a.txt", then "a.txt 2", "a.txt 3". Looking without following links makes a
        // dangling link count as a taken name too.
        for (int counter = 2; daziru::platform::existsNoFollow(destination.string()); ++counter) {
            destination = trash_ / (name + " " + std::to_string(counter));
        }
        // Renaming acts on a link itself and not on its target, which the row for link-to-target
        // depends on.
        if (std::rename(path.c_str(), destination.c_str()) != 0) {
            return daziru::platform::unexpected(ClutterFileError{"posix", errno, "rename failed"});
        }
        if (afterMove) afterMove();
        return std::optional<std::string>(destination.string());
    }

private:
    fs::path trash_;
};

// The members are initialised in the order they are declared: the folders need temp, the Trash
// needs home, and the executor needs both. The Trash is shared with the executor, so a test can
// set failures or a hook and read the moves after the executor is built.
struct Fixture {
    TempDir temp;
    fs::path home = temp.makeDir("home");
    fs::path root = temp.makeDir("home/Scan");
    std::shared_ptr<FixtureTrash> trash = std::make_shared<FixtureTrash>(home);
    RemovalExecutor executor{trash, home.string()};
};

} // namespace

// One plan mixes items that go, fail or are refused, to show that each gets its own outcome and
// that a failure or refusal does not end the run.
TEST(RemovalExecutor, OutcomesAndRefusals) {
    Fixture f;
    const fs::path& root = f.root;
    f.temp.writeFile("home/Scan/a.txt", "a");
    f.temp.writeFile("home/Scan/dir/inner.txt", "inner");
    f.temp.writeFile("home/Scan/fails.txt", "f");
    f.temp.writeFile("home/Scan/after-failure.txt", "g");
    f.temp.writeFile("home/Scan/Trip.PhotosLibrary/p.jpg", "p");
    f.temp.writeFile("home/Scan/.Trash-1000/files/t", "t");
    f.temp.writeFile("home/Scan2/x", "x");
    f.temp.writeFile("outside/secret.txt", "s");
    f.temp.writeFile("target.txt", "t");
    f.temp.writeFile("home/Scan/via-alias.txt", "v");
    fs::create_directory_symlink(f.temp / "outside", root / "escape"); // a link out of the root
    fs::create_directory_symlink(root, f.temp / "alias");              // a link into the root
    fs::create_symlink(f.temp / "target.txt", root / "link-to-target");
    f.trash->failing = {(root / "fails.txt").string()};

    struct Row {
        std::string path;
        RemovalOutcome outcome;
    };
    // Expects the plain name without a number, which holds because each name reaches the Trash
    // once.
    auto trashed = [&](const char* name) { return RemovalOutcome::trashed((f.home / ".Trash" / name).string()); };
    auto refused = [](RemovalRefusal why) { return RemovalOutcome::refused(why); };
    // inner.txt is listed before its folder and is still covered by it, because the shorter path
    // "dir" is handled first. The second a.txt is covered by the first in the same way, rather
    // than reported as already gone.
    const std::vector<Row> rows = {
        {(root / "dir/inner.txt").string(), RemovalOutcome::coveredByParent()}, // its folder goes first
        {(root / "a.txt").string(), trashed("a.txt")},
        {(root / "dir").string(), trashed("dir")},
        {(root / "a.txt").string(), RemovalOutcome::coveredByParent()}, // the same path again
        {(root / "fails.txt").string(), RemovalOutcome::failed({"fixture", EACCES, "refused by the test"})},
        {(root / "after-failure.txt").string(), trashed("after-failure.txt")},
        {(root / "gone.txt").string(), RemovalOutcome::alreadyGone()},
        {(root / "link-to-target").string(), trashed("link-to-target")},       // the link, not its target
        {(f.temp / "alias/via-alias.txt").string(), trashed("via-alias.txt")}, // judged where it really is
        {(root / "escape/secret.txt").string(), refused(RemovalRefusal::outsideScannedRoot)},
        {(f.temp / "outside/secret.txt").string(), refused(RemovalRefusal::outsideScannedRoot)},
        {(f.home / "Scan2/x").string(), refused(RemovalRefusal::outsideScannedRoot)}, // a textual prefix only
        {"/usr/local/lib/x", refused(RemovalRefusal::outsideScannedRoot)},
        {"/usr/bin/x", refused(RemovalRefusal::systemPath)},
        {"/usr/local", refused(RemovalRefusal::protectedLocation)},
        {root.string() + "/", refused(RemovalRefusal::protectedLocation)}, // the root itself
        {f.home.string(), refused(RemovalRefusal::protectedLocation)},
        {(f.home / "Documents").string(), refused(RemovalRefusal::protectedLocation)},
        {(f.home / "Library/CloudStorage").string(), refused(RemovalRefusal::protectedLocation)},
        {(f.home / ".config").string(), refused(RemovalRefusal::protectedLocation)},
        {"/Volumes/External", refused(RemovalRefusal::protectedLocation)},
        {"/media/ann/USB", refused(RemovalRefusal::protectedLocation)},
        {(root / ".Trash-1000/files/t").string(), refused(RemovalRefusal::protectedLocation)},
        {(root / "Trip.PhotosLibrary/p.jpg").string(), refused(RemovalRefusal::photosLibrary)},
    };
    RemovalPlan plan;
    plan.allowedRoots = {root.string()};
    // Sizes are 1, 2, 3 and so on by row, so a sum shows which rows were counted.
    for (std::size_t i = 0; i < rows.size(); ++i)
        plan.items.push_back({rows[i].path, static_cast<std::int64_t>(i + 1)});

    std::vector<RemovalProgress> progress;
    RemovalReport report = f.executor.execute(plan, {}, [&](const RemovalProgress& p) { progress.push_back(p); });

    ASSERT_EQ(report.outcomes.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(report.outcomes[i].item, plan.items[i]) << "plan order";
        EXPECT_EQ(report.outcomes[i].outcome, rows[i].outcome) << rows[i].path;
    }
    EXPECT_TRUE(fs::exists(f.temp / "target.txt"));
    EXPECT_TRUE(fs::exists(f.temp / "outside/secret.txt"));
    // The folder part of a path is resolved and its last name is not. So alias/via-alias.txt is
    // moved as the file in the scanned root, while link-to-target goes as the link.
    EXPECT_NE(std::find(f.trash->moved.begin(), f.trash->moved.end(), (root / "via-alias.txt").string()),
              f.trash->moved.end())
        << "moved by its resolved path";
    EXPECT_EQ(report.trashedCount(), 5);
    // Rows 2, 3, 6, 8 and 9, which makes 28. The folder adds its own size of 3, and the covered
    // inner.txt adds nothing on top of it.
    EXPECT_EQ(report.trashedSize(), 2 + 3 + 6 + 8 + 9);
    // The plan's total takes in every row, refused ones as well: 24 rows give 24 * 25 / 2 = 300.
    EXPECT_EQ(plan.totalSize(), static_cast<std::int64_t>(rows.size() * (rows.size() + 1) / 2));

    // Progress comes once for each item, whatever its outcome, and before the item counts as done:
    // the numbers run from 0 to 23 of 24.
    ASSERT_EQ(progress.size(), rows.size());
    for (std::size_t i = 0; i < progress.size(); ++i) {
        EXPECT_EQ(progress[i].done, static_cast<std::int64_t>(i));
        EXPECT_EQ(progress[i].total, static_cast<std::int64_t>(rows.size()));
    }
    // "/usr/local" has ten characters as well. "/usr/bin/x" comes before it both in the plan and
    // in the alphabet, so this check does not show which of the two settles a tie.
    EXPECT_EQ(progress.front().current, "/usr/bin/x") << "shortest resolved path first";
}

// The configuration must be written before the rules are asked for. Music stays protected although
// the file names Musik instead, so the configured folders add to the standard names and do not
// replace them.
TEST(RemovalExecutor, TheUserFoldersThatUserDirsNamesAreKeptLikeMusic) {
    Fixture f;
    f.temp.writeFile("home/.config/user-dirs.dirs",
                     "XDG_MUSIC_DIR=\"$HOME/Musik\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    f.temp.writeFile("home/Musik/song.ogg", "s");
    f.temp.writeFile("home/Bilder/p.jpg", "p");
    f.temp.makeDir("home/Music");
    f.temp.makeDir("home/Misc");
    // With the home folder itself as root, none of these paths can be refused for lying outside
    // it.
    const std::vector<std::string> roots = {f.home.string()};
    const RemovalRules rules = f.executor.rules(roots);
    for (const char* kept : {"Music", "Musik", "Bilder"}) {
        EXPECT_EQ(rules.refusal((f.home / kept).string()), RemovalRefusal::protectedLocation) << kept;
    }
    // Protection covers the folder itself and not what is in it: a song in Musik may go, Musik may
    // not. Misc shows that an ordinary folder in the home is free.
    for (const char* free : {"Misc", "Musik/song.ogg", "Bilder/p.jpg"}) {
        EXPECT_EQ(rules.refusal((f.home / free).string()), std::nullopt) << free;
    }
}

// Allowing a root does not lift the protection of a Trash inside it, nor that of the root itself
// when it is a mounted volume.
TEST(RemovalExecutor, TrashAndVolumesUnderAScannedRoot) {
    Fixture f;
    f.temp.writeFile("home/.Trash/old.txt", "o");
    f.temp.writeFile("home/notes.txt", "n");
    RemovalPlan plan{{{(f.home / ".Trash/old.txt").string(), 1}, {(f.home / "notes.txt").string(), 2}},
                     {f.home.string()}};
    RemovalReport report = f.executor.execute(plan);
    EXPECT_EQ(report.outcomes[0].outcome, RemovalOutcome::refused(RemovalRefusal::protectedLocation));
    EXPECT_EQ(report.outcomes[1].outcome.kind, Kind::trashed);

    EXPECT_EQ(f.executor.refusal("/Volumes/External/file", {"/Volumes/External"}), std::nullopt);
    EXPECT_EQ(f.executor.refusal("/Volumes/External", {"/Volumes/External"}), RemovalRefusal::protectedLocation);
    EXPECT_EQ(daziru::platform::resolvedParentPath("/"), "/");
    // A path whose folders do not exist still resolves to one clean form, with ".", ".." and the
    // trailing slash worked out, so it can be compared with the roots.
    EXPECT_EQ(daziru::platform::resolvedParentPath((f.temp / "missing/./x/../y/").string()),
              (f.temp / "missing/y").string());
}

TEST(RemovalExecutor, StoppingCancelsTheRest) {
    Fixture f;
    RemovalPlan plan;
    plan.allowedRoots = {f.root.string()};
    for (const char* name : {"1", "2", "3", "4", "5"}) {
        plan.items.push_back({f.temp.writeFile(std::string("home/Scan/") + name, name).string(), 1});
    }
    std::stop_source stop;
    f.trash->afterMove = [&] {
        // The hook runs after the third rename, so that item still counts as trashed. The stop
        // takes effect from the fourth item on.
        if (f.trash->moved.size() == 3) stop.request_stop(); // while the third item is moving
    };
    int progressCalls = 0;
    RemovalReport report = f.executor.execute(plan, stop.get_token(), [&](const RemovalProgress&) { ++progressCalls; });
    std::vector<Kind> kinds;
    for (const auto& entry : report.outcomes) kinds.push_back(entry.outcome.kind);
    EXPECT_EQ(kinds,
              (std::vector<Kind>{Kind::trashed, Kind::trashed, Kind::trashed, Kind::cancelled, Kind::cancelled}));
    // The two cancelled items are reported as progress too, so the calls still add up to the
    // length of the plan.
    EXPECT_EQ(progressCalls, 5);

    int calls = 0;
    // An empty plan gives an empty report and no progress call at all.
    EXPECT_TRUE(f.executor.execute(RemovalPlan{}, {}, [&](const RemovalProgress&) { ++calls; }).outcomes.empty());
    EXPECT_EQ(calls, 0);
}

TEST(RemovalExecutor, EventStream) {
    Fixture f;
    RemovalPlan plan{
        {{f.temp.writeFile("home/Scan/a", "a").string(), 4}, {f.temp.writeFile("home/Scan/b", "b").string(), 5}},
        {f.root.string()}};
    auto events = f.executor.events(plan);
    std::vector<std::int64_t> done;
    std::optional<RemovalReport> report;
    // The stream ends with an empty event. Progress and the report arrive as separate kinds of
    // event, so each one is asked for both.
    while (auto event = events.next()) {
        if (auto* progress = event->progressValue()) done.push_back(progress->done);
        if (auto* result = event->result()) report = *result;
    }
    EXPECT_EQ(done, (std::vector<std::int64_t>{0, 1}));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->trashedSize(), 9);
}

TEST(RemovalExecutor, LiveOperationsUseTheFreedesktopTrash) {
    TempDir temp;
    // Has to come before any move: the Trash is looked up through XDG_DATA_HOME, and the checks
    // below expect it under temp's "data" folder.
    EnvironmentOverride environment{{{"XDG_DATA_HOME", (temp / "data").string()}, {"HOME", (temp / "home").string()}}};
    fs::path file = temp.writeFile("home/Scan/file.txt", "x");
    fs::create_symlink(temp / "nowhere", temp / "home/Scan/dangling");
    RemovalExecutor executor(std::make_shared<SystemClutterFileOperations>(), (temp / "home").string());
    RemovalPlan plan{{{file.string(), 1}, {(temp / "home/Scan/dangling").string(), 1}},
                     {(temp / "home/Scan").string()}};
    RemovalReport report = executor.execute(plan);
    EXPECT_EQ(report.outcomes[0].outcome, RemovalOutcome::trashed((temp / "data/Trash/files/file.txt").string()));
    EXPECT_EQ(report.outcomes[1].outcome.kind, Kind::trashed) << "a dangling link exists and goes as the link";
    // The freedesktop Trash keeps a record in "info" beside each item in "files", and that record
    // is what a restore goes by.
    EXPECT_TRUE(fs::exists(temp / "data/Trash/info/file.txt.trashinfo"));

    SystemClutterFileOperations live;
    // The unnamed stream is closed at the end of this statement, so the file is complete before it
    // is pinned.
    std::ofstream((temp / "home/missing").string()) << "x";
    // Pinned while the file still exists. Removing it afterwards leaves a pin that is valid but
    // whose item is gone, and the move must report that as ENOENT.
    auto pinned = daziru::platform::pinPath((temp / "home/missing").string());
    ASSERT_TRUE(pinned);
    fs::remove(temp / "home/missing"); // gone between the check and the move
    auto missing = live.moveToTrash(*pinned);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().domain, "trash");
    EXPECT_EQ(missing.error().code, ENOENT);

    // An immutable file's refusal is logged with the error its words quote, EPERM, not EACCES.
    std::ofstream((temp / "home/stone").string()) << "x";
    daziru::test::HeldInodeFlag flag(temp / "home/stone", FS_IMMUTABLE_FL);
    // Setting the flag takes a privilege and a file system that supports it. The skip leaves the
    // test function at once, so this part stays last, after the checks that can run anywhere.
    if (!flag.held) GTEST_SKIP() << "the immutable flag cannot be set here";
    auto stone = daziru::platform::pinPath((temp / "home/stone").string());
    ASSERT_TRUE(stone);
    auto refused = live.moveToTrash(*stone);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, EPERM) << refused.error().message;
    EXPECT_NE(refused.error().message.find("Operation not permitted"), std::string::npos) << refused.error().message;
}

// A run of many moves (Clutter's and Disk Lens's) reads the mount table once, and an item on a
// read-only drive still stays and says so.
TEST(RemovalExecutor, ARunReadsTheMountTableOnceAndStillKnowsAReadOnlyDrive) {
    TempDir temp;
    EnvironmentOverride environment{{{"XDG_DATA_HOME", (temp / "data").string()}, {"HOME", (temp / "home").string()}}};
    RemovalPlan plan{{}, {(temp / "home/Scan").string()}};
    for (int i = 0; i < 6; ++i)
        plan.items.push_back({temp.writeFile("home/Scan/f" + std::to_string(i), "x").string(), 1});
    plan.items.push_back({temp.writeFile("home/Scan/disk/blob", "x").string(), 1});
    // Only this table calls "disk" a read-only drive. The folder really lies on the same file
    // system as the rest, so the refusal below can come from nothing but the table. It is set up
    // before the executor is made and the run starts.
    daziru::test::MountTable mounts(daziru::test::mountLine(1, "/", false) +
                                    daziru::test::mountLine(2, (temp / "home/Scan/disk").string(), true));
    RemovalExecutor executor(std::make_shared<SystemClutterFileOperations>(), (temp / "home").string());
    RemovalReport report = executor.execute(plan);
    // One read serves all seven items; a lookup for each move would make the count grow with the
    // plan.
    EXPECT_EQ(mounts.reads(), 1);
    ASSERT_EQ(report.outcomes.size(), 7u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(report.outcomes[i].outcome.kind, Kind::trashed) << i;
    const RemovalOutcome& kept = report.outcomes[6].outcome;
    // The drive's item is tried and fails with a cause, which differs from a refusal by the path
    // rules.
    ASSERT_EQ(kept.kind, Kind::failed);
    ASSERT_TRUE(kept.error);
    EXPECT_EQ(kept.error->cause, daziru::platform::RemovalCause::readOnly) << kept.error->message;
    EXPECT_TRUE(fs::exists(temp / "home/Scan/disk/blob"));
}

// Only what the scan saw is moved: an item replaced, written to, or whose folder was moved away
// and made again since the scan stays where it is, and says it has changed.
TEST(RemovalExecutor, WhatChangedSinceTheScanStays) {
    TempDir temp;
    EnvironmentOverride environment{{{"XDG_DATA_HOME", (temp / "data").string()}, {"HOME", (temp / "home").string()}}};
    const fs::path root = temp / "home/Scan";
    // All files hold the same text, so a file written again under its old name matches in path,
    // length and content. Only what the scan recorded about the file itself can tell the two
    // apart.
    for (const char* name : {"same.txt", "replaced.txt", "longer.txt", "rewritten.txt", "Album/photo.jpg",
                             "Folder/inside.txt", "Renewed/inside.txt"}) {
        temp.writeFile(std::string("home/Scan/") + name, "scanned");
    }
    // Scanned before any of the changes below, since this tree is the record that the items are
    // held to.
    const DiskTree tree = DiskScanner().scan(root.string());

    struct Row {
        const char* name;
        std::function<void()> since; // what happens between the scan and the removal
        bool moved;
    };
    const std::vector<Row> rows = {
        {"same.txt", [] {}, true},
        {"Folder", [&] { temp.writeFile("home/Scan/Folder/new.txt", "new"); }, true}, // a folder goes as it is
        {"replaced.txt",
         [&] {
             fs::remove(root / "replaced.txt");
             temp.writeFile("home/Scan/replaced.txt", "scanned");
         },
         false},
        {"longer.txt", [&] { std::ofstream(root / "longer.txt", std::ios::app) << " and more"; }, false},
        {"rewritten.txt",
         [&] { fs::last_write_time(root / "rewritten.txt", fs::file_time_type::clock::now() - std::chrono::hours(1)); },
         false},
        {"Album/photo.jpg",
         [&] {
             // The scanned photo lives on in the renamed folder, and the old path now leads to a
             // new file in a new folder.
             fs::rename(root / "Album", root / "Album moved");
             temp.writeFile("home/Scan/Album/photo.jpg", "scanned");
         },
         false},
        {"Renewed",
         [&] {
             // Here the item is the folder itself, so unlike "Folder" above, the path now names a
             // different folder and it must stay.
             fs::rename(root / "Renewed", root / "Renewed moved");
             temp.writeFile("home/Scan/Renewed/inside.txt", "scanned");
         },
         false},
    };
    RemovalPlan plan;
    plan.allowedRoots = {root.string()};
    for (const Row& row : rows) {
        const DiskNode* node = tree.root().node((root / row.name).string());
        ASSERT_NE(node, nullptr) << row.name;
        // The item takes its details from the scanned node and not from the disk, so the change
        // made right after it does not slip into the plan.
        plan.items.push_back(scannedRemovalItem(*node, 1));
        row.since();
    }
    RemovalExecutor executor(std::make_shared<SystemClutterFileOperations>(), (temp / "home").string());
    RemovalReport report = executor.execute(plan);

    ASSERT_EQ(report.outcomes.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const RemovalOutcome& outcome = report.outcomes[i].outcome;
        if (rows[i].moved) {
            EXPECT_EQ(outcome.kind, Kind::trashed) << rows[i].name;
            // Asks about the path itself without following a link, so a link left in its place
            // would count as not moved.
            EXPECT_FALSE(fs::exists(fs::symlink_status(root / rows[i].name))) << rows[i].name;
            continue;
        }
        // ASSERT is needed because the next line reads the error, which a trashed outcome need not
        // have.
        ASSERT_EQ(outcome.kind, Kind::failed) << rows[i].name;
        EXPECT_EQ(outcome.error->cause, daziru::platform::RemovalCause::changed) << rows[i].name;
        EXPECT_TRUE(fs::exists(root / rows[i].name)) << rows[i].name << " stays";
    }
    // The scanned photo is not followed to its new folder: neither it nor the new file at its old
    // path is moved.
    EXPECT_TRUE(fs::exists(root / "Album moved/photo.jpg"));
}
