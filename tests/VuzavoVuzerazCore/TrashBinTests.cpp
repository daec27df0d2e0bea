/*
 * Checks counting and emptying the Trash against real files in temporary homes. contents takes a
 * snapshot of the entries, and empty removes only what that snapshot holds, reporting the bytes
 * freed and the number of entries that failed. Each failure is logged on its own line before one
 * closing summary. Cases that depend on permissions run in a child process without root rights.
 */
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/Trash.h"
#include "VuzavoVuzeraz/Shell/TrashBin.h"
#include "tests/Support/ChildProcess.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::test;
namespace fs = std::filesystem;

namespace {

// Must match the logged summary exactly, because the tests compare whole lines.
std::string summary(std::int64_t bytes, std::int64_t failed) {
    return "clean: trash emptied: " + std::to_string(bytes) + " bytes, " + std::to_string(failed) + " failed";
}

// Runs the body where permissions hold: as root, in a child that became the unprivileged user,
// with the home given to that user first.
// `prepare` runs after the hand-over.
std::string unprivileged(const FixtureHome& home, const std::function<std::string()>& body,
                         const std::function<void()>& prepare = {}) {
    // Root ignores permission bits, so the body needs another user only when the tests run as
    // root.
    if (::geteuid() != 0) return body();
    // lchown changes a link itself and not its target, which could lie outside the home. The
    // iterator does not yield the starting folder, so that one is handed over separately below.
    for (const auto& entry : fs::recursive_directory_iterator(home.str())) ::lchown(entry.path().c_str(), 65534, 65534);
    ::chown(home.str().c_str(), 65534, 65534);
    // Ownership set any earlier would be overwritten by the hand-over above.
    if (prepare) prepare();
    // Giving up root cannot be undone, so it happens in a child and the test process keeps its
    // rights. The body reports by returning a string, empty for success, because an EXPECT that
    // failed in the child would not mark this test as failed.
    return daziru::test::runInChild([&]() -> std::string {
        if (auto error = daziru::test::becomeNobody(); !error.empty()) return error;
        return body();
    });
}

} // namespace

TEST(TrashBin, FixtureTrashIsCountedAndEmptied) {
    FixtureHome home;
    EXPECT_TRUE(TrashBin::entries().empty()); // no Trash yet
    // The last field says whether the folder could be listed. A missing Trash counts as listed and
    // empty, unlike the unreadable one tested further down.
    EXPECT_EQ(TrashBin::contents(), (TrashBin::Contents{0, 0, true}));
    {
        daziru::platform::LogCapture log;
        EXPECT_EQ(TrashBin::empty(TrashBin::contents()), (TrashBin::Emptied{0, 0}));
        // Emptying nothing still writes the summary line.
        EXPECT_EQ(log.linesStartingWith("clean:"), std::vector<std::string>{summary(0, 0)});
    }

    home.writeFile(".Trash/a.txt", std::string(10000, 'a'));
    home.writeFile(".Trash/Folder/b.txt", "b");
    home.writeFile(".Trash/.DS_Store", "x");
    // Only top-level entries count: Folder is one whatever it holds, and .DS_Store is ignored. It
    // also survives the emptying below.
    EXPECT_EQ(TrashBin::entries().size(), 2u);
    auto contents = TrashBin::contents();
    EXPECT_EQ(contents.count, 2);
    EXPECT_EQ(contents.entries.size(), 2u);
    EXPECT_GE(contents.bytes, 10000);

    daziru::platform::LogCapture log;
    auto emptied = TrashBin::empty(contents);
    EXPECT_EQ(emptied, (TrashBin::Emptied{contents.bytes, 0}));
    EXPECT_TRUE(TrashBin::entries().empty());
    EXPECT_TRUE(fs::exists(home / ".Trash/.DS_Store"));
    EXPECT_EQ(log.linesStartingWith("clean:"), std::vector<std::string>{summary(contents.bytes, 0)});
}

