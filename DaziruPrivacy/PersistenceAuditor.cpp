/*
 * Audits what starts by itself or extends a browser, and grades what it finds. audit() picks the
 * sources: launchd folders, Safari and configuration profiles on macOS, autostart entries and
 * systemd user units on Linux, other browsers' extensions on both. Plists, autostart entries and
 * units are first turned into a LaunchJob, so that judgeLaunchJob collects their reasons in one
 * way; extensions get theirs from manifests, profile files or tool output. severity() turns
 * reasons into a grade, and removals are listed in the finding, not run here. The sorted findings
 * and the coverage make up the report.
 */
#include "DaziruPrivacy/PersistenceAuditor.h"

#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/PinnedScan.h"
#include "DaziruPlatform/PropertyList.h"
#include "DaziruPlatform/XdgFolders.h"
#include "DaziruPrivacy/AdwareIndicators.h"
#include "DaziruPrivacy/BrowserLocator.h"
#include "DaziruPrivacy/CommandLineSignals.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace daziru::privacy {

namespace {

using platform::PropertyList;
using Reason = FindingReason::Kind;

// The prefixes end in a slash, so /tmp/a matches while /tmpfiles/a does not. The macOS folders are
// listed with and without /private because the path is compared as text.
constexpr std::array<std::string_view, 7> temporaryPrefixes = {
    "/tmp/", "/private/tmp/", "/var/tmp/", "/private/var/tmp/", "/var/folders/", "/private/var/folders/", "/dev/shm/"};

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A value that reads as a Boolean: a Boolean, or a number exactly 0 or 1.
std::optional<bool> readsAsBool(const PropertyList* value) {
    if (!value) return std::nullopt;
    if (auto flag = value->boolean()) return flag;
    if (value->type() == platform::PropertyType::integer || value->type() == platform::PropertyType::real) {
        double number = *value->real();
        if (number == 0) return false;
        if (number == 1) return true;
    }
    return std::nullopt;
}

// KeepAlive may be a Boolean or a dictionary of conditions: a dictionary with an entry counts as
// true, an empty one as false. A value of another type, or a number such as 2, is false.
bool isTruthy(const PropertyList* value) {
    if (!value) return false;
    if (auto flag = readsAsBool(value)) return *flag;
    if (const auto* dictionary = value->dictionary()) return !dictionary->empty();
    return false;
}

// The worse of two coverages: what stayed hidden wins over complete.
CoverageStatus worse(CoverageStatus a, CoverageStatus b) { return a == CoverageStatus::complete ? b : a; }

// A launch folder's coverage by the access rule; `readable` when its contents can be listed.
CoverageStatus folderCoverage(const AccessProbe& access, const std::string& folder, bool& readable) {
    switch (access.access(folder)) {
    case AccessState::denied:
        readable = false;
        return CoverageStatus::needsFullDiskAccess;
    case AccessState::missing:
        readable = false;
        return CoverageStatus::complete;
    case AccessState::readable:
        readable = true;
        return CoverageStatus::complete;
    }
    readable = false;
    return CoverageStatus::complete;
}

// With allOrNothing, one element that is not a string empties the result; without it, such
// elements are skipped. A list of tabs, an object and history gives nothing in the first case,
// tabs and history in the second.
std::vector<std::string> stringArray(const nlohmann::json& value, bool allOrNothing) {
    std::vector<std::string> result;
    if (!value.is_array()) return result;
    for (const auto& element : value) {
        if (element.is_string()) {
            result.push_back(element.get<std::string>());
        } else if (allOrNothing) {
            return {};
        }
    }
    return result;
}

// Gives nullptr both for a missing key and for a value that is not an object, so lookups in
// untyped JSON need no check beforehand. The pointer leads into the object and is valid only while
// that object lives unchanged.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<nlohmann::json> readJsonObject(const std::string& path) {
    auto text = readWholeFile(path);
    if (!text) return std::nullopt;
    // The false turns off parse exceptions: broken text gives a discarded value, which is no
    // object and so ends in nullopt, as an array does.
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    return json;
}

// The locale comes from a manifest and becomes one folder name in a path; a slash, a null byte, a
// dot or two dots, or no name at all would lead elsewhere than to that folder.
bool isSafeLocale(const std::string& locale) {
    return !locale.empty() && locale.find('/') == std::string::npos && locale.find('\0') == std::string::npos &&
           locale != "." && locale != "..";
}

} // namespace

const std::set<std::string>& PersistenceAuditor::interpreters() {
    static const std::set<std::string> set = {"sh",     "bash",    "zsh",  "dash", "ksh",       "csh",  "tcsh", "fish",
                                              "python", "python3", "perl", "ruby", "osascript", "node", "env"};
    return set;
}

const std::set<std::string>& PersistenceAuditor::sensitivePermissions() {
    static const std::set<std::string> set = {"proxy",
                                              "debugger",
                                              "nativeMessaging",
                                              "management",
                                              "webRequestBlocking",
                                              "cookies",
                                              "history",
                                              "privacy",
                                              "browsingData",
                                              "contentSettings",
                                              "declarativeNetRequestWithHostAccess"};
    return set;
}

const std::set<std::string>& PersistenceAuditor::broadHosts() {
    static const std::set<std::string> set = {"<all_urls>", "*://*/*", "http://*/*", "https://*/*", "*://*/"};
    return set;
}

const std::vector<std::string>& PersistenceAuditor::storeUpdateHosts() {
    static const std::vector<std::string> hosts = {"clients2.google.com", "edge.microsoft.com",
                                                   "extension-updates.opera.com"};
    return hosts;
}

