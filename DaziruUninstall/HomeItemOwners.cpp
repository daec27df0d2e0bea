/*
 * Answers which listed applications name a given file, from indexes built once out of the
 * application list. The constructor maps standardized paths and theme icon names to positions in
 * that list, and of() merges both answers for one path. A second pair of maps holds the icons
 * named by menu entries that belong to none of the listed applications; addMenuEntries fills it,
 * so menuEntryNaming finds nothing before that call. keepOwnItems uses both to strip from each
 * application what something else names too.
 */
#include "DaziruUninstall/HomeItemOwners.h"

#include "DaziruPlatform/Paths.h"
#include "DaziruUninstall/DesktopEntryFolder.h"
#include "DaziruUninstall/FileSystemHelpers.h"

#include <algorithm>
#include <set>
#include <utility>

namespace daziru::uninstall {

namespace {

using Fs = FileSystemHelpers;

// Positions arrive in ascending order, so a look at the last one is enough to keep an application
// that names an item twice from being entered twice.
void add(std::vector<std::size_t>& owners, std::size_t index) {
    if (owners.empty() || owners.back() != index) owners.push_back(index);
}

// "firefox" of ".../48x48/apps/firefox.png".
std::string iconName(const std::string& path) {
    const std::string name = Fs::lastPathComponent(path);
    // Only the last extension goes: "org.example.Tool.png" gives "org.example.Tool". A name whose
    // only dot comes first is kept whole.
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

} // namespace

HomeItemOwners::HomeItemOwners(const std::vector<InstalledApp>& apps) {
    for (std::size_t i = 0; i < apps.size(); ++i) {
        for (const auto& item : apps[i].homeEntries) add(byPath_[Fs::standardized(item)], i);
        for (const auto& icon : apps[i].iconNames) {
            if (icon.front() == '/') {
                add(byPath_[Fs::standardized(icon)], i);
            } else {
                add(byIconName_[icon], i);
            }
        }
    }
}

std::vector<std::size_t> HomeItemOwners::of(const std::string& path) const {
    std::vector<std::size_t> owners;
    if (auto found = byPath_.find(Fs::standardized(path)); found != byPath_.end()) owners = found->second;
    // A menu entry is no icon. Without this test "editor.desktop" would shorten to "editor" and
    // count for an application whose icon has that name.
    if (!path.ends_with(".desktop")) {
        if (auto found = byIconName_.find(iconName(path)); found != byIconName_.end()) {
            owners.insert(owners.end(), found->second.begin(), found->second.end());
        }
    }
    // An application can name the file both by path and by icon name. unique drops only
    // neighbours, so the sort must come first.
    std::sort(owners.begin(), owners.end());
    owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
    return owners;
}

std::vector<std::string> HomeItemOwners::menuFolders(const LinuxPlaces& places) {
    std::vector<std::string> folders{places.homeDesktopEntries(), places.snapDesktopEntries};
    folders.insert(folders.end(), places.systemDesktopEntries.begin(), places.systemDesktopEntries.end());
    return folders;
}

std::vector<ApplicationEntry> HomeItemOwners::readMenu(const LinuxPlaces& places) {
    std::vector<ApplicationEntry> menu;
    for (const auto& folder : menuFolders(places)) {
        auto entries = readApplicationEntries(folder);
        menu.insert(menu.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    }
    return menu;
}

void HomeItemOwners::addMenuEntries(const std::vector<ApplicationEntry>& menu, const std::vector<InstalledApp>& listed,
                                    const InstalledApp* also) {
    // Filled from the whole list before the menu is gone through, as an entry may belong to an
    // application near the list's end.
    std::set<std::string> own;
    const auto addOwn = [&](const InstalledApp& app) {
        own.insert(Fs::standardized(app.url));
        for (const auto& item : app.homeEntries) own.insert(Fs::standardized(item));
    };
    for (const auto& app : listed) addOwn(app);
    if (also) addOwn(*also);
    for (const auto& entry : menu) {
        const auto icon = entry.entry.value("Icon");
        if (!icon || icon->empty() || own.contains(Fs::standardized(entry.path))) continue;
        if (icon->front() == '/') {
            // emplace keeps the first entry that names an icon, so with readMenu's order a home
            // entry is reported rather than a system one.
            menuByPath_.emplace(Fs::standardized(*icon), entry.path);
        } else {
            menuByIconName_.emplace(*icon, entry.path);
        }
    }
}

std::optional<std::string> HomeItemOwners::menuEntryNaming(const std::string& path) const {
    if (auto found = menuByPath_.find(Fs::standardized(path)); found != menuByPath_.end()) return found->second;
    if (path.ends_with(".desktop")) return std::nullopt;
    if (auto found = menuByIconName_.find(iconName(path)); found != menuByIconName_.end()) return found->second;
    return std::nullopt;
}

void HomeItemOwners::keepOwnItems(std::vector<InstalledApp>& apps, const LinuxPlaces* places) {
    // The index is built before anything is removed and does not change with the lists. A file
    // named by applications 0 and 2 therefore gives {0, 2} both times and is taken from both; an
    // index that followed the removals would leave it with the second.
    HomeItemOwners owners(apps);
    if (places) owners.addMenuEntries(*places, apps);
    for (std::size_t i = 0; i < apps.size(); ++i) {
        auto& items = apps[i].homeEntries;
        const std::string folder = Fs::standardized(apps[i].url);
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [&](const std::string& item) {
                                       return platform::isSameOrInside(Fs::standardized(item), folder) ||
                                              owners.of(item) != std::vector<std::size_t>{i} ||
                                              owners.menuEntryNaming(item).has_value();
                                   }),
                    items.end());
    }
}

} // namespace daziru::uninstall
