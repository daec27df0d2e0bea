#include "DaziruUninstall/LeftoverFinder.h"

#include "DaziruPlatform/DesktopEntry.h"
#include "DaziruPlatform/OutsideFile.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruUninstall/DesktopEntryFolder.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/HomeItemOwners.h"
#include "DaziruUninstall/HomeStarters.h"
#include "DaziruUninstall/MimeAppsList.h"
#include "DaziruUninstall/NameMatching.h"
#include "DaziruUninstall/Text.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <unordered_map>

namespace daziru::uninstall {

namespace {

using StyleKind = LibraryLocation::Style::Kind;

bool isFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

bool isFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error));
}

Leftover makeItem(const std::string& url, const LibraryLocation& location, const Match& match) {
    Leftover item;
    item.url = url;
    item.kind = location.kind;
    item.domain = location.domain;
    item.confidence = match.confidence;
    item.reason = match.reason;
    item.requiresAdmin = FileSystemHelpers::requiresAdmin(url);
    item.identity = platform::identityOf(url);
    return item;
}

std::optional<Match> groupMatch(const std::string& fileName, const MatchContext& context) {
    if (auto match = context.identifierMatch(fileName)) return match;
    const auto group = NameMatching::splitGroupName(fileName);
    if (auto match = context.identifierMatch(group.rest)) return match;
    if (group.team && context.app.teamIdentifier == group.team && !context.otherTeams.contains(*group.team)) {
        return Match{MatchConfidence::strong, MatchReason::teamIdentifier};
    }
    return std::nullopt;
}

// A child judged by its name (`fileName`, or the name it stands for).
void scanNamedChild(const std::string& child, const std::string& fileName, const LibraryLocation& location,
                    const MatchContext& context, std::vector<Leftover>& items) {
    if (auto match = context.identifierMatch(fileName)) {
        items.push_back(makeItem(child, location, *match));
        return;
    }
    const auto byName = context.nameMatch(NameMatching::stem(fileName, true));
    if (byName && byName->confidence == MatchConfidence::strong) {
        items.push_back(makeItem(child, location, *byName));
        return;
    }
    if (context.isVendorFolderName(fileName) && isFolder(child)) {
        for (const auto& [url, match] : context.vendorFolderMatches(child)) {
            items.push_back(makeItem(url, location, match));
        }
        return;
    }
    if (byName) items.push_back(makeItem(child, location, *byName));
}

void scanLaunchdChild(const std::string& child, const LibraryLocation& location, const MatchContext& context,
                      const SystemProbe& probe, std::vector<Leftover>& items) {
    if (text::lowercased(platform::pathExtension(child)) != "plist") return;
    const std::string fileName = FileSystemHelpers::lastPathComponent(child);
    const auto plist = LaunchdPlist::read(child);
    const auto match = context.launchdMatch(fileName, plist);
    if (!match) return;
    LaunchJob job;
    job.label = plist && plist->label ? *plist->label : NameMatching::stem(fileName, true);
    job.domain = location.style.launchDomain == LibraryLocation::LaunchDomainKind::system
                     ? LaunchDomain::system()
                     : LaunchDomain::gui(probe.currentUserID());
    job.isLoaded = probe.isLaunchJobLoaded(job.label, job.domain);
    Leftover item = makeItem(child, location, *match);
    item.launchJob = std::move(job);
    items.push_back(std::move(item));
}

bool liesDirectlyIn(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() + 1 && path.starts_with(folder) && path[folder.size()] == '/' &&
           path.find('/', folder.size() + 1) == std::string::npos;
}

