#pragma once

#include "DaziruUninstall/Models.h"
#include "DaziruUninstall/SearchRoots.h"
#include "DaziruUninstall/SystemProbe.h"

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace daziru::uninstall {

// Finds leftovers named after bundle identifiers that no installed or running application owns,
// that no protection rule covers and that the system knows no application for, grouped by
// identifier. Keeps no state between searches; blocking, so callers run it on a worker thread.
struct OrphanFinder {
    // Identifiers beginning with one of these belong to the system or to frameworks that many
    // applications embed; they are never orphans.
    static const std::array<std::string_view, 26> protectedPrefixes;

    // What is still in use during one search.
    struct Guard {
        std::unordered_set<std::string> installedIdentifiers; // owned by the catalogue or running
        std::unordered_set<std::string> installedVendorPrefixes;
        std::unordered_set<std::string> installedTeams;

        Guard(const std::vector<InstalledApp>& installedApps, const std::set<std::string>& running);
        // Whether a leftover named after the (lowercase) identifier, in a group container of the
        // team when one is given, may still belong to something in use.
        bool protects(const std::string& identifier, const std::optional<std::string>& team) const;
    };

    SearchRoots roots;
    std::shared_ptr<const SystemProbe> probe;

    // The orphan groups, largest first; with `computeSizes` false every size stays 0. Never fails.
    std::vector<OrphanGroup> orphans(const std::vector<InstalledApp>& installedApps, bool computeSizes) const;

    static std::vector<OrphanGroup> search(const std::vector<InstalledApp>& installedApps, bool computeSizes,
                                           const SearchRoots& roots, const SystemProbe& probe);
};

} // namespace daziru::uninstall
