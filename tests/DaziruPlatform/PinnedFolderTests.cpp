/*
 * Builds small folder trees in a temporary folder, records which files and folders are there,
 * changes the tree and checks that reaching, moving, deleting or opening an item acts on the
 * recorded one or refuses. Control mostly runs from opening a root, through finding an item in it,
 * to the action; the change comes between two of these steps, made directly or through the removal
 * hook. Tests that use the Trash first point the environment into the temporary folder. Tests that
 * need a mount work in a child and get its verdict back as a string.
 */
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruPlatform/PinnedScan.h"
#include "DaziruPlatform/Trash.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/TempDir.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace daziru::platform;
using daziru::test::readFile;
using daziru::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Resets the hook whatever the test does.
struct HookGuard {
    explicit HookGuard(RemovalHook hook) { setRemovalHookForTesting(std::move(hook)); }
    // The hook is set through a free function and so outlives the test's locals, which its lambda
    // captures by reference; it must be cleared before they go.
    ~HookGuard() { setRemovalHookForTesting({}); }
};

// Replaces a folder by a link to another one, keeping the original aside: what an attacker
// with the same account does between a scan and the removal.
void swapForLink(const fs::path& folder, const fs::path& target) {
    // The rename has to come first, because a link cannot be created under a name still in use.
    // The folder keeps its inode under the new name, so a descriptor opened on it earlier still
    // leads to it.
    fs::rename(folder, folder.string() + ".aside");
    fs::create_symlink(target, folder);
}

// Runs the body in a child with a private mount namespace; "skip" when mounts are not allowed.
std::string withMounts(const std::function<std::string()>& body) {
    return daziru::test::runInChild([&]() -> std::string {
        // A new namespace alone is not enough: mounts that are shared would still pass changes
        // back to the parent's namespace. Making the whole tree private, recursively, keeps the
        // test's mounts in the child.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return "skip";
        // The body answers with an empty string when its checks held, or else with the first
        // problem it met.
        return body();
    });
}

bool mountTmpfs(const fs::path& at, const char* options = "mode=0755") {
    // The mount point must exist before the mount. Options given by a caller replace the default
    // mode rather than add to it.
    fs::create_directories(at);
    return ::mount("tmpfs", at.c_str(), "tmpfs", 0, options) == 0;
}

} // namespace

TEST(PinnedFolder, FindsOnlyWhatTheScanSawWithoutFollowingLinks) {
    TempDir tmp;
    tmp.writeFile("root/a/b/item.txt", "mine");
    tmp.writeFile("outside/b/item.txt", "theirs");
    auto scanned = identityOf((tmp / "root/a/b/item.txt").string());
    auto rootIdentity = identityFollowing((tmp / "root").string());
    // Both identities are needed below: an empty one would leave nothing to compare the folder or
    // the item with.
    ASSERT_TRUE(scanned && rootIdentity);

    auto root = PinnedFolder::open((tmp / "root").string(), rootIdentity);
    ASSERT_TRUE(root) << root.error().message;
    auto found = root->find((tmp / "root/a/b/item.txt").string(), scanned);
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(found->path, (tmp / "root/a/b/item.txt").string());

    struct Case {
        const char* name;
        std::function<void()> change;
        std::string path;
        RemovalErrorKind kind;
    };
    // The changes run later, from the loop, after the root has been opened and the item's identity
    // taken, so each one stands for something that happened after the scan.
    std::vector<Case> cases = {
        {"a folder on the way became a link", [&] { swapForLink(tmp / "root/a", tmp / "outside"); },
         (tmp / "root/a/b/item.txt").string(), RemovalErrorKind::itemChanged},
        {"the item was replaced",
         [&] {
             // Moving the old file aside instead of deleting it keeps its inode in use, so the new
             // file cannot be given the same inode number and pass for the old one.
             fs::rename(tmp / "root/a/b/item.txt", tmp / "root/a/old.txt");
             tmp.writeFile("root/a/b/item.txt", "new");
         },
         (tmp / "root/a/b/item.txt").string(), RemovalErrorKind::itemChanged},
        {"a path outside the root", [] {}, (tmp / "outside/b/item.txt").string(), RemovalErrorKind::outsideRoot},
        {"a path climbing out", [] {}, (tmp / "root/../outside/b/item.txt").string(), RemovalErrorKind::outsideRoot},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh tree. After the first case root/a is a link to the outside
        // folder; remove_all deletes the link itself and leaves the folder behind it alone.
        fs::remove_all(tmp / "root");
        tmp.writeFile("root/a/b/item.txt", "mine");
        auto pinned = PinnedFolder::open((tmp / "root").string());
        ASSERT_TRUE(pinned);
        // This is the inside file's identity even for the two paths that lie outside. They must
        // still fail with outsideRoot and not with itemChanged.
        auto expected = identityOf((tmp / "root/a/b/item.txt").string());
        c.change();
        auto result = pinned->find(c.path, expected);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, c.kind) << result.error().message;
        fs::remove_all(tmp / "root/a.aside");
    }

    // The root itself replaced by a link after the scan: nothing of it is acted on.
    fs::remove_all(tmp / "root");
    tmp.writeFile("root/item.txt", "mine");
    // Taken before the swap, so that it describes the real folder. The link then leads to a folder
    // that exists, so the refusal is not due to a dead link.
    auto seen = identityFollowing((tmp / "root").string());
    swapForLink(tmp / "root", tmp / "outside");
    auto replaced = PinnedFolder::open((tmp / "root").string(), seen);
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().kind, RemovalErrorKind::rootChanged);
}

