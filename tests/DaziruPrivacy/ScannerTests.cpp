/*
 * Runs the browser and trace scanners over file trees built in a temporary directory and compares
 * the reports they return. Each scanner test derives a PrivacyEnvironment from its directory,
 * writes the files one platform would hold, and hands the scanner that environment together with a
 * probe that decides which folders are denied; browser scans also get a list of running
 * application ids. Reports and items are checked by position, so their order is part of what is
 * tested. The cookie counter is tested on byte strings alone, without files.
 */
#include "DaziruPlatform/PropertyList.h"
#include "DaziruPrivacy/BrowserPrivacyScanner.h"
#include "DaziruPrivacy/TraceScanner.h"
#include "PrivacyFixtures.h"
#include "tests/Support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace daziru::privacy;
using namespace daziru::privacy::test;
using daziru::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Throws when the category is missing, and at() throws for a missing profile, so a test fails
// there instead of reading through a null pointer. The result refers to what the report hands out,
// so callers keep the vector of reports alive while they use it.
const CategoryReport& category(const BrowserReport& report, PrivacyCategory which, std::size_t profile = 0) {
    const CategoryReport* found = report.profiles.at(profile).report(which);
    if (!found) throw std::runtime_error("no category report");
    return *found;
}

} // namespace

TEST(BrowserPrivacyScanner, MeasuresGeneratedChromiumAndFirefoxProfilesInTheLinuxPlaces) {
    TempDir tmp;
    PrivacyEnvironment environment = linuxEnvironment(tmp);
    // The 7 and the 4 come back below as the history and cookie counts.
    makeChromiumProfile(tmp / "home/.config/google-chrome/Default", 7, 4);
    // Chrome on Linux keeps its cache in a separate tree, so the scanner has to match this folder
    // to the profile under .config by the profile's folder name.
    tmp.writeFile("home/.cache/google-chrome/Default/Cache/Cache_Data/f_000001", std::string(8192, 'c'));
    // Path is relative to the folder of profiles.ini. The same folder name is used again under
    // .cache/mozilla/firefox for the cache of that profile.
    tmp.writeFile("home/.mozilla/firefox/profiles.ini", "[Profile0]\nPath=ab.default-release\n");
    makeFirefoxProfile(tmp / "home/.mozilla/firefox/ab.default-release", 3, 6);
    tmp.writeFile("home/.cache/mozilla/firefox/ab.default-release/cache2/entries/E1", "entry");
    // Only the id of the Nightly build is listed, so Firefox counts as running if the scanner
    // knows more than one id for the browser.
    StaticRunningApplicationProbe running({"org.mozilla.nightly"});
    DenyingAccessProbe access;
    auto reports = BrowserPrivacyScanner(environment, running, access)
                       .scan({Browser::safari, Browser::chrome, Browser::edge, Browser::firefox});
    // Safari and Edge were asked for but have no files here, so they get no report at all. The
    // check is an ASSERT because the lines below index both reports.
    ASSERT_EQ(reports.size(), 2u) << "only the browsers with data";

    const BrowserReport& chrome = reports[0];
    EXPECT_EQ(chrome.browser, Browser::chrome);
    EXPECT_FALSE(chrome.isRunning);
    ASSERT_EQ(chrome.profiles.size(), 1u);
    // Categories without data keep their entry: sessions is among the eight and is empty.
    ASSERT_EQ(chrome.profiles[0].categories.size(), 8u);
    std::string d = (tmp / "home/.config/google-chrome/Default").string();
    const CategoryReport& history = category(chrome, PrivacyCategory::browsingHistory);
    EXPECT_EQ(history.itemCount, ItemCount::records(7));
    EXPECT_GT(history.size, 0) << "the history database is dedicated";
    // The history file also holds the downloads, so the target clears rows by a recipe and does
    // not move the file to the trash.
    EXPECT_EQ(history.targets,
              std::vector{CleanupTarget::clearRows(d + "/History", DatabaseClearRecipe::chromiumHistory)});
    const CategoryReport& downloads = category(chrome, PrivacyCategory::downloadHistory);
    EXPECT_EQ(downloads.itemCount, ItemCount::records(1));
    // The bytes of the shared file are already counted under history, and counting them here too
    // would double the total. The one record still keeps the category from being empty, so isEmpty
    // cannot rest on size alone.
    EXPECT_EQ(downloads.size, 0) << "shares the history database";
    EXPECT_FALSE(downloads.isEmpty());
    EXPECT_EQ(category(chrome, PrivacyCategory::cookies).targets,
              std::vector{CleanupTarget::clearRows(d + "/Network/Cookies", DatabaseClearRecipe::chromiumCookies)});
    EXPECT_EQ(category(chrome, PrivacyCategory::cookies).itemCount, ItemCount::records(4));
    const CategoryReport& cache = category(chrome, PrivacyCategory::cache);
    // One file is the f_000001 written above, and the other belongs to the profile's Code Cache.
    // Both folders are targets, since the cache is spread over the two trees.
    EXPECT_EQ(cache.itemCount, ItemCount::files(2));
    EXPECT_EQ(cache.targets, (std::vector{CleanupTarget::trash((tmp / "home/.cache/google-chrome/Default").string()),
                                          CleanupTarget::trash(d + "/Code Cache")}));
    EXPECT_EQ(category(chrome, PrivacyCategory::siteData).itemCount, ItemCount::files(1));
    EXPECT_EQ(category(chrome, PrivacyCategory::formAutofill).itemCount, ItemCount::records(1));
    EXPECT_TRUE(category(chrome, PrivacyCategory::sessions).isEmpty());
    const CategoryReport& icons = category(chrome, PrivacyCategory::faviconsAndTopSites);
    EXPECT_EQ(icons.itemCount, ItemCount::records(2));
    // The favicon store goes to the trash as a whole file, unlike History and Cookies, which stay
    // in place and lose rows.
    EXPECT_EQ(icons.targets, std::vector{CleanupTarget::trash(d + "/Favicons")});

    const BrowserReport& firefox = reports[1];
    EXPECT_TRUE(firefox.isRunning) << "the Nightly build runs";
    std::string f = (tmp / "home/.mozilla/firefox/ab.default-release").string();
    EXPECT_EQ(category(firefox, PrivacyCategory::browsingHistory).itemCount, ItemCount::records(3))
        << "distinct places";
    // Three places are counted but no size is given: Firefox keeps bookmarks in the same database,
    // so the size of the file is not the size of the history.
    EXPECT_EQ(category(firefox, PrivacyCategory::browsingHistory).size, 0);
    EXPECT_EQ(category(firefox, PrivacyCategory::downloadHistory).itemCount, ItemCount::records(1));
    EXPECT_EQ(category(firefox, PrivacyCategory::cookies).itemCount, ItemCount::records(6));
    EXPECT_EQ(
        category(firefox, PrivacyCategory::formAutofill).targets,
        std::vector{CleanupTarget::clearRows(f + "/formhistory.sqlite", DatabaseClearRecipe::firefoxFormHistory)});
    EXPECT_EQ(category(firefox, PrivacyCategory::cache).targets,
              std::vector{CleanupTarget::trash((tmp / "home/.cache/mozilla/firefox/ab.default-release").string())});
    EXPECT_EQ(category(firefox, PrivacyCategory::siteData).targets,
              std::vector{CleanupTarget::trash(f + "/storage/default")});
    EXPECT_EQ(category(firefox, PrivacyCategory::sessions).itemCount, ItemCount::files(1));
    // Zero is a known count. It differs from nullopt, which stands for a count that could not be
    // made.
    EXPECT_EQ(category(firefox, PrivacyCategory::faviconsAndTopSites).itemCount, ItemCount::records(0));
}

