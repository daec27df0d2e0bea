/*
 * Looks up the fixed facts of each browser in one table and turns browsers, engines and categories
 * into names and back. Facts are found by using the enum value as the row index, a browser's name
 * by walking the rows. Engines and categories use plain name arrays with the platform's enum
 * helpers. The table and both arrays must therefore keep the order of the enum declarations. A
 * profile's report for a category is found by a search as well.
 */
#include "DaziruPrivacy/Models.h"

#include "DaziruPlatform/EnumNames.h"

namespace daziru::privacy {

namespace {

// One browser's row. The text views in the table point at string literals, so they stay valid for
// the whole run.
struct BrowserRow {
    Browser browser;
    std::string_view raw;
    BrowserEngine engine;
    // Must hold at least one entry, because the running-browser probe calls front() on it without
    // a check.
    std::vector<std::string_view> bundleIdentifiers;
    std::optional<std::string_view> chromiumDataPath;
    // Without a value, as for Arc and Chrome Canary, the running-browser probe skips the browser's
    // lock check.
    std::optional<std::string_view> linuxDataPath;
};

// Built on the first call, so that code running during static initialisation also finds it
// complete. It never changes afterwards, which lets the accessors hand out references into it.
const std::array<BrowserRow, 11>& browserTable() {
    static const std::array<BrowserRow, 11> table = {{
        {Browser::safari,
         "safari",
         BrowserEngine::webKit,
         {"com.apple.Safari", "com.apple.SafariTechnologyPreview"},
         std::nullopt,
         std::nullopt},
        {Browser::chrome, "chrome", BrowserEngine::chromium, {"com.google.Chrome"}, "Google/Chrome", "google-chrome"},
        {Browser::chromeBeta,
         "chromeBeta",
         BrowserEngine::chromium,
         {"com.google.Chrome.beta"},
         "Google/Chrome Beta",
         "google-chrome-beta"},
        {Browser::chromeCanary,
         "chromeCanary",
         BrowserEngine::chromium,
         {"com.google.Chrome.canary"},
         "Google/Chrome Canary",
         std::nullopt},
        {Browser::brave,
         "brave",
         BrowserEngine::chromium,
         {"com.brave.Browser"},
         "BraveSoftware/Brave-Browser",
         "BraveSoftware/Brave-Browser"},
        {Browser::edge, "edge", BrowserEngine::chromium, {"com.microsoft.edgemac"}, "Microsoft Edge", "microsoft-edge"},
        {Browser::arc, "arc", BrowserEngine::chromium, {"company.thebrowser.Browser"}, "Arc/User Data", std::nullopt},
        {Browser::vivaldi, "vivaldi", BrowserEngine::chromium, {"com.vivaldi.Vivaldi"}, "Vivaldi", "vivaldi"},
        {Browser::opera,
         "opera",
         BrowserEngine::chromium,
         {"com.operasoftware.Opera"},
         "com.operasoftware.Opera",
         "opera"},
        {Browser::chromium, "chromium", BrowserEngine::chromium, {"org.chromium.Chromium"}, "Chromium", "chromium"},
        {Browser::firefox,
         "firefox",
         BrowserEngine::gecko,
         {"org.mozilla.firefox", "org.mozilla.firefoxdeveloperedition", "org.mozilla.nightly"},
         std::nullopt,
         std::nullopt},
    }};
    return table;
}

// There is no range check, and a row in the wrong place would silently answer for another browser:
// Browser::chrome has the value 1 and must be row 1. A new browser needs its enumerator, its entry
// in kAllBrowsers and a row at the same position.
const BrowserRow& row(Browser browser) { return browserTable()[static_cast<std::size_t>(browser)]; }

// Position is the only link between a name and its enumerator, so an insertion in the enum needs
// one at the same place here.
constexpr std::array<std::string_view, 3> engineNames = {"webKit", "chromium", "gecko"};
constexpr std::array<std::string_view, 8> categoryNames = {
    "browsingHistory", "downloadHistory", "cookies",  "cache",
    "siteData",        "formAutofill",    "sessions", "faviconsAndTopSites",
};

} // namespace

std::string_view rawValue(Browser browser) { return row(browser).raw; }

// The match is exact and case-sensitive: "chromeBeta" is found, "chromebeta" gives nothing.
std::optional<Browser> browserFromRawValue(std::string_view raw) {
    for (const BrowserRow& entry : browserTable()) {
        if (entry.raw == raw) return entry.browser;
    }
    return std::nullopt;
}

std::string_view rawValue(BrowserEngine engine) { return daziru::platform::enumName(engineNames, engine); }
std::optional<BrowserEngine> browserEngineFromRawValue(std::string_view raw) {
    return daziru::platform::enumFromName<BrowserEngine>(engineNames, raw);
}

BrowserEngine engine(Browser browser) { return row(browser).engine; }
const std::vector<std::string_view>& bundleIdentifiers(Browser browser) { return row(browser).bundleIdentifiers; }
std::optional<std::string_view> chromiumDataPath(Browser browser) { return row(browser).chromiumDataPath; }
std::optional<std::string_view> linuxDataPath(Browser browser) { return row(browser).linuxDataPath; }

std::string_view rawValue(PrivacyCategory category) { return daziru::platform::enumName(categoryNames, category); }
std::optional<PrivacyCategory> privacyCategoryFromRawValue(std::string_view raw) {
    return daziru::platform::enumFromName<PrivacyCategory>(categoryNames, raw);
}

// Returns null when the profile has no report for the category, as when it was not examined. The
// pointer leads into categories and is good only until that vector changes or the report goes
// away.
const CategoryReport* ProfileReport::report(PrivacyCategory category) const {
    for (const CategoryReport& entry : categories) {
        if (entry.category == category) return &entry;
    }
    return nullptr;
}

} // namespace daziru::privacy
