#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/Volumes.h"
#include "VuzavoVuzeraz/Cleanup/CategoryScanner.h"
#include "VuzavoVuzeraz/Cleanup/Cleaner.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "tests/Support/MountTable.h"
#include "tests/VuzavoVuzerazCore/CleanupFixtures.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <map>
#include <optional>
#include <set>

using namespace vuzavo;
using daziru::test::mountLine;
using daziru::test::MountTable;
using vuzavo::test::LiveHome;
namespace fs = std::filesystem;

namespace {

// While it lives the calling thread goes by the files' permission bits, as a user does, even when
// it runs as root: it gives up overriding them (its permitted capabilities stay, to come back).
class PermissionBitsApply {
public:
    PermissionBitsApply() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~PermissionBitsApply() {
        if (lowered_) ::syscall(SYS_capset, &header_, saved_);
    }
    PermissionBitsApply(const PermissionBitsApply&) = delete;
    PermissionBitsApply& operator=(const PermissionBitsApply&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

QString shownReason(CleanFailure failure) {
    return text(QStringLiteral("result.") + QString::fromLatin1(rawValue(failure).data()));
}

} // namespace

// What the cache scan offers and what a clean of all of it keeps, with the reason the result
// list gives: a read-only mount point among the caches, the whole cache folder on a read-only
// drive, a drive's Trash at the top of a cache folder that is a drive of its own (the user's
// deleted files, never a cache), and a cache folder the user cannot read. The mounts are the
// test's own table; the machine's are never read.
TEST(CleanupKept, EveryKeptItemSaysWhyAndNoTrashIsACache) {
    const std::string trashName = ".Trash-" + std::to_string(::getuid());
    struct Case {
        const char* name;
        std::function<std::string(LiveHome&)> lay; // lays the home out, gives the mount table's extra lines
        std::set<std::string> offered;
        std::map<std::string, CleanFailure> kept; // item id: why it stays
        bool asUser = false;                      // scan and clean go by the permission bits
    };
    const Case cases[] = {
        {"read-only mount point",
         [](LiveHome& home) {
             vuzavo::test::writeSized(home, ".cache/app/blob", 9'000);
             vuzavo::test::writeSized(home, ".cache/snapshot/blob", 12'000);
             return mountLine(40, home.str() + "/.cache/snapshot", true);
         },
         {".cache/app", ".cache/snapshot"},
         {{".cache/snapshot", CleanFailure::readOnly}}},
        {"read-only cache drive",
         [](LiveHome& home) {
             vuzavo::test::writeSized(home, ".cache/app/blob", 9'000);
             return mountLine(41, home.str() + "/.cache", true);
         },
         {".cache/app"},
         {{".cache/app", CleanFailure::readOnly}}},
        {"Trash folder on the cache's drive",
         [&](LiveHome& home) {
             vuzavo::test::writeSized(home, ".cache/app/blob", 9'000);
             vuzavo::test::writeSized(home, ".cache/" + trashName + "/files/report.pdf", 30'000);
             home.writeFile(".cache/" + trashName + "/info/report.pdf.trashinfo",
                            "[Trash Info]\nPath=report.pdf\nDeletionDate=2024-05-01T10:00:00\n");
             vuzavo::test::writeSized(home, ".cache/.Trash/" + std::to_string(::getuid()) + "/files/a.txt", 4'000);
             return mountLine(42, home.str() + "/.cache", false);
         },
         {".cache/app"},
         {}},
        {"unreadable cache folder",
         [](LiveHome& home) {
             vuzavo::test::writeSized(home, ".cache/app/blob", 9'000);
             vuzavo::test::writeSized(home, ".cache/locked/blob", 12'000);
             fs::permissions(home.path() / ".cache/locked", fs::perms::none);
             return std::string();
         },
         {".cache/app", ".cache/locked"},
         {{".cache/locked", CleanFailure::permission}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveHome home(std::map<std::string, std::string>{{"DAZIRU_HOME", ""}});
        const std::string extra = c.lay(home);
        MountTable mounts(mountLine(1, "/", false) + extra);
        daziru::platform::LogCapture log;

        std::optional<PermissionBitsApply> user;
        if (c.asUser) user.emplace();
        ScanCategory caches = *ScanCategory::find("caches");
        auto result = CategoryScanner::scan(caches);
        ASSERT_TRUE(result);
        std::set<std::string> offered;
        for (const auto& item : result->items) offered.insert(item.id);
        EXPECT_EQ(offered, c.offered);

        caches.items = result->items;
        for (auto& item : caches.items) item.selected = true;
        std::map<std::string, CleanFailure> kept;
        for (const auto& outcome : Cleaner::run(Cleaner::plan({caches}))) {
            if (outcome.failure) kept[outcome.itemID] = *outcome.failure;
        }
        user.reset();
        EXPECT_EQ(kept, c.kept);
        for (const auto& [id, failure] : c.kept) {
            EXPECT_TRUE(fs::exists(home.path() / id)) << id;
            EXPECT_NE(shownReason(failure), shownReason(CleanFailure::other)) << id;
        }
        if (fs::exists(home.path() / ".cache/locked"))
            fs::permissions(home.path() / ".cache/locked", fs::perms::owner_all);
        if (fs::exists(home.path() / ".cache" / trashName)) {
            EXPECT_TRUE(fs::exists(home.path() / ".cache" / trashName / "files/report.pdf"));
        }
    }
    EXPECT_EQ(shownReason(CleanFailure::readOnly), "The drive is read-only");
    EXPECT_EQ(shownReason(CleanFailure::permission), "No permission");
}

// A clean of many items reads the mount table once for the whole run, and the item on a read-only
// drive still stays and says so.
TEST(CleanupKept, ACleanReadsTheMountTableOnceAndStillKnowsAReadOnlyDrive) {
    LiveHome home(std::map<std::string, std::string>{{"DAZIRU_HOME", ""}});
    std::set<std::string> writable;
    for (int i = 0; i < 6; ++i) {
        const std::string id = ".cache/app" + std::to_string(i);
        vuzavo::test::writeSized(home, id + "/blob", 4'000);
        writable.insert(id);
    }
    vuzavo::test::writeSized(home, ".cache/snapshot/blob", 12'000);
    ScanCategory caches = *ScanCategory::find("caches");
    auto result = CategoryScanner::scan(caches);
    ASSERT_TRUE(result);
    caches.items = result->items;
    for (auto& item : caches.items) item.selected = true;
    ASSERT_EQ(caches.items.size(), 7u);

    MountTable mounts(mountLine(1, "/", false) + mountLine(40, home.str() + "/.cache/snapshot", true));
    std::map<std::string, CleanFailure> kept;
    std::set<std::string> trashed;
    for (const auto& outcome : Cleaner::run(Cleaner::plan({caches}))) {
        if (outcome.failure)
            kept[outcome.itemID] = *outcome.failure;
        else
            trashed.insert(outcome.itemID);
    }
    EXPECT_EQ(mounts.reads(), 1);
    EXPECT_EQ(trashed, writable);
    EXPECT_EQ(kept, (std::map<std::string, CleanFailure>{{".cache/snapshot", CleanFailure::readOnly}}));
    EXPECT_TRUE(fs::exists(home.path() / ".cache/snapshot/blob"));
    EXPECT_EQ(shownReason(CleanFailure::readOnly), "The drive is read-only");
}
