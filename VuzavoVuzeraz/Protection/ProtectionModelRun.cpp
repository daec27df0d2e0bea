// The protection model's run, its result, the browsers it asks to quit and the trust list.
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Protection/ProtectionModel.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/TrashSplitLine.h"

#include <algorithm>
#include <cmath>

namespace vuzavo {

using namespace daziru::privacy;
using daziru::platform::logLine;
using daziru::privacy::FailureCause;

namespace {

// Carries out a confirmed plan, turns its outcome into the result shown, asks browsers to quit and
// keeps the trust list. confirm() swaps pending_ for working_, run() measures and executes in the
// background, tally() sums up the steps, and a new scan precedes the result. Background work does
// not change the model itself but posts back through tasks_.poster(). Trust changes are saved and
// then applied to rawReport_ again, so report_ is always derived from the raw findings.
std::string shortPath(const std::string& path) {
    return PathFormat::shortPath(QString::fromStdString(path)).toStdString();
}

std::string quotedList(const std::vector<QString>& names) {
    std::string list;
    // The first name opens without a comma, so a and b give ["a", "b"] and an empty list gives [].
    for (const QString& name : names) list += (list.empty() ? "\"" : ", \"") + name.toStdString() + "\"";
    return "[" + list + "]";
}

} // namespace

// MARK: Confirm and run

void ProtectionModel::confirm() {
    // A second call finds pending_ already empty and does nothing, so one confirmation starts one
    // run.
    if (!pending_ || working_) return;
    // Copied first, because the write below empties pending_ while the plan is still needed.
    ProtectionPending pending = *pending_;
    {
        // Both writes belong to one change, so nobody sees a moment with neither a confirmation
        // nor a run.
        Transaction change(changes_, Animation::easeOut(0.25));
        write(pending_, std::nullopt);
        write(working_, std::optional<ProtectionJob>(pending.job));
    }
    ProtectionJob job = pending.job;
    logLine("protection", std::string(rawValue(job)) + " run started");
    services_.speak("clean", "protection: run started", true);
    services_.whoosh();
    // Taken before the run, so that the run and the rescan count towards the minimum time.
    double start = scheduler_.now();
    run(std::move(pending.plan), job, [this, job, start](ProtectionResult result) {
        // The rescan comes before the result, so the lists behind it already show what is gone.
        scan(false, [this, job, start, result = std::move(result)] {
            double minimum = services_.reducedMotion() ? 0.4 : 1.4;
            // Work that took 0.5 of 1.4 seconds waits about 0.9 more. Work of 3 seconds would give
            // a negative rest, which becomes 0.
            double remaining = std::max(0.0, std::floor((start + minimum - scheduler_.now()) * 1000.0) / 1000.0);
            tasks_.after(remaining, [this, job, result] {
                services_.impact();
                services_.finishFeedback();
                {
                    // working_ is held through the rescan and the wait, which keeps other runs
                    // out, and falls in the same change that brings the result.
                    Transaction change(changes_, Animation::spring(0.5, 0.85));
                    write(working_, std::nullopt);
                    write(result_, std::optional<ProtectionResult>(result));
                }
                logLine("protection", std::string(rawValue(job)) + " result");
                services_.speak(job == ProtectionJob::malware ? "done" : "privacy_done", "protection: run finished",
                                true);
            });
        });
    });
}

void ProtectionModel::run(PrivacyCleanupPlan plan, ProtectionJob job, std::function<void(ProtectionResult)> done) {
    // Read here and handed over by value: the background task must not touch the reports, and the
    // rescan after the run may replace them.
    std::map<std::string, QString> titles = originTitles();
    scheduler_.runDetached(
        [operations = environment_.operations, plan = std::move(plan), post = tasks_.poster(), job,
         titles = std::move(titles), done = std::move(done)]() mutable {
            // Measured before the executor moves them away; the first measurement of a path counts.
            std::map<std::string, std::int64_t> sizes;
            std::map<std::string, std::int64_t> databases; // before their rows are deleted
            for (const PrivacyAction& action : plan.actions) {
                const std::string& url = action.operation.url;
                if (action.operation.kind == PrivacyOperation::Kind::moveToTrash && !sizes.count(url)) {
                    // Has to be done before execute(), since afterwards nothing is left at this
                    // path to measure.
                    sizes[url] = allocatedSize(url);
                } else if (action.operation.kind == PrivacyOperation::Kind::clearDatabaseRows &&
                           !databases.count(url)) {
                    // The size before, kept apart from sizes, which gets only the difference once
                    // the rows are gone.
                    databases[url] = databaseSize(url);
                }
            }
            // Both measurements must surround this call. A database of 10 MB before and 7 MB after
            // counts 3 MB, and one that has grown counts 0 instead of a negative size.
            PrivacyExecutionReport report = PrivacyExecutor(*operations).execute(plan);
            // A database frees what its files shrank by, which may be nothing: deleted rows leave
            // their pages in the file unless the compaction gives them back.
            for (const auto& [url, before] : databases)
                sizes[url] = std::max<std::int64_t>(0, before - databaseSize(url));
            post([job, report = std::move(report), sizes = std::move(sizes), titles = std::move(titles),
                  done = std::move(done)] {
                // Every step is logged on its own, since the result below only keeps groups and
                // sums.
                for (const ActionResult& entry : report.results) logLine("protection", describe(entry));
                ProtectionResult result = tally(job, report, sizes, titles);
                // What was freed without going to the Trash is the difference, so 50 freed with 30
                // trashed leaves 20 deleted for good.
                logLine("protection", std::to_string(result.done) + " done, " + std::to_string(result.records) +
                                          " entries deleted, refused " + quotedList(result.refused) + ", " +
                                          std::to_string(result.needsAdmin.size()) + " need administrator, " +
                                          std::to_string(result.failed.size()) + " failed; " +
                                          trashSplitLine(result.trashed, result.freed - result.trashed));
                done(std::move(result));
            });
        },
        TaskPriority::userInitiated);
}

std::string ProtectionModel::groupKey(const ActionOrigin& origin) {
    // Returns the ids that privacyPending() and malwarePending() give their groups. It is coarser
    // than originKey(): all categories of a profile fall under one key.
    switch (origin.kind) {
    case ActionOrigin::Kind::browser:
        return std::string(rawValue(origin.profile.browser)) + "/" + origin.profile.profileID;
    case ActionOrigin::Kind::trace:
        return "traces";
    case ActionOrigin::Kind::persistence:
        break;
    }
    return origin.findingID;
}

QString ProtectionModel::failureReason(const ActionFailure& failure) {
    // Causes with a sentence of their own return from the switch; only the rest is told in the
    // words that come with the failure.
    switch (daziru::privacy::causeOf(failure)) {
    case FailureCause::inUse:
        return text(QStringLiteral("protection.failureInUse"));
    case FailureCause::damaged:
        return text(QStringLiteral("protection.failureDamaged"));
    case FailureCause::readOnly:
        return text(QStringLiteral("protection.failureReadOnly"));
    case FailureCause::changed:
        return text(QStringLiteral("protection.failureChanged"));
    case FailureCause::stillRunning:
        return text(QStringLiteral("protection.failureStillLoaded"));
    case FailureCause::commandFailed:
        return text(QStringLiteral("protection.failureCommand"));
    case FailureCause::other:
        break;
    }
    // The system's or SQLite's own words for the code, never the number.
    const QString words = QString::fromStdString(daziru::privacy::failureWords(failure));
    // Database words are set into a sentence that says what they are about; others stand alone.
    if (failure.kind == ActionFailure::Kind::databaseFailed)
        return text(QStringLiteral("protection.failureDatabase"), {words});
    return words;
}

ProtectionResult ProtectionModel::tally(ProtectionJob job, const PrivacyExecutionReport& report,
                                        const std::map<std::string, std::int64_t>& sizes,
                                        const std::map<std::string, QString>& titles) {
    ProtectionResult result;
    result.job = job;
    // Collects all outcomes that share a title, because a group can only be judged once every step
    // has been seen.
    struct Group {
        QString title;
        std::vector<ActionOutcome> outcomes;
    };
    std::vector<Group> groups; // by the title of the step's origin, for the lists of what stayed
    // The groups the confirmation showed, and whether each of their steps succeeded.
    std::vector<std::pair<std::string, bool>> confirmed;
    // Holds the paths already added to freed, not the steps.
    std::set<std::string> shrunk; // databases counted: several steps may clear one file
    for (const ActionResult& entry : report.results) {
        const PrivacyOperation& operation = entry.action.operation;
        using K = ActionOutcome::Kind;
        auto size = sizes.find(operation.url);
        // A path that was not measured counts as 0, so the total is not raised by a guess.
        const std::int64_t measured = size == sizes.end() ? 0 : size->second;
        // Step and outcome must both fit: something already gone, refused or failed adds nothing
        // to what was freed.
        if (operation.kind == PrivacyOperation::Kind::moveToTrash && entry.outcome.kind == K::movedToTrash) {
            result.freed += measured;
            result.trashed += measured;
            ++result.trashedItems;
        } else if (operation.kind == PrivacyOperation::Kind::clearDatabaseRows &&
                   entry.outcome.kind == K::rowsDeleted) {
            // insert() reports true only the first time. Two steps on a file that shrank by 3 MB
            // add 3 and not 6.
            if (shrunk.insert(operation.url).second) result.freed += measured;
        } else if (operation.kind == PrivacyOperation::Kind::resetQuickLookCache &&
                   entry.outcome.kind == K::cacheReset) {
            // Nothing is measured for the reset, so the plan's estimate stands in for it.
            result.freed += entry.action.estimatedBytes;
        }
        if (entry.outcome.kind == K::rowsDeleted) result.records += entry.outcome.rows;
        if (entry.outcome.isSuccess()) ++result.stepsDone;
        auto title = titles.find(originKey(entry.action.origin));
        QString name = title == titles.end() ? QString() : title->second;
        // Titles are finer than the confirmed groups: the history and cache of one profile are two
        // groups here but one in confirmed, which gives parts 2 and groups 1. Steps without a
        // known title share one group with an empty name.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.title == name; });
        if (group == groups.end()) group = groups.insert(groups.end(), Group{name, {}});
        group->outcomes.push_back(entry.outcome);
        std::string key = groupKey(entry.action.origin);
        auto shown = std::find_if(confirmed.begin(), confirmed.end(), [&](const auto& g) { return g.first == key; });
        if (shown == confirmed.end()) shown = confirmed.insert(confirmed.end(), {key, true});
        // Once false it stays false, so a group counts as done only if each of its steps
        // succeeded.
        shown->second = shown->second && entry.outcome.isSuccess();
        // Only real failures make the headline. Refusals and missing rights are told by their own
        // lists.
        if (entry.outcome.kind == K::failed && result.firstFailure.isEmpty()) {
            result.firstFailure =
                (name.isEmpty() ? QString() : name + QStringLiteral(": ")) + failureReason(entry.outcome.failure);
        }
    }
    result.groups = static_cast<int>(confirmed.size());
    result.done =
        static_cast<int>(std::count_if(confirmed.begin(), confirmed.end(), [](const auto& g) { return g.second; }));
    result.parts = static_cast<int>(groups.size());
    for (const Group& group : groups) {
        if (std::all_of(group.outcomes.begin(), group.outcomes.end(),
                        [](const ActionOutcome& o) { return o.isSuccess(); }))
            ++result.partsDone;
        auto refusal = std::find_if(group.outcomes.begin(), group.outcomes.end(), [](const ActionOutcome& o) {
            return o.kind == ActionOutcome::Kind::browserRunning;
        });
        // The order of the tests decides: a group with a refused step is listed as refused even if
        // another step failed, so each group enters at most one of the three lists.
        if (refusal != group.outcomes.end()) {
            auto browser = ProtectionText::browser(refusal->bundleIdentifier);
            // A bundle identifier that matches no known browser is shown as it is, so the refusal
            // still has a name.
            QString name = browser ? ProtectionText::name(*browser) : QString::fromStdString(refusal->bundleIdentifier);
            // Refusals are listed by browser and not by group: three categories held back by one
            // open browser give one entry.
            if (std::find(result.refused.begin(), result.refused.end(), name) == result.refused.end()) {
                result.refused.push_back(name);
            }
        } else if (std::any_of(group.outcomes.begin(), group.outcomes.end(), [](const ActionOutcome& o) {
                       return o.kind == ActionOutcome::Kind::needsAuthorization;
                   })) {
            result.needsAdmin.push_back(group.title);
        } else if (!std::all_of(group.outcomes.begin(), group.outcomes.end(),
                                [](const ActionOutcome& o) { return o.isSuccess(); })) {
            result.failed.push_back(group.title);
            // Every reason the group's steps failed for, each once: a database in use and one
            // damaged in the same category are both told.
            for (const ActionOutcome& outcome : group.outcomes) {
                // Steps skipped after a failure bring no reason of their own, so only the failed
                // ones are asked.
                if (outcome.kind != ActionOutcome::Kind::failed) continue;
                ProtectionFailure failure{group.title, failureReason(outcome.failure)};
                if (std::find(result.failures.begin(), result.failures.end(), failure) == result.failures.end())
                    result.failures.push_back(std::move(failure));
            }
        }
    }
    return result;
}

std::string ProtectionModel::describe(const ActionResult& result) {
    const PrivacyOperation& operation = result.action.operation;
    std::string text;
    // The step gives the end of the log line and the outcome its beginning, which are joined at
    // the bottom.
    switch (operation.kind) {
    case PrivacyOperation::Kind::moveToTrash:
        text = "trash " + shortPath(operation.url);
        break;
    case PrivacyOperation::Kind::clearDatabaseRows:
        // A step without a recipe leaves that place in the line blank.
        text = "rows " + std::string(operation.recipe ? rawValue(*operation.recipe) : std::string_view()) + " " +
               shortPath(operation.url);
        break;
    case PrivacyOperation::Kind::bootOut:
        // A systemd user unit names the systemctl command that ran; a launchd job keeps its short form.
        text = isSystemdUserUnit(operation.label, operation.domain)
                   ? bootOutCommandLine(operation.label, operation.domain)
                   : "bootout " + operation.domain.target() + "/" + operation.label;
        break;
    case PrivacyOperation::Kind::resetQuickLookCache:
        text = "reset QuickLook cache";
        break;
    }
    const ActionOutcome& outcome = result.outcome;
    std::string prefix;
    switch (outcome.kind) {
    case ActionOutcome::Kind::movedToTrash:
        prefix = "trashed: ";
        break;
    case ActionOutcome::Kind::rowsDeleted:
        prefix = "deleted " + std::to_string(outcome.rows) + " entries: ";
        break;
    case ActionOutcome::Kind::browserRunning:
        prefix = "REFUSED, " + outcome.bundleIdentifier + " is running: ";
        break;
    case ActionOutcome::Kind::bootedOut:
        prefix = "stopped: ";
        break;
    case ActionOutcome::Kind::cacheReset:
        prefix = "done: ";
        break;
    case ActionOutcome::Kind::alreadyGone:
        prefix = "already gone: ";
        break;
    case ActionOutcome::Kind::needsAuthorization:
        prefix = "needs administrator, kept: ";
        break;
    case ActionOutcome::Kind::skippedAfterFailure:
        prefix = "skipped after a failure: ";
        break;
    case ActionOutcome::Kind::failed:
        // The reason in words; the code stays beside it for whoever reads the log for more.
        prefix = "FAILED, " + daziru::privacy::failureWords(outcome.failure);
        switch (outcome.failure.kind) {
        case ActionFailure::Kind::trashFailed:
            prefix += " (errno " + std::to_string(outcome.failure.code) + ")";
            break;
        case ActionFailure::Kind::databaseFailed:
            // A negative code is left out, so the log shows the words alone.
            if (outcome.failure.code >= 0) prefix += " (SQLite " + std::to_string(outcome.failure.code) + ")";
            break;
        case ActionFailure::Kind::launchJobStillLoaded:
        case ActionFailure::Kind::commandFailed:
            break;
        }
        prefix += ": ";
        break;
    }
    return prefix + text;
}

// Only takes the result away; the rescan that brought the lists up to date has already run.
void ProtectionModel::dismissResult() { write(result_, std::nullopt, Animation::easeOut(0.25)); }

// MARK: Browsers

void ProtectionModel::quit(Browser browser) {
    // A browser is asked once at a time, and not during a scan or a run.
    if (quitting_.count(browser) || isBusy()) return;
    std::set<Browser> quitting = quitting_;
    quitting.insert(browser);
    write(quitting_, std::move(quitting), Animation::spring(0.2, 0.85));
    logLine("protection", "asking " + std::string(rawValue(browser)) + " to quit");
    // The answer may arrive on another thread, so it is posted back before anything in the model
    // is touched.
    environment_.quitter->quit(bundleIdentifiersOf(browser), [post = tasks_.poster(), this, browser](bool closed) {
        post([this, browser, closed] {
            logLine("protection", std::string(rawValue(browser)) + (closed ? " closed" : " still open"));
            // closed goes only into the log. Whether the browser is open is left to this scan, and
            // the browser stays in quitting_ until it ends, so it cannot be asked again meanwhile.
            scan(false, [this, browser] {
                // Read anew and not kept from above, because other browsers may have joined or
                // left the set in the meantime.
                std::set<Browser> quitting = quitting_;
                quitting.erase(browser);
                write(quitting_, std::move(quitting), Animation::spring(0.2, 0.85));
            });
        });
    });
}

void ProtectionModel::refreshRunning(std::function<void()> done) {
    scheduler_.runDetached(
        [running = environment_.running, post = tasks_.poster(), this, done = std::move(done)]() mutable {
            // Asked in the background; the reports themselves are only changed in the posted part.
            std::set<std::string> identifiers = running->runningBundleIdentifiers();
            post([this, identifiers = std::move(identifiers), done = std::move(done)] {
                for (BrowserReport& report : browsers_) {
                    // Starts from false and is raised by any match, so a browser with several
                    // identifiers counts as open when one of them runs, and a closed one loses its
                    // old mark.
                    report.isRunning = false;
                    for (std::string_view identifier : daziru::privacy::bundleIdentifiers(report.browser)) {
                        report.isRunning |= identifiers.count(std::string(identifier)) > 0;
                    }
                }
                touch(); // every report is rewritten, changed or not
                if (done) done();
            });
        },
        TaskPriority::userInitiated);
}

// MARK: Trust

TrustList& ProtectionModel::trustList() {
    // Loaded on first use and kept, so later changes build on the same list that updateTrust()
    // saves.
    if (!trustList_) trustList_ = services_.trustStorage->load();
    return *trustList_;
}

void ProtectionModel::trust(const PersistenceFinding& finding) {
    if (isBusy()) return;
    // False means the list did not change, so there is nothing to save, log or redraw.
    if (!trustList().trust(finding.item)) return;
    logLine("protection", "trusted " + finding.item.identifier);
    updateTrust();
}

void ProtectionModel::revokeTrust(const PersistenceFinding& finding) {
    if (isBusy()) return;
    trustList().revoke(finding.item);
    logLine("protection", "trust revoked for " + finding.item.identifier);
    updateTrust();
}

void ProtectionModel::updateTrust() {
    // Saved before the report is looked at, so the choice is kept even when there is none.
    services_.trustStorage->save(trustList());
    if (!rawReport_) return;
    {
        Transaction change(changes_, Animation::spring(0.3, 0.85));
        // Applied to the raw report and not to report_, so that marks of an earlier trust
        // disappear after a revocation.
        write(report_, std::optional<ProtectionReport>(trustList().apply(*rawReport_)));
        ProtectionSelection next = selection_;
        for (const PersistenceFinding& finding : report_->findings) {
            // A trusted finding must not stay ticked, or it would remain selected for removal.
            // Revoking trust does not tick it again.
            if (finding.isTrusted) next.eraseFinding(finding.id());
        }
        write(selection_, std::move(next));
    }
    // Called after the block, once report and selection have changed together.
    alignment();
}

} // namespace vuzavo
