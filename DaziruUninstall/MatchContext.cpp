/*
 * Decides whether file and folder names belong to one searched application while giving way to
 * what other installed applications claim. Building a catalogue counts the keys each application
 * gives, and the constructor subtracts those of the entries at the searched application's own URL,
 * so that what remains belongs to others. The matching methods then read this prepared state
 * without changing it. The list, the per-application keys and the resolved bundle paths share one
 * numbering, so a position found in one is used directly in the others. Verdicts on names come
 * from comparing text; the disk is read to list vendor folders and to resolve links.
 */
#include "DaziruUninstall/MatchContext.h"

#include "DaziruPlatform/Paths.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/NameMatching.h"
#include "DaziruUninstall/Text.h"
#include "DaziruUninstall/ValueTables.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace daziru::uninstall {

namespace {

// Length limits below count decoded characters, not bytes, so a name in a non-Latin script is not
// taken for longer than it is.
std::size_t characterCount(std::string_view utf8) { return text::decodeUtf8(utf8).size(); }

// Name, bundle name, executable name and the bundle's file name without its extension.
std::vector<std::string> nameCandidates(const InstalledApp& app) {
    // The candidates may repeat each other, and callers normalize them. A name that occurs twice
    // here is counted twice in the catalogue, which is harmless because the same entry subtracts
    // it twice.
    std::vector<std::string> candidates{app.name};
    if (app.bundleName) candidates.push_back(*app.bundleName);
    if (app.executableName) candidates.push_back(*app.executableName);
    candidates.emplace_back(platform::withoutExtension(app.url));
    return candidates;
}

// Gives nothing for a name without a space, so a single-word name does not count as its own
// vendor. "Acme Photo" gives "Acme", "Photo" gives nothing, and leading spaces are skipped.
std::optional<std::string> firstWord(const std::string& name) {
    if (name.find(' ') == std::string::npos) return std::nullopt;
    std::size_t start = 0;
    while (start < name.size()) {
        const auto space = name.find(' ', start);
        const auto end = space == std::string::npos ? name.size() : space;
        if (end > start) return name.substr(start, end - start);
        start = end + 1;
    }
    return std::nullopt;
}

// The dot after the base is required: com.maker.editor.helper is beneath com.maker.editor, but
// com.maker.editorpro is not.
bool equalsOrBeneath(const std::string& identifier, const std::string& base) {
    return identifier == base ||
           (identifier.size() > base.size() && identifier.starts_with(base) && identifier[base.size()] == '.');
}

// An identifier without a dot is returned whole; one that ends in a dot gives an empty string.
std::string lastComponent(const std::string& identifier) {
    const auto dot = identifier.rfind('.');
    return dot == std::string::npos ? identifier : identifier.substr(dot + 1);
}

// The counts of each kind of key one application gives, by kind.
struct GivenKeyCounts {
    OtherKeys::Counts identifiers, teams, prefixes, tokens, names, bundleIdentifiers;
    // Counts occurrences, not applications. The catalogue and the searched application's own
    // entries must both be counted through this method, or the subtraction in OtherKeys would no
    // longer come out even.
    void add(const MatchContext::Catalogue::Given& given) {
        for (const auto& key : given.identifiers) ++identifiers[key];
        for (const auto& key : given.teams) ++teams[key];
        for (const auto& key : given.vendorPrefixes) ++prefixes[key];
        for (const auto& key : given.vendorTokens) ++tokens[key];
        for (const auto& key : given.names) ++names[key];
        for (const auto& key : given.bundleIdentifiers) ++bundleIdentifiers[key];
    }
};

} // namespace

