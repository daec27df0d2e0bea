#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruUninstall/HomeEntryApps.h"

#include "DaziruPlatform/Paths.h"
#include "DaziruUninstall/AppImageApps.h"
#include "DaziruUninstall/DesktopEntryFolder.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/Text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <utility>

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

std::vector<InstalledApp> HomeEntryApps::apps(const LinuxPlaces& places, bool computeSizes, const IconThemes& icons) const {
    // The entries of each program, in the order the programs first appear.
    std::vector<std::pair<std::string, std::vector<ApplicationEntry>>> programs;
    std::map<std::string, std::size_t> byProgram;
    for (auto& entry : readApplicationEntries(places.homeDesktopEntries())) {
        // Sandboxed applications export entries of their own; those belong to their kind.
        if (entry.entry.value("X-Flatpak") || entry.entry.value("X-SnapInstanceName")) continue;
        // An entry the menu does not show is no program of the user's (it may hide a system one).
        if (!entry.isShown()) continue;
        const auto program = entry.program();
        if (!program || !platform::isStrictlyInside(Fs::standardized(*program), places.home)) continue;
        if (AppImageApps::isAppImageName(Fs::lastPathComponent(*program))) continue;
        if (::access(program->c_str(), F_OK) != 0) continue; // gone: its entry is an orphan
        const auto [known, first] = byProgram.emplace(*program, programs.size());
        if (first) programs.push_back({*program, {}});
        programs[known->second].second.push_back(std::move(entry));
    }

    std::vector<InstalledApp> apps;
    for (const auto& [program, entries] : programs) {
        // One row per program: named by the entry called after it ("sketch.desktop" of
        // .../sketch), else by the first; the others (more actions, a copy) go with it.
        const std::string programName = text::lowercased(Fs::lastPathComponent(program));
        const auto named = std::find_if(entries.begin(), entries.end(),
                                        [&](const ApplicationEntry& entry) { return text::lowercased(entry.id) == programName; });
        const ApplicationEntry& main = named == entries.end() ? entries.front() : *named;
        InstalledApp app;
        app.source = AppSource::homeEntry;
        // Run through a link that leads elsewhere in the home (~/.local/bin/drafty ->
        // ~/opt/drafty/drafty), the program is where the link leads and the link goes with it.
        // One that leads out of the home stays as it is written: it is not ours to move.
        const std::string written = Fs::standardized(program);
        const std::string target = Fs::resolvingSymlinks(written);
        const std::string home = Fs::resolvingSymlinks(places.home);
        const bool linked = target != written && platform::isStrictlyInside(target, home);
        app.url = installLocation(places, linked ? places.home + target.substr(home.size()) : written);
        app.identity = platform::identityOf(app.url);
        app.name = main.name(places.locales);
        app.bundleIdentifier = main.id;
        app.executableName = Fs::lastPathComponent(program);
        app.programs = {program};
        if (linked) {
            app.programs.push_back(target);
            struct stat info {};
            if (::lstat(written.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && !platform::isSameOrInside(written, app.url)) {
                app.homeEntries.push_back(written);
            }
        }
        for (const auto& entry : entries) {
            app.homeEntries.push_back(entry.path);
            entry.addIconName(app.iconNames);
        }
        std::vector<std::string> iconFiles;
        if (auto icon = main.entry.value("Icon")) iconFiles = homeIconFiles(places, *icon);
        app.iconFile = homeEntryIconFile(places, icons, main, iconFiles);
        for (auto& file : iconFiles) app.homeEntries.push_back(std::move(file));
        app.lastUsedDate = lastAccess(program);
        app.isSelf = isVuzavoVuzerazName(main.id) || isVuzavoVuzerazName(program);
        if (computeSizes) app.sizeOnDisk = Fs::allocatedSize(app.url);
        apps.push_back(std::move(app));
    }
    return apps;
}

} // namespace daziru::uninstall
