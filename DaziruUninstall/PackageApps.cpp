#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruUninstall/PackageApps.h"

#include "DaziruPlatform/Paths.h"
#include "DaziruUninstall/DesktopEntryFolder.h"
#include "DaziruUninstall/Text.h"

#include <map>

namespace daziru::uninstall {

namespace {

// The folder dpkg's lists name for the system's desktop entries.
constexpr std::string_view kEntriesFolder = "/usr/share/applications";

// The entry that stands for its package: the one whose id (or its last dotted part) is the
// package's name, else one whose program is named after the package (xterm's "debian-xterm",
// not its "debian-uxterm"), else the first by id.
bool isMainEntryOf(const ApplicationEntry& entry, const std::string& package) {
    const std::string id = text::lowercased(entry.id);
    const auto dot = id.rfind('.');
    return id == package || (dot != std::string::npos && id.substr(dot + 1) == package);
}

bool runsProgramOf(const ApplicationEntry& entry, const std::string& package) {
    const auto program = entry.programWord();
    return program && text::lowercased(std::string(platform::lastPathComponent(*program))) == package;
}

} // namespace

std::vector<InstalledApp> PackageApps::apps(const LinuxPlaces& places, bool, const IconThemes& icons) const {
    std::vector<InstalledApp> apps;
    if (places.dpkgDatabase.empty() || places.systemDesktopEntries.empty()) return apps;
    const DpkgDatabase database = DpkgDatabase::read(places.dpkgDatabase);
    if (database.packages.empty()) return apps;
    const auto owners = DpkgDatabase::ownersIn(places.dpkgDatabase, std::string(kEntriesFolder), database);

    std::map<std::string, std::vector<ApplicationEntry>> entriesByPackage;
    for (const auto& folder : places.systemDesktopEntries) {
        for (auto& entry : readApplicationEntries(folder)) {
            if (!entry.isShown()) continue;
            const auto owner = owners.find(std::string(platform::lastPathComponent(entry.path)));
            if (owner == owners.end() || !database.isInstalled(owner->second)) continue;
            entriesByPackage[owner->second].push_back(std::move(entry));
        }
    }
    if (entriesByPackage.empty()) return apps;

    const auto dependents = database.allDependents();
    for (auto& [package, entries] : entriesByPackage) {
        const ApplicationEntry* main = nullptr;
        for (const auto& entry : entries) {
            if (isMainEntryOf(entry, package)) {
                main = &entry;
                break;
            }
        }
        for (std::size_t i = 0; !main && i < entries.size(); ++i) {
            if (runsProgramOf(entries[i], package)) main = &entries[i];
        }
        if (!main) main = &entries.front();
        const auto& record = database.packages.at(package);
        InstalledApp app;
        app.source = AppSource::package;
        app.url = main->path;
        app.identity = platform::identityOf(app.url);
        app.name = main->name(places.locales);
        app.bundleIdentifier = package;
        app.executableName = package;
        if (!record.version.empty()) {
            app.version = DpkgDatabase::upstreamVersion(record.version);
            app.packageVersion = record.version;
        }
        app.sizeOnDisk = record.installedSize;
        app.iconFile = main->iconFile(icons, {platform::parentPath(platform::parentPath(main->path))});
        for (const auto& entry : entries) {
            if (auto program = entry.program()) app.programs.push_back(*program);
            entry.addIconName(app.iconNames);
        }
        if (!app.programs.empty()) app.lastUsedDate = lastAccess(app.programs.front());
        app.isSystemPackage = record.essential || record.priority == "required";
        if (auto found = dependents.find(package); found != dependents.end()) app.requiredBy = found->second;
        app.isSelf = isVuzavoVuzerazName(main->id);
        apps.push_back(std::move(app));
    }
    return apps;
}

} // namespace daziru::uninstall
