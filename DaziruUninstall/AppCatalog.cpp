/*
 * Builds the sorted list of installed applications. Bundles are found in the application folders
 * and described in parallel by makeApp, which needs the probe; with Linux places set, the
 * providers' applications are added. Those then pass through fixed steps: rows for one program are
 * joined, the launchers and links that lead into home-only programs are attached to them, and
 * items that others name too are sorted out. The order matters, since launchers are attached
 * through pointers into the list and must land on the joined row. A natural-order name comparison
 * sorts the result.
 */
#include "DaziruUninstall/AppCatalog.h"

#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruPlatform/XdgFolders.h"
#include "DaziruUninstall/AppProvider.h"
#include "DaziruUninstall/DesktopEntryFolder.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/HomeEntryApps.h"
#include "DaziruUninstall/HomeLinks.h"
#include "DaziruUninstall/HomeStarters.h"
#include "DaziruUninstall/HomeItemOwners.h"
#include "DaziruUninstall/NameMatching.h"
#include "DaziruUninstall/RunningPrograms.h"
#include "DaziruUninstall/Text.h"
#include "DaziruUninstall/WrapperScript.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

namespace daziru::uninstall {

namespace {

using Fs = FileSystemHelpers;

bool hasAppExtension(const std::string& path) { return text::lowercased(platform::pathExtension(path)) == "app"; }

// Uses stat, which follows links, so a link to a folder counts as a folder.
bool isFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Also follows links: a link whose target is gone does not exist here.
bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// A missing key, a value that is no string and an empty string all give nothing, so a fallback
// chain moves on to its next choice.
std::optional<std::string> nonEmptyString(const platform::PropertyDictionary& info, std::string_view key) {
    const auto* value = info.find(key);
    if (value == nullptr || value->string() == nullptr || value->string()->empty()) return std::nullopt;
    return *value->string();
}

// Unlike nonEmptyString, an empty string counts as a value here and ends a fallback.
std::optional<std::string> anyString(const platform::PropertyDictionary& info, std::string_view key) {
    const auto* value = info.find(key);
    if (value == nullptr || value->string() == nullptr) return std::nullopt;
    return *value->string();
}

struct NestedFolder {
    const char* path;
    bool everyEntry; // privileged tools there are plain executables named after their identifier
};

// Paths are relative to the bundle's Contents folder, and just the direct children of each are
// looked at.
constexpr NestedFolder kNestedFolders[] = {
    {"PlugIns", false},
    {"XPCServices", false},
    {"Helpers", false},
    {"Library/LoginItems", false},
    {"Library/LaunchServices", true},
    {"Library/SystemExtensions", false},
    {"Library/QuickLook", false},
    {"Library/Spotlight", false},
    {"Frameworks", false},
    {"MacOS", false},
};

// Compared with lowercased extensions, so entries here must be in lower case.
constexpr std::string_view kNestedExtensions[] = {"app",         "appex",      "xpc",    "systemextension",
                                                  "qlgenerator", "mdimporter", "bundle", "plugin"};

// ASCII digits only; digits of other scripts are compared as ordinary characters.
bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

bool isHomeOnly(const InstalledApp& app) {
    return app.source == AppSource::appImage || app.source == AppSource::homeEntry;
}

// Keeps the order of first appearance, which a set would lose.
void addOnce(std::vector<std::string>& list, const std::string& value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// One program is one row: home-only applications that reach the same file or folder (an AppImage
// and the user's entry that runs a link to it, one program under two spellings) become the first
// of them, with every entry, link and icon of the others.
void joinSharedPrograms(std::vector<InstalledApp>& apps) {
    std::vector<InstalledApp> joined;
    joined.reserve(apps.size());
    for (auto& app : apps) {
        const auto same = std::find_if(joined.begin(), joined.end(), [&](const InstalledApp& other) {
            if (!isHomeOnly(app) || !isHomeOnly(other)) return false;
            // Identities decide when both are known, which catches one file under two paths. If
            // either lacks one, the standardized paths must match.
            return app.identity && other.identity ? *app.identity == *other.identity
                                                  : Fs::standardized(app.url) == Fs::standardized(other.url);
        });
        if (same == joined.end()) {
            // The first application found stays the row, so the order of the list decides whose
            // name and path survive a join.
            joined.push_back(std::move(app));
            continue;
        }
        for (const auto& item : app.homeEntries) addOnce(same->homeEntries, item);
        for (const auto& icon : app.iconNames) addOnce(same->iconNames, icon);
        for (const auto& program : app.programs) addOnce(same->programs, program);
        for (const auto& unfollowed : app.unfollowed) {
            if (std::find(same->unfollowed.begin(), same->unfollowed.end(), unfollowed) == same->unfollowed.end()) {
                same->unfollowed.push_back(unfollowed);
            }
        }
        // Icon file and running state are merged too: the first icon file found wins, and one
        // running member makes the whole row running.
        if (!same->iconFile) same->iconFile = app.iconFile;
        same->isRunning = same->isRunning || app.isRunning;
    }
    apps = std::move(joined);
}

// What else starts a home-only program or leads into it goes with it, so nothing is left that
// runs a gone program: links and wrapper scripts in ~/.local/bin and ~/bin, links anywhere in the
// home at any depth (a link beside a release, a "current" inside a tool's folder, a folder of
// shortcuts), launchers on the Desktop, autostart entries, the user's systemd units with the
// timers that start them and the links that enable them all, and the menu entries it does not
// show (a file type's handler). Each is
// judged by where it leads: links followed, wrappers read, "~/", $HOME and %h spelled out. What
// leads into a folder only offered goes with that folder when the user takes it.
void addLaunchersInto(std::vector<InstalledApp>& apps, const LinuxPlaces& places, const HomeLinks& found) {
    // Each app by what goes of it, and by the folder it offers, links followed.
    std::map<std::string, std::vector<InstalledApp*>> goes;
    std::map<std::string, std::vector<InstalledApp*>> offers;
    for (auto& app : apps) {
        if (!isHomeOnly(app)) continue;
        // Several applications can share one resolved path, hence a list for each. The pointers go
        // into apps, so the vector must not grow or be reordered while these maps are in use.
        goes[Fs::resolvingSymlinks(app.url)].push_back(&app);
        if (app.offered) offers[Fs::resolvingSymlinks(app.offered->path)].push_back(&app);
    }
    // Offers are gathered from the same home-only applications, so they are empty too when this
    // is.
    if (goes.empty()) return;
    const std::string home = Fs::standardized(places.home);
    const std::string resolvedHome = Fs::resolvingSymlinks(home);
    // The file a launcher's program leads to, resolved.
    const auto resolvedTarget = [&](const std::string& program) {
        // The maps' keys are resolved paths, so a target inside the home gets the resolved home as
        // its prefix. With /home/u a link to /data/u, /home/u/opt/run becomes /data/u/opt/run. The
        // part after the home stays as reach gave it.
        const std::string target = HomeEntryApps::reach(places, program).target;
        return platform::isStrictlyInside(target, home) ? resolvedHome + target.substr(home.size())
                                                        : Fs::resolvingSymlinks(target);
    };
    // Attaches the launcher's files to each application its program leads into. It climbs from the
    // target to just below the home and looks up each step: for ~/opt/tool/bin/run it tries run,
    // bin, tool and opt. So a launcher for a file deep inside an application's folder still finds
    // that application.
    const auto leadsInto = [&](const std::vector<std::string>& launcher, const std::string& program) {
        std::vector<std::string> targets{resolvedTarget(program)};
        // A wrapper that cannot be followed still names what it starts.
        if (const auto wrapper = WrapperScript::read(targets.front(), home);
            wrapper && !wrapper->followable && wrapper->path) {
            targets.push_back(resolvedTarget(*wrapper->path));
        }
        for (const auto& target : targets) {
            for (std::string at = target; platform::isStrictlyInside(at, resolvedHome); at = platform::parentPath(at)) {
                if (const auto found = goes.find(at); found != goes.end()) {
                    for (auto* app : found->second) {
                        for (const auto& file : launcher) {
                            // A file inside the application's own path goes with it and needs no
                            // entry of its own.
                            if (!platform::isSameOrInside(file, app->url)) addOnce(app->homeEntries, file);
                        }
                    }
                }
                if (const auto found = offers.find(at); found != offers.end()) {
                    for (auto* app : found->second) {
                        for (const auto& file : launcher) {
                            // A file already among the application's entries goes whether or not
                            // the offered folder is taken, so it is not tied to that folder as
                            // well.
                            const bool goesAnyway = std::find(app->homeEntries.begin(), app->homeEntries.end(), file) !=
                                                    app->homeEntries.end();
                            if (!goesAnyway && !platform::isSameOrInside(file, app->offered->path)) {
                                addOnce(app->offered->launchers, file);
                            }
                        }
                    }
                }
            }
        }
    };
    for (const char* folder : {".local/bin", "bin"}) {
        // Here the file is both launcher and program: what it leads to is worked out from its own
        // path.
        for (const auto& launcher : Fs::children(platform::joinPath(home, folder))) leadsInto({launcher}, launcher);
    }
    // Links anywhere in the home: those that lead into what goes or is offered.
    for (const auto& link : found.links) {
        const std::string resolved = Fs::resolvingSymlinks(link);
        // A quick check of the resolved path alone, so that leadsInto, which may read wrappers,
        // runs just for links that meet an application. One hit is enough, since leadsInto climbs
        // the whole way itself.
        for (std::string at = resolved; platform::isStrictlyInside(at, resolvedHome); at = platform::parentPath(at)) {
            if (goes.contains(at) || offers.contains(at)) {
                leadsInto({link}, link);
                break;
            }
        }
    }
    // A home too large to walk whole: at least the folders on the way from the home to what goes
    // or is offered and beside it, their links and the "current"-style links in the folders there.
    if (!found.complete) {
        std::set<std::string> ways;
        for (const auto& place : {&goes, &offers}) {
            for (const auto& [url, owners] : *place) {
                for (const auto* app : owners) {
                    const std::string& path = place == &goes ? app->url : app->offered->path;
                    // Collects each folder from the program's parent up to and including the home.
                    // For ~/opt/tool/1.2/run these are ~/opt/tool/1.2, ~/opt/tool, ~/opt and the
                    // home itself; the set drops folders that several applications share.
                    for (std::string at = platform::parentPath(Fs::standardized(path)); platform::isSameOrInside(at, home);
                         at = platform::parentPath(at)) {
                        ways.insert(at);
                        if (at == home) break;
                    }
                }
            }
        }
        // Looked into even when no application lives there, since a link in them can lead
        // elsewhere in the home.
        for (const char* name : {"opt", "Applications", ".local/opt"}) ways.insert(platform::joinPath(home, name));
        for (const auto& folder : ways) {
            for (const auto& child : Fs::children(folder)) {
                // A child that is a link is judged as a launcher itself and not searched for
                // pointers. A real folder is checked for these few names, which finds
                // ~/opt/tool/current without a deeper walk.
                if (Fs::isLink(child)) {
                    leadsInto({child}, child);
                    continue;
                }
                for (const char* name : {"current", "latest", "default", "stable", "active"}) {
                    const std::string pointer = platform::joinPath(child, name);
                    if (Fs::isLink(pointer)) leadsInto({pointer}, pointer);
                }
            }
        }
    }
    // Launchers on the Desktop.
    const std::string desktop = platform::xdgUserFolder(home, places.configHome, "DESKTOP", "Desktop");
    // A Desktop set to the home itself or to a place outside it is skipped.
    if (platform::isStrictlyInside(desktop, home)) {
        for (const auto& entry : readApplicationEntries(desktop)) {
            if (const auto program = entry.program(home)) leadsInto({entry.path}, *program);
        }
    }
    for (const auto& starter : homeStarters(places)) {
        if (starter.program.empty() || !platform::isStrictlyInside(Fs::standardized(starter.program), home)) continue;
        // The starter goes in one group with its enabling links and timers, because only the
        // starter names the program; the others could not be matched on their own.
        std::vector<std::string> files{starter.path};
        files.insert(files.end(), starter.enablers.begin(), starter.enablers.end());
        files.insert(files.end(), starter.timers.begin(), starter.timers.end());
        leadsInto(files, starter.program);
    }
    for (const auto& entry : readApplicationEntries(places.homeDesktopEntries())) {
        if (const auto program = entry.program(home)) {
            // A program outside the home cannot match a home-only application, so such entries are
            // passed over. Entries an application already lists are not added twice.
            if (platform::isStrictlyInside(Fs::standardized(*program), home)) leadsInto({entry.path}, *program);
        }
    }
}
} // namespace

// Looks two levels deep: Foo.app in an application folder and Suite/Bar.app in a plain subfolder
// are found, Suite/More/Baz.app is not. Bundles are not searched for further bundles here, and
// hidden subfolders are skipped.
std::vector<std::string> AppCatalog::applicationBundleURLs() const {
    std::vector<std::string> bundles;
    std::set<std::string> seen;
    const auto take = [&](const std::string& bundle) {
        // Two paths that resolve to the same bundle count once; the spelling met first is kept.
        if (seen.insert(Fs::resolvingSymlinks(bundle)).second) bundles.push_back(bundle);
    };
    for (const auto& folder : roots.applicationDirectories) {
        for (const auto& child : Fs::children(folder)) {
            if (hasAppExtension(child)) {
                take(child);
            } else if (!Fs::lastPathComponent(child).starts_with(".") && isFolder(child)) {
                for (const auto& nested : Fs::children(child)) {
                    if (hasAppExtension(nested)) take(nested);
                }
            }
        }
    }
    return bundles;
}

std::vector<InstalledApp> AppCatalog::installedApps(bool computeSizes) const {
    const std::vector<std::string> bundles = applicationBundleURLs();
    // Without a probe the result is empty, Linux applications included.
    if (!probe) return {};
    const std::set<std::string> running = probe->runningBundleIdentifiers();

    // One slot for each bundle: workers write to different elements and need no lock, and the
    // order of the bundles survives whichever worker finishes first.
    std::vector<std::optional<InstalledApp>> described(bundles.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // Each next++ hands out an index once, so a slow bundle holds up one worker while the
        // others carry on.
        for (std::size_t i = next++; i < bundles.size(); i = next++) {
            described[i] = makeApp(bundles[i], *probe, roots.systemRoots, running, computeSizes);
        }
    };
    // hardware_concurrency may return 0, which the clamp turns into 2. With 16 processors and 5
    // bundles the width is 8 cut to 5: four extra threads and the calling one.
    const std::size_t width =
        std::min<std::size_t>(bundles.size(), std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
    {
        // The jthreads join when this block ends, so every slot is final before it is read below.
        std::vector<std::jthread> workers;
        for (std::size_t i = 1; i < width; ++i) workers.emplace_back(work);
        work();
    }

    std::vector<InstalledApp> apps;
    apps.reserve(bundles.size());
    for (auto& app : described) {
        // Bundles whose information could not be read left their slot empty and drop out.
        if (app) apps.push_back(std::move(*app));
    }
    if (roots.linuxPlaces) {
        // The walk for links in the home reads folders while the applications are described; it
        // is stopped when no application lives in the home.
        HomeLinks links;
        // links is declared before the thread that writes it, so it outlives the thread, and it
        // may not be read until the join.
        std::jthread walk([&](std::stop_token stop) { links = HomeLinks::find(*roots.linuxPlaces, std::move(stop)); });
        const auto processes = RunningPrograms::scan(roots.linuxPlaces->procRoot);
        const IconThemes icons = IconThemes::load(*roots.linuxPlaces);
        for (const auto& provider : AppProvider::all()) {
            for (auto& app : provider->apps(*roots.linuxPlaces, computeSizes, icons)) {
                // The lookup is in lower case, so it relies on the probe giving its identifiers
                // that way.
                const bool listedRunning =
                    app.bundleIdentifier && running.contains(text::lowercased(*app.bundleIdentifier));
                app.isRunning = listedRunning || processes.runs(app);
                apps.push_back(std::move(app));
            }
        }
        joinSharedPrograms(apps);
        // Without home-only applications addLaunchersInto returns before it uses the links, so a
        // walk cut short does no harm.
        if (std::none_of(apps.begin(), apps.end(), isHomeOnly)) walk.request_stop();
        walk.join();
        addLaunchersInto(apps, *roots.linuxPlaces, links);
        // An icon or entry another installed application or menu entry names too is not one of
        // them to take.
        HomeItemOwners::keepOwnItems(apps, &*roots.linuxPlaces);
    }
    // Stable, because names that differ just in case or leading zeros compare equal and should
    // keep the order they were found in.
    std::stable_sort(apps.begin(), apps.end(), [](const InstalledApp& a, const InstalledApp& b) {
        return localizedStandardCompare(a.name, b.name) < 0;
    });
    return apps;
}

std::optional<InstalledApp> AppCatalog::makeApp(const std::string& url, const SystemProbe& probe,
                                                const std::vector<std::string>& systemRoots,
                                                const std::set<std::string>& running, bool computeSize) {
    // Contents are read through the resolved path, while the application keeps the path it was
    // found under.
    const std::string resolved = Fs::resolvingSymlinks(url);
    const auto info = Fs::bundleInfo(resolved);
    if (!info) return std::nullopt;

    InstalledApp app;
    app.url = url;
    app.identity = platform::identityOf(url);
    app.bundleName = nonEmptyString(*info, "CFBundleName");
    // The display name comes first, then the bundle name, then what withoutExtension makes of the
    // path. Empty names are passed over.
    app.name = nonEmptyString(*info, "CFBundleDisplayName")
                   .value_or(app.bundleName.value_or(std::string(platform::withoutExtension(url))));
    app.bundleIdentifier = anyString(*info, "CFBundleIdentifier");
    const std::optional<std::string> lowerIdentifier =
        app.bundleIdentifier ? std::optional(text::lowercased(*app.bundleIdentifier)) : std::nullopt;

    // A place under a system root is enough by itself. Elsewhere the identifier's prefix is not,
    // as a bundle can claim it freely, so the probe must also find it on the sealed volume.
    app.isAppleSystemApp = std::any_of(systemRoots.begin(), systemRoots.end(),
                                       [&](const std::string& root) { return Fs::isInside(resolved, root); });
    if (!app.isAppleSystemApp && lowerIdentifier && lowerIdentifier->starts_with("com.apple.")) {
        app.isAppleSystemApp = probe.isOnSealedSystemVolume(url);
    }
    app.executableName = anyString(*info, "CFBundleExecutable");
    app.version = anyString(*info, "CFBundleShortVersionString");
    // Used when the short version is missing; an empty short version is kept as it is.
    if (!app.version) app.version = anyString(*info, "CFBundleVersion");
    app.teamIdentifier = probe.teamIdentifier(resolved);
    if (computeSize) app.sizeOnDisk = Fs::allocatedSize(resolved);
    app.lastUsedDate = probe.lastUsedDate(url);
    app.isAppStoreApp = exists(Fs::appending(resolved, "Contents/_MASReceipt"));
    // An application without an identifier counts as neither running nor this program itself.
    app.isRunning = lowerIdentifier && running.contains(*lowerIdentifier);
    app.isSelf = lowerIdentifier && *lowerIdentifier == vuzavoVuzerazBundleIdentifier;
    app.embeddedBundleIdentifiers = embeddedBundleIdentifiers(resolved, app.bundleIdentifier);
    return app;
}

// Gathers the identifiers of the helpers, extensions and tools nested in a bundle, without
// duplicates and without its own identifier, system ones or strings that do not look like
// identifiers.
std::vector<std::string> AppCatalog::embeddedBundleIdentifiers(const std::string& bundle,
                                                               const std::optional<std::string>& excluding) {
    std::set<std::string> found;
    const std::string contents = Fs::appending(bundle, "Contents");
    for (const auto& folder : kNestedFolders) {
        for (const auto& entry : Fs::children(Fs::appending(contents, folder.path))) {
            const std::string extension = text::lowercased(platform::pathExtension(entry));
            const bool candidate =
                folder.everyEntry || std::find(std::begin(kNestedExtensions), std::end(kNestedExtensions), extension) !=
                                         std::end(kNestedExtensions);
            if (!candidate) continue;
            // An entry's own information wins over its file name. Where every entry counts, a
            // plain executable org.example.helper has none and is known by its name; in the other
            // folders an entry without an identifier is skipped.
            const auto info = Fs::bundleInfo(entry);
            const auto identifier = info ? anyString(*info, "CFBundleIdentifier") : std::nullopt;
            if (identifier) {
                found.insert(*identifier);
            } else if (folder.everyEntry) {
                found.insert(Fs::lastPathComponent(entry));
            }
        }
    }
    // Matches the exact spelling; a nested identifier that differs in case stays in the list.
    if (excluding) found.erase(*excluding);
    std::vector<std::string> kept;
    for (const auto& identifier : found) {
        // The checks use lower case, but the identifier is returned as it was spelled.
        const std::string lower = text::lowercased(identifier);
        if (!lower.starts_with("com.apple.") && NameMatching::looksLikeBundleIdentifier(lower))
            kept.push_back(identifier);
    }
    return kept; // a std::set iterates in plain ascending string order
}

// Compares without regard to case and takes runs of digits as numbers, so "File 9" comes before
// "File 10". Returns -1, 0 or 1.
int localizedStandardCompare(std::string_view a, std::string_view b) {
    const std::u32string left = text::decodeUtf8(a);
    const std::u32string right = text::decodeUtf8(b);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < left.size() && j < right.size()) {
        if (isDigit(left[i]) && isDigit(right[j])) {
            std::size_t endI = i;
            std::size_t endJ = j;
            while (endI < left.size() && isDigit(left[endI])) ++endI;
            while (endJ < right.size() && isDigit(right[endJ])) ++endJ;
            // Leading zeros are skipped, but the last digit stays, so "007" is compared as "7" and
            // "000" as "0".
            std::size_t startI = i;
            std::size_t startJ = j;
            while (startI + 1 < endI && left[startI] == U'0') ++startI;
            while (startJ + 1 < endJ && right[startJ] == U'0') ++startJ;
            const std::size_t lengthI = endI - startI;
            const std::size_t lengthJ = endJ - startJ;
            // Without leading zeros the longer run is the larger number: 9 has one digit, 10 has
            // two. No run is converted to an integer, so its length cannot overflow anything.
            if (lengthI != lengthJ) return lengthI < lengthJ ? -1 : 1;
            for (std::size_t k = 0; k < lengthI; ++k) {
                if (left[startI + k] != right[startJ + k]) return left[startI + k] < right[startJ + k] ? -1 : 1;
            }
            // Equal numbers are passed over whole, zeros included, so "a01" and "a1" go on as
            // equal.
            i = endI;
            j = endJ;
            continue;
        }
        // Other characters, and a digit against a non-digit, go by the code point of their lower
        // case, not by the rules of a language.
        const char32_t x = text::lowercased(left[i]);
        const char32_t y = text::lowercased(right[j]);
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // One string has run out: the shorter comes first, as "App" before "App 2".
    if (i < left.size()) return 1;
    if (j < right.size()) return -1;
    return 0;
}

} // namespace daziru::uninstall
