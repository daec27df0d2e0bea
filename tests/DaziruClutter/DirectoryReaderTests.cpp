#include "DaziruClutter/DirectoryReader.h"
#include "tests/DaziruClutter/ChildProcess.h"
#include "tests/Support/TempDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <span>
#include <thread>

using namespace daziru::clutter;
using daziru::test::TempDir;
namespace fs = std::filesystem;

namespace {

std::vector<DirectoryEntry> sorted(std::vector<DirectoryEntry> entries) {
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return entries;
}

class DirectoryReaders : public ::testing::TestWithParam<DirectoryReaderKind> {};

// Keeps what a reader hands over batch by batch.
struct Collected final : DirectoryEntrySink {
    std::size_t announced = 0;
    std::size_t nameBytes = 0;
    int batches = 0;
    std::vector<DirectoryEntry> entries;

    void begin(std::size_t count, std::size_t bytes) override {
        announced = count;
        nameBytes = bytes;
    }
    void take(std::span<const DirectoryEntry> batch) override {
        ++batches;
        entries.insert(entries.end(), batch.begin(), batch.end());
    }
};

std::size_t nameBytesOf(const std::vector<DirectoryEntry>& entries) {
    std::size_t bytes = 0;
    for (const DirectoryEntry& entry : entries) bytes += entry.name.size() + 1;
    return bytes;
}

} // namespace

TEST_P(DirectoryReaders, ListsEveryEntryWithItsAttributes) {
    TempDir temp;
    temp.writeFile("dir/a.txt", std::string(10000, 'x'));
    temp.writeFile("dir/.hidden", "h");
    temp.makeDir("dir/sub");
    fs::create_symlink("a.txt", temp / "dir/link");
    ASSERT_EQ(::mkfifo((temp / "dir/pipe").c_str(), 0644), 0);
    ASSERT_EQ(::link((temp / "dir/a.txt").c_str(), (temp / "dir/b.txt").c_str()), 0);
    const std::string badName = "bad\xff\xfe name";
    temp.writeFile("dir/" + badName, "");

    auto reader = makeDirectoryReader(GetParam());
    std::vector<DirectoryEntry> entries(1); // the reader appends and never empties
    ASSERT_EQ(reader->read((temp / "dir").string(), {}, entries), DirectoryReadStatus::success());
    ASSERT_EQ(entries.size(), 8u);
    entries.erase(entries.begin());
    entries = sorted(std::move(entries));

    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "a.txt", "b.txt", badName, "link", "pipe", "sub"}));

    struct stat own {};
    ASSERT_EQ(::lstat((temp / "dir/a.txt").c_str(), &own), 0);
    const DirectoryEntry& file = entries[1];
    EXPECT_EQ(file.type, EntryType::file);
    EXPECT_EQ(file.logicalSize, 10000);
    EXPECT_EQ(file.allocatedSize, static_cast<std::int64_t>(own.st_blocks) * 512);
    EXPECT_EQ(file.fileID, own.st_ino);
    EXPECT_EQ(file.device, own.st_dev);
    EXPECT_EQ(file.linkCount, 2u);
    EXPECT_EQ(file.flags, 0u);
    EXPECT_EQ(file.error, 0);
    EXPECT_NEAR(file.modificationTime, static_cast<double>(own.st_mtim.tv_sec), 1.0);
    EXPECT_GT(file.accessTime, 0);
    EXPECT_EQ(entries[4].type, EntryType::symbolicLink);
    EXPECT_EQ(entries[5].type, EntryType::other);
    EXPECT_EQ(entries[6].type, EntryType::directory);
    EXPECT_EQ(entries[6].linkCount, 2u);
}

