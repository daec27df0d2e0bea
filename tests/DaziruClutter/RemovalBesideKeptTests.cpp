// Removals that hold an item to what the scan saw: a duplicate goes only beside a kept copy that
// is still there as scanned and byte for byte the same, a similar photo only beside its best
// shot, a large file only while it is the file scanned.
#include "DaziruClutter/DuplicateFinder.h"
#include "DaziruClutter/RemovalExecutor.h"
#include "DaziruPlatform/FileSystem.h"
#include "tests/Support/TempDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace daziru::clutter;
using daziru::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Moves into the home's ".Trash" by renaming; records what it was asked to move.
class RenamingTrash final : public ClutterFileOperations {
public:
    explicit RenamingTrash(fs::path home) : trash_(std::move(home) / ".Trash") {}

    std::vector<std::string> moved;

    bool itemExists(const std::string& path) const override { return daziru::platform::existsNoFollow(path); }

    daziru::platform::Expected<std::optional<std::string>, ClutterFileError>
    moveToTrash(const daziru::platform::PinnedItem& item) override {
        moved.push_back(item.path);
        fs::create_directories(trash_);
        fs::path destination = trash_ / (std::to_string(moved.size()) + "-" + item.name);
        if (::renameat(item.parent.get(), item.name.c_str(), AT_FDCWD, destination.c_str()) != 0) {
            return daziru::platform::unexpected(ClutterFileError{"posix", errno, "rename failed"});
        }
        return std::optional<std::string>(destination.string());
    }

private:
    fs::path trash_;
};

struct Home {
    TempDir temp;
    fs::path home = temp.makeDir("home");
    fs::path root = home;
    std::shared_ptr<RenamingTrash> trash = std::make_shared<RenamingTrash>(home);
    RemovalExecutor executor{trash, home.string()};

    RemovalReport run(std::vector<RemovalItem> items) const {
        return executor.execute(RemovalPlan{std::move(items), {home.string()}});
    }
};

std::string content(char fill, std::size_t size = 300'000) { return std::string(size, fill); }

// Writes over the file in place at one offset: same inode, same length, other bytes.
void overwrite(const fs::path& path, std::int64_t offset) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "#", 1, offset), 1);
    ::close(fd);
}

// A status change lands in the next clock tick of the file system (coarse, a few milliseconds):
// waiting one makes a change right after the scan show in the change time as it would later.
void nextTick() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

// What the scan of one file recorded, as the finders record it.
KeptFile scanned(const fs::path& path) {
    struct statx status {};
    EXPECT_EQ(::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &status), 0);
    return {path.string(),
            daziru::platform::FileIdentity{makedev(status.stx_dev_major, status.stx_dev_minor), status.stx_ino, S_IFREG},
            ScannedVersion{static_cast<std::int64_t>(status.stx_size),
                           static_cast<std::int64_t>(status.stx_ctime.tv_sec) * 1'000'000'000 + status.stx_ctime.tv_nsec,
                           {}}};
}

// The plan's item for each copy of a group, as the clutter screen makes it from the finder's
// group: the file as compared, beside the others (the one to keep first).
std::vector<RemovalItem> copiesOf(const DuplicateGroup& group) {
    std::vector<RemovalItem> items;
    for (const DuplicateFile& file : group.files) {
        RemovalItem item{file.path, file.allocatedSize};
        item.identity = daziru::platform::FileIdentity{file.device, file.fileID, S_IFREG};
        item.version = ScannedVersion{file.size, file.changeTime, {}};
        item.beside = KeptBeside::sameContent;
        for (const DuplicateFile& other : group.files) {
            if (other.path == file.path) continue;
            item.kept.push_back({other.path, daziru::platform::FileIdentity{other.device, other.fileID, S_IFREG},
                                 ScannedVersion{other.size, other.changeTime, {}}});
        }
        items.push_back(std::move(item));
    }
    return items;
}

