/*
 * Runs the protection scan, keeps its results and derives from them what can be listed and
 * selected. A scan gathers a snapshot in the background, then finishScan applies it, logs, speaks,
 * emits the signal and calls the waiters. Lists that are costly to build are cached in derived_
 * until touch() drops them. The stored selection may hold more than can be acted on at the moment;
 * the effective sets filter it against the current results and the running browsers.
 */
#include "VuzavoVuzeraz/Protection/ProtectionModel.h"

#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPrivacy/BrowserPrivacyScanner.h"
#include "DaziruPrivacy/PersistenceAuditor.h"
#include "DaziruPrivacy/Support.h"
#include "VuzavoVuzeraz/Effects/EffectState.h"
#include "VuzavoVuzeraz/Effects/Haptics.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Shell/CompletedServices.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>

namespace vuzavo {

using namespace daziru::privacy;
using daziru::platform::logLine;

namespace {

// Indexed by the enum value for both ProtectionTab and ProtectionJob, so the order must match the
// enumerators of both.
constexpr std::array<std::string_view, 2> tabNames = {"privacy", "malware"};

} // namespace

std::string_view rawValue(ProtectionTab tab) { return tabNames[static_cast<std::size_t>(tab)]; }
std::string_view rawValue(ProtectionJob job) { return tabNames[static_cast<std::size_t>(job)]; }
std::optional<ProtectionTab> protectionTabFromRawValue(std::string_view raw) {
    if (raw == "privacy") return ProtectionTab::privacy;
    if (raw == "malware") return ProtectionTab::malware;
    return std::nullopt;
}

ProtectionServices ProtectionServices::live() {
    ProtectionServices services;
    services.scheduler = &Scheduler::main();
    services.speak = [](const std::string& group, const std::string& trigger, bool interrupt) {
        return VoicePlayer::shared().play(group, trigger, interrupt);
    };
    services.whoosh = [] { SoundEngine::shared().whoosh(); };
    services.impact = [] { SoundEngine::shared().impact(); };
    services.finishFeedback = [] { Haptics::finish(); };
    services.alignmentFeedback = [] { Haptics::alignment(); };
    // glitchUntil is a point in time on the main scheduler's clock, not a duration.
    services.glitch = [](double seconds) { EffectState::shared().glitchUntil = Scheduler::main().now() + seconds; };
    services.reducedMotion = [] { return Motion::reduced(); };
    // A fixture run keeps its trust list under a separate key, so it does not mix with the user's
    // own.
    services.trustStorage =
        std::make_shared<UserDefaultsTrustListStorage>(Sandbox::isFixture() ? "TrustList.fixture" : "TrustList");
    return services;
}

// scheduler_ dereferences services_.scheduler, tasks_ takes scheduler_, and icons_ reads
// environment_. Members are initialised in the order the class declares them, so that order must
// keep each one after what it uses.
ProtectionModel::ProtectionModel(ProtectionEnvironment environment, ProtectionServices services, QObject* parent)
    : QObject(parent), environment_(std::move(environment)),
      services_(completedServices(
          std::move(services), &ProtectionServices::scheduler, &ProtectionServices::speak, &ProtectionServices::whoosh,
          &ProtectionServices::impact, &ProtectionServices::finishFeedback, &ProtectionServices::alignmentFeedback,
          &ProtectionServices::glitch, &ProtectionServices::reducedMotion, &ProtectionServices::trustStorage)),
      scheduler_(*services_.scheduler), tasks_(scheduler_), icons_(environment_.iconFolders) {}

ProtectionModel::~ProtectionModel() = default;

// MARK: Publishing

void ProtectionModel::touch() {
    // Dropped before the change is announced, so a reader that reacts to it rebuilds from current
    // data. This also ends the life of references handed out by findings(), listedTraces() and
    // selectableCategories(); do not hold them across a change.
    derived_ = {};
    changes_.touch();
}

void ProtectionModel::setTab(ProtectionTab tab) { write(tab_, tab); }

void ProtectionModel::scrollTo(std::string target) {
    write(scrollTarget_, std::optional<std::string>(std::move(target)));
}

void ProtectionModel::clearScrollTarget() { write(scrollTarget_, std::nullopt); }

void ProtectionModel::alignment() { services_.alignmentFeedback(); }

// MARK: Scan

void ProtectionModel::startIfNeeded() {
    // Does nothing once a scan has finished or while one runs, so it can be called repeatedly;
    // rescan() is the way to look again.
    if (hasScanned_ || scanTask_) return;
    scan(true);
}

void ProtectionModel::rescan() {
    if (isBusy()) return;
    scan(true);
}

void ProtectionModel::scan(bool speak, std::function<void()> done) {
    // Queued before the check below, so a call that joins a running scan is still told when that
    // scan ends.
    if (done) scanWaiters_.push_back(std::move(done));
    if (scanTask_) return; // joins the running scan, which keeps its own voice
    scanTask_ = true;
    performScan(speak);
}

void ProtectionModel::performScan(bool speak) {
    write(isScanning_, true, Animation::easeInOut(0.3));
    logLine("protection", "scan started");
    if (speak) services_.speak("protect_scan", "protection: scan started", true);
    // The background work gets its own copy of the environment and calls the static look(), so it
    // reads no member of the model. this is used only in the posted step, which hands over the
    // finished snapshot.
    scheduler_.runDetached(
        [environment = environment_, post = tasks_.poster(), this, speak] {
            ProtectionSnapshot snapshot = look(environment);
            post([this, snapshot = std::move(snapshot), speak]() mutable { finishScan(std::move(snapshot), speak); });
        },
        TaskPriority::userInitiated);
}

void ProtectionModel::finishScan(ProtectionSnapshot snapshot, bool speak) {
    {
        // The inner block ends the transaction before isScanning_ turns false, so the results are
        // in place when the scan shows as over.
        Transaction change(changes_, Animation::easeOut(0.35));
        apply(std::move(snapshot));
    }
    write(isScanning_, false, Animation::easeOut(0.35));

    // The privacy check covers browsers, profiles and traces. The loop adds the coverage of the
    // persistence audit, so one locked source anywhere is enough.
    bool locked = needsFullDiskAccess(ProtectionTab::privacy);
    if (!locked && report_) {
        for (const auto& [source, status] : report_->coverage) locked |= status == CoverageStatus::needsFullDiskAccess;
    }
    std::size_t profileCount = 0;
    for (const BrowserReport& browser : browsers_) profileCount += browser.profiles.size();
    // The raw values sorted as text (the set is in catalogue order).
    std::vector<std::string> names;
    for (Browser browser : runningBrowsers()) names.emplace_back(daziru::privacy::rawValue(browser));
    std::sort(names.begin(), names.end());
    std::string running;
    // Builds a quoted list: the names b and a are logged as "a", "b", and no running browser gives
    // an empty pair of brackets.
    for (const std::string& name : names) running += (running.empty() ? "\"" : ", \"") + name + "\"";
    logLine("protection", std::to_string(browsers_.size()) + " browsers, " + std::to_string(profileCount) +
                              " profiles, " + std::to_string(listedTraces().size()) + " trace groups, " +
                              std::to_string(findings().size()) + " items checked, " + std::to_string(threatCount()) +
                              " threats, running [" + running + "], locked " + (locked ? "true" : "false"));
    if (speak) {
        // The order matters: threats outrank missing access, and missing access outranks the
        // all-clear, so "nothing suspicious" is not spoken when part of the scan was locked out.
        // The glitch lasts as long as the voice line, or 1.2 seconds when no duration comes back.
        if (threatCount() > 0) {
            auto duration = services_.speak("protect_threat", "protection: threats found", true);
            services_.glitch(duration.value_or(1.2));
        } else if (locked) {
            services_.speak("denied", "protection: scan finished, access missing", true);
        } else {
            services_.speak("protect_safe", "protection: nothing suspicious", true);
        }
    }
    emit scanned(speak);
    // Still set while the signal is emitted, so a directly connected slot that calls scan() joins
    // this one. Cleared before the waiters run, so a waiter can start a new scan.
    scanTask_ = false;
    // The list is moved out first because a waiter may call scan() and add to scanWaiters_ during
    // the loop. clear() is needed since a moved-from vector has no guaranteed content.
    auto waiters = std::move(scanWaiters_);
    scanWaiters_.clear();
    for (auto& waiter : waiters) waiter();
}

// Runs on the background task, so it must depend on nothing but the environment it is given.
ProtectionSnapshot ProtectionModel::look(const ProtectionEnvironment& environment) {
    ProtectionSnapshot snapshot;
    std::vector<Browser> all(kAllBrowsers.begin(), kAllBrowsers.end());
    snapshot.browsers = BrowserPrivacyScanner(environment.privacy, *environment.running, *environment.access).scan(all);
    snapshot.traces = TraceScanner(environment.privacy, *environment.access).scan();
    snapshot.report =
        PersistenceAuditor(environment.privacy, *environment.signatures, *environment.commands, *environment.access)
            .audit();
    for (const TraceReport& trace : snapshot.traces) {
        if (trace.category != TraceCategory::quickLookThumbnails) continue;
        // Only the first item of the first thumbnail report is counted. Without one, the snapshot
        // keeps its initial value.
        if (!trace.items.empty()) snapshot.thumbnailFiles = fileCount(trace.items.front().url);
        break;
    }
    for (const PersistenceFinding& finding : snapshot.report.findings) {
        for (const PrivacyOperation& step : finding.remediation) {
            // One step that needs administrator rights marks the whole finding: trashing a path
            // that requires authorization, or booting a job out of the system domain. canSelect()
            // later refuses marked findings.
            bool admin =
                (step.kind == PrivacyOperation::Kind::moveToTrash &&
                 environment.operations->requiresAuthorization(step.url)) ||
                (step.kind == PrivacyOperation::Kind::bootOut && step.domain.kind == LaunchDomain::Kind::system);
            if (admin) {
                snapshot.adminFindings.insert(finding.id());
                break;
            }
        }
    }
    return snapshot;
}

namespace {

// Walks a folder without following links, past unreadable entries; calls `visit` for each
// entry that is neither a folder nor a link.
template <class Visit>
void walk(const std::string& folder, Visit&& visit) {
    // The flag lets callers treat regular files apart: fileCount() counts only those, while
    // allocatedSize() adds up each visited entry, sockets and the like included.
    daziru::platform::forEachFileBelow(folder, [&](const struct stat& info) { visit(info, S_ISREG(info.st_mode)); });
}

} // namespace

std::int64_t ProtectionModel::fileCount(const std::string& folder) {
    std::int64_t count = 0;
    walk(folder, [&](const struct stat&, bool regular) { count += regular ? 1 : 0; });
    return count;
}

std::int64_t ProtectionModel::allocatedSize(const std::string& path) {
    struct stat info {};
    // A missing path and a link both count as 0; a link is not charged with the size of its
    // target.
    if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return 0;
    // st_blocks is in units of 512 bytes whatever the file system's block size, so 8 blocks are
    // 4096 bytes. This is the space occupied, which for a sparse file is less than its length.
    if (!S_ISDIR(info.st_mode)) return static_cast<std::int64_t>(info.st_blocks) * 512;
    std::int64_t total = 0;
    walk(path, [&](const struct stat& entry, bool) { total += static_cast<std::int64_t>(entry.st_blocks) * 512; });
    return total;
}

std::int64_t ProtectionModel::databaseSize(const std::string& path) {
    std::int64_t total = 0;
    // Adds the files that belong beside the database. Those that do not exist add 0, so none has
    // to be checked for first.
    for (const std::string& file : daziru::privacy::withSiblings({path})) total += allocatedSize(file);
    return total;
}

void ProtectionModel::apply(ProtectionSnapshot snapshot) {
    // Read before hasScanned_ is written at the end, since it decides whether the selection is set
    // up or only trimmed.
    bool first = !hasScanned_;
    std::vector<BrowserReport> browsers = std::move(snapshot.browsers);
    std::stable_sort(browsers.begin(), browsers.end(), [](const BrowserReport& a, const BrowserReport& b) {
        return ProtectionText::compare(ProtectionText::name(a.browser), ProtectionText::name(b.browser)) < 0;
    });
    write(browsers_, std::move(browsers));
    write(traces_, std::move(snapshot.traces));
    // Keeps the report as scanned, while report_ holds it with the trust list applied.
    rawReport_ = snapshot.report;
    write(report_, std::optional<ProtectionReport>(trustList().apply(snapshot.report)));
    write(thumbnailFiles_, snapshot.thumbnailFiles);
    write(adminFindings_, std::move(snapshot.adminFindings));
    if (first) {
        // The first scan starts from the planner's defaults, less the findings that need
        // administrator rights, which canSelect() would refuse. It relies on report_ and
        // adminFindings_ having been written above.
        std::set<std::string> findings = PrivacyPlanner::defaultSelection(*report_);
        for (const std::string& id : adminFindings_) findings.erase(id);
        write(selection_, ProtectionSelection(PrivacyPlanner::defaultSelection(browsers_),
                                              PrivacyPlanner::defaultSelection(traces_), std::move(findings)));
    } else {
        // A later scan keeps the user's choices and only drops what can no longer be selected; new
        // results are not added. The selectable sets are computed from the members written above,
        // so this must come after them.
        write(selection_, selection_.within(selectableCategories(), selectableTraces(), selectableFindings(false)));
    }
    write(hasScanned_, true);
}

// MARK: Derived

const std::vector<PersistenceFinding>& ProtectionModel::findings() const {
    if (!derived_.findings) {
        std::vector<PersistenceFinding> sorted = report_ ? report_->findings : std::vector<PersistenceFinding>{};
        // Highest severity first, then the displayed name, and last the id, so that findings with
        // equal names keep the same order from one scan to the next.
        std::stable_sort(sorted.begin(), sorted.end(), [](const PersistenceFinding& a, const PersistenceFinding& b) {
            if (a.severity != b.severity) return a.severity > b.severity;
            int order = ProtectionText::compare(ProtectionText::itemName(a.item), ProtectionText::itemName(b.item));
            if (order != 0) return order < 0;
            return a.id() < b.id();
        });
        derived_.findings = std::move(sorted);
    }
    return *derived_.findings;
}

const std::vector<TraceReport>& ProtectionModel::listedTraces() const {
    if (!derived_.listedTraces) {
        std::vector<TraceReport> listed;
        for (const TraceReport& trace : traces_) {
            // A trace without items is still listed when access is missing, so the gap shows
            // instead of looking like an empty result.
            if (!trace.items.empty() || trace.status == ScanStatus::needsFullDiskAccess) listed.push_back(trace);
        }
        std::stable_sort(listed.begin(), listed.end(), [](const TraceReport& a, const TraceReport& b) {
            return ProtectionText::compare(ProtectionText::title(a.category), ProtectionText::title(b.category)) < 0;
        });
        derived_.listedTraces = std::move(listed);
    }
    return *derived_.listedTraces;
}

std::set<Browser> ProtectionModel::runningBrowsers() const {
    std::set<Browser> running;
    for (const BrowserReport& report : browsers_) {
        if (report.isRunning) running.insert(report.browser);
    }
    return running;
}

int ProtectionModel::threatCount() const {
    if (!report_) return 0;
    // Everything above or beside info counts, taken from the report after the trust list was
    // applied.
    return static_cast<int>(
        std::count_if(report_->findings.begin(), report_->findings.end(),
                      [](const PersistenceFinding& f) { return f.severity != FindingSeverity::info; }));
}

bool ProtectionModel::needsFullDiskAccess(ProtectionTab tab) const {
    // Before the first scan there is no report, and so no claim that access is missing.
    if (tab == ProtectionTab::malware) {
        if (!report_) return false;
        return std::any_of(report_->coverage.begin(), report_->coverage.end(),
                           [](const auto& entry) { return entry.second == CoverageStatus::needsFullDiskAccess; });
    }
    for (const BrowserReport& browser : browsers_) {
        if (browser.status == ScanStatus::needsFullDiskAccess) return true;
        for (const ProfileReport& profile : browser.profiles) {
            if (profile.status == ScanStatus::needsFullDiskAccess) return true;
        }
    }
    return std::any_of(traces_.begin(), traces_.end(),
                       [](const TraceReport& trace) { return trace.status == ScanStatus::needsFullDiskAccess; });
}

std::optional<Browser> ProtectionModel::blockingBrowser(const PersistenceFinding& finding) const {
    // requiresQuitting holds bundle identifiers, and a browser can have several, so each is
    // compared. The first running browser that matches is returned, even if others block the
    // finding too.
    for (Browser browser : runningBrowsers()) {
        for (std::string_view identifier : daziru::privacy::bundleIdentifiers(browser)) {
            if (std::find(finding.requiresQuitting.begin(), finding.requiresQuitting.end(), identifier) !=
                finding.requiresQuitting.end()) {
                return browser;
            }
        }
    }
    return std::nullopt;
}

int ProtectionModel::count(ProtectionText::Level level) const {
    if (!report_) return 0;
    return static_cast<int>(
        std::count_if(report_->findings.begin(), report_->findings.end(),
                      [level](const PersistenceFinding& f) { return ProtectionText::level(f) == level; }));
}

std::vector<ProfileReport> ProtectionModel::profiles(const BrowserReport& report) const {
    std::vector<ProfileReport> sorted = report.profiles;
    std::stable_sort(sorted.begin(), sorted.end(), [](const ProfileReport& a, const ProfileReport& b) {
        return ProtectionText::compare(ProtectionText::name(a.profile), ProtectionText::name(b.profile)) < 0;
    });
    return sorted;
}

std::vector<CategoryReport> ProtectionModel::categories(const ProfileReport& profile) const {
    std::vector<CategoryReport> listed;
    // A profile that could not be scanned properly lists no categories, which also leaves nothing
    // in it to select.
    if (profile.status != ScanStatus::ok) return listed;
    for (const CategoryReport& category : profile.categories) {
        // A database that cannot be read is listed as such, never passed over as holding nothing.
        if (category.status == ScanStatus::unreadable && !category.targets.empty()) {
            listed.push_back(category);
            continue;
        }
        if (category.isEmpty()) continue;
        bool trash = std::any_of(category.targets.begin(), category.targets.end(),
                                 [](const CleanupTarget& t) { return t.kind == CleanupTarget::Kind::trash; });
        // Only a known count of 0 records hides a category. One without a count, or with 0 in
        // another unit, stays listed, and so does any that has a trash target.
        bool counted = !category.itemCount || category.itemCount->unit != ItemCount::Unit::records ||
                       category.itemCount->value != 0;
        if (trash || counted) listed.push_back(category);
    }
    std::stable_sort(listed.begin(), listed.end(), [](const CategoryReport& a, const CategoryReport& b) {
        return ProtectionText::compare(ProtectionText::title(a.category), ProtectionText::title(b.category)) < 0;
    });
    return listed;
}

bool ProtectionModel::isSelectable(const TraceReport& trace) {
    // One removable item is enough; a trace made up of report-only items can be shown but not
    // chosen.
    return trace.status == ScanStatus::ok &&
           std::any_of(trace.items.begin(), trace.items.end(),
                       [](const TraceItem& item) { return item.removal != TraceRemoval::reportOnly; });
}

const std::set<BrowserCategoryKey>& ProtectionModel::selectableCategories() const {
    // Built from categories(), so what can be selected is exactly what is listed. It is cached
    // because effectiveCategories() asks for it again for each selected key.
    if (!derived_.selectable) {
        std::set<BrowserCategoryKey> keys;
        for (const BrowserReport& browser : browsers_) {
            for (const ProfileReport& profile : browser.profiles) {
                for (const CategoryReport& category : categories(profile))
                    keys.insert({profile.id(), category.category});
            }
        }
        derived_.selectable = std::move(keys);
    }
    return *derived_.selectable;
}

std::set<BrowserCategoryKey> ProtectionModel::effectiveCategories() const {
    // Categories of a running browser are left out here but stay in selection_, so they count
    // again once a scan finds the browser closed.
    std::set<Browser> running = runningBrowsers();
    std::set<BrowserCategoryKey> keys;
    for (const BrowserCategoryKey& key : selection_.categories()) {
        if (selectableCategories().count(key) && !running.count(key.profile.browser)) keys.insert(key);
    }
    return keys;
}

std::set<TraceCategory> ProtectionModel::selectableTraces() const {
    std::set<TraceCategory> categories;
    for (const TraceReport& trace : traces_) {
        if (isSelectable(trace)) categories.insert(trace.category);
    }
    return categories;
}

std::set<TraceCategory> ProtectionModel::effectiveTraces() const {
    // The empty sets drop the other two kinds of choice, which is harmless as only the traces are
    // read from the result.
    return selection_.within({}, selectableTraces(), {}).traces();
}

bool ProtectionModel::canSelect(const PersistenceFinding& finding) const {
    // A finding can be chosen only if it is not trusted, has steps to carry out, needs no
    // administrator rights and no running browser stands in its way.
    return !finding.isTrusted && !finding.remediation.empty() && !adminFindings_.count(finding.id()) &&
           !blockingBrowser(finding);
}

std::set<std::string> ProtectionModel::selectableFindings(bool threatsOnly) const {
    std::set<std::string> ids;
    for (const PersistenceFinding& finding : findings()) {
        // With threatsOnly, findings of severity info are passed over; the other conditions are
        // the same in both modes.
        if (threatsOnly && finding.severity == FindingSeverity::info) continue;
        if (canSelect(finding)) ids.insert(finding.id());
    }
    return ids;
}

std::set<std::string> ProtectionModel::effectiveFindings() const {
    // Filtered anew on each call, so a finding that has become trusted or blocked drops out
    // without selection_ being changed.
    return selection_.within({}, {}, selectableFindings(false)).findings();
}

std::vector<std::string> ProtectionModel::bundleIdentifiersOf(Browser browser) const {
    std::vector<std::string> ids;
    for (std::string_view identifier : daziru::privacy::bundleIdentifiers(browser)) ids.emplace_back(identifier);
    return ids;
}

} // namespace vuzavo
