/*
 * Collects the jobs that start at login or boot from launchd property lists and, when Linux
 * sources are set, from desktop autostart entries and systemd user units and timers, all as
 * LaunchItem values. scan() runs one pass per source: each pass reads the files first, then asks
 * the system what runs (launchctl, systemctl or the process table), and scan() sorts the joined
 * list by label. Faulty files stay in the list with an issue instead of being dropped. Files found
 * in the user's own folders also carry a pinned record, which isRemovable() relies on for
 * autostart and systemd items.
 */
#include "DaziruMaintenance/LaunchItems.h"

#include "DaziruMaintenance/LaunchctlParser.h"
#include "DaziruMaintenance/ProcFs.h"
#include "DaziruMaintenance/ToolText.h"
#include "DaziruPlatform/DesktopEntry.h"
#include "DaziruPlatform/EnumNames.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/FolderEntries.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/PinnedScan.h"
#include "DaziruPlatform/PropertyList.h"
#include "DaziruPlatform/UnicodeText.h"
#include "DaziruPlatform/XdgFolders.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

namespace daziru::maintenance {

using tooltext::endsWith;
using tooltext::startsWith;

namespace {

constexpr auto scopeNames = std::to_array<std::string_view>({"userAgent", "globalAgent", "globalDaemon"});
constexpr auto sourceNames = std::to_array<std::string_view>({"launchd", "autostart", "systemd"});
constexpr auto issueNames =
    std::to_array<std::string_view>({"unreadablePlist", "missingLabel", "missingProgram", "missingUnit"});

// The search resumes where the last match was erased, so text that closes up from there on is
// examined again. The part must not be empty: an empty one is found at every position and the loop
// would never end.
std::string removeAll(std::string text, std::string_view part) {
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
    return text;
}

// Null and non-array values give an empty list. One element that is not a string empties the whole
// result, so a caller never sees a command line with a word silently missing from the middle.
std::vector<std::string> stringList(const platform::PropertyList* value) {
    std::vector<std::string> list;
    if (!value || !value->array()) return list;
    for (const auto& element : *value->array()) {
        if (!element.string()) return {};
        list.push_back(*element.string());
    }
    return list;
}

// A program that runs what it is given (a script, or a command after -c): which one runs is told
// by the command line, not by the program.
bool isInterpreter(std::string_view name) {
    // These names match exactly, while python matches by prefix so that versioned names such as
    // "python3.11" count too. The caller passes the last path component, not a full path.
    static const std::set<std::string_view> names = {"sh",   "bash", "dash", "zsh",  "ksh",  "mksh", "csh",
                                                     "tcsh", "fish", "perl", "ruby", "node", "lua",  "php"};
    return names.count(name) > 0 || startsWith(name, "python");
}

// What an interpreter's command line runs: the inline command after an option ending in "c" or
// "e" ("-c", "-lc", "-e"), else the first word that is no option (the script); nothing when
// neither is there.
std::optional<std::string> interpretedJob(const std::vector<std::string>& arguments) {
    // Word 0 is the interpreter itself, so the search starts at 1. For {"bash", "-lc", "sync"} the
    // option ends in "c" and "sync" is returned; for {"python3", "-u", "/x/a.py"} the "-u" is
    // skipped and "/x/a.py" is returned.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word.size() >= 2 && word.front() == '-' && word[1] != '-') {
            // An option such as "-c" in last place has no command after it, so the bounds test
            // lets it pass as an ordinary option and the result is nothing.
            if ((word.back() == 'c' || word.back() == 'e') && i + 1 < arguments.size()) return arguments[i + 1];
            continue;
        }
        if (startsWith(word, "--") || word.find('=') != std::string::npos) continue; // options, env's settings
        return word;
    }
    return std::nullopt;
}

// The programs that run for the user: executable paths and the first two command-line words
// (a script started by its interpreter shows there), each with the first pid found; and every
// command line, for entries whose program is an interpreter.
struct UserPrograms {
    // Filled with emplace, which leaves an existing key alone: that is what keeps the first pid
    // when several processes share a program.
    std::map<std::string, std::int32_t> programs;
    std::vector<std::pair<std::vector<std::string>, std::int32_t>> commandLines;
};

