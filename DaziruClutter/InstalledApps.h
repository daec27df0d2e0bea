#pragma once

#include "DaziruPlatform/PropertyList.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace daziru::clutter {

// One installed application, as the downloads review needs it.
struct InstalledAppReference {
    std::string name;                            // the bundle name, else the file name without extension
    std::optional<std::string> bundleIdentifier; // exactly as written in the bundle
    std::string url;                             // the bundle's path

    bool operator==(const InstalledAppReference&) const = default;
};

// What runs a program of the home without the user opening its file: a menu entry, an autostart
// entry or a unit of the user's service manager. The program it runs is installed, whatever
// folder it lies in.
struct ProgramStarter {
    enum class Kind { menuEntry, autostartEntry, unit };
    Kind kind = Kind::menuEntry;
    std::string entry;   // the entry or unit file
    std::string program; // absolute
    bool operator==(const ProgramStarter&) const = default;
};

// A flat list of installed applications. Never fails: an unreadable source contributes nothing.
// Callable from any thread.
class InstalledAppsProvider {
public:
    virtual ~InstalledAppsProvider() = default;
    virtual std::vector<InstalledAppReference> installedApps() const = 0;
    // The entries and units that run programs, in that order; none where applications are
    // bundles in their own folders.
    virtual std::vector<ProgramStarter> programStarters() const { return {}; }
};

// The live source: application bundles directly inside a few folders. Where those folders do not
// exist (this platform installs applications elsewhere) it lists nothing, and every download
// that carries an application reads as not installed.
class ApplicationFolderScanner final : public InstalledAppsProvider {
public:
    std::vector<std::string> folders;

    ApplicationFolderScanner() : folders(defaultFolders()) {}
    explicit ApplicationFolderScanner(std::vector<std::string> folders) : folders(std::move(folders)) {}

    // "/Applications", "/Applications/Utilities" and the home folder's "Applications".
    static std::vector<std::string> defaultFolders();

    // Each folder's entries ending in ".app" (any case), hidden ones included, sorted by name so
    // that the first match of a review is the same on every run; no descent into sub-folders.
    std::vector<InstalledAppReference> installedApps() const override;
};

// A bundle's "Contents/Info.plist" when it is a readable dictionary. Bundles come from outside
// (a download), so only a regular file of at most kMaximumBundleInfoSize bytes is read.
inline constexpr std::int64_t kMaximumBundleInfoSize = 4LL * 1024 * 1024;
std::optional<platform::PropertyList> readBundleInfo(const std::string& bundlePath);

} // namespace daziru::clutter
