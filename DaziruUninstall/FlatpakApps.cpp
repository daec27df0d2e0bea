#include "DaziruUninstall/FlatpakApps.h"

#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruUninstall/DesktopEntryFolder.h"
#include "DaziruUninstall/FileSystemHelpers.h"

#include <sys/stat.h>

namespace daziru::uninstall {

namespace {

using Fs = FileSystemHelpers;

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// An id as Flatpak writes them: at least three dot-separated parts of letters, digits, "_"
// and "-"; so a name read from the folder can be handed to the tool as an argument.
bool isFlatpakId(const std::string& id) {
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
    return dots >= 2;
}

// The deployed ids of one installation.
std::vector<std::string> deployed(const FlatpakInstallation& installation) {
    std::vector<std::string> ids;
    for (const auto& child : Fs::children(installation.path + "/app")) {
        const std::string id = Fs::lastPathComponent(child);
        if (isFlatpakId(id) && isFolder(child + "/current/active/files")) ids.push_back(id);
    }
    return ids;
}

} // namespace

std::vector<std::string> FlatpakApps::installedIds(const LinuxPlaces& places) {
    std::vector<std::string> ids;
    for (const auto& installation : places.flatpakInstallations) {
        auto found = deployed(installation);
        ids.insert(ids.end(), found.begin(), found.end());
    }
    return ids;
}

std::vector<InstalledApp> FlatpakApps::apps(const LinuxPlaces& places, bool computeSizes) const {
    std::vector<InstalledApp> apps;
    for (const auto& installation : places.flatpakInstallations) {
        const std::string exports = installation.path + "/exports/share";
        const auto entries = readApplicationEntries(exports + "/applications");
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
                if (!main && entry.id.starts_with(id + ".")) main = &entry;
            }
            if (main) {
                app.name = main->name(places.locales);
                app.iconFile = main->iconFile({exports});
            }
            app.executableName = std::string(platform::pathExtension(id)); // "Builder" of org.gnome.Builder
            if (computeSizes) app.sizeOnDisk = Fs::allocatedSize(app.url);
            apps.push_back(std::move(app));
        }
    }
    return apps;
}

} // namespace daziru::uninstall
