/*
 * Builds the tables of folders a search examines and reads what is needed from launchd property
 * lists. One table joins fixed rows to the roots of a macOS-style Library. The other starts from
 * the folders of a Linux home and lists the icon tree on disk to find the rest. Every entry pairs
 * a folder with the kind, domain and naming style its direct children get, so a folder nested in
 * another needs an entry of its own. An empty base path drops the entries built on it, while a
 * folder that is merely absent from disk stays in the table.
 */
#include "DaziruUninstall/LibraryLocation.h"

#include "DaziruPlatform/PropertyList.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/IconThemes.h"
#include "DaziruUninstall/ValueTables.h"

#include <functional>
#include <unordered_set>

namespace daziru::uninstall {

namespace {

using Kind = LeftoverKind;
using Domain = LibraryDomain;
using Style = LibraryLocation::Style;

// Which root a row's path is joined to. It picks the folder only; the domain its items are
// labelled with is a separate column, and a new row must set both so that they agree.
enum class Tree { user, local };

// One line of the fixed table. The path is relative to the chosen root, so the same rows serve a
// real Library and a fixture tree.
struct Row {
    Tree tree;
    const char* path;
    Kind kind;
    Domain domain;
    Style style;
};

// "Preferences" and "Preferences/ByHost" both have rows because only direct children of a folder
// are examined: the first row alone would never reach the files inside ByHost. LaunchAgents carry
// the gui domain under either root, since agents run in a user's session, and only LaunchDaemons
// carry the system one.
const std::vector<Row>& libraryRows() {
    // Built on the first call and constant afterwards, so the returned reference stays valid and
    // can be read from several threads.
    static const std::vector<Row> rows = {
        {Tree::user, "Application Support", Kind::applicationSupport, Domain::user, Style::identifierOrName()},
        {Tree::local, "Application Support", Kind::applicationSupport, Domain::local, Style::identifierOrName()},
        {Tree::user, "Caches", Kind::cache, Domain::user, Style::identifierOrName()},
        {Tree::local, "Caches", Kind::cache, Domain::local, Style::identifierOrName()},
        {Tree::user, "Logs", Kind::logs, Domain::user, Style::identifierOrName()},
        {Tree::local, "Logs", Kind::logs, Domain::local, Style::identifierOrName()},
        {Tree::user, "Preferences", Kind::preferences, Domain::user, Style::identifierNamed()},
        {Tree::local, "Preferences", Kind::preferences, Domain::local, Style::identifierNamed()},
        {Tree::user, "Preferences/ByHost", Kind::byHostPreferences, Domain::user, Style::identifierNamed()},
        {Tree::user, "Containers", Kind::container, Domain::user, Style::identifierNamed()},
        {Tree::user, "Group Containers", Kind::groupContainer, Domain::user, Style::groupNamed()},
        {Tree::user, "Saved Application State", Kind::savedApplicationState, Domain::user, Style::identifierNamed()},
        {Tree::user, "HTTPStorages", Kind::httpStorage, Domain::user, Style::identifierNamed()},
        {Tree::user, "WebKit", Kind::webKitData, Domain::user, Style::identifierNamed()},
        {Tree::user, "Cookies", Kind::cookies, Domain::user, Style::identifierNamed()},
        {Tree::user, "Application Scripts", Kind::applicationScripts, Domain::user, Style::groupNamed()},
        {Tree::user, "LaunchAgents", Kind::launchAgent, Domain::user,
         Style::launchd(LibraryLocation::LaunchDomainKind::gui)},
        {Tree::local, "LaunchAgents", Kind::launchAgent, Domain::local,
         Style::launchd(LibraryLocation::LaunchDomainKind::gui)},
        {Tree::local, "LaunchDaemons", Kind::launchDaemon, Domain::local,
         Style::launchd(LibraryLocation::LaunchDomainKind::system)},
        {Tree::local, "PrivilegedHelperTools", Kind::privilegedHelperTool, Domain::local, Style::identifierNamed()},
        {Tree::local, "Extensions", Kind::kernelExtension, Domain::local, Style::bundles()},
        {Tree::user, "Internet Plug-Ins", Kind::internetPlugIn, Domain::user, Style::bundles()},
        {Tree::local, "Internet Plug-Ins", Kind::internetPlugIn, Domain::local, Style::bundles()},
        {Tree::user, "Services", Kind::service, Domain::user, Style::bundles()},
        {Tree::user, "QuickLook", Kind::quickLookPlugIn, Domain::user, Style::bundles()},
        {Tree::local, "QuickLook", Kind::quickLookPlugIn, Domain::local, Style::bundles()},
        {Tree::user, "Spotlight", Kind::spotlightImporter, Domain::user, Style::bundles()},
        {Tree::local, "Spotlight", Kind::spotlightImporter, Domain::local, Style::bundles()},
        {Tree::user, "PreferencePanes", Kind::preferencePane, Domain::user, Style::bundles()},
        {Tree::local, "PreferencePanes", Kind::preferencePane, Domain::local, Style::bundles()},
        {Tree::local, "Receipts", Kind::receipt, Domain::local, Style::identifierOrName()},
    };
    return rows;
}

// Only a list whose every element is a string counts as a list of strings.
std::optional<std::vector<std::string>> stringList(const platform::PropertyList* value) {
    // An absent key and a value that is not an array end the same way, so callers may pass the
    // result of a lookup unchecked.
    if (value == nullptr || value->array() == nullptr) return std::nullopt;
    std::vector<std::string> strings;
    for (const auto& element : *value->array()) {
        const auto* text = element.string();
        if (text == nullptr) return std::nullopt;
        strings.push_back(*text);
    }
    // An empty array comes back as an empty list, not as nothing. A caller that takes the first
    // element must therefore test for both.
    return strings;
}

} // namespace

// Keeps the order of the fixed rows and puts the temporary folders last. With no local Library and
// two per-user folders, the 18 user rows and 2 temporary ones make 20 entries.
std::vector<LibraryLocation> LibraryLocation::all(const SearchRoots& roots) {
    std::vector<LibraryLocation> table;
    table.reserve(libraryRows().size() + roots.darwinUserDirectories.size());
    for (const auto& row : libraryRows()) {
        const std::string& base = row.tree == Tree::user ? roots.userLibrary : roots.localLibrary;
        // An empty root means there is no such Library. Without this check the row's bare relative
        // path would be joined to nothing and name an unrelated folder.
        if (base.empty()) continue;
        table.push_back({FileSystemHelpers::appending(base, row.path), row.kind, row.domain, row.style});
    }
    for (const auto& folder : roots.darwinUserDirectories) {
        table.push_back({folder, Kind::temporaryFiles, Domain::user, Style::identifierNamed()});
    }
    return table;
}

// Unlike the Library table, this one depends on the disk: the icon folders are those present at
// the time of the call, so a context folder created later appears only in a table built
// afterwards.
std::vector<LibraryLocation> LibraryLocation::xdg(const LinuxPlaces& places) {
    std::vector<LibraryLocation> table;
    // Drops places that do not exist for this home, which is why the calls below need no checks of
    // their own. The home is filled in for desktop entries alone; it takes part in comparing
    // locations, so it stays empty elsewhere.
    const auto add = [&](const std::string& url, Kind kind, Style style) {
        if (!url.empty()) table.push_back({url, kind, Domain::user, style, style.kind == Style::Kind::desktopEntries ? places.home : ""});
    };
    add(places.configHome, Kind::preferences, Style::settingsNamed());
    add(places.cacheHome, Kind::cache, Style::identifierOrName());
    add(places.dataHome, Kind::applicationSupport, Style::identifierOrName());
    add(places.stateHome, Kind::savedApplicationState, Style::identifierOrName());
    add(places.flatpakData, Kind::container, Style::identifierNamed());
    add(places.snapData, Kind::container, Style::identifierNamed());
    // This folder lies inside the configuration folder listed above, as the systemd units do, and
    // the desktop entries lie inside the data folder. The parent's listing shows only "autostart"
    // or "systemd" as a single item; the files within are reached through these entries.
    add(places.autostartEntries(), Kind::launchAgent, Style::desktopEntries());
    add(places.systemdUserUnits(), Kind::systemdUnit, Style::identifierOrName());
    add(places.homeDesktopEntries(), Kind::desktopEntry, Style::desktopEntries());
    // Icons lie in <theme>/<size>/<context>/ folders; an installed icon theme's are its own.
    if (!places.dataHome.empty()) {
        // Three levels are walked because only direct children of a location are examined. For
        // icons/hicolor/48x48/apps/editor.png, the location added is icons/hicolor/48x48/apps and
        // editor.png is the item judged in it.
        for (const auto& theme : FileSystemHelpers::children(places.homeIcons())) {
            if (IconThemes::holdsThemesOwnIcons(theme)) continue;
            for (const auto& size : FileSystemHelpers::children(theme)) {
                for (const auto& context : FileSystemHelpers::children(size)) {
                    add(context, Kind::icon, Style::identifierOrName());
                }
            }
        }
        // The path is joined by hand, so the check on the data folder around it matters: an empty
        // one would give "/pixmaps", which is not empty and would pass the filter in the helper.
        add(places.dataHome + "/pixmaps", Kind::icon, Style::identifierOrName());
    }
    return table;
}

// Expects a bare item name, not a path, and compares it whole and case-sensitively: "icons"
// matches, "Icons" and "icons-old" do not. The set includes the folders that have locations of
// their own inside the configuration and data folders, such as "autostart", "systemd",
// "applications" and "icons".
bool LibraryLocation::isSharedXdgName(std::string_view name) {
    static const std::unordered_set<std::string_view> kShared = {"applications",
                                                                 "icons",
                                                                 "pixmaps",
                                                                 "flatpak",
                                                                 "Trash",
                                                                 "mime",
                                                                 "autostart",
                                                                 "systemd",
                                                                 "mimeapps.list",
                                                                 "fonts",
                                                                 "themes",
                                                                 "user-dirs.dirs",
                                                                 "user-dirs.locale",
                                                                 "recently-used.xbel",
                                                                 "keyrings",
                                                                 "dconf",
                                                                 "gtk-3.0",
                                                                 "gtk-4.0",
                                                                 "pulse",
                                                                 "menus",
                                                                 "desktop-directories",
                                                                 "sounds",
                                                                 "thumbnails",
                                                                 "fontconfig",
                                                                 "xdg-desktop-portal",
                                                                 "gvfs-metadata",
                                                                 "VuzavoVuzeraz"};
    return kShared.contains(name);
}

// Succeeds for any dictionary, even one without a single known key. A result therefore does not
// promise a label or a program, and callers must test each.
std::optional<LaunchdPlist> LaunchdPlist::read(const std::string& path) {
    const auto list = platform::readPropertyList(path);
    if (!list || list->dictionary() == nullptr) return std::nullopt;
    LaunchdPlist plist;
    plist.label = list->stringAt("Label");
    plist.program = list->stringAt("Program");
    // The argument list is consulted only when no program was read. ["/opt/tool/helper",
    // "--daemon"] gives "/opt/tool/helper"; an empty list, or one with a non-string element,
    // leaves the program unset.
    if (!plist.program) {
        if (auto arguments = stringList(list->find("ProgramArguments")); arguments && !arguments->empty()) {
            plist.program = arguments->front();
        }
    }
    // The key may hold one string or a list, so the single form is tried first and stored as a
    // list of one. A value of neither shape leaves the list empty without failing the whole read.
    if (auto single = list->stringAt("AssociatedBundleIdentifiers")) {
        plist.associatedBundleIdentifiers = {*single};
    } else if (auto many = stringList(list->find("AssociatedBundleIdentifiers"))) {
        plist.associatedBundleIdentifiers = std::move(*many);
    }
    return plist;
}

} // namespace daziru::uninstall