// A desktop entry (menu or autostart) judged by its id, the sandbox it starts, or the program
// it runs. An entry the menu was read with is not read again.
void scanDesktopEntry(const std::string& child, const LibraryLocation& location, const MatchContext& context,
                      const LeftoverFinder::Menu* menu, std::vector<Leftover>& items) {
    const std::string fileName = FileSystemHelpers::lastPathComponent(child);
    if (!fileName.ends_with(".desktop")) return;
    if (auto match = context.identifierMatch(fileName.substr(0, fileName.size() - 8))) {
        items.push_back(makeItem(child, location, *match));
        return;
    }
    std::optional<platform::DesktopEntry> parsed;
    const platform::DesktopEntry* entry = nullptr;
    std::optional<std::string> program;
    // The entries of this folder the menu was read with.
    if (const auto found = menu ? menu->byPath.find(child) : decltype(menu->byPath.end()){};
        menu && found != menu->byPath.end() && liesDirectlyIn(found->first, location.url)) {
        entry = &menu->entries()[found->second].entry;
        program = menu->programs[found->second];
    } else {
        auto text = platform::readOutsideFile(child, 1 << 20);
        parsed = text ? platform::parseDesktopEntry(*text) : std::nullopt;
        if (!parsed) return;
        entry = &*parsed;
        program = ApplicationEntry{child, fileName, *parsed}.program(location.home);
    }
    const auto& app = context.app;
    const auto identifier = app.bundleIdentifier.value_or("");
    const auto sandbox = app.source == AppSource::flatpak ? entry->value("X-Flatpak")
                         : app.source == AppSource::snap  ? entry->value("X-SnapInstanceName")
                                                          : std::nullopt;
    if (!identifier.empty() && sandbox == identifier) {
        items.push_back(makeItem(child, location, {MatchConfidence::exact, MatchReason::bundleIdentifier}));
        return;
    }
    const bool own = program && (*program == app.url ||
                                 std::find(app.programs.begin(), app.programs.end(), *program) != app.programs.end());
    if (own) items.push_back(makeItem(child, location, {MatchConfidence::exact, MatchReason::launchJobProgram}));
}

// The application's lines in mimeapps.list, as one item standing for the file.
std::optional<Leftover> mimeLeftover(const LinuxPlaces& places, const InstalledApp& app) {
    const std::string path = places.mimeAppsList();
    if (path.empty()) return std::nullopt;
    auto text = platform::readOutsideFile(path, 1 << 22);
    if (!text) return std::nullopt;
    const auto lines = MimeAppsList::ownLines(*text, MimeAppsList::desktopIds(app));
    if (lines.empty()) return std::nullopt;
    Leftover item;
    item.url = path;
    item.kind = LeftoverKind::mimeAssociation;
    item.domain = LibraryDomain::user;
    item.confidence = MatchConfidence::exact;
    item.reason = MatchReason::bundleIdentifier;
    item.identity = platform::identityOf(path);
    for (const auto& line : lines) item.sizeOnDisk += static_cast<std::int64_t>(line.size() + 1);
    return item;
}

bool runs(const InstalledApp& app, const std::string& program) {
    return program == app.url || std::find(app.programs.begin(), app.programs.end(), program) != app.programs.end();
}

// What another copy of the program still uses is said to be its, and not preselected: its
// settings, data and caches, and the entries that start it. Entries that start this copy stay
// this copy's.
// Other installed copies are those of the same name, id or program (another AppImage of one program
// in Downloads and in ~/Applications, a package and a home install).
void markCopies(std::vector<Leftover>& items, const InstalledApp& app, const MatchContext& context,
                const std::string& home) {
    const auto copies = context.copies();
    if (copies.empty()) return;
    for (auto& item : items) {
        if (item.kind == LeftoverKind::desktopEntry || item.kind == LeftoverKind::launchAgent) {
            auto text = platform::readOutsideFile(item.url, 1 << 20);
            const auto entry = text ? platform::parseDesktopEntry(*text) : std::nullopt;
            const auto program = entry ? ApplicationEntry{item.url, {}, *entry}.program(home) : std::nullopt;
            if (program && runs(app, *program)) continue;
            const auto owner = std::find_if(copies.begin(), copies.end(),
                                            [&](const InstalledApp* copy) { return program && runs(*copy, *program); });
            item.usedBy = (owner == copies.end() ? copies.front() : *owner)->url;
            continue;
        }
        if (item.kind == LeftoverKind::container) {
            // A sandbox's data is only that sandbox's: shared only by the same id in the other
            // installation.
            const auto twin = std::find_if(copies.begin(), copies.end(), [&](const InstalledApp* copy) {
                return copy->source == app.source && copy->bundleIdentifier == app.bundleIdentifier;
            });
            if (twin != copies.end()) item.usedBy = (*twin)->url;
            continue;
        }
        item.usedBy = copies.front()->url;
    }
}

