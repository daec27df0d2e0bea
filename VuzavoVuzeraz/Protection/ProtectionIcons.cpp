/*
 * Finds a browser's icon by going from its bundle identifiers to desktop entry ids, and from the
 * first usable entry to its Icon value. The outcome is cached per browser, so an entry installed
 * later is not noticed by the same object.
 */
#include "VuzavoVuzeraz/Protection/ProtectionIcons.h"

#include "DaziruPlatform/DesktopEntry.h"
#include "DaziruPlatform/XdgFolders.h"

#include <map>
#include <string_view>

namespace vuzavo {

using daziru::privacy::Browser;

ProtectionIcons::ProtectionIcons(std::optional<std::vector<std::string>> dataDirs) : dataDirs_(std::move(dataDirs)) {}

std::vector<std::string> ProtectionIcons::desktopIDs(Browser browser) {
    // Bundle identifier -> the desktop entries Linux packages install for that application.
    static const std::map<std::string_view, std::vector<std::string>> table = {
        {"org.mozilla.firefox", {"firefox", "firefox-esr"}},
        {"com.google.Chrome", {"google-chrome"}},
        {"com.google.Chrome.beta", {"google-chrome-beta"}},
        {"org.chromium.Chromium", {"chromium", "chromium-browser"}},
        {"com.brave.Browser", {"brave-browser"}},
        {"com.microsoft.edgemac", {"microsoft-edge"}},
        {"com.vivaldi.Vivaldi", {"vivaldi-stable"}},
        {"com.operasoftware.Opera", {"opera"}},
    };
    std::vector<std::string> ids;
    // Ids follow the order of the bundle identifiers, and an identifier missing from the table
    // adds none.
    for (std::string_view identifier : daziru::privacy::bundleIdentifiers(browser)) {
        auto found = table.find(identifier);
        if (found != table.end()) ids.insert(ids.end(), found->second.begin(), found->second.end());
    }
    return ids;
}

std::optional<std::string> ProtectionIcons::icon(Browser browser) {
    auto cached = cache_.find(browser);
    // A cached nullopt is an answer too, so a browser without an icon is not searched for again.
    if (cached != cache_.end()) return cached->second;
    ++lookups_;
    // The user's data folder comes first, so its entries win over the system's. A given but empty
    // list searches nowhere, unlike nullopt.
    std::vector<std::string> dirs = dataDirs_ ? *dataDirs_ : [] {
        std::vector<std::string> all{daziru::platform::xdgDataHome()};
        for (const std::string& dir : daziru::platform::xdgDataDirs()) all.push_back(dir);
        return all;
    }();
    std::optional<std::string> icon;
    for (const std::string& id : desktopIDs(browser)) {
        for (const std::string& dir : dirs) {
            auto entry = daziru::platform::readDesktopEntry(dir + "/applications/" + id + ".desktop");
            if (!entry) continue;
            // An entry without an Icon ends the search for its id only: if "firefox" names none,
            // "firefox-esr" is tried next.
            if (auto value = entry->value("Icon"); value && !value->empty()) icon = *value;
            break; // the first entry of an id found wins, as the menu shows it
        }
        if (icon) break;
    }
    cache_.emplace(browser, icon);
    return icon;
}

} // namespace vuzavo
