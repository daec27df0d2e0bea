/*
 * Chooses the file operations, usage dates and application list for the clutter screen, and works
 * out which paths its scan needs. make() decides once, from the sandbox mode. The other members of
 * ClutterEnvironment derive their answers from home and recentFiles anew at each call, so they
 * follow changes on disk. FixtureUsageProvider instead answers from a map of day counts that
 * make() reads from the fixture's JSON file.
 */
#include "VuzavoVuzeraz/Clutter/ClutterEnvironment.h"

#include "DaziruClutter/DesktopUsageProvider.h"
#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/OutsideFile.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/XdgFolders.h"
#include "VuzavoVuzeraz/Clutter/HomeAppsProvider.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <nlohmann/json.hpp>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vuzavo {

using daziru::clutter::ApplicationFolderScanner;
using daziru::clutter::ClutterFileError;
using daziru::clutter::DesktopUsageProvider;
using daziru::clutter::SystemClutterFileOperations;

namespace {

constexpr std::string_view fixtureFile = ".daziru-fixture/clutter.json";
constexpr std::string_view defaultLibrary = "Photos Library.photoslibrary";

// The names in a folder, hidden ones included; none when it cannot be listed.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* directory = daziru::platform::openFolderLeavingAccessTime(folder);
    if (!directory) return names;
    while (const dirent* entry = ::readdir(directory)) {
        std::string_view name = entry->d_name;
        // excludedPaths takes every name that begins with a dot, so these two would make it leave
        // out the home itself and its parent.
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    ::closedir(directory);
    return names;
}

// Compares the ending with ASCII letters lowered, so "Trip.PhotosLibrary" counts too. The length
// test comes first because the offset passed to substr would wrap around for a shorter name.
bool isPhotosLibraryName(std::string_view name) {
    constexpr std::string_view suffix = ".photoslibrary";
    if (name.size() < suffix.size()) return false;
    auto tail = name.substr(name.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(),
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b; });
}

using daziru::platform::joinPath;

// The folder with links resolved; the path as given when it cannot be resolved.
std::string resolvedFolder(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

} // namespace

ClutterEnvironment ClutterEnvironment::make() {
    ClutterEnvironment environment;
    environment.home = resolvedFolder(Sandbox::home());
    // Tested before isFixture(), so a sandbox that answers yes to both gets this set.
    if (Sandbox::isLinuxLayout()) {
        // Live places inside the fixture home (the XDG folders resolve there); removals through
        // the sandbox's Trash.
        environment.operations = std::make_shared<FixtureClutterFileOperations>();
        environment.usage = std::make_shared<DesktopUsageProvider>();
        environment.recentFiles = daziru::platform::xdgDataHome() + "/recently-used.xbel";
        environment.apps = std::make_shared<HomeAppsProvider>(
            daziru::uninstall::LinuxPlaces::of(environment.home, environment.home + "/.daziru-fixture/system"),
            ApplicationFolderScanner::defaultFolders());
    } else if (Sandbox::isFixture()) {
        // The provider's base has to be in path key form, because lastUsedDate compares it with
        // keys made by the same function. recentFiles stays empty in this branch, which makes
        // usageForScan return this provider.
        std::string base = clutterPathKey(environment.home);
        environment.operations = std::make_shared<FixtureClutterFileOperations>();
        environment.usage =
            std::make_shared<FixtureUsageProvider>(base, FixtureUsageProvider::read(joinPath(base, fixtureFile)));
        environment.apps =
            std::make_shared<ApplicationFolderScanner>(std::vector<std::string>{joinPath(base, "Applications")});
    } else {
        environment.operations = std::make_shared<SystemClutterFileOperations>();
        environment.usage = std::make_shared<DesktopUsageProvider>();
        environment.recentFiles = daziru::platform::xdgDataHome() + "/recently-used.xbel";
        environment.apps = std::make_shared<HomeAppsProvider>(daziru::uninstall::LinuxPlaces::live(Sandbox::home()),
                                                              ApplicationFolderScanner::defaultFolders());
    }
    return environment;
}