TEST(BrowserPrivacyScanner, UnreadableDatabasesKeepTheirTargetsAndDeniedBrowsersHaveNoCategories) {
    TempDir tmp;
    PrivacyEnvironment environment = fixtureEnvironment(tmp);
    std::string d = environment.applicationSupport() + "/Vivaldi/Default";
    tmp.writeFile("home/Library/Application Support/Vivaldi/Default/Preferences", "{}");
    // A "History" that cannot be copied (a folder where the database should be).
    tmp.writeFile("home/Library/Application Support/Vivaldi/Default/History/stray", "data");
    // The folder is left empty, so the Edge report expected below comes from the denial and not
    // from any data found.
    tmp.makeDir("home/Library/Application Support/Microsoft Edge");
    StaticRunningApplicationProbe running({"com.microsoft.edgemac"});
    // Only the Edge folder is denied. Vivaldi, which sits beside it, must still be scanned in
    // full.
    DenyingAccessProbe access({environment.applicationSupport() + "/Microsoft Edge"});
    auto reports = BrowserPrivacyScanner(environment, running, access).scan({Browser::edge, Browser::vivaldi});
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].status, ScanStatus::needsFullDiskAccess);
    EXPECT_TRUE(reports[0].isRunning);
    // A denied browser still says whether it runs, since that does not depend on reading its
    // folder, but it lists no profiles.
    EXPECT_TRUE(reports[0].profiles.empty());

    const CategoryReport& history = category(reports[1], PrivacyCategory::browsingHistory);
    EXPECT_EQ(history.status, ScanStatus::unreadable);
    // The count is unknown rather than 0, while the size can still be measured from the stray file
    // inside the folder. The target stays as well, so an unreadable history is not mistaken for an
    // absent one.
    EXPECT_EQ(history.itemCount, std::nullopt);
    EXPECT_GT(history.size, 0);
    EXPECT_EQ(history.targets,
              std::vector{CleanupTarget::clearRows(d + "/History", DatabaseClearRecipe::chromiumHistory)});
    const CategoryReport& cookies = category(reports[1], PrivacyCategory::cookies);
    // The contrast to the unreadable history: no cookie database exists, so the count is a certain
    // 0, there is nothing to target and the category is empty.
    EXPECT_EQ(cookies.itemCount, ItemCount::records(0));
    EXPECT_TRUE(cookies.targets.empty());
    EXPECT_TRUE(cookies.isEmpty());
}

