#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::uninstall {

// What dpkg itself records about the installed packages: its status file and the file lists in
// info/. Read directly, so no dpkg run is needed.
struct DpkgDatabase {
    struct Package {
        std::string name;         // without the architecture
        std::string architecture;
        std::string version;
        std::string state;        // the status's last word: "installed", "config-files", ...
        bool essential = false;   // Essential: yes
        std::string priority;     // "required", "important", "optional", ...
        std::int64_t installedSize = 0; // bytes (the status gives KiB)
        // Depends and Pre-Depends: each group lists the alternatives, names only.
        std::vector<std::vector<std::string>> depends;
        std::vector<std::string> provides;
        bool operator==(const Package&) const = default;
    };

    std::map<std::string, Package> packages; // by name; a second architecture adds to the first

    // Reads <database>/status; an unreadable file gives no packages.
    static DpkgDatabase read(const std::string& database);
    static DpkgDatabase parse(std::string_view status);

    // Whether dpkg calls the package installed (and not only its configuration left).
    bool isInstalled(const std::string& name) const;
    // Names of the packages whose state is "config-files": removed, their configuration kept.
    std::vector<std::string> configFilesOnly() const;
    // The installed packages that need the package: they depend on it (or on something it
    // provides) with no other installed alternative. Sorted.
    std::vector<std::string> dependents(const std::string& name) const;
    // Every installed package's dependents at once (faster than asking one by one).
    std::map<std::string, std::vector<std::string>> allDependents() const;

    // The owners of the files directly in `folder` (a path as dpkg lists it, such as
    // "/usr/share/applications"), by file name, from the installed packages' file lists.
    static std::map<std::string, std::string> ownersIn(const std::string& database, const std::string& folder,
                                                       const DpkgDatabase& installed);
    // The same, and the owners of `files` (paths as dpkg lists them), each list read once.
    struct Owners {
        std::map<std::string, std::string> inFolder; // by file name
        std::map<std::string, std::string> ofFiles;  // by path
    };
    static Owners owners(const std::string& database, const std::string& folder, const std::set<std::string, std::less<>>& files,
                         const DpkgDatabase& installed);

    // The upstream part of a Debian version, as people know it: "43.0.1" of "1:43.0.1-2" (the
    // epoch before the first ":" and the revision after the last "-" left out).
    static std::string upstreamVersion(std::string_view version);

    // Whether the text is a package name as Debian writes them (so it can never be taken for an
    // option), with an optional ":architecture".
    static bool isValidPackageName(std::string_view name);
};

} // namespace daziru::uninstall
