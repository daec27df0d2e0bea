#pragma once

#include "DaziruUninstall/DesktopEntryFolder.h"
#include "DaziruUninstall/HomeItemOwners.h"
#include "DaziruUninstall/LibraryLocation.h"
#include "DaziruUninstall/MatchContext.h"
#include "DaziruUninstall/Models.h"
#include "DaziruUninstall/SearchRoots.h"
#include "DaziruUninstall/SystemProbe.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

    // What the searches of one request share, read once for all of them (a confirmation of many
    // applications): the menu's entries (HomeItemOwners::readMenu) with the program each runs,
    // and for the catalogue they were read with, who names which entry or icon and where each
    // application's folder resolves to. A search with another catalogue works those out itself.
    struct Menu {
        std::vector<ApplicationEntry> entries;
        std::vector<std::optional<std::string>> programs; // by entry
        std::vector<std::string> catalogue;               // the applications' URLs, in order
        std::shared_ptr<const HomeItemOwners> owners;      // of the catalogue and the menu
        std::unordered_map<std::string, std::string> resolved; // application URL: the folder it resolves to
        std::shared_ptr<const MatchContext::Catalogue> matching; // the catalogue's names and identifiers
        std::unordered_map<std::string, std::size_t> byPath;      // entry path: its index
        // The home's places searched (LibraryLocation::xdg) with what each holds, listed once.
        std::vector<LibraryLocation> locations;
        std::unordered_map<std::string, std::vector<std::string>> listings;
        static Menu read(const LinuxPlaces& places, std::shared_ptr<const std::vector<InstalledApp>> catalogue);
        bool readFor(const std::vector<InstalledApp>& catalogue) const;
    };

    SearchRoots roots;
    std::shared_ptr<const SystemProbe> probe;
    // Each search reads the menu itself without.
    std::shared_ptr<const Menu> menu;

    // The application's leftovers, most confident first. `installedApps` is the current
    // catalogue and may contain the application itself. Never fails: unreadable items are
    // simply not found.
    std::vector<Leftover> leftovers(const InstalledApp& app, const std::vector<InstalledApp>& installedApps,
                                    Options options) const;

    // The steps of a search, in the order it takes them.
    // A folder of desktop entries takes the entries of `menu` that lie in it as they were read.
    static std::vector<Leftover> scan(const LibraryLocation& location, const MatchContext& context,
                                      const SystemProbe& probe, const Menu* menu = nullptr);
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