TEST(PinnedFolder, ALinkSwappedInBetweenCheckAndMoveChangesNothing) {
    TempDir tmp;
    // With both variables set, the Trash lies in data/Trash under the temporary folder and the
    // user's own is left alone.
    EnvironmentOverride environment{{{"XDG_DATA_HOME", (tmp / "data").string()}, {"HOME", (tmp / "home").string()}}};
    tmp.writeFile("home/cache/hub/model.bin", "scanned");
    tmp.writeFile("outside/hub/model.bin", "someone else's");
    auto root = PinnedFolder::open((tmp / "home/cache").string());
    ASSERT_TRUE(root);
    auto item = root->find((tmp / "home/cache/hub").string());
    ASSERT_TRUE(item);

    // Between the last check and the move, the cache folder becomes a link to another one.
    HookGuard hook([&](const PinnedItem&) { swapForLink(tmp / "home/cache", tmp / "outside"); });
    auto moved = moveToTrash(*item);
    ASSERT_TRUE(moved) << moved.error().message;
    // Reading "scanned" shows that the folder found earlier was moved, although its old path now
    // leads to the other one.
    EXPECT_EQ(readFile(fs::path(*moved) / "model.bin"), "scanned");
    EXPECT_EQ(readFile(tmp / "outside/hub/model.bin"), "someone else's");

    // The same race against a permanent deletion.
    setRemovalHookForTesting({});
    tmp.writeFile("home/logs/old/a.log", "scanned");
    auto logs = PinnedFolder::open((tmp / "home/logs").string());
    ASSERT_TRUE(logs);
    auto old = logs->find((tmp / "home/logs/old").string());
    ASSERT_TRUE(old);
    // The other file must exist before the hook runs: a deletion that followed the new link would
    // then have something to destroy, and the last check would notice.
    tmp.writeFile("outside/old/a.log", "someone else's");
    // The guard declared above clears this hook as well when the test ends.
    setRemovalHookForTesting([&](const PinnedItem&) { swapForLink(tmp / "home/logs", tmp / "outside"); });
    ASSERT_TRUE(recheck(*old));
    auto removed = removePermanently(*old);
    ASSERT_TRUE(removed) << removed.error().message;
    // The pinned folder now bears the .aside name, so that is where the deleted entry has to be
    // missing.
    EXPECT_FALSE(fs::exists(tmp / "home/logs.aside/old"));
    EXPECT_EQ(readFile(tmp / "outside/old/a.log"), "someone else's");
}

TEST(PinnedFolder, TheTrashRefusesToMoveItselfOrWhatLiesInIt) {
    TempDir tmp;
    EnvironmentOverride environment{{{"XDG_DATA_HOME", (tmp / "data").string()}, {"HOME", (tmp / "home").string()}}};
    // One real entry comes first, so that the Trash and its two subfolders exist and there is
    // something to lose.
    ASSERT_TRUE(moveToTrash(tmp.writeFile("earlier.txt", "kept").string()));
    fs::path trash = tmp / "data/Trash";
    // The last path is the folder that holds the Trash: moving it would put the Trash inside
    // itself.
    for (const fs::path& path : {trash / "info", trash / "files", trash, trash / "files/earlier.txt",
                                 trash / "info/earlier.txt.trashinfo", tmp / "data"}) {
        SCOPED_TRACE(path.string());
        auto moved = moveToTrash(path.string());
        // The streamed value is evaluated only when the check fails, which is when there is a path
        // to print.
        EXPECT_FALSE(moved) << *moved;
    }
    auto entries = trashEntries();
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front().originalPath, (tmp / "earlier.txt").string()) << "the entry can still be restored";
}