DuplicateGroup scanPair(const Home& h) {
    h.temp.writeFile("home/Documents/report.bin", content('r'));
    h.temp.writeFile("home/Downloads/report.bin", content('r'));
    DuplicateFinder finder(DuplicateOptions(1, 4096, {}, 1, h.home.string()));
    auto groups = finder.find(std::vector<std::string>{(h.home / "Documents/report.bin").string(),
                                                       (h.home / "Downloads/report.bin").string()});
    EXPECT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups.front().suggestedKeep, (h.home / "Documents/report.bin").string());
    for (const DuplicateFile& file : groups.front().files) EXPECT_TRUE(file.changeTime) << file.path;
    return groups.front();
}

} // namespace

TEST(RemovalBesideKept, ACopyGoesOnlyWhileItsKeptCopyIsStillTheSameFile) {
    using Race = std::function<void(const fs::path& kept, const fs::path& copy)>;
    struct Row {
        const char* name;
        Race race;
        std::optional<RemovalRefusal> stays; // nothing: the copy goes
    };
    const std::vector<Row> rows = {
        {"nothing happened", [](const fs::path&, const fs::path&) {}, std::nullopt},
        {"the kept copy moved to another folder",
         [](const fs::path& kept, const fs::path&) {
             fs::create_directories(kept.parent_path().parent_path() / "Elsewhere");
             fs::rename(kept, kept.parent_path().parent_path() / "Elsewhere/report.bin");
         },
         RemovalRefusal::keptCopyGone},
        {"the kept copy renamed", [](const fs::path& kept,
                                     const fs::path&) { fs::rename(kept, kept.parent_path() / "report-old.bin"); },
         RemovalRefusal::keptCopyGone},
        {"the kept copy replaced by a link to the copy",
         [](const fs::path& kept, const fs::path& copy) {
             fs::remove(kept);
             fs::create_symlink(copy, kept);
         },
         RemovalRefusal::keptCopyGone},
        {"the kept copy changed, same length, other bytes",
         [](const fs::path& kept, const fs::path&) { overwrite(kept, 1000); }, RemovalRefusal::keptCopyChanged},
        {"the copy changed", [](const fs::path&, const fs::path& copy) { overwrite(copy, 2000); },
         RemovalRefusal::copyChanged},
        {"both changed in different places",
         [](const fs::path& kept, const fs::path& copy) {
             overwrite(kept, 10);
             overwrite(copy, 200'000);
         },
         RemovalRefusal::copyChanged},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Home h;
        const DuplicateGroup group = scanPair(h);
        const fs::path kept = h.home / "Documents/report.bin";
        const fs::path copy = h.home / "Downloads/report.bin";
        std::vector<RemovalItem> items = copiesOf(group);
        items.erase(items.begin()); // the kept copy is not chosen
        nextTick();
        row.race(kept, copy);

        const RemovalReport report = h.run(items);
        ASSERT_EQ(report.outcomes.size(), 1u);
        if (row.stays) {
            EXPECT_EQ(report.outcomes[0].outcome, RemovalOutcome::refused(*row.stays));
            EXPECT_TRUE(h.trash->moved.empty());
            EXPECT_TRUE(fs::exists(fs::symlink_status(copy)));
        } else {
            EXPECT_EQ(report.outcomes[0].outcome.kind, RemovalOutcome::Kind::trashed);
            EXPECT_FALSE(fs::exists(fs::symlink_status(copy)));
            EXPECT_EQ(daziru::test::readFile(kept), content('r'));
        }
    }
}

// Without a recorded change time (a scan that kept none), only the bytes can tell: they are
// compared again, and a kept copy that differs keeps the copy.
TEST(RemovalBesideKept, TheBytesAreComparedAgainWhenNoVersionTellsTheChange) {
    Home h;
    const DuplicateGroup group = scanPair(h);
    std::vector<RemovalItem> items = copiesOf(group);
    items.erase(items.begin());
    for (KeptFile& kept : items[0].kept) kept.version.reset();
    items[0].version.reset();
    overwrite(h.home / "Documents/report.bin", 299'999);

    const RemovalReport report = h.run(items);
    EXPECT_EQ(report.outcomes[0].outcome, RemovalOutcome::refused(RemovalRefusal::keptCopyChanged));
    EXPECT_TRUE(h.trash->moved.empty());
}

// Every copy chosen: each goes only beside one not gone yet, so the last one stays.
TEST(RemovalBesideKept, AGroupWithEveryCopyChosenKeepsItsLastCopy) {
    Home h;
    h.temp.writeFile("home/Music/report.bin", content('r'));
    scanPair(h);
    DuplicateFinder finder(DuplicateOptions(1, 4096, {}, 1, h.home.string()));
    auto groups = finder.find(std::vector<std::string>{(h.home / "Documents/report.bin").string(),
                                                       (h.home / "Downloads/report.bin").string(),
                                                       (h.home / "Music/report.bin").string()});
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].files.size(), 3u);

    const RemovalReport report = h.run(copiesOf(groups[0]));
    EXPECT_EQ(report.trashedCount(), 2);
    int stayed = 0;
    for (const auto& [item, outcome] : report.outcomes) {
        if (outcome.kind == RemovalOutcome::Kind::trashed) continue;
        EXPECT_EQ(outcome, RemovalOutcome::refused(RemovalRefusal::keptCopyGone));
        EXPECT_EQ(daziru::test::readFile(item.path), content('r'));
        ++stayed;
    }
    EXPECT_EQ(stayed, 1);
}

