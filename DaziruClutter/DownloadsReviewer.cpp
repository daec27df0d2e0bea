/*
 * Turns one scan of a folder into a list of its visible top-level entries, each judged as to
 * whether the application it carries is already installed. The work runs in passes: metadata and
 * usage dates are gathered for every entry first, then entries are tied to programs that something
 * starts, and only then are archives and bundles opened, since reading could change the dates.
 * Judging goes from stronger to weaker evidence, a bundle identifier before a name, and names are
 * compared only after both sides go through the same normalization.
 */
#include "DaziruClutter/DownloadsReviewer.h"

#include "DaziruClutter/UnicodeText.h"
#include "DaziruClutter/ZipAppInspector.h"
#include "DaziruPlatform/EnumNames.h"
#include "DaziruPlatform/EventStream.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Paths.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <set>

namespace daziru::clutter {

namespace {

// The names stand in the order of the enumerators, so a new enumerator needs its name at the same
// position here.
constexpr std::array<std::string_view, 3> kMatchNames = {"bundleIdentifier", "bundleName", "fileName"};
constexpr std::array<std::string_view, 3> kStatusNames = {"notInstaller", "installed", "notInstalled"};

// Words that name platforms, architectures, channels and packaging: they say nothing about
// which application a file carries.
const std::set<std::u32string>& noiseTokens() {
    // Built once, on the first call. Entries must be lowercase runs of letters and digits, because
    // they are compared with tokens already lowercased and split at everything else; "x86_64"
    // arrives as "x86" and "64", so it could never match whole.
    static const std::set<std::u32string> tokens = {
        U"mac",    U"macos", U"osx",   U"darwin",  U"universal", U"arm64",   U"aarch64", U"x64",    U"x86",
        U"amd64",  U"intel", U"apple", U"silicon", U"installer", U"install", U"setup",   U"latest", U"release",
        U"stable", U"beta",  U"full",  U"dmg",     U"pkg",       U"zip",     U"app",
    };
    return tokens;
}

constexpr std::array<std::string_view, 5> kInstallerExtensions = {"dmg", "pkg", "mpkg", "zip", "app"};

// Drops separators, version numbers and noise words and joins what is left: "My-Tool_v2.1-x64"
// splits into "my", "tool", "v2", "1", "x64" and gives "mytool". The result is empty when no token
// survives.
std::u32string normalized(std::string_view name) {
    const std::u32string lower = lowercased(decodeUtf8(name));
    std::u32string result;
    std::size_t at = 0;
    while (at < lower.size()) {
        while (at < lower.size() && !isLetterOrNumber(lower[at])) ++at;
        std::size_t start = at;
        while (at < lower.size() && isLetterOrNumber(lower[at])) ++at;
        // Trailing separators leave an empty token at the end of the text, and token[0] below
        // needs at least one character.
        if (start == at) break;
        std::u32string_view token(lower.data() + start, at - start);
        // The whole token goes, not just its digits, so "7zip" contributes nothing.
        if (isNumber(token[0])) continue;                                          // "2", "10", "3d"
        if (token.size() >= 2 && token[0] == U'v' && isNumber(token[1])) continue; // "v2", "v10beta"
        if (noiseTokens().contains(std::u32string(token))) continue;
        result += token;
    }
    return result;
}

std::string_view stem(std::string_view path) {
    std::string_view name = platform::lastPathComponent(path);
    std::string_view extension = platform::pathExtension(name);
    // The extra 1 is the dot before the extension. The result is a view into path and must not
    // outlive it.
    return extension.empty() ? name : name.substr(0, name.size() - extension.size() - 1);
}

std::optional<InstallerStatus> matchIdentifier(const std::string& identifier,
                                               const std::vector<InstalledAppReference>& installed) {
    // Identifiers are compared without regard to case. Applications without an identifier are
    // passed over, and the first match in list order wins.
    const std::string wanted = lowercasedUtf8(identifier);
    for (const InstalledAppReference& app : installed) {
        if (app.bundleIdentifier && lowercasedUtf8(*app.bundleIdentifier) == wanted) {
            return InstallerStatus::installed(app.url, InstallerMatch::bundleIdentifier);
        }
    }
    return std::nullopt;
}

InstallerStatus matchFileName(std::string_view path, const std::vector<InstalledAppReference>& installed) {
    const std::u32string download = normalized(stem(path));
    // This also stops an empty name, such as that of "setup.dmg", from equalling another empty
    // one.
    if (download.size() < 3) return InstallerStatus::notInstalled(); // too short to tell anything apart
    // An installed "fooeditor" matches the download "fooeditorpro" by prefix, while an installed
    // "foo" has only three characters and must be equal. The first entry that fits is returned,
    // even if a later one would fit more closely.
    for (const InstalledAppReference& app : installed) {
        const std::u32string name = normalized(app.name);
        const std::u32string file = normalized(stem(app.url));
        // A short installed name would match too many downloads by prefix.
        if (download == name || download == file || (name.size() >= 4 && download.starts_with(name)) ||
            (file.size() >= 4 && download.starts_with(file))) {
            return InstallerStatus::installed(app.url, InstallerMatch::fileName);
        }
    }
    return InstallerStatus::notInstalled();
}

} // namespace

std::string_view rawValue(InstallerMatch match) { return daziru::platform::enumName(kMatchNames, match); }

std::optional<InstallerMatch> installerMatchFromRawValue(std::string_view name) {
    return daziru::platform::enumFromName<InstallerMatch>(kMatchNames, name);
}

std::string_view rawValue(InstallerStatus::Case value) { return daziru::platform::enumName(kStatusNames, value); }

std::optional<InstallerStatus::Case> installerStatusFromRawValue(std::string_view name) {
    return daziru::platform::enumFromName<InstallerStatus::Case>(kStatusNames, name);
}

std::optional<std::int64_t> DownloadItem::ageInDays(Date at) const {
    if (!dateAdded) return std::nullopt;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(at - *dateAdded).count();
    // 47 hours give 1. A date added after `at` gives a negative count of seconds, so 23 hours
    // ahead is 0 and 25 hours ahead is -1.
    return seconds / 86'400; // integer division truncates toward zero
}

std::string DownloadsReviewer::normalizedName(std::string_view name) { return encodeUtf8(normalized(name)); }

InstallerStatus DownloadsReviewer::installerStatus(const std::string& path, FileKind,
                                                   const std::vector<InstalledAppReference>& installed) {
    std::string extension(platform::pathExtension(path));
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which
    // bytes of non-ASCII names can be where char is signed.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (std::find(kInstallerExtensions.begin(), kInstallerExtensions.end(), extension) == kInstallerExtensions.end()) {
        return InstallerStatus::notInstaller();
    }
    if (extension == "zip") {
        auto app = ZipAppInspector::app(path);
        if (!app) return InstallerStatus::notInstaller();
        if (app->bundleIdentifier) {
            // An identifier that matches nothing does not settle the answer; the bundle's name is
            // still tried.
            if (auto match = matchIdentifier(*app->bundleIdentifier, installed)) return *match;
        }
        // The archive's own file name is not used: the bundle inside is better evidence.
        const std::u32string wanted = normalized(app->name);
        for (const InstalledAppReference& entry : installed) {
            // Only whole names count here, without the prefix rule of matchFileName: a bundle "Foo
            // Editor Pro" does not match an installed "Foo Editor".
            if (wanted == normalized(stem(entry.url)) || wanted == normalized(entry.name)) {
                return InstallerStatus::installed(entry.url, InstallerMatch::bundleName);
            }
        }
        return InstallerStatus::notInstalled();
    }
    // A bundle whose information cannot be read, has no identifier or matches no installed one
    // falls through to its file name.
    if (extension == "app") {
        if (auto info = readBundleInfo(path)) {
            if (auto identifier = info->stringAt("CFBundleIdentifier")) {
                if (auto match = matchIdentifier(*identifier, installed)) return *match;
            }
        }
    }
    // Disk images and packages come straight here; they are judged by name alone and never opened.
    return matchFileName(path, installed);
}

