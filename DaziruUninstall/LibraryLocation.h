#pragma once

#include "DaziruUninstall/LinuxPlaces.h"
#include "DaziruUninstall/Models.h"
#include "DaziruUninstall/SearchRoots.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::uninstall {

// One folder where applications leave files: every item found directly in it gets the row's
// kind and domain, and the style tells how its items are named and so how they are matched.
struct LibraryLocation {
    // The launchd domain of the jobs whose property lists lie in a launchd folder.
    enum class LaunchDomainKind { gui, system };

    struct Style {
        enum class Kind {
            identifierNamed,  // named after a bundle identifier (data extension, host suffix)
            identifierOrName, // after an identifier, the application's name or its vendor
            settingsNamed,    // as identifierOrName, and KDE's settings files "<name>rc"
            groupNamed,       // application-group folders: team or "group." and an identifier
            launchd,          // launchd property lists; `launchDomain` gives their jobs' domain
            bundles,          // plug-in bundles with their own Info.plist
            desktopEntries,   // desktop entries: by their id, else by the program they run
        };
        Kind kind = Kind::identifierNamed;
        LaunchDomainKind launchDomain = LaunchDomainKind::gui; // meaningful for launchd only

        static Style identifierNamed() { return {Kind::identifierNamed}; }
        static Style identifierOrName() { return {Kind::identifierOrName}; }
        static Style settingsNamed() { return {Kind::settingsNamed}; }
        static Style groupNamed() { return {Kind::groupNamed}; }
        static Style launchd(LaunchDomainKind domain) { return {Kind::launchd, domain}; }
        static Style bundles() { return {Kind::bundles}; }
        static Style desktopEntries() { return {Kind::desktopEntries}; }
        bool operator==(const Style& other) const {
            return kind == other.kind && (kind != Kind::launchd || launchDomain == other.launchDomain);
        }
    };

    std::string url; // the folder whose direct children are examined
    LeftoverKind kind = LeftoverKind::applicationSupport;
    LibraryDomain domain = LibraryDomain::user;
    Style style;
    // Desktop entries: the home their programs may be spelled from ("~/", $HOME).
    std::string home;

    // The table for the roots: 31 Library rows, then one temporary-files row per per-user
    // cache or temporary folder. Folders may be missing; they then hold nothing.
    // Rows of a missing Library are left out.
    static std::vector<LibraryLocation> all(const SearchRoots& roots);
    // The places in a Linux home where applications leave files: the XDG folders, the
    // sandboxes' data folders, autostart entries, systemd user units, desktop entries and icons.
    static std::vector<LibraryLocation> xdg(const LinuxPlaces& places);
    // Names in the XDG folders that belong to the desktop, never to one application.
    static bool isSharedXdgName(std::string_view name);

    bool operator==(const LibraryLocation&) const = default;
};

// What the engine reads of a launchd property list.
struct LaunchdPlist {
    std::optional<std::string> label;
    // "Program", else the first of a non-empty "ProgramArguments" list of strings.
    std::optional<std::string> program;
    // "AssociatedBundleIdentifiers": one string or a list of strings; empty otherwise.
    std::vector<std::string> associatedBundleIdentifiers;

    // Nothing when the file cannot be read or parsed, or its root is not a dictionary.
    static std::optional<LaunchdPlist> read(const std::string& path);

    bool operator==(const LaunchdPlist&) const = default;
};

} // namespace daziru::uninstall