// A similar photo goes only while its best shot is still there as analysed; a large file only
// while it is the file scanned.
TEST(RemovalBesideKept, APhotoNeedsItsBestShotAndALargeFileMustBeTheOneScanned) {
    struct Row {
        const char* name;
        std::function<std::vector<RemovalItem>(const Home&)> plan;
        RemovalOutcome outcome;
    };
    auto photo = [](const Home& h) {
        h.temp.writeFile("home/Pictures/best.png", content('b', 60'000));
        h.temp.writeFile("home/Pictures/other.png", content('o', 50'000));
        KeptFile self = scanned(h.home / "Pictures/other.png");
        RemovalItem item{self.path, 50'000, self.identity, self.version, KeptBeside::stillThere,
                         {scanned(h.home / "Pictures/best.png")}};
        return item;
    };
    const std::vector<Row> rows = {
        {"the best shot is there",
         [&](const Home& h) { return std::vector{photo(h)}; },
         RemovalOutcome::trashed(std::nullopt)},
        {"the best shot is gone",
         [&](const Home& h) {
             auto item = photo(h);
             fs::remove(h.home / "Pictures/best.png");
             return std::vector{item};
         },
         RemovalOutcome::refused(RemovalRefusal::bestShotGone)},
        {"the best shot was edited",
         [&](const Home& h) {
             auto item = photo(h);
             nextTick();
             overwrite(h.home / "Pictures/best.png", 5);
             return std::vector{item};
         },
         RemovalOutcome::refused(RemovalRefusal::bestShotChanged)},
        {"a large file replaced since the scan",
         [](const Home& h) {
             h.temp.writeFile("home/Movies/film.mkv", content('f'));
             KeptFile self = scanned(h.home / "Movies/film.mkv");
             h.temp.writeFile("home/Movies/film.new", content('n'));
             fs::rename(h.home / "Movies/film.new", h.home / "Movies/film.mkv");
             return std::vector{RemovalItem{self.path, 300'000, self.identity, self.version}};
         },
         RemovalOutcome::refused(RemovalRefusal::changedSinceScan)},
        {"a large file written to since the scan",
         [](const Home& h) {
             h.temp.writeFile("home/Movies/film.mkv", content('f'));
             KeptFile self = scanned(h.home / "Movies/film.mkv");
             nextTick();
             std::ofstream(h.home / "Movies/film.mkv", std::ios::app) << "more";
             return std::vector{RemovalItem{self.path, 300'000, self.identity, self.version}};
         },
         RemovalOutcome::refused(RemovalRefusal::changedSinceScan)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Home h;
        const RemovalReport report = h.run(row.plan(h));
        ASSERT_EQ(report.outcomes.size(), 1u);
        const RemovalOutcome& outcome = report.outcomes[0].outcome;
        if (row.outcome.kind == RemovalOutcome::Kind::trashed) {
            EXPECT_EQ(outcome.kind, RemovalOutcome::Kind::trashed);
        } else {
            EXPECT_EQ(outcome, row.outcome);
            EXPECT_TRUE(h.trash->moved.empty());
            EXPECT_TRUE(fs::exists(report.outcomes[0].item.path));
        }
    }
}
