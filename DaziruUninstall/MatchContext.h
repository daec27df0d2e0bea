#pragma once

#include "DaziruUninstall/LibraryLocation.h"
#include "DaziruUninstall/Models.h"
#include "DaziruUninstall/SystemProbe.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace daziru::uninstall {

// The verdict of one matching rule.
struct Match {
    MatchConfidence confidence = MatchConfidence::weak;
    MatchReason reason = MatchReason::appName;
    bool operator==(const Match&) const = default;
};

// Keys the other applications of a catalogue give (identifiers, teams, names …): what the whole
// catalogue gives less what the searched application gives itself, so that one count of the
// catalogue serves every search of a request.
class OtherKeys {
public:
    using Counts = std::unordered_map<std::string, int>;
    OtherKeys() : all_(std::make_shared<const Counts>()) {}
    OtherKeys(std::shared_ptr<const Counts> all, Counts less) : all_(std::move(all)), less_(std::move(less)) {}
    bool contains(const std::string& key) const {
        const auto found = all_->find(key);
        if (found == all_->end()) return false;
        const auto own = less_.find(key);
        return found->second > (own == less_.end() ? 0 : own->second);
    }
    // Whether any key the others give satisfies `test`.
    template <class Test>
    bool any(Test&& test) const {
        for (const auto& [key, count] : *all_) {
            if (contains(key) && test(key)) return true;
        }
        return false;
    }

private:
    std::shared_ptr<const Counts> all_;
    Counts less_;
};

// Where the applications of a catalogue lie once links are resolved, by position in it, and the
// positions by that folder, so the applications a path lies in are found by its own folders.
struct ResolvedBundles {
    std::vector<std::string> paths;
    std::unordered_map<std::string, std::vector<std::size_t>> byPath;
    // Each as FileSystemHelpers::resolvingSymlinks gives it; the applications of one folder share
    // the folder's resolution.
    static std::shared_ptr<const ResolvedBundles> of(const std::vector<InstalledApp>& apps);
    // The positions of the applications whose folder is the resolved path or holds it, each
    // given to `take` until it answers true; whether one did.
    template <class Take>
    bool anyHolding(const std::string& resolved, Take&& take) const;
};

// Everything the matching rules need about one application and the rest of the catalogue,
// built once per search. Identifiers are lowercase; names are normalized (lowercase letters and
// digits only).
struct MatchContext {
    InstalledApp app;
    // What each application of a catalogue gives the others' keys, and the keys counted over the
    // whole catalogue: worked out once for every search of a request.
    struct Catalogue {
        struct Given {
            std::string url; // standardized
            std::vector<std::string> identifiers, teams, vendorPrefixes, vendorTokens, names, bundleIdentifiers;
            std::string name; // the application's name, normalized
        };
        std::shared_ptr<const std::vector<InstalledApp>> list;
        std::vector<Given> apps; // by application of the list
        std::shared_ptr<const OtherKeys::Counts> identifiers, teams, vendorPrefixes, vendorTokens, names,
            bundleIdentifiers;
        // Positions by normalized name, by lowercase identifier and by program (see copies).
        std::unordered_map<std::string, std::vector<std::size_t>> byName, byIdentifier, byProgram;
        static std::shared_ptr<const Catalogue> of(std::shared_ptr<const std::vector<InstalledApp>> list);
    };

    // Every catalogued bundle at another URL, in order (into the catalogue the context keeps).
    std::vector<const InstalledApp*> otherApps;
    std::optional<std::string> primaryIdentifier;
    std::vector<std::string> embeddedIdentifiers; // only those of the application's own vendor
    OtherKeys otherIdentifiers;
    OtherKeys otherTeams;
    OtherKeys otherVendorPrefixes;
    OtherKeys otherVendorTokens; // also the first words of multi-word names
    OtherKeys otherNames;
    std::unordered_set<std::string> names; // own names of 3 or more characters, none generic
    bool hasInstalledTwin = false;         // the same identifier installed at another URL

    // The keys under which a listing indexes the items this application's rules may take: its
    // identifiers, names and vendor as the rules compare them, its URL, programs and identifier as
    // written (see LeftoverFinder::Listing).
    std::vector<std::string> listingKeys;

    // `catalogue`, when given, is that of `installedApps` (the same applications), worked out
    // before, and `resolved` where its applications' folders resolve to, read for the request;
    // without them both are worked out here.
    MatchContext(const InstalledApp& app, const std::vector<InstalledApp>& installedApps,
                 std::shared_ptr<const ResolvedBundles> resolved = nullptr,
                 std::shared_ptr<const Catalogue> catalogue = nullptr);

    // The other applications that are copies of this one: the same name, identifier or program.
    std::vector<const InstalledApp*> copies() const;

    // A file name judged by its full name and by its stem (bundle extensions stripped); the more
    // confident verdict wins.
    std::optional<Match> identifierMatch(std::string_view name) const;
    // A stem judged by the application's names.
    std::optional<Match> nameMatch(std::string_view name) const;
    // Whether the name is the vendor of the application's identifier (Maker of com.maker.editor).
    bool isVendorFolderName(std::string_view name) const;
    // Names the application's own items bear inside its vendor's folder.
    std::unordered_set<std::string> vendorChildNames() const;
    // The items a vendor folder yields: the folder itself, or those of its children that match.
    std::vector<std::pair<std::string, Match>> vendorFolderMatches(const std::string& folder) const;
    // Whether the path is, or lies inside, the bundle of another installed application.
    bool isInsideOtherApp(const std::string& path) const;
    // The same for a path whose links are resolved already.
    bool isResolvedInsideOtherApp(const std::string& resolved) const;
    // Whether a folder, its links resolved already, holds the program or bundle of an application
    // of the catalogue, this one's included: it is that install, never anyone's leftover.
    bool resolvedHoldsAnApp(const std::string& resolved) const;

    // A launchd property list judged by its program, associated bundles, label and file name;
    // `plist` is nothing when the list could not be read.
    std::optional<Match> launchdMatch(std::string_view fileName, const std::optional<LaunchdPlist>& plist) const;
    // A foreign bundle (plug-in, service, extension) judged by its identifier, file name,
    // signing team and name.
    std::optional<Match> bundleMatch(const std::string& bundle, const SystemProbe& probe) const;

    // The primary identifier followed by the kept embedded ones.
    const std::vector<std::string>& ownedIdentifiers() const { return owned_; }

private:
    std::optional<Match> identifierMatchOfCandidate(const std::string& candidate) const;

    std::vector<std::string> owned_;
    std::string ownURL_; // standardized
    std::shared_ptr<const Catalogue> catalogue_;
    std::shared_ptr<const ResolvedBundles> resolved_; // of the catalogue
};

template <class Take>
bool ResolvedBundles::anyHolding(const std::string& resolved, Take&& take) const {
    if (byPath.empty() || resolved.empty()) return false;
    const auto at = [&](const std::string& folder) {
        const auto found = byPath.find(folder);
        if (found == byPath.end()) return false;
        for (const auto index : found->second) {
            if (take(index)) return true;
        }
        return false;
    };
    if (at(resolved)) return true;
    // Every folder above it, the root included.
    for (auto slash = resolved.rfind('/'); slash != std::string::npos && slash > 0; slash = resolved.rfind('/', slash - 1)) {
        if (at(resolved.substr(0, slash))) return true;
    }
    return resolved.front() == '/' && resolved != "/" && at("/");
}

} // namespace daziru::uninstall
