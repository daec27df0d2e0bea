#pragma once

#include "DaziruPrivacy/Environment.h"
#include "DaziruPrivacy/Models.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::privacy {

// Measures the eight privacy categories of every profile of the given browsers. Reads only:
// database rows are counted on snapshot copies, never on the browser's live files.
class BrowserPrivacyScanner {
public:
    BrowserPrivacyScanner(PrivacyEnvironment environment, const RunningApplicationProbe& runningApplications,
                          const AccessProbe& access)
        : environment(std::move(environment)), runningApplications(&runningApplications), access(&access) {}

    // One report per browser of the list that has data, in list order.
    std::vector<BrowserReport> scan(const std::vector<Browser>& browsers) const;

    PrivacyEnvironment environment;
    const RunningApplicationProbe* runningApplications;
    const AccessProbe* access;

private:
    struct CountSource {
        bool filesFound = false;
        std::optional<ItemCount> given;
    };

    std::vector<CategoryReport> chromiumCategories(const BrowserProfile& profile) const;
    std::vector<CategoryReport> firefoxCategories(const BrowserProfile& profile) const;
    std::vector<CategoryReport> safariCategories(const BrowserProfile& profile) const;
    CategoryReport rowsCategory(const BrowserProfile& profile, PrivacyCategory category, const std::string& database,
                                DatabaseClearRecipe recipe, bool dedicated) const;
    CategoryReport folderCategory(const BrowserProfile& profile, PrivacyCategory category,
                                  const std::vector<std::string>& items, const CountSource& count) const;
    std::int64_t tableRows(const std::string& database, const std::string& table) const;
};

// The item and its "-wal", "-shm" and "-journal" companions, for each item in order.
std::vector<std::string> withSiblings(const std::vector<std::string>& items);

namespace BinaryCookies {
// The number of cookies in a Safari binary cookie file, from its header and page headers;
// absent when the bytes are no such file.
std::optional<std::int64_t> count(std::string_view bytes);
} // namespace BinaryCookies

} // namespace daziru::privacy
