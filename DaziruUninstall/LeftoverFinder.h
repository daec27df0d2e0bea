#pragma once

#include "DaziruUninstall/DesktopEntryFolder.h"
#include "DaziruUninstall/LibraryLocation.h"
#include "DaziruUninstall/MatchContext.h"
#include "DaziruUninstall/Models.h"
#include "DaziruUninstall/SearchRoots.h"
#include "DaziruUninstall/SystemProbe.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace daziru::uninstall {

// Finds the files and folders outside an application's bundle that belong to it, each with how
// sure the engine is and why. Keeps no state between searches; blocking, so callers run it on a
// worker thread.
struct LeftoverFinder {
    struct Options {
        bool computeSizes = false;           // measure every item but package receipts
        bool includePackageReceipts = false; // add installer receipts and the files they installed
        bool operator==(const Options&) const = default;
    };

    SearchRoots roots;
    std::shared_ptr<const SystemProbe> probe;
    // The menu's entries as read for many searches at once (HomeItemOwners::readMenu); each
    // search reads them itself without.
    std::shared_ptr<const std::vector<ApplicationEntry>> menu;

    // The application's leftovers, most confident first. `installedApps` is the current
    // catalogue and may contain the application itself. Never fails: unreadable items are
    // simply not found.
    std::vector<Leftover> leftovers(const InstalledApp& app, const std::vector<InstalledApp>& installedApps,
                                    Options options) const;

    // The steps of a search, in the order it takes them.
    static std::vector<Leftover> scan(const LibraryLocation& location, const MatchContext& context,
                                      const SystemProbe& probe);
    static std::vector<Leftover> packageLeftovers(const MatchContext& context, const SearchRoots& roots,
                                                  const SystemProbe& probe);
    // De-duplicates (the more confident item stays), drops items inside the application's or
    // another application's bundle and items inside an at-least-as-confident item, and sorts.
    static std::vector<Leftover> finalize(std::vector<Leftover> items, const MatchContext& context);

    // Whether a path a package lists is checked on disk as one of its leftovers: a bundle that is
    // not inside another bundle, or a direct child of a launchd, helper tool or command folder.
    static bool isPayloadCandidate(std::string_view path);
    // Lowercase extensions that mark a bundle among a package's files.
    static const std::unordered_set<std::string>& payloadBundleExtensions();
};

} // namespace daziru::uninstall
