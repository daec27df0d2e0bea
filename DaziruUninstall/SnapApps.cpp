/*
 * Builds the catalogue of installed snaps from the folders below the snap root. Each folder with a
 * valid snap name has its snap.yaml reduced to a flat key and value map, and both public methods
 * start from that same list. The name listing keeps all of them, while the application listing
 * drops the system types and then fills in name, icon and size from the exported desktop entries.
 * Nothing is cached, so every call reads the disk again.
 */
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruUninstall/SnapApps.h"

#include "DaziruPlatform/OutsideFile.h"
#include "DaziruUninstall/DesktopEntryFolder.h"
#include "DaziruUninstall/FileSystemHelpers.h"

#include <sys/stat.h>

#include <array>
#include <map>

namespace daziru::uninstall {

namespace {

using Fs = FileSystemHelpers;

// The top-level "key: value" lines of snap.yaml that the catalogue needs.
std::map<std::string, std::string> topLevelValues(std::string_view yaml) {
    std::map<std::string, std::string> values;
    std::size_t start = 0;
    while (start < yaml.size()) {
        auto end = yaml.find('\n', start);
        // A last line without a newline still counts: start then passes the end and the loop
        // stops.
        if (end == std::string_view::npos) end = yaml.size();
        std::string_view line = yaml.substr(start, end - start);
        start = end + 1;
        // Indented lines belong to nested blocks, so an app's own keys cannot pass for the snap's.
        if (line.empty() || line.front() == ' ' || line.front() == '\t' || line.front() == '#') continue;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.remove_suffix(1);
        // One matching pair of quotes is dropped, so '1.0' gives 1.0; the size test leaves a lone
        // quote as it is.
        if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        // emplace keeps the first value when a key is repeated.
        values.emplace(std::string(line.substr(0, colon)), std::string(value));
    }
    return values;
}

// Snap names are lowercase letters, digits and "-", so they are safe as tool arguments.
bool isSnapName(const std::string& name) {
    // A leading "-" would let a tool read the name as an option.
    if (name.empty() || name.size() > 40 || name.front() == '-') return false;
    for (const char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

struct Snap {
    std::string name;
    std::map<std::string, std::string> meta;
};

std::vector<Snap> installedSnaps(const LinuxPlaces& places) {
    std::vector<Snap> snaps;
    if (places.snapRoot.empty()) return snaps;
    for (const auto& child : Fs::children(places.snapRoot)) {
        const std::string name = Fs::lastPathComponent(child);
        if (!isSnapName(name)) continue;
        auto yaml = platform::readOutsideFile(child + "/current/meta/snap.yaml", 1 << 20);
        // A folder with a valid name but no readable snap.yaml is not counted as a snap.
        if (!yaml) continue;
        auto meta = topLevelValues(*yaml);
        // A yaml that names another snap is rejected; one without a name is accepted under its
        // folder's name.
        if (meta.count("name") && meta["name"] != name) continue;
        snaps.push_back({name, std::move(meta)});
    }
    return snaps;
}

} // namespace

std::vector<std::string> SnapApps::installedNames(const LinuxPlaces& places) {
    std::vector<std::string> names;
    for (const auto& snap : installedSnaps(places)) names.push_back(snap.name);
    return names;
}

std::vector<InstalledApp> SnapApps::apps(const LinuxPlaces& places, bool computeSizes, const IconThemes& icons) const {
    static constexpr std::array<std::string_view, 6> kNotApplications = {"base", "core", "os", "snapd", "gadget",
                                                                         "kernel"};
    // Read once for all snaps; main below points into this list, so it must stay unchanged during
    // the loop.
    const auto entries = readApplicationEntries(places.snapDesktopEntries);
    std::vector<InstalledApp> apps;
    for (auto& snap : installedSnaps(places)) {
        // A snap that states no type counts as an application.
        const std::string type = snap.meta.count("type") ? snap.meta["type"] : "app";
        bool application = true;
        for (const auto skipped : kNotApplications) application = application && type != skipped;
        if (!application) continue;
        InstalledApp app;
        app.source = AppSource::snap;
        // UninstallExecutor::isStillInstalled appends "/current" to this path to tell whether the
        // snap is gone.
        app.url = places.snapRoot + "/" + snap.name;
        app.identity = platform::identityOf(app.url);
        // The removal command passes this to the snap tool as the name to remove.
        app.bundleIdentifier = snap.name;
        app.executableName = snap.name;
        app.isAppStoreApp = true;
        app.name = snap.meta.count("title") && !snap.meta["title"].empty() ? snap.meta["title"] : snap.name;
        if (snap.meta.count("version")) app.version = snap.meta["version"];
        // snapd exports "<name>_<app>.desktop"; the one named after the snap is its main entry.
        const ApplicationEntry* main = nullptr;
        for (const auto& entry : entries) {
            // The "_" keeps a snap foo from claiming the entries of foo-bar.
            if (!entry.id.starts_with(snap.name + "_")) continue;
            // The first match holds until the exact one appears: foo_bar gives way to foo_foo, and
            // never the reverse.
            if (!main || entry.id == snap.name + "_" + snap.name) main = &entry;
        }
        if (main) {
            app.name = main->name(places.locales);
            app.iconFile = main->iconFile(icons, {});
            main->addIconName(app.iconNames);
        }
        // Only without an icon from the desktop entry is the snap's own file tried.
        if (!app.iconFile) {
            const std::string icon = app.url + "/current/meta/gui/icon.png";
            struct stat info {};
            if (::stat(icon.c_str(), &info) == 0) app.iconFile = icon;
        }
        if (computeSizes) app.sizeOnDisk = Fs::allocatedSize(app.url + "/current/");
        apps.push_back(std::move(app));
    }
    return apps;
}

} // namespace daziru::uninstall
