/*
 * Finds the profile folders of a browser and the cache folder that goes with each. The lookup
 * first picks a data root and a cache root for the platform, then checks whether the data root can
 * be read, and only then hands both to the Chromium or Firefox reader; Safari on macOS has a path
 * of its own with a single fixed profile. Each reader trusts the browser's own list first (Local
 * State or profiles.ini), checks its entries against the disk, and looks through the folders for
 * what the list does not give. No result means the browser has no data here, which differs from an
 * empty list.
 */
#include "DaziruPrivacy/BrowserLocator.h"

#include "DaziruPrivacy/Support.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace daziru::privacy {

namespace {

bool isHorizontalSpace(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isHorizontalSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isHorizontalSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Lines split at every line break, "\r\n" counting once, NEL, LS and PS included.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    // Ends the current line at one position and resumes at another, so a break of one, two or
    // three bytes is stepped over whole. Empty lines are dropped.
    auto cut = [&](std::size_t end, std::size_t next) {
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = next;
        i = next;
    };
    while (i < text.size()) {
        // As a plain char, a byte such as 0xC2 may be negative and would not equal the constants
        // below. In UTF-8, NEL is C2 85, LS is E2 80 A8 and PS is E2 80 A9.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\v' || c == '\f') {
            cut(i, i + 1);
        } else if (c == '\r') {
            cut(i, i + 1 < text.size() && text[i + 1] == '\n' ? i + 2 : i + 1);
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            cut(i, i + 2);
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            cut(i, i + 3);
        } else {
            ++i;
        }
    }
    // Text after the last break is a line too.
    if (text.size() > start) lines.push_back(text.substr(start));
    return lines;
}

// Compares whole components, so "a/../b" and ".." are caught while "a..b" passes.
bool hasParentComponent(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        std::string_view part =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part == "..") return true;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return false;
}

} // namespace

// A NUL is refused as well because system calls take C strings and would see the path end there,
// naming another folder than the one checked.
bool BrowserLocator::isProfileFolderName(std::string_view key) {
    return !key.empty() && key != "." && key != ".." && key.find('/') == std::string_view::npos &&
           key.find('\0') == std::string_view::npos;
}

BrowserLocator::SafariPaths BrowserLocator::safariPaths() const {
    return {joinPath(environment.home, "Library/Safari"),
            joinPath(environment.home, "Library/Containers/com.apple.Safari/Data/Library"),
            joinPath(environment.home, "Library/Cookies")};
}

// A root that exists but may not be read gives an empty list with needsFullDiskAccess, so the
// caller can tell a locked browser from an absent one.
std::optional<LocatedProfiles> BrowserLocator::profiles(Browser browser) const {
    std::string root;
    std::string cacheRoot;
    if (const auto& places = environment.linuxPlaces) {
        if (browser == Browser::firefox) {
            // Newer Firefox releases keep a new user's profiles in the XDG config home; an older
            // ~/.mozilla/firefox stays in use where it exists.
            root = joinPath(environment.home, ".mozilla/firefox");
            // Falls through to the newer place just when the old folder is missing; one that is
            // denied stays the root and is reported as such below.
            if (access->access(root) == AccessState::missing) root = joinPath(places->configHome, "mozilla/firefox");
            cacheRoot = joinPath(places->cacheHome, "mozilla/firefox");
        } else if (auto path = linuxDataPath(browser)) {
            root = joinPath(places->configHome, std::string(*path));
            cacheRoot = joinPath(places->cacheHome, std::string(*path));
        } else {
            return std::nullopt; // no Linux build: Safari, Chrome Canary, Arc
        }
    } else if (browser == Browser::safari) {
        return safariProfile();
    } else {
        // The dereference relies on chromiumDataPath naming a folder for each browser that reaches
        // it, so a newly added browser needs its entry there first.
        std::string path = browser == Browser::firefox ? "Firefox" : std::string(*chromiumDataPath(browser));
        root = joinPath(environment.applicationSupport(), path);
        cacheRoot = joinPath(environment.caches(), path);
    }
    switch (access->access(root)) {
    case AccessState::denied:
        return LocatedProfiles{{}, ScanStatus::needsFullDiskAccess};
    case AccessState::missing:
        return std::nullopt;
    case AccessState::readable:
        break;
    }
    // An empty folder name tells the Firefox reader that profiles sit directly in the root.
    auto found = browser == Browser::firefox
                     ? firefoxProfiles(root, cacheRoot, environment.linuxPlaces ? "" : "Profiles")
                     : chromiumProfiles(browser, root, cacheRoot);
    if (!found) return std::nullopt;
    return LocatedProfiles{std::move(*found), ScanStatus::ok};
}

