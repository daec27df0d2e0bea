/*
 * Checks moving items to the Trash, listing and emptying it, and cleaning up after moves that were
 * cut short. A move reserves a name through an info file, puts the entry under files/ and keeps a
 * note in the ledger until it ends, so the tests look at all three places. The fixture points the
 * data home and the home folder into a temporary folder, which keeps the user's own Trash out of
 * reach. Tests that need another user, a private mount or a sudden death run that part in a child
 * process.
 */
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/Trash.h"
#include "DaziruPlatform/TrashLedger.h"
#include "DaziruPlatform/Volumes.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/TempDir.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>

using namespace daziru::platform;
using daziru::test::readFile;
using daziru::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Base of the tests that touch the disk. The path in trash is where the home Trash will be, but
// nothing creates it in advance; several tests depend on its absence to see what a move makes or
// leaves undone.
class TrashTest : public ::testing::Test {
protected:
    // This member must come before the next two, because members are initialised in the order they
    // are declared and both take their paths from it. It is also destroyed last, after the
    // environment override has ended.
    TempDir tmp;
    EnvironmentOverride environment{{{"XDG_DATA_HOME", (tmp / "data").string()}, {"HOME", (tmp / "home").string()}}};
    fs::path trash = tmp / "data/Trash";

    std::string info(const std::string& name) const { return readFile(trash / "info" / (name + ".trashinfo")); }

    // The info file with its date checked and replaced by "<date>".
    static std::string withoutDate(std::string text) {
        constexpr std::string_view key = "DeletionDate=";
        auto start = text.find(key);
        EXPECT_NE(start, std::string::npos) << text;
        if (start == std::string::npos) return text;
        start += key.size();
        // The date takes 19 characters, as in 2024-01-01T00:00:00. The separators sit at 4, 7, 10,
        // 13 and 16, and '0' in the expected character stands for any digit. The size is tested
        // before the character behind the date is read, so a text that ends early counts as
        // malformed and nothing is read past its end.
        std::string date = text.substr(start, 19);
        bool wellFormed = date.size() == 19 && text.size() > start + 19 && text[start + 19] == '\n';
        for (std::size_t i = 0; i < date.size() && wellFormed; ++i) {
            char expected = i == 4 || i == 7 ? '-' : i == 10 ? 'T' : i == 13 || i == 16 ? ':' : '0';
            wellFormed = expected == '0' ? std::isdigit(static_cast<unsigned char>(date[i])) != 0 : date[i] == expected;
        }
        EXPECT_TRUE(wellFormed) << text;
        return text.replace(start, 19, "<date>");
    }
};

} // namespace

// Every name a move may take is taken (one by an entry, one by an info file alone): the item stays,
// nothing is left in the Trash, and the error says why and what would help.
TEST_F(TrashTest, WithoutAFreeNameTheItemStaysAndTheReasonSaysWhatHelps) {
    tmp.writeFile("home/notes.txt", "mine");
    tmp.writeFile("data/Trash/files/notes.txt", "old");
    tmp.writeFile("data/Trash/info/notes.txt.trashinfo", "[Trash Info]\n");
    tmp.writeFile("data/Trash/info/notes.txt.2.trashinfo", "[Trash Info]\n");
    // With two attempts a move tries notes.txt and notes.txt.2 only. The first has an entry and an
    // info file, the second just an info file, which is enough to take a name.
    setTrashNameAttemptsForTesting(2);
    const std::string path = (tmp / "home/notes.txt").string();
    auto moved = moveToTrash(path);
    // The limit is set back before the first ASSERT, since a failing ASSERT leaves the test at
    // once and would carry the small limit into the tests that follow.
    setTrashNameAttemptsForTesting(0);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(),
              (TrashError{TrashErrorKind::other,
                          "no free name in the Trash for " + path + "; emptying the Trash makes room", true}));
    EXPECT_EQ(readFile(tmp / "home/notes.txt"), "mine");
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(trash)) names.insert(entry.path().filename().string());
    EXPECT_EQ(names,
              (std::set<std::string>{"files", "info", "notes.txt", "notes.txt.trashinfo", "notes.txt.2.trashinfo"}));
}

