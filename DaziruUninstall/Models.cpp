/*
 * Gives the enums of the model their text names and works out the answers that InstalledApp,
 * LaunchDomain and OrphanGroup derive from their fields. Each enum here has one table that serves
 * both directions, name and lookup, and two of the tables also fill the public lists of all cases.
 * The methods read their own object and change nothing in it; takingOffered hands back an altered
 * copy.
 */
#include "DaziruUninstall/Models.h"

#include "DaziruPlatform/Paths.h"
#include "DaziruUninstall/Text.h"
#include "DaziruUninstall/ValueTables.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace daziru::uninstall {

namespace {

using detail::RawTable;

constexpr RawTable<RemovalBlocker, 4> kBlockers{{{
    {RemovalBlocker::appleSystemApp, "appleSystemApp"},
    {RemovalBlocker::isVuzavoVuzeraz, "isVuzavoVuzeraz"},
    {RemovalBlocker::systemPackage, "systemPackage"},
    {RemovalBlocker::requiredByPackages, "requiredByPackages"},
}}};

constexpr RawTable<AppSource, 6> kSources{{{
    {AppSource::bundle, "bundle"},
    {AppSource::flatpak, "flatpak"},
    {AppSource::snap, "snap"},
    {AppSource::appImage, "appImage"},
    {AppSource::package, "package"},
    {AppSource::homeEntry, "homeEntry"},
}}};

// The row count is part of the type, so a new kind needs its enumerator, its row here and a higher
// kLeftoverKindCount together. Row order is the order of kAllLeftoverKinds.
constexpr RawTable<LeftoverKind, kLeftoverKindCount> kKinds{{{
    {LeftoverKind::applicationSupport, "applicationSupport"},
    {LeftoverKind::cache, "cache"},
    {LeftoverKind::preferences, "preferences"},
    {LeftoverKind::byHostPreferences, "byHostPreferences"},
    {LeftoverKind::container, "container"},
    {LeftoverKind::groupContainer, "groupContainer"},
    {LeftoverKind::savedApplicationState, "savedApplicationState"},
    {LeftoverKind::logs, "logs"},
    {LeftoverKind::httpStorage, "httpStorage"},
    {LeftoverKind::webKitData, "webKitData"},
    {LeftoverKind::cookies, "cookies"},
    {LeftoverKind::applicationScripts, "applicationScripts"},
    {LeftoverKind::launchAgent, "launchAgent"},
    {LeftoverKind::launchDaemon, "launchDaemon"},
    {LeftoverKind::privilegedHelperTool, "privilegedHelperTool"},
    {LeftoverKind::kernelExtension, "kernelExtension"},
    {LeftoverKind::internetPlugIn, "internetPlugIn"},
    {LeftoverKind::service, "service"},
    {LeftoverKind::quickLookPlugIn, "quickLookPlugIn"},
    {LeftoverKind::spotlightImporter, "spotlightImporter"},
    {LeftoverKind::preferencePane, "preferencePane"},
    {LeftoverKind::receipt, "receipt"},
    {LeftoverKind::packageReceipt, "packageReceipt"},
    {LeftoverKind::packagePayload, "packagePayload"},
    {LeftoverKind::temporaryFiles, "temporaryFiles"},
    {LeftoverKind::desktopEntry, "desktopEntry"},
    {LeftoverKind::icon, "icon"},
    {LeftoverKind::mimeAssociation, "mimeAssociation"},
    {LeftoverKind::systemdUnit, "systemdUnit"},
}}};

constexpr RawTable<LibraryDomain, 3> kDomains{{{
    {LibraryDomain::user, "user"},
    {LibraryDomain::local, "local"},
    {LibraryDomain::system, "system"},
}}};

// Tied to kMatchReasonCount and kAllMatchReasons in the same way as the kinds above.
constexpr RawTable<MatchReason, kMatchReasonCount> kReasons{{{
    {MatchReason::bundleIdentifier, "bundleIdentifier"},
    {MatchReason::embeddedBundleIdentifier, "embeddedBundleIdentifier"},
    {MatchReason::bundleIdentifierPrefix, "bundleIdentifierPrefix"},
    {MatchReason::teamIdentifier, "teamIdentifier"},
    {MatchReason::teamSignedBundle, "teamSignedBundle"},
    {MatchReason::launchJobProgram, "launchJobProgram"},
    {MatchReason::launchJobAssociatedBundle, "launchJobAssociatedBundle"},
    {MatchReason::launchJobLabel, "launchJobLabel"},
    {MatchReason::packageReceipt, "packageReceipt"},
    {MatchReason::packagePayload, "packagePayload"},
    {MatchReason::vendorFolderAppName, "vendorFolderAppName"},
    {MatchReason::vendorFolder, "vendorFolder"},
    {MatchReason::appNameInBundleIdentifier, "appNameInBundleIdentifier"},
    {MatchReason::appName, "appName"},
    {MatchReason::orphanedBundleIdentifier, "orphanedBundleIdentifier"},
}}};

// Takes the enum column of a table, so a list of cases cannot drift from the names beside it.
template <class Enum, std::size_t N>
constexpr std::array<Enum, N> casesOf(const RawTable<Enum, N>& table) {
    std::array<Enum, N> cases{};
    for (std::size_t i = 0; i < N; ++i) cases[i] = table.rows[i].first;
    return cases;
}

} // namespace