// Grades from the gravest rule down, and the first rule that holds decides. With adHocSigned,
// temporaryLocation and an untrusted signature the grade is likelyMalicious; the same reasons
// without a signature give suspicious, through the location alone. Reasons named in no rule, such
// as programMissing, runsScript, notNotarized or labelDiffersFromFileName, stay in the finding but
// leave the grade at info.
FindingSeverity PersistenceAuditor::severity(const std::vector<FindingReason>& reasons,
                                             const std::optional<SignatureAssessment>& signature) {
    auto has = [&](Reason kind) {
        return std::any_of(reasons.begin(), reasons.end(), [&](const FindingReason& r) { return r.kind == kind; });
    };
    bool untrusted = signature && signature->isUntrusted();
    bool placed = has(Reason::temporaryLocation) || has(Reason::sharedUserLocation);
    if (has(Reason::knownAdware) || has(Reason::impersonatesApple) || has(Reason::minesCryptocurrency))
        return FindingSeverity::likelyMalicious;
    if (untrusted && (placed || has(Reason::randomLookingLabel))) return FindingSeverity::likelyMalicious;
    if (has(Reason::invalidSignature) || has(Reason::unsigned_) || placed || has(Reason::randomLookingLabel) ||
        has(Reason::inlineShellCommand) || has(Reason::unsignedAddon) || has(Reason::downloadsAndRuns)) {
        return FindingSeverity::suspicious;
    }
    if (has(Reason::hiddenLocation) && untrusted) return FindingSeverity::suspicious;
    // For a Chromium extension the three must come together: one from outside a store that asks
    // for cookies but for no broad host stays at info.
    if (has(Reason::notFromStore) && has(Reason::broadHostAccess) && has(Reason::sensitivePermissions)) {
        return FindingSeverity::suspicious;
    }
    return FindingSeverity::info;
}

