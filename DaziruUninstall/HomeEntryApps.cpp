#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruUninstall/HomeEntryApps.h"

#include "DaziruPlatform/Paths.h"
#include "DaziruUninstall/AppImageApps.h"
#include "DaziruUninstall/DesktopEntryFolder.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/HomeStarters.h"
#include "DaziruUninstall/ProgramFolder.h"
#include "DaziruUninstall/Text.h"
#include "DaziruUninstall/WrapperScript.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <utility>

namespace daziru::uninstall {

namespace {

using Fs = FileSystemHelpers;

// The path as the home spells it, when links lead it elsewhere in the home; nothing when it
// leads out of the home.
std::optional<std::string> inHome(const LinuxPlaces& places, const std::string& path) {
    const std::string home = Fs::resolvingSymlinks(places.home);
    const std::string resolved = Fs::resolvingSymlinks(path);
    if (!platform::isStrictlyInside(resolved, home)) return std::nullopt;
    return Fs::standardized(places.home) + resolved.substr(home.size());
}

} // namespace

HomeEntryApps::Reach HomeEntryApps::reach(const LinuxPlaces& places, const std::string& program) {
    const std::string written = Fs::standardized(program);
    Reach reach{written, written, {}, std::nullopt};
    auto target = inHome(places, written);
    if (!target) return reach;
    const std::string home = Fs::standardized(places.home);
    const auto addLauncher = [&](const std::string& launcher) {
        if (std::find(reach.launchers.begin(), reach.launchers.end(), launcher) == reach.launchers.end()) {
            reach.launchers.push_back(launcher);
        }
    };
    // Every link of a chain, as each one names the next.
    const auto addLinks = [&](std::string step) {
        for (int hops = 0; hops < 40 && Fs::isLink(step); ++hops) {
            if (platform::isStrictlyInside(step, home)) addLauncher(step);
            std::error_code error;
            const auto next = std::filesystem::read_symlink(step, error);
            if (error) break;
            step = Fs::standardized(next.is_absolute() ? next.string() : platform::parentPath(step) + "/" + next.string());
        }
    };
    addLinks(written);
    // A wrapper in the launcher folders stands for the program it starts (a wrapper may start
    // another one).
    for (int hops = 0; hops < 8; ++hops) {
        const std::string folder = platform::parentPath(*target);
        if (folder != home + "/.local/bin" && folder != home + "/bin") break;
        const auto wrapper = WrapperScript::read(*target, home);
        if (!wrapper) break;
        const auto next = wrapper->followable && wrapper->path ? inHome(places, *wrapper->path) : std::nullopt;
        if (next && *next == *target) break; // it starts itself
        if (!next || ::access(next->c_str(), F_OK) != 0) {
            // Its program stays where it is; one that is nowhere stays nowhere.
            std::error_code error;
            if (!wrapper->path || std::filesystem::exists(*wrapper->path, error)) {
                reach.unfollowed = InstalledApp::Unfollowed{*target, wrapper->path.value_or(wrapper->written)};
            }
            break;
        }
        addLauncher(*target);
        addLinks(*wrapper->path);
        target = next;
    }
    reach.target = *target;
    return reach;
}

std::vector<InstalledApp> HomeEntryApps::apps(const LinuxPlaces& places, bool computeSizes, const IconThemes& icons) const {
    // The entries of each program reached, in the order the programs first appear.
    struct Program {
        Reach reach;
        bool interpreted = false;
        std::vector<ApplicationEntry> entries;
        std::vector<std::string> launchers;
        ProgramFolder place;
        std::vector<InstalledApp::Unfollowed> unfollowed;
    };
    std::vector<Program> programs;
    std::map<std::string, std::size_t> byTarget;
    for (auto& entry : readApplicationEntries(places.homeDesktopEntries())) {
        // Sandboxed applications export entries of their own; those belong to their kind.
        if (entry.entry.value("X-Flatpak") || entry.entry.value("X-SnapInstanceName")) continue;
        // An entry the menu does not show is no program of the user's (it may hide a system one).
        if (!entry.isShown()) continue;
        const auto program = entry.program(places.home);
        if (!program || !platform::isStrictlyInside(Fs::standardized(*program), places.home)) continue;
        if (AppImageApps::isAppImageName(Fs::lastPathComponent(*program))) continue;
        if (::access(program->c_str(), F_OK) != 0) continue; // gone: its entry is an orphan
        Reach reached = reach(places, *program);
        const auto [known, first] = byTarget.emplace(reached.target, programs.size());
        if (first) programs.push_back({reached, false, {}, {}, {}, {}});
        auto& group = programs[known->second];
        if (reached.unfollowed && std::find(group.unfollowed.begin(), group.unfollowed.end(), *reached.unfollowed) ==
                                      group.unfollowed.end()) {
            group.unfollowed.push_back(*reached.unfollowed);
        }
        group.interpreted = group.interpreted || entry.runsThroughInterpreter();
        for (const auto& launcher : reached.launchers) {
            if (std::find(group.launchers.begin(), group.launchers.end(), launcher) == group.launchers.end()) {
                group.launchers.push_back(launcher);
            }
        }
        group.entries.push_back(std::move(entry));
    }
    // Each program's place, knowing the others': two programs are two rows, whatever folder they
    // share, so each keeps the other's files.
    std::vector<std::vector<std::string>> names;
    std::vector<std::string> others;
    for (const auto& program : programs) {
        std::vector<std::string> own{program.reach.program, program.reach.target};
        own.insert(own.end(), program.launchers.begin(), program.launchers.end());
        for (const auto& entry : program.entries) {
            own.push_back(entry.id);
            // "Tool" of a reverse-domain id ("org.example.Tool").
            if (const auto dot = entry.id.rfind('.'); dot != std::string::npos) own.push_back(entry.id.substr(dot + 1));
            own.push_back(entry.name(places.locales));
        }
        names.push_back(std::move(own));
        others.push_back(program.reach.target);
    }
    // Programs that autostart entries and the user's units run count as others too.
    for (const auto& starter : homeStarters(places)) {
        if (!starter.program.empty()) others.push_back(reach(places, starter.program).target);
    }
    for (std::size_t i = 0; i < programs.size(); ++i) {
        programs[i].place =
            ProgramFolder::of(places, programs[i].reach.target, names[i], programs[i].interpreted, others);
    }

    std::vector<InstalledApp> apps;
    for (const auto& program : programs) {
        const auto& [reach, interpreted, entries, launchers, place, unfollowed] = program;
        // One row per program: named by the entry called after it ("sketch.desktop" of
        // .../sketch), else by the first; the others (more actions, a copy) go with it.
        const std::string programName = text::lowercased(Fs::lastPathComponent(reach.program));
        const auto named = std::find_if(entries.begin(), entries.end(),
                                        [&](const ApplicationEntry& entry) { return text::lowercased(entry.id) == programName; });
        const ApplicationEntry& main = named == entries.end() ? entries.front() : *named;
        InstalledApp app;
        app.source = AppSource::homeEntry;
        // What goes first: the program's own folder or file; where the program stays, the
        // launcher itself.
        app.url = place.url.empty() ? main.path : place.url;
        app.kept = place.kept;
        app.offered = place.offered;
        app.unfollowed = unfollowed;
        app.identity = platform::identityOf(app.url);
        app.name = main.name(places.locales);
        app.bundleIdentifier = main.id;
        app.executableName = Fs::lastPathComponent(reach.program);
        app.programs = {reach.program};
        if (reach.target != reach.program) app.programs.push_back(reach.target);
        for (const auto& launcher : launchers) {
            if (!platform::isSameOrInside(launcher, app.url)) app.homeEntries.push_back(launcher);
        }
        for (const auto& entry : entries) {
            if (entry.path != app.url) app.homeEntries.push_back(entry.path);
            entry.addIconName(app.iconNames);
        }
        std::vector<std::string> iconFiles;
        if (auto icon = main.entry.value("Icon")) iconFiles = homeIconFiles(places, *icon);
        app.iconFile = homeEntryIconFile(places, icons, main, iconFiles);
        for (const auto& entry : entries) {
            const auto icon = entry.entry.value("Icon");
            if (&entry == &main || !icon) continue;
            for (auto& file : homeIconFiles(places, *icon)) {
                if (std::find(iconFiles.begin(), iconFiles.end(), file) == iconFiles.end()) iconFiles.push_back(std::move(file));
            }
        }
        for (auto& file : iconFiles) app.homeEntries.push_back(std::move(file));
        app.lastUsedDate = lastAccess(reach.program);
        app.isSelf = isVuzavoVuzerazName(main.id) || isVuzavoVuzerazName(reach.program);
        if (computeSizes) app.sizeOnDisk = Fs::allocatedSize(app.url);
        apps.push_back(std::move(app));
    }
    return apps;
}

} // namespace daziru::uninstall