// A history database that is cut short, random bytes or empty is reported as one that cannot be
// read, for both categories it holds, never as one holding nothing; clearing it fails and leaves
// its bytes as they were.
TEST(BrowserPrivacyScanner, ADamagedDatabaseIsUnreadableAndIsNotCleared) {
    TempDir model;
    // This profile only supplies a sound History file to cut in half. SQLite records the number of
    // pages in its header, so a file that has lost half its pages no longer agrees with its own
    // header.
    makeChromiumProfile(model / "Default", 400, 1);
    const std::string whole = daziru::test::readFile(model / "Default/History");
    std::string noise(8192, '\0');
    // A fixed seed gives the same noise on every run. The unsigned arithmetic wraps at 32 bits,
    // and the top byte is taken because the low bits of such a generator repeat after a few steps.
    // The first state is 7 * 1664525 + 1013904223 = 1025555898, whose top byte is 61, so the noise
    // does not begin like an SQLite file.
    std::uint32_t state = 7;
    for (char& byte : noise) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    // The empty case needs care of its own: SQLite opens a file of 0 bytes as a valid database
    // without tables, so opening it raises no error. The bytes also serve at the end to show that
    // the file was left alone.
    const struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut short", whole.substr(0, whole.size() / 2)},
        {"random bytes", noise},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        PrivacyEnvironment environment = fixtureEnvironment(tmp);
        const fs::path d = tmp / "home/Library/Application Support/Google/Chrome/Default";
        makeChromiumProfile(d, 3, 1);
        // Only History is replaced, after the whole profile has been made, so the cookie count
        // below shows that damage to one database does not spread to other categories. The path is
        // made relative because writeFile takes paths below the temporary directory.
        tmp.writeFile(fs::relative(d / "History", tmp.path()).string(), c.bytes);
        StaticRunningApplicationProbe running({});
        DenyingAccessProbe access;
        auto reports = BrowserPrivacyScanner(environment, running, access).scan({Browser::chrome});
        ASSERT_EQ(reports.size(), 1u);
        for (PrivacyCategory which : {PrivacyCategory::browsingHistory, PrivacyCategory::downloadHistory}) {
            const CategoryReport& report = category(reports[0], which);
            EXPECT_EQ(report.status, ScanStatus::unreadable) << rawValue(which);
            EXPECT_EQ(report.itemCount, std::nullopt) << rawValue(which);
            EXPECT_EQ(report.targets.size(), 1u) << rawValue(which);
        }
        EXPECT_EQ(category(reports[0], PrivacyCategory::cookies).itemCount, ItemCount::records(1)) << "unharmed";
        // Written as try and catch instead of EXPECT_THROW because the error code has to be
        // checked too. ADD_FAILURE records the failure if clear returns normally.
        try {
            DatabaseCleaner::clear((d / "History").string(), DatabaseClearRecipe::chromiumHistory);
            ADD_FAILURE() << "a damaged database was cleared";
        } catch (const DatabaseError& error) {
            EXPECT_TRUE(error.code == 11 || error.code == 26) << error.code; // corrupt, or not a database
        }
        // Compared inside EXPECT_TRUE so that a failure does not print kilobytes of binary data.
        EXPECT_TRUE(daziru::test::readFile(d / "History") == c.bytes) << "the file was changed";
    }
}