TEST_P(DirectoryReaders, EmptyFolderAndFailures) {
    TempDir temp;
    temp.makeDir("empty");
    temp.writeFile("file", "x");
    fs::create_directory_symlink(temp / "empty", temp / "link");
    auto reader = makeDirectoryReader(GetParam());
    std::vector<DirectoryEntry> entries;
    EXPECT_EQ(reader->read((temp / "empty").string(), {}, entries), DirectoryReadStatus::success());
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(reader->read((temp / "missing").string(), {}, entries), DirectoryReadStatus::failure(ENOENT));
    EXPECT_EQ(reader->read((temp / "file").string(), {}, entries).code, DirectoryReadStatus::Code::failure);
    if (GetParam() == DirectoryReaderKind::bulkAttributes) {
        // The bulk reader never follows a link to a folder.
        EXPECT_EQ(reader->read((temp / "link").string(), {}, entries).code, DirectoryReadStatus::Code::failure);
    }
    EXPECT_TRUE(entries.empty());
}

TEST_P(DirectoryReaders, DeviceCheck) {
    TempDir temp;
    temp.writeFile("dir/a", "x");
    struct stat own {};
    ASSERT_EQ(::stat(temp.path().c_str(), &own), 0);
    auto reader = makeDirectoryReader(GetParam());
    std::vector<DirectoryEntry> entries;
    const std::string dir = (temp / "dir").string();
    EXPECT_EQ(reader->read(dir, DeviceSet{own.st_dev + 1}, entries), DirectoryReadStatus::otherVolume());
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(reader->read(dir, DeviceSet{own.st_dev + 1, own.st_dev}, entries), DirectoryReadStatus::success());
    EXPECT_EQ(entries.size(), 1u);
}

