/*
 * Defines the cleanup categories and works out where their places lie, which of them exist and how
 * much is selected. buildCatalogue turns a table of rows into ScanCategory values, swaps in the
 * Linux places for the live table and finally lets excludeNestedPlaces mark overlaps.
 * ScanCategory::all builds both tables once and chooses between them by the Sandbox, and find
 * searches the chosen one. Places are stored relative to the home folder and become full paths
 * only through placePath, so urls, displayPath and PickedPlace::exists agree on where a place is.
 */
#include "VuzavoVuzeraz/Cleanup/CleanupCatalog.h"

#include "DaziruPlatform/EnumNames.h"
#include "DaziruPlatform/XdgFolders.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace vuzavo {

namespace {

// In the enumeration's declaration order.
constexpr std::array<std::string_view, 5> sectionNames{"system", "developer", "ai", "mailTrash", "downloads"};

// Any failure of stat counts as absent: a missing path, a link whose target is gone, or a folder
// on the way that may not be searched.
bool existsFollowingLinks(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// One line of the table in buildCatalogue. The rows are filled by position, so a change in the
// order of these fields must be made in every row as well.
struct Row {
    const char* id;
    const char* symbol;
    CleanupSection section;
    ItemRule rule;
    bool preselected;
    RemovalMethod removal;
    bool fullDiskAccess;
    bool developerTool;
    // Null for a category that stands by itself, otherwise the id of the category it is drawn
    // from: simulatorsUnavailable names simulators and has the same root.
    const char* derivedFrom;
    std::vector<std::string> roots;
};

// The Linux home's places where they differ from the fixture table's; categories named in
// `withoutLinuxPlace` have none (device backups, Xcode and its simulators, Mail downloads).
struct LinuxPlaces {
    const char* id;
    std::vector<std::string> roots;
    std::vector<PickedPlace> picked;
};

// An entry replaces both the roots and the picked places of its category, so an empty list here
// means none: logs ends with no roots and three picked places.
const std::vector<LinuxPlaces>& linuxPlaces() {
    using K = PickedPlace::Kind;
    static const std::vector<LinuxPlaces> places = {
        // Electron and Chromium-based applications keep their caches beside their settings.
        {"caches", {".cache"}, {{".config/*", {"Cache", "Code Cache", "GPUCache"}, K::folders, false}}},
        // Only what is plainly a log of the user; the state folders hold much else.
        {"logs",
         {},
         {{".local/state", {"*.log", "log*.txt"}, K::files, true},
          {".local/share/xorg", {"*.log", "*.log.old"}, K::files, false},
          {"", {".xsession-errors", ".xsession-errors.old"}, K::files, false}}},
        {"cocoapods", {".cache/CocoaPods"}, {}},
        {"pip", {".cache/pip"}, {}},
        {"homebrew", {".cache/Homebrew"}, {}},
    };
    return places;
}

// These categories lose their roots in the live table but stay in the catalogue, so their ids can
// still be found there.
constexpr std::array<std::string_view, 8> withoutLinuxPlace{"backups",         "simulators",   "simulatorsUnavailable",
                                                            "derivedData",     "archives",     "deviceSupport",
                                                            "simulatorCaches", "mailDownloads"};

// The item key under `outer` that holds the place `inner`, or nothing when `inner` does not lie
// strictly inside `outer`.
std::optional<std::string> keyHolding(const ScanCategory& category, const std::string& outer,
                                      const std::string& inner) {
    // The slash test keeps ".cache" from holding ".cachefoo". The size test comes first so that
    // the index is valid and at least one character is left after the slash.
    if (inner.size() <= outer.size() + 1 || !inner.starts_with(outer) || inner[outer.size()] != '/')
        return std::nullopt;
    std::string_view rest = std::string_view(inner).substr(outer.size() + 1);
    // The key must have the form the item keys of the outer category have, two path components for
    // secondLevel and one otherwise, or the exclusion would match no item.
    const int depth = category.rule == ItemRule::secondLevel ? 2 : 1;
    std::size_t end = 0;
    for (int level = 0; level < depth && end != std::string_view::npos; ++level) {
        // Finds the slash that ends the key. For "huggingface/hub" at depth 1 it stands at 11 and
        // the key is "huggingface"; for "a/b/c" at depth 2 the slashes at 1 and 3 give "a/b". With
        // too few slashes the search ends at npos and the whole rest is the key.
        end = rest.find('/', level == 0 ? 0 : end + 1);
    }
    return std::string(rest.substr(0, end));
}

// One root is never counted twice: a category whose root holds another category's place leaves
// that place out.
void excludeNestedPlaces(std::vector<ScanCategory>& categories) {
    // Compares every ordered pair of categories by their roots; picked places take no part. Two
    // categories with the same root, as the two simulator ones have, do not exclude each other,
    // because keyHolding asks for a place strictly inside.
    for (auto& outer : categories) {
        for (const auto& inner : categories) {
            if (&inner == &outer) continue;
            for (const auto& outerRoot : outer.roots) {
                for (const auto& innerRoot : inner.roots) {
                    if (auto key = keyHolding(outer, outerRoot, innerRoot)) outer.excluded.insert(*key);
                }
            }
        }
    }
}

// The order of the rows is the order of the finished catalogue. Both tables start from the same
// rows, which hold the fixture's places, and differ only in the steps after the conversion.
std::vector<ScanCategory> buildCatalogue(PlaceTable table) {
    using S = CleanupSection;
    using R = ItemRule;
    using M = RemovalMethod;
    const std::vector<Row> rows = {
        {"caches",
         "square.stack.3d.up.fill",
         S::system,
         R::topLevel,
         true,
         M::trash,
         false,
         false,
         nullptr,
         {"Library/Caches"}},
        {"logs", "doc.text.fill", S::system, R::topLevel, true, M::trash, false, false, nullptr, {"Library/Logs"}},
        {"backups",
         "iphone.and.arrow.forward",
         S::system,
         R::topLevel,
         false,
         M::trash,
         true,
         false,
         nullptr,
         {"Library/Application Support/MobileSync/Backup"}},
        {"simulators",
         "iphone.gen3",
         S::developer,
         R::simulators,
         false,
         M::simulator,
         false,
         true,
         nullptr,
         {"Library/Developer/CoreSimulator/Devices"}},
        {"simulatorsUnavailable",
         "iphone.slash",
         S::developer,
         R::simulators,
         false,
         M::simulator,
         false,
         true,
         "simulators",
         {"Library/Developer/CoreSimulator/Devices"}},
        {"derivedData",
         "hammer.fill",
         S::developer,
         R::topLevel,
         true,
         M::trash,
         false,
         true,
         nullptr,
         {"Library/Developer/Xcode/DerivedData"}},
        {"archives",
         "archivebox.fill",
         S::developer,
         R::secondLevel,
         false,
         M::trash,
         false,
         false,
         nullptr,
         {"Library/Developer/Xcode/Archives"}},
        {"deviceSupport",
         "externaldrive.fill",
         S::developer,
         R::topLevel,
         false,
         M::trash,
         false,
         false,
         nullptr,
         {"Library/Developer/Xcode/iOS DeviceSupport", "Library/Developer/Xcode/watchOS DeviceSupport",
          "Library/Developer/Xcode/tvOS DeviceSupport", "Library/Developer/Xcode/visionOS DeviceSupport",
          "Library/Developer/Xcode/xrOS DeviceSupport"}},
        {"simulatorCaches",
         "memorychip.fill",
         S::developer,
         R::topLevel,
         true,
         M::trash,
         false,
         true,
         nullptr,
         {"Library/Developer/CoreSimulator/Caches"}},
        {"gradle",
         "shippingbox.fill",
         S::developer,
         R::topLevel,
         true,
         M::trash,
         false,
         false,
         nullptr,
         {".gradle/caches"}},
        {"pub", "bird.fill", S::developer, R::pubPackages, true, M::trash, false, false, nullptr, {".pub-cache"}},
        {"npm", "cube.fill", S::developer, R::topLevel, true, M::trash, false, false, nullptr, {".npm"}},
        {"cocoapods",
         "leaf.fill",
         S::developer,
         R::topLevel,
         true,
         M::trash,
         false,
         false,
         nullptr,
         {"Library/Caches/CocoaPods"}},
        {"pip",
         "chevron.left.forwardslash.chevron.right",
         S::developer,
         R::topLevel,
         true,
         M::trash,
         false,
         false,
         nullptr,
         {"Library/Caches/pip"}},
        {"homebrew",
         "mug.fill",
         S::developer,
         R::topLevel,
         true,
         M::trash,
         false,
         false,
         nullptr,
         {"Library/Caches/Homebrew"}},
        {"ollama", "cpu.fill", S::ai, R::ollama, false, M::trash, false, false, nullptr, {".ollama/models"}},
        {"lmstudio",
         "flask.fill",
         S::ai,
         R::secondLevel,
         false,
         M::trash,
         false,
         false,
         nullptr,
         {".lmstudio/models", ".cache/lm-studio/models"}},
        {"huggingface",
         "face.smiling.inverse",
         S::ai,
         R::topLevel,
         false,
         M::trash,
         false,
         false,
         nullptr,
         {".cache/huggingface/hub"}},
        {"mailDownloads",
         "paperclip",
         S::mailTrash,
         R::topLevel,
         false,
         M::trash,
         true,
         false,
         nullptr,
         {"Library/Containers/com.apple.mail/Data/Library/Mail Downloads"}},
        {"trash",
         "trash.fill",
         S::mailTrash,
         R::topLevel,
         false,
         M::permanent,
         true,
         false,
         nullptr,
         // The desktop's own Trash (freedesktop.org) after the classic folder.
         {".Trash", ".local/share/Trash/files"}},
        {"installers",
         "opticaldiscdrive.fill",
         S::downloads,
         R::installers,
         false,
         M::trash,
         false,
         false,
         nullptr,
         {"Downloads"}},
    };

    std::vector<ScanCategory> categories;
    categories.reserve(rows.size());
    for (const auto& row : rows) {
        ScanCategory category;
        category.id = row.id;
        category.symbol = row.symbol;
        category.section = row.section;
        category.roots = row.roots;
        category.rule = row.rule;
        category.preselected = row.preselected;
        category.removal = row.removal;
        category.needsFullDiskAccess = row.fullDiskAccess;
        category.usedByXcode = row.developerTool;
        // A null pointer must not reach the assignment, since a string cannot be made from one;
        // such rows keep the field's default.
        if (row.derivedFrom) category.derivedFrom = row.derivedFrom;
        categories.push_back(std::move(category));
    }
    // front() is the caches category only as long as its row stays first in the table.
    if (table == PlaceTable::fixture) {
        // The caches category leaves out the package-manager caches that have categories of their
        // own, and the browsers' caches.
        categories.front().excluded = {
            "CocoaPods",      "pip", "Homebrew", "com.apple.Safari",        "Google", "BraveSoftware",
            "Microsoft Edge", "Arc", "Vivaldi",  "com.operasoftware.Opera", "Firefox"};
    } else {
        // A category named in neither list keeps the roots of its row, as gradle does with
        // .gradle/caches.
        for (auto& category : categories) {
            if (std::find(withoutLinuxPlace.begin(), withoutLinuxPlace.end(), category.id) != withoutLinuxPlace.end())
                category.roots.clear();
            for (const auto& places : linuxPlaces()) {
                if (category.id != places.id) continue;
                category.roots = places.roots;
                category.picked = places.picked;
            }
        }
    }
    // Has to run last, on the final roots. In the live table caches has the root .cache, so
    // .cache/pip adds the key "pip" and .cache/huggingface/hub adds "huggingface"; run before the
    // swap, it would have compared the fixture's places instead.
    excludeNestedPlaces(categories);
    return categories;
}

} // namespace

// Lists the sections in the same order as sectionNames; a new section needs an entry in both.
const std::array<CleanupSection, 5>& allCleanupSections() {
    static const std::array<CleanupSection, 5> sections = {CleanupSection::system, CleanupSection::developer,
                                                           CleanupSection::ai, CleanupSection::mailTrash,
                                                           CleanupSection::downloads};
    return sections;
}

std::string_view rawValue(CleanupSection section) { return daziru::platform::enumName(sectionNames, section); }

std::optional<CleanupSection> cleanupSectionFromRawValue(std::string_view raw) {
    return daziru::platform::enumFromName<CleanupSection>(sectionNames, raw);
}

// In the live home the places under .cache, .config and .local/share follow the XDG base folders,
// which may lie elsewhere: with a cache folder of /data/cache, ".cache/pip" gives
// "/data/cache/pip". Other places, such as .local/state, and all places of a fixture home are
// joined to the home folder.
std::string placePath(std::string_view relative) {
    if (Sandbox::usesLivePlaces()) {
        using Base = std::string (*)();
        // Holds functions and not their results, so the base folder is asked for at each call and
        // only for the prefix that matched.
        static const std::array<std::pair<std::string_view, Base>, 3> bases = {{
            {".cache", &daziru::platform::xdgCacheHome},
            {".config", &daziru::platform::xdgConfigHome},
            {".local/share", &daziru::platform::xdgDataHome},
        }};
        for (const auto& [prefix, base] : bases) {
            if (relative == prefix) return base();
            // Equality was ruled out just above, so a match on the prefix means there is a further
            // character to look at. Requiring a slash there keeps a name like ".cachefoo" with the
            // home folder.
            if (relative.starts_with(prefix) && relative[prefix.size()] == '/')
                return base() + std::string(relative.substr(prefix.size()));
        }
    }
    return Sandbox::homePath(relative);
}

// Gives one path per root in the same order, whether or not it exists; picked places are not among
// them.
std::vector<std::string> ScanCategory::urls() const {
    std::vector<std::string> result;
    result.reserve(roots.size());
    for (const auto& root : roots) result.push_back(placePath(root));
    return result;
}

std::string PickedPlace::shownFolder() const {
    auto star = folder.find('*');
    if (star == std::string::npos) return folder;
    return folder.substr(0, star == 0 ? 0 : star - 1);
}

// Answers without listing any folder, so it stays cheap. How much it can tell depends on whether
// the place uses patterns.
bool PickedPlace::exists() const {
    const bool patterns =
        folder.find('*') != std::string::npos || std::any_of(names.begin(), names.end(), [](const std::string& name) {
            return name.find_first_of("*?[") != std::string::npos;
        });
    const std::string shown = placePath(shownFolder());
    if (!existsFollowingLinks(shown)) return false;
    // Patterns are not matched here; the folder being there is enough, so true does not promise
    // that any entry fits.
    if (patterns) return true;
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        struct stat info {};
        // An empty folder stands for the home itself, so the name is used without a slash in
        // front, as with ".xsession-errors". lstat also counts a link whose target is gone.
        return ::lstat(placePath(folder.empty() ? name : folder + "/" + name).c_str(), &info) == 0;
    });
}