// Processes of other users are left out, so a program that only root runs does not make one of
// this user's entries look running.
UserPrograms userPrograms(const std::string& procRoot, std::uint32_t uid) {
    UserPrograms found;
    for (auto pid : procfs::listPids(procRoot)) {
        if (procfs::owner(procRoot, pid) != uid) continue;
        if (auto exe = procfs::executable(procRoot, pid)) found.programs.emplace(*exe, pid);
        auto words = procfs::commandLine(procRoot, pid);
        // Only absolute words become keys. A relative word would depend on the working folder of
        // that process and could not be compared with an entry's path.
        for (std::size_t i = 0; i < words.size() && i < 2; ++i)
            if (!words[i].empty() && words[i].front() == '/') found.programs.emplace(words[i], pid);
        // The words are moved away here, so this has to come after the loop that reads them. Empty
        // command lines are not stored, and runningJob() depends on that when it takes
        // words.front().
        if (!words.empty()) found.commandLines.emplace_back(std::move(words), pid);
    }
    return found;
}

// The process that runs an interpreter's job: one of an interpreter whose command line holds the
// same inline command, or the same script (as written, or the same file).
std::optional<std::int32_t> runningJob(const UserPrograms& running, const std::string& job) {
    // Only a job with a slash is resolved as a path. An inline command like "sync" would otherwise
    // be looked up as a file in this program's working folder.
    auto resolvedJob = job.find('/') != std::string::npos ? platform::realPath(job) : std::nullopt;
    for (const auto& [words, pid] : running.commandLines) {
        if (!isInterpreter(platform::lastPathComponent(words.front()))) continue;
        auto ran = interpretedJob(words);
        if (!ran) continue;
        if (*ran == job) return pid;
        // Testing resolvedJob first matters: both sides are optional, and two paths that fail to
        // resolve would otherwise compare equal and report a wrong pid.
        if (resolvedJob && ran->find('/') != std::string::npos && platform::realPath(*ran) == resolvedJob) return pid;
    }
    return std::nullopt;
}

// Compares labels without regard to case. Labels that differ only in case count as equal, and the
// stable sort in scan() then keeps them in the order they were found.
bool lessByLabel(const LaunchItem& a, const LaunchItem& b) {
    return platform::lowercasedUtf8(a.label) < platform::lowercasedUtf8(b.label);
}

} // namespace

std::string_view rawValue(LaunchItemScope scope) { return platform::enumName(scopeNames, scope); }
std::string_view rawValue(LaunchItemSource source) { return platform::enumName(sourceNames, source); }
std::string_view rawValue(LaunchItemIssue issue) { return platform::enumName(issueNames, issue); }

bool isUserModifiable(LaunchItemScope scope) { return scope == LaunchItemScope::userAgent; }

// An autostart entry from a system folder has the userAgent scope but no pinned record, so it can
// be switched yet not removed. For launchd the scope alone decides.
bool isRemovable(const LaunchItem& item) {
    if (!isUserModifiable(item.scope)) return false;
    return item.source == LaunchItemSource::launchd || item.pinned.has_value();
}

// An autostart entry without arguments has no command to run, and a masked unit cannot be started
// by systemd. Launchd items leave the switch and give false, even when their property list is
// unreadable.
bool startsNothing(const LaunchItem& item) {
    const bool unreadable =
        std::find(item.issues.begin(), item.issues.end(), LaunchItemIssue::unreadablePlist) != item.issues.end();
    switch (item.source) {
    case LaunchItemSource::autostart:
        return unreadable || item.arguments.empty();
    case LaunchItemSource::systemd:
        return unreadable || item.isMasked;
    case LaunchItemSource::launchd:
        break;
    }
    return false;
}

// Global agents share the user's domain, because they run in the login session: with uid 501 both
// agent scopes give "gui/501", and only daemons give "system".
std::string domainTarget(LaunchItemScope scope, std::uint32_t uid) {
    return scope == LaunchItemScope::globalDaemon ? "system" : "gui/" + std::to_string(uid);
}

std::vector<LaunchItemLocation> LaunchItemLocation::standard(const std::string& home) {
    return {{home + "/Library/LaunchAgents", LaunchItemScope::userAgent},
            {"/Library/LaunchAgents", LaunchItemScope::globalAgent},
            {"/Library/LaunchDaemons", LaunchItemScope::globalDaemon}};
}