TEST(TrashBin, OnlyTheCountedEntriesGo) {
    FixtureHome home;
    home.writeFile(".Trash/kept-name", "first");
    home.writeFile(".Trash/gone", "g");
    auto contents = TrashBin::contents();
    // After the count: a new entry, one replaced under a counted name, one removed meanwhile.
    home.writeFile(".Trash/new", "trashed later");
    // Removing the file before writing it again makes a new file under the old name. Writing over
    // it would have kept the same file with other content.
    fs::remove(home / ".Trash/kept-name");
    home.writeFile(".Trash/kept-name", "another item under the same name");
    fs::remove(home / ".Trash/gone");

    daziru::platform::LogCapture log;
    // Of the two counted entries, the replaced one fails and the one already gone is not a
    // failure. The new entry was never counted, so it is left alone and not reported.
    EXPECT_EQ(TrashBin::empty(contents), (TrashBin::Emptied{0, 1}));
    EXPECT_TRUE(fs::exists(home / ".Trash/new"));
    EXPECT_TRUE(fs::exists(home / ".Trash/kept-name"));
    auto lines = log.linesStartingWith("clean:");
    // An assertion that stops the test, because the lines are read by index next.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("clean: FAILED emptying trash: ")) << lines[0];
    EXPECT_NE(lines[0].find("kept-name: it changed after the Trash was counted"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], summary(0, 1));
}

TEST(TrashBin, AnUnlistableTrashFailsEveryCountedEntry) {
    FixtureHome home;
    home.writeFile(".Trash"); // a file where the folder belongs
    EXPECT_THROW(TrashBin::entries(), std::system_error);
    // entries throws when it cannot list the folder, whereas contents catches this and reports it
    // in its last field.
    EXPECT_EQ(TrashBin::contents(), (TrashBin::Contents{0, 0, false}));

    fs::remove(home / ".Trash");
    home.writeFile(".Trash/a", "a");
    home.writeFile(".Trash/b", "b");
    auto contents = TrashBin::contents();
    ASSERT_EQ(contents.count, 2);
    std::string failure = unprivileged(home, [&]() -> std::string {
        // With write permission alone the folder can be neither listed nor entered, so empty
        // cannot check a single counted entry and must fail both.
        fs::permissions(home / ".Trash", fs::perms::owner_write);
        daziru::platform::LogCapture log;
        auto emptied = TrashBin::empty(contents);
        // Access is restored before any early return, since the check for the surviving file has
        // to look inside the folder.
        fs::permissions(home / ".Trash", fs::perms::owner_all);
        if (emptied != TrashBin::Emptied{0, 2}) return "emptied " + std::to_string(emptied.failed);
        auto lines = log.linesStartingWith("clean:");
        if (lines.size() != 2 || !lines[0].starts_with("clean: FAILED emptying trash: ") || lines[1] != summary(0, 2))
            return "log lines wrong";
        return fs::exists(home / ".Trash/a") ? "" : "an entry went";
    });
    EXPECT_EQ(failure, "");
}

TEST(TrashBin, LinksAreRemovedNotFollowed) {
    FixtureHome home;
    home.writeFile("outside/precious", "p");
    home.writeFile(".Trash/a", "a");
    fs::create_directory_symlink(home / "outside", home / ".Trash/link");
    auto contents = TrashBin::contents();
    ASSERT_EQ(contents.count, 2);
    EXPECT_EQ(TrashBin::empty(contents).failed, 0);
    // symlink_status looks at the link itself, while a plain exists would follow it to its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(home / ".Trash/link")));
    EXPECT_TRUE(fs::exists(home / "outside/precious"));
}