TEST(PinnedFolder, PermanentDeletionStaysOnItsDeviceAndCanBeStopped) {
    TempDir tmp;
    EnvironmentOverride environment{{{"XDG_DATA_HOME", (tmp / "data").string()}, {"HOME", (tmp / "home").string()}}};
    std::string problem = withMounts([&]() -> std::string {
        // An entry of the Trash with a volume mounted inside it, and an ordinary one.
        tmp.writeFile("holder/loose.txt", "x");
        if (!mountTmpfs(tmp / "holder/mounted")) return "skip";
        std::ofstream(tmp / "holder/mounted/precious.txt") << "on another volume";
        // A folder that contains a mount point can be renamed, and the mount goes with it: the
        // volume is then found under files/holder/mounted.
        if (!moveToTrash((tmp / "holder").string())) return "cannot trash the holder";
        if (!moveToTrash(tmp.writeFile("plain/a.txt", "a").parent_path().string())) return "cannot trash plain";

        auto emptied = emptyTrash();
        if (!emptied) return "emptying failed: " + emptied.error().message;
        // Of the two entries the plain one is removed and the holder is reported as a failure; one
        // refusal must not end the whole run.
        if (emptied->removed != 1 || emptied->failures.size() != 1) return "wrong counts";
        if (emptied->failures[0].message.find("another volume is mounted") == std::string::npos) {
            return "reason: " + emptied->failures[0].message;
        }
        if (readFile(tmp / "data/Trash/files/holder/mounted/precious.txt") != "on another volume")
            return "crossed the mount";
        if (!fs::exists(tmp / "data/Trash/info/holder.trashinfo")) return "the kept entry lost its info file";
        if (fs::exists(tmp / "data/Trash/files/plain")) return "the ordinary entry stayed";
        return {};
    });
    if (problem == "skip") GTEST_SKIP() << "no mounts here";
    EXPECT_EQ(problem, "");

    // Stopped halfway: every entry left still has its info file, so the Trash stays consistent.
    fs::remove_all(tmp / "data");
    // Three entries of 1500 files make 4500, so a stop asked for at 2000 comes after more than one
    // entry's worth and well before the end.
    for (int entry = 0; entry < 3; ++entry) {
        for (int file = 0; file < 1500; ++file) {
            tmp.writeFile("e" + std::to_string(entry) + "/f" + std::to_string(file), "");
        }
        ASSERT_TRUE(moveToTrash((tmp / ("e" + std::to_string(entry))).string()));
    }
    std::stop_source stop;
    std::int64_t reported = 0;
    auto emptied = emptyTrash(homeTrashPath(), stop.get_token(), [&](std::int64_t removed) {
        reported = std::max(reported, removed);
        if (removed >= 2000) stop.request_stop();
    });
    ASSERT_TRUE(emptied);
    EXPECT_TRUE(emptied->stopped);
    EXPECT_GE(reported, 2000);
    // This count is of whole entries, unlike the finer one given to the callback, so a stopped run
    // must stay below 3.
    EXPECT_LT(emptied->removed, 3);
    auto left = trashEntries();
    ASSERT_TRUE(left);
    EXPECT_FALSE(left->empty());
    for (const auto& entry : *left) EXPECT_FALSE(entry.originalPath.empty()) << entry.name << " lost its info file";
    for (const auto& info : fs::directory_iterator(tmp / "data/Trash/info")) {
        std::string name = info.path().filename().string();
        // Cuts the 10 characters of ".trashinfo": "e0.trashinfo" has 12, which leaves "e0". This
        // is the opposite check to the one above, that no info file is left without its entry.
        EXPECT_TRUE(fs::exists(tmp / "data/Trash/files" / name.substr(0, name.size() - 10))) << name << " has no entry";
    }
}

