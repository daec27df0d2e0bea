// The rules for leftovers that their file names alone do not give away: launchd property lists,
// foreign bundles, and installer packages with the files they installed.

#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/LeftoverFinder.h"
#include "DaziruUninstall/MatchContext.h"
#include "DaziruUninstall/NameMatching.h"
#include "DaziruUninstall/Text.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace daziru::uninstall {

namespace {

// Written as isPayloadCandidate compares them: no leading slash, and a closing one. A folder added
// here needs the same form.
constexpr std::array<std::string_view, 4> kPayloadFolders = {"Library/LaunchDaemons/", "Library/LaunchAgents/",
                                                             "Library/PrivilegedHelperTools/", "usr/local/bin/"};

// The dot keeps neighbours apart: "com.acme.tool.helper" lies beneath "com.acme.tool",
// "com.acme.toolbox" does not. Case matters here, which is why bundleMatch lowers the identifier
// first.
bool beneathIdentifier(const std::string& identifier, const std::string& base) {
    return identifier == base ||
           (identifier.size() > base.size() && identifier.starts_with(base) && identifier[base.size()] == '.');
}

// Empty pieces are dropped, so leading, doubled and closing slashes make no difference:
// "/usr//local/bin/" gives usr, local and bin.
std::vector<std::string> pathPieces(std::string_view path) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) pieces.emplace_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return pieces;
}

// Lower-cased to fit the names in payloadBundleExtensions, so "Tool.APP" gives "app". A piece
// without a dot gives an empty string, which is not in that set.
std::string extensionOf(const std::string& piece) {
    const auto dot = piece.rfind('.');
    return dot == std::string::npos ? std::string() : text::lowercased(std::string_view(piece).substr(dot + 1));
}

// With the error code a failed lookup, such as in a folder that may not be entered, gives false
// instead of an exception. A link whose target is gone counts as absent.
bool existsFollowingLinks(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

// Tries the evidence in order: the program the job runs, the bundles it is associated with, its
// label, then its file name. The first two can also settle that the job is another application's,
// and then return nothing before label or file name are asked. Without a property list only the
// file name is left.
std::optional<Match> MatchContext::launchdMatch(std::string_view fileName,
                                                const std::optional<LaunchdPlist>& plist) const {
    if (plist && plist->program && plist->program->starts_with('/')) {
        if (FileSystemHelpers::isInside(*plist->program, app.url)) {
            return Match{MatchConfidence::exact, MatchReason::launchJobProgram};
        }
        // The job of another installed application, whatever its label says.
        if (isInsideOtherApp(*plist->program)) return std::nullopt;
    }
    if (plist && !plist->associatedBundleIdentifiers.empty()) {
        std::vector<std::string> associated;
        for (const auto& identifier : plist->associatedBundleIdentifiers)
            associated.push_back(text::lowercased(identifier));
        // The whole list is checked for this application before any of it is checked for others,
        // so a job associated with both still matches. In a single loop the order of the
        // identifiers would decide.
        for (const auto& identifier : associated) {
            if (std::find(owned_.begin(), owned_.end(), identifier) != owned_.end()) {
                return Match{MatchConfidence::exact, MatchReason::launchJobAssociatedBundle};
            }
        }
        for (const auto& identifier : associated) {
            if (otherIdentifiers.contains(identifier)) return std::nullopt;
        }
    }
    if (plist && plist->label) {
        if (auto match = identifierMatch(*plist->label)) return Match{match->confidence, MatchReason::launchJobLabel};
    }
    // Also reached when there is a label that does not match.
    if (auto match = identifierMatch(fileName)) return Match{match->confidence, MatchReason::launchJobLabel};
    return std::nullopt;
}

// Asks the bundle's identifier first, then its file name, its signing team and last the looser
// name comparison. An identifier that is not this application's but equals or lies beneath
// another's ends the search: with "com.acme.editor" installed as another application,
// "com.acme.editor.helper" cannot be claimed through a shared team or a similar name.
std::optional<Match> MatchContext::bundleMatch(const std::string& bundle, const SystemProbe& probe) const {
    if (const auto info = FileSystemHelpers::bundleInfo(bundle)) {
        if (const auto* value = info->find("CFBundleIdentifier"); value != nullptr && value->string() != nullptr) {
            if (auto match = identifierMatch(*value->string())) return match;
            const std::string identifier = text::lowercased(*value->string());
            if (otherIdentifiers.any([&](const std::string& other) { return beneathIdentifier(identifier, other); })) {
                return std::nullopt;
            }
        }
    }
    const std::string fileName = FileSystemHelpers::lastPathComponent(bundle);
    if (auto match = identifierMatch(fileName)) return match;
    // A team that other applications share does not tell whose bundle this is, so it counts only
    // when it is this application's alone. The probe is asked last, after the tests that need no
    // look at the bundle.
    if (app.teamIdentifier && !otherTeams.contains(*app.teamIdentifier) &&
        probe.teamIdentifier(bundle) == app.teamIdentifier) {
        return Match{MatchConfidence::strong, MatchReason::teamSignedBundle};
    }
    return nameMatch(NameMatching::stem(fileName, true));
}

// Built at the first call and shared from then on. The names are in lower case and without a dot,
// the form extensionOf returns.
const std::unordered_set<std::string>& LeftoverFinder::payloadBundleExtensions() {
    static const std::unordered_set<std::string> extensions = {
        "app",         "kext",       "plugin", "bundle",          "prefpane", "component",
        "qlgenerator", "mdimporter", "driver", "systemextension", "dext",     "framework",
    };
    return extensions;
}

// Accepts a bundle, or an item directly in one of kPayloadFolders. "Applications/Foo.app" passes,
// while "Applications/Foo.app/Contents/Info.plist" does not: the outermost bundle stands for all
// it holds, so its contents are not listed one by one.
bool LeftoverFinder::isPayloadCandidate(std::string_view path) {
    if (path.starts_with("./")) path.remove_prefix(2);
    const auto pieces = pathPieces(path);
    if (pieces.empty()) return false;
    // The package database is filled by the packages themselves: a listed path that climbs out
    // of the install root must never become an item to remove.
    for (const auto& piece : pieces) {
        if (piece == "." || piece == "..") return false;
    }
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (payloadBundleExtensions().contains(extensionOf(pieces[i]))) return false;
    }
    if (payloadBundleExtensions().contains(extensionOf(pieces.back()))) return true;
    for (const auto folder : kPayloadFolders) {
        // One piece more than the folder means directly inside it: "usr/local/bin/" has three, so
        // "usr/local/bin/tool" passes with four, and "usr/local/bin/tool/data" with five does not.
        if (path.starts_with(folder) && pieces.size() == pathPieces(folder).size() + 1) return true;
    }
    return false;
}

