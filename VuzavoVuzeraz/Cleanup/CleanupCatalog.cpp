#include "VuzavoVuzeraz/Cleanup/CleanupCatalog.h"

#include "DaziruPlatform/EnumNames.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <sys/stat.h>

#include <utility>

namespace vuzavo {

namespace {

// In the enumeration's declaration order.
constexpr std::array<std::string_view, 5> sectionNames{"system", "developer", "ai", "mailTrash", "downloads"};

bool existsFollowingLinks(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

struct Row {
    const char* id;
    const char* symbol;
    CleanupSection section;
    ItemRule rule;
    bool preselected;
    RemovalMethod removal;
    bool fullDiskAccess;
    bool developerTool;
    const char* derivedFrom;
    std::vector<std::string> roots;
};

std::vector<ScanCategory> buildCatalogue() {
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
        if (row.derivedFrom) category.derivedFrom = row.derivedFrom;
        categories.push_back(std::move(category));
    }
    // The caches category leaves out the package-manager caches that have categories of their own,
    // and the browsers' caches.
    categories.front().excluded = {
        "CocoaPods",      "pip", "Homebrew", "com.apple.Safari",        "Google", "BraveSoftware",
        "Microsoft Edge", "Arc", "Vivaldi",  "com.operasoftware.Opera", "Firefox"};
    return categories;
}

} // namespace

const std::array<CleanupSection, 5>& allCleanupSections() {
    static const std::array<CleanupSection, 5> sections = {CleanupSection::system, CleanupSection::developer,
                                                           CleanupSection::ai, CleanupSection::mailTrash,
                                                           CleanupSection::downloads};
    return sections;
}

std::string_view rawValue(CleanupSection section) { return daziru::platform::enumName(sectionNames, section); }

std::optional<CleanupSection> cleanupSectionFromRaw(std::string_view raw) {
    return daziru::platform::enumFromName<CleanupSection>(sectionNames, raw);
}

std::vector<std::string> ScanCategory::urls() const {
    std::vector<std::string> result;
    result.reserve(roots.size());
    for (const auto& root : roots) result.push_back(Sandbox::homePath(root));
    return result;
}

std::string ScanCategory::displayPath() const {
    for (const auto& root : roots) {
        if (existsFollowingLinks(Sandbox::homePath(root))) return "~/" + root;
    }
    return "~/" + roots.front();
}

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

const std::vector<ScanCategory>& ScanCategory::all() {
    static const std::vector<ScanCategory> catalogue = buildCatalogue();
    return catalogue;
}

const ScanCategory* ScanCategory::find(std::string_view id) {
    for (const auto& category : all()) {
        if (category.id == id) return &category;
    }
    return nullptr;
}

} // namespace vuzavo
