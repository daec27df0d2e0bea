// The Applications screen's plain values: raw names, leftover groups and bundle icons.
#include "DaziruPlatform/EnumNames.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruUninstall/AppCatalog.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/Text.h"
#include "VuzavoVuzeraz/Applications/AppsModel.h"

#include <algorithm>
#include <filesystem>

namespace vuzavo {

using daziru::platform::enumFromName;
using daziru::platform::enumName;
using daziru::uninstall::FileSystemHelpers;
using daziru::uninstall::InstalledApp;
using daziru::uninstall::LeftoverKind;

namespace {

// The lookups below index the table by the group's raw value and do not compare `group`, so a row
// has to stand at the position equal to its group's raw value. A row moved or inserted elsewhere
// would give groups the wrong title and symbol.
struct GroupEntry {
    LeftoverGroup group;
    std::string_view titleKey;
    std::string_view symbol;
};
constexpr std::array<GroupEntry, 13> groupEntries = {{
    {LeftoverGroup::support, "leftover.support", "folder.fill"},
    {LeftoverGroup::caches, "leftover.caches", "square.stack.3d.up.fill"},
    {LeftoverGroup::preferences, "leftover.preferences", "slider.horizontal.3"},
    {LeftoverGroup::containers, "leftover.containers", "shippingbox.fill"},
    {LeftoverGroup::savedState, "leftover.savedState", "macwindow"},
    {LeftoverGroup::logs, "leftover.logs", "doc.text.fill"},
    {LeftoverGroup::webData, "leftover.webData", "globe"},
    {LeftoverGroup::scripts, "leftover.scripts", "applescript.fill"},
    {LeftoverGroup::launch, "leftover.launch", "bolt.fill"},
    {LeftoverGroup::plugins, "leftover.plugins", "puzzlepiece.extension.fill"},
    {LeftoverGroup::receipts, "leftover.receipts", "doc.badge.gearshape.fill"},
    {LeftoverGroup::temporary, "leftover.temporary", "clock.fill"},
    {LeftoverGroup::integration, "leftover.integration", "square.grid.2x2.fill"},
}};

// Raw values in declaration order.
constexpr std::array<std::string_view, 2> modeNames = {"apps", "orphans"};
constexpr std::array<std::string_view, 3> operationNames = {"uninstall", "reset", "orphans"};

// A name that stays inside the folder it is looked up in.
bool isPlainName(const std::string& name) {
    // The name is read from the bundle's own property list, so "../x" or "a/b" must not lead out
    // of the resources folder. An embedded null character would cut the path short once it is
    // passed on as a C string.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The overload with an error code makes a missing or unreadable path answer false instead of
// throwing. Symbolic links are followed, so a link to a regular file counts.
bool isRegularFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

std::string_view rawValue(AppsOperation operation) { return enumName(operationNames, operation); }
std::string_view rawValue(AppsMode mode) { return enumName(modeNames, mode); }
std::optional<AppsMode> appsModeFromRawValue(std::string_view name) { return enumFromName<AppsMode>(modeNames, name); }

std::optional<LeftoverGroup> leftoverGroupFromRaw(int raw) {
    // The range is checked before the cast, since -1 would turn into a huge index.
    if (raw < 0 || raw >= static_cast<int>(kAllLeftoverGroups.size())) return std::nullopt;
    return kAllLeftoverGroups[static_cast<std::size_t>(raw)];
}

LeftoverGroup leftoverGroup(LeftoverKind kind) {
    using K = LeftoverKind;
    // There is no default label, so a compiler that warns about unhandled enumerators can point at
    // a kind added later. Several kinds may share a group: cookies, HTTP storage and WebKit data
    // all land in `webData`.
    switch (kind) {
    case K::applicationSupport:
        return LeftoverGroup::support;
    case K::cache:
        return LeftoverGroup::caches;
    case K::preferences:
    case K::byHostPreferences:
        return LeftoverGroup::preferences;
    case K::container:
    case K::groupContainer:
        return LeftoverGroup::containers;
    case K::savedApplicationState:
        return LeftoverGroup::savedState;
    case K::logs:
        return LeftoverGroup::logs;
    case K::httpStorage:
    case K::webKitData:
    case K::cookies:
        return LeftoverGroup::webData;
    case K::applicationScripts:
        return LeftoverGroup::scripts;
    case K::launchAgent:
    case K::launchDaemon:
    case K::privilegedHelperTool:
        return LeftoverGroup::launch;
    case K::kernelExtension:
    case K::internetPlugIn:
    case K::service:
    case K::quickLookPlugIn:
    case K::spotlightImporter:
    case K::preferencePane:
        return LeftoverGroup::plugins;
    case K::receipt:
    case K::packageReceipt:
    case K::packagePayload:
        return LeftoverGroup::receipts;
    case K::temporaryFiles:
        return LeftoverGroup::temporary;
    case K::systemdUnit:
        return LeftoverGroup::launch;
    case K::desktopEntry:
    case K::icon:
    case K::mimeAssociation:
        return LeftoverGroup::integration;
    }
    // Reached for a value that no case names, which is then listed with the support files.
    return LeftoverGroup::support;
}

std::string_view leftoverGroupTitleKey(LeftoverGroup group) {
    // The index is not checked; `group` has to be one of the declared groups.
    return groupEntries[std::size_t(rawValue(group))].titleKey;
}
std::string_view leftoverGroupSymbol(LeftoverGroup group) { return groupEntries[std::size_t(rawValue(group))].symbol; }

// Tries the two keys in order and, for each, the two resource folders; the first regular file
// wins. With "AppIcon" under the first key it looks for Contents/Resources/AppIcon.icns, then
// Resources/AppIcon.icns, and goes on to the second key when neither exists. No readable bundle
// information means no icon.
std::optional<std::string> bundleIconFile(const std::string& bundle) {
    auto info = FileSystemHelpers::bundleInfo(bundle);
    if (!info) return std::nullopt;
    for (std::string_view key : {"CFBundleIconFile", "CFBundleIconName"}) {
        const auto* value = info->find(key);
        const std::string* name = value ? value->string() : nullptr;
        // A missing key, a value that is not a string and a name that is not plain all pass on to
        // the next key.
        if (!name || !isPlainName(*name)) continue;
        // "App" becomes "App.icns", while "App.png" already has an extension and is looked up
        // unchanged.
        std::string file = daziru::platform::pathExtension(*name).empty() ? *name + ".icns" : *name;
        // A regular bundle keeps its resources in Contents, a flat one beside its Info.plist.
        for (std::string_view resources : {"Contents/Resources", "Resources"}) {
            auto path =
                FileSystemHelpers::appending(FileSystemHelpers::appending(bundle, std::string(resources)), file);
            if (isRegularFile(path)) return path;
        }
    }
    return std::nullopt;
}

} // namespace vuzavo