// Gives nothing when Info.plist cannot be read or is no dictionary. The name comes from the
// display name, then the bundle name, then the folder name, so a result has a name even if the
// property list holds neither.
std::optional<OwningApp> OwningApp::read(const std::string& bundlePath) {
    auto plist = platform::readPropertyList(bundlePath + "/Contents/Info.plist");
    if (!plist || !plist->dictionary()) return std::nullopt;
    OwningApp app;
    app.bundleURL = bundlePath;
    if (auto name = plist->stringAt("CFBundleDisplayName"))
        app.name = *name;
    else if (auto bundleName = plist->stringAt("CFBundleName"))
        app.name = *bundleName;
    else {
        app.name = platform::lastPathComponent(bundlePath);
        auto dot = app.name.rfind('.');
        // Cuts the extension, so "/Applications/Foo.app" becomes "Foo". A dot in first place is
        // kept, since cutting there would leave an empty name.
        if (dot != std::string::npos && dot > 0) app.name.erase(dot);
    }
    if (auto icon = plist->stringAt("CFBundleIconFile"); icon && !icon->empty()) {
        std::string file = *icon;
        // The icon key may omit the extension: "AppIcon" becomes "AppIcon.icns", while
        // "AppIcon.png" stays as it is. Only the last component is tested, so a dot in a folder
        // name does not count as an extension.
        if (platform::lastPathComponent(file).find('.') == std::string::npos) file += ".icns";
        app.iconPath = bundlePath + "/Contents/Resources/" + file;
    }
    app.bundleIdentifier = plist->stringAt("CFBundleIdentifier");
    return app;
}

std::optional<OwningApp> OwningApp::fromDesktopEntry(const std::string& path,
                                                     const std::vector<std::string>& dataDirs) {
    auto entry = platform::readDesktopEntry(path);
    if (!entry) return std::nullopt;
    OwningApp app;
    app.bundleURL = path;
    std::string id(platform::lastPathComponent(path));
    // 8 is the length of ".desktop". The remaining id is the bundle identifier and also the name
    // when the entry has no Name.
    if (endsWith(id, ".desktop")) id.erase(id.size() - 8);
    app.bundleIdentifier = id;
    app.name = entry->value("Name").value_or(id);
    if (auto icon = entry->value("Icon")) app.iconPath = platform::findIconFile(*icon, dataDirs);
    return app;
}

// access() follows links, so a link whose target is gone counts as missing, and so does a file
// behind a folder that this user may not search.
bool LiveLaunchItemEnvironment::fileExists(const std::string& path) const { return ::access(path.c_str(), F_OK) == 0; }

LinuxLaunchSources LinuxLaunchSources::standard() {
    LinuxLaunchSources sources;
    sources.autostart = platform::AutostartFolders::standard();
    sources.systemd = platform::SystemdUserFolders::standard();
    // The user's data folder goes in ahead of the system ones, and this order is what the icon
    // lookup receives.
    sources.dataDirs.push_back(platform::xdgDataHome());
    for (const auto& dir : platform::xdgDataDirs()) sources.dataDirs.push_back(dir);
    return sources;
}

// A findProgram set in the Linux sources replaces the normal lookup entirely: when it finds
// nothing, resolveProgram is not tried afterwards.
std::optional<std::string> LaunchItemScanner::program(const std::string& word) const {
    if (linux_ && linux_->findProgram) return linux_->findProgram(word);
    return platform::resolveProgram(word);
}

// Walks from the root and stops at the first component ending in ".app", so the outermost bundle
// wins: "/Applications/A.app/Contents/B.app/x" gives "/Applications/A.app". Doubled slashes are
// dropped on the way.
std::optional<std::string> LaunchItemScanner::enclosingApp(std::string_view path) {
    std::string collected;
    std::size_t start = 0;
    while (start < path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        auto component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty()) continue;
        collected += "/";
        collected += component;
        if (endsWith(component, ".app")) return collected;
    }
    return std::nullopt;
}