// A menu entry or icon another installed application names is that application's: listed as
// its, never chosen beforehand.
// `owners` holds the applications of `listed` (which may hold the application itself, never
// counted as another).
void markNamedByOthers(std::vector<Leftover>& items, const InstalledApp& app, const std::vector<std::string>& listed,
                       const HomeItemOwners& owners) {
    const std::string own = FileSystemHelpers::standardized(app.url);
    for (auto& item : items) {
        if (item.usedBy || (item.kind != LeftoverKind::icon && item.kind != LeftoverKind::desktopEntry)) continue;
        auto named = owners.of(item.url);
        std::erase_if(named, [&](std::size_t index) { return FileSystemHelpers::standardized(listed[index]) == own; });
        if (!named.empty()) {
            item.usedBy = listed[named.front()];
        } else if (item.kind == LeftoverKind::icon) {
            item.usedBy = owners.menuEntryNaming(item.url);
        }
    }
}

std::vector<std::string> urlsOf(const std::vector<InstalledApp>& apps) {
    std::vector<std::string> urls;
    urls.reserve(apps.size());
    for (const auto& app : apps) urls.push_back(app.url);
    return urls;
}

// The listing of a folder with each item filed under every key by which a rule of the folder's
// style could take it (LeftoverFinder::scan and the rules it calls): an identifier the name or its
// stem equals or lies beneath, the name's or stem's normalized form (an application's name, its
// vendor), and for a menu entry read with the menu the program it runs and the sandbox it starts.
LeftoverFinder::Listing listingOf(const LibraryLocation& location, std::vector<std::string> children,
                                  const LeftoverFinder::Menu& menu) {
    LeftoverFinder::Listing listing;
    listing.children = std::move(children);
    const auto kind = location.style.kind;
    listing.indexed = kind == StyleKind::identifierNamed || kind == StyleKind::identifierOrName ||
                      kind == StyleKind::settingsNamed || kind == StyleKind::desktopEntries;
    if (!listing.indexed) return listing;
    for (std::size_t i = 0; i < listing.children.size(); ++i) {
        const auto file = [&](const std::string& key) {
            auto& filed = listing.byKey[key];
            if (filed.empty() || filed.back() != i) filed.push_back(i);
        };
        const auto identifiers = [&](std::string_view name) {
            for (const std::string& lower : {text::lowercased(name), text::lowercased(NameMatching::stem(name, true))}) {
                file(lower);
                for (auto dot = lower.find('.'); dot != std::string::npos; dot = lower.find('.', dot + 1)) {
                    file(lower.substr(0, dot));
                }
            }
        };
        const auto names = [&](std::string_view name) {
            identifiers(name);
            file(NameMatching::normalized(NameMatching::stem(name, true)));
            file(NameMatching::normalized(name));
        };
        const std::string& child = listing.children[i];
        const std::string fileName = FileSystemHelpers::lastPathComponent(child);
        switch (kind) {
        case StyleKind::identifierNamed:
            identifiers(fileName);
            break;
        case StyleKind::settingsNamed:
            if (fileName.size() > 2 && fileName.ends_with("rc")) names(std::string_view(fileName).substr(0, fileName.size() - 2));
            names(fileName);
            break;
        case StyleKind::desktopEntries: {
            if (!fileName.ends_with(".desktop")) break;
            identifiers(std::string_view(fileName).substr(0, fileName.size() - 8));
            const auto found = menu.byPath.find(child);
            if (found == menu.byPath.end() || !liesDirectlyIn(child, location.url)) {
                listing.always.push_back(i); // read by each search
                break;
            }
            if (const auto& program = menu.programs[found->second]) file(*program);
            const auto& entry = menu.entries()[found->second].entry;
            for (const char* sandbox : {"X-Flatpak", "X-SnapInstanceName"}) {
                if (auto value = entry.value(sandbox)) file(*value);
            }
            break;
        }
        default:
            names(fileName);
            break;
        }
    }
    return listing;
}

} // namespace

std::vector<std::size_t> LeftoverFinder::Listing::judgedBy(const std::vector<std::string>& keys) const {
    std::vector<std::size_t> judged = always;
    for (const auto& key : keys) {
        if (const auto found = byKey.find(key); found != byKey.end()) {
            judged.insert(judged.end(), found->second.begin(), found->second.end());
        }
    }
    std::sort(judged.begin(), judged.end());
    judged.erase(std::unique(judged.begin(), judged.end()), judged.end());
    return judged;
}

