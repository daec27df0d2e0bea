/*
 * Runs the counting and the clearing of browser databases against real SQLite files in a temporary
 * folder. DatabaseSnapshotReader counts from a copy it puts in a scratch folder, while
 * DatabaseCleaner::clear changes the database in place and returns the count taken before. In
 * several tests a second connection plays the browser and keeps rows in the write-ahead log or
 * holds the write lock. The results are then read back through rowCount or an open connection, so
 * the tests check the file as well as the returned number.
 */
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/PinnedScan.h"
#include "DaziruPlatform/WriteFence.h"
#include "DaziruPrivacy/SQLiteDatabase.h"
#include "PrivacyFixtures.h"
#include "tests/Support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

using namespace daziru::privacy;
using namespace daziru::privacy::test;
using daziru::test::TempDir;
namespace fs = std::filesystem;

namespace {

class DatabaseTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared: scratch needs tmp and reader needs
    // scratch, so they cannot be reordered. Teardown runs backwards, which removes the temporary
    // folder last.
    TempDir tmp;
    std::string scratch = (tmp / "cache/VuzavoVuzeraz/DaziruPrivacy").string();
    DatabaseSnapshotReader reader{scratch};
};

} // namespace

TEST_F(DatabaseTest, SnapshotCountSeesUncheckpointedRowsAndLeavesNoCopyBehind) {
    fs::path db = tmp / "profile/History";
    // The final true selects WAL mode. SQLite stores that mode in the file, so the connection
    // opened next uses a log too.
    makeDatabase(db, "CREATE TABLE urls(id INTEGER PRIMARY KEY);", true);
    // The browser keeps its connection open: these rows stay in the write-ahead log.
    SQLiteConnection browser(db.string(), false, false);
    // With automatic checkpoints off, no commit moves the two rows into the main file. A snapshot
    // that copied only the main file would miss them both.
    ASSERT_EQ(browser.execute(
                  "PRAGMA wal_autocheckpoint=0; INSERT INTO urls DEFAULT VALUES; INSERT INTO urls DEFAULT VALUES;"),
              0);
    ASSERT_GT(fs::file_size(db.string() + "-wal"), 0u);

    EXPECT_EQ(reader.count(db.string(), "urls"), 2);
    // A missing required table yields 0 although the query alone would give 2. A query that fails
    // or a file that is absent yields nullopt, so "nothing there" and "could not tell" stay
    // distinct.
    EXPECT_EQ(reader.count(db.string(), {"urls", "visits"}, singleTableCount("urls")), 0)
        << "a required table is missing";
    EXPECT_EQ(reader.count(db.string(), {"urls"}, "SELECT nonsense"), std::nullopt);
    EXPECT_EQ(reader.count((tmp / "profile/Missing").string(), "urls"), std::nullopt);

    // lstat reports on the entry itself, so a link standing in for the folder could not borrow the
    // mode of its target.
    struct stat info {};
    ASSERT_EQ(::lstat(scratch.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "copies of private databases stay private";
    // Checked after the failed counts as well as the good one, so cleaning up must not depend on
    // success.
    EXPECT_TRUE(fs::is_empty(scratch)) << "every snapshot folder is removed";
}

TEST_F(DatabaseTest, SnapshotRefusesAScratchFolderThatIsALinkAndSweepsAbandonedCopies) {
    fs::path db = tmp / "Cookies";
    makeDatabase(db, "CREATE TABLE cookies(x); INSERT INTO cookies VALUES(1);");

    fs::create_directories(tmp / "elsewhere");
    // Only the parent is made: create_symlink fails if something already exists at the scratch
    // path.
    fs::create_directories(fs::path(scratch).parent_path());
    fs::create_symlink(tmp / "elsewhere", scratch);
    EXPECT_EQ(reader.count(db.string(), "cookies"), std::nullopt);
    EXPECT_TRUE(fs::is_empty(tmp / "elsewhere")) << "nothing copied through the link";

    // Removes the link itself; the folder it points to stays.
    fs::remove(scratch);
    fs::create_directories(scratch);
    // Opened to everyone on purpose, so that the mode check at the end proves that the count
    // narrowed it again.
    fs::permissions(scratch, fs::perms::all);
    std::string abandoned = scratch + "/0F4C2A8E-1B2C-4D3E-8F90-A1B2C3D4E5F6";
    fs::create_directories(abandoned);
    tmp.writeFile(fs::relative(abandoned + "/Cookies", tmp.path()).string(), "old copy");
    // Set back only after the file was written, because adding an entry renews the modification
    // time of the folder.
    fs::last_write_time(abandoned, fs::file_time_type::clock::now() - std::chrono::hours(3));
    EXPECT_EQ(reader.count(db.string(), "cookies"), 1);
    EXPECT_FALSE(fs::exists(abandoned)) << "a crashed run's copy is swept";
    EXPECT_EQ(fs::status(scratch).permissions() & fs::perms::all, fs::perms::owner_all) << "closed up again";
}

TEST_F(DatabaseTest, ClearRunsTheExistingStepsAndReturnsTheCountTakenBefore) {
    fs::path places = tmp / "places.sqlite";
    // Five places with two visits each. Place 1 is bookmarked, and the single annotation belongs
    // to place 2.
    makeFirefoxProfile(tmp / "ff", 5, 0);
    // The expected 5 is the number of places, not of the ten visits. Four places are deleted and
    // the bookmarked one stays with its visit_count set from 2 to 0.
    fs::copy_file(tmp / "ff/places.sqlite", places);
    // No moz_inputhistory in this database: that step is skipped, the others run.
    EXPECT_EQ(DatabaseCleaner::clear(places.string(), DatabaseClearRecipe::firefoxHistory), 5);
    EXPECT_EQ(rowCount(places, "moz_historyvisits"), 0);
    EXPECT_EQ(rowCount(places, "moz_places"), 1) << "the bookmarked place survives";
    SQLiteConnection check(places.string(), true, false);
    EXPECT_EQ(check.scalarInt("SELECT visit_count FROM moz_places"), 0);
    EXPECT_EQ(check.scalarInt("SELECT COUNT(*) FROM moz_annos"), 0) << "annotations of removed places go";

    fs::path history = tmp / "History";
    makeDatabase(history, "CREATE TABLE visits(id); INSERT INTO visits VALUES(1); INSERT INTO visits VALUES(2);");
    // The count and the wipes are independent: without urls there is nothing to count, yet the two
    // rows in visits are still deleted.
    EXPECT_EQ(DatabaseCleaner::clear(history.string(), DatabaseClearRecipe::chromiumHistory), 0)
        << "no urls table: count 0";
    EXPECT_EQ(rowCount(history, "visits"), 0) << "the wipes of existing tables still run";

    try {
        DatabaseCleaner::clear((tmp / "missing").string(), DatabaseClearRecipe::chromiumCookies);
        // Reached only if clear returns normally; without it a missing exception would pass
        // unnoticed.
        ADD_FAILURE() << "a missing database cannot be cleared";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.kind, DatabaseError::Kind::openFailed);
    }
    EXPECT_FALSE(fs::exists(tmp / "missing")) << "never created";
}

TEST_F(DatabaseTest, ClearTruncatesTheWriteAheadLog) {
    fs::path db = tmp / "cookies.sqlite";
    makeDatabase(db,
                 "CREATE TABLE moz_cookies(id INTEGER PRIMARY KEY);"
                 "INSERT INTO moz_cookies DEFAULT VALUES; INSERT INTO moz_cookies DEFAULT VALUES;",
                 true);
    EXPECT_EQ(DatabaseCleaner::clear(db.string(), DatabaseClearRecipe::firefoxCookies), 2);
    EXPECT_EQ(rowCount(db, "moz_cookies"), 0);
    // Asserted first because file_size throws for a missing file. A length of zero means that no
    // pages with the deleted cookies linger in the log.
    ASSERT_TRUE(fs::exists(db.string() + "-wal"));
    EXPECT_EQ(fs::file_size(db.string() + "-wal"), 0u);
}

TEST_F(DatabaseTest, ClearOfADatabaseTheBrowserHoldsFailsAndRemovesNothing) {
    fs::path db = tmp / "Cookies";
    makeDatabase(db, "CREATE TABLE cookies(x); INSERT INTO cookies VALUES(1);", true);
    // A running browser in the middle of an exclusive write transaction.
    SQLiteConnection browser(db.string(), false, false);
    // In WAL mode this lock still lets others read but keeps them from writing, so the clear gets
    // stuck on its write and not on opening the file.
    ASSERT_EQ(browser.execute("BEGIN EXCLUSIVE; INSERT INTO cookies VALUES(2);"), 0);
    try {
        DatabaseCleaner::clear(db.string(), DatabaseClearRecipe::chromiumCookies);
        ADD_FAILURE() << "the clear went ahead";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error, DatabaseError::statementFailed(5)) << "SQLITE_BUSY after the busy time-out";
    }
    ASSERT_EQ(browser.execute("COMMIT"), 0);
    // The original row plus the one the browser has just committed; any deletion by the failed
    // clear would lower the 2.
    EXPECT_EQ(browser.scalarInt(singleTableCount("cookies")), 2);
}

