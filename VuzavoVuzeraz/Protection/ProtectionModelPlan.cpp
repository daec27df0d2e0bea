// The protection model's selections and the plans they turn into.
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/Paths.h"
#include "VuzavoVuzeraz/Protection/ProtectionModel.h"
#include "VuzavoVuzeraz/Protection/ProtectionText.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"
#include "VuzavoVuzeraz/Shell/Texts.h"

#include <algorithm>
#include <array>

namespace vuzavo {

using namespace daziru::privacy;
using daziru::platform::logLine;

namespace {

// Turns what is ticked into plans, and plans into the lines, figures and warnings of the
// confirmation. Toggles change a copy of selection_, write it back whole and call alignment().
// request() refreshes which browsers run, builds a ProtectionPending from the effective selection
// and puts it in pending_, where confirm() or cancel() takes it up; a plan without steps becomes a
// result that gives the reasons. Figures and plans both start from the effective sets, so totals
// and confirmation agree. originKey() and originTitles() supply the names under which a run's
// steps are reported.
constexpr Animation toggleAnimation = Animation::spring(0.2, 0.85);

// By PrivacyCategory.
constexpr std::array<const char*, 8> categorySymbols = {
    "clock.arrow.circlepath", "arrow.down.circle.fill", "circle.hexagongrid.fill", "square.stack.3d.up.fill",
    "externaldrive.fill",     "character.cursor.ibeam", "macwindow.on.rectangle",  "star.square.fill",
};
// By TraceCategory.
constexpr std::array<const char*, 4> traceSymbols = {"clock.fill", "photo.stack.fill", "folder.fill", "terminal.fill"};

// The extension kinds leave the switch for the shared return at the end. Without a default case, a
// compiler that checks enum switches can point out a new kind that has no symbol.
std::string kindSymbol(const PersistenceKind& kind) {
    switch (kind.kind) {
    case PersistenceKind::Kind::userLaunchAgent:
    case PersistenceKind::Kind::globalLaunchAgent:
        return "bolt.fill";
    case PersistenceKind::Kind::launchDaemon:
        return "gearshape.2.fill";
    case PersistenceKind::Kind::configurationProfile:
        return "checklist";
    case PersistenceKind::Kind::browserExtension:
    case PersistenceKind::Kind::safariExtension:
        break;
    }
    return "puzzlepiece.extension.fill";
}

} // namespace

// MARK: Toggles

void ProtectionModel::toggle(const PersistenceFinding& finding) {
    // While the model is busy the selection stays put, since a run or a scan may depend on it.
    if (isBusy() || !canSelect(finding)) return;
    // The change is made on a copy, so observers see one write with one animation.
    ProtectionSelection next = selection_;
    next.toggle(finding.id());
    write(selection_, std::move(next), toggleAnimation);
    alignment();
}

void ProtectionModel::toggle(const ProfileReport& profile) {
    // An open browser locks all its profiles, so the whole profile is refused and not just some
    // categories.
    if (isBusy() || runningBrowsers().count(profile.profile.browser)) return;
    std::vector<BrowserCategoryKey> keys;
    for (const CategoryReport& category : categories(profile)) keys.push_back({profile.id(), category.category});
    // With no categories there is nothing to tick, so no write and no animation happen.
    if (keys.empty()) return;
    ProtectionSelection next = selection_;
    // The keys go in as one group, the same group for which selection(profile) reports a state.
    next.toggleAll(keys);
    write(selection_, std::move(next), toggleAnimation);
    alignment();
}

void ProtectionModel::toggle(const ProfileReport& profile, PrivacyCategory category) {
    if (isBusy() || runningBrowsers().count(profile.profile.browser)) return;
    ProtectionSelection next = selection_;
    next.toggle(BrowserCategoryKey{profile.id(), category});
    write(selection_, std::move(next), toggleAnimation);
    alignment();
}

void ProtectionModel::selectAll(bool on) {
    // The whole selection is replaced in both cases: on ticks everything selectable, off leaves
    // nothing, whatever was ticked before.
    write(selection_, on ? ProtectionSelection(selectableCategories(), selectableTraces(), selectableFindings(false))
                         : ProtectionSelection());
}

void ProtectionModel::selectThreats() {
    ProtectionSelection next = selection_;
    // Only the findings are replaced; ticked categories and traces stay in the copy.
    next.setFindings(selectableFindings(true));
    write(selection_, std::move(next));
}

void ProtectionModel::toggle(const TraceReport& trace) {
    // A trace that cannot be selected is ignored here as well, so a caller need not check first.
    if (isBusy() || !isSelectable(trace)) return;
    ProtectionSelection next = selection_;
    next.toggle(trace.category);
    write(selection_, std::move(next), toggleAnimation);
    alignment();
}

SelectionState ProtectionModel::selection(const ProfileReport& profile) const {
    std::vector<BrowserCategoryKey> keys;
    for (const CategoryReport& category : categories(profile)) keys.push_back({profile.id(), category.category});
    // One state stands for all the keys of the profile, for the box in front of its categories.
    return selection_.state(keys);
}

// MARK: Totals

bool ProtectionModel::clearsInPlace(const CategoryReport& category) {
    // One target with rows to clear is enough, even beside targets for the Trash. A category
    // without targets gives false and is therefore measured in bytes.
    return std::any_of(category.targets.begin(), category.targets.end(),
                       [](const CleanupTarget& target) { return target.kind == CleanupTarget::Kind::clearRows; });
}

namespace {

// One category's share of a promise.
void addCategory(ProtectionFigures& figures, const CategoryReport& category) {
    // A category adds entries or bytes, not both, because deleting rows need not make the file
    // smaller. With 120 entries in a 4 MB database it adds 120 entries and 0 bytes; a 4 MB cache
    // adds its bytes and no entries.
    if (ProtectionModel::clearsInPlace(category)) {
        // An uncounted category adds nothing, so the promise can be too low but is not made up.
        if (category.itemCount) figures.entries += category.itemCount->value;
    } else {
        figures.bytes += category.size;
    }
}

} // namespace

ProtectionFigures ProtectionModel::figures(const BrowserReport& report) const {
    ProtectionFigures total;
    for (const ProfileReport& profile : report.profiles) {
        for (const CategoryReport& category : categories(profile)) addCategory(total, category);
    }
    return total;
}

std::int64_t ProtectionModel::totalBytes() const {
    std::int64_t total = 0;
    // Databases cleared in place are missing from this total, since figures() counts them in
    // entries.
    for (const BrowserReport& browser : browsers_) total += figures(browser).bytes;
    for (const TraceReport& trace : listedTraces()) total += trace.size();
    return total;
}

ProtectionFigures ProtectionModel::selectedFigures() const {
    // Worked out once before the loops. It is the effective set and not selection_ itself, as in
    // the plan, so both cover the same categories.
    std::set<BrowserCategoryKey> effective = effectiveCategories();
    ProtectionFigures total;
    for (const BrowserReport& browser : browsers_) {
        for (const ProfileReport& profile : browser.profiles) {
            for (const CategoryReport& category : categories(profile)) {
                if (effective.count({profile.id(), category.category})) addCategory(total, category);
            }
        }
    }
    std::set<TraceCategory> traces = effectiveTraces();
    for (const TraceReport& trace : traces_) {
        // Traces are promised in bytes alone; entries come only from browser categories.
        if (traces.count(trace.category)) total.bytes += trace.size();
    }
    return total;
}

ProtectionPending ProtectionModel::selectionFates() const {
    // Told from the plan the run would carry out, as the confirmation tells it: the thumbnail
    // cache, for one, goes to the Trash on Linux and is reset for good only on the Mac's layout.
    ProtectionPending pending;
    // The same call as in privacyPending(), without the groups and lines, which the two questions
    // below do not need.
    pending.plan = PrivacyPlanner::plan(browsers_, effectiveCategories(), traces_, effectiveTraces(), std::nullopt, {});
    markFates(pending);
    return pending;
}

bool ProtectionModel::selectionIsPermanent() const { return selectionFates().hasPermanent; }

bool ProtectionModel::selectionIsAllPermanent() const {
    // The plan is built once and both flags are read from it. An empty selection has no permanent
    // step and gives false.
    const ProtectionPending fates = selectionFates();
    return fates.hasPermanent && !fates.hasTrash;
}

// Reads the plan's actions, so the plan has to be in place before the call. Flags are only added,
// not reset: pending must come in fresh.
void ProtectionModel::markFates(ProtectionPending& pending) {
    for (const PrivacyAction& action : pending.plan.actions) {
        auto kind = action.operation.kind;
        pending.hasRows |= kind == PrivacyOperation::Kind::clearDatabaseRows;
        pending.hasThumbnailReset |= kind == PrivacyOperation::Kind::resetQuickLookCache;
        pending.hasTrash |= kind == PrivacyOperation::Kind::moveToTrash;
    }
    // Rows and the thumbnail reset do not come back. Stopping a job sets no flag here.
    pending.hasPermanent = pending.hasRows || pending.hasThumbnailReset;
}

// MARK: Request

void ProtectionModel::request(ProtectionJob job) {
    if (isBusy()) return;
    // Which browsers are open decides what may be planned, so that is looked up before the plan is
    // built.
    refreshRunning([this, job] {
        if (isBusy()) return; // another request or a scan got there first
        ProtectionPending pending = job == ProtectionJob::malware ? malwarePending() : privacyPending();
        // The steps decide, not the ticks: a confirmation without steps would have nothing to run.
        if (pending.plan.actions.empty()) {
            showNothingToDo(job);
            return;
        }
        // Logged before the write below, which moves pending away and leaves its counts unusable.
        logLine("protection", "confirm " + std::string(rawValue(job)) + ", " + std::to_string(pending.groups.size()) +
                                  " groups, " + std::to_string(pending.plan.actions.size()) + " steps");
        write(pending_, std::optional<ProtectionPending>(std::move(pending)), Animation::spring(0.4, 0.85));
    });
}

std::optional<QString> ProtectionModel::whyNotRemovable(const PersistenceFinding& finding) const {
    // The first match is the reason told, so the order matters: a trusted finding that also needs
    // an administrator is reported as trusted. No value means that nothing stands in the way.
    if (finding.isTrusted) return text(QStringLiteral("protection.reasonTrusted"));
    if (finding.remediation.empty()) return text(QStringLiteral("protection.reasonNoSteps"));
    if (adminFindings_.count(finding.id())) return text(QStringLiteral("protection.reasonAdmin"));
    if (auto browser = blockingBrowser(finding))
        return text(QStringLiteral("protection.reasonBrowserOpen"), {ProtectionText::name(*browser)});
    return std::nullopt;
}

void ProtectionModel::showNothingToDo(ProtectionJob job) {
    ProtectionResult result;
    result.job = job;
    std::string reasons;
    if (job == ProtectionJob::malware) {
        // Every threat that was found and cannot be removed is named with its reason.
        for (const PersistenceFinding& finding : findings()) {
            if (finding.severity == FindingSeverity::info || finding.isTrusted) continue; // trusted by the user
            auto reason = whyNotRemovable(finding);
            // A threat that could be removed but is not ticked has no reason and is left out of
            // the result.
            if (!reason) continue;
            ++result.groups;
            ++result.parts;
            const QString title = ProtectionText::itemName(finding.item);
            // Only the first reason becomes the headline; the later ones go into the lists and the
            // log.
            if (result.firstFailure.isEmpty()) result.firstFailure = title + QStringLiteral(": ") + *reason;
            // Each finding lands in one list only, and failures with reasons are kept just for
            // those that do not need an administrator.
            if (adminFindings_.count(finding.id())) {
                result.needsAdmin.push_back(title);
            } else {
                result.failed.push_back(title);
                result.failures.push_back({title, *reason});
            }
            reasons += (reasons.empty() ? "" : "; ") + finding.id() + " (" + reason->toStdString() + ")";
        }
    }
    // With two findings held back, the log line ends in both ids with their reasons, parted by a
    // semicolon. For a cleanup the number is 0 and no reasons follow.
    logLine("protection", "nothing to " + std::string(job == ProtectionJob::malware ? "remove" : "clean") + ", " +
                              std::to_string(result.groups) + " found cannot be" +
                              (reasons.empty() ? std::string() : ": " + reasons));
    write(result_, std::optional<ProtectionResult>(std::move(result)), Animation::spring(0.5, 0.85));
}

// Nothing has run at this point, so dropping the plan is enough; the selection stays ticked.
void ProtectionModel::cancel() { write(pending_, std::nullopt, Animation::easeOut(0.25)); }

ProtectionPending ProtectionModel::privacyPending() const {
    std::set<BrowserCategoryKey> categoriesSelected = effectiveCategories();
    std::set<TraceCategory> tracesSelected = effectiveTraces();
    ProtectionPending pending;
    pending.job = ProtectionJob::privacy;
    // Plan and lines below are made from the same two sets, so the list shows what the steps are
    // for.
    pending.plan = PrivacyPlanner::plan(browsers_, categoriesSelected, traces_, tracesSelected, std::nullopt, {});
    for (const BrowserReport& browser : browsers_) {
        for (const ProfileReport& profile : profiles(browser)) {
            ProtectionPlanGroup group;
            for (const CategoryReport& category : categories(profile)) {
                if (!categoriesSelected.count({profile.id(), category.category})) continue;
                ProtectionPlanLine line;
                line.id = std::string(rawValue(category.category));
                // The enum's value is the index, so categorySymbols must keep the enum's order and
                // gain an entry with each new category; otherwise this reads the wrong symbol or
                // past the end.
                line.symbol = categorySymbols[static_cast<std::size_t>(category.category)];
                line.text = ProtectionText::title(category.category);
                if (category.status == ScanStatus::unreadable && !category.itemCount) {
                    // Nothing counted to promise: the line says why, its figure stays a dash.
                    line.detail = text(QStringLiteral("protection.badgeUnreadable"));
                    line.bytes = 0;
                } else if (clearsInPlace(category)) {
                    // Rows are told as entries, with 0 when no count is known, and the bytes stay
                    // unset, as in addCategory().
                    line.entries = category.itemCount ? category.itemCount->value : 0;
                } else {
                    line.detail = ProtectionText::count(category.itemCount);
                    line.bytes = category.size;
                }
                // The group uses the same rule as selectedFigures(), which keeps the confirmed
                // figure equal to the one shown before.
                addCategory(group.figures, category);
                group.lines.push_back(std::move(line));
            }
            // A profile with nothing ticked gets no group, so no empty heading appears.
            if (group.lines.empty()) continue;
            // Browser, slash and profile ID must keep the form of groupKey(), which tally() uses
            // to count the groups shown here.
            group.id = std::string(rawValue(browser.browser)) + "/" + profile.profile.profileID;
            group.title = ProtectionText::name(browser.browser);
            group.subtitle = ProtectionText::name(profile.profile);
            group.browser = browser.browser;
            group.symbol = "clock.fill";
            pending.groups.push_back(std::move(group));
        }
    }
    // All traces share one group, and its id "traces" is again the one groupKey() returns.
    ProtectionPlanGroup traces;
    for (const TraceReport& trace : listedTraces()) {
        if (!tracesSelected.count(trace.category)) continue;
        ProtectionPlanLine line;
        line.id = std::string(rawValue(trace.category));
        // Indexed like the categories: traceSymbols has to follow the order of TraceCategory.
        line.symbol = traceSymbols[static_cast<std::size_t>(trace.category)];
        line.text = ProtectionText::title(trace.category);
        line.detail = ProtectionText::count(trace, thumbnailFiles_);
        line.bytes = trace.size();
        traces.figures.bytes += trace.size();
        traces.lines.push_back(std::move(line));
    }
    if (!traces.lines.empty()) {
        traces.id = "traces";
        traces.title = text(QStringLiteral("protection.traces"));
        traces.symbol = "clock.fill";
        pending.groups.push_back(std::move(traces));
    }
    // The total is summed from the groups, so it always fits the lists: groups of 10 and 30 bytes
    // give 40.
    for (const ProtectionPlanGroup& group : pending.groups) {
        pending.figures.bytes += group.figures.bytes;
        pending.figures.entries += group.figures.entries;
    }
    markFates(pending);
    return pending;
}

QString ProtectionModel::displayPath(const std::string& path) {
    // For showing only. The shortened form must not be handed back to file operations, which need
    // the full path.
    return QString::fromStdString(daziru::platform::homeRelativeDisplay(path, Sandbox::home()));
}

ProtectionPending ProtectionModel::malwarePending() const {
    ProtectionPending pending;
    pending.job = ProtectionJob::malware;
    // Without a report the plan stays empty, and request() then shows that there is nothing to do.
    if (!report_) return pending;
    std::set<std::string> selected = effectiveFindings();
    // The empty browser and trace arguments keep the plan to the selected findings.
    pending.plan = PrivacyPlanner::plan({}, {}, {}, {}, report_, selected);
    for (const PersistenceFinding& finding : findings()) {
        if (!selected.count(finding.id())) continue;
        ProtectionPlanGroup group;
        group.id = finding.id();
        group.title = ProtectionText::itemName(finding.item);
        group.subtitle = ProtectionText::kind(finding.item.kind);
        group.symbol = kindSymbol(finding.item.kind);
        group.level = ProtectionText::level(finding);
        // The position serves as the line's id, since two steps may share kind and path. It is
        // unique only inside its group.
        for (std::size_t index = 0; index < finding.remediation.size(); ++index) {
            const PrivacyOperation& step = finding.remediation[index];
            ProtectionPlanLine line;
            line.id = std::to_string(index);
            switch (step.kind) {
            case PrivacyOperation::Kind::moveToTrash:
                line.symbol = "trash.fill", line.text = displayPath(step.url), line.isPath = true;
                break;
            case PrivacyOperation::Kind::clearDatabaseRows:
                line.symbol = "eraser.fill", line.text = displayPath(step.url);
                break;
            case PrivacyOperation::Kind::bootOut:
                line.symbol = "stop.circle.fill";
                line.text = text(QStringLiteral("protection.stepStop"), {QString::fromStdString(step.label)});
                break;
            case PrivacyOperation::Kind::resetQuickLookCache:
                line.symbol = "arrow.counterclockwise",
                line.text = ProtectionText::title(TraceCategory::quickLookThumbnails);
                break;
            }
            group.lines.push_back(std::move(line));
        }
        pending.groups.push_back(std::move(group));
    }
    pending.hasTrash = true;
    return pending;
}

// MARK: Origin titles

std::string ProtectionModel::originKey(const ActionOrigin& origin) {
    // The line breaks keep the parts from running together: "a" with "bc" and "ab" with "c" give
    // different keys. The leading word keeps the three kinds apart. Titles and results are matched
    // by this key, so both must build it here.
    switch (origin.kind) {
    case ActionOrigin::Kind::browser:
        return "browser\n" + std::string(rawValue(origin.profile.browser)) + "\n" + origin.profile.profileID + "\n" +
               std::string(rawValue(origin.category));
    case ActionOrigin::Kind::trace:
        return "trace\n" + std::string(rawValue(origin.traceCategory)) + "\n" +
               std::to_string(static_cast<int>(origin.traceKind.kind)) + "\n" + origin.traceKind.name;
    case ActionOrigin::Kind::persistence:
        break;
    }
    return "persistence\n" + origin.findingID;
}

std::map<std::string, QString> ProtectionModel::originTitles() const {
    std::map<std::string, QString> titles;
    for (const BrowserReport& browser : browsers_) {
        for (const ProfileReport& profile : browser.profiles) {
            // Goes through the report's own list, not through categories(profile), so the names do
            // not depend on what is displayed.
            for (const CategoryReport& category : profile.categories) {
                titles[originKey(ActionOrigin::browser(profile.id(), category.category))] =
                    ProtectionText::name(browser.browser) + QStringLiteral(" \u00B7 ") +
                    ProtectionText::name(profile.profile) + QStringLiteral(" \u2013 ") +
                    ProtectionText::title(category.category);
            }
        }
    }
    for (const TraceReport& trace : traces_) {
        for (const TraceItem& item : trace.items) {
            // Items of one kind write the same key and title again, which changes nothing.
            titles[originKey(ActionOrigin::trace(trace.category, item.kind))] = ProtectionText::title(trace.category);
        }
    }
    if (report_) {
        for (const PersistenceFinding& finding : report_->findings) {
            titles[originKey(ActionOrigin::persistence(finding.id()))] = ProtectionText::itemName(finding.item);
        }
    }
    return titles;
}

} // namespace vuzavo