TEST_P(DirectoryReaders, PermissionFailuresCarryTheSystemError) {
    TempDir temp;
    fs::permissions(temp.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    temp.writeFile("closed/a", "x");
    temp.writeFile("listable/a", "x");
    fs::permissions(temp / "closed", fs::perms::none);
    // Readable but not searchable: the names can be listed, their status cannot be taken.
    fs::permissions(temp / "listable", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const DirectoryReaderKind kind = GetParam();
    auto result = daziru::test::runAsNobody([&] {
        auto reader = makeDirectoryReader(kind);
        std::vector<DirectoryEntry> entries;
        auto closed = reader->read((temp / "closed").string(), {}, entries);
        auto listable = reader->read((temp / "listable").string(), {}, entries);
        std::string out = std::to_string(closed.error) + " " + std::to_string(static_cast<int>(listable.code)) + " " +
                          std::to_string(entries.size());
        for (const auto& entry : entries) out += " " + entry.name + ":" + std::to_string(entry.error);
        return out;
    });
    ASSERT_TRUE(result.has_value());
    if (kind == DirectoryReaderKind::bulkAttributes) {
        EXPECT_EQ(*result, "13 0 1 a:13"); // the entry is kept with its error
    } else {
        EXPECT_EQ(*result, "13 0 0"); // the plain reader leaves it out
    }
}

INSTANTIATE_TEST_SUITE_P(Both, DirectoryReaders,
                         ::testing::Values(DirectoryReaderKind::bulkAttributes, DirectoryReaderKind::foundation),
                         [](const auto& info) { return std::string(rawValue(info.param)); });

TEST_P(DirectoryReaders, SinkGetsTheSameEntriesAsTheList) {
    // More entries than one batch, names of every length up to the longest a name may be.
    TempDir temp;
    const fs::path dir = temp.makeDir("many");
    for (int i = 0; i < 600; ++i) {
        const std::string name = std::to_string(i) + std::string(static_cast<std::size_t>(i % 250), 'n');
        temp.writeFile("many/" + name, std::string(static_cast<std::size_t>(i % 7), 'x'));
    }
    temp.makeDir("many/" + std::string(255, 'd'));
    auto reader = makeDirectoryReader(GetParam());
    std::vector<DirectoryEntry> listed;
    ASSERT_EQ(reader->read(dir.string(), {}, listed), DirectoryReadStatus::success());
    Collected collected;
    int keptFd = -1;
    ASSERT_EQ(reader->read(DirectoryLocation{dir.string()}, {}, collected, &keptFd), DirectoryReadStatus::success());
    if (keptFd >= 0) ::close(keptFd);
    ASSERT_EQ(listed.size(), 601u);
    EXPECT_EQ(collected.announced, listed.size());
    EXPECT_EQ(collected.nameBytes, nameBytesOf(listed));
    EXPECT_EQ(sorted(collected.entries), sorted(listed));

    Collected failed;
    EXPECT_EQ(reader->read(DirectoryLocation{(dir / "absent").string()}, {}, failed, nullptr).code,
              DirectoryReadStatus::Code::failure);
    EXPECT_EQ(failed.batches, 0) << "nothing is handed over on a failure";
}

// A scan makes each worker's reader on the thread that starts it; the worker's thread then uses
// it, and any thread after that still gets every entry's status.
TEST_P(DirectoryReaders, ServesWhicheverThreadUsesIt) {
    TempDir temp;
    const fs::path dir = temp.makeDir("many");
    for (int i = 0; i < 700; ++i) temp.writeFile("many/f" + std::to_string(i), std::string(std::size_t(i % 9), 'x'));
    auto reader = makeDirectoryReader(GetParam());
    auto listOnce = [&] {
        std::vector<DirectoryEntry> listed;
        EXPECT_EQ(reader->read(dir.string(), {}, listed), DirectoryReadStatus::success());
        return sorted(std::move(listed));
    };
    std::vector<DirectoryEntry> onWorker;
    std::thread([&] { onWorker = listOnce(); }).join();
    ASSERT_EQ(onWorker.size(), 700u);
    EXPECT_EQ(onWorker[1].logicalSize, 1);
    EXPECT_EQ(listOnce(), onWorker);
    std::vector<DirectoryEntry> onAnother;
    std::thread([&] { onAnother = listOnce(); }).join();
    EXPECT_EQ(onAnother, onWorker);
}

TEST_P(DirectoryReaders, ReadManyHandsEachFolderItsOwnEntries) {
    // Small folders read together, an empty one, failures among them, and folders whose listing
    // outgrows the room the small ones share (one of them after small ones were listed): one
    // that then fits the buffer with small ones after it, others that outgrow it too.
    TempDir temp;
    const std::vector<std::pair<std::string, int>> folders = {
        {"a", 3}, {"empty", 0}, {"b", 1}, {"wide1", 400}, {"c", 5}, {"wide2", 400}, {"d", 2},
        {"e", 140}, {"mid", 300}, {"f", 4}, {"g", 1}, {"wide3", 1200}, {"h", 2}};
    for (const auto& [name, count] : folders) {
        temp.makeDir(name);
        // 60-character names: 400 of them fill more than the shared buffer's half.
        for (int i = 0; i < count; ++i) temp.writeFile(name + "/" + std::to_string(i) + std::string(60, 'x'), "z");
    }
    temp.makeDir("c/sub");
    temp.writeFile("file", "x");
    std::vector<std::string> paths;
    // What each folder holds, counted apart from any reader: a listing taken as ended too early
    // would drop the same entries from readMany and from read alike.
    std::vector<std::size_t> made;
    for (const auto& [name, count] : folders) {
        paths.push_back((temp / name).string());
        made.push_back(static_cast<std::size_t>(count) + (name == "c" ? 1 : 0));
    }
    paths.insert(paths.begin() + 2, (temp / "missing").string());
    made.insert(made.begin() + 2, 0);
    paths.insert(paths.begin() + 5, (temp / "file").string());
    made.insert(made.begin() + 5, 0);

    auto reader = makeDirectoryReader(GetParam());
    std::vector<Collected> sinks(paths.size());
    std::vector<DirectoryRequest> requests;
    for (std::size_t i = 0; i < paths.size(); ++i) requests.push_back({DirectoryLocation{paths[i]}, &sinks[i]});
    reader->readMany(requests, {});
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        std::vector<DirectoryEntry> alone;
        const DirectoryReadStatus status = reader->read(paths[i], {}, alone);
        EXPECT_EQ(requests[i].status, status);
        if (status.code != DirectoryReadStatus::Code::success) {
            EXPECT_EQ(requests[i].keptFd, -1);
            EXPECT_EQ(sinks[i].batches, 0);
            continue;
        }
        EXPECT_EQ(alone.size(), made[i]);
        EXPECT_EQ(sinks[i].announced, alone.size());
        EXPECT_EQ(sinks[i].nameBytes, nameBytesOf(alone));
        EXPECT_EQ(sorted(sinks[i].entries), sorted(alone));
        // The folder stays open for the caller where the reader can keep it.
        if (GetParam() == DirectoryReaderKind::foundation) {
            EXPECT_EQ(requests[i].keptFd, -1);
            continue;
        }
        struct stat kept {};
        struct stat own {};
        ASSERT_EQ(::fstat(requests[i].keptFd, &kept), 0);
        ASSERT_EQ(::stat(paths[i].c_str(), &own), 0);
        EXPECT_EQ(kept.st_ino, own.st_ino);
        ::close(requests[i].keptFd);
    }
    EXPECT_EQ(requests[2].status, DirectoryReadStatus::failure(ENOENT));
    EXPECT_EQ(requests[5].status.code, DirectoryReadStatus::Code::failure);
}

TEST(DirectoryReader, KindNamesAndEntryTypes) {
    for (auto kind : kAllDirectoryReaderKinds) {
        EXPECT_EQ(directoryReaderKindFromRawValue(rawValue(kind)), kind);
    }
    EXPECT_FALSE(directoryReaderKindFromRawValue("Foundation").has_value());
    EXPECT_EQ(entryTypeFromRaw(2), EntryType::symbolicLink);
    EXPECT_FALSE(entryTypeFromRaw(4).has_value());
}

TEST(DirectoryReader, OpensPathsLongerThanTheSystemLimit) {
    TempDir temp;
    // 300 levels of 20-character names: about 6,300 bytes, beyond the 4,096 of one call.
    const std::string name(20, 'n');
    int fd = ::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY);
    std::string path = temp.str();
    for (int level = 0; level < 300; ++level) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        path += "/" + name;
    }
    ASSERT_EQ(::mkdirat(fd, "leaf", 0755), 0);
    ::close(fd);
    ASSERT_GT(path.size(), 4096u);

    BulkAttributeReader reader;
    std::vector<DirectoryEntry> entries;
    ASSERT_EQ(reader.read(path, {}, entries), DirectoryReadStatus::success());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "leaf");

    // Cleaning up needs the same trick: remove from the bottom, one level at a time.
    while (path.size() > temp.str().size()) {
        int parent = openDirectory(path);
        ASSERT_GE(parent, 0);
        for (const auto& entry : std::vector<DirectoryEntry>(entries))
            ::unlinkat(parent, entry.name.c_str(), AT_REMOVEDIR);
        ::close(parent);
        entries = {DirectoryEntry{path.substr(path.rfind('/') + 1)}};
        path.resize(path.rfind('/'));
    }
    ASSERT_EQ(::rmdir((temp / name).c_str()), 0);
}