TEST(PinnedFolder, AFailedCopyLeavesNothingAndReportsTheRealError) {
    TempDir tmp;
    std::string problem = withMounts([&]() -> std::string {
        // 3 MiB cannot fit on the 1 MiB volume mounted below, so the copy has to fail partway with
        // ENOSPC.
        tmp.writeFile("source/big.bin", std::string(3 << 20, 'x'));
        tmp.writeFile("source/small.txt", "s");
        if (!mountTmpfs(tmp / "full", "size=1m")) return "skip";
        auto item = pinPath((tmp / "source").string());
        if (!item) return "cannot pin";
        FileDescriptor destination(::open((tmp / "full").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        int error = copyItem(*item, destination.get(), "source");
        // The result is an errno value. It must still be the one that stopped the copy, not one
        // left by the clean-up that follows.
        if (error != ENOSPC) return "error " + std::to_string(error);
        if (fs::exists(tmp / "full/source")) return "a partial copy was left";
        if (!fs::exists(tmp / "source/big.bin")) return "the source was touched";
        return {};
    });
    if (problem == "skip") GTEST_SKIP() << "no mounts here";
    EXPECT_EQ(problem, "");
}

// A recorded item is reached again only while the folder and the item are the ones the scan saw.
TEST(ScannedItem, ReachedOnlyWhileRootAndItemAreWhatTheScanSaw) {
    struct Case {
        const char* name;
        // Takes the folder as an argument because each case makes its own, after this table has
        // been built.
        std::function<void(const TempDir&)> change;
        std::optional<RemovalErrorKind> refusal; // nothing: reached
    };
    const Case cases[] = {
        {"unchanged", [](const TempDir&) {}, std::nullopt},
        {"root swapped for a link to a copy",
         [](const TempDir& tmp) { swapForLink(tmp / "home/profile", tmp / "outside/profile"); },
         RemovalErrorKind::rootChanged},
        {"item swapped for a link",
         [](const TempDir& tmp) {
             fs::rename(tmp / "home/profile/db", tmp / "home/profile/db.aside");
             fs::create_symlink(tmp / "outside/profile/db", tmp / "home/profile/db");
         },
         RemovalErrorKind::itemChanged},
        {"item replaced by another file",
         [](const TempDir& tmp) {
             // The new file is written while the old one still exists, so the two cannot share an
             // inode number; the rename then replaces the old one in one step.
             tmp.writeFile("home/profile/db.new", "other");
             fs::rename(tmp / "home/profile/db.new", tmp / "home/profile/db");
         },
         RemovalErrorKind::itemChanged},
        {"folder on the way swapped for a link",
         [](const TempDir& tmp) { swapForLink(tmp / "home/profile/sub", tmp / "outside/profile/sub"); },
         RemovalErrorKind::itemChanged},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        // Both trees have the same layout, and each file holds the name of its tree, so the
        // content read later tells which tree was reached.
        for (const char* base : {"home", "outside"}) {
            tmp.writeFile(std::string(base) + "/profile/db", base);
            tmp.writeFile(std::string(base) + "/profile/sub/file", base);
        }
        auto db = recordScanned((tmp / "home/profile").string(), (tmp / "home/profile/db").string());
        auto nested = recordScanned((tmp / "home/profile").string(), (tmp / "home/profile/sub/file").string());
        ASSERT_TRUE(db && nested) << c.name;
        // An item that is not under the given root is refused when it is recorded, before there is
        // anything to reach.
        EXPECT_FALSE(recordScanned((tmp / "home/profile").string(), (tmp / "outside/profile/db").string()));
        c.change(tmp);
        // Swapping the sub folder affects only the nested file, so that case must reach for it.
        // The choice hangs on the case's name: one that tests a folder on the way must begin with
        // "folder".
        auto reached = reachScanned(std::string(c.name).starts_with("folder") ? *nested : *db);
        if (!c.refusal) {
            ASSERT_TRUE(reached) << c.name << ": " << reached.error().message;
            auto fd = openPinned(*reached, O_RDONLY);
            ASSERT_TRUE(fd) << c.name;
            char buffer[8] = {};
            // "home" is 4 bytes, and the zeroed buffer of 8 keeps the text terminated for the
            // comparison below; the other tree's "outside" would give 7.
            EXPECT_EQ(::read(fd->get(), buffer, sizeof buffer), 4);
            EXPECT_STREQ(buffer, "home");
        } else {
            ASSERT_FALSE(reached) << c.name;
            EXPECT_EQ(reached.error().kind, *c.refusal) << c.name << ": " << reached.error().message;
        }
        EXPECT_EQ(readFile(tmp / "outside/profile/db"), "outside") << c.name;
    }
}

// The file opened is the one that was found: one put in its place after it was found is refused.
TEST(ScannedItem, OpenRefusesAFileSwappedAfterItWasFound) {
    TempDir tmp;
    tmp.writeFile("home/db", "mine");
    tmp.writeFile("outside/db", "theirs");
    auto scanned = recordScanned((tmp / "home").string(), (tmp / "home/db").string());
    ASSERT_TRUE(scanned);
    auto reached = reachScanned(*scanned);
    ASSERT_TRUE(reached);
    // The found file lives on under another name, so its inode number cannot pass to the copy made
    // further down.
    fs::rename(tmp / "home/db", tmp / "home/db.aside");
    fs::create_symlink(tmp / "outside/db", tmp / "home/db");
    auto link = openPinned(*reached, O_RDWR);
    ASSERT_FALSE(link);
    EXPECT_EQ(link.error().kind, RemovalErrorKind::itemChanged);
    // Removes the link and not the file it points to, which the copy below still needs.
    fs::remove(tmp / "home/db");
    // An ordinary file now has the name, so refusing links is not enough: only comparing
    // identities can tell it from the one found.
    fs::copy_file(tmp / "outside/db", tmp / "home/db");
    auto copy = openPinned(*reached, O_RDWR);
    ASSERT_FALSE(copy);
    EXPECT_EQ(copy.error().kind, RemovalErrorKind::itemChanged);
}
