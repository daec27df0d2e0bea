/*
 * Turns dpkg's status text and file lists into package records and answers questions from them.
 * The status text is cut into stanzas, each giving one record, with sizes in bytes and
 * dependencies reduced to groups of bare names. The member queries then work on that map without
 * touching a file. Finding the owners of files needs a parsed database first, since it tells whose
 * lists to read. Dependents and owners consider packages in state "installed" alone, so one with
 * just its configuration left neither needs nor owns anything.
 */
#include "DaziruUninstall/DpkgDatabase.h"

#include "DaziruPlatform/OutsideFile.h"

#include <algorithm>

namespace daziru::uninstall {

namespace {

// Gives a view into the caller's text, so the result lives no longer than that text. Nothing but
// blanks gives an empty view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// "libc6 (>= 2.34), foo | bar:any" into groups of names.
std::vector<std::vector<std::string>> parseDepends(std::string_view text) {
    // For the example above the result is {{libc6}, {foo, bar}}: commas separate needs that must
    // all be met, bars separate ways to meet one of them.
    std::vector<std::vector<std::string>> groups;
    while (!text.empty()) {
        const auto comma = text.find(',');
        std::string_view group = text.substr(0, comma);
        std::vector<std::string> alternatives;
        while (!group.empty()) {
            const auto bar = group.find('|');
            std::string_view one = trimmed(group.substr(0, bar));
            // Cuts at the version or architecture condition, then at the ":any" kind of suffix,
            // because the packages map is keyed by the bare name. "libc6 (>= 2.34)" becomes
            // "libc6" and "bar:any" becomes "bar".
            one = one.substr(0, one.find_first_of(" (["));
            one = one.substr(0, one.find(':'));
            if (!one.empty()) alternatives.emplace_back(one);
            group = bar == std::string_view::npos ? std::string_view() : group.substr(bar + 1);
        }
        // A group without a name, as after a trailing comma, is dropped. Kept, it would be a
        // dependency that nothing can meet.
        if (!alternatives.empty()) groups.push_back(std::move(alternatives));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return groups;
}

// Flattens the groups into one list, for fields such as Provides where the grouping carries no
// meaning.
std::vector<std::string> names(std::string_view text) {
    std::vector<std::string> result;
    for (auto& group : parseDepends(text)) {
        for (auto& name : group) result.push_back(std::move(name));
    }
    return result;
}

// The whole file, read without moving its access time; empty when it cannot be read.
std::string readList(const std::string& path) { return platform::readOutsideFile(path).value_or(std::string()); }

} // namespace

// An unreadable status file and an empty one give the same result, a database without packages, so
// a caller cannot tell them apart here.
DpkgDatabase DpkgDatabase::read(const std::string& database) {
    auto text = platform::readOutsideFile(database + "/status", 512LL * 1024 * 1024);
    if (!text) return {};
    return parse(*text);
}

// Goes through the text line by line, filling `current` until a blank line or the end of the text
// hands it to `finish`. Unknown fields are passed over, and a stanza without a Package name leaves
// no record.
DpkgDatabase DpkgDatabase::parse(std::string_view status) {
    DpkgDatabase database;
    Package current;
    bool any = false;
    std::string_view lastKey;
    // Stores the stanza gathered so far and clears the state for the next one. Calling it again
    // with nothing gathered does nothing, so runs of blank lines and the repeated calls at the end
    // of the text do no harm.
    const auto finish = [&] {
        if (any && !current.name.empty()) {
            auto [found, inserted] = database.packages.emplace(current.name, current);
            // A second architecture of one name: installed wins over anything less.
            if (!inserted && found->second.state != "installed" && current.state == "installed") {
                found->second = current;
            }
        }
        current = {};
        any = false;
    };
    std::size_t start = 0;
    while (start <= status.size()) {
        auto end = status.find('\n', start);
        if (end == std::string_view::npos) end = status.size();
        const std::string_view line = status.substr(start, end - start);
        start = end + 1;
        // Has to come before the look at the first character: it ends the stanza at a line of
        // blanks alone, and it guarantees that line.front() below has a character to read.
        if (trimmed(line).empty()) {
            finish();
            if (end == status.size()) break;
            continue;
        }
        if (line.front() == ' ' || line.front() == '\t') continue; // a continued field
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        any = true;
        lastKey = line.substr(0, colon);
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (lastKey == "Package") {
            current.name = std::string(value);
        } else if (lastKey == "Architecture") {
            current.architecture = std::string(value);
        } else if (lastKey == "Version") {
            current.version = std::string(value);
        } else if (lastKey == "Status") {
            // The state is the last of the words: "install ok installed" gives "installed",
            // "deinstall ok config-files" gives "config-files".
            const auto space = value.rfind(' ');
            current.state = std::string(space == std::string_view::npos ? value : value.substr(space + 1));
        } else if (lastKey == "Essential") {
            current.essential = value == "yes";
        } else if (lastKey == "Priority") {
            current.priority = std::string(value);
        } else if (lastKey == "Installed-Size") {
            std::int64_t kib = 0;
            for (const char c : value) {
                // Reading stops at the first character that is not a digit, keeping the number so
                // far. The bound is checked before each multiplication, so kib stays below about
                // 1.1e13 and the later step to bytes fits in 64 bits. "1234" gives 1234 * 1024 =
                // 1263616 bytes.
                if (c < '0' || c > '9' || kib > (std::int64_t(1) << 40)) break;
                kib = kib * 10 + (c - '0');
            }
            current.installedSize = kib * 1024;
        } else if (lastKey == "Depends" || lastKey == "Pre-Depends") {
            auto groups = parseDepends(value);
            // Appends instead of assigning, as Depends and Pre-Depends both land in this list and
            // either may come first.
            current.depends.insert(current.depends.end(), groups.begin(), groups.end());
        } else if (lastKey == "Provides") {
            current.provides = names(value);
        }
        if (end == status.size()) {
            finish();
            break;
        }
    }
    // Needed when the last line has no newline and is a continued field or has no colon: the loop
    // then ends through `continue`, without having stored the stanza. Otherwise there is nothing
    // left to store.
    finish();
    return database;
}

// A name that is not in the database counts as not installed.
bool DpkgDatabase::isInstalled(const std::string& name) const {
    const auto found = packages.find(name);
    return found != packages.end() && found->second.state == "installed";
}

std::vector<std::string> DpkgDatabase::configFilesOnly() const {
    std::vector<std::string> result;
    for (const auto& [name, package] : packages) {
        if (package.state == "config-files") result.push_back(name);
    }
    return result;
}

// Works in two passes: first it maps each name, real or virtual, to the installed packages behind
// it, then it checks each dependency group against that map. A package nobody needs has no key in
// the result.
std::map<std::string, std::vector<std::string>> DpkgDatabase::allDependents() const {
    // Who provides what among the installed packages, so a dependency on a virtual name counts
    // for each package that provides it.
    std::map<std::string, std::vector<std::string>> providers;
    for (const auto& [name, package] : packages) {
        if (package.state != "installed") continue;
        providers[name].push_back(name);
        for (const auto& virtualName : package.provides) {
            // The real name was entered just above, so a package that also provides its own name
            // is not listed twice.
            if (virtualName != name) providers[virtualName].push_back(name);
        }
    }
    // Sets, because one package may need another through several groups; they also give the sorted
    // order of the result.
    std::map<std::string, std::set<std::string>> needed;
    for (const auto& [name, package] : packages) {
        if (package.state != "installed") continue;
        for (const auto& group : package.depends) {
            // Collects the installed packages that can meet this group. For "a | b" with both
            // installed there are two, so neither is needed on its own; with just a installed, a
            // gets this package as a dependent.
            std::set<std::string> candidates;
            for (const auto& alternative : group) {
                if (auto found = providers.find(alternative); found != providers.end()) {
                    candidates.insert(found->second.begin(), found->second.end());
                }
            }
            // A package that provides what it depends on is never reported as its own dependent.
            candidates.erase(name);
            // With one installed way to meet the dependency, that package is needed.
            if (candidates.size() == 1) needed[*candidates.begin()].insert(name);
        }
    }
    std::map<std::string, std::vector<std::string>> result;
    for (auto& [name, by] : needed) result[name] = std::vector<std::string>(by.begin(), by.end());
    return result;
}

// Builds the whole table for one answer. To ask about many packages, call allDependents once and
// look the names up there.
std::vector<std::string> DpkgDatabase::dependents(const std::string& name) const {
    auto all = allDependents();
    auto found = all.find(name);
    return found == all.end() ? std::vector<std::string>{} : std::move(found->second);
}

DpkgDatabase::Owners DpkgDatabase::owners(const std::string& database, const std::string& folder,
                                         const std::set<std::string, std::less<>>& files, const DpkgDatabase& installed) {
    Owners owners;
    // The slash keeps out the folder's own line and neighbours whose names merely begin the same.
    // `folder` must come without a trailing slash, or the prefix would end in two and match
    // nothing.
    const std::string prefix = folder + "/";
    for (const auto& [name, package] : installed.packages) {
        if (package.state != "installed") continue;
        std::string text = readList(database + "/info/" + name + ".list");
        // dpkg names the list of a package that can be installed for several architectures with
        // the architecture in it, such as "libc6:amd64.list", so that name is tried when the plain
        // one gives nothing.
        if (text.empty() && !package.architecture.empty()) {
            text = readList(database + "/info/" + name + ":" + package.architecture + ".list");
        }
        std::string_view rest = text;
        while (!rest.empty()) {
            const auto end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            if (line.starts_with(prefix)) {
                const std::string_view fileName = line.substr(prefix.size());
                // Takes direct children only: with "/usr/share/applications", the line
                // "/usr/share/applications/a.desktop" gives "a.desktop", while
                // "/usr/share/applications/sub/b.desktop" is left out.
                if (!fileName.empty() && fileName.find('/') == std::string_view::npos) {
                    // emplace keeps the entry that is there, so for a path listed by several
                    // packages the first by name is the owner. The same holds for `ofFiles`.
                    owners.inFolder.emplace(std::string(fileName), name);
                }
            }
            if (!files.empty()) {
                if (const auto found = files.find(line); found != files.end()) owners.ofFiles.emplace(*found, name);
            }
        }
    }
    return owners;
}

std::map<std::string, std::string> DpkgDatabase::ownersIn(const std::string& database, const std::string& folder,
                                                         const DpkgDatabase& installed) {
    return owners(database, folder, {}, installed).inFolder;
}

// At least two characters, the first a lowercase letter or digit, which is what rules out a
// leading "-". "libc6:amd64" passes; "-rf", "Foo" and "foo:" with nothing after the colon do not.
bool DpkgDatabase::isValidPackageName(std::string_view name) {
    const auto colon = name.find(':');
    const std::string_view base = name.substr(0, colon);
    if (base.size() < 2) return false;
    const auto lowerOrDigit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    if (!lowerOrDigit(base.front())) return false;
    for (const char c : base) {
        if (!lowerOrDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    if (colon == std::string_view::npos) return true;
    const std::string_view architecture = name.substr(colon + 1);
    if (architecture.empty()) return false;
    return std::all_of(architecture.begin(), architecture.end(),
                       [&](char c) { return lowerOrDigit(c) || c == '-'; });
}

std::string DpkgDatabase::upstreamVersion(std::string_view version) {
    // An epoch is digits only; a colon elsewhere belongs to the upstream version.
    const auto colon = version.find(':');
    if (colon != std::string_view::npos && colon > 0 &&
        version.substr(0, colon).find_first_not_of("0123456789") == std::string_view::npos) {
        version.remove_prefix(colon + 1);
    }
    // The last dash counts, since the upstream part may hold dashes itself: "2:1.0-rc1-3" gives
    // "1.0-rc1". A dash in first place is left alone, so the result does not become empty through
    // it.
    const auto dash = version.rfind('-');
    if (dash != std::string_view::npos && dash > 0) version = version.substr(0, dash);
    return std::string(version);
}

} // namespace daziru::uninstall