// Short names keep the whole listing at once; long ones make it outgrow what a sink read holds,
// so that folder is counted first and listed again in batches, alone or with helpers.
TEST(DirectoryReader, WideFolderSharesItsStatusCallsWithSpareWorkers) {
    TempDir temp;
    const int count = static_cast<int>(BulkAttributeReader::kSharedStatThreshold) + 500;
    for (const std::string& prefix : {std::string("f"), std::string(60, 'n')}) {
        const fs::path wide = temp.makeDir("wide" + std::to_string(prefix.size()));
        for (int i = 0; i < count; ++i) {
            int fd = ::open((wide / std::string(prefix).append(std::to_string(i))).c_str(), O_WRONLY | O_CREAT, 0644);
            ASSERT_EQ(::write(fd, "data", static_cast<std::size_t>(i % 5)), i % 5);
            ::close(fd);
        }
        std::vector<DirectoryEntry> alone;
        ASSERT_EQ(BulkAttributeReader().read(wide.string(), {}, alone), DirectoryReadStatus::success());

        std::atomic<int> spare{3};
        std::vector<DirectoryEntry> shared;
        ASSERT_EQ(BulkAttributeReader(&spare).read(wide.string(), {}, shared), DirectoryReadStatus::success());
        EXPECT_EQ(spare.load(), 3) << "borrowed helpers are given back";
        ASSERT_EQ(shared.size(), static_cast<std::size_t>(count));
        EXPECT_EQ(sorted(shared), sorted(alone));

        // Through a sink the helpers hand their slices over themselves, one at a time.
        for (std::atomic<int>* workers : {&spare, static_cast<std::atomic<int>*>(nullptr)}) {
            Collected collected;
            ASSERT_EQ(BulkAttributeReader(workers).read(DirectoryLocation{wide.string()}, {}, collected, nullptr),
                      DirectoryReadStatus::success());
            EXPECT_EQ(spare.load(), 3);
            EXPECT_EQ(collected.announced, alone.size()) << prefix.size();
            EXPECT_EQ(collected.nameBytes, nameBytesOf(alone)) << prefix.size();
            EXPECT_EQ(sorted(collected.entries), sorted(alone)) << prefix.size();
        }
    }
}

