#pragma once

#include "DaziruPrivacy/Environment.h"
#include "DaziruPrivacy/Models.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::privacy {

struct LocatedProfiles {
    std::vector<BrowserProfile> profiles;
    ScanStatus status = ScanStatus::ok;
    bool operator==(const LocatedProfiles&) const = default;
};

struct IniSection {
    std::string name;
    std::map<std::string, std::string> values;
    bool operator==(const IniSection&) const = default;
};

// Finds a browser's profiles from its own bookkeeping ("Local State", "profiles.ini") and its
// profile folders. With Linux places in the environment it looks in the Linux folders, else in
// the macOS layout under the home. Reads only; names taken from those files never lead outside
// the browser's data and cache folders.
class BrowserLocator {
public:
    struct SafariPaths {
        std::string safari;    // ~/Library/Safari
        std::string container; // ~/Library/Containers/com.apple.Safari/Data/Library
        std::string cookies;   // ~/Library/Cookies
    };

    BrowserLocator(PrivacyEnvironment environment, const AccessProbe& access)
        : environment(std::move(environment)), access(&access) {}

    // Absent when the browser has no data for this user.
    std::optional<LocatedProfiles> profiles(Browser browser) const;
    SafariPaths safariPaths() const;

    static std::vector<IniSection> iniSections(std::string_view text);
    // Whether a "Local State" key can name a profile folder: one path component.
    static bool isProfileFolderName(std::string_view key);

    PrivacyEnvironment environment;
    const AccessProbe* access;

private:
    std::optional<LocatedProfiles> safariProfile() const;
    std::optional<std::vector<BrowserProfile>> chromiumProfiles(Browser browser, const std::string& root,
                                                                const std::string& cacheRoot) const;
    std::optional<std::vector<BrowserProfile>> firefoxProfiles(const std::string& base, const std::string& cacheRoot,
                                                               const std::string& profilesFolderPrefix) const;
};

} // namespace daziru::privacy
