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

    // What a folder holds, listed once for the searches of a request, and which of its items each
    // search must judge: those filed under one of its keys (MatchContext::listingKeys) and those
    // filed under none. An item is filed under every key by which a rule of the folder's style
    // could take it, so a search that judges only these finds what judging every item would.
    struct Listing {
        std::vector<std::string> children;
        // The folder's own stamp as it was listed, and when: a later request whose folder has the
        // same trusted stamp holds the same names and takes the listing over.
        std::optional<FileStamp> stamp;
        std::timespec listedAt{};
        bool indexed = false; // without, every item is judged
        std::unordered_map<std::string, std::vector<std::size_t>> byKey;
        std::vector<std::size_t> always;
        // The positions a search with these keys judges, in listing order.
        std::vector<std::size_t> judgedBy(const std::vector<std::string>& keys) const;
    };

    // What the searches of one request share, read once for all of them (a confirmation of many
    // applications): the menu's entries (HomeItemOwners::menuFolders) with the program each of the
    // searched folders runs, and for the catalogue they were read with, who names which entry or
    // icon and where each application's folder resolves to. A search with another catalogue works
    // those out itself.
    struct Menu {
        std::shared_ptr<const EntryFoldersReading> files;
        std::vector<std::optional<std::string>> programs; // by entry; none outside the searched folders
        std::vector<char> programWritten; // by entry: whether the program is as Exec writes it, not looked up
        std::vector<std::string> catalogue;               // the applications' URLs, in order
        std::shared_ptr<const HomeItemOwners> owners;      // of the catalogue and the menu
        std::shared_ptr<const ResolvedBundles> resolved;  // of the catalogue
        std::shared_ptr<const MatchContext::Catalogue> matching; // the catalogue's names and identifiers
        std::unordered_map<std::string, std::size_t> byPath;      // entry path: its index
        // The home's places searched (LibraryLocation::xdg) with what each holds, listed once.
        std::vector<LibraryLocation> locations;
        std::unordered_map<std::string, std::shared_ptr<const Listing>> listings;

        const std::vector<ApplicationEntry>& entries() const { return files->entries(); }
        // With `earlier`, a menu read before (for a catalogue, as the list loaded): what still holds
        // of it is taken over. The menu files whose stamps hold and, for the same catalogue (the
        // same list), its names, identifiers and owners; a folder's listing when the folder's stamp
        // holds (and for the menu's own folder, its entries and programs are the same). Where
        // applications resolve to and the programs found on the search path are read afresh.
        static Menu read(const LinuxPlaces& places, std::shared_ptr<const std::vector<InstalledApp>> catalogue,
                         const Menu* earlier = nullptr);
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
