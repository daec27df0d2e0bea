#pragma once

#include "DaziruPlatform/OutsideFile.h"
#include "DaziruPlatform/SystemdUnits.h"
#include "DaziruUninstall/AppCatalog.h"
#include "DaziruUninstall/DesktopEntryFolder.h"
#include "DaziruUninstall/LeftoverFinder.h"
#include "DaziruUninstall/UninstallExecutor.h"
#include "DaziruUninstall/WrapperScript.h"
#include "tests/DaziruUninstall/RecordingRunner.h"
#include "tests/DaziruUninstall/ScriptedProbe.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace daziru::uninstall::test {

// Every launcher below the home that leads to a file of the home that is not there: menu,
// autostart and Desktop entries (hidden ones too), the user's systemd units and the timers that
// start a unit of theirs that is not there, links anywhere, and
// wrapper scripts in the launcher folders (what they name, followed or not). The Trash is left out.
inline std::set<std::string> launchersOfGonePrograms(const std::string& home) {
    namespace fs = std::filesystem;
    const auto exists = [](const std::string& path) { return fs::exists(path); };
    const auto inHome = [&](const std::string& path) { return path.starts_with(home + "/"); };
    std::set<std::string> found;
    for (const char* folder : {".local/share/applications", ".config/autostart", "Desktop"}) {
        for (const auto& entry : readApplicationEntries(home + "/" + folder)) {
            const auto program = entry.program(home);
            if (program && inHome(*program) && !exists(*program)) found.insert(entry.path);
        }
    }
    platform::SystemdSpecifiers specifiers;
    specifiers.home = home;
    std::error_code error;
    for (const auto& unit : fs::directory_iterator(home + "/.config/systemd/user", error)) {
        if (!unit.is_regular_file() || unit.path().extension() != ".service") continue;
        const auto text = platform::readOutsideFile(unit.path().string(), 1 << 20);
        const auto parsed = text ? platform::parseSystemdUnit(*text, specifiers) : platform::SystemdUnitFile{};
        if (!parsed.execStart.empty() && inHome(parsed.execStart.front()) && !exists(parsed.execStart.front())) {
            found.insert(unit.path().string());
        }
    }
    // A timer whose service is gone.
    for (const auto& timer : fs::directory_iterator(home + "/.config/systemd/user", error)) {
        if (!timer.is_regular_file() || timer.path().extension() != ".timer") continue;
        const auto text = platform::readOutsideFile(timer.path().string(), 1 << 20);
        const auto parsed = platform::parseSystemdTimer(text.value_or(""), timer.path().filename().string());
        if (!exists(home + "/.config/systemd/user/" + parsed.unit)) found.insert(timer.path().string());
    }
    for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = it->path().string();
        if (path == home + "/.local/share/Trash") {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink() && !exists(path)) found.insert(path);
        const std::string folder = it->path().parent_path().string();
        if (it->is_regular_file() && !it->is_symlink() && (folder == home + "/.local/bin" || folder == home + "/bin")) {
            const auto wrapper = WrapperScript::read(path, home);
            if (wrapper && wrapper->path && inHome(*wrapper->path) && !exists(*wrapper->path)) found.insert(path);
        }
    }
    return found;
}

// Every file and link below the home, the Trash left out: a file by its content, a link by where
// it leads, a folder as "/".
inline std::map<std::string, std::string> filesBelow(const std::string& home) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = it->path().string();
        if (path == home + "/.local/share/Trash") {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink()) {
            files[path] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            files[path] = "/";
        } else {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream contents;
            contents << in.rdbuf();
            files[path] = contents.str();
        }
    }
    return files;
}

// The catalogue of the roots, and the application of that name in it (nothing when none).
struct Catalogued {
    std::vector<InstalledApp> apps;
    const InstalledApp* named(const std::string& name) const {
        for (const auto& app : apps) {
            if (app.name == name) return &app;
        }
        return nullptr;
    }
};

inline Catalogued catalogue(const SearchRoots& roots) {
    return {AppCatalog{roots, std::make_shared<ScriptedProbe>()}.installedApps(true)};
}

// An uninstall as the user starts it: the application with its preselected leftovers and, when
// `takeOffered`, the folder offered with it ticked; every item moved into the tree's Trash.
inline UninstallReport uninstallByDefault(const SearchRoots& roots, const std::vector<InstalledApp>& apps,
                                          const InstalledApp& app, bool takeOffered = false) {
    const auto probe = std::make_shared<ScriptedProbe>();
    const InstalledApp chosen = takeOffered ? app.takingOffered() : app;
    const LeftoverFinder finder{roots, probe};
    const auto plan = UninstallPlan::uninstall(chosen, finder.leftovers(chosen, apps, {.computeSizes = true}));
    auto runner = std::make_shared<RecordingRunner>(roots.linuxPlaces->home + "/.local/share/Trash/files");
    return UninstallExecutor(runner, std::chrono::seconds(10), roots).execute(plan);
}

} // namespace daziru::uninstall::test