// Always returns an item. The steps build on each other: arguments and associated identifiers are
// read first, the program path is chosen from them, the owning app from that path, and the team
// identifier last from the app or program.
LaunchItem LaunchItemScanner::parse(const std::string& plistPath, LaunchItemScope scope) const {
    LaunchItem item;
    item.plistURL = plistPath;
    item.scope = scope;
    item.source = LaunchItemSource::launchd;
    std::string name(platform::lastPathComponent(plistPath));
    item.isDisabledByRename = endsWith(name, ".disabled");
    // "com.x.plist.disabled" loses ".disabled" first, then ".plist", which leaves "com.x". This
    // stands in as the label when the file gives none.
    auto fileLabel = removeAll(removeAll(name, ".disabled"), ".plist");

    auto plist = platform::readPropertyList(plistPath);
    if (!plist || !plist->dictionary()) {
        item.label = fileLabel;
        item.issues = {LaunchItemIssue::unreadablePlist};
        return item;
    }
    // The issue recorded in the other branch also tells scanLaunchd() that this label came from
    // the file name, so that launchd is not asked about it.
    if (auto label = plist->stringAt("Label")) {
        item.label = *label;
    } else {
        item.label = fileLabel;
        item.issues.push_back(LaunchItemIssue::missingLabel);
    }
    item.arguments = stringList(plist->find("ProgramArguments"));
    if (auto associated = plist->find("AssociatedBundleIdentifiers")) {
        // The key may hold one string or an array of strings; both end up as a list.
        if (associated->string())
            item.associatedBundleIdentifiers = {*associated->string()};
        else
            item.associatedBundleIdentifiers = stringList(associated);
    }
    // Program wins over the first argument, as in launchd itself. BundleProgram is used only when
    // both are absent; it is relative to the app's bundle, so it needs an associated identifier
    // whose app can be located. If none is, the path stays empty and no missingProgram is recorded
    // below.
    if (auto program = plist->stringAt("Program")) {
        item.programPath = *program;
    } else if (!item.arguments.empty()) {
        item.programPath = item.arguments.front();
    } else if (auto bundleProgram = plist->stringAt("BundleProgram")) {
        for (const auto& identifier : item.associatedBundleIdentifiers) {
            auto url = environment_.applicationURL(identifier);
            if (!url) continue;
            item.owningApp = OwningApp::read(*url);
            item.programPath = *url + "/" + *bundleProgram;
            break;
        }
    }
    // The app around the program is preferred. The associated identifiers are only a fallback for
    // programs that lie outside a bundle, or in one whose Info.plist could not be read.
    if (!item.owningApp && item.programPath) {
        if (auto app = enclosingApp(*item.programPath)) item.owningApp = OwningApp::read(*app);
    }
    if (!item.owningApp) {
        for (const auto& identifier : item.associatedBundleIdentifiers) {
            if (auto url = environment_.applicationURL(identifier)) {
                item.owningApp = OwningApp::read(*url);
                break;
            }
        }
    }
    if (item.programPath && !environment_.fileExists(*item.programPath))
        item.issues.push_back(LaunchItemIssue::missingProgram);
    if (auto keepAlive = plist->find("KeepAlive")) {
        // The type is checked as well as the value, so only a true boolean means always or off. A
        // dictionary of conditions means conditional, and other types leave the default untouched.
        if (auto flag = keepAlive->boolean(); flag && keepAlive->type() == platform::PropertyType::boolean)
            item.keepAlive = *flag ? KeepAlivePolicy::always : KeepAlivePolicy::off;
        else if (keepAlive->dictionary())
            item.keepAlive = KeepAlivePolicy::conditional;
    }
    std::optional<std::string> codeLocation;
    if (item.owningApp)
        codeLocation = item.owningApp->bundleURL;
    else if (item.programPath)
        codeLocation = item.programPath;
    bool missing =
        std::find(item.issues.begin(), item.issues.end(), LaunchItemIssue::missingProgram) != item.issues.end();
    // With the program gone and no owning app there is nothing on disk to examine, so the question
    // is skipped. With an owning app the bundle is examined even if the program inside it is
    // missing.
    if (codeLocation && !(missing && !item.owningApp)) item.teamIdentifier = environment_.teamIdentifier(*codeLocation);
    if (auto runAtLoad = plist->find("RunAtLoad"); runAtLoad && runAtLoad->type() == platform::PropertyType::boolean)
        item.runAtLoad = *runAtLoad->boolean();
    return item;
}