// Picks one place to show: the first root that exists, then the first picked place that exists,
// and if nothing exists the first root or picked place by table order.
std::string ScanCategory::displayPath() const {
    auto shown = [](const std::string& relative) {
        const std::string path = placePath(relative);
        const std::string home = Sandbox::homePath("");
        // A place outside the home, as an XDG base folder can be, is shown with its full path.
        return path.starts_with(home) ? "~/" + path.substr(home.size()) : path;
    };
    for (const auto& root : roots) {
        if (existsFollowingLinks(placePath(root))) return shown(root);
    }
    for (const auto& place : picked) {
        if (place.exists()) return shown(place.shownFolder());
    }
    if (!roots.empty()) return shown(roots.front());
    // With neither roots nor picked places, as for backups in the live table, the empty string
    // leads to the home folder itself.
    return shown(picked.empty() ? std::string() : picked.front().shownFolder());
}

// Added up anew at each call, so the sum follows a changed selection without being kept in step;
// selectedCount works the same way.
std::int64_t ScanCategory::selectedBytes() const {
    std::int64_t sum = 0;
    for (const auto& item : items) {
        if (item.selected) sum += item.bytes;
    }
    return sum;
}

int ScanCategory::selectedCount() const {
    int count = 0;
    for (const auto& item : items) {
        if (item.selected) ++count;
    }
    return count;
}

// The Sandbox is asked at every call, so the choice of table is not fixed by the first one.
const std::vector<ScanCategory>& ScanCategory::all() {
    return all(Sandbox::usesLivePlaces() ? PlaceTable::live : PlaceTable::fixture);
}

// The first call builds both tables, whichever is asked for. Local statics are initialised once
// even when several threads arrive together, and they last to the end of the program, so the
// references stay valid.
const std::vector<ScanCategory>& ScanCategory::all(PlaceTable table) {
    static const std::vector<ScanCategory> fixture = buildCatalogue(PlaceTable::fixture);
    static const std::vector<ScanCategory> live = buildCatalogue(PlaceTable::live);
    return table == PlaceTable::fixture ? fixture : live;
}

// Searches the table in use at the time of the call and gives null for an unknown id. The pointer
// leads into that lasting table, so the caller does not own it.
const ScanCategory* ScanCategory::find(std::string_view id) {
    for (const auto& category : all()) {
        if (category.id == id) return &category;
    }
    return nullptr;
}

} // namespace vuzavo
