/*
 * Lists application bundles by reading a few folders and the Info.plist inside each bundle found.
 * installedApps gathers the matching names of one folder, sorts them, then asks readBundleInfo for
 * each bundle's own name and identifier. Failures stay local: a folder that cannot be opened is
 * skipped, and a bundle without a usable Info.plist is still listed under its file name.
 */
#include "DaziruClutter/InstalledApps.h"

#include "DaziruClutter/DiskScanner.h"
#include "DaziruClutter/FileKind.h"
#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/OutsideFile.h"
#include "DaziruPlatform/Paths.h"

#include <dirent.h>

#include <algorithm>

namespace daziru::clutter {

namespace {

std::string stem(std::string_view fileName) {
    std::string_view extension = platform::pathExtension(fileName);
    if (extension.empty()) return std::string(fileName);
    // The extra 1 is the dot: "Mail.app" has 8 characters, and 8 - 3 - 1 leaves "Mail".
    return std::string(fileName.substr(0, fileName.size() - extension.size() - 1));
}

} // namespace

std::optional<platform::PropertyList> readBundleInfo(const std::string& bundlePath) {
    // The bundle's own link to its Info.plist is followed, as the bundle would be read.
    auto bytes = platform::readOutsideFile(bundlePath + "/Contents/Info.plist", kMaximumBundleInfoSize, true);
    if (!bytes) return std::nullopt;
    auto list = platform::parsePropertyList(*bytes);
    // A list whose root is not a dictionary counts as unreadable, so callers can look up keys
    // straight away.
    if (!list || !list->dictionary()) return std::nullopt;
    return std::move(list).value();
}

std::vector<std::string> ApplicationFolderScanner::defaultFolders() {
    std::string home = platform::withoutTrailingSlashes(DiskScanner::defaultRoot());
    // A home of "/" is replaced by nothing, which gives "/Applications" rather than
    // "//Applications".
    return {"/Applications", "/Applications/Utilities", (home == "/" ? "" : home) + "/Applications"};
}

std::vector<InstalledAppReference> ApplicationFolderScanner::installedApps() const {
    std::vector<InstalledAppReference> apps;
    for (const std::string& folder : folders) {
        DIR* directory = platform::openFolderLeavingAccessTime(folder);
        if (!directory) continue;
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(directory)) {
            std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            // Only this copy is lowered for the comparison; the name keeps its case, which the
            // path built below needs.
            std::string extension(platform::pathExtension(name));
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            // The name is copied because a later readdir may overwrite the entry it points into.
            if (extension == "app") names.emplace_back(name);
        }
        ::closedir(directory);
        // Sorting applies within one folder; the folders themselves keep their given order in the
        // result.
        std::sort(names.begin(), names.end());
        const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
        for (const std::string& name : names) {
            // Starts with the file name and no identifier, which remain if the bundle's
            // information cannot be read.
            InstalledAppReference app{stem(name), std::nullopt, prefix + name};
            if (auto info = readBundleInfo(app.url)) {
                if (auto bundleName = info->stringAt("CFBundleName")) app.name = *bundleName;
                app.bundleIdentifier = info->stringAt("CFBundleIdentifier");
            }
            apps.push_back(std::move(app));
        }
    }
    return apps;
}

} // namespace daziru::clutter