TEST_F(DatabaseTest, AFailingStepRollsBackTheStepsBeforeIt) {
    fs::path db = tmp / "History";
    // The trigger makes each DELETE of a urls row fail. That table is the last step of the recipe,
    // so visits has already been wiped inside the transaction when the error comes.
    makeDatabase(
        db, "CREATE TABLE urls(id); CREATE TABLE visits(id); INSERT INTO urls VALUES(1); INSERT INTO visits VALUES(1);"
            "CREATE TRIGGER keep BEFORE DELETE ON urls BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    try {
        DatabaseCleaner::clear(db.string(), DatabaseClearRecipe::chromiumHistory);
        ADD_FAILURE() << "the failing step went unnoticed";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.kind, DatabaseError::Kind::statementFailed);
    }
    EXPECT_EQ(rowCount(db, "visits"), 1) << "the wipe of visits was rolled back";
    EXPECT_EQ(rowCount(db, "urls"), 1);
}

TEST_F(DatabaseTest, AScratchFolderBehindALinkOutOfTheFenceIsNeverMade) {
    // The cache folder was swapped for a link between a scan and the next one.
    TempDir outside;
    fs::create_directories(tmp / "home");
    fs::create_directory_symlink(outside.path(), tmp / "home/cache");
    fs::path db = tmp / "home/profile/History";
    // Built before the fence goes up, so the fixture itself does not depend on what the fence
    // allows.
    makeDatabase(db, "CREATE TABLE urls(id INTEGER PRIMARY KEY); INSERT INTO urls DEFAULT VALUES;", false);
    daziru::platform::fenceWritesTo(fs::canonical(tmp / "home").string());
    // Lifts the fence however the test ends; it would otherwise stay in force for later tests in
    // the same process. Locals are destroyed in reverse order, so this happens before the outside
    // folder is removed.
    struct Unfence {
        ~Unfence() { daziru::platform::fenceWritesTo(std::nullopt); }
    } unfence;
    daziru::platform::LogCapture log;

    // The first path has the link in the middle, with the folders below it still to be made. The
    // second is the link itself.
    for (const char* place : {"cache/VuzavoVuzeraz/DaziruPrivacy", "cache"}) {
        DatabaseSnapshotReader linked{(tmp / "home" / place).string()};
        EXPECT_EQ(linked.count(db.string(), "urls"), std::nullopt) << place;
    }
    EXPECT_TRUE(fs::is_empty(outside.path())) << "nothing made where the link leads";
    EXPECT_FALSE(log.linesStartingWith("sandbox: write refused outside the fixture home: ").empty());
    // Inside the fence the count goes on as ever.
    DatabaseSnapshotReader inside{(tmp / "home/scratch/DaziruPrivacy").string()};
    // The same database counts normally from here, which shows that the refusals above came from
    // the scratch location.
    EXPECT_EQ(inside.count(db.string(), "urls"), 1);
}