TEST(BrowserPrivacyScanner, SafariFilesInAFixtureHome) {
    TempDir tmp;
    PrivacyEnvironment environment = fixtureEnvironment(tmp);
    // The list is present but has no entries, which should read as 0 downloads and not as a
    // failure.
    daziru::platform::PropertyList downloads(
        daziru::platform::PropertyDictionary{{"DownloadHistory", daziru::platform::PropertyList::Array{}}});
    tmp.makeDir("home/Library/Safari");
    // The writer's result converts to true on failure, hence ASSERT_FALSE.
    ASSERT_FALSE(
        daziru::platform::writePropertyList((tmp / "home/Library/Safari/Downloads.plist").string(), downloads));
    // The length is passed because the literal contains zero bytes and would otherwise end after
    // "cook". The header announces 2 pages, whose size table needs 8 bytes, but only 2 follow.
    tmp.writeFile("home/Library/Cookies/Cookies.binarycookies", std::string("cook\0\0\0\x02\0\0", 10));
    tmp.writeFile("home/Library/Safari/Form Values", "secret");
    StaticRunningApplicationProbe running({});
    DenyingAccessProbe access;
    auto reports = BrowserPrivacyScanner(environment, running, access).scan({Browser::safari});
    ASSERT_EQ(reports.size(), 1u);
    const CategoryReport& download = category(reports[0], PrivacyCategory::downloadHistory);
    EXPECT_EQ(download.itemCount, ItemCount::records(0));
    // The file exists, so it remains a target even with no entries in it.
    EXPECT_EQ(download.targets.size(), 1u);
    // A category that takes up bytes on disk must not call itself empty, even when its record
    // count is 0.
    EXPECT_FALSE(download.isEmpty() && download.size > 0);
    const CategoryReport& cookies = category(reports[0], PrivacyCategory::cookies);
    EXPECT_EQ(cookies.status, ScanStatus::unreadable) << "truncated inside the page-size table";
    // A damaged cookie file leaves the count at 0, where a damaged SQLite database gives nullopt.
    // Here the status, not the count, tells it from an empty store.
    EXPECT_EQ(cookies.itemCount, ItemCount::records(0));
    EXPECT_EQ(cookies.targets.size(), 1u);
    const CategoryReport& form = category(reports[0], PrivacyCategory::formAutofill);
    // The form values are found and can be removed, but their number is not known.
    EXPECT_EQ(form.itemCount, std::nullopt);
    EXPECT_EQ(form.targets.size(), 1u);
}