// One pass over the list fills both the per-application keys and the totals. The list pointer must
// not be null, as it is dereferenced at once.
std::shared_ptr<const MatchContext::Catalogue>
MatchContext::Catalogue::of(std::shared_ptr<const std::vector<InstalledApp>> list) {
    auto catalogue = std::make_shared<Catalogue>();
    // The parameter is empty after this move, so the rest of the method reads the list through the
    // catalogue.
    catalogue->list = std::move(list);
    GivenKeyCounts all;
    catalogue->apps.reserve(catalogue->list->size());
    for (const auto& other : *catalogue->list) {
        Given given;
        // The constructor and copies() compare this URL with the searched application's, which is
        // standardized in the same way.
        given.url = FileSystemHelpers::standardized(other.url);
        given.identifiers = other.ownedIdentifiers();
        if (other.teamIdentifier) given.teams.push_back(*other.teamIdentifier);
        if (other.bundleIdentifier) {
            if (auto prefix = NameMatching::vendorPrefix(*other.bundleIdentifier)) given.vendorPrefixes.push_back(*prefix);
            if (auto token = NameMatching::vendorToken(*other.bundleIdentifier)) given.vendorTokens.push_back(*token);
            given.bundleIdentifiers.push_back(text::lowercased(*other.bundleIdentifier));
        }
        for (const auto& candidate : nameCandidates(other)) {
            if (auto normalized = NameMatching::normalized(candidate); !normalized.empty()) {
                given.names.push_back(std::move(normalized));
            }
            // The first word of a longer name counts as a vendor token. With "Acme Photo"
            // installed, nameMatch therefore refuses the bare name "acme" to another application
            // called "Acme".
            if (auto word = firstWord(candidate)) {
                if (auto normalized = NameMatching::normalized(*word); !normalized.empty()) {
                    given.vendorTokens.push_back(std::move(normalized));
                }
            }
        }
        given.name = NameMatching::normalized(other.name);
        // Taken before the entry is appended, so it equals the application's position in the list.
        const std::size_t index = catalogue->apps.size();
        // Empty names are not indexed; otherwise applications whose names normalize to nothing
        // would look like copies of each other.
        if (!given.name.empty()) catalogue->byName[given.name].push_back(index);
        if (!given.bundleIdentifiers.empty()) catalogue->byIdentifier[given.bundleIdentifiers.front()].push_back(index);
        for (const auto& program : other.programs) {
            auto& running = catalogue->byProgram[program];
            // Positions are added in rising order, so a look at the last one is enough to keep an
            // application that lists a program twice from being entered twice.
            if (running.empty() || running.back() != index) running.push_back(index);
        }
        // The keys must be counted before the next line moves them away.
        all.add(given);
        catalogue->apps.push_back(std::move(given));
    }
    // The totals become shared and constant here, so contexts built from one catalogue can use
    // them without copying; each keeps just its own small set of counts to subtract.
    catalogue->identifiers = std::make_shared<const OtherKeys::Counts>(std::move(all.identifiers));
    catalogue->teams = std::make_shared<const OtherKeys::Counts>(std::move(all.teams));
    catalogue->vendorPrefixes = std::make_shared<const OtherKeys::Counts>(std::move(all.prefixes));
    catalogue->vendorTokens = std::make_shared<const OtherKeys::Counts>(std::move(all.tokens));
    catalogue->names = std::make_shared<const OtherKeys::Counts>(std::move(all.names));
    catalogue->bundleIdentifiers = std::make_shared<const OtherKeys::Counts>(std::move(all.bundleIdentifiers));
    return catalogue;
}