TEST_F(TrashTest, HomeTrashFollowsTheDataHome) {
    EXPECT_EQ(homeTrashPath(), trash.string());
    // The path is worked out from the environment at each call, so a change shows at once and no
    // restart is needed.
    environment.set("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(homeTrashPath(), (tmp / "home/.local/share/Trash").string()) << "a relative data home is ignored";
    environment.unset("XDG_DATA_HOME");
    EXPECT_EQ(homeTrashPath(), (tmp / "home/.local/share/Trash").string());
}

TEST_F(TrashTest, MovesAnItemAndRecordsWhereItCameFrom) {
    auto item = tmp.writeFile("docs/report.txt", "report");

    auto moved = moveToTrash(item.string());
    ASSERT_TRUE(moved) << moved.error().message;
    EXPECT_EQ(*moved, (trash / "files/report.txt").string());
    EXPECT_FALSE(existsNoFollow(item.string()));
    EXPECT_EQ(readFile(*moved), "report");
    // The path appears unescaped only because the temporary path and the name are plain; the test
    // of encoded paths covers the others.
    EXPECT_EQ(withoutDate(info("report.txt")), "[Trash Info]\nPath=" + item.string() + "\nDeletionDate=<date>\n");
    EXPECT_EQ(fs::status(trash).permissions(), fs::perms::owner_all) << "a new Trash is private";
}

TEST_F(TrashTest, TakenNamesGetACounter) {
    // The first try, notes.txt, meets this folder, and the counter then starts at 2, so the three
    // items become .2, .3 and .4. Names are compared whatever the entry's type: a folder blocks a
    // file.
    tmp.makeDir("data/Trash/files/notes.txt"); // left without info file: its name stays taken
    std::vector<std::string> landed;
    for (std::string folder : {"a", "b", "c"}) {
        auto moved = moveToTrash(tmp.writeFile(folder + "/notes.txt", folder).string());
        ASSERT_TRUE(moved) << moved.error().message;
        landed.push_back(fs::path(*moved).filename().string());
        EXPECT_THAT(info(landed.back()), ::testing::HasSubstr("Path=" + (tmp / folder / "notes.txt").string() + "\n"));
    }
    EXPECT_EQ(landed, (std::vector<std::string>{"notes.txt.2", "notes.txt.3", "notes.txt.4"}));
    EXPECT_FALSE(fs::exists(trash / "info/notes.txt.trashinfo"));
}

// The pending note is written for the one name a move reserves, not once per name it passes:
// seen through the kernel's notice of each write to the notes' folder.
TEST_F(TrashTest, AMoveWritesItsPendingNoteOnceHoweverManyNamesAreTaken) {
    // The names notes.txt to notes.txt.40 are taken, and those numbered 8, 16, 24, 32 and 40 have
    // an entry but no info file. For these five the info name looks free and only the entry shows
    // that the name is taken, so the move passes both kinds before it lands on .41.
    for (int n = 1; n <= 40; ++n) {
        const std::string name = n == 1 ? "notes.txt" : "notes.txt." + std::to_string(n);
        // Most taken with their info file, some by an entry left without one.
        if (n % 8 != 0) tmp.writeFile("data/Trash/info/" + name + ".trashinfo", "[Trash Info]\n");
        tmp.writeFile("data/Trash/files/" + name, "old");
    }
    const std::string ledger = TrashLedger::folder();
    // The folder has to exist before the move, because inotify can only watch a path that is
    // already there.
    fs::create_directories(ledger);
    // The non-blocking descriptor lets the reading loop end: once the queue is empty, read returns
    // -1 instead of waiting for another notice.
    FileDescriptor watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(watch);
    // Opens are watched too: the kernel folds a notice into an unread one just like it.
    ASSERT_GE(::inotify_add_watch(watch.get(), ledger.c_str(), IN_OPEN | IN_CLOSE_WRITE), 0);

    auto moved = moveToTrash(tmp.writeFile("docs/notes.txt", "new").string());
    ASSERT_TRUE(moved) << moved.error().message;
    EXPECT_EQ(*moved, (trash / "files/notes.txt.41").string());

    int writes = 0;
    // The events are read in place through a cast pointer, so the buffer needs their alignment.
    // Each event is followed by len bytes of name, and the step to the next one must add both
    // sizes.
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t size; (size = ::read(watch.get(), buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // If the queue had overflowed, notices would be lost and the count below would mean
            // nothing.
            ASSERT_FALSE(event->mask & IN_Q_OVERFLOW);
            if ((event->mask & IN_CLOSE_WRITE) && event->len > 0 && std::string_view(event->name).ends_with(".note"))
                ++writes;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(fs::is_empty(ledger)) << "the note of an ended move stays";
}

// A Trash that has given out every name it would try for an item refuses it, untouched, and says
// that only its names ran out, unlike a refusal for any other reason.
TEST_F(TrashTest, ATrashWithNoFreeNameSaysSoAndLeavesTheItem) {
    fs::create_directories(trash / "files");
    // Every name taken by an info file; links cost no inode each (at most 65000 per file).
    const fs::path taken[] = {tmp.writeFile("data/Trash/info/song.ogg.trashinfo", "[Trash Info]\n"),
                              tmp.writeFile("data/Trash/info/song.ogg.2.trashinfo", "[Trash Info]\n")};
    // The loop makes 99,998 links, 49,999 to each of the two files, so each file ends with 50,000
    // names and stays below the limit of 65,000. The attempt limit is not lowered in this test, so
    // the move runs through its usual number of names.
    for (int n = 3; n <= 100000; ++n) {
        const auto name = trash / "info" / ("song.ogg." + std::to_string(n) + ".trashinfo");
        ASSERT_EQ(::link(taken[n % 2].c_str(), name.c_str()), 0) << name;
    }
    const auto item = tmp.writeFile("music/song.ogg", "la");
    auto moved = moveToTrash(item.string());
    ASSERT_FALSE(moved);
    EXPECT_TRUE(moved.error().noFreeName) << moved.error().message;
    EXPECT_EQ(readFile(item), "la");
    EXPECT_TRUE(fs::is_empty(trash / "files"));

    // The Trash is still full, yet a missing item must not be blamed on that: noFreeName stays
    // false, and emptying the Trash is not suggested where it would not help.
    moved = moveToTrash((tmp / "music/missing.ogg").string());
    ASSERT_FALSE(moved);
    EXPECT_FALSE(moved.error().noFreeName) << moved.error().message;
}

TEST_F(TrashTest, RestorePathsArePercentEncoded) {
    // Encoding works on bytes and not on characters: an accented e in UTF-8 becomes %C3%A9 and the
    // euro sign %E2%82%AC. The slash stays as it is, so a path keeps its parts. A percent sign
    // must become %25, or decoding would take it for the start of an escape.
    struct Case {
        std::string path, encoded;
    } cases[] = {
        {"/plain/name-1_2.txt", "/plain/name-1_2.txt"},        {"/with space/100% done", "/with%20space/100%25%20done"},
        {"/caf\xC3\xA9/\xE2\x82\xAC", "/caf%C3%A9/%E2%82%AC"}, {"/keep/!~*'()", "/keep/!~*'()"},
        {"/a#b?c&d=e+f;g\n", "/a%23b%3Fc%26d%3De%2Bf%3Bg%0A"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(encodeTrashPath(c.path), c.encoded);
        EXPECT_EQ(decodeTrashPath(c.encoded), c.path);
    }
    EXPECT_EQ(decodeTrashPath("100%"), "100%") << "a broken escape stays as it is";
    EXPECT_EQ(decodeTrashPath("%zz%4"), "%zz%4");

    auto item = tmp.writeFile("odd dir/50% caf\xC3\xA9.txt", "x");
    auto moved = moveToTrash(item.string());
    ASSERT_TRUE(moved) << moved.error().message;
    EXPECT_EQ(withoutDate(info("50% caf\xC3\xA9.txt")),
              "[Trash Info]\nPath=" + tmp.str() + "/odd%20dir/50%25%20caf%C3%A9.txt\nDeletionDate=<date>\n");
}

TEST_F(TrashTest, AMissingItemIsReportedWithoutTouchingAnything) {
    auto moved = moveToTrash((tmp / "nothing/here.txt").string());
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().kind, TrashErrorKind::missing);
    EXPECT_THAT(moved.error().message, ::testing::HasSubstr("No such file or directory"));
    // Here the parent folder exists and only the item is missing, while in the first call the
    // parent is missing too. Both have to give the same kind.
    EXPECT_EQ(moveToTrash((tmp / "here.txt").string()).error().kind, TrashErrorKind::missing);
    EXPECT_EQ(moveToTrash("").error().kind, TrashErrorKind::missing);
    EXPECT_EQ(moveToTrash("/").error().kind, TrashErrorKind::other);
    // The item is looked up before the Trash is made, so a mistaken path does not leave an empty
    // Trash behind.
    EXPECT_FALSE(fs::exists(tmp / "data")) << "nothing was created";
}

TEST_F(TrashTest, FoldersMoveWholeAndLinksMoveAsLinks) {
    tmp.writeFile("project/src/main.cpp", "int main() {}");
    auto target = tmp.writeFile("target.txt", "target");
    fs::create_symlink(target, tmp / "link");
    fs::create_symlink(tmp / "gone", tmp / "dangling");

    // The path ends in a slash, which leaves its last part empty. The name and the recorded path
    // must both come out as project, without the slash.
    auto folder = moveToTrash((tmp / "project/").string());
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_EQ(readFile(fs::path(*folder) / "src/main.cpp"), "int main() {}");
    EXPECT_THAT(info("project"), ::testing::HasSubstr("Path=" + (tmp / "project").string() + "\n"));

    auto link = moveToTrash((tmp / "link").string());
    ASSERT_TRUE(link) << link.error().message;
    EXPECT_TRUE(fs::is_symlink(*link));
    EXPECT_EQ(fs::read_symlink(*link), target);
    EXPECT_EQ(readFile(target), "target") << "the link's target stays where it is";

    // The target does not exist, so a check that follows links would call this item missing. The
    // link itself has to be looked at.
    auto dangling = moveToTrash((tmp / "dangling").string());
    ASSERT_TRUE(dangling) << dangling.error().message;
    EXPECT_TRUE(fs::is_symlink(*dangling));
}

TEST_F(TrashTest, RefusedMoveLeavesNoInfoFile) {
    auto item = tmp.writeFile("locked/item.txt", "x");
    // The child gives up its rights, so others need access to the temporary folder to reach the
    // item at all. They may read and enter locked but not write to it, and taking an entry out of
    // a folder needs write permission on that folder.
    fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(tmp / "locked", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(tmp / "data");
    // The data folder goes to the user the child becomes, so the Trash can be made and the failure
    // comes from the item's own folder. Changing the owner needs root.
    ASSERT_EQ(::chown((tmp / "data").c_str(), 65534, 65534), 0);

    // Dropping to another user cannot be undone in this process, so a child does it. A failed
    // check in the child would not reach the parent's test result, which is why problems come back
    // as text and the empty string means success.
    std::string problem = daziru::test::runInChild([&]() -> std::string {
        if (auto error = daziru::test::becomeNobody(); !error.empty()) return error;
        auto moved = moveToTrash(item.string());
        if (moved) return "moved to " + *moved;
        if (moved.error().kind != TrashErrorKind::permission) return "wrong error: " + moved.error().message;
        return {};
    });
    EXPECT_EQ(problem, "");
    EXPECT_TRUE(fs::exists(item));
    // The info folder exists, so the move had got as far as preparing the Trash; the info file it
    // reserved must have been taken back after the refusal.
    EXPECT_TRUE(fs::is_empty(trash / "info"));
}

TEST_F(TrashTest, ListsSizesAndEmptiesTheTrash) {
    EXPECT_EQ(trashContents(), (TrashContents{0, 0, true})) << "a Trash that does not exist yet is empty";
    ASSERT_TRUE(moveToTrash(tmp.writeFile("one.bin", std::string(20000, '1')).string()));
    // The parent path is passed on, so the folder two goes to the Trash with its file inside and
    // counts as one item.
    ASSERT_TRUE(moveToTrash(tmp.writeFile("two/inner.bin", std::string(5000, '2')).parent_path().string()));

    auto entries = trashEntries();
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    // A map makes the comparison independent of the order in which the folder lists its entries.
    std::map<std::string, std::string> origins;
    for (auto& entry : *entries) {
        origins[entry.name] = entry.originalPath;
        EXPECT_EQ(entry.path, (trash / "files" / entry.name).string());
        EXPECT_EQ(entry.deletionDate.size(), 19u);
    }
    EXPECT_EQ(origins, (std::map<std::string, std::string>{{"one.bin", (tmp / "one.bin").string()},
                                                           {"two", (tmp / "two").string()}}));

    // The expected size is measured on the disk, because the space that files take depends on the
    // block size and is not simply the 25,000 bytes written.
    std::int64_t bytes = allocatedSize((trash / "files").string());
    EXPECT_EQ(trashContents(), (TrashContents{2, bytes, true}));

    auto emptied = emptyTrash();
    ASSERT_TRUE(emptied);
    EXPECT_EQ(*emptied, (EmptiedTrash{bytes, 2, {}}));
    EXPECT_TRUE(fs::is_empty(trash / "files"));
    EXPECT_TRUE(fs::is_empty(trash / "info"));

    // With a plain file in place of the files folder the contents cannot be listed. The false in
    // the result keeps that apart from an empty Trash, which also has zero items and zero bytes
    // but reports true.
    fs::remove_all(trash / "files");
    tmp.writeFile("data/Trash/files", "not a folder");
    EXPECT_EQ(trashContents(), (TrashContents{0, 0, false}));
    EXPECT_FALSE(emptyTrash());
}

// Another volume needs a mount: a private tmpfs in a mount namespace of a child process.
TEST_F(TrashTest, ItemsOnAnotherVolumeUseThatVolumesTrash) {
    fs::create_directories(tmp / "vol");
    std::string problem = daziru::test::runInChild([&]() -> std::string {
        // The child gets its own mount namespace, and making all mounts private keeps the tmpfs
        // from spreading to the parent's. The mount then goes away with the child. Without the
        // rights for this the child answers "skip", since only the parent can mark the test as
        // skipped.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", (tmp / "vol").c_str(), "tmpfs", 0, "mode=0755") != 0) {
            return "skip";
        }
        fs::path volume = tmp / "vol";
        std::string uid = std::to_string(::getuid());
        // Two levels above the expected entry is the Trash itself, where the info folder lies. On
        // another volume the recorded path is relative to the volume's top folder: "a file.txt" is
        // stored as Path=a%20file.txt, so it still holds when the drive is mounted elsewhere.
        auto check = [&](const fs::path& item, const fs::path& expected) -> std::string {
            auto moved = moveToTrash(item.string());
            if (!moved) return "move failed: " + moved.error().message;
            if (*moved != expected.string()) return "moved to " + *moved;
            std::string text =
                readFile(expected.parent_path().parent_path() / "info" / (expected.filename().string() + ".trashinfo"));
            std::string relative = fs::relative(item, volume).string();
            if (text.find("\nPath=" + encodeTrashPath(relative) + "\n") == std::string::npos) return "info: " + text;
            return {};
        };

        std::ofstream(volume / "a file.txt") << "a";
        fs::create_directories(volume / "dir");
        std::ofstream(volume / "dir/b.txt") << "b";
        if (auto error = check(volume / "a file.txt", volume / (".Trash-" + uid) / "files/a file.txt"); !error.empty())
            return error;
        // A move to the home Trash would have to copy the data across volumes; the item must stay
        // on its own drive.
        if (fs::exists(tmp / "data/Trash/files/a file.txt")) return "copied into the home Trash";

        // An administrator's shared Trash with the sticky bit is preferred.
        fs::create_directory(volume / ".Trash");
        fs::permissions(volume / ".Trash", fs::perms::all | fs::perms::sticky_bit);
        if (auto error = check(volume / "dir/b.txt", volume / ".Trash" / uid / "files/b.txt"); !error.empty())
            return error;

        // Neither a shared Trash without the sticky bit nor a link in place of ours is used.
        fs::remove_all(volume / (".Trash-" + uid));
        fs::permissions(volume / ".Trash", fs::perms::all);
        fs::create_directories(tmp / "elsewhere");
        fs::create_symlink(tmp / "elsewhere", volume / (".Trash-" + uid));
        std::ofstream(volume / "c.txt") << "c";
        auto refused = moveToTrash((volume / "c.txt").string());
        if (refused) return "moved through a link to " + *refused;
        if (refused.error().kind != TrashErrorKind::crossDevice) return "wrong error: " + refused.error().message;
        if (!fs::exists(volume / "c.txt")) return "the refused item is gone";
        if (!fs::is_empty(tmp / "elsewhere")) return "something was written through the link";
        return {};
    });
    if (problem == "skip") GTEST_SKIP() << "no mount namespaces here";
    EXPECT_EQ(problem, "");
}

// A mount point never moves and nothing moves off a read-only drive: the move says so with the
// system error that names the cause, before anything is written into the Trash. The mounts are
// the test's own table.
TEST_F(TrashTest, AMountPointOrAnItemOnAReadOnlyDriveStaysAndSaysWhy) {
    struct Case {
        const char* name;
        const char* item;       // under the home
        const char* mountPoint; // under the home
        bool readOnly;
        int systemError;
    };
    // In the first two rows the item is the mount point itself, in the third it lies below one. A
    // mount point that is also read-only gives EROFS and not EBUSY, so the drive's state is what
    // the user hears about.
    const Case cases[] = {
        {"writable mount point", "cache/disk", "cache/disk", false, EBUSY},
        {"read-only mount point", "cache/disk", "cache/disk", true, EROFS},
        {"item on a read-only drive", "cache/disk/blob", "cache", true, EROFS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An item that is not a blob itself is made as a folder by writing a blob into it, so the
        // item exists in each case and the refusal cannot come from a missing one.
        tmp.writeFile(std::string("home/") + c.item + (std::string(c.item).ends_with("blob") ? "" : "/blob"), "x");
        const std::string item = (tmp / "home" / c.item).string();
        // The text has the form of /proc/self/mountinfo. Only the options of the mount itself
        // change to ro, while those at the end, for the file system, stay rw; so the mount's own
        // options must be enough for the refusal.
        setMountInfoForTesting("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 8:2 / " +
                               (tmp / "home" / c.mountPoint).string() + (c.readOnly ? " ro" : " rw") +
                               " - ext4 /dev/sdb1 rw\n");
        auto moved = moveToTrash(item);
        setMountInfoForTesting(std::nullopt);
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().systemError, c.systemError) << moved.error().message;
        // An error that carries a system error gives that number, not the general one for its
        // kind; EBUSY would otherwise be lost.
        EXPECT_EQ(errorNumber(moved.error()), c.systemError);
        EXPECT_TRUE(fs::exists(item));
        EXPECT_FALSE(fs::exists(trash / "info")) << "nothing written into the Trash";
    }
}

// Under a held mount table many moves read the table once, and an item on a read-only drive
// still stays and says so.
TEST_F(TrashTest, MovesUnderAHeldMountTableReadItOnceAndStillKnowAReadOnlyDrive) {
    for (int i = 0; i < 5; ++i) tmp.writeFile("home/notes/n" + std::to_string(i), "x");
    tmp.writeFile("home/disk/blob", "x");
    setMountInfoForTesting("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 8:2 / " + (tmp / "home/disk").string() +
                           " ro - ext4 /dev/sdb1 rw\n");
    // The counter runs on through the whole process, so only the difference from this value says
    // how often the table was read here.
    const auto before = mountTableReadsForTesting();
    {
        // The table is held until the end of this block. All six moves, the refused one among
        // them, fall inside it and share a single read.
        const HeldMountTable held;
        for (int i = 0; i < 5; ++i) {
            auto moved = moveToTrash((tmp / "home/notes" / ("n" + std::to_string(i))).string());
            EXPECT_TRUE(moved) << moved.error().message;
        }
        auto kept = moveToTrash((tmp / "home/disk/blob").string());
        EXPECT_FALSE(kept);
        if (!kept) {
            EXPECT_EQ(kept.error().systemError, EROFS) << kept.error().message;
            EXPECT_THAT(kept.error().message, ::testing::HasSubstr("read-only"));
        }
    }
    EXPECT_EQ(mountTableReadsForTesting() - before, 1);
    setMountInfoForTesting(std::nullopt);
    EXPECT_TRUE(fs::exists(tmp / "home/disk/blob"));
    // Five entries for the five notes: the refused blob left nothing behind in the Trash.
    EXPECT_EQ(std::distance(fs::directory_iterator(trash / "files"), fs::directory_iterator()), 5);
}

TEST(Trash, EachFailureKindHasOneErrorNumber) {
    EXPECT_EQ(errorNumber(TrashErrorKind::missing), ENOENT);
    EXPECT_EQ(errorNumber(TrashErrorKind::permission), EACCES);
    EXPECT_EQ(errorNumber(TrashErrorKind::crossDevice), EXDEV);
    EXPECT_EQ(errorNumber(TrashErrorKind::other), EIO);
}

TEST_F(TrashTest, ACleanKilledMidwayLeavesNoInfoFileWithoutItsEntryAfterTheNextStart) {
    // Clean runs killed at random moments; after each, the next start's sweep runs.
    std::mt19937 random(7);
    int orphansSeen = 0;
    // The file names repeat from run to run, so later runs find them taken and move on to counted
    // names. The kills therefore also fall among moves that pass taken names.
    for (int run = 0; run < 30; ++run) {
        const fs::path folder = tmp / ("items" + std::to_string(run));
        for (int i = 0; i < 200; ++i) tmp.writeFile("items" + std::to_string(run) + "/f" + std::to_string(i), "x");
        // The kill comes at a random moment after the first move has ended, however slowly the
        // child starts on a busy machine.
        int started[2];
        ASSERT_EQ(::pipe(started), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(started[0]);
            // The child keeps moving files until it is killed, or leaves through _exit, which
            // skips the parent's cleanup: the temporary folder belongs to the parent and must not
            // be removed by the child.
            for (int i = 0; i < 200; ++i) {
                (void)moveToTrash((folder / ("f" + std::to_string(i))).string());
                // The byte goes out once the first move has ended, and the parent's read waits for
                // it. The random delay of up to 30 ms therefore starts when moves are under way
                // and not while the child is still starting.
                if (i == 0) (void)!::write(started[1], "s", 1);
            }
            ::_exit(0);
        }
        ::close(started[1]);
        char byte = 0;
        (void)!::read(started[0], &byte, 1);
        ::close(started[0]);
        ::usleep(std::uniform_int_distribution<unsigned>(0, 30000)(random));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // Counts the info files that have no entry. The suffix .trashinfo is 10 characters long,
        // so f7.trashinfo is looked up as f7. The lookup does not follow links, so an entry that
        // is a dangling link still counts as present.
        auto orphans = [&] {
            int count = 0;
            if (!fs::exists(trash / "info")) return count;
            for (const auto& entry : fs::directory_iterator(trash / "info")) {
                const std::string name = entry.path().filename().string();
                if (!name.ends_with(".trashinfo")) continue;
                if (!fs::exists(fs::symlink_status(trash / "files" / name.substr(0, name.size() - 10)))) ++count;
            }
            return count;
        };
        // Counted before the sweep, as this is the only sign that a kill fell between the info
        // file and its entry. If the sum stays zero over all runs, the test ends as skipped,
        // because the sweep then had nothing to prove.
        orphansSeen += orphans();
        // An age of zero makes the sweep treat info files written a moment ago as old. The child
        // has already been waited for, so no move is still running that could lose its reserved
        // name.
        TrashLedger::sweep(TrashLedger::folder(), std::chrono::seconds(0));
        EXPECT_EQ(orphans(), 0) << "run " << run;
    }
    // Every entry kept its info file, and the notes of ended moves are gone.
    ASSERT_TRUE(fs::exists(trash / "files"));
    // The opposite direction: the sweep must not have taken the info file of an entry that did
    // arrive, since the item's original path would be lost with it.
    for (const auto& entry : fs::directory_iterator(trash / "files"))
        EXPECT_TRUE(fs::exists(trash / "info" / (entry.path().filename().string() + ".trashinfo")));
    EXPECT_TRUE(!fs::exists(TrashLedger::folder()) || fs::is_empty(TrashLedger::folder()));
    if (orphansSeen == 0) GTEST_SKIP() << "no run was killed between an info file and its entry";
}

TEST_F(TrashTest, TheSweepRemovesOnlyOurOwnOldInfoFilesWhoseEntryNeverArrived) {
    struct Case {
        const char* name;
        bool ours;           // a note of ours names it
        std::string written; // what the info file holds
        bool entry;          // its entry lies in files/
        bool old;            // older than the age
        bool removed;
    };
    const std::string contents = "[Trash Info]\nPath=/a\nDeletionDate=2024-01-01T00:00:00\n";
    // An info file goes only when a note of ours names it, it is old, its entry is absent and it
    // holds either what the note recorded or nothing at all. Empty is the state between reserving
    // the name and writing the contents. The last four rows each break one condition, so each
    // shows that condition alone is enough to keep the file.
    const std::vector<Case> cases = {
        {"lost", true, contents, false, true, true},
        {"reserved", true, "", false, true, true},
        {"arrived", true, contents, true, true, false},
        {"recent", true, contents, false, false, false},
        {"rewritten", true, "[Trash Info]\nPath=/other\n", false, true, false},
        {"theirs", false, contents, false, true, false},
    };
    const std::string ledger = (tmp / "ledger").string();
    for (const Case& c : cases) {
        const fs::path info = tmp.writeFile(std::string("data/Trash/info/") + c.name + ".trashinfo", c.written);
        if (c.entry) tmp.writeFile(std::string("data/Trash/files/") + c.name, "x");
        if (c.old) {
            // The access time is left alone and the modification time set back by 120 seconds,
            // which is beyond the sweep's default age. The files left as written are seconds old
            // and fall below it.
            struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 120, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, info.c_str(), times, 0), 0);
        }
        if (c.ours) {
            // A note as a move leaves it when the process is killed: never removed by its owner.
            auto failure = daziru::test::runInChild([&] {
                // The note is allocated and not deleted, and _exit runs no destructors, so its
                // file stays in the ledger as after a kill. The return behind it is not reached;
                // it gives the lambda the string result that runInChild expects.
                auto* note = new TrashLedger::Note(ledger);
                note->record(info.string(), contents);
                ::_exit(0);
                return std::string();
            });
            ASSERT_EQ(failure, "") << c.name;
        }
    }
    LogCapture log;
    // The two removed are lost and reserved. Five of the six cases have a note, and four of those
    // notes are settled by this sweep, whether or not their info file went; the one for recent
    // must wait until the file is old enough.
    EXPECT_EQ(TrashLedger::sweep(ledger), 2);
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(trash / "info" / (std::string(c.name) + ".trashinfo")), !c.removed) << c.name;
    }
    EXPECT_EQ(log.linesStartingWith("trash: removed an info file whose entry never arrived: ").size(), 2u);
    // Only the recent one's note stays, for a later start.
    EXPECT_EQ(std::distance(fs::directory_iterator(ledger), fs::directory_iterator()), 1);
}
