#pragma once

#include "DaziruClutter/DiskScanner.h"
#include "DaziruClutter/FileKind.h"
#include "DaziruClutter/FileUsageProvider.h"
#include "DaziruClutter/InstalledApps.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::clutter {

// The evidence by which a download was matched to an installed application.
enum class InstallerMatch { bundleIdentifier, bundleName, fileName };

inline constexpr std::array<InstallerMatch, 3> kAllInstallerMatches = {
    InstallerMatch::bundleIdentifier, InstallerMatch::bundleName, InstallerMatch::fileName};
std::string_view rawValue(InstallerMatch match);
std::optional<InstallerMatch> installerMatchFromRawValue(std::string_view name);

// What is known about a download: not an installer; an installer whose application is installed
// at `app`, matched by `match`; or an installer whose application was not found.
struct InstallerStatus {
    enum class Case { notInstaller, installed, notInstalled };

    Case value = Case::notInstaller;
    std::string app;                                 // installed only
    InstallerMatch match = InstallerMatch::fileName; // installed only

    static InstallerStatus notInstaller() { return {}; }
    static InstallerStatus notInstalled() { return {Case::notInstalled, {}, InstallerMatch::fileName}; }
    static InstallerStatus installed(std::string app, InstallerMatch match) {
        return {Case::installed, std::move(app), match};
    }
    bool operator==(const InstallerStatus&) const = default;
};

inline constexpr std::array<InstallerStatus::Case, 3> kAllInstallerStatusCases = {
    InstallerStatus::Case::notInstaller, InstallerStatus::Case::installed, InstallerStatus::Case::notInstalled};
std::string_view rawValue(InstallerStatus::Case value);
std::optional<InstallerStatus::Case> installerStatusFromRawValue(std::string_view name);

// One top-level item of the reviewed folder; its path is its identity.
struct DownloadItem {
    using Date = std::chrono::system_clock::time_point;

    std::string url;
    FileKind kind = FileKind::other;
    bool isDirectory = false;       // a plain folder only; a bundle is not
    std::int64_t allocatedSize = 0; // everything inside for a folder or bundle
    std::optional<Date> dateAdded;  // when put into the folder, else created
    std::optional<Date> lastUsedDate;
    InstallerStatus installerStatus;
    bool isCloudOnly = false;
    // An installed program, not an installer: what runs the item, or for a folder a program in
    // it (the starter's program says which). Select All passes such an item by.
    std::optional<ProgramStarter> startedBy;

    // Whole days from dateAdded to the date, truncated toward zero; absent without dateAdded.
    std::optional<std::int64_t> ageInDays(Date at) const;
    bool operator==(const DownloadItem&) const = default;
};

// Lists the top-level items of one folder (the user's Downloads) with sizes, dates, kinds and,
// for disk images, packages, zip archives and application bundles, whether the application
// they carry is already installed; and which items are, or hold, a program that an entry or unit
// runs (an AppImage kept in Downloads and added to the menu is installed there).
struct DownloadsReviewer {
    std::string folder;
    std::shared_ptr<const InstalledAppsProvider> apps;
    std::shared_ptr<const FileUsageProvider> usage;
    // Called once every item's last-used date is taken, before any item is read to judge it.
    std::function<void()> datesTaken;

    DownloadsReviewer(std::string folder, std::shared_ptr<const InstalledAppsProvider> apps,
                      std::shared_ptr<const FileUsageProvider> usage)
        : folder(std::move(folder)), apps(std::move(apps)), usage(std::move(usage)) {}

    // Scans the folder once, then looks at each top-level item; largest first, equal sizes by
    // path. Throws DiskScanError for an unreadable folder and platform::CancellationError when
    // stopped (nothing partial is returned); every per-item failure degrades to an absent value.
    std::vector<DownloadItem> review(std::stop_token stop = {},
                                     const DiskScanner::ProgressCallback& progress = {}) const;

    // Decided by the path's extension and contents; kind is not consulted.
    static InstallerStatus installerStatus(const std::string& path, FileKind kind,
                                           const std::vector<InstalledAppReference>& installed);

    // Lowercased letters and numbers of the name without version, platform and packaging words:
    // "Foo Editor-Beta_2.4 (arm64)" gives "fooeditor".
    static std::string normalizedName(std::string_view name);
};

} // namespace daziru::clutter
