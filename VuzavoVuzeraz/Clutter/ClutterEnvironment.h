#pragma once

#include "DaziruClutter/ClutterFileOperations.h"
#include "DaziruClutter/FileUsageProvider.h"
#include "DaziruClutter/InstalledApps.h"
#include "VuzavoVuzeraz/Shell/FixtureClutterFileOperations.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vuzavo {

// Everything through which the clutter screen touches the system, chosen once when its model is
// made: the live machine, or a fixture home whose Trash, usage dates and installed applications
// stay inside it. Holds no mutable state; copies may go to worker threads.
struct ClutterEnvironment {
    // The scanned folder and the root of every path key, with symbolic links resolved: the scan
    // resolves its root, so every comparison with the paths it finds uses this form.
    std::string home;
    std::shared_ptr<daziru::clutter::ClutterFileOperations> operations;
    std::shared_ptr<const daziru::clutter::FileUsageProvider> usage;
    // The desktop's list of recently used files, read afresh for every scan; empty with a fixture home.
    std::string recentFiles;
    std::shared_ptr<const daziru::clutter::InstalledAppsProvider> apps;

    // The usage source of one scan: in live mode a new one that has just read `recentFiles` (a list
    // it cannot use is logged and ignored), else `usage`. Reads a file, so callers run it off the
    // main thread.
    std::shared_ptr<const daziru::clutter::FileUsageProvider> usageForScan() const;

    // The live set or, with a fixture home, the fixture set (reading ".daziru-fixture/clutter.json").
    static ClutterEnvironment make();

    // Absolute paths the clutter scan leaves out: the home's Library and .Trash, every hidden entry
    // of the home and every Photos library in Pictures; without duplicates, sorted. Lists folders,
    // so callers run it off the main thread.
    std::vector<std::string> excludedPaths() const;
    // The first Photos library in the home's Pictures (by name, ignoring case), or the default
    // name there when there is none; it need not exist.
    std::string photosLibrary() const;
};

// Last-used dates from the fixture file: days before now, by path relative to the fixture home.
class FixtureUsageProvider final : public daziru::clutter::FileUsageProvider {
public:
    std::string base; // path key of the fixture home
    std::map<std::string, double> daysAgo;

    FixtureUsageProvider(std::string base, std::map<std::string, double> daysAgo)
        : base(std::move(base)), daysAgo(std::move(daysAgo)) {}

    // The "lastUsedDaysAgo" map of the fixture file; empty when the file is missing, unreadable,
    // not JSON, lacks the key or holds any value that is not a number.
    static std::map<std::string, double> read(const std::string& file);

    std::optional<Date> lastUsedDate(const std::string& path) const override;
};

} // namespace vuzavo