LeftoverFinder::Menu LeftoverFinder::Menu::read(const LinuxPlaces& places,
                                                std::shared_ptr<const std::vector<InstalledApp>> list,
                                                const Menu* earlier) {
    const auto& catalogue = *list;
    const bool sameCatalogue = earlier && earlier->matching && earlier->matching->list == list;
    const auto folders = HomeItemOwners::menuFolders(places);
    Menu menu;
    menu.files = earlier && earlier->files && earlier->files->folders() == folders ? EntryFoldersReading::again(earlier->files)
                                                                                    : EntryFoldersReading::read(folders);
    menu.catalogue = sameCatalogue ? earlier->catalogue : urlsOf(catalogue);
    menu.matching = sameCatalogue ? earlier->matching : MatchContext::Catalogue::of(list);
    menu.locations = LibraryLocation::xdg(places);
    const auto& entries = menu.entries();
    // Only the entries of the folders searched are judged by the program they run.
    std::vector<std::string> searched;
    for (const auto& location : menu.locations) {
        if (location.style.kind == StyleKind::desktopEntries) searched.push_back(location.url);
    }
    menu.programs.resize(entries.size());
    menu.programWritten.resize(entries.size());
    const bool sameFiles = earlier && earlier->files == menu.files;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        menu.byPath.emplace(entries[i].path, i);
        if (sameFiles && earlier->programWritten[i]) {
            menu.programs[i] = earlier->programs[i];
            menu.programWritten[i] = true;
        } else if (std::any_of(searched.begin(), searched.end(),
                               [&](const std::string& folder) { return liesDirectlyIn(entries[i].path, folder); })) {
            // As ApplicationEntry::program gives it: only a bare name is looked up on the search
            // path, so only that is looked up again by a later request.
            const auto word = entries[i].programWord(places.home);
            menu.programs[i] = word ? platform::resolveProgram(withHomeSpelledOut(*word, places.home)) : std::nullopt;
            menu.programWritten[i] = !word || word->find('/') != std::string::npos;
        }
    }
    if (sameCatalogue && earlier->files == menu.files) {
        menu.owners = earlier->owners;
    } else {
        auto owners = std::make_shared<HomeItemOwners>(catalogue);
        owners->addMenuEntries(entries, catalogue);
        menu.owners = std::move(owners);
    }
    menu.resolved = ResolvedBundles::of(catalogue);
    const bool sameEntries = earlier && earlier->files == menu.files && earlier->programs == menu.programs;
    for (const auto& location : menu.locations) {
        if (menu.listings.contains(location.url)) continue;
        const auto was = earlier ? earlier->listings.find(location.url) : decltype(earlier->listings.end()){};
        if (earlier && was != earlier->listings.end() && was->second->stamp &&
            (location.style.kind != StyleKind::desktopEntries || sameEntries)) {
            struct stat info {};
            if (::stat(location.url.c_str(), &info) == 0 &&
                FileStamp::holds(was->second->stamp, was->second->listedAt, FileStamp::of(info))) {
                menu.listings.emplace(location.url, was->second);
                continue;
            }
        }
        std::optional<FileStamp> stamp;
        const auto listedAt = FileStamp::now();
        auto children = FileSystemHelpers::children(location.url, &stamp);
        auto listing = std::make_shared<Listing>(listingOf(location, std::move(children), menu));
        listing->stamp = stamp;
        listing->listedAt = listedAt;
        menu.listings.emplace(location.url, std::move(listing));
    }
    return menu;
}

bool LeftoverFinder::Menu::readFor(const std::vector<InstalledApp>& apps) const {
    if (matching && &apps == matching->list.get()) return true;
    return apps.size() == catalogue.size() &&
           std::equal(apps.begin(), apps.end(), catalogue.begin(),
                      [](const InstalledApp& app, const std::string& url) { return app.url == url; });
}

