#include "DaziruClutter/StatusRing.h"
#include "tests/DaziruClutter/RingWorkers.h"
#include "tests/Support/TempDir.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <vector>

using namespace daziru::clutter;
using daziru::test::ringWorkers;
using daziru::test::TempDir;
using daziru::test::workerName;
namespace fs = std::filesystem;

namespace {

// The processors the calling thread may use.
cpu_set_t allowedSet() {
    cpu_set_t set;
    CPU_ZERO(&set);
    ::sched_getaffinity(0, sizeof(set), &set);
    return set;
}

// Every processor the calling thread may use but the one it runs on.
cpu_set_t allButThisOne() {
    cpu_set_t set = allowedSet();
    CPU_CLR(::sched_getcpu(), &set);
    return set;
}

// Each answer is the one a plain statx call gives: links not followed, missing names and names
// that are not there as asked carry their error, and nothing of one batch leaks into the next.
void answersAsThePlainCallsDo(StatusRing& ring) {
    TempDir temp;
    temp.writeFile("dir/file", std::string(5000, 'x'));
    temp.makeDir("dir/sub");
    fs::create_symlink("file", temp / "dir/link");
    fs::create_symlink("nowhere", temp / "dir/dangling");
    std::vector<std::string> names = {"file", "sub", "link", "dangling", "missing", "file/below"};
    for (std::size_t i = 0; i < StatusRing::kMostNames + 100; ++i)
        temp.writeFile("dir/n" + std::to_string(i), std::string(i, 'n'));
    for (std::size_t i = 0; i < StatusRing::kMostNames + 100; ++i) names.push_back("n" + std::to_string(i));

    int fd = ::open((temp / "dir").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const unsigned mask = STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_BLOCKS | STATX_MTIME;
    std::array<const char*, StatusRing::kMostNames> batch{};
    std::array<struct statx, StatusRing::kMostNames> statuses{};
    std::array<int, StatusRing::kMostNames> errors{};
    for (std::size_t at = 0; at < names.size(); at += StatusRing::kMostNames) {
        std::size_t count = std::min(StatusRing::kMostNames, names.size() - at);
        for (std::size_t i = 0; i < count; ++i) batch[i] = names[at + i].c_str();
        errors.fill(-1);
        ASSERT_TRUE(ring.stat({&fd, 1}, batch.data(), count, mask, statuses.data(), errors.data()));
        for (std::size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(names[at + i]);
            struct statx expected {};
            int result = ::statx(fd, batch[i], AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &expected);
            ASSERT_EQ(errors[i], result == 0 ? 0 : errno);
            if (result != 0) continue;
            EXPECT_EQ(statuses[i].stx_mode, expected.stx_mode);
            EXPECT_EQ(statuses[i].stx_ino, expected.stx_ino);
            EXPECT_EQ(statuses[i].stx_size, expected.stx_size);
            EXPECT_EQ(statuses[i].stx_blocks, expected.stx_blocks);
        }
    }
    EXPECT_EQ(errors[0], 0);
    ::close(fd);

    // The first batch's own answers.
    for (std::size_t i = 0; i < 6; ++i) batch[i] = names[i].c_str();
    fd = ::open((temp / "dir").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_TRUE(ring.stat({&fd, 1}, batch.data(), 6, mask, statuses.data(), errors.data()));
    ::close(fd);
    EXPECT_TRUE(S_ISREG(statuses[0].stx_mode));
    EXPECT_EQ(statuses[0].stx_size, 5000u);
    EXPECT_TRUE(S_ISDIR(statuses[1].stx_mode));
    EXPECT_TRUE(S_ISLNK(statuses[2].stx_mode)) << "links are not followed";
    EXPECT_TRUE(S_ISLNK(statuses[3].stx_mode));
    EXPECT_EQ(errors[4], ENOENT);
    EXPECT_EQ(errors[5], ENOTDIR);
    // More than one batch holds is refused, not overrun.
    EXPECT_FALSE(ring.stat({&fd, 1}, batch.data(), StatusRing::kMostNames + 1, mask, statuses.data(), errors.data()));
}

} // namespace

// Alike where the ring's calls are made by a thread of its own.
TEST(StatusRing, AnswersAsThePlainCallsDo) {
    for (bool ownThread : {false, true}) {
        SCOPED_TRACE(ownThread ? "on a thread of its own" : "on the caller's thread");
        const cpu_set_t allowed = allowedSet();
        if (ownThread && CPU_COUNT(&allowed) < 2) continue;
        auto ring = ownThread ? StatusRing::onThreadOfItsOwn(allButThisOne()) : StatusRing::make();
        if (!ring) GTEST_SKIP() << "io_uring is not available here";
        answersAsThePlainCallsDo(*ring);
    }
}

// A ring for a thread whose processor others keep busy: its calls are made by a thread of its
// own, kept to one of the processors given, and the kernel's workers with it; the caller's set
// stays as it was.
TEST(StatusRing, OnAThreadOfItsOwnItsWorkersRunWhereThatThreadKeeps) {
    const cpu_set_t before = allowedSet();
    if (CPU_COUNT(&before) < 2) GTEST_SKIP() << "one processor: nowhere else to go";
    const int busy = ::sched_getcpu();
    cpu_set_t others = before;
    CPU_CLR(busy, &others);
    auto ring = StatusRing::onThreadOfItsOwn(others);
    if (!ring) GTEST_SKIP() << "io_uring is not available here";
    TempDir temp;
    for (int i = 0; i < 100; ++i) temp.writeFile("dir/n" + std::to_string(i), std::string(i, 'n'));
    int fd = ::open((temp / "dir").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i) names.push_back("n" + std::to_string(i));
    std::vector<const char*> batch;
    for (const std::string& name : names) batch.push_back(name.c_str());
    std::vector<struct statx> statuses(batch.size());
    std::vector<int> errors(batch.size(), -1);
    ASSERT_TRUE(ring->stat({&fd, 1}, batch.data(), batch.size(), STATX_SIZE, statuses.data(), errors.data()));
    ::close(fd);
    EXPECT_EQ(errors[99], 0);
    EXPECT_EQ(statuses[99].stx_size, 99u);

    const std::string mine = workerName(::gettid());
    std::vector<std::string> elsewhere;
    for (auto& [name, list] : ringWorkers()) {
        if (name != mine) elsewhere.push_back(list);
    }
    const int kept = ring->processor();
    ASSERT_GE(kept, 0);
    EXPECT_NE(kept, busy);
    EXPECT_TRUE(CPU_ISSET(kept, &others));
    // (A kernel that made the calls on the submitting thread would start no workers.)
    for (const std::string& list : elsewhere) EXPECT_EQ(list, std::to_string(kept));
    const cpu_set_t after = allowedSet();
    EXPECT_TRUE(CPU_EQUAL(&after, &before));
}

// The ring is made by its first batch and only as deep as the largest batch so far needs.
TEST(StatusRing, IsAsDeepAsTheLargestBatchSoFar) {
    auto ring = StatusRing::make();
    if (!ring) GTEST_SKIP() << "io_uring is not available here";
    TempDir temp;
    temp.writeFile("dir/file", "x");
    int fd = ::open((temp / "dir").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ring->depth(), 0u);
    std::vector<const char*> names(StatusRing::kMostNames, "file");
    std::vector<struct statx> statuses(names.size());
    std::vector<int> errors(names.size(), -1);
    for (auto [count, depth] : std::vector<std::pair<std::size_t, std::size_t>>{
             {3, StatusRing::kLeastDepth}, {100, 128}, {10, 128}, {StatusRing::kMostNames, StatusRing::kMostNames}}) {
        SCOPED_TRACE(count);
        ASSERT_TRUE(ring->stat({&fd, 1}, names.data(), count, STATX_SIZE, statuses.data(), errors.data()));
        EXPECT_EQ(ring->depth(), depth);
        EXPECT_EQ(errors[count - 1], 0);
        EXPECT_EQ(statuses[count - 1].stx_size, 1u);
    }
    ::close(fd);
}

TEST(StatusRing, EachNameRelativeToItsOwnFolder) {
    auto ring = StatusRing::make();
    if (!ring) GTEST_SKIP() << "io_uring is not available here";
    TempDir temp;
    temp.writeFile("one/same", std::string(100, 'x'));
    temp.writeFile("two/same", std::string(200, 'x'));
    temp.writeFile("two/only", "x");
    const std::array<int, 2> folders = {::open((temp / "one").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC),
                                        ::open((temp / "two").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    ASSERT_GE(folders[0], 0);
    ASSERT_GE(folders[1], 0);
    const std::array<int, 4> fds = {folders[0], folders[1], folders[0], folders[1]};
    const std::array<const char*, 4> names = {"same", "same", "only", "only"};
    std::array<struct statx, 4> statuses{};
    std::array<int, 4> errors{};
    ASSERT_TRUE(ring->stat(fds, names.data(), 4, STATX_SIZE, statuses.data(), errors.data()));
    EXPECT_EQ(errors, (std::array<int, 4>{0, 0, ENOENT, 0}));
    EXPECT_EQ(statuses[0].stx_size, 100u);
    EXPECT_EQ(statuses[1].stx_size, 200u);
    EXPECT_EQ(statuses[3].stx_size, 1u);
    // Fewer folders than names (and not one for all) is refused.
    EXPECT_FALSE(
        ring->stat(std::span<const int>(fds.data(), 2), names.data(), 4, STATX_SIZE, statuses.data(), errors.data()));
    for (int fd : folders) ::close(fd);
}

TEST(StatusRing, OpensAndClosesAsThePlainCallsDo) {
    // Each folder opened relative to its own parent with its own flags, failures carrying the
    // error the plain call gives; then every descriptor it gave is closed, and one that was never
    // open says so.
    auto ring = StatusRing::make();
    if (!ring) GTEST_SKIP() << "io_uring is not available here";
    if (!ring->opens()) GTEST_SKIP() << "this kernel's io_uring cannot open files";
    TempDir temp;
    temp.makeDir("one/sub");
    temp.writeFile("two/file", "x");
    fs::create_directory_symlink("sub", temp / "one/link");
    const std::array<int, 2> parents = {::open((temp / "one").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC),
                                        ::open((temp / "two").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    ASSERT_GE(parents[0], 0);
    ASSERT_GE(parents[1], 0);
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const std::array<int, 5> fds = {parents[0], parents[1], parents[0], parents[1], parents[0]};
    const std::array<const char*, 5> names = {"sub", "file", "link", "missing", "sub"};
    const std::array<int, 5> flags = {kFlags, kFlags, kFlags, kFlags, kFlags | O_NOATIME};
    std::array<int, 5> results{};
    ring->open(fds, names.data(), flags.data(), results.data());
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const int plain = ::openat(fds[i], names[i], flags[i]);
        const int error = errno;
        if (plain < 0) {
            EXPECT_EQ(results[i], -error);
            continue;
        }
        ASSERT_GE(results[i], 0);
        struct stat ours {}, theirs {};
        ASSERT_EQ(::fstat(results[i], &ours), 0);
        ASSERT_EQ(::fstat(plain, &theirs), 0);
        EXPECT_EQ(ours.st_ino, theirs.st_ino);
        EXPECT_NE(::fcntl(results[i], F_GETFD) & FD_CLOEXEC, 0);
        ::close(plain);
    }
    EXPECT_EQ(results[1], -ENOTDIR);
    EXPECT_LT(results[2], 0) << "a link is not followed";
    EXPECT_EQ(results[3], -ENOENT);

    const std::array<int, 3> opened = {results[0], results[4], 1000000};
    std::array<int, 3> closed{};
    ring->close(opened, closed.data());
    EXPECT_EQ(closed, (std::array<int, 3>{0, 0, -EBADF}));
    for (int fd : {results[0], results[4]}) EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "closed";
    for (int fd : parents) ::close(fd);
}