std::optional<LocatedProfiles> BrowserLocator::safariProfile() const {
    SafariPaths paths = safariPaths();
    AccessState safari = access->access(paths.safari);
    AccessState container = access->access(paths.container);
    ScanStatus status = ScanStatus::ok;
    // One denied folder is enough to ask for access, even if the other can be read. The profile is
    // still returned with that status, and there is none only when both folders are missing.
    if (safari == AccessState::denied || container == AccessState::denied) {
        status = ScanStatus::needsFullDiskAccess;
    } else if (safari == AccessState::missing && container == AccessState::missing) {
        return std::nullopt;
    }
    BrowserProfile profile{Browser::safari, "default", std::nullopt, paths.safari,
                           joinPath(environment.caches(), "com.apple.Safari")};
    return LocatedProfiles{{std::move(profile)}, status};
}

// Merges two sources into one map keyed by folder name: the names in Local State, then the folders
// that look like profiles. The map drops duplicates and orders by text, so "Profile 10" comes
// before "Profile 2".
std::optional<std::vector<BrowserProfile>> BrowserLocator::chromiumProfiles(Browser browser, const std::string& root,
                                                                            const std::string& cacheRoot) const {
    if (!FileUtilities::isDirectory(root)) return std::nullopt;
    std::map<std::string, std::optional<std::string>> entries; // sorted by key
    if (auto text = readWholeFile(joinPath(root, "Local State"))) {
        // With exceptions turned off, damaged text gives a discarded value that is no object, and
        // the folder scan below still finds profiles.
        auto json = nlohmann::json::parse(*text, nullptr, false);
        if (json.is_object()) {
            auto profile = json.find("profile");
            if (profile != json.end() && profile->is_object()) {
                auto cache = profile->find("info_cache");
                if (cache != profile->end() && cache->is_object()) {
                    for (const auto& [key, value] : cache->items()) {
                        // A key names a folder: anything but one plain component could lead
                        // outside the browser's folders.
                        if (!isProfileFolderName(key)) continue;
                        std::optional<std::string> name;
                        if (value.is_object()) {
                            auto member = value.find("name");
                            if (member != value.end() && member->is_string()) name = member->get<std::string>();
                        }
                        // Kept even without a display name, since the folder is what counts.
                        entries[key] = name;
                    }
                }
            }
        }
    }
    for (const std::string& child : FileUtilities::children(root)) {
        std::string name = lastPathComponent(child);
        bool looksLikeProfile = name == "Default" || name.rfind("Profile ", 0) == 0 || name == "Guest Profile";
        // try_emplace leaves an entry from Local State alone, so its display name is not lost.
        if (looksLikeProfile && FileUtilities::exists(joinPath(child, "Preferences"))) entries.try_emplace(name);
    }
    std::vector<BrowserProfile> result;
    for (const auto& [key, name] : entries) {
        std::string folder = joinPath(root, key);
        // Local State can list a profile whose folder is gone.
        if (!FileUtilities::isDirectory(folder)) continue;
        result.push_back({browser, key, name, folder, joinPath(cacheRoot, key)});
    }
    // Some Chromium browsers keep their one profile in the root itself. Any one of these files
    // shows that, and stopping at the first keeps the profile from being added three times.
    if (result.empty()) {
        for (const char* marker : {"History", "Preferences", "Cookies"}) {
            if (FileUtilities::exists(joinPath(root, marker))) {
                result.push_back({browser, "Default", std::nullopt, root, cacheRoot});
                break;
            }
        }
    }
    return result;
}