// A catalogue or set of resolved paths passed in is accepted on its size alone, so the caller must
// supply those of the same applications in the same order. The initializer of resolved_ reads
// catalogue_, which works because catalogue_ is declared first in the class.
MatchContext::MatchContext(const InstalledApp& searched, const std::vector<InstalledApp>& installedApps,
                           std::shared_ptr<const ResolvedBundles> resolved, std::shared_ptr<const Catalogue> catalogue)
    : app(searched),
      catalogue_(catalogue && catalogue->apps.size() == installedApps.size()
                     ? std::move(catalogue)
                     : Catalogue::of(std::make_shared<const std::vector<InstalledApp>>(installedApps))),
      resolved_(resolved && resolved->paths.size() == catalogue_->list->size() ? std::move(resolved)
                                                                               : ResolvedBundles::of(*catalogue_->list)) {
    ownURL_ = FileSystemHelpers::standardized(app.url);
    const std::string& ownURL = ownURL_;
    if (app.bundleIdentifier) primaryIdentifier = text::lowercased(*app.bundleIdentifier);
    // The catalogue's keys less those of the entries at the application's own URL.
    GivenKeyCounts own;
    // Several entries may share the application's URL, and all of them are subtracted. If none has
    // it, nothing is subtracted and the whole catalogue counts as other applications.
    for (std::size_t i = 0; i < catalogue_->apps.size(); ++i) {
        const auto& given = catalogue_->apps[i];
        if (given.url != ownURL) {
            // The pointer stays valid because the context holds the catalogue, which in turn holds
            // the list.
            otherApps.push_back(&(*catalogue_->list)[i]);
            continue;
        }
        own.add(given);
    }
    // A key belongs to others when its total exceeds the application's own count: a team counted 3
    // times, once by this application, is shared, while one counted once, by this application, is
    // not.
    otherIdentifiers = OtherKeys(catalogue_->identifiers, std::move(own.identifiers));
    otherTeams = OtherKeys(catalogue_->teams, std::move(own.teams));
    otherVendorPrefixes = OtherKeys(catalogue_->vendorPrefixes, std::move(own.prefixes));
    otherVendorTokens = OtherKeys(catalogue_->vendorTokens, std::move(own.tokens));
    otherNames = OtherKeys(catalogue_->names, std::move(own.names));
    // Compares lowercase identifiers, so a second bundle that differs just in letter case is still
    // a twin: a total of 2 against an own count of 1.
    hasInstalledTwin =
        primaryIdentifier && OtherKeys(catalogue_->bundleIdentifiers, std::move(own.bundleIdentifiers)).contains(*primaryIdentifier);

    for (const auto& candidate : nameCandidates(app)) {
        auto normalized = NameMatching::normalized(candidate);
        // A very short or generic name would claim unrelated items. As nameMatch begins with a
        // lookup in this set, names dropped here cannot match by name later.
        if (characterCount(normalized) >= 3 && !NameMatching::genericNames().contains(normalized)) {
            names.insert(std::move(normalized));
        }
    }

    // Embedded identifiers count only when they carry the application's own vendor prefix and
    // no other application claims them.
    const auto ownPrefix = primaryIdentifier ? NameMatching::vendorPrefix(*primaryIdentifier) : std::nullopt;
    // Without a primary identifier, or with one that yields no vendor prefix, no embedded
    // identifier is kept.
    if (ownPrefix) {
        for (const auto& embedded : app.embeddedBundleIdentifiers) {
            const std::string identifier = text::lowercased(embedded);
            // Needs otherIdentifiers, so this loop must stay after the subtraction above.
            if (identifier == *primaryIdentifier || otherIdentifiers.contains(identifier)) continue;
            // An embedded identifier that has no vendor prefix compares unequal to the
            // application's and is dropped too.
            if (NameMatching::vendorPrefix(identifier) != ownPrefix) continue;
            embeddedIdentifiers.push_back(identifier);
        }
    }

    // The primary identifier must come first: identifierMatchOfCandidate takes position 0 for it
    // and later positions for embedded ones. Without a primary identifier the list stays empty,
    // since no embedded ones were kept either.
    if (primaryIdentifier) owned_.push_back(*primaryIdentifier);
    owned_.insert(owned_.end(), embeddedIdentifiers.begin(), embeddedIdentifiers.end());

    listingKeys = owned_;
    listingKeys.insert(listingKeys.end(), names.begin(), names.end());
    if (primaryIdentifier) {
        if (const auto token = NameMatching::vendorToken(*primaryIdentifier)) {
            // Normalized because isVendorFolderName compares folder names with the token in that
            // form.
            listingKeys.push_back(NameMatching::normalized(*token));
        }
    }
    listingKeys.push_back(app.url);
    listingKeys.insert(listingKeys.end(), app.programs.begin(), app.programs.end());
    // The lowercase form is already among the keys; this adds the original spelling for lookups
    // that do not change case.
    if (app.bundleIdentifier) listingKeys.push_back(*app.bundleIdentifier);
}

