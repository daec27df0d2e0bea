#pragma once

#include "DaziruUninstall/Models.h"
#include "DaziruUninstall/SearchRoots.h"
#include "DaziruUninstall/SystemProbe.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::uninstall {

// The application bundles installed in the catalogued folders, each described as an
// InstalledApp. Keeps no state between calls.
struct AppCatalog {
    SearchRoots roots; // only the application folders and the system roots are used
    std::shared_ptr<const SystemProbe> probe;

    // The catalogue sorted by name in file-name order. Bundles are described in parallel; with
    // `computeSizes` false no bundle is measured and every size stays unknown. Never fails:
    // a bundle without a readable Info.plist is left out.
    std::vector<InstalledApp> installedApps(bool computeSizes) const;

    // The bundles to describe, as listed (not resolved), each once, in discovery order: the
    // ".app" entries of each folder and of its visible sub-folders, one level down only.
    std::vector<std::string> applicationBundleURLs() const;

    // One bundle; nothing when it has no readable Info.plist.
    static std::optional<InstalledApp> makeApp(const std::string& url, const SystemProbe& probe,
                                               const std::vector<std::string>& systemRoots,
                                               const std::set<std::string>& running, bool computeSize);

    // Identifiers of the applications, extensions, services and helpers nested in the bundle,
    // sorted, without the excluded primary one, Apple's and names that are no identifiers.
    static std::vector<std::string> embeddedBundleIdentifiers(const std::string& bundle,
                                                              const std::optional<std::string>& excluding);
};

// The order of names in file lists: runs of digits compare by value, case does not count
// (Unicode case folding). Negative, zero or positive, like strcmp.
int localizedStandardCompare(std::string_view a, std::string_view b);

} // namespace daziru::uninstall