TEST(BinaryCookies, CountsCookiesFromPageHeaders) {
    using namespace std::string_literals;
    // A page begins with the tag 00 00 01 00, followed by its cookie count in little-endian order,
    // here 5. The s suffix keeps the zero bytes.
    std::string page = "\0\0\x01\0\x05\0\0\0"s;
    // The file starts with "cook", then the page count and one size per page, both big-endian,
    // then the pages. With 2 pages the table ends at offset 16; a first page of size 0 leaves the
    // second at 16 too, so the same header is read twice and gives 5 + 5 = 10. A wrong magic or
    // page tag, a short table or a short page gives nullopt, as does a count of 0x000186A0 =
    // 100000 pages with no table behind it.
    struct Case {
        std::string bytes;
        std::optional<std::int64_t> count;
    } cases[] = {
        {"cook\0\0\0\0"s, 0},
        {"cook\0\0\0\x01\0\0\0\x08"s + page, 5},
        {"cook\0\0\0\x01\0\0\0\x08"s + "\0\0\0\x01\x05\0\0\0"s, std::nullopt},
        {"cook\0\0\0\x02\0\0\0\0\0\0\0\x08"s + page, 10}, // a page of size 0: the next starts at the same place
        {"cook\0\0\0\x02\0\0\0\x08"s, std::nullopt},
        {"cook\0\x01\x86\xa0"s, std::nullopt},
        {"COOK\0\0\0\0"s, std::nullopt},
        {"cook"s, std::nullopt},
        {"cook\0\0\0\x01\0\0\0\x08\0\0\x01"s, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(BinaryCookies::count(c.bytes), c.count) << c.bytes.size();
}

TEST(TraceScanner, LinuxTraces) {
    TempDir tmp;
    PrivacyEnvironment environment = linuxEnvironment(tmp);
    tmp.writeFile("home/.local/share/recently-used.xbel", "<xbel/>");
    tmp.makeDir("home/.cache/thumbnails/normal");
    // The last line has no newline and still counts, which makes 3 entries.
    tmp.writeFile("home/.bash_history", "ls\ncd /\npwd");
    DenyingAccessProbe access;
    auto reports = TraceScanner(environment, access).scan();
    ASSERT_EQ(reports.size(), 4u);
    ASSERT_EQ(reports[0].items.size(), 1u);
    EXPECT_EQ(reports[0].items[0].kind, TraceKind::of(TraceKind::Case::recentDocuments));
    EXPECT_EQ(reports[0].items[0].removal, TraceRemoval::trash);
    ASSERT_EQ(reports[1].items.size(), 1u);
    // The item is the thumbnails folder as a whole, not the "normal" folder inside it.
    EXPECT_EQ(reports[1].items[0].url, (tmp / "home/.cache/thumbnails").string());
    EXPECT_EQ(reports[1].items[0].size, 0) << "present even when empty";
    EXPECT_EQ(reports[1].items[0].removal, TraceRemoval::trash);
    // This position holds the Finder folders in the macOS test. It stays in the list without
    // items, so the shell histories are at index 3 on both platforms.
    EXPECT_TRUE(reports[2].items.empty());
    ASSERT_EQ(reports[3].items.size(), 1u);
    EXPECT_EQ(reports[3].items[0].kind, TraceKind::of(TraceKind::Case::bashHistory));
    EXPECT_EQ(reports[3].items[0].entryCount, 3);
}

TEST(TraceScanner, MacOSLayoutOfAFixtureHome) {
    TempDir tmp;
    PrivacyEnvironment environment = fixtureEnvironment(tmp);
    // Kept for the second scan below, which denies exactly this folder.
    std::string lists = environment.applicationSupport() + "/com.apple.sharedfilelist";
    tmp.writeFile(
        "home/Library/Application Support/com.apple.sharedfilelist/com.apple.LSSharedFileList.RecentDocuments.sfl3",
        "x");
    tmp.writeFile(
        "home/Library/Application Support/com.apple.sharedfilelist/com.apple.LSSharedFileList.RecentDocuments.sfl2",
        "x");
    tmp.writeFile("home/Library/Application Support/com.apple.sharedfilelist/com.example.Other.sfl3", "x");
    // Not a shared file list by its extension, so it must not become an item: five files are
    // written below this folder and four are reported.
    tmp.writeFile("home/Library/Application Support/com.apple.sharedfilelist/notes.txt", "x");
    tmp.writeFile(
        "home/Library/Application "
        "Support/com.apple.sharedfilelist/com.apple.LSSharedFileList.ApplicationRecentDocuments/com.example.app.sfl3",
        "x");
    // An empty cache folder is enough to be reported. Its removal is a reset of the Quick Look
    // cache and not a move to the trash, as it is for the Linux thumbnails.
    tmp.makeDir("home/.daziru-fixture/C/com.apple.QuickLook.thumbnailcache");
    daziru::platform::PropertyList finder(
        daziru::platform::PropertyDictionary{{"FXRecentFolders", daziru::platform::PropertyList::Array{}}});
    tmp.makeDir("home/Library/Preferences");
    ASSERT_FALSE(
        daziru::platform::writePropertyList(environment.home + "/Library/Preferences/com.apple.finder.plist", finder));
    // The newline at the end does not add an entry, so the count is 2.
    tmp.writeFile("home/.zsh_history", "a\nb\n");

    DenyingAccessProbe access;
    auto reports = TraceScanner(environment, access).scan();
    // The order is fixed: both recent document lists, then the other list, then the list of a
    // single application. The last two kinds carry the file name without its extension.
    ASSERT_EQ(reports[0].items.size(), 4u);
    EXPECT_EQ(reports[0].items[0].kind, TraceKind::of(TraceKind::Case::recentDocuments));
    EXPECT_EQ(reports[0].items[1].kind, TraceKind::of(TraceKind::Case::recentDocuments)) << "both formats";
    EXPECT_EQ(reports[0].items[2].kind, TraceKind::otherRecentList("com.example.Other"));
    EXPECT_EQ(reports[0].items[3].kind, TraceKind::applicationRecentDocuments("com.example.app"));
    ASSERT_EQ(reports[1].items.size(), 1u);
    EXPECT_EQ(reports[1].items[0].removal, TraceRemoval::resetQuickLookCache);
    ASSERT_EQ(reports[2].items.size(), 1u);
    // An empty list of recent folders still gives an item, with 0 entries. It is only reported,
    // since the value sits inside the Finder's preferences among other settings.
    EXPECT_EQ(reports[2].items[0].entryCount, 0);
    EXPECT_EQ(reports[2].items[0].removal, TraceRemoval::reportOnly);
    EXPECT_EQ(reports[3].items[0].entryCount, 2);
    std::int64_t total = 0;
    for (const auto& report : reports) total += report.size();
    EXPECT_GT(total, 0);

    // The files stay as they are and only the access changes, so any difference in the second scan
    // comes from the denial.
    access.denied.insert(lists);
    reports = TraceScanner(environment, access).scan();
    EXPECT_EQ(reports[0].status, ScanStatus::needsFullDiskAccess);
    EXPECT_TRUE(reports[0].items.empty());
    EXPECT_EQ(reports[2].items.size(), 1u) << "the Finder and shell reports are still filled";
}
