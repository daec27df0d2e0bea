/*
 * Looks in the known places for recent-item lists, thumbnails, the Finder's recent folders and
 * shell histories, and turns each into a report of sized items. Each category has its own method,
 * and scan puts their reports together. Where environment.linuxPlaces is set the methods use the
 * XDG folders, otherwise the macOS layout. Recent items and thumbnails first ask the access probe,
 * and a denied or missing place ends that category early. Each item carries the way it may be
 * removed, which is left for a later step to act on.
 */
#include "DaziruPrivacy/TraceScanner.h"

#include "DaziruPlatform/EnumNames.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/PropertyList.h"
#include "DaziruPrivacy/Support.h"

namespace daziru::privacy {

namespace {

// The names follow the declaration order of TraceCategory, and both conversions below use this one
// table, so a new category needs its name at the matching position.
constexpr std::array<std::string_view, 4> categoryNames = {"recentItems", "quickLookThumbnails", "finderRecentFolders",
                                                           "shellHistory"};

// The access rule of the recent items and thumbnails: a denied place needs Full Disk Access, a
// missing one holds nothing.
std::optional<TraceReport> refused(TraceCategory category, AccessState state) {
    switch (state) {
    case AccessState::denied:
        return TraceReport{category, {}, ScanStatus::needsFullDiskAccess};
    case AccessState::missing:
        return TraceReport{category, {}, ScanStatus::ok};
    case AccessState::readable:
        // Absent means nothing stands in the way, and the caller goes on to measure the place.
        return std::nullopt;
    }
    return std::nullopt;
}

bool isSharedFileList(const std::string& path) {
    std::string extension(platform::pathExtension(path));
    return extension == "sfl3" || extension == "sfl2";
}

} // namespace

std::string_view rawValue(TraceCategory category) { return daziru::platform::enumName(categoryNames, category); }
std::optional<TraceCategory> traceCategoryFromRawValue(std::string_view raw) {
    return daziru::platform::enumFromName<TraceCategory>(categoryNames, raw);
}

// Adds up the items' own sizes. The Finder item adds 0, because its file is the whole preferences
// file and not just the trace.
std::int64_t TraceReport::size() const {
    std::int64_t total = 0;
    for (const TraceItem& item : items) total += item.size;
    return total;
}

std::vector<TraceReport> TraceScanner::scan() const {
    // A braced list is evaluated from left to right, so the categories are scanned in the same
    // order as kAllTraceCategories.
    return {recentItems(), quickLookThumbnails(), finderRecentFolders(), shellHistory()};
}

// On Linux one file holds the whole list, so there is at most one item. In the macOS layout each
// shared file list becomes an item of its own, first those directly in the folder, then those kept
// per application in a subfolder.
TraceReport TraceScanner::recentItems() const {
    constexpr TraceCategory category = TraceCategory::recentItems;
    if (const auto& places = environment.linuxPlaces) {
        std::string list = joinPath(places->dataHome, "recently-used.xbel");
        if (auto report = refused(category, access->access(list))) return *report;
        TraceItem item{TraceKind::of(TraceKind::Case::recentDocuments), list, FileUtilities::stats(list).bytes,
                       std::nullopt, TraceRemoval::trash};
        return {category, {item}, ScanStatus::ok};
    }
    std::string folder = joinPath(environment.applicationSupport(), "com.apple.sharedfilelist");
    if (auto report = refused(category, access->access(folder))) return *report;
    TraceReport report{category, {}, ScanStatus::ok};
    for (const std::string& child : FileUtilities::children(folder)) {
        // Also skips the subfolder read further down: the part after the last dot of its name is
        // "ApplicationRecentDocuments", neither "sfl3" nor "sfl2".
        if (!isSharedFileList(child)) continue;
        std::string name(platform::withoutExtension(child));
        // The four well-known lists get a kind of their own; another list is still reported, and
        // keeps its name so that it can be told apart.
        TraceKind kind =
            name == "com.apple.LSSharedFileList.RecentDocuments" ? TraceKind::of(TraceKind::Case::recentDocuments)
            : name == "com.apple.LSSharedFileList.RecentApplications"
                ? TraceKind::of(TraceKind::Case::recentApplications)
            : name == "com.apple.LSSharedFileList.RecentServers" ? TraceKind::of(TraceKind::Case::recentServers)
            : name == "com.apple.LSSharedFileList.RecentHosts"   ? TraceKind::of(TraceKind::Case::recentHosts)
                                                                 : TraceKind::otherRecentList(name);
        report.items.push_back({kind, child, FileUtilities::stats(child).bytes, std::nullopt, TraceRemoval::trash});
    }
    // A missing subfolder lists as empty, so it adds no items and the report keeps its ok status.
    for (const std::string& child :
         FileUtilities::children(joinPath(folder, "com.apple.LSSharedFileList.ApplicationRecentDocuments"))) {
        if (!isSharedFileList(child)) continue;
        report.items.push_back({TraceKind::applicationRecentDocuments(std::string(platform::withoutExtension(child))),
                                child, FileUtilities::stats(child).bytes, std::nullopt, TraceRemoval::trash});
    }
    return report;
}

TraceReport TraceScanner::quickLookThumbnails() const {
    constexpr TraceCategory category = TraceCategory::quickLookThumbnails;
    std::string folder;
    TraceRemoval removal = TraceRemoval::resetQuickLookCache;
    if (const auto& places = environment.linuxPlaces) {
        // The freedesktop thumbnail cache; the desktop rebuilds it, so it simply goes to the Trash.
        folder = joinPath(places->cacheHome, "thumbnails");
        removal = TraceRemoval::trash;
    } else {
        // The cache lies in a folder "C" next to the temporary directory. With "/x/T" the joined
        // path is "/x/T/../C/com.apple.QuickLook.thumbnailcache", which standardizes to
        // "/x/C/com.apple.QuickLook.thumbnailcache".
        folder =
            standardizedPath(joinPath(environment.userTemporaryDirectory, "../C/com.apple.QuickLook.thumbnailcache"));
    }
    if (auto report = refused(category, access->access(folder))) return *report;
    TraceItem item{TraceKind::of(TraceKind::Case::quickLookThumbnailCache), folder, FileUtilities::stats(folder).bytes,
                   std::nullopt, removal};
    return {category, {item}, ScanStatus::ok};
}

// Reads the list out of the Finder's preferences and reports how many folders it names. A
// preferences file that cannot be read, or that lacks the key or holds something other than an
// array there, gives an empty report.
TraceReport TraceScanner::finderRecentFolders() const {
    constexpr TraceCategory category = TraceCategory::finderRecentFolders;
    if (environment.linuxPlaces) return {category, {}, ScanStatus::ok};
    std::string file = joinPath(environment.home, "Library/Preferences/com.apple.finder.plist");
    auto plist = platform::readPropertyList(file);
    if (!plist || !plist->dictionary()) return {category, {}, ScanStatus::ok};
    const platform::PropertyList* folders = plist->find("FXRecentFolders");
    if (!folders || !folders->array()) return {category, {}, ScanStatus::ok};
    // The item points at the complete preferences file, which holds more than this list, so its
    // size is given as 0 and it is marked reportOnly instead of trash. An empty array still gives
    // an item, with an entry count of 0.
    TraceItem item{TraceKind::of(TraceKind::Case::finderRecentFolders), file, 0,
                   static_cast<int>(folders->array()->size()), TraceRemoval::reportOnly};
    return {category, {item}, ScanStatus::ok};
}

TraceReport TraceScanner::shellHistory() const {
    TraceReport report{TraceCategory::shellHistory, {}, ScanStatus::ok};
    for (auto [name, kind] : {std::pair{".zsh_history", TraceKind::Case::zshHistory},
                              std::pair{".bash_history", TraceKind::Case::bashHistory}}) {
        std::string file = joinPath(environment.home, name);
        if (!FileUtilities::exists(file)) continue;
        // The two measurements are independent: a file that can be examined but not opened still
        // has a size, with the entry count absent. A history file that is a link is listed with
        // size 0, because stats does not follow links.
        report.items.push_back({TraceKind::of(kind), file, FileUtilities::stats(file).bytes,
                                FileUtilities::lineCount(file), TraceRemoval::trash});
    }
    return report;
}

} // namespace daziru::privacy