std::shared_ptr<const daziru::clutter::FileUsageProvider> ClutterEnvironment::usageForScan() const {
    if (recentFiles.empty()) return usage;
    auto loaded = DesktopUsageProvider::load(recentFiles);
    // A problem only adds a log line; the provider that load() returned is handed out either way.
    if (!loaded.problem.empty()) {
        daziru::platform::logLine("clutter",
                                  "the recently used list " + recentFiles + " " + loaded.problem + ", ignored");
    }
    return std::make_shared<DesktopUsageProvider>(std::move(loaded.provider));
}

std::vector<std::string> ClutterEnvironment::excludedPaths() const {
    std::string base = clutterPathKey(home);
    // These two are listed without looking whether they exist. An existing .Trash turns up again
    // in the loop over hidden names, which is one reason for removing duplicates at the end.
    std::vector<std::string> paths = {joinPath(base, "Library"), joinPath(base, ".Trash")};
    for (const auto& name : namesIn(base)) {
        if (name.starts_with('.')) paths.push_back(joinPath(base, name));
    }
    std::string pictures = joinPath(base, "Pictures");
    for (const auto& name : namesIn(pictures)) {
        if (isPhotosLibraryName(name)) paths.push_back(joinPath(pictures, name));
    }
    // unique() drops only equal neighbours, so the sort has to come first.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

std::string ClutterEnvironment::photosLibrary() const {
    std::string pictures = joinPath(clutterPathKey(home), "Pictures");
    std::vector<std::string> libraries;
    for (auto& name : namesIn(pictures)) {
        if (isPhotosLibraryName(name)) libraries.push_back(std::move(name));
    }
    // Orders names by the rules of the application's default locale. "photos.photoslibrary" and
    // "Photos.photoslibrary" compare equal here, and the byte comparison then puts the capital P
    // first, whatever order the folder was listed in.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(libraries.begin(), libraries.end(), [&](const std::string& left, const std::string& right) {
        int order = collator.compare(QString::fromStdString(left), QString::fromStdString(right));
        return order != 0 ? order < 0 : left < right; // a stable answer for names that compare equal
    });
    return joinPath(pictures, libraries.empty() ? std::string(defaultLibrary) : libraries.front());
}

std::map<std::string, double> FixtureUsageProvider::read(const std::string& file) {
    auto contents = daziru::platform::readOutsideFile(file);
    // Nesting depth is checked on the raw text, before a document is built from it.
    if (!contents || !daziru::platform::jsonNestingWithin(*contents)) return {};
    // With exceptions switched off, text that is not JSON comes back as a discarded value, which
    // the next line turns into an empty map.
    auto document = nlohmann::json::parse(*contents, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return {};
    auto facts = document.find("lastUsedDaysAgo");
    if (facts == document.end() || !facts->is_object()) return {};
    std::map<std::string, double> days;
    for (const auto& [relative, value] : facts->items()) {
        // One value of another type voids the whole map, including the entries already collected.
        if (!value.is_number()) return {};
        days[relative] = value.get<double>();
    }
    return days;
}

std::optional<FixtureUsageProvider::Date> FixtureUsageProvider::lastUsedDate(const std::string& path) const {
    std::string key = clutterPathKey(path);
    // With base "/home/a", the path "/home/a/x.txt" is looked up as "x.txt". "/home/ab/x.txt" also
    // starts with the base but has a "b" where the slash must be, so it has no date. The size test
    // keeps that index in range and refuses the home itself.
    if (key.size() <= base.size() + 1 || !key.starts_with(base) || key[base.size()] != '/') return std::nullopt;
    // The limit is written as a negated "<=" so that NaN, which fails every comparison, is refused
    // as well. Negative counts within the limit pass and give a date in the future.
    auto found = daysAgo.find(key.substr(base.size() + 1));
    // Beyond ten million days the date cannot be represented; such a value is no date at all.
    if (found == daysAgo.end() || !(std::abs(found->second) <= 1e7)) return std::nullopt;
    // Fractions of a day count: 0.5 becomes 43,200 seconds before the moment of the call.
    auto ago = std::chrono::duration<double>(found->second * 86400.0);
    return std::chrono::system_clock::now() - std::chrono::duration_cast<std::chrono::system_clock::duration>(ago);
}

} // namespace vuzavo