// Avoids resolving the full path of each bundle: applications usually share a few folders, so a
// folder is resolved once and its items need a single check each. Whatever does not fit this
// shortcut is resolved in full, so the result is the same either way.
std::shared_ptr<const ResolvedBundles> ResolvedBundles::of(const std::vector<InstalledApp>& apps) {
    auto bundles = std::make_shared<ResolvedBundles>();
    bundles->paths.reserve(apps.size());
    // Each folder once: where it resolves to, and opened to look at its items without walking
    // the path again (-1: it could not be opened).
    struct Folder {
        std::string resolved;
        int fd = -1;
    };
    // Each opened folder keeps its descriptor until the loop at the end closes it, so an early
    // return added in between would leak them.
    std::unordered_map<std::string, Folder> folders;
    for (std::size_t i = 0; i < apps.size(); ++i) {
        const std::string& url = apps[i].url;
        const auto slash = url.rfind('/');
        // Stays empty when the shortcut does not apply: a relative path, one that standardizing
        // would change, an item directly in the root, or an item that is missing or a link.
        std::optional<std::string> fast;
        // A plainly written path to an item that is no link lies where its folder resolves to.
        if (slash != std::string::npos && slash > 0 && url.front() == '/' && FileSystemHelpers::standardized(url) == url) {
            const std::string folder = url.substr(0, slash);
            auto found = folders.find(folder);
            if (found == folders.end()) {
                // O_PATH gives a handle for lookups without opening the folder for reading. A
                // failure is stored as -1, so the folder is not tried again for its other
                // applications.
                const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                found = folders.emplace(folder, Folder{fd < 0 ? std::string() : FileSystemHelpers::resolvingSymlinks(folder), fd})
                            .first;
            }
            struct stat info {};
            if (found->second.fd >= 0 &&
                ::fstatat(found->second.fd, url.c_str() + slash + 1, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                !S_ISLNK(info.st_mode)) {
                // The remainder keeps its leading slash. If /Apps resolves to /Data/Apps, then
                // /Apps/Editor.app becomes /Data/Apps/Editor.app; a folder resolving to "/" is
                // left out to avoid a double slash.
                fast = found->second.resolved == "/" ? url.substr(slash) : found->second.resolved + url.substr(slash);
            }
        }
        bundles->paths.push_back(fast ? std::move(*fast) : FileSystemHelpers::resolvingSymlinks(url));
        std::string key = bundles->paths.back();
        // As a folder that holds a path: "" and "/" hold every absolute path, a trailing "/" is not looked at.
        while (key.size() > 1 && key.back() == '/') key.pop_back();
        if (key.empty()) key = "/";
        // Several applications may resolve to one path, so each key holds a list of positions. The
        // trimmed form is used just as the key; paths keeps the resolved text unchanged.
        bundles->byPath[key].push_back(i);
    }
    for (const auto& [path, folder] : folders) {
        if (folder.fd >= 0) ::close(folder.fd);
    }
    return bundles;
}

// Names and identifiers are compared in normalized and lowercase form, programs exactly as
// written. Entries at the application's own URL are left out, so it is not reported as a copy of
// itself.
std::vector<const InstalledApp*> MatchContext::copies() const {
    const std::string name = NameMatching::normalized(app.name);
    const std::string identifier = text::lowercased(app.bundleIdentifier.value_or(""));
    // The same name, identifier or program, looked up rather than compared with each application.
    std::vector<std::size_t> same;
    const auto take = [&](const std::unordered_map<std::string, std::vector<std::size_t>>& by, const std::string& key) {
        if (const auto found = by.find(key); found != by.end()) same.insert(same.end(), found->second.begin(), found->second.end());
    };
    if (!name.empty()) take(catalogue_->byName, name);
    if (!identifier.empty()) take(catalogue_->byIdentifier, identifier);
    for (const auto& program : app.programs) take(catalogue_->byProgram, program);
    // One application can be found by name, identifier and program at once. Sorting brings equal
    // positions together for unique and puts the result in list order.
    std::sort(same.begin(), same.end());
    same.erase(std::unique(same.begin(), same.end()), same.end());
    std::vector<const InstalledApp*> found;
    for (const auto index : same) {
        if (catalogue_->apps[index].url != ownURL_) found.push_back(&(*catalogue_->list)[index]);
    }
    return found;
}

// Expects a lowercase candidate, since the owned and other identifiers are lowercase;
// identifierMatch sees to that.
std::optional<Match> MatchContext::identifierMatchOfCandidate(const std::string& candidate) const {
    if (!primaryIdentifier) return std::nullopt;
    // Keeps the platform's own identifiers away from applications that do not carry that prefix
    // themselves.
    if (candidate.starts_with("com.apple.") && !primaryIdentifier->starts_with("com.apple.")) return std::nullopt;
    for (std::size_t i = 0; i < owned_.size(); ++i) {
        if (owned_[i] == candidate) {
            return Match{MatchConfidence::exact,
                         i == 0 ? MatchReason::bundleIdentifier : MatchReason::embeddedBundleIdentifier};
        }
    }
    // Equality was settled above, so what is sought now is the first owned identifier that the
    // candidate lies beneath.
    const std::string* base = nullptr;
    for (const auto& identifier : owned_) {
        if (candidate.size() > identifier.size() && equalsOrBeneath(candidate, identifier)) {
            base = &identifier;
            break;
        }
    }
    if (base == nullptr) return std::nullopt;
    // A more specific identifier of another application covers the candidate: the candidate
    // itself, or what it is beneath, longer than the base.
    bool covered = otherIdentifiers.contains(candidate);
    // Tests each dotted prefix longer than the base. For base com.maker.editor and candidate
    // com.maker.editor.pro.helper, the search starts at 17, finds the dot at 20 and tests
    // com.maker.editor.pro; if another application owns that, the candidate is not ours.
    for (auto dot = candidate.find('.', base->size() + 1); !covered && dot != std::string::npos;
         dot = candidate.find('.', dot + 1)) {
        covered = otherIdentifiers.contains(candidate.substr(0, dot));
    }
    if (covered) return std::nullopt;
    return Match{MatchConfidence::strong, MatchReason::bundleIdentifierPrefix};
}

// The full name can lie beneath an identifier that its stem equals: if the stem of
// com.maker.editor.plist is com.maker.editor, the exact verdict replaces the strong one. On a tie
// the verdict on the full name stays.
std::optional<Match> MatchContext::identifierMatch(std::string_view name) const {
    const std::string whole = text::lowercased(name);
    const std::string stem = text::lowercased(NameMatching::stem(name, true));
    auto best = identifierMatchOfCandidate(whole);
    if (stem != whole) {
        if (auto byStem = identifierMatchOfCandidate(stem);
            byStem && (!best || rawValue(byStem->confidence) > rawValue(best->confidence))) {
            best = byStem;
        }
    }
    return best;
}

std::optional<Match> MatchContext::nameMatch(std::string_view name) const {
    const std::string normalized = NameMatching::normalized(name);
    if (!names.contains(normalized)) return std::nullopt;
    // A name that another application also bears, or that is another's vendor token, proves
    // nothing about the owner, so no verdict is given, not even a weak one.
    if (NameMatching::genericNames().contains(normalized) || otherNames.contains(normalized) ||
        otherVendorTokens.contains(normalized)) {
        return std::nullopt;
    }
    // Normalizing drops the dots, so "makereditor" is found in "commakereditor" and becomes a
    // strong match. Three-letter names are left weak, since a string as short as "com" turns up in
    // identifiers by chance.
    if (primaryIdentifier && characterCount(normalized) > 3) {
        if (NameMatching::normalized(*primaryIdentifier).find(normalized) != std::string::npos) {
            return Match{MatchConfidence::strong, MatchReason::appNameInBundleIdentifier};
        }
    }
    return Match{MatchConfidence::weak, MatchReason::appName};
}

bool MatchContext::isVendorFolderName(std::string_view name) const {
    if (!primaryIdentifier) return false;
    const auto token = NameMatching::vendorToken(*primaryIdentifier);
    // A vendor token under three characters is too short to identify a folder.
    if (!token || characterCount(*token) < 3) return false;
    return NameMatching::normalized(name) == NameMatching::normalized(*token);
}

// Starts from the application's own names, which are returned unchanged when there is no
// identifier or vendor token to derive more from.
std::unordered_set<std::string> MatchContext::vendorChildNames() const {
    std::unordered_set<std::string> childNames = names;
    if (!primaryIdentifier) return childNames;
    const auto token = NameMatching::vendorToken(*primaryIdentifier);
    if (!token) return childNames;
    const std::string vendor = NameMatching::normalized(*token);
    for (const auto& name : names) {
        // Cuts the vendor off the front when at least three characters remain: "makereditor" (11)
        // exceeds "maker" (5) plus 2 and adds "editor", while "makergo" (7) does not. The cut is
        // made in bytes, which fits because the prefix was matched in bytes.
        if (name.starts_with(vendor) && characterCount(name) > characterCount(vendor) + 2) {
            childNames.insert(name.substr(vendor.size()));
        }
    }
    const std::string last = NameMatching::normalized(lastComponent(*primaryIdentifier));
    if (characterCount(last) > 2 && !NameMatching::genericNames().contains(last)) childNames.insert(last);
    return childNames;
}

// The outcome depends on how many children match and whether the vendor is shared, so the children
// are judged first and the folder as a whole afterwards.
std::vector<std::pair<std::string, Match>> MatchContext::vendorFolderMatches(const std::string& folder) const {
    const auto childNames = vendorChildNames();
    const auto children = FileSystemHelpers::children(folder);
    std::vector<std::pair<std::string, Match>> recorded;
    for (const auto& child : children) {
        const std::string fileName = FileSystemHelpers::lastPathComponent(child);
        if (auto match = identifierMatch(fileName)) {
            recorded.emplace_back(child, *match);
            continue;
        }
        const std::string stem = NameMatching::normalized(NameMatching::stem(fileName, true));
        // A child whose name another application also bears is left alone, even if it is among our
        // child names.
        if (childNames.contains(stem) && !otherNames.contains(stem)) {
            recorded.emplace_back(child, Match{MatchConfidence::strong, MatchReason::vendorFolderAppName});
        }
    }
    // A vendor with other applications installed keeps its folder; only our own children go.
    const bool teamShared = app.teamIdentifier && otherTeams.contains(*app.teamIdentifier);
    const auto ownPrefix = primaryIdentifier ? NameMatching::vendorPrefix(*primaryIdentifier) : std::nullopt;
    const bool prefixShared = ownPrefix && otherVendorPrefixes.contains(*ownPrefix);
    // For a shared vendor the result may be empty; the folder itself is not offered.
    if (teamShared || prefixShared) return recorded;
    // When all children match, say 3 of 3, the folder stands in for them as one strong item. With
    // 2 of 5 the next return gives just those two.
    if (!children.empty() && recorded.size() == children.size()) {
        return {{folder, Match{MatchConfidence::strong, MatchReason::vendorFolder}}};
    }
    if (!recorded.empty()) return recorded;
    // Reached when the folder is empty or no child matched: the vendor's name is then the sole
    // evidence, hence the weak verdict.
    return {{folder, Match{MatchConfidence::weak, MatchReason::vendorFolder}}};
}

// Resolves links first, because the bundle paths it is compared with are resolved too; with no
// other applications that work is skipped.
bool MatchContext::isInsideOtherApp(const std::string& path) const {
    if (otherApps.empty()) return false;
    return isResolvedInsideOtherApp(FileSystemHelpers::resolvingSymlinks(path));
}

bool MatchContext::resolvedHoldsAnApp(const std::string& resolved) const {
    if (resolved.empty()) return false;
    // The closing slash keeps /Apps/Edit from appearing to hold /Apps/Editor.app. It also means a
    // bundle must lie beneath the folder; a path equal to it does not count.
    const std::string prefix = resolved.ends_with('/') ? resolved : resolved + "/";
    return std::any_of(resolved_->paths.begin(), resolved_->paths.end(),
                       [&](const std::string& path) { return path.starts_with(prefix); });
}

bool MatchContext::isResolvedInsideOtherApp(const std::string& resolved) const {
    if (otherApps.empty()) return false;
    // The test turns down entries at the application's own URL, so the walk up through the parent
    // folders continues past its own bundle and can still find another one enclosing it.
    return resolved_->anyHolding(resolved, [&](std::size_t index) { return catalogue_->apps[index].url != ownURL_; });
}

} // namespace daziru::uninstall
