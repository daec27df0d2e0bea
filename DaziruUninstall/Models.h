#pragma once

#include "DaziruPlatform/FileIdentity.h"

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::uninstall {

// This application's own bundle identifier (lowercase); the catalogue marks the bundle that
// carries it so that it is never offered for removal.
inline constexpr std::string_view vuzavoVuzerazBundleIdentifier = "com.vuzavo.vuzavovuzeraz";

using Date = std::chrono::system_clock::time_point;

// Why an application may not be removed.
// A package the system needs (essential or of required priority) or that installed packages
// depend on would take more than itself with it, so it is never offered for removal.
enum class RemovalBlocker { appleSystemApp, isVuzavoVuzeraz, systemPackage, requiredByPackages };
inline constexpr std::array<RemovalBlocker, 4> kAllRemovalBlockers = {
    RemovalBlocker::appleSystemApp, RemovalBlocker::isVuzavoVuzeraz, RemovalBlocker::systemPackage,
    RemovalBlocker::requiredByPackages};
std::string_view rawValue(RemovalBlocker blocker);
std::optional<RemovalBlocker> removalBlockerFromRawValue(std::string_view raw);

// What a leftover is.
enum class LeftoverKind {
    applicationSupport,
    cache,
    preferences,
    byHostPreferences,
    container,
    groupContainer,
    savedApplicationState,
    logs,
    httpStorage,
    webKitData,
    cookies,
    applicationScripts,
    launchAgent,
    launchDaemon,
    privilegedHelperTool,
    kernelExtension,
    internetPlugIn,
    service,
    quickLookPlugIn,
    spotlightImporter,
    preferencePane,
    receipt,
    packageReceipt,
    packagePayload,
    temporaryFiles,
    desktopEntry,    // a desktop entry in the home (menu entry, autostart entry)
    icon,            // an icon the application put in the home
    mimeAssociation, // its lines in the home's mimeapps.list; removed as lines, the file stays
    systemdUnit,     // a systemd user unit
};
inline constexpr std::size_t kLeftoverKindCount = 29;
extern const std::array<LeftoverKind, kLeftoverKindCount> kAllLeftoverKinds;
std::string_view rawValue(LeftoverKind kind);
std::optional<LeftoverKind> leftoverKindFromRawValue(std::string_view raw);

// Which tree a leftover lives in: the user's Library and temporary folders, the machine-wide
// Library, or records the system keeps itself (installer package receipts).
enum class LibraryDomain { user, local, system };
inline constexpr std::array<LibraryDomain, 3> kAllLibraryDomains = {LibraryDomain::user, LibraryDomain::local,
                                                                    LibraryDomain::system};
std::string_view rawValue(LibraryDomain domain);
std::optional<LibraryDomain> libraryDomainFromRawValue(std::string_view raw);

// How sure the engine is that an item belongs to an application; ordered by raw value.
enum class MatchConfidence : int { weak = 0, strong = 1, exact = 2 };
inline constexpr std::array<MatchConfidence, 3> kAllMatchConfidences = {MatchConfidence::weak, MatchConfidence::strong,
                                                                        MatchConfidence::exact};
constexpr int rawValue(MatchConfidence confidence) { return static_cast<int>(confidence); }
constexpr std::optional<MatchConfidence> matchConfidenceFromRawValue(int raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<MatchConfidence>(raw);
}
// Strong and exact matches start selected.
constexpr bool isPreselected(MatchConfidence confidence) { return confidence != MatchConfidence::weak; }

// Why an item was matched.
enum class MatchReason {
    bundleIdentifier,
    embeddedBundleIdentifier,
    bundleIdentifierPrefix,
    teamIdentifier,
    teamSignedBundle,
    launchJobProgram,
    launchJobAssociatedBundle,
    launchJobLabel,
    packageReceipt,
    packagePayload,
    vendorFolderAppName,
    vendorFolder,
    appNameInBundleIdentifier,
    appName,
    orphanedBundleIdentifier,
};
inline constexpr std::size_t kMatchReasonCount = 15;
extern const std::array<MatchReason, kMatchReasonCount> kAllMatchReasons;
std::string_view rawValue(MatchReason reason);
std::optional<MatchReason> matchReasonFromRawValue(std::string_view raw);

// The launchd domain a job runs in: one user's graphical domain or the system domain.
struct LaunchDomain {
    enum class Kind { gui, system };
    Kind kind = Kind::system;
    uid_t user = 0; // the graphical domain's user; always 0 for the system domain

    static LaunchDomain gui(uid_t user) { return {Kind::gui, user}; }
    static LaunchDomain system() { return {Kind::system, 0}; }
    bool isGui() const { return kind == Kind::gui; }
    // The domain target of the launchd control tool: "gui/<uid>" or "system".
    std::string target() const;
    bool operator==(const LaunchDomain&) const = default;
};

// The launchd job a launch agent or daemon property list describes.
struct LaunchJob {
    std::string label;
    LaunchDomain domain;
    bool isLoaded = false;
    bool operator==(const LaunchJob&) const = default;
};

// Where an application comes from and so how it is removed: bundles, AppImages and home desktop
// entries go to the Trash, the others through their own tool.
enum class AppSource { bundle, flatpak, snap, appImage, package, homeEntry };
inline constexpr std::array<AppSource, 6> kAllAppSources = {AppSource::bundle,  AppSource::flatpak,
                                                            AppSource::snap,    AppSource::appImage,
                                                            AppSource::package, AppSource::homeEntry};
std::string_view rawValue(AppSource source);
std::optional<AppSource> appSourceFromRawValue(std::string_view raw);

// One application bundle found by the catalogue. Paths are absolute, as listed (not resolved).
struct InstalledApp {
    std::string url;
    std::string name;
    std::optional<std::string> bundleName;
    std::optional<std::string> executableName;
    std::optional<std::string> bundleIdentifier; // as written in the bundle, case kept
    std::optional<std::string> version;
    std::optional<std::string> teamIdentifier;
    std::optional<std::int64_t> sizeOnDisk; // nothing while not measured
    std::optional<Date> lastUsedDate;
    bool isAppleSystemApp = false;
    bool isAppStoreApp = false;
    bool isRunning = false;
    bool isSelf = false;
    std::vector<std::string> embeddedBundleIdentifiers; // sorted, primary and Apple ones left out
    // What the catalogue saw at the url (a link as itself); removed only while it still is that.
    std::optional<platform::FileIdentity> identity;

    // Linux applications. The bundle identifier holds the Flatpak id, the snap name, the package
    // name or the desktop entry id; the url the deployed folder, /snap/<name>, the AppImage, the
    // package's desktop entry, or the home entry's program (its install folder).
    AppSource source = AppSource::bundle;
    std::optional<std::string> installation; // Flatpak: "user" or "system"
    std::optional<std::string> iconFile;     // an image file found for it
    // Items in the home that go to the Trash with it: the link its entries run it through, its
    // desktop entries and icons, none that another installed application names too.
    std::vector<std::string> homeEntries;
    // The icons its entries name (Icon=: a theme's icon name or an absolute path), as written.
    std::vector<std::string> iconNames;
    // Absolute programs its processes run, for finding them among the running ones.
    std::vector<std::string> programs;
    // A home program's part that stays when it goes, and why: the user's own file (only the
    // launcher goes), a file with another name on disk (a hard link: only the launcher goes and
    // nothing of the program would be freed), or the folder its file lies in (only the file goes).
    // A folder that stays says what in it keeps it (`item`: the first such file or folder found).
    struct Kept {
        enum class Why { userWork, hardLink, sharedFolder };
        enum class Holds {
            otherThings,    // things besides the program, in a folder that is no install's own
            versionControl, // a version-control folder
            projectFile,    // a project's or build's file
            otherOwner,     // a file another user owns
            otherProgram,   // another entry's, autostart entry's, unit's or AppImage's program
            toolHome,       // it is (or lies in) the home of a language's tools
            tooLarge,       // more files than are looked through
            unreadable,     // a folder in it that cannot be looked into
        };
        std::string path;
        Why why = Why::userWork;
        Holds holds = Holds::otherThings;
        std::string item;
        bool operator==(const Kept&) const = default;
    };
    std::optional<Kept> kept;
    // The install's own folder around the program when it is not certain to be all the
    // program's: never taken unless the user chooses to, in place of the program file.
    struct Offered {
        enum class Why {
            notKnown, // it holds files not known to be the install's (`notKnown` names them)
            hidden,   // it lies hidden directly in the home
            notNamed, // all of it is the install's, but it is not named after the program
            above,    // it holds the install's folder that the program lies in, low down in it
                      // (usr/lib/<name>, libexec/<name>, previous/), with the install's own
                      // files above that
        };
        std::string path;
        std::optional<platform::FileIdentity> identity;
        Why why = Why::notNamed;
        std::vector<std::string> holds; // the names at its top, sorted regardless of case
        std::int64_t files = 0;         // regular files at every depth
        std::int64_t bytes = 0;         // on disk
        // The files in it not known to be the install's, those that arrived on their own first
        // (as many as are named).
        std::vector<std::string> notKnown;
        bool moreNotKnown = false; // and there are more
        // What leads into it besides the program (links, entries, units): goes with it when taken.
        std::vector<std::string> launchers;
        bool operator==(const Offered&) const = default;
    };
    std::optional<Offered> offered;
    // A wrapper script that goes with it but whose program stays: one this could not follow to a
    // program of the home (it names it through what only running it would tell, or it starts a
    // program outside the home). The wrapper, and its program as far as the script names it.
    struct Unfollowed {
        std::string launcher;
        std::string program;
        bool operator==(const Unfollowed&) const = default;
    };
    std::vector<Unfollowed> unfollowed;
    std::optional<std::string> packageVersion; // a package's version as dpkg records it ("1:43.0.1-2")
    bool isSystemPackage = false;        // essential or of required priority
    std::vector<std::string> requiredBy; // installed packages that depend on it, sorted

    const std::string& id() const { return url; }
    // The bundle identifier (when present) and then the embedded ones, all lowercased.
    std::vector<std::string> ownedIdentifiers() const;
    // This application first, then Apple system applications; nothing for the rest.
    std::optional<RemovalBlocker> removalBlocker() const;
    bool isRemovable() const { return !removalBlocker().has_value(); }
    // The application as it is when the user takes its offered folder: the folder goes in place
    // of the program file, with what lies in it, and is offered no more (unchanged without one).
    InstalledApp takingOffered() const;
    bool operator==(const InstalledApp&) const = default;
};

// One file or folder that belongs to an application.
struct Leftover {
    std::string url;
    LeftoverKind kind = LeftoverKind::applicationSupport;
    LibraryDomain domain = LibraryDomain::user;
    std::int64_t sizeOnDisk = 0; // 0 until measured
    MatchConfidence confidence = MatchConfidence::weak;
    MatchReason reason = MatchReason::appName;
    bool requiresAdmin = false;
    std::optional<LaunchJob> launchJob;           // launch agents and daemons
    std::optional<std::string> packageIdentifier; // package receipts and payloads
    // What the search saw at the url (a link as itself); removed only while it still is that.
    std::optional<platform::FileIdentity> identity;
    // Another installed copy of the same program, or another application that names the same
    // menu entry or icon, that still uses the item (its url): never preselected, whatever the
    // confidence.
    std::optional<std::string> usedBy;

    const std::string& id() const { return url; }
    bool isPreselected() const { return !usedBy && uninstall::isPreselected(confidence); }
    bool operator==(const Leftover&) const = default;
};

// Leftovers sharing one bundle identifier that no installed application owns.
struct OrphanGroup {
    std::string bundleIdentifier;
    std::vector<Leftover> items;

    const std::string& id() const { return bundleIdentifier; }
    std::int64_t totalSize() const;
    bool operator==(const OrphanGroup&) const = default;
};

} // namespace daziru::uninstall