// A failed "print" is read as not loaded. A loaded job without a process has no pid, and only a
// pid of at least 1 counts as running.
LaunchJobState LaunchItemScanner::launchdState(const std::string& label, const std::string& target) const {
    auto result = runner_.run({launchctl, {"print", target + "/" + label}, std::nullopt});
    if (!result.succeeded()) return LaunchJobState::notLoaded();
    auto info = LaunchctlParser::parseService(result.standardOutput);
    if (info.pid && *info.pid >= 1) return LaunchJobState::running(*info.pid);
    return LaunchJobState::loaded();
}

std::vector<LaunchItem> LaunchItemScanner::scanLaunchd() const {
    std::map<std::string, std::map<std::string, bool>> overrides;
    std::vector<std::string> targets;
    // Each domain is kept once. The standard locations are three but yield only two targets, the
    // user's gui domain and "system", so print-disabled runs twice rather than three times.
    for (const auto& location : locations_) {
        auto target = domainTarget(location.scope, uid_);
        if (std::find(targets.begin(), targets.end(), target) == targets.end()) targets.push_back(target);
    }
    for (const auto& target : targets) {
        auto result = runner_.run({launchctl, {"print-disabled", target}, std::nullopt});
        // A failed query gives an empty table, and the items of that domain then show no override.
        overrides[target] =
            result.succeeded() ? LaunchctlParser::parseDisabled(result.standardOutput) : std::map<std::string, bool>{};
    }
    std::vector<LaunchItem> items;
    for (const auto& location : locations_) {
        auto target = domainTarget(location.scope, uid_);
        for (const auto& name : platform::sortedFolderEntries(location.directory)) {
            if (!endsWith(name, ".plist") && !endsWith(name, ".plist.disabled")) continue;
            auto item = parse(location.directory + "/" + name, location.scope);
            // Recorded only for the user's own agents, straight after parsing, so that a later
            // action can tell whether the file is still the one found here.
            if (location.scope == LaunchItemScope::userAgent)
                item.pinned = platform::recordScanned(location.directory, item.plistURL);
            auto& table = overrides[target];
            auto found = table.find(item.label);
            // A label absent from the table is not overridden. A label that is present counts as
            // disabled only when its value is true, since the table can also hold explicit
            // enables.
            item.isDisabledByOverride = found != table.end() && found->second;
            bool readable = std::find(item.issues.begin(), item.issues.end(), LaunchItemIssue::unreadablePlist) ==
                            item.issues.end();
            bool labelled =
                std::find(item.issues.begin(), item.issues.end(), LaunchItemIssue::missingLabel) == item.issues.end();
            // Without a readable file and a label of its own the item keeps its default state:
            // asking with a label taken from the file name could report on a different job.
            if (readable && labelled) item.state = launchdState(item.label, target);
            items.push_back(std::move(item));
        }
    }
    return items;
}