// Reads profiles.ini and falls back to a folder scan when that yields no usable profile. A
// profile's ID is its folder name, not the Name in the file, which is passed on separately.
std::optional<std::vector<BrowserProfile>> BrowserLocator::firefoxProfiles(const std::string& base,
                                                                           const std::string& cacheRoot,
                                                                           const std::string& profilesFolder) const {
    if (!FileUtilities::isDirectory(base)) return std::nullopt;
    // A missing or unreadable file counts as empty and so leads to the scan.
    std::string text = readWholeFile(joinPath(base, "profiles.ini")).value_or("");
    std::vector<BrowserProfile> result;
    std::set<std::string> seen;
    // Both roots are standardized once, because the checks below compare them with standardized
    // paths.
    std::string cleanBase = standardizedPath(base);
    std::string cleanCacheRoot = standardizedPath(cacheRoot);
    for (const IniSection& section : iniSections(text)) {
        // Takes sections such as [Profile0] and passes over [General] and [Install...], which
        // describe no profile.
        if (section.name.rfind("Profile", 0) != 0 || section.values.empty()) continue;
        auto path = section.values.find("Path");
        if (path == section.values.end() || path->second.empty()) continue;
        std::string folder;
        std::optional<std::string> cacheDirectory;
        auto relative = section.values.find("IsRelative");
        // Without IsRelative, or with any value but "0", the path counts as relative and has to
        // pass the checks below. An absolute profile gets no cache folder, as none can be derived
        // from its path.
        if (relative != section.values.end() && relative->second == "0") {
            folder = path->second; // the user put the profile elsewhere on purpose
        } else {
            // A relative path stays inside the Firefox folders: an edited file must not make
            // some other folder a profile, nor its cache a Trash target.
            if (hasParentComponent(path->second)) continue;
            folder = joinPath(base, path->second);
            std::string cache = standardizedPath(joinPath(cacheRoot, path->second));
            // The root itself is refused too: as a profile it would take in all the others.
            // "Profiles/ab.default" passes and gets the same relative place below the cache root.
            if (!isInside(standardizedPath(folder), cleanBase) || standardizedPath(folder) == cleanBase) continue;
            if (isInside(cache, cleanCacheRoot) && cache != cleanCacheRoot)
                cacheDirectory = cache;
            else
                continue;
        }
        if (!FileUtilities::isDirectory(folder)) continue;
        std::string standardized = standardizedPath(folder);
        // Two sections may name one folder; the first is kept with its name.
        if (!seen.insert(standardized).second) continue;
        std::optional<std::string> name;
        if (auto value = section.values.find("Name"); value != section.values.end()) name = value->second;
        result.push_back({Browser::firefox, lastPathComponent(standardized), name, standardized, cacheDirectory});
    }
    if (result.empty()) {
        // The macOS layout keeps profiles in "Profiles"; on Linux they sit in the base folder
        // itself, told apart from Firefox's other folders by their preferences file.
        std::string folder = profilesFolder.empty() ? base : joinPath(base, profilesFolder);
        for (const std::string& child : FileUtilities::children(folder)) {
            if (!FileUtilities::isDirectory(child)) continue;
            if (profilesFolder.empty() && !FileUtilities::exists(joinPath(child, "prefs.js"))) continue;
            std::string name = lastPathComponent(child);
            // The cache mirrors the data layout: "Profiles/ab.default" where there is a profiles
            // folder, "ab.default" where there is none.
            std::string cacheName = profilesFolder.empty() ? name : profilesFolder + "/" + name;
            result.push_back({Browser::firefox, name, std::nullopt, child, joinPath(cacheRoot, cacheName)});
        }
    }
    // Absolute profiles in different places can share a folder name and so an ID; the stable sort
    // keeps those in the order they were found.
    std::stable_sort(result.begin(), result.end(),
                     [](const BrowserProfile& a, const BrowserProfile& b) { return a.profileID < b.profileID; });
    return result;
}

// Sections keep their order, and repeated names stay separate entries. Lines before the first
// header have no section to go to and are dropped.
std::vector<IniSection> BrowserLocator::iniSections(std::string_view text) {
    std::vector<IniSection> sections;
    for (std::string_view raw : splitLines(text)) {
        std::string_view line = trimmed(raw);
        if (line.empty()) continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections.push_back({std::string(line.substr(1, line.size() - 2)), {}});
            continue;
        }
        // Splits at the first "=", so "Path=a=b" gives the value "a=b". A key repeated within a
        // section keeps its last value.
        auto equals = line.find('=');
        if (equals == std::string_view::npos || sections.empty() || line.front() == ';') continue;
        sections.back().values[std::string(trimmed(line.substr(0, equals)))] =
            std::string(trimmed(line.substr(equals + 1)));
    }
    return sections;
}

} // namespace daziru::privacy
