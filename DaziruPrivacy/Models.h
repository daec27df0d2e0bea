#pragma once

#include "DaziruPlatform/ScannedItem.h"
#include "DaziruPrivacy/SQLiteDatabase.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::privacy {

// The supported browsers, in catalogue order (which is also their order when sorted).
// `chromium` exists on Linux only.
enum class Browser { safari, chrome, chromeBeta, chromeCanary, brave, edge, arc, vivaldi, opera, chromium, firefox };
inline constexpr std::array<Browser, 11> kAllBrowsers = {
    Browser::safari, Browser::chrome,  Browser::chromeBeta, Browser::chromeCanary, Browser::brave,   Browser::edge,
    Browser::arc,    Browser::vivaldi, Browser::opera,      Browser::chromium,     Browser::firefox,
};

// The engine a browser is built on.
enum class BrowserEngine { webKit, chromium, gecko };

std::string_view rawValue(Browser browser);
std::optional<Browser> browserFromRawValue(std::string_view raw);
std::string_view rawValue(BrowserEngine engine);
std::optional<BrowserEngine> browserEngineFromRawValue(std::string_view raw);

BrowserEngine engine(Browser browser);
// The bundle identifiers that stand for the browser's applications, the main one first.
const std::vector<std::string_view>& bundleIdentifiers(Browser browser);
// The data folder under the Application Support folder (fixture homes); absent for Safari and
// Firefox. May hold a slash.
std::optional<std::string_view> chromiumDataPath(Browser browser);
// The data folder under the XDG config home (and the cache folder under the XDG cache home)
// on Linux; absent for the browsers that have no Linux build and for Firefox, whose profiles
// live in ~/.mozilla/firefox.
std::optional<std::string_view> linuxDataPath(Browser browser);

// One profile of one browser.
struct BrowserProfile {
    Browser browser = Browser::safari;
    std::string profileID;
    std::optional<std::string> displayName;
    std::string directory;
    std::optional<std::string> cacheDirectory;
    bool operator==(const BrowserProfile&) const = default;
};

struct ProfileKey {
    Browser browser = Browser::safari;
    std::string profileID;
    bool operator==(const ProfileKey&) const = default;
    auto operator<=>(const ProfileKey&) const = default;
};

inline ProfileKey keyOf(const BrowserProfile& profile) { return {profile.browser, profile.profileID}; }

enum class PrivacyCategory {
    browsingHistory,
    downloadHistory,
    cookies,
    cache,
    siteData,
    formAutofill,
    sessions,
    faviconsAndTopSites,
};
inline constexpr std::array<PrivacyCategory, 8> kAllPrivacyCategories = {
    PrivacyCategory::browsingHistory, PrivacyCategory::downloadHistory,
    PrivacyCategory::cookies,         PrivacyCategory::cache,
    PrivacyCategory::siteData,        PrivacyCategory::formAutofill,
    PrivacyCategory::sessions,        PrivacyCategory::faviconsAndTopSites,
};
std::string_view rawValue(PrivacyCategory category);
std::optional<PrivacyCategory> privacyCategoryFromRawValue(std::string_view raw);
constexpr bool isPreselectedByDefault(PrivacyCategory category) { return category == PrivacyCategory::cache; }

// How many items a category holds: entries of the browser's own stores, or files found.
struct ItemCount {
    enum class Unit { records, files };
    Unit unit = Unit::records;
    std::int64_t value = 0;
    static ItemCount records(std::int64_t n) { return {Unit::records, n}; }
    static ItemCount files(std::int64_t n) { return {Unit::files, n}; }
    bool operator==(const ItemCount&) const = default;
};

enum class ScanStatus { ok, needsFullDiskAccess, unreadable };

// One thing that cleaning a category does: move an item to the Trash, or delete rows from a
// database with a recipe and keep the file.
struct CleanupTarget {
    enum class Kind { trash, clearRows };
    Kind kind = Kind::trash;
    std::string url; // the item, or the database
    std::optional<DatabaseClearRecipe> recipe;
    // How the scan found the item: the profile folder (or the home) and the item, with their
    // identities; the clean reaches the item only through it. Absent when not recorded.
    std::optional<platform::ScannedItem> scanned;
    // What the scan measured of a folder or file to be trashed; 0 when not measured.
    std::int64_t bytes = 0;

    static CleanupTarget trash(std::string url, std::optional<platform::ScannedItem> scanned = std::nullopt) {
        return {Kind::trash, std::move(url), std::nullopt, std::move(scanned), 0};
    }
    static CleanupTarget clearRows(std::string database, DatabaseClearRecipe recipe,
                                   std::optional<platform::ScannedItem> scanned = std::nullopt) {
        return {Kind::clearRows, std::move(database), recipe, std::move(scanned), 0};
    }
    // Two targets are equal when they do the same to the same item; the record of how it was
    // found is not part of what the target is.
    bool operator==(const CleanupTarget& other) const {
        return kind == other.kind && url == other.url && recipe == other.recipe;
    }
};

struct CategoryReport {
    PrivacyCategory category = PrivacyCategory::browsingHistory;
    std::optional<ItemCount> itemCount;
    std::int64_t size = 0;
    std::vector<CleanupTarget> targets;
    ScanStatus status = ScanStatus::ok;
    bool operator==(const CategoryReport&) const = default;

    // Nothing to clean: no targets, or neither a count nor a size.
    bool isEmpty() const { return targets.empty() || ((!itemCount || itemCount->value == 0) && size == 0); }
};

struct ProfileReport {
    BrowserProfile profile;
    std::vector<CategoryReport> categories; // in category order; empty when not examined
    ScanStatus status = ScanStatus::ok;
    bool operator==(const ProfileReport&) const = default;

    ProfileKey id() const { return keyOf(profile); }
    const CategoryReport* report(PrivacyCategory category) const;
};

struct BrowserReport {
    Browser browser = Browser::safari;
    bool isRunning = false;
    std::vector<ProfileReport> profiles;
    ScanStatus status = ScanStatus::ok;
    bool operator==(const BrowserReport&) const = default;
};

} // namespace daziru::privacy