std::vector<DownloadItem> DownloadsReviewer::review(std::stop_token stop,
                                                    const DiskScanner::ProgressCallback& progress) const {
    const DiskTree tree = DiskScanner().scan(folder, stop, progress);
    // A folder that is there but cannot be listed is not an empty one.
    if (tree.root().kind() == DiskNodeKind::directory && tree.root().flags().contains(DiskNodeFlag::unreadable)) {
        // Opening the folder again recovers the reason as an errno value, since the scan's flag
        // says only that listing failed. If this open succeeds, no such reason exists and EIO is
        // reported.
        platform::FileDescriptor probe(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        throw DiskScanError(DiskScanError::Code::rootUnavailable, probe ? EIO : errno);
    }
    // Fetched once for all items. Without a provider the list is empty, so an installer can only
    // come out as not installed.
    const std::vector<InstalledAppReference> installed =
        apps ? apps->installedApps() : std::vector<InstalledAppReference>{};
    std::string root = tree.root().path();
    // The file system root already ends in a slash; adding another would give "//name", which
    // would not equal a starter's program path.
    if (root != "/") root += '/';

    std::vector<DownloadItem> items;
    for (const DiskNode& child : tree.root().children()) {
        platform::throwIfStopRequested(stop);
        if (child.name().starts_with('.')) continue;
        DownloadItem item;
        item.url = root + std::string(child.name());
        // This platform records no date of adding to a folder; the creation date stands in.
        item.dateAdded = child.creationDate();
        item.kind = classifyFileName(child.name());
        item.isDirectory = child.kind() == DiskNodeKind::directory;
        item.allocatedSize = child.allocatedSize();
        item.isCloudOnly = child.isCloudOnly();
        item.lastUsedDate = usage ? usage->lastUsedDate(item.url) : std::nullopt;
        items.push_back(std::move(item));
    }
    // The programs entries run, by the path the scan names them (links resolved as the scan
    // resolves its root), matched to the item that is or holds them.
    std::vector<ProgramStarter> starters = apps ? apps->programStarters() : std::vector<ProgramStarter>{};
    // A program that cannot be resolved, for example because it no longer exists, keeps the path
    // it came with.
    for (ProgramStarter& starter : starters)
        starter.program = platform::realPath(starter.program).value_or(starter.program);
    for (DownloadItem& item : items) {
        for (const ProgramStarter& starter : starters) {
            // Containment counts for plain folders only; a bundle must be the program itself. The
            // first starter that fits is kept.
            if (starter.program == item.url ||
                (item.isDirectory && platform::isStrictlyInside(starter.program, item.url))) {
                item.startedBy = starter;
                break;
            }
        }
    }
    // Only now are archives read: every date above was taken before any read could move it.
    if (datesTaken) datesTaken();
    // A stop request during this pass throws, which discards the items gathered so far.
    for (DownloadItem& item : items) {
        platform::throwIfStopRequested(stop);
        // A placeholder's contents would have to be fetched from the cloud to be read.
        item.installerStatus =
            item.isCloudOnly ? InstallerStatus::notInstaller() : installerStatus(item.url, item.kind, installed);
    }
    std::sort(items.begin(), items.end(), [](const DownloadItem& a, const DownloadItem& b) {
        if (a.allocatedSize != b.allocatedSize) return a.allocatedSize > b.allocatedSize;
        // Paths within one folder are distinct, so this makes the order the same on every run.
        return a.url < b.url;
    });
    return items;
}

} // namespace daziru::clutter