// Ties installed packages to the application in two stages: a first look at the package
// identifier, then, where that is no real match, proof from the list of files. Each package that
// passes gives its receipt, followed by those of its files that are still there. Without a primary
// identifier the result is empty.
std::vector<Leftover> LeftoverFinder::packageLeftovers(const MatchContext& context, const SearchRoots& roots,
                                                       const SystemProbe& probe) {
    std::vector<Leftover> items;
    if (!context.primaryIdentifier) return items;
    const auto vendorPrefix = NameMatching::vendorPrefix(*context.primaryIdentifier);
    const std::string bundleFileName = text::lowercased(FileSystemHelpers::lastPathComponent(context.app.url));
    std::vector<std::string> otherBundles;
    for (const auto* other : context.otherApps) otherBundles.push_back(FileSystemHelpers::standardized(other->url));

    for (const auto& package : probe.installedPackageIdentifiers()) {
        // The identifier names the receipt file: one that is no plain file name is not ours to list.
        if (package.empty() || package.find('/') != std::string::npos || package.find('\0') != std::string::npos) {
            continue;
        }
        const std::string lowered = text::lowercased(package);
        const auto identifierMatch = context.identifierMatch(lowered);
        // Sharing the vendor prefix or holding one of the names only makes a package a candidate;
        // installsApp below has to confirm it. The added dot keeps the prefix "com.acme" from
        // taking in "com.acmetools".
        if (!identifierMatch && !(vendorPrefix && lowered.starts_with(*vendorPrefix + "."))) {
            const std::string normalized = NameMatching::normalized(package);
            const bool named = std::any_of(context.names.begin(), context.names.end(), [&](const std::string& name) {
                // The length is taken after decoding, so an accented letter does not count double.
                // Shorter names turn up by chance inside unrelated identifiers.
                return text::decodeUtf8(name).size() >= 4 && normalized.find(name) != std::string::npos;
            });
            if (!named) continue;
        }
        const auto files = probe.packageFiles(package);
        const bool installsApp = std::any_of(files.begin(), files.end(), [&](const std::string& file) {
            const std::string lower = text::lowercased(file);
            // A package rooted at "/" lists "Applications/Foo.app", one rooted in the applications
            // folder just "Foo.app".
            return lower == "applications/" + bundleFileName || lower == bundleFileName;
        });
        if (!identifierMatch && !installsApp) continue;
        const std::string root = probe.packageInstallRoot(package).value_or("/");
        // One package may install several applications. If another of them is still there, receipt
        // and files are left alone even when the identifier matches. The listed files are relative
        // to the install root, so they are placed below it before the comparison.
        const bool installsOtherApp = std::any_of(files.begin(), files.end(), [&](const std::string& file) {
            const std::string placed = FileSystemHelpers::standardized(FileSystemHelpers::appending(root, file));
            return std::find(otherBundles.begin(), otherBundles.end(), placed) != otherBundles.end();
        });
        if (installsOtherApp) continue;

        Leftover receipt;
        receipt.url = FileSystemHelpers::appending(roots.packageReceiptsDirectory, package + ".plist");
        receipt.kind = LeftoverKind::packageReceipt;
        receipt.domain = LibraryDomain::system;
        // Without an identifier match the package got this far by installing the application
        // itself, which counts as strong.
        receipt.confidence = identifierMatch ? identifierMatch->confidence : MatchConfidence::strong;
        receipt.reason = MatchReason::packageReceipt;
        receipt.requiresAdmin = true;
        receipt.packageIdentifier = package;
        items.push_back(std::move(receipt));

        for (const auto& file : files) {
            if (!isPayloadCandidate(file)) continue;
            const std::string location = FileSystemHelpers::standardized(FileSystemHelpers::appending(root, file));
            // The package's list tells what was once installed; files that have gone since are
            // passed over.
            if (!existsFollowingLinks(location)) continue;
            // What lies in the application's own bundle is no separate leftover, and what lies in
            // another's belongs to that one.
            if (FileSystemHelpers::isInside(location, context.app.url) || context.isInsideOtherApp(location)) {
                continue;
            }
            Leftover payload;
            payload.url = location;
            payload.kind = LeftoverKind::packagePayload;
            payload.domain = LibraryDomain::local;
            payload.confidence = MatchConfidence::strong;
            payload.reason = MatchReason::packagePayload;
            payload.requiresAdmin = FileSystemHelpers::requiresAdmin(location);
            payload.identity = platform::identityOf(location);
            payload.packageIdentifier = package;
            items.push_back(std::move(payload));
        }
    }
    return items;
}

} // namespace daziru::uninstall