// Both initializers are constant expressions, so these lists are filled before any dynamic
// initialization and other globals may read them at startup.
const std::array<LeftoverKind, kLeftoverKindCount> kAllLeftoverKinds = casesOf(kKinds);
const std::array<MatchReason, kMatchReasonCount> kAllMatchReasons = casesOf(kReasons);

// In each pair below, writing and reading share a table: changing a row's text changes both at
// once, and text written with the old spelling is no longer recognised.
std::string_view rawValue(RemovalBlocker blocker) { return kBlockers.name(blocker); }
std::optional<RemovalBlocker> removalBlockerFromRawValue(std::string_view raw) { return kBlockers.find(raw); }
std::string_view rawValue(AppSource source) { return kSources.name(source); }
std::optional<AppSource> appSourceFromRawValue(std::string_view raw) { return kSources.find(raw); }
std::string_view rawValue(LeftoverKind kind) { return kKinds.name(kind); }
std::optional<LeftoverKind> leftoverKindFromRawValue(std::string_view raw) { return kKinds.find(raw); }
std::string_view rawValue(LibraryDomain domain) { return kDomains.name(domain); }
std::optional<LibraryDomain> libraryDomainFromRawValue(std::string_view raw) { return kDomains.find(raw); }
std::string_view rawValue(MatchReason reason) { return kReasons.name(reason); }
std::optional<MatchReason> matchReasonFromRawValue(std::string_view raw) { return kReasons.find(raw); }

// The user counts for the gui domain alone: user 501 gives "gui/501", while a system domain gives
// "system" whatever its user field holds.
std::string LaunchDomain::target() const {
    return kind == Kind::gui ? "gui/" + std::to_string(user) : std::string("system");
}

// Duplicates are kept, and without a bundle identifier the first element is an embedded one, so a
// caller cannot take the front for the primary identifier.
std::vector<std::string> InstalledApp::ownedIdentifiers() const {
    std::vector<std::string> owned;
    owned.reserve(embeddedBundleIdentifiers.size() + 1);
    if (bundleIdentifier) owned.push_back(text::lowercased(*bundleIdentifier));
    for (const auto& embedded : embeddedBundleIdentifiers) owned.push_back(text::lowercased(embedded));
    return owned;
}

// The first matching test wins, so the order decides which reason is reported when several hold: a
// system package that others also depend on yields systemPackage, not requiredByPackages.
std::optional<RemovalBlocker> InstalledApp::removalBlocker() const {
    if (isSelf) return RemovalBlocker::isVuzavoVuzeraz;
    if (isAppleSystemApp) return RemovalBlocker::appleSystemApp;
    if (isSystemPackage) return RemovalBlocker::systemPackage;
    if (!requiredBy.empty()) return RemovalBlocker::requiredByPackages;
    return std::nullopt;
}

// Items not yet measured count as 0, so the sum is a lower figure until all sizes are in; an empty
// group gives 0.
std::int64_t OrphanGroup::totalSize() const {
    std::int64_t total = 0;
    for (const auto& item : items) total += item.sizeOnDisk;
    return total;
}

// Details come from this object's offered while the changes go to the copy, so the original still
// holds its offer and the user's choice can be undone by dropping the copy.
InstalledApp InstalledApp::takingOffered() const {
    if (!offered) return *this;
    InstalledApp taken = *this;
    taken.url = offered->path;
    // Must change along with the url: the identity describes what was seen at that path, and the
    // program file's identity would not match the folder.
    taken.identity = offered->identity;
    taken.sizeOnDisk = offered->bytes;
    // Entries inside the folder move with it; left in the list, they would be looked for again as
    // separate items. With the folder /home/a/foo, /home/a/foo/foo.desktop is dropped and
    // /home/a/bin/foo stays.
    std::erase_if(taken.homeEntries, [&](const std::string& item) { return platform::isSameOrInside(item, offered->path); });
    // What leads into the folder goes with it, so nothing is left that runs a gone program.
    for (const auto& launcher : offered->launchers) {
        // A launcher may already be listed as a home entry, and a second copy would name the same
        // item twice.
        if (std::find(taken.homeEntries.begin(), taken.homeEntries.end(), launcher) == taken.homeEntries.end()) {
            taken.homeEntries.push_back(launcher);
        }
    }
    // What stayed inside the folder goes with it; a folder around it still stays.
    if (taken.kept && platform::isSameOrInside(taken.kept->path, offered->path)) taken.kept.reset();
    // Makes the call repeatable: a second takingOffered on the result returns it unchanged.
    taken.offered.reset();
    return taken;
}

} // namespace daziru::uninstall