std::vector<Leftover> LeftoverFinder::leftovers(const InstalledApp& app, const std::vector<InstalledApp>& installedApps,
                                                Options options) const {
    const bool shared = menu && menu->readFor(installedApps);
    const MatchContext context(app, installedApps, shared ? menu->resolved : nullptr, shared ? menu->matching : nullptr);
    // Two copies of one bundle share every leftover; removing either must not take them.
    if (context.hasInstalledTwin && app.source == AppSource::bundle) return {};
    std::vector<Leftover> collected;
    for (const auto& location : LibraryLocation::all(roots)) {
        auto found = scan(location, context, *probe);
        collected.insert(collected.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    // Installer receipts exist only where the roots name their folder (not on Linux).
    if (options.includePackageReceipts && !roots.packageReceiptsDirectory.empty()) {
        auto found = packageLeftovers(context, roots, *probe);
        collected.insert(collected.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    std::optional<Leftover> mime;
    if (roots.linuxPlaces) {
        for (const auto& location : menu ? menu->locations : LibraryLocation::xdg(*roots.linuxPlaces)) {
            for (auto& item : scan(location, context, *probe, menu.get())) {
                if (LibraryLocation::isSharedXdgName(FileSystemHelpers::lastPathComponent(item.url))) continue;
                // What goes with the application itself is not listed again.
                if (item.url == app.url ||
                    std::find(app.homeEntries.begin(), app.homeEntries.end(), item.url) != app.homeEntries.end()) {
                    continue;
                }
                collected.push_back(std::move(item));
            }
        }
        mime = mimeLeftover(*roots.linuxPlaces, app);
    }
    auto result = finalize(std::move(collected), context);
    // A unit of the user's that goes takes the links that enable it, wherever they are, so none
    // is left leading nowhere.
    if (roots.linuxPlaces) {
        const std::size_t count = result.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (result[i].kind != LeftoverKind::systemdUnit || isFolder(result[i].url)) continue;
            for (const auto& link : unitEnablers(*roots.linuxPlaces, result[i].url)) {
                if (std::any_of(result.begin(), result.end(), [&](const Leftover& item) { return item.url == link; })) continue;
                Leftover enabler = result[i];
                enabler.url = link;
                enabler.identity = platform::identityOf(link);
                result.push_back(std::move(enabler));
            }
        }
    }
    // Nor a folder that holds what an autostart entry or a unit of the user's runs: it would
    // leave that starting a gone program.
    if (roots.linuxPlaces && std::any_of(result.begin(), result.end(), [](const Leftover& item) { return isFolder(item.url); })) {
        std::vector<std::string> started;
        for (const auto& starter : homeStarters(*roots.linuxPlaces)) {
            if (!starter.program.empty()) started.push_back(FileSystemHelpers::resolvingSymlinks(starter.program));
        }
        std::erase_if(result, [&](const Leftover& item) {
            const std::string where = FileSystemHelpers::resolvingSymlinks(item.url);
            const std::string prefix = where.ends_with('/') ? where : where + "/";
            return std::any_of(started.begin(), started.end(), [&](const std::string& program) { return program.starts_with(prefix); });
        });
    }
    if (app.source != AppSource::bundle) markCopies(result, app, context, roots.linuxPlaces ? roots.linuxPlaces->home : "");
    // The menu is read only when an entry or icon is found that it could name.
    const bool named = std::any_of(result.begin(), result.end(), [](const Leftover& item) {
        return !item.usedBy && (item.kind == LeftoverKind::icon || item.kind == LeftoverKind::desktopEntry);
    });
    if (roots.linuxPlaces && named) {
        if (shared) {
            markNamedByOthers(result, app, menu->catalogue, *menu->owners);
        } else {
            // The other applications, and the menu's entries none of them nor this one has.
            std::vector<InstalledApp> others;
            for (const auto* other : context.otherApps) others.push_back(*other);
            HomeItemOwners owners(others);
            owners.addMenuEntries(HomeItemOwners::readMenu(*roots.linuxPlaces), others, &app);
            markNamedByOthers(result, app, urlsOf(others), owners);
        }
    }
    if (options.computeSizes) {
        for (auto& item : result) {
            if (item.kind != LeftoverKind::packageReceipt) item.sizeOnDisk = FileSystemHelpers::allocatedSize(item.url);
        }
    }
    // Its size is that of its lines, and the file is no folder anything could lie in.
    if (mime) result.push_back(std::move(*mime));
    return result;
}

std::vector<Leftover> LeftoverFinder::scan(const LibraryLocation& location, const MatchContext& context,
                                           const SystemProbe& probe, const Menu* menu) {
    std::vector<Leftover> items;
    const auto judge = [&](const std::string& child) {
        const std::string fileName = FileSystemHelpers::lastPathComponent(child);
        switch (location.style.kind) {
        case StyleKind::identifierNamed:
            if (auto match = context.identifierMatch(fileName)) items.push_back(makeItem(child, location, *match));
            break;
        case StyleKind::identifierOrName:
            scanNamedChild(child, fileName, location, context, items);
            break;
        case StyleKind::settingsNamed: {
            // KDE programs keep their settings in one file named after them: "katerc".
            const std::size_t before = items.size();
            if (fileName.size() > 2 && fileName.ends_with("rc") && isFile(child)) {
                scanNamedChild(child, fileName.substr(0, fileName.size() - 2), location, context, items);
            }
            if (items.size() == before) scanNamedChild(child, fileName, location, context, items);
            break;
        }
        case StyleKind::groupNamed:
            if (auto match = groupMatch(fileName, context)) items.push_back(makeItem(child, location, *match));
            break;
        case StyleKind::bundles:
            if (auto match = context.bundleMatch(child, probe)) items.push_back(makeItem(child, location, *match));
            break;
        case StyleKind::launchd:
            scanLaunchdChild(child, location, context, probe, items);
            break;
        case StyleKind::desktopEntries:
            scanDesktopEntry(child, location, context, menu, items);
            break;
        }
    };
    // What the folder holds, as listed for the request: only the items the application's keys
    // lead to are judged.
    const auto listed = menu ? menu->listings.find(location.url) : decltype(menu->listings.end()){};
    if (menu && listed != menu->listings.end()) {
        const auto& listing = *listed->second;
        if (listing.indexed) {
            for (const auto index : listing.judgedBy(context.listingKeys)) judge(listing.children[index]);
        } else {
            for (const auto& child : listing.children) judge(child);
        }
        return items;
    }
    for (const auto& child : FileSystemHelpers::children(location.url)) judge(child);
    return items;
}

std::vector<Leftover> LeftoverFinder::finalize(std::vector<Leftover> items, const MatchContext& context) {
    // 1. One item per listed path, the more confident one; nothing of any application's bundle.
    // Each path is resolved once, and the application's own folder once for all of them.
    std::string own = FileSystemHelpers::resolvingSymlinks(context.app.url);
    const std::string ownPrefix = own.ends_with('/') ? own : own + "/";
    std::vector<Leftover> stored;
    std::vector<std::string> resolved;
    std::unordered_map<std::string, std::size_t> indexByKey;
    for (auto& item : items) {
        std::string where = FileSystemHelpers::resolvingSymlinks(item.url);
        if (where == own || where.starts_with(ownPrefix) || context.isResolvedInsideOtherApp(where)) continue;
        // A folder that holds a program (one named like the application, with its install
        // unpacked below it) is that install's, judged by its structure alone, or the user's.
        if (own.starts_with(where.ends_with('/') ? where : where + "/") || context.resolvedHoldsAnApp(where)) continue;
        const std::string key = FileSystemHelpers::standardized(item.url);
        const auto [found, inserted] = indexByKey.emplace(key, stored.size());
        if (inserted) {
            stored.push_back(std::move(item));
            resolved.push_back(std::move(where));
        } else if (rawValue(item.confidence) > rawValue(stored[found->second].confidence)) {
            stored[found->second] = std::move(item);
            resolved[found->second] = std::move(where);
        }
    }

    // 2. Items inside an at-least-as-confident item go with it. Of two equally confident items
    // resolving to one path (a link beside its target), the first collected stays.
    std::vector<bool> dropped(stored.size(), false);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const int confidence = rawValue(stored[i].confidence);
        bool drop = false;
        for (std::size_t j = 0; j < stored.size() && !drop; ++j) {
            if (j == i || stored[j].url == stored[i].url) continue;
            const int other = rawValue(stored[j].confidence);
            if (resolved[j] == resolved[i]) {
                drop = other > confidence || (other == confidence && j < i);
            } else if (other >= confidence) {
                const std::string prefix = resolved[j].ends_with('/') ? resolved[j] : resolved[j] + "/";
                drop = resolved[i].starts_with(prefix);
            }
        }
        dropped[i] = drop;
    }
    std::vector<Leftover> kept;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (!dropped[i]) kept.push_back(std::move(stored[i]));
    }

    // 3. Most confident first, then by kind, then by path.
    std::sort(kept.begin(), kept.end(), [](const Leftover& a, const Leftover& b) {
        if (a.confidence != b.confidence) return rawValue(a.confidence) > rawValue(b.confidence);
        if (a.kind != b.kind) return rawValue(a.kind) < rawValue(b.kind);
        return a.url < b.url;
    });
    return kept;
}

} // namespace daziru::uninstall
