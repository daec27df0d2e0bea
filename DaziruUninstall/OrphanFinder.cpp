/*
 * Collects files left behind by applications that are gone and returns them grouped by identifier.
 * A search first builds a guard from the installed and running applications, then walks the
 * library locations and turns each file name into a lowercase identifier. Names that lack the
 * shape of a bundle identifier, that the guard protects or that the system still knows an
 * application for are dropped. When Linux places are given, a second pass applies its own tests
 * and adds to the same map. Only then are items sorted within their groups and the groups by size.
 * Nothing is deleted here.
 */
#include "DaziruUninstall/OrphanFinder.h"

#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruUninstall/DesktopEntryFolder.h"
#include "DaziruUninstall/DpkgDatabase.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/FlatpakApps.h"
#include "DaziruUninstall/LibraryLocation.h"
#include "DaziruUninstall/NameMatching.h"
#include "DaziruUninstall/SnapApps.h"
#include "DaziruUninstall/Text.h"
#include "DaziruUninstall/WrapperScript.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <unordered_map>

namespace daziru::uninstall {

namespace {

using StyleKind = LibraryLocation::Style::Kind;

// Whether the identifier is a dotted child of the base. The size check comes first so that
// indexing at base.size() stays in range, and the dot keeps siblings apart:
// com.example.editor.agent is beneath com.example.editor, com.example.editor2 is not, nor is an
// identifier beneath itself.
bool beneath(const std::string& identifier, const std::string& base) {
    return identifier.size() > base.size() && identifier.starts_with(base) && identifier[base.size()] == '.';
}

// The path as a file URL writes it: bytes outside the path-safe set become %XX.
std::string percentEncodedPath(std::string_view path) {
    static constexpr std::string_view kSafe = "-._~!$&'()*+,;=:@/";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(path.size());
    for (const char c : path) {
        // Unsigned, because a negative char would give a negative index into the hex digits below.
        const auto byte = static_cast<unsigned char>(c);
        const bool alphanumeric =
            (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
        if (alphanumeric || kSafe.find(c) != std::string_view::npos) {
            encoded.push_back(c);
        } else {
            // High half first, then low: a space (0x20) becomes %20, and the two UTF-8 bytes of
            // "é" become %C3%A9. A literal "%" is outside the safe set too and becomes %25.
            encoded.push_back('%');
            encoded.push_back(kHex[byte >> 4]);
            encoded.push_back(kHex[byte & 0x0F]);
        }
    }
    return encoded;
}

// A link whose target is missing counts as absent, which is how dangling launchers are recognised.
// The error_code overload keeps a failed lookup from throwing.
bool existsFollowingLinks(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// Used for the Linux pass only, where everything found lies in the user's domain and no launch job
// is attached.
Leftover orphanItem(const std::string& path, LeftoverKind kind, bool computeSizes) {
    Leftover item;
    item.url = path;
    item.kind = kind;
    item.domain = LibraryDomain::user;
    item.sizeOnDisk = computeSizes ? FileSystemHelpers::allocatedSize(path) : 0;
    item.confidence = MatchConfidence::exact;
    item.reason = MatchReason::orphanedBundleIdentifier;
    item.requiresAdmin = FileSystemHelpers::requiresAdmin(path);
    item.identity = platform::identityOf(path);
    return item;
}

// Leftovers in a Linux home whose application is gone: sandbox data folders of Flatpaks and
// snaps no longer installed, the home folders named after a package removed with its
// configuration kept, and desktop entries, links and wrappers whose program in the home is
// gone. Everything installed, listed or running protects its names.
void linuxOrphans(const LinuxPlaces& places, const std::vector<InstalledApp>& installedApps,
                  const std::set<std::string>& running, bool computeSizes,
                  std::map<std::string, std::vector<Leftover>>& itemsByIdentifier) {
    // Names are lowercased both here and in the lookup below, so an application protects its
    // folders however either one is spelled.
    std::set<std::string> inUse;
    for (const auto& app : installedApps) {
        if (app.bundleIdentifier) inUse.insert(text::lowercased(*app.bundleIdentifier));
    }
    for (const auto& identifier : running) inUse.insert(text::lowercased(identifier));
    for (const auto& id : FlatpakApps::installedIds(places)) inUse.insert(text::lowercased(id));
    for (const auto& name : SnapApps::installedNames(places)) inUse.insert(text::lowercased(name));
    const auto unused = [&](const std::string& name) { return !inUse.contains(text::lowercased(name)); };

    for (const auto& [folder, kind] : {std::pair{places.flatpakData, LeftoverKind::container},
                                       std::pair{places.snapData, LeftoverKind::container}}) {
        if (folder.empty()) continue;
        for (const auto& child : FileSystemHelpers::children(folder)) {
            const std::string name = FileSystemHelpers::lastPathComponent(child);
            // Hidden children are not application folders and are passed over.
            if (name.starts_with(".") || !unused(name)) continue;
            itemsByIdentifier[name].push_back(orphanItem(child, kind, computeSizes));
        }
    }

    if (!places.dpkgDatabase.empty()) {
        const auto database = DpkgDatabase::read(places.dpkgDatabase);
        std::set<std::string> removed;
        // Names shorter than three characters are left out, since they could too easily match an
        // unrelated folder in the home.
        for (const auto& name : database.configFilesOnly()) {
            // A name shared with something installed is not the removed package's alone.
            if (unused(name) && !database.isInstalled(name) && name.size() >= 3) removed.insert(name);
        }
        if (!removed.empty()) {
            for (const auto& [folder, kind] : {std::pair{places.configHome, LeftoverKind::preferences},
                                               std::pair{places.cacheHome, LeftoverKind::cache},
                                               std::pair{places.dataHome, LeftoverKind::applicationSupport},
                                               std::pair{places.stateHome, LeftoverKind::savedApplicationState}}) {
                for (const auto& child : FileSystemHelpers::children(folder)) {
                    const std::string name = FileSystemHelpers::lastPathComponent(child);
                    // Folder names that several programs share are skipped even if a removed
                    // package bears the same name.
                    if (LibraryLocation::isSharedXdgName(name)) continue;
                    const std::string lower = text::lowercased(name);
                    if (removed.contains(lower)) {
                        // The lowercase name is the key, so a configuration folder "Foo-Editor"
                        // and a cache folder "foo-editor" end up in one group for the removed
                        // package foo-editor.
                        itemsByIdentifier[lower].push_back(orphanItem(child, kind, computeSizes));
                    }
                }
            }
        }
    }

    for (const auto& [folder, kind] : {std::pair{places.homeDesktopEntries(), LeftoverKind::desktopEntry},
                                       std::pair{places.autostartEntries(), LeftoverKind::launchAgent}}) {
        for (const auto& entry : readApplicationEntries(folder)) {
            const auto program = entry.program(places.home);
            // Only a program strictly inside the home can mark its entry as an orphan; entries
            // without a program, or with one elsewhere, are left alone.
            if (!program || !platform::isStrictlyInside(FileSystemHelpers::standardized(*program), places.home)) {
                continue;
            }
            // A missing program is not enough: the entry's id must also be free of any installed
            // or running name.
            if (existsFollowingLinks(*program) || !unused(entry.id)) continue;
            itemsByIdentifier[entry.id].push_back(orphanItem(entry.path, kind, computeSizes));
        }
    }

    // Launchers in ~/.local/bin and ~/bin left leading to a program of the home that is gone: a
    // link, or a wrapper script (read, never run).
    const std::string home = FileSystemHelpers::standardized(places.home);
    for (const char* folder : {".local/bin", "bin"}) {
        for (const auto& launcher : FileSystemHelpers::children(platform::joinPath(home, folder))) {
            std::optional<std::string> program;
            std::error_code error;
            if (std::filesystem::is_symlink(launcher, error)) {
                const auto target = std::filesystem::read_symlink(launcher, error);
                if (error) continue;
                // A relative target counts from the folder of the link, not from the working
                // directory: "../share/tool/run" in ~/.local/bin means ~/.local/share/tool/run.
                program = FileSystemHelpers::standardized(
                    target.is_absolute() ? target.string() : platform::parentPath(launcher) + "/" + target.string());
                // Checks the link itself, so a chain of links that still ends at a file is kept.
                if (existsFollowingLinks(launcher)) continue;
            } else if (auto wrapper = WrapperScript::read(launcher, home)) {
                program = wrapper->path;
            }
            // A launcher that is neither a link nor a recognised wrapper has no program by now and
            // is dropped here, so ordinary files in these folders are never listed.
            if (!program || !platform::isStrictlyInside(*program, home) || existsFollowingLinks(*program)) continue;
            const std::string name = FileSystemHelpers::lastPathComponent(launcher);
            if (!unused(name)) continue;
            itemsByIdentifier[name].push_back(orphanItem(launcher, LeftoverKind::desktopEntry, computeSizes));
        }
    }
}

} // namespace

// Matched with starts_with against lowercase identifiers, so entries must be lowercase. The
// closing dot limits a match to whole pieces: "com.apple." covers com.apple.tool but not
// com.applesauce.tool.
const std::array<std::string_view, 26> OrphanFinder::protectedPrefixes = {
    "com.apple.",
    "org.cups.",
    "com.openssh.",
    "org.openbsd.",
    "org.ntp.",
    "org.postfix.",
    "org.isc.",
    "com.vmware.",
    "org.xquartz.",
    "org.macosforge.",
    "com.amplitude.",
    "com.segment.",
    "com.mixpanel.",
    "io.sentry.",
    "com.crashlytics.",
    "com.google.firebase.",
    "com.firebase.",
    "com.microsoft.appcenter.",
    "com.bugsnag.",
    "com.datadoghq.",
    "io.branch.",
    "com.adjust.",
    "org.sparkle-project.",
    "com.github.sparkle-project.",
    "com.plausiblelabs.",
    "net.hockeyapp.",
};

OrphanFinder::Guard::Guard(const std::vector<InstalledApp>& installedApps, const std::set<std::string>& running) {
    for (const auto& app : installedApps) {
        for (auto& identifier : app.ownedIdentifiers()) installedIdentifiers.insert(std::move(identifier));
        if (app.teamIdentifier) installedTeams.insert(*app.teamIdentifier);
    }
    for (const auto& identifier : running) installedIdentifiers.insert(text::lowercased(identifier));
    // Runs after both loops above so that running applications contribute their vendor as well:
    // com.example.editor adds com.example.
    for (const auto& identifier : installedIdentifiers) {
        if (auto prefix = NameMatching::vendorPrefix(identifier)) installedVendorPrefixes.insert(std::move(*prefix));
    }
}

// Expects a lowercase identifier, because the prefixes and the running identifiers are compared
// exactly.
bool OrphanFinder::Guard::protects(const std::string& identifier, const std::optional<std::string>& team) const {
    for (const auto prefix : protectedPrefixes) {
        if (identifier.starts_with(prefix)) return true;
    }
    if (team && installedTeams.contains(*team)) return true;
    if (installedIdentifiers.contains(identifier)) return true;
    // Looks both ways: an installed com.example.editor protects com.example.editor.agent, and an
    // installed agent protects the leftovers of its parent. This needs a scan, as a hash lookup
    // finds only equal names.
    for (const auto& installed : installedIdentifiers) {
        if (beneath(identifier, installed) || beneath(installed, identifier)) return true;
    }
    // Every leftover of a vendor that still has an application installed or running stays.
    const auto prefix = NameMatching::vendorPrefix(identifier);
    // With com.example.editor installed, com.example.viewer stays too. Identifiers below three
    // pieces have no vendor prefix and get no protection from this step.
    return prefix && installedVendorPrefixes.contains(*prefix);
}

// The probe is dereferenced unchecked, so it must be set before the call.
std::vector<OrphanGroup> OrphanFinder::orphans(const std::vector<InstalledApp>& installedApps,
                                               bool computeSizes) const {
    return search(installedApps, computeSizes, roots, *probe);
}

std::vector<OrphanGroup> OrphanFinder::search(const std::vector<InstalledApp>& installedApps, bool computeSizes,
                                              const SearchRoots& roots, const SystemProbe& probe) {
    const Guard guard(installedApps, probe.runningBundleIdentifiers());
    std::unordered_map<std::string, bool> knownToSystem; // asked once per identifier
    std::map<std::string, std::vector<Leftover>> itemsByIdentifier;

    for (const auto& location : LibraryLocation::all(roots)) {
        if (location.style.kind == StyleKind::bundles || location.kind == LeftoverKind::receipt) continue;
        for (const auto& child : FileSystemHelpers::children(location.url)) {
            // Bundle extensions are kept in the stem; only a data-file extension and a per-host
            // suffix come off.
            const std::string stem = NameMatching::stem(FileSystemHelpers::lastPathComponent(child), false);
            std::string identifier;
            std::optional<std::string> team;
            if (location.style.kind == StyleKind::groupNamed) {
                // "ABCDE12345.group.com.example.shared" gives the team ABCDE12345 and the
                // identifier com.example.shared. The team keeps its case, since it is compared
                // with the installed teams as written.
                auto group = NameMatching::splitGroupName(stem);
                identifier = text::lowercased(group.rest);
                team = std::move(group.team);
            } else {
                identifier = text::lowercased(stem);
            }
            // Comes after lowercasing because the shape test is case-sensitive and would reject
            // "Com.Example.Editor".
            if (!NameMatching::looksLikeBundleIdentifier(identifier)) continue;
            if (guard.protects(identifier, team)) continue;
            auto known = knownToSystem.find(identifier);
            if (known == knownToSystem.end()) {
                // A negative answer is stored as well, so an identifier found in several folders
                // costs one question to the system.
                known = knownToSystem.emplace(identifier, probe.applicationExists(identifier)).first;
            }
            if (known->second) continue;

            std::optional<LaunchJob> job;
            if (location.style.kind == StyleKind::launchd) {
                if (text::lowercased(platform::pathExtension(child)) != "plist") continue;
                const auto plist = LaunchdPlist::read(child);
                // The program is still there: something installed outside the catalogue owns it.
                if (plist && plist->program && plist->program->starts_with('/') &&
                    existsFollowingLinks(*plist->program)) {
                    continue;
                }
                LaunchJob launchJob;
                // The label in the property list wins over the file name, as launchd knows the job
                // by its label.
                launchJob.label = plist && plist->label ? *plist->label : identifier;
                launchJob.domain = location.style.launchDomain == LibraryLocation::LaunchDomainKind::system
                                       ? LaunchDomain::system()
                                       : LaunchDomain::gui(probe.currentUserID());
                // A job that is still loaded counts as in use, even though its program was not
                // found.
                if (probe.isLaunchJobLoaded(launchJob.label, launchJob.domain)) continue;
                job = std::move(launchJob);
            }

            Leftover item;
            item.url = child;
            item.kind = location.kind;
            item.domain = location.domain;
            item.sizeOnDisk = computeSizes ? FileSystemHelpers::allocatedSize(child) : 0;
            item.confidence = MatchConfidence::exact;
            item.reason = MatchReason::orphanedBundleIdentifier;
            item.requiresAdmin = FileSystemHelpers::requiresAdmin(child);
            item.identity = platform::identityOf(child);
            // Stays empty for everything outside the launchd folders.
            item.launchJob = std::move(job);
            itemsByIdentifier[identifier].push_back(std::move(item));
        }
    }

    if (roots.linuxPlaces) {
        linuxOrphans(*roots.linuxPlaces, installedApps, probe.runningBundleIdentifiers(), computeSizes,
                     itemsByIdentifier);
    }

    std::vector<OrphanGroup> groups;
    groups.reserve(itemsByIdentifier.size());
    for (auto& [identifier, items] : itemsByIdentifier) {
        // Compares encoded paths, which changes the order for non-ASCII names: "é" starts with "%"
        // and sorts before "a", while its raw bytes would sort after "z".
        std::sort(items.begin(), items.end(), [](const Leftover& a, const Leftover& b) {
            return percentEncodedPath(a.url) < percentEncodedPath(b.url);
        });
        groups.push_back({identifier, std::move(items)});
    }
    // Equal sizes fall back to the identifier, which is unique as a map key, so the order is fully
    // determined. Without computed sizes all groups tie at 0 and the list is alphabetical.
    std::stable_sort(groups.begin(), groups.end(), [](const OrphanGroup& a, const OrphanGroup& b) {
        const auto sizeA = a.totalSize();
        const auto sizeB = b.totalSize();
        if (sizeA != sizeB) return sizeA > sizeB;
        return a.bundleIdentifier < b.bundleIdentifier;
    });
    return groups;
}

} // namespace daziru::uninstall