// Reads linux_ without a check, so it may only be called when the Linux sources are set, as scan()
// ensures. The same holds for scanSystemd().
std::vector<LaunchItem> LaunchItemScanner::scanAutostart() const {
    std::vector<LaunchItem> items;
    auto entries = platform::readAutostartEntries(linux_->autostart);
    // Leaving here spares the walk through the whole process table when there is no entry to
    // compare with it.
    if (entries.empty()) return items;
    auto running = userPrograms(linux_->procRoot, uid_);
    for (const auto& entry : entries) {
        LaunchItem item;
        item.source = LaunchItemSource::autostart;
        // Drops the 8 characters of ".desktop", and so counts on every file name from the reader
        // having that ending.
        item.label = entry.fileName.substr(0, entry.fileName.size() - 8);
        item.plistURL = entry.path;
        item.scope = LaunchItemScope::userAgent; // the user can switch any entry with a copy of their own
        item.runAtLoad = true;
        // A file of the user's own folder can be removed, also one that is no entry.
        if (entry.isUserFile) item.pinned = platform::recordScanned(linux_->autostart.user, entry.path);
        // A faulty entry keeps its label, path and pinned record but no command, and is never
        // matched against processes.
        if (entry.fault) {
            item.issues = {LaunchItemIssue::unreadablePlist};
            item.notAnEntry = entry.fault;
            items.push_back(std::move(item));
            continue;
        }
        item.isDisabledByOverride = entry.isDisabled();
        item.arguments = entry.arguments();
        if (!item.arguments.empty()) item.programPath = program(item.arguments.front());
        OwningApp app;
        app.bundleURL = entry.path;
        app.bundleIdentifier = item.label;
        app.name = entry.name();
        if (auto icon = entry.entry.value("Icon")) app.iconPath = platform::findIconFile(*icon, linux_->dataDirs);
        item.owningApp = app;
        if (item.arguments.empty()) {
            // No Exec (or one whose quoting is broken): nothing to start.
            item.issues.push_back(LaunchItemIssue::missingProgram);
        } else if (!item.programPath) {
            // Not found on PATH (or a relative path): missing, named as written; the folder this
            // program was started from has nothing to do with it.
            item.programPath = item.arguments.front();
            item.issues.push_back(LaunchItemIssue::missingProgram);
        } else if (item.programPath && !environment_.fileExists(*item.programPath)) {
            item.issues.push_back(LaunchItemIssue::missingProgram);
        } else if (item.programPath) {
            std::optional<std::int32_t> pid;
            if (isInterpreter(platform::lastPathComponent(*item.programPath))) {
                // Any shell of the user is no sign that this entry's command runs.
                if (auto job = interpretedJob(item.arguments)) pid = runningJob(running, *job);
            } else {
                // The executable path reported by /proc has its links resolved, so the entry's
                // path is resolved before the first lookup. The second lookup uses the path as
                // written, which matches processes known by the words of their command line.
                auto resolved = platform::realPath(*item.programPath).value_or(*item.programPath);
                auto found = running.programs.find(resolved);
                if (found == running.programs.end()) found = running.programs.find(*item.programPath);
                if (found != running.programs.end()) pid = found->second;
            }
            if (pid) item.state = LaunchJobState::running(*pid);
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<LaunchItem> LaunchItemScanner::scanSystemd() const {
    std::vector<LaunchItem> items;
    auto units = platform::readSystemdUserUnits(linux_->systemd);
    auto timers = platform::readSystemdUserTimers(linux_->systemd);
    if (units.empty() && timers.empty()) return items;
    // Holds faulty units too, so a timer whose service file exists but cannot be used is not
    // reported as having no unit.
    std::set<std::string> services;
    for (const auto& unit : units) services.insert(unit.name);
    // One question for every unit and timer that the manager loads by its own name (not a
    // template, not a file it refuses), and for the units the timers start that no folder read
    // here holds: the service manager knows whether they are loaded from elsewhere.
    auto asked = [](const auto& unit) { return !unit.fault && unit.name.find("@.") == std::string::npos; };
    std::vector<std::string> names;
    for (const auto& unit : units)
        if (asked(unit)) names.push_back(unit.name);
    for (const auto& timer : timers)
        if (asked(timer)) names.push_back(timer.name);
    for (const auto& timer : timers) {
        // The timer's unit name comes from file content, so it must pass isSafeUnitName() before
        // it goes on a command line. The search in names keeps a unit started by two timers from
        // being asked about twice.
        if (asked(timer) && !timer.unit.empty() && !services.contains(timer.unit) &&
            std::find(names.begin(), names.end(), timer.unit) == names.end() && platform::isSafeUnitName(timer.unit))
            names.push_back(timer.unit);
    }
    std::map<std::string, platform::SystemdUnitState> states;
    // With no names, systemctl is not run at all. In that case, and when the command fails, states
    // stays empty and the file states decide below.
    if (!names.empty()) {
        auto result = runner_.run({systemctl, platform::systemctlShowArguments(names), std::nullopt});
        if (result.succeeded()) states = platform::parseSystemctlShow(result.standardOutput);
    }
    // What the manager says, else what the files say (no manager, or a fixture's stand-in).
    auto applyState = [&](LaunchItem& item, const std::string& fileState) {
        auto state = states.find(item.label);
        const std::string& said =
            state != states.end() && !state->second.unitFileState.empty() ? state->second.unitFileState : fileState;
        // Masked in the file is enough, whatever the manager says. The prefix test also takes in
        // "masked-runtime". A masked unit counts as disabled too.
        item.isMasked = fileState == "masked" || startsWith(said, "masked");
        item.isDisabledByOverride = said == "disabled" || item.isMasked;
        if (state == states.end()) return;
        const auto& s = state->second;
        bool up = s.activeState == "active" || s.activeState == "reloading" || s.activeState == "activating" ||
                  s.activeState == "deactivating";
        // A unit that is up but has no main process, such as a timer, has a main pid of 0 and is
        // shown as loaded, not running.
        if (up) item.state = s.mainPid > 0 ? LaunchJobState::running(s.mainPid) : LaunchJobState::loaded();
    };
    auto itemFor = [&](const std::string& name, const std::string& path, bool user) {
        LaunchItem item;
        item.source = LaunchItemSource::systemd;
        item.label = name;
        item.plistURL = path;
        // Unlike autostart entries, units outside the user's folder get the global scope, and
        // isUserModifiable() then refuses them.
        item.scope = user ? LaunchItemScope::userAgent : LaunchItemScope::globalAgent;
        return item;
    };
    for (const auto& unit : units) {
        LaunchItem item = itemFor(unit.name, unit.path, unit.isUserUnit);
        // A file of the user's own folder can be removed, also one that is no unit.
        if (unit.isUserUnit) item.pinned = platform::recordScanned(linux_->systemd.user, unit.path);
        if (unit.fault) {
            item.issues = {LaunchItemIssue::unreadablePlist};
            item.notAnEntry = unit.fault;
            items.push_back(std::move(item));
            continue;
        }
        item.arguments = unit.execStart;
        bool unresolved = false;
        if (!unit.execStart.empty()) {
            // systemd also takes a bare program name and looks it up itself.
            item.programPath = program(unit.execStart.front());
            if (!item.programPath) {
                item.programPath = unit.execStart.front();
                // Needed because the path now holds the bare word as written. Testing that with
                // fileExists() would look in this program's working folder and could find an
                // unrelated file.
                unresolved = true;
            }
        }
        // Started at login is taken from the unit's WantedBy list alone; whether it is actually
        // enabled is settled separately by applyState().
        item.runAtLoad = !unit.wantedBy.empty();
        // "on-failure" and the other values besides "always" restart only in some cases, so they
        // are conditional. An absent setting and "no" leave the default.
        if (unit.restart == "always")
            item.keepAlive = KeepAlivePolicy::always;
        else if (!unit.restart.empty() && unit.restart != "no")
            item.keepAlive = KeepAlivePolicy::conditional;
        if (item.programPath && (unresolved || !environment_.fileExists(*item.programPath)))
            item.issues.push_back(LaunchItemIssue::missingProgram);
        applyState(item, unit.fileState);
        items.push_back(std::move(item));
    }
    for (const auto& timer : timers) {
        LaunchItem item = itemFor(timer.name, timer.path, timer.isUserUnit);
        item.startsUnit = timer.unit;
        if (timer.isUserUnit) item.pinned = platform::recordScanned(linux_->systemd.user, timer.path);
        if (timer.fault) {
            // No timer to read: nothing it would start, nothing it is.
            item.issues = {LaunchItemIssue::unreadablePlist};
            item.notAnEntry = timer.fault;
            items.push_back(std::move(item));
            continue;
        }
        item.runAtLoad = !timer.wantedBy.empty();
        // Gone: no unit file of that name here, and the service manager (when it answered) does
        // not find one elsewhere either.
        auto started = states.find(timer.unit);
        // The manager lists a unit it could not find as "not-found", so being present in the
        // answer is not enough to prove that the unit exists.
        const bool managerKnows = started != states.end() && started->second.loadState != "not-found";
        // A masked timer never fires, so its unit is not missed. When the manager gave no answer,
        // the folders read here decide alone.
        if (!timer.masked && !timer.unit.empty() && !services.contains(timer.unit) && !managerKnows)
            item.issues.push_back(LaunchItemIssue::missingUnit);
        applyState(item, timer.fileState);
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<LaunchItem> LaunchItemScanner::scan() const {
    auto items = scanLaunchd();
    if (linux_) {
        for (auto& item : scanAutostart()) items.push_back(std::move(item));
        for (auto& item : scanSystemd()) items.push_back(std::move(item));
    }
    // Sorting comes after all passes so that the sources mix by label. Being stable, it leaves
    // items with equal labels in the order launchd, autostart, systemd.
    std::stable_sort(items.begin(), items.end(), lessByLabel);
    return items;
}

} // namespace daziru::maintenance