TEST(DatabaseClearRecipe, RawValuesAndSteps) {
    for (DatabaseClearRecipe recipe : kAllDatabaseClearRecipes) {
        EXPECT_EQ(databaseClearRecipeFromRawValue(rawValue(recipe)), recipe);
        EXPECT_FALSE(steps(recipe).empty());
    }
    // An unknown raw value gives nullopt and does not fall back to some recipe.
    EXPECT_EQ(databaseClearRecipeFromRawValue("ChromiumHistory"), std::nullopt);
    EXPECT_EQ(steps(DatabaseClearRecipe::chromiumHistory).size(), 13u);
    // The rollback test relies on urls coming last; moving this step would leave that test with
    // less to roll back.
    EXPECT_EQ(steps(DatabaseClearRecipe::chromiumHistory).back().sql, "DELETE FROM \"urls\"");
    EXPECT_EQ(steps(DatabaseClearRecipe::firefoxDownloads).front().sql,
              "DELETE FROM moz_annos WHERE anno_attribute_id IN (SELECT id FROM moz_anno_attributes WHERE name LIKE "
              "'downloads/%')");
}

// The database the scan found is cleared through its open folder: its write-ahead log and shared
// memory are the ones other connections use (rows not yet checkpointed are counted, a browser's
// lock is respected), and what the browser reads afterwards is empty.
TEST_F(DatabaseTest, ClearOfTheScannedDatabaseUsesTheSameFilesAsTheBrowser) {
    fs::path db = tmp / "profile/cookies.sqlite";
    makeDatabase(db, "CREATE TABLE moz_cookies(id INTEGER PRIMARY KEY);", true);
    SQLiteConnection browser(db.string(), false, false);
    ASSERT_EQ(browser.execute("PRAGMA wal_autocheckpoint=0; INSERT INTO moz_cookies DEFAULT VALUES;"
                              "INSERT INTO moz_cookies DEFAULT VALUES; INSERT INTO moz_cookies DEFAULT VALUES;"),
              0);
    auto scanned = daziru::platform::recordScanned((tmp / "profile").string(), db.string());
    ASSERT_TRUE(scanned);

    // The fourth row exists only inside this open transaction.
    ASSERT_EQ(browser.execute("BEGIN EXCLUSIVE; INSERT INTO moz_cookies DEFAULT VALUES;"), 0);
    try {
        DatabaseCleaner::clear(*scanned, DatabaseClearRecipe::firefoxCookies);
        ADD_FAILURE() << "the clear went ahead while the browser held the database";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error, DatabaseError::statementFailed(5));
    }
    // Frees the lock and drops the fourth row, so the second clear counts the three committed
    // ones.
    ASSERT_EQ(browser.execute("ROLLBACK"), 0);

    EXPECT_EQ(DatabaseCleaner::clear(*scanned, DatabaseClearRecipe::firefoxCookies), 3);
    // Asked over the connection opened before the clear, which therefore has to notice the change
    // without reopening.
    EXPECT_EQ(browser.scalarInt(singleTableCount("moz_cookies")), 0);
}