// A user may not open another user's folder keeping its access time: the owner from the listing
// tells the reader to open such a folder plainly at once instead of after a refused try, and the
// entries come out the same either way. Enough folders are read at once for the reader to open
// them through its ring, where a refusal is tried again the same way.
TEST(DirectoryReader, AnotherUsersFolderIsOpenedWithoutARefusedTry) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to read as another user";
    TempDir temp;
    fs::permissions(temp.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    temp.writeFile("tree/mine/a", "a");
    for (int i = 0; i < 7; ++i) temp.writeFile("tree/roots" + std::to_string(i) + "/b", "bb");
    for (const char* path : {"tree", "tree/mine", "tree/mine/a"})
        ASSERT_EQ(::chown((temp / path).c_str(), 65534, 65534), 0);
    auto result = daziru::test::runAsNobody([&] {
        BulkAttributeReader reader;
        const std::string tree = (temp / "tree").string();
        std::vector<DirectoryEntry> listed;
        int treeFd = -1;
        if (reader.read(DirectoryLocation{tree}, {}, listed, &treeFd) != DirectoryReadStatus::success())
            return std::string("tree not read");
        listed = sorted(std::move(listed));
        std::string out;
        for (const DirectoryEntry& entry : listed) out += entry.name + ":" + std::to_string(entry.owner) + " ";
        // Read once as the scanner does (owner from the listing), once trying every folder first.
        for (bool fromOwner : {true, false}) {
            std::vector<Collected> sinks(listed.size());
            std::vector<DirectoryRequest> requests;
            for (std::size_t i = 0; i < listed.size(); ++i) {
                const bool other = fromOwner && listed[i].owner != ::geteuid();
                requests.push_back(
                    {DirectoryLocation{tree + "/" + listed[i].name, treeFd, listed[i].name.c_str(), false, other},
                     &sinks[i]});
            }
            const std::size_t refusedBefore = reader.refusedOpens();
            reader.readMany(requests, {});
            out += "| refused " + std::to_string(reader.refusedOpens() - refusedBefore);
            for (std::size_t i = 0; i < requests.size(); ++i) {
                if (requests[i].keptFd >= 0) ::close(requests[i].keptFd);
                out += " " + std::to_string(static_cast<int>(requests[i].status.code));
                for (const DirectoryEntry& entry : sinks[i].entries)
                    out += " " + entry.name + "=" + std::to_string(entry.logicalSize);
            }
        }
        ::close(treeFd);
        return out;
    });
    ASSERT_TRUE(result.has_value());
    std::string roots;
    std::string listed;
    for (int i = 0; i < 7; ++i) {
        roots += "roots" + std::to_string(i) + ":0 ";
        listed += " 0 b=2";
    }
    EXPECT_EQ(*result, "mine:65534 " + roots + "| refused 0 0 a=1" + listed + "| refused 7 0 a=1" + listed);
}