// The temporary and shared checks use the standardized path, while the search for hidden folders
// walks the components of the path as given. userPrograms is a folder whose own components are
// exempt from that search; an empty one exempts nothing.
std::vector<FindingReason> PersistenceAuditor::locationReasons(const std::string& path,
                                                               const std::string& userPrograms) {
    std::vector<FindingReason> reasons;
    std::string clean = standardizedPath(path);
    if (std::any_of(temporaryPrefixes.begin(), temporaryPrefixes.end(),
                    [&](std::string_view prefix) { return startsWith(clean, prefix); })) {
        reasons.push_back(Reason::temporaryLocation);
    }
    if (startsWith(clean, "/Users/Shared/")) reasons.push_back(Reason::sharedUserLocation);
    // Folders below ~/.local/bin still count.
    std::size_t start = !userPrograms.empty() && startsWith(path, userPrograms + "/") ? userPrograms.size() + 1 : 0;
    // With userPrograms /home/u/.local/bin, 18 characters long, /home/u/.local/bin/tool is read
    // from offset 19, so .local is passed over and no reason is given; /home/u/.local/bin/.x/tool
    // still stops at .x. One hidden component is enough, so the reason is given at most once.
    while (start < path.size()) {
        auto slash = path.find('/', start);
        std::string_view part =
            std::string_view(path).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty() && part.front() == '.' && part != "." && part != "..") {
            reasons.push_back(Reason::hiddenLocation);
            break;
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return reasons;
}

// Both paths go through logicalURL, so the exempt folder and the judged path are in the same form;
// otherwise the prefix test could miss.
std::vector<FindingReason> PersistenceAuditor::locationReasons(const std::string& path) const {
    return locationReasons(environment.logicalURL(path),
                           environment.logicalURL(joinPath(environment.home, ".local/bin")));
}

// Reads just the start of the file. O_NONBLOCK keeps the open from waiting on a FIFO without a
// writer, and O_NOCTTY keeps a terminal device from becoming the controlling one.
bool PersistenceAuditor::isMachO(const std::string& path) {
    platform::FileDescriptor file(platform::openLeavingAccessTime(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) return false;
    std::array<unsigned char, 4> magic{};
    // A file shorter than four bytes, or one that cannot be read, is not Mach-O. The rows are
    // compared byte by byte, so the byte order of the machine does not matter.
    if (::read(file.get(), magic.data(), magic.size()) != 4) return false;
    static constexpr std::array<std::array<unsigned char, 4>, 6> known = {{
        {0xFE, 0xED, 0xFA, 0xCE},
        {0xFE, 0xED, 0xFA, 0xCF},
        {0xCE, 0xFA, 0xED, 0xFE},
        {0xCF, 0xFA, 0xED, 0xFE},
        {0xCA, 0xFE, 0xBA, 0xBE},
        {0xBE, 0xBA, 0xFE, 0xCA},
    }};
    return std::find(known.begin(), known.end(), magic) != known.end();
}

// Collects reasons in steps: what the job runs, the signature and place of that file, the label,
// and the command line; then it grades them and completes the removal list. The caller hands in
// the operations for the start-up entry itself, and the removal of the program is added behind
// them, so a boot-out in the list comes before its program goes.
PersistenceFinding PersistenceAuditor::judgeLaunchJob(const LaunchJob& job, PersistenceKind kind,
                                                      std::vector<PrivacyOperation> remediation) const {
    std::vector<FindingReason> reasons;
    std::optional<std::string> location;
    std::optional<SignatureAssessment> signature;
    bool script = false;
    if (!job.program) {
        reasons.push_back(Reason::programUnresolved);
    } else if (job.program->empty() || job.program->front() != '/') {
        // Not found on PATH (or named relative to nowhere): missing, named as written. The folder
        // this program happens to run in never enters the verdict.
        reasons.push_back(Reason::programMissing);
        location = *job.program;
        signature = SignatureAssessment{SignatureAssessment::Signer::of(SignatureAssessment::Signer::Kind::missing),
                                        std::nullopt};
    } else {
        location = *job.program;
        // The script an interpreter runs is judged in its place: /bin/bash with /home/u/run.sh is
        // judged by /home/u/run.sh. The first argument is the program's own name and is left out;
        // the check for empty arguments must come first because begin() + 1 needs an element.
        if (interpreters().count(lastPathComponent(*location)) && !job.arguments.empty()) {
            auto rest = std::vector<std::string>(job.arguments.begin() + 1, job.arguments.end());
            // An inline command has no file, so the interpreter stays the location. These options
            // are looked for before a script path: bash -c with /home/u/run.sh gives
            // inlineShellCommand, and run.sh is not judged.
            if (std::any_of(rest.begin(), rest.end(),
                            [](const std::string& a) { return a == "-c" || a == "-e" || a == "-lc"; })) {
                reasons.push_back(Reason::inlineShellCommand);
            } else if (auto scriptPath = std::find_if(rest.begin(), rest.end(),
                                                      [](const std::string& a) { return startsWith(a, "/"); });
                       scriptPath != rest.end()) {
                location = *scriptPath;
                script = true;
            }
        }
    }
    // A relative name already got its missing reason and signature above; an absolute path is
    // looked up the same way whatever the working folder.
    if (location && location->front() == '/') {
        if (FileUtilities::exists(*location)) {
            signature = signatures->assess(*location);
            using Kind = SignatureAssessment::Signer::Kind;
            // An unsigned plain file that is not Mach-O, such as a shell script run directly,
            // gives runsScript, which stays at info; an unsigned bundle folder or Mach-O program
            // gives unsigned_, which is suspicious. A file found through an interpreter counts as
            // a script without a look at its contents.
            Reason unsignedReason = script ? Reason::runsScript
                                    : (FileUtilities::isDirectory(*location) || isMachO(*location))
                                        ? Reason::unsigned_
                                        : Reason::runsScript;
            switch (signature->signer.kind) {
            case Kind::invalid:
                reasons.push_back(Reason::invalidSignature);
                break;
            case Kind::adHoc:
                reasons.push_back(Reason::adHocSigned);
                break;
            case Kind::unsigned_:
                reasons.push_back(unsignedReason);
                break;
            case Kind::developerID:
                if (signature->signer.notarized == false) reasons.push_back(Reason::notNotarized);
                break;
            default:
                break;
            }
        } else {
            reasons.push_back(Reason::programMissing);
            signature = SignatureAssessment{SignatureAssessment::Signer::of(SignatureAssessment::Signer::Kind::missing),
                                            std::nullopt};
        }
        // The place is judged even when the file is gone: a job pointing into /tmp/ stays at least
        // suspicious after its program was deleted.
        for (const FindingReason& reason : locationReasons(*location)) reasons.push_back(reason);
    }
    // Lowered for ASCII only, so the result does not depend on the process locale and Com.Apple.x
    // is caught like com.apple.x.
    std::string lowerLabel = job.label;
    std::transform(lowerLabel.begin(), lowerLabel.end(), lowerLabel.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    // No signature at all counts against the claim as well: a com.apple. label without a program
    // to resolve gets this reason, and with it likelyMalicious.
    if (startsWith(lowerLabel, "com.apple.") &&
        (!signature || signature->signer.kind != SignatureAssessment::Signer::Kind::apple)) {
        reasons.push_back(Reason::impersonatesApple);
    }
    if (LabelHeuristics::looksRandom(job.label)) reasons.push_back(Reason::randomLookingLabel);
    if (job.label != job.fileLabel) reasons.push_back(Reason::labelDiffersFromFileName);
    CommandLineSignals signals = CommandLineSignals::of(job.arguments);
    if (signals.miner) reasons.push_back(Reason::minesCryptocurrency);
    if (signals.downloader) reasons.push_back(Reason::downloadsAndRuns);
    // The adware indicators see the label, the start-up file and the program or script. Their
    // reasons go to the front of the list, and must be in it before the grade is taken, since one
    // of them settles it.
    std::vector<std::string> paths = {job.source};
    if (location) paths.push_back(*location);
    std::vector<FindingReason> ordered;
    for (AdwareFamily family : AdwareIndicator::families(job.label, paths))
        ordered.push_back(FindingReason::knownAdware(family));
    ordered.insert(ordered.end(), reasons.begin(), reasons.end());

    auto has = [&](Reason kind) {
        return std::any_of(ordered.begin(), ordered.end(), [&](const FindingReason& r) { return r.kind == kind; });
    };
    FindingSeverity grade = severity(ordered, signature);
    if (environment.linuxPlaces) {
        // Linux programs carry no signature to judge: a suspicious start-up item's program goes
        // with it when it is the user's own (in the home, from no package); one elsewhere is
        // only named.
        if (location && grade != FindingSeverity::info && kind.isLaunchJob() && isUsersOwnProgram(*location)) {
            // The file is recorded below the home as it is now; moveToTrash later reaches it
            // through that record and refuses when the item or its folder has changed.
            remediation.push_back(
                PrivacyOperation::moveToTrash(*location, platform::recordScanned(environment.home, *location)));
        }
    } else if (location && signature && signature->isUntrusted() &&
               (has(Reason::temporaryLocation) || has(Reason::sharedUserLocation) || has(Reason::hiddenLocation)) &&
               FileUtilities::exists(*location)) {
        // Outside Linux the grade does not matter here: the signature must be untrusted, the place
        // one of the three named, and the file present. An unsigned program in /Applications
        // stays, and just its start-up entry goes.
        remediation.push_back(PrivacyOperation::moveToTrash(*location));
    }
    PersistenceItem item;
    item.id = job.id;
    item.kind = kind;
    item.identifier = job.label;
    item.sourceURL = job.source;
    item.programURL = location;
    item.runAtLoad = job.runAtLoad;
    item.keepAlive = job.keepAlive;
    item.isDisabled = job.isDisabled;
    item.signature = signature;
    PersistenceFinding finding{std::move(item), grade, ordered, std::move(remediation), {}, false};
    return finding;
}

bool PersistenceAuditor::isUsersOwnProgram(const std::string& path) const {
    if (path.empty() || path.front() != '/') return false;
    struct stat info {};
    // lstat does not follow a link, so a link in the home to /usr/bin/tool is refused, as are
    // folders and devices.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    std::string home = standardizedPath(environment.home);
    std::string clean = standardizedPath(path);
    if (!isInside(clean, home) || clean == home) return false;
    // What a package manager of the user's put there is not the item's own program.
    for (const char* managed : {".local/share/flatpak", ".nix-profile", ".guix-profile", "snap"}) {
        if (isInside(clean, joinPath(home, managed))) return false;
    }
    return true;
}

// A plist that cannot be read, or whose root is not a dictionary, is still reported: root stays
// empty, the label falls back to the file's, and the missing program gives programUnresolved.
PersistenceFinding PersistenceAuditor::launchJobFinding(const std::string& plist, PersistenceKind kind) const {
    PropertyList root;
    if (auto parsed = platform::readPropertyList(plist); parsed && parsed->dictionary()) root = std::move(*parsed);
    LaunchJob job;
    job.id = "launchd:" + plist;
    job.source = plist;
    job.fileLabel = std::string(platform::withoutExtension(plist));
    job.label = root.stringAt("Label").value_or(job.fileLabel);
    if (const PropertyList* arguments = root.find("ProgramArguments"); arguments && arguments->array()) {
        std::vector<std::string> strings;
        bool allStrings = true;
        for (const PropertyList& element : *arguments->array()) {
            if (const std::string* text = element.string()) {
                strings.push_back(*text);
            } else {
                allStrings = false;
            }
        }
        // One element that is not a string drops the whole list, since a command line with a gap
        // would be judged as another command.
        if (allStrings) job.arguments = std::move(strings);
    }
    // Program wins over the first argument, as in launchd, where ProgramArguments then gives just
    // the argument vector: Program /bin/sh with the arguments sh and /tmp/a.sh is judged by
    // /tmp/a.sh.
    if (auto program = root.stringAt("Program")) {
        job.program = *program;
    } else if (!job.arguments.empty()) {
        job.program = job.arguments.front();
    }
    job.runAtLoad = readsAsBool(root.find("RunAtLoad")).value_or(false);
    job.keepAlive = isTruthy(root.find("KeepAlive"));
    job.isDisabled = readsAsBool(root.find("Disabled")).value_or(false);
    // A daemon is stopped in the system domain; agents, the machine-wide ones included, run in the
    // user's graphical session and are stopped there.
    LaunchDomain domain = kind.kind == PersistenceKind::Kind::launchDaemon ? LaunchDomain::system()
                                                                           : LaunchDomain::gui(environment.userID);
    return judgeLaunchJob(job, kind,
                          {PrivacyOperation::bootOut(job.label, domain), PrivacyOperation::moveToTrash(plist)});
}

namespace {

// A file of a start-up folder that nothing loads is said to be so, first, in place of a program
// that cannot be found; what its name or commands give is still judged.
PersistenceFinding notAnEntry(PersistenceFinding finding, std::optional<platform::StartupFileFault> fault) {
    if (!fault) return finding;
    // The finding is already graded at this point. The grade stays right because neither
    // programUnresolved nor notAnEntry appears in a rule of severity(); giving one of them weight
    // there would mean grading again here.
    std::erase(finding.reasons, FindingReason(Reason::programUnresolved));
    finding.reasons.insert(finding.reasons.begin(), FindingReason::notAnEntry(*fault));
    return finding;
}

} // namespace

// Label and file label are the same here, so labelDiffersFromFileName cannot arise. Without
// arguments the program stays unset and judgeLaunchJob gives programUnresolved. There is no
// boot-out: moving the entry prevents the start at the next session but does not end a program
// already running.
PersistenceFinding PersistenceAuditor::autostartFinding(const platform::AutostartEntry& entry) const {
    LaunchJob job;
    job.id = "autostart:" + entry.path;
    job.source = entry.path;
    job.label = job.fileLabel = entry.fileName;
    job.arguments = entry.arguments();
    // Without a resolved program the first argument is kept as written, so a bare name such as
    // tool ends as programMissing with that name in the finding.
    if (!job.arguments.empty()) job.program = entry.program().value_or(job.arguments.front());
    job.runAtLoad = true; // autostart entries start with the session
    job.isDisabled = entry.isDisabled();
    PersistenceKind kind = PersistenceKind::of(entry.isUserFile ? PersistenceKind::Kind::userLaunchAgent
                                                                : PersistenceKind::Kind::globalLaunchAgent);
    // A machine-wide entry needs administrator rights to move, which the executor reports.
    return notAnEntry(judgeLaunchJob(job, kind, {PrivacyOperation::moveToTrash(entry.path)}), entry.fault);
}

PersistenceFinding PersistenceAuditor::userUnitFinding(const platform::SystemdUnitFile& unit) const {
    LaunchJob job;
    job.id = "systemd-user:" + unit.path;
    job.source = unit.path;
    job.label = job.fileLabel = unit.name;
    job.arguments = unit.execStart;
    if (!job.arguments.empty())
        job.program = platform::resolveProgram(job.arguments.front()).value_or(job.arguments.front());
    // Mapped onto launchd's terms: a unit with a WantedBy entry counts as started at load, and a
    // restart value other than no, on-failure included, counts as kept alive.
    job.runAtLoad = !unit.wantedBy.empty();
    job.keepAlive = !unit.restart.empty() && unit.restart != "no";
    PersistenceKind kind = PersistenceKind::of(unit.isUserUnit ? PersistenceKind::Kind::userLaunchAgent
                                                               : PersistenceKind::Kind::globalLaunchAgent);
    // A file the manager does not load has nothing to switch off: it only goes.
    if (unit.fault)
        return notAnEntry(judgeLaunchJob(job, kind, {PrivacyOperation::moveToTrash(unit.path)}), unit.fault);
    // A machine-wide unit cannot be switched off for good without administrator rights: its
    // boot-out in the system domain ends in needsAuthorization before anything runs.
    LaunchDomain domain = unit.isUserUnit ? LaunchDomain::gui(environment.userID) : LaunchDomain::system();
    // The boot-out goes first, since a unit that could not be disabled keeps its wants-link, and
    // its file must stay with it.
    return judgeLaunchJob(job, kind,
                          {PrivacyOperation::bootOut(job.label, domain), PrivacyOperation::moveToTrash(unit.path)});
}

// Gives the name as written unless it is a placeholder, which is looked up in the messages file of
// the default locale, en when none is declared. nullopt means no usable name; the extension is
// still reported by its identifier.
std::optional<std::string> PersistenceAuditor::localizedName(const nlohmann::json& manifest,
                                                             const std::string& folder) {
    const nlohmann::json* name = member(manifest, "name");
    if (!name || !name->is_string()) return std::nullopt;
    std::string text = name->get<std::string>();
    if (!startsWith(text, "__MSG_") || !endsWith(text, "__")) return text;
    // Cuts 6 characters in front and 2 behind: __MSG_appName__ has 15, so 7 are kept, and appName
    // becomes appname below. __MSG__ has 7 and passes both tests above because its underscores
    // overlap; the length check keeps 7 - 8 from wrapping round.
    std::string key = text.size() >= 8 ? text.substr(6, text.size() - 8) : std::string();
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    std::string locale = "en";
    if (const nlohmann::json* declared = member(manifest, "default_locale"); declared && declared->is_string()) {
        locale = declared->get<std::string>();
    }
    // The locale names a folder of the extension: nothing outside it is read.
    if (!isSafeLocale(locale)) return std::nullopt;
    auto messages = readJsonObject(joinPath(folder, "_locales/" + locale + "/messages.json"));
    if (!messages) return std::nullopt;
    for (const auto& [entryKey, entry] : messages->items()) {
        std::string lower = entryKey;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        // Both sides are in lower case, so AppName in the messages file answers appname. The first
        // match decides, even when its message is no text.
        if (lower != key) continue;
        const nlohmann::json* message = member(entry, "message");
        if (message && message->is_string()) return message->get<std::string>();
        return std::nullopt;
    }
    return std::nullopt;
}

// Expects one folder per extension identifier below Extensions, with version folders in it. An
// extension without a version folder, or whose manifest is no JSON object, gives no finding.
std::vector<PersistenceFinding> PersistenceAuditor::chromiumExtensions(const BrowserProfile& profile) const {
    std::vector<PersistenceFinding> findings;
    for (const std::string& extension : FileUtilities::children(joinPath(profile.directory, "Extensions"))) {
        std::string extensionID = lastPathComponent(extension);
        if (extensionID == "Temp" || !FileUtilities::isDirectory(extension)) continue;
        std::vector<std::string> versions;
        for (const std::string& child : FileUtilities::children(extension)) {
            if (FileUtilities::isDirectory(child)) versions.push_back(child);
        }
        if (versions.empty()) continue;
        const std::string& version = versions.back();
        auto manifest = readJsonObject(joinPath(version, "manifest.json"));
        if (!manifest) continue;
        std::vector<std::string> declared;
        if (const nlohmann::json* permissions = member(*manifest, "permissions"))
            declared = stringArray(*permissions, false);
        // Host patterns may stand among the permissions, so the list is split: tabs goes to the
        // API permissions, a pattern with :// or the one for all URLs to the hosts.
        auto hostLike = [](const std::string& p) { return p.find("://") != std::string::npos || p == "<all_urls>"; };
        std::vector<std::string> hosts;
        if (const nlohmann::json* hostPermissions = member(*manifest, "host_permissions");
            hostPermissions && hostPermissions->is_array() &&
            std::all_of(hostPermissions->begin(), hostPermissions->end(),
                        [](const auto& e) { return e.is_string(); })) {
            hosts = stringArray(*hostPermissions, true);
        }
        std::vector<std::string> apiPermissions;
        for (const std::string& permission : declared) {
            if (hostLike(permission)) hosts.push_back(permission);
        }
        for (const std::string& permission : declared) {
            if (!hostLike(permission)) apiPermissions.push_back(permission);
        }
        // The pages a content script runs on count as host access too. One entry that is no object
        // voids the whole list, while a bad matches list costs only that script.
        if (const nlohmann::json* scripts = member(*manifest, "content_scripts");
            scripts && scripts->is_array() &&
            std::all_of(scripts->begin(), scripts->end(), [](const auto& e) { return e.is_object(); })) {
            for (const auto& script : *scripts) {
                const nlohmann::json* matches = member(script, "matches");
                if (matches && matches->is_array() &&
                    std::all_of(matches->begin(), matches->end(), [](const auto& e) { return e.is_string(); })) {
                    for (const std::string& match : stringArray(*matches, true)) hosts.push_back(match);
                }
            }
        }
        std::string updateURL;
        if (const nlohmann::json* update = member(*manifest, "update_url"); update && update->is_string())
            updateURL = update->get<std::string>();
        std::vector<FindingReason> reasons;
        // The update address has to contain one of the store hosts; without update_url the text is
        // empty and none is found in it, so the extension counts as not from a store.
        if (std::none_of(storeUpdateHosts().begin(), storeUpdateHosts().end(),
                         [&](const std::string& host) { return updateURL.find(host) != std::string::npos; })) {
            reasons.push_back(Reason::notFromStore);
        }
        if (std::any_of(hosts.begin(), hosts.end(), [](const std::string& h) { return broadHosts().count(h) > 0; })) {
            reasons.push_back(Reason::broadHostAccess);
        }
        if (std::any_of(apiPermissions.begin(), apiPermissions.end(),
                        [](const std::string& p) { return sensitivePermissions().count(p) > 0; })) {
            reasons.push_back(Reason::sensitivePermissions);
        }
        std::sort(apiPermissions.begin(), apiPermissions.end());
        // Hosts may come from three keys, so repeats can occur; unique drops only equal neighbours
        // and needs the sort first.
        std::sort(hosts.begin(), hosts.end());
        hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
        PersistenceItem item;
        item.id = "ext:" + std::string(rawValue(profile.browser)) + ":" + profile.profileID + ":" + extensionID;
        item.kind = PersistenceKind::browserExtension(profile.browser);
        item.identifier = extensionID;
        item.name = localizedName(*manifest, version);
        item.sourceURL = version;
        item.permissions = std::move(apiPermissions);
        item.hostPermissions = std::move(hosts);
        std::vector<std::string> quitting;
        for (std::string_view identifier : bundleIdentifiers(profile.browser)) quitting.emplace_back(identifier);
        FindingSeverity grade = severity(reasons, std::nullopt);
        // sourceURL names the version that was read, but the move takes the whole folder of the
        // extension with every version in it. The bundle identifiers name the browser that has to
        // quit.
        findings.push_back(
            {std::move(item), grade, reasons, {PrivacyOperation::moveToTrash(extension)}, quitting, false});
    }
    return findings;
}

// Works from the profile's extensions.json rather than from the folder, since that record also
// holds the signature state, the permissions and whether the add-on is active. A file that does
// not parse, or an addons list with one entry that is no object, gives no findings.
std::vector<PersistenceFinding> PersistenceAuditor::firefoxExtensions(const BrowserProfile& profile) const {
    std::vector<PersistenceFinding> findings;
    auto json = readJsonObject(joinPath(profile.directory, "extensions.json"));
    if (!json) return findings;
    const nlohmann::json* addons = member(*json, "addons");
    if (!addons || !addons->is_array() ||
        !std::all_of(addons->begin(), addons->end(), [](const auto& e) { return e.is_object(); })) {
        return findings;
    }
    std::string extensionsFolder = joinPath(profile.directory, "extensions");
    auto resolvedFolder = platform::realPath(extensionsFolder);
    for (const auto& addon : *addons) {
        const nlohmann::json* id = member(addon, "id");
        const nlohmann::json* type = member(addon, "type");
        const nlohmann::json* place = member(addon, "location");
        // Themes and other types are left out, and so are add-ons from a place other than the
        // profile, such as those that come with the browser.
        if (!id || !id->is_string() || !type || *type != "extension" || !place || *place != "app-profile") continue;
        nlohmann::json userPermissions = nlohmann::json::object();
        if (const nlohmann::json* given = member(addon, "userPermissions"); given && given->is_object())
            userPermissions = *given;
        std::vector<std::string> permissions;
        std::vector<std::string> origins;
        if (const nlohmann::json* value = member(userPermissions, "permissions"))
            permissions = stringArray(*value, true);
        if (const nlohmann::json* value = member(userPermissions, "origins")) origins = stringArray(*value, true);
        std::vector<FindingReason> reasons;
        const nlohmann::json* signedState = member(addon, "signedState");
        // A missing state, zero or a negative number counts as unsigned, which makes the finding
        // suspicious at once; text or a real number is not accepted as a state either.
        if (!(signedState && signedState->is_number_integer() && signedState->get<std::int64_t>() > 0)) {
            reasons.push_back(Reason::unsignedAddon);
        }
        if (std::any_of(origins.begin(), origins.end(),
                        [](const std::string& o) { return broadHosts().count(o) > 0; })) {
            reasons.push_back(Reason::broadHostAccess);
        }
        if (std::any_of(permissions.begin(), permissions.end(),
                        [](const std::string& p) { return sensitivePermissions().count(p) > 0; })) {
            reasons.push_back(Reason::sensitivePermissions);
        }
        std::optional<std::string> location;
        if (const nlohmann::json* path = member(addon, "path"); path && path->is_string())
            location = path->get<std::string>();
        // A record whose file is gone is skipped as stale; a record without a path is still
        // reported, but without a removal.
        if (location && !FileUtilities::exists(*location)) continue;
        PersistenceItem item;
        item.id = "ext:firefox:" + profile.profileID + ":" + id->get<std::string>();
        item.kind = PersistenceKind::browserExtension(Browser::firefox);
        item.identifier = id->get<std::string>();
        if (const nlohmann::json* locale = member(addon, "defaultLocale")) {
            if (const nlohmann::json* name = member(*locale, "name"); name && name->is_string())
                item.name = name->get<std::string>();
        }
        item.sourceURL = location;
        if (const nlohmann::json* active = member(addon, "active")) {
            item.isDisabled =
                (active->is_boolean() && !active->get<bool>()) || (active->is_number() && active->get<double>() == 0);
        }
        std::sort(permissions.begin(), permissions.end());
        std::sort(origins.begin(), origins.end());
        item.permissions = permissions;
        item.hostPermissions = origins;
        // The path comes from a file anyone with access to the profile can edit: only an add-on
        // inside the profile's own "extensions" folder is offered for the Trash.
        std::vector<PrivacyOperation> remediation;
        if (location && resolvedFolder) {
            // Both forms must lie inside: the resolved path catches a link in the folder that
            // leads out of it, the written path one from outside that leads in. When the folder
            // does not resolve, nothing is offered, and the empty remediation means removal by
            // hand.
            auto resolved = platform::realPath(*location);
            if (resolved && isInside(*resolved, *resolvedFolder) && *resolved != *resolvedFolder &&
                isInside(standardizedPath(*location), standardizedPath(extensionsFolder))) {
                remediation.push_back(PrivacyOperation::moveToTrash(*location));
            }
        }
        FindingSeverity grade = severity(reasons, std::nullopt);
        findings.push_back({std::move(item),
                            grade,
                            reasons,
                            std::move(remediation),
                            {"org.mozilla.firefox", "org.mozilla.firefoxdeveloperedition", "org.mozilla.nightly"},
                            false});
    }
    return findings;
}

// Coverage is one value for the browsers together: one browser that needs full disk access lowers
// it, while the others are still searched and their findings kept.
std::pair<std::vector<PersistenceFinding>, CoverageStatus> PersistenceAuditor::browserExtensionFindings() const {
    std::vector<PersistenceFinding> findings;
    CoverageStatus coverage = CoverageStatus::complete;
    BrowserLocator locator(environment, *access);
    for (Browser browser : kAllBrowsers) {
        if (browser == Browser::safari) continue;
        auto located = locator.profiles(browser);
        if (!located) continue;
        if (located->status == ScanStatus::needsFullDiskAccess) {
            coverage = CoverageStatus::needsFullDiskAccess;
            continue;
        }
        for (const BrowserProfile& profile : located->profiles) {
            auto found = browser == Browser::firefox ? firefoxExtensions(profile) : chromiumExtensions(profile);
            findings.insert(findings.end(), std::make_move_iterator(found.begin()),
                            std::make_move_iterator(found.end()));
        }
    }
    return {std::move(findings), coverage};
}

// Reads two kinds of line. A header such as + com.example.ext(1.2) opens an entry; an indented
// line with an equals sign between spaces, such as Path = /Applications/A.app, adds a value to the
// last entry. Lines that are neither are ignored.
std::vector<PluginKitEntry> PersistenceAuditor::parsePluginKit(std::string_view output) {
    std::vector<PluginKitEntry> entries;
    auto trim = [](std::string_view text) {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
        return text;
    };
    std::size_t start = 0;
    while (start < output.size()) {
        auto newline = output.find('\n', start);
        std::string_view line =
            output.substr(start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
        start = newline == std::string_view::npos ? output.size() : newline + 1;
        if (line.empty()) continue;
        auto equals = line.find(" = ");
        if (equals != std::string_view::npos && (startsWith(line, "\t") || startsWith(line, "        "))) {
            // A value before the first header belongs to no entry and is dropped. The text behind
            // the first spaced equals sign is kept as it stands, so a value that holds another one
            // stays whole.
            if (!entries.empty())
                entries.back().values[std::string(trim(line.substr(0, equals)))] = std::string(line.substr(equals + 3));
            continue;
        }
        std::string_view candidate = trim(line);
        if (!candidate.empty() && std::string_view("+-=!?").find(candidate.front()) != std::string_view::npos) {
            candidate = trim(candidate.substr(1));
        }
        // The version stands in the last pair of parentheses, so com.example.ext(1.2) gives
        // com.example.ext. A line such as (2 plug-ins) has nothing before the parenthesis and is
        // refused below for its empty identifier.
        auto open = candidate.rfind('(');
        if (open == std::string_view::npos || candidate.empty() || candidate.back() != ')') continue;
        std::string_view identifier = candidate.substr(0, open);
        if (identifier.empty() || identifier.find(' ') != std::string_view::npos) continue;
        entries.push_back({std::string(identifier), {}});
    }
    return entries;
}

// Asks pluginkit once for each of the two extension points. Coverage is complete as soon as one
// call gives a result, and unavailable when neither does.
std::pair<std::vector<PersistenceFinding>, CoverageStatus> PersistenceAuditor::safariExtensionFindings() const {
    std::vector<PersistenceFinding> findings;
    CoverageStatus coverage = CoverageStatus::unavailable;
    for (const char* point : {"com.apple.Safari.web-extension", "com.apple.Safari.extension"}) {
        auto result = commands->run("/usr/bin/pluginkit", {"-mAvvv", "-p", point});
        if (!result) continue;
        coverage = CoverageStatus::complete;
        for (const PluginKitEntry& entry : parsePluginKit(result->output)) {
            auto path = entry.values.find("Path");
            if (path == entry.values.end() || startsWith(path->second, "/System/")) continue;
            auto parent = entry.values.find("Parent Bundle");
            // The signature and place judged are those of the parent bundle when pluginkit names
            // one; the item's sourceURL still points at the extension itself.
            std::string code = parent != entry.values.end() ? parent->second : path->second;
            SignatureAssessment signature = signatures->assess(code);
            std::vector<FindingReason> reasons;
            using Kind = SignatureAssessment::Signer::Kind;
            switch (signature.signer.kind) {
            case Kind::invalid:
                reasons.push_back(Reason::invalidSignature);
                break;
            case Kind::adHoc:
                reasons.push_back(Reason::adHocSigned);
                break;
            case Kind::unsigned_:
                reasons.push_back(Reason::unsigned_);
                break;
            case Kind::developerID:
                if (signature.signer.notarized == false) reasons.push_back(Reason::notNotarized);
                break;
            default:
                break;
            }
            for (const FindingReason& reason : locationReasons(code)) reasons.push_back(reason);
            PersistenceItem item;
            item.id = "safari-ext:" + entry.identifier;
            item.kind = PersistenceKind::of(PersistenceKind::Kind::safariExtension);
            item.identifier = entry.identifier;
            if (auto name = entry.values.find("Display Name"); name != entry.values.end()) item.name = name->second;
            item.sourceURL = path->second;
            item.programURL = code;
            item.signature = signature;
            FindingSeverity grade = severity(reasons, signature);
            // The empty remediation means removal by hand, so even a grave finding here is not
            // preselected.
            findings.push_back({std::move(item), grade, reasons, {}, {}, false});
        }
    }
    return {std::move(findings), coverage};
}

// Takes what follows the marker wherever it stands in a line: attribute: profileIdentifier:
// com.example.wifi gives com.example.wifi. Repeats are dropped and the order of first sight is
// kept.
std::vector<std::string> PersistenceAuditor::parseProfileIdentifiers(std::string_view output) {
    std::vector<std::string> identifiers;
    constexpr std::string_view marker = "profileIdentifier:";
    std::size_t start = 0;
    while (start < output.size()) {
        auto newline = output.find('\n', start);
        std::string_view line =
            output.substr(start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
        start = newline == std::string_view::npos ? output.size() : newline + 1;
        auto at = line.find(marker);
        if (at == std::string_view::npos) continue;
        std::string_view rest = line.substr(at + marker.size());
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\r'))
            rest.remove_prefix(1);
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r'))
            rest.remove_suffix(1);
        if (!rest.empty() && std::find(identifiers.begin(), identifiers.end(), rest) == identifiers.end()) {
            identifiers.emplace_back(rest);
        }
    }
    return identifiers;
}

std::pair<std::vector<PersistenceFinding>, CoverageStatus> PersistenceAuditor::configurationProfileFindings() const {
    auto result = commands->run("/usr/bin/profiles", {"list"});
    if (!result) return {{}, CoverageStatus::unavailable};
    // No result at all means the tool gave no answer, so the source is unavailable; an answer with
    // a status other than zero is taken as lack of rights.
    if (result->status != 0) return {{}, CoverageStatus::needsAdministrator};
    std::vector<PersistenceFinding> findings;
    for (const std::string& identifier : parseProfileIdentifiers(result->output)) {
        PersistenceItem item;
        item.id = "profile:" + identifier;
        item.kind = PersistenceKind::of(PersistenceKind::Kind::configurationProfile);
        item.identifier = identifier;
        findings.push_back(
            {std::move(item), FindingSeverity::info, {Reason::configurationProfileInstalled}, {}, {}, false});
    }
    return {std::move(findings), CoverageStatus::complete};
}

// Goes through the sources in turn and sorts at the end. Access refused for one source shows in
// its coverage and does not stop the others, so a report can hold findings and still be
// incomplete.
ProtectionReport PersistenceAuditor::audit() const {
    ProtectionReport report;
    struct LaunchFolder {
        AuditSource source;
        PersistenceKind::Kind kind;
        std::string folder;
    };
    const std::array<LaunchFolder, 3> folders = {{
        {AuditSource::userLaunchAgents, PersistenceKind::Kind::userLaunchAgent,
         joinPath(environment.home, "Library/LaunchAgents")},
        {AuditSource::globalLaunchAgents, PersistenceKind::Kind::globalLaunchAgent,
         joinPath(environment.systemRoot, "Library/LaunchAgents")},
        {AuditSource::launchDaemons, PersistenceKind::Kind::launchDaemon,
         joinPath(environment.systemRoot, "Library/LaunchDaemons")},
    }};
    // On Linux the macOS launch folders, login items, Safari, configuration profiles and XProtect
    // cannot exist: their sources are left out of the report rather than shown as empty.
    const bool linux = environment.linuxPlaces.has_value();
    for (const LaunchFolder& folder : folders) {
        if (linux) break;
        bool readable = false;
        report.coverage[folder.source] = folderCoverage(*access, folder.folder, readable);
        if (!readable) continue;
        for (const std::string& child : FileUtilities::children(folder.folder)) {
            if (platform::pathExtension(child) == "plist")
                report.findings.push_back(launchJobFinding(child, PersistenceKind::of(folder.kind)));
        }
    }
    if (const auto& places = environment.linuxPlaces) {
        // What starts with a Linux session: XDG autostart entries and systemd user units, the
        // user's own as user agents, the machine-wide ones as global agents.
        platform::AutostartFolders autostart{joinPath(places->configHome, "autostart"), {}};
        for (const std::string& folder : platform::xdgConfigDirs()) {
            autostart.system.push_back(joinPath(environment.systemRoot, joinPath(folder, "autostart")));
        }
        platform::SystemdUserFolders units{joinPath(places->configHome, "systemd/user"), {}};
        for (const std::string& folder : platform::SystemdUserFolders::standard().global) {
            units.global.push_back(joinPath(environment.systemRoot, folder));
        }
        // Several folders feed one source, so their coverage is merged. A new map entry starts at
        // complete, and worse() keeps the first state that is not complete, so a readable folder
        // later cannot hide an earlier refusal.
        auto cover = [&](AuditSource source, const std::string& folder) {
            bool readable = false;
            report.coverage[source] = worse(report.coverage[source], folderCoverage(*access, folder, readable));
        };
        cover(AuditSource::userLaunchAgents, autostart.user);
        cover(AuditSource::userLaunchAgents, units.user);
        for (const std::string& folder : autostart.system) cover(AuditSource::globalLaunchAgents, folder);
        for (const std::string& folder : units.global) cover(AuditSource::globalLaunchAgents, folder);
        for (const platform::AutostartEntry& entry : platform::readAutostartEntries(autostart)) {
            report.findings.push_back(autostartFinding(entry));
        }
        for (const platform::SystemdUnitFile& unit : platform::readSystemdUserUnits(units)) {
            // A mask runs nothing and names no command: it is the user's guard, not persistence.
            if (unit.masked) continue;
            report.findings.push_back(userUnitFinding(unit));
        }
    }
    auto [browserFindings, browserCoverage] = browserExtensionFindings();
    report.coverage[AuditSource::browserExtensions] = browserCoverage;
    report.findings.insert(report.findings.end(), browserFindings.begin(), browserFindings.end());
    if (!linux) {
        report.coverage[AuditSource::loginItems] = CoverageStatus::unavailable;
        auto [safariFindings, safariCoverage] = safariExtensionFindings();
        report.coverage[AuditSource::safariExtensions] = safariCoverage;
        report.findings.insert(report.findings.end(), safariFindings.begin(), safariFindings.end());
        auto [profileFindings, profileCoverage] = configurationProfileFindings();
        report.coverage[AuditSource::configurationProfiles] = profileCoverage;
        report.findings.insert(report.findings.end(), profileFindings.begin(), profileFindings.end());
    }
    // Gravest first, then by identifier. The sort is stable, so findings equal in both, such as
    // one extension in two profiles, keep the order in which they were found.
    std::stable_sort(report.findings.begin(), report.findings.end(),
                     [](const PersistenceFinding& a, const PersistenceFinding& b) {
                         if (a.severity != b.severity) return a.severity > b.severity;
                         return a.item.identifier < b.item.identifier;
                     });
    if (!linux) report.xprotect = XProtectStatus::read(environment.systemRoot);
    return report;
}

} // namespace daziru::privacy