TEST(TrashBin, ATrashFolderLinkedOutOfTheHomeIsRefused) {
    daziru::test::TempDir elsewhere;
    elsewhere.writeFile("victim", "v");
    FixtureHome home;
    fs::create_directory_symlink(elsewhere.str(), home / ".Trash");
    auto contents = TrashBin::contents();
    // Counting does follow the linked folder and finds the one file. The refusal comes only when
    // emptying.
    ASSERT_EQ(contents.count, 1);
    daziru::platform::LogCapture log;
    EXPECT_EQ(TrashBin::empty(contents), (TrashBin::Emptied{0, 1}));
    EXPECT_TRUE(fs::exists(elsewhere / "victim"));
    auto lines = log.linesStartingWith("clean:");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("the Trash folder is a link out of the home"), std::string::npos) << lines[0];
}

TEST(TrashBin, AnEntryThatCannotBeRemovedFailsAlone) {
    // Only root can give a folder to another user, so the setup below is impossible without it.
    if (::geteuid() != 0) GTEST_SKIP() << "needs a folder owned by another user";
    FixtureHome home;
    home.writeFile(".Trash/a", "a");
    home.writeFile(".Trash/b", "b");
    home.writeFile(".Trash/locked/inner", "i");
    // The unprivileged user owns the Trash but not the folder inside one entry, which forbids writing.
    auto lock = [&] {
        ::chown((home / ".Trash/locked").c_str(), 0, 0);
        // Others may list and enter the folder but not write to it, so inner cannot be deleted,
        // and locked, not being empty, cannot go either.
        fs::permissions(home / ".Trash/locked", fs::perms::owner_read | fs::perms::owner_exec |
                                                     fs::perms::others_read | fs::perms::others_exec);
    };
    // lock is passed as the preparation step so that it runs after the hand-over, which would
    // otherwise give the folder to the unprivileged user.
    std::string failure = unprivileged(home, [&]() -> std::string {
        auto contents = TrashBin::contents();
        if (contents.count != 3) return "counted " + std::to_string(contents.count);
        daziru::platform::LogCapture log;
        auto emptied = TrashBin::empty(contents);
        if (emptied.failed != 1) return "failed " + std::to_string(emptied.failed);
        auto lines = log.linesStartingWith("clean: FAILED emptying trash: ");
        if (lines.size() != 1 || lines[0].find("/locked") == std::string::npos) return "failure lines wrong";
        // One failing entry must not end the run: a and b have to be gone whatever order the
        // entries are taken in.
        if (fs::exists(home / ".Trash/a") || fs::exists(home / ".Trash/b")) return "the others stayed";
        return {};
    }, lock);
    EXPECT_EQ(failure, "");
    fs::permissions(home / ".Trash/locked", fs::perms::owner_all);
}

TEST(TrashBin, LiveTrashEmptiesTheFreedesktopTrashWithItsInfoFiles) {
    LiveHome home;
    auto first = home.writeFile("notes.txt", "n");
    auto second = home.writeFile("folder/inner.txt", "i");
    ASSERT_TRUE(daziru::platform::moveToTrash(first.string()));
    ASSERT_TRUE(daziru::platform::moveToTrash((home / "folder").string()));
    // In the freedesktop layout the trashed items lie in files, and a matching .trashinfo record
    // for each lies in info.
    EXPECT_EQ(TrashBin::folder(), daziru::platform::homeTrashPath() + "/files");
    auto contents = TrashBin::contents();
    EXPECT_EQ(contents.count, 2);
    // Trashed after the count, so both the item and its record must outlast the emptying.
    auto later = home.writeFile("later.txt", "l");
    ASSERT_TRUE(daziru::platform::moveToTrash(later.string()));
    EXPECT_EQ(TrashBin::empty(contents).failed, 0);
    EXPECT_EQ(TrashBin::entries(), std::vector<std::string>{TrashBin::folder() + "/later.txt"});
    std::vector<std::string> infos;
    for (const auto& entry : fs::directory_iterator(daziru::platform::homeTrashPath() + "/info"))
        infos.push_back(entry.path().filename().string());
    // The records of the two removed items have to go with them, or the info folder would describe
    // items that no longer exist.
    EXPECT_EQ(infos, std::vector<std::string>{"later.txt.trashinfo"});
}
