/*
 * Checks that listing folders and reading a file leave their access times alone, and that both
 * still work for a user who does not own the items. The first part runs under a watch on the
 * temporary tree; the second repeats the work in a child process that has switched to another
 * user, and runs only as root.
 */
#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/OutsideFile.h"
#include "tests/Support/AccessTimeWatch.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/TempDir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

using namespace daziru::platform;
namespace fs = std::filesystem;

namespace {

// Every entry of the listing, or an error text.
std::string listAll(DIR* listing, int& count) {
    // A null listing leaves count untouched.
    if (!listing) return std::string("cannot list: ") + std::strerror(errno);
    // Starts from zero so that callers can reuse one variable. Names with a leading dot are left
    // out, which drops "." and ".." along with hidden files.
    count = 0;
    while (const dirent* entry = ::readdir(listing)) count += entry->d_name[0] != '.';
    ::closedir(listing);
    // Empty text means success.
    return {};
}

} // namespace

TEST(AccessTimes, ReadsAndListingsLeaveAccessTimesAndStillWorkOnOtherUsersItems) {
    daziru::test::TempDir tmp;
    tmp.writeFile("tree/notes.txt", "notes");
    tmp.writeFile("tree/inner/a.txt", "a");
    // The other user in the second part needs read and search permission here to reach the tree.
    fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    // Created after the files are written and before the first read, so a moved time points to the
    // calls under test.
    daziru::test::AccessTimeWatch watch(tmp.path());
    if (!watch.unsupported().empty()) GTEST_SKIP() << watch.unsupported();

    int count = 0;
    EXPECT_EQ(listAll(openFolderLeavingAccessTime((tmp / "tree").string()), count), "");
    EXPECT_EQ(count, 2);
    {
        // An O_PATH descriptor cannot itself be listed; it serves as the starting point for
        // looking up "inner".
        FileDescriptor tree(::open((tmp / "tree").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        EXPECT_EQ(listAll(openFolderLeavingAccessTime(tree.get(), "inner"), count), "");
        EXPECT_EQ(count, 1);
    }
    EXPECT_EQ(readOutsideFile((tmp / "tree/notes.txt").string()).value_or(""), "notes");
    EXPECT_EQ(watch.moved(), std::vector<std::string>{});

    // Another user's items cannot be opened with O_NOATIME: they are still read.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to read as another user";
    // A child process is used so that giving up root does not affect the tests that follow. Access
    // times are not compared here, because a read without O_NOATIME may move them.
    std::string problem = daziru::test::runInChild([&]() -> std::string {
        if (auto error = daziru::test::becomeNobody(); !error.empty()) return error;
        int listed = 0;
        if (auto error = listAll(openFolderLeavingAccessTime((tmp / "tree").string()), listed); !error.empty())
            return error;
        if (listed != 2) return "listed " + std::to_string(listed);
        if (readOutsideFile((tmp / "tree/notes.txt").string()).value_or("") != "notes") return "not read";
        return {};
    });
    EXPECT_EQ(problem, "");
}
