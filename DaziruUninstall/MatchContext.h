#pragma once

#include "DaziruUninstall/LibraryLocation.h"
#include "DaziruUninstall/Models.h"
#include "DaziruUninstall/SystemProbe.h"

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

// Everything the matching rules need about one application and the rest of the catalogue,
// built once per search. Identifiers are lowercase; names are normalized (lowercase letters and
// digits only).
struct MatchContext {
    InstalledApp app;
    std::vector<InstalledApp> otherApps; // every catalogued bundle at another URL, in order
    std::optional<std::string> primaryIdentifier;
    std::vector<std::string> embeddedIdentifiers; // only those of the application's own vendor
    std::unordered_set<std::string> otherIdentifiers;
    std::unordered_set<std::string> otherTeams;
    std::unordered_set<std::string> otherVendorPrefixes;
    std::unordered_set<std::string> otherVendorTokens; // also the first words of multi-word names
    std::unordered_set<std::string> otherNames;
    std::unordered_set<std::string> names; // own names of 3 or more characters, none generic
    bool hasInstalledTwin = false;         // the same identifier installed at another URL

    // `resolved` gives where applications' folders resolve to, as read before; the others are
    // resolved here.
    MatchContext(const InstalledApp& app, const std::vector<InstalledApp>& installedApps,
                 const std::unordered_map<std::string, std::string>* resolved = nullptr);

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
    std::vector<std::string> resolvedOtherBundles_;
};

} // namespace daziru::uninstall
