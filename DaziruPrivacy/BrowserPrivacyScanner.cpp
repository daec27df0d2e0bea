/*
 * Turns the profiles that BrowserLocator finds into category reports: sizes, counts and the
 * targets a later clean would act on. The scan picks a method per browser family, which lists the
 * paths for each category and hands them to one of two builders. One builder measures files and
 * folders that would go to the trash whole; the other counts rows in a database that would be
 * emptied by a recipe. Safari's cookie file fits neither, so its report is put together by hand
 * with the binary cookie parser at the end. A path that does not exist yields no target, so the
 * lists may name more than a given profile has.
 */
#include "DaziruPrivacy/BrowserPrivacyScanner.h"

#include "DaziruPlatform/PinnedScan.h"
#include "DaziruPlatform/PropertyList.h"
#include "DaziruPrivacy/BrowserLocator.h"
#include "DaziruPrivacy/Support.h"

#include <algorithm>

namespace daziru::privacy {

namespace {

// Joins in list order without looking at the disk, so callers get paths that may not exist. A name
// may span several components, such as "Service Worker/Database".
std::vector<std::string> under(const std::string& folder, std::initializer_list<const char*> names) {
    std::vector<std::string> result;
    for (const char* name : names) result.push_back(joinPath(folder, name));
    return result;
}

// The caller must have checked that four bytes exist from `at`, since string_view indexing does
// not check. Bytes 00 00 00 02 give 2.
std::uint32_t bigEndian(std::string_view bytes, std::size_t at) {
    // The step through unsigned char keeps a byte such as 0x80 at 128; widened from a signed char
    // it would set all the upper bits and spoil the result.
    auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// Same precondition as bigEndian, with the lowest byte first: 05 00 00 00 gives 5.
std::uint32_t littleEndian(std::string_view bytes, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return byte(3) << 24 | byte(2) << 16 | byte(1) << 8 | byte(0);
}

// What the clean will act on, as the scan found it: below the profile folder when it lies there,
// else below the home.
std::optional<platform::ScannedItem> recorded(const BrowserProfile& profile, const std::string& home,
                                              const std::string& item) {
    const std::string& directory = profile.directory;
    // An item equal to the profile folder is recorded from the home, because it does not lie below
    // itself. A cache folder kept outside the profile takes the same path.
    bool inProfile = !directory.empty() && isInside(item, directory) && item != directory;
    return platform::recordScanned(inProfile ? directory : home, item);
}

} // namespace

// One item "A" becomes "A", "A-wal", "A-shm", "A-journal". Existence is not tested here; the
// callers filter the list.
std::vector<std::string> withSiblings(const std::vector<std::string>& items) {
    std::vector<std::string> result;
    for (const std::string& item : items) {
        result.push_back(item);
        for (const char* suffix : {"-wal", "-shm", "-journal"}) result.push_back(item + suffix);
    }
    return result;
}

std::vector<BrowserReport> BrowserPrivacyScanner::scan(const std::vector<Browser>& browsers) const {
    // Taken once before the loop, so every browser in this scan is judged against the same list of
    // running applications.
    std::set<std::string> running = runningApplications->runningBundleIdentifiers();
    std::vector<BrowserReport> reports;
    BrowserLocator locator(environment, *access);
    for (Browser browser : browsers) {
        auto located = locator.profiles(browser);
        if (!located) continue;
        // The locator's status is copied to the browser and to each of its profiles. The planner
        // relies on the profile's copy to skip what could not be scanned.
        BrowserReport report{browser, false, {}, located->status};
        for (const BrowserProfile& profile : located->profiles) {
            ProfileReport profileReport{profile, {}, located->status};
            // With any other status the profile is still reported, but with an empty category
            // list, so it shows up without measurements.
            if (located->status == ScanStatus::ok) {
                if (browser == Browser::safari) {
                    profileReport.categories = safariCategories(profile);
                } else if (browser == Browser::firefox) {
                    profileReport.categories = firefoxCategories(profile);
                } else {
                    profileReport.categories = chromiumCategories(profile);
                }
            }
            report.profiles.push_back(std::move(profileReport));
        }
        // A browser can have several bundle identifiers; one match is enough to mark it as
        // running.
        for (std::string_view identifier : bundleIdentifiers(browser)) {
            if (running.count(std::string(identifier))) report.isRunning = true;
        }
        reports.push_back(std::move(report));
    }
    return reports;
}

// Adds up the items that exist and makes each one a trash target. The count is either the files
// found, so items with 3 and 5 files give 8, or whatever the caller passed in, which may be absent
// when no meaningful count is known.
CategoryReport BrowserPrivacyScanner::folderCategory(const BrowserProfile& profile, PrivacyCategory category,
                                                     const std::vector<std::string>& items,
                                                     const CountSource& count) const {
    CategoryReport report{category, std::nullopt, 0, {}, ScanStatus::ok};
    std::int64_t files = 0;
    for (const std::string& item : items) {
        if (!FileUtilities::exists(item)) continue;
        FolderStats stats = FileUtilities::stats(item);
        report.size += stats.bytes;
        files += stats.fileCount;
        report.targets.push_back(CleanupTarget::trash(item, recorded(profile, environment.home, item)));
        // Each target keeps its own share, while the report's size holds the sum over all targets.
        report.targets.back().bytes = stats.bytes;
    }
    report.itemCount = count.filesFound ? std::optional(ItemCount::files(files)) : count.given;
    return report;
}

// Reports a database whose rows would be cleared in place. A missing file is a normal result: zero
// records, no target, status ok. `dedicated` says whether the file's size is charged to this
// category.
CategoryReport BrowserPrivacyScanner::rowsCategory(const BrowserProfile& profile, PrivacyCategory category,
                                                   const std::string& database, DatabaseClearRecipe recipe,
                                                   bool dedicated) const {
    if (!FileUtilities::exists(database)) return {category, ItemCount::records(0), 0, {}, ScanStatus::ok};
    CategoryReport report{category,
                          std::nullopt,
                          0,
                          {CleanupTarget::clearRows(database, recipe, recorded(profile, environment.home, database))},
                          ScanStatus::ok};
    DatabaseSnapshotReader reader{environment.scratchDirectory};
    // A failed count leaves the item count absent and marks the category unreadable, which keeps
    // it distinct from a database that holds zero rows. The clear target stays in the report
    // either way.
    if (auto rows = reader.count(database, countTables(recipe), countQuery(recipe))) {
        report.itemCount = ItemCount::records(*rows);
    } else {
        report.status = ScanStatus::unreadable;
    }
    // The companions count too: a 900-byte database with a 100-byte "-wal" gives 1000. When not
    // dedicated, the size stays 0, so a file shared by two categories is not counted twice.
    if (dedicated) {
        for (const std::string& file : withSiblings({database})) {
            if (FileUtilities::exists(file)) report.size += FileUtilities::stats(file).bytes;
        }
    }
    return report;
}

// A count that cannot be had becomes 0 here, so callers can add up tables from databases that may
// be absent.
std::int64_t BrowserPrivacyScanner::tableRows(const std::string& database, const std::string& table) const {
    return DatabaseSnapshotReader{environment.scratchDirectory}.count(database, table).value_or(0);
}

std::vector<CategoryReport> BrowserPrivacyScanner::chromiumCategories(const BrowserProfile& profile) const {
    const std::string& d = profile.directory;
    std::string history = joinPath(d, "History");
    std::string cookies = joinPath(d, "Network/Cookies");
    // The profile's own "Cookies" is used only when "Network/Cookies" is absent. If neither exists
    // the path stays at "Network/Cookies", and rowsCategory reports zero records.
    if (!FileUtilities::exists(cookies) && FileUtilities::exists(joinPath(d, "Cookies")))
        cookies = joinPath(d, "Cookies");
    std::vector<std::string> cache;
    if (profile.cacheDirectory) cache.push_back(*profile.cacheDirectory);
    // The "Service Worker" folder is split by purpose: its two cache folders belong here, while
    // its "Database" goes with the site data.
    for (const std::string& item : under(d, {"GPUCache", "DawnGraphiteCache", "DawnWebGPUCache", "Code Cache",
                                             "Service Worker/CacheStorage", "Service Worker/ScriptCache"})) {
        cache.push_back(item);
    }
    std::string favicons = joinPath(d, "Favicons");
    std::string topSites = joinPath(d, "Top Sites");
    // The count comes from database rows although the files are trashed whole, since a file count
    // would say nothing about icons or sites. It must be taken from both databases because they
    // share one category.
    std::int64_t icons = tableRows(favicons, "favicons") + tableRows(topSites, "top_sites");
    // History and downloads live in the same "History" file, so only browsing history is passed as
    // dedicated and carries its size. The order of this list is also the order in which the
    // planner first adds the actions.
    return {
        rowsCategory(profile, PrivacyCategory::browsingHistory, history, DatabaseClearRecipe::chromiumHistory, true),
        rowsCategory(profile, PrivacyCategory::downloadHistory, history, DatabaseClearRecipe::chromiumDownloads, false),
        rowsCategory(profile, PrivacyCategory::cookies, cookies, DatabaseClearRecipe::chromiumCookies, true),
        folderCategory(profile, PrivacyCategory::cache, cache, {true, std::nullopt}),
        folderCategory(profile, PrivacyCategory::siteData,
                       under(d, {"Local Storage", "Session Storage", "IndexedDB", "databases", "File System",
                                 "WebStorage", "Service Worker/Database"}),
                       {true, std::nullopt}),
        rowsCategory(profile, PrivacyCategory::formAutofill, joinPath(d, "Web Data"),
                     DatabaseClearRecipe::chromiumAutofill, false),
        folderCategory(profile, PrivacyCategory::sessions,
                       under(d, {"Sessions", "Current Session", "Current Tabs", "Last Session", "Last Tabs"}),
                       {true, std::nullopt}),
        folderCategory(profile, PrivacyCategory::faviconsAndTopSites, withSiblings({favicons, topSites}),
                       {false, ItemCount::records(icons)}),
    };
}

std::vector<CategoryReport> BrowserPrivacyScanner::firefoxCategories(const BrowserProfile& profile) const {
    const std::string& d = profile.directory;
    std::string places = joinPath(d, "places.sqlite");
    std::vector<std::string> cache;
    if (profile.cacheDirectory) cache.push_back(*profile.cacheDirectory);
    cache.push_back(joinPath(d, "cache2"));
    cache.push_back(joinPath(d, "startupCache"));
    // The database's companions are trashed with it, because SQLite could otherwise meet a
    // leftover journal beside a newly created database.
    std::vector<std::string> siteData = withSiblings({joinPath(d, "webappsstore.sqlite")});
    siteData.push_back(joinPath(d, "storage/default"));
    std::string favicons = joinPath(d, "favicons.sqlite");
    // Both categories on "places.sqlite" are passed as not dedicated, so neither claims any bytes
    // from it; only their row counts are reported.
    return {
        rowsCategory(profile, PrivacyCategory::browsingHistory, places, DatabaseClearRecipe::firefoxHistory, false),
        rowsCategory(profile, PrivacyCategory::downloadHistory, places, DatabaseClearRecipe::firefoxDownloads, false),
        rowsCategory(profile, PrivacyCategory::cookies, joinPath(d, "cookies.sqlite"),
                     DatabaseClearRecipe::firefoxCookies, true),
        folderCategory(profile, PrivacyCategory::cache, cache, {true, std::nullopt}),
        folderCategory(profile, PrivacyCategory::siteData, siteData, {true, std::nullopt}),
        rowsCategory(profile, PrivacyCategory::formAutofill, joinPath(d, "formhistory.sqlite"),
                     DatabaseClearRecipe::firefoxFormHistory, true),
        folderCategory(profile, PrivacyCategory::sessions, under(d, {"sessionstore.jsonlz4", "sessionstore-backups"}),
                       {true, std::nullopt}),
        folderCategory(profile, PrivacyCategory::faviconsAndTopSites, withSiblings({favicons}),
                       {false, ItemCount::records(tableRows(favicons, "moz_icons"))}),
    };
}

// Paths come from the locator's Safari folders and not from the profile's directory, which serves
// only to record the targets.
std::vector<CategoryReport> BrowserPrivacyScanner::safariCategories(const BrowserProfile& profile) const {
    BrowserLocator::SafariPaths paths = BrowserLocator(environment, *access).safariPaths();
    const std::string& s = paths.safari;
    const std::string& c = paths.container;

    std::string downloads = joinPath(s, "Downloads.plist");
    std::int64_t downloadCount = 0;
    // A plist that cannot be read, or has no "DownloadHistory" array, leaves the count at 0. The
    // file is still measured and offered as a target if it exists.
    if (auto plist = platform::readPropertyList(downloads)) {
        if (const auto* history = plist->find("DownloadHistory"); history && history->array()) {
            downloadCount = static_cast<std::int64_t>(history->array()->size());
        }
    }

    CategoryReport cookies{PrivacyCategory::cookies, ItemCount::records(0), 0, {}, ScanStatus::ok};
    // The first file that exists wins, with the container checked before the library folder. The
    // loop then stops, so size, count and target all describe that one file.
    for (const std::string& file :
         {joinPath(c, "Cookies/Cookies.binarycookies"), joinPath(paths.cookies, "Cookies.binarycookies")}) {
        if (!FileUtilities::exists(file)) continue;
        cookies.size = FileUtilities::stats(file).bytes;
        cookies.targets = {CleanupTarget::trash(file, recorded(profile, environment.home, file))};
        std::optional<std::int64_t> count;
        if (auto bytes = readWholeFile(file)) count = BinaryCookies::count(*bytes);
        // A failed read and a failed parse both end here. The report then shows 0 records, and the
        // status is what tells this from a file without cookies.
        if (!count) cookies.status = ScanStatus::unreadable;
        cookies.itemCount = ItemCount::records(count.value_or(0));
        break;
    }

    std::vector<std::string> cache = {joinPath(c, "Caches")};
    if (profile.cacheDirectory) cache.push_back(*profile.cacheDirectory);
    // "Form Values" gets neither a file count nor a given one, so its item count is absent and
    // only its size tells whether it holds anything.
    return {
        rowsCategory(profile, PrivacyCategory::browsingHistory, joinPath(s, "History.db"),
                     DatabaseClearRecipe::safariHistory, true),
        folderCategory(profile, PrivacyCategory::downloadHistory, {downloads},
                       {false, ItemCount::records(downloadCount)}),
        cookies,
        folderCategory(profile, PrivacyCategory::cache, cache, {true, std::nullopt}),
        folderCategory(profile, PrivacyCategory::siteData,
                       {joinPath(c, "WebKit/WebsiteData"), joinPath(s, "LocalStorage"), joinPath(s, "Databases")},
                       {true, std::nullopt}),
        folderCategory(profile, PrivacyCategory::formAutofill, {joinPath(s, "Form Values")}, {false, std::nullopt}),
        folderCategory(profile, PrivacyCategory::sessions, {joinPath(s, "LastSession.plist")}, {true, std::nullopt}),
        folderCategory(profile, PrivacyCategory::faviconsAndTopSites,
                       under(s, {"Favicon Cache", "Touch Icons Cache", "Template Icons", "TopSites.plist"}),
                       {true, std::nullopt}),
    };
}

namespace BinaryCookies {

// The layout is "cook", a big-endian page count, one big-endian size per page, then the pages.
// With two pages the sizes sit at 8 and 12 and the first page at 16; if its size is 100, the
// second starts at 116. Pages holding 3 and 5 cookies give 8.
std::optional<std::int64_t> count(std::string_view bytes) {
    if (bytes.size() < 8 || bytes.substr(0, 4) != "cook") return std::nullopt;
    std::uint32_t pages = bigEndian(bytes, 4);
    // Bounds the reservation below, which would otherwise follow a number read straight from the
    // file.
    if (pages >= 100000) return std::nullopt;
    std::vector<std::uint32_t> sizes;
    sizes.reserve(pages);
    for (std::uint32_t k = 0; k < pages; ++k) {
        // Entry k ends at byte 12 + 4k, so the first needs 12 bytes and the second 16.
        if (bytes.size() < 12 + 4 * static_cast<std::size_t>(k)) return std::nullopt;
        sizes.push_back(bigEndian(bytes, 8 + 4 * static_cast<std::size_t>(k)));
    }
    // A valid header without pages means zero cookies, which differs from the absent result for
    // bytes that do not parse.
    if (pages == 0) return 0;
    // Held in 64 bits, because the sum of many 32-bit page sizes could wrap a narrower type and
    // point back into the file.
    std::uint64_t position = 8 + 4 * static_cast<std::uint64_t>(pages);
    std::int64_t total = 0;
    for (std::uint32_t size : sizes) {
        // The order matters: the subtraction is unsigned and would wrap if the position were
        // already past the end. Eight bytes cover the page's marker and its cookie count.
        if (position > bytes.size() || bytes.size() - position < 8) return std::nullopt;
        // The explicit length is needed because the marker starts with a zero byte, where a plain
        // C string would end.
        if (bytes.substr(static_cast<std::size_t>(position), 4) != std::string_view("\x00\x00\x01\x00", 4))
            return std::nullopt;
        total += littleEndian(bytes, static_cast<std::size_t>(position) + 4);
        position += size;
    }
    return total;
}

} // namespace BinaryCookies

} // namespace daziru::privacy
