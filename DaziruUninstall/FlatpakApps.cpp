/*
 * Finds the deployed Flatpak applications from what lies on disk. deployed() decides what counts
 * as installed for both apps() and installedIds(), so the two agree. For each id, apps() takes the
 * name and icon from an exported desktop entry and the version from an AppStream file read through
 * releaseVersion(). An application that lacks these is still listed, under its id. Nothing is kept
 * between calls.
 */
#include "DaziruUninstall/FlatpakApps.h"

#include "DaziruPlatform/OutsideFile.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruUninstall/DesktopEntryFolder.h"
#include "DaziruUninstall/FileSystemHelpers.h"

#include <sys/stat.h>

namespace daziru::uninstall {

namespace {

using Fs = FileSystemHelpers;

// Follows links on purpose: Flatpak makes "current" and "active" symbolic links, and lstat would
// report the link and not the folder. A dangling link counts as no folder.
bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// An id as Flatpak writes them: at least three dot-separated parts of letters, digits, "_"
// and "-"; so a name read from the folder can be handed to the tool as an argument.
bool isFlatpakId(const std::string& id) {
    // A leading "-" would let the name pass for an option on a command line.
    if (id.empty() || id.size() > 255 || id.front() == '-' || id.front() == '.') return false;
    int dots = 0;
    for (const char c : id) {
        if (c == '.') {
            ++dots;
        } else if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '-')) {
            return false;
        }
    }
    // Two dots make three parts: "org.gnome.Builder" passes and "gnome.Builder" does not.
    return dots >= 2;
}

// The deployed ids of one installation.
std::vector<std::string> deployed(const FlatpakInstallation& installation) {
    std::vector<std::string> ids;
    for (const auto& child : Fs::children(installation.path + "/app")) {
        const std::string id = Fs::lastPathComponent(child);
        // A folder under app/ is not enough; the path through both links has to end in a real
        // "files" folder, so a leftover without an active deploy is not listed.
        if (isFlatpakId(id) && isFolder(child + "/current/active/files")) ids.push_back(id);
    }
    return ids;
}

// The version of the active deploy: the newest release its AppStream file lists (the metadata
// file names no version).
std::optional<std::string> activeVersion(const std::string& active, const std::string& id) {
    for (const std::string& file : {"/files/share/metainfo/" + id + ".metainfo.xml",
                                    "/files/share/metainfo/" + id + ".appdata.xml",
                                    "/files/share/appdata/" + id + ".appdata.xml"}) {
        auto text = platform::readOutsideFile(active + file, 8 << 20);
        if (!text) continue;
        // A file that exists but yields no version does not end the search; the next location is
        // tried.
        if (auto version = FlatpakApps::releaseVersion(*text)) return version;
    }
    return std::nullopt;
}

} // namespace

std::vector<std::string> FlatpakApps::installedIds(const LinuxPlaces& places) {
    std::vector<std::string> ids;
    for (const auto& installation : places.flatpakInstallations) {
        auto found = deployed(installation);
        // An id deployed in two installations appears twice in the result.
        ids.insert(ids.end(), found.begin(), found.end());
    }
    return ids;
}

// A plain text scan, not an XML parser. The first real release tag settles the answer, with a
// version or without.
std::optional<std::string> FlatpakApps::releaseVersion(std::string_view metainfo) {
    // AppStream lists the releases newest first: <releases><release version="1.2" .../>.
    const auto releases = metainfo.find("<releases");
    if (releases == std::string_view::npos) return std::nullopt;
    std::size_t at = releases;
    while ((at = metainfo.find("<release", at + 1)) != std::string_view::npos) {
        // "<release" is 8 characters long, and the one after it must end the tag's name, so that a
        // longer name such as "<releases" is not taken for a release.
        const char after = at + 8 < metainfo.size() ? metainfo[at + 8] : '\0';
        if (after != ' ' && after != '\t' && after != '\n' && after != '\r' && after != '>' && after != '/') continue;
        const auto close = metainfo.find('>', at);
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view tag = metainfo.substr(at, close - at);
        // The whitespace in front is part of each key, so an attribute whose name merely ends in
        // "version" does not match.
        for (const std::string_view key : {" version=", "\tversion=", "\nversion="}) {
            const auto found = tag.find(key);
            if (found == std::string_view::npos || found + key.size() >= tag.size()) continue;
            const char quote = tag[found + key.size()];
            if (quote != '"' && quote != '\'') continue;
            const auto start = found + key.size() + 1;
            const auto end = tag.find(quote, start);
            if (end == std::string_view::npos || end == start) return std::nullopt;
            // In <release version="1.2"> the key is found at 8, the quote is at 17, the value
            // starts at 18 and the closing quote is at 21, which leaves "1.2".
            return std::string(tag.substr(start, end - start));
        }
        // A release without a version ends the search, as going on would report an older release
        // as the newest.
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<InstalledApp> FlatpakApps::apps(const LinuxPlaces& places, bool computeSizes, const IconThemes& icons) const {
    std::vector<InstalledApp> apps;
    for (const auto& installation : places.flatpakInstallations) {
        const std::string exports = installation.path + "/exports/share";
        // The exported entries and icons are links into the deploy folders of this installation.
        const std::string root = Fs::resolvingSymlinks(installation.path);
        // Read once per installation and shared by the ids below; `main` points into this list,
        // which must stay unchanged while the loop runs.
        const auto entries = readApplicationEntries(exports + "/applications", installation.path);
        for (const auto& id : deployed(installation)) {
            InstalledApp app;
            app.source = AppSource::flatpak;
            app.url = installation.path + "/app/" + id;
            app.identity = platform::identityOf(app.url);
            app.bundleIdentifier = id;
            app.installation = installation.name;
            app.isAppStoreApp = true;
            app.name = id;
            // The main entry is named after the id; others the app exports start with it.
            const ApplicationEntry* main = nullptr;
            for (const auto& entry : entries) {
                if (entry.id == id) {
                    main = &entry;
                    break;
                }
                // Only the first such entry is kept, and an exact match found later still replaces
                // it. The added dot keeps "org.gnome.Builder2" from passing as an entry of
                // "org.gnome.Builder".
                if (!main && entry.id.starts_with(id + ".")) main = &entry;
            }
            if (main) {
                app.name = main->name(places.locales);
                main->addIconName(app.iconNames);
                if (auto icon = main->iconFile(icons, {exports})) {
                    const std::string resolved = Fs::resolvingSymlinks(*icon);
                    // The icon is taken when resolving changed nothing, or when its target lies
                    // within this installation. A link that leads elsewhere leaves iconFile unset,
                    // though the icon names are kept. The root was resolved too, so an
                    // installation that is itself reached through a link still compares correctly.
                    if (Fs::standardized(*icon) == resolved || platform::isStrictlyInside(resolved, root)) {
                        app.iconFile = resolved;
                    }
                }
            }
            app.version = activeVersion(app.url + "/current/active", id);
            app.executableName = std::string(platform::pathExtension(id)); // "Builder" of org.gnome.Builder
            if (computeSizes) app.sizeOnDisk = Fs::allocatedSize(app.url);
            apps.push_back(std::move(app));
        }
    }
    return apps;
}

} // namespace daziru::uninstall
