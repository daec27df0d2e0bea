#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruUninstall/HomeEntryApps.h"

#include "DaziruPlatform/Paths.h"
#include "DaziruUninstall/AppImageApps.h"
#include "DaziruUninstall/DesktopEntryFolder.h"
#include "DaziruUninstall/FileSystemHelpers.h"

#include <unistd.h>

namespace daziru::uninstall {

namespace {

using Fs = FileSystemHelpers;

} // namespace

std::string HomeEntryApps::installLocation(const LinuxPlaces& places, const std::string& program) {
    for (const char* folder : {"opt", "Applications", ".local/opt"}) {
        const std::string base = platform::joinPath(places.home, folder);
        if (!platform::isStrictlyInside(program, base)) continue;
        const std::string rest = program.substr(base.size() + 1);
        const auto slash = rest.find('/');
        // A program directly in the folder is only itself.
        if (slash != std::string::npos) return base + "/" + rest.substr(0, slash);
    }
    return program;
}

std::vector<InstalledApp> HomeEntryApps::apps(const LinuxPlaces& places, bool computeSizes) const {
    std::vector<InstalledApp> apps;
    for (const auto& entry : readApplicationEntries(places.homeDesktopEntries())) {
        // Sandboxed applications export entries of their own; those belong to their kind.
        if (entry.entry.value("X-Flatpak") || entry.entry.value("X-SnapInstanceName")) continue;
        const auto program = entry.program();
        if (!program || !platform::isStrictlyInside(Fs::standardized(*program), places.home)) continue;
        if (AppImageApps::isAppImageName(Fs::lastPathComponent(*program))) continue;
        if (::access(program->c_str(), F_OK) != 0) continue; // gone: its entry is an orphan
        InstalledApp app;
        app.source = AppSource::homeEntry;
        app.url = installLocation(places, Fs::standardized(*program));
        app.identity = platform::identityOf(app.url);
        app.name = entry.name(places.locales);
        app.bundleIdentifier = entry.id;
        app.executableName = Fs::lastPathComponent(*program);
        app.programs = {*program};
        app.homeEntries.push_back(entry.path);
        if (auto icon = entry.entry.value("Icon")) {
            for (auto& file : homeIconFiles(places, *icon)) {
                if (!app.iconFile) app.iconFile = file;
                app.homeEntries.push_back(std::move(file));
            }
        }
        app.lastUsedDate = lastAccess(*program);
        app.isSelf = isVuzavoVuzerazName(entry.id) || isVuzavoVuzerazName(*program);
        if (computeSizes) app.sizeOnDisk = Fs::allocatedSize(app.url);
        apps.push_back(std::move(app));
    }
    return apps;
}

} // namespace daziru::uninstall
