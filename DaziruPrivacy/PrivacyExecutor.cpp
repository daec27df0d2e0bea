/*
 * Works through a cleanup plan in order and turns each action into an outcome, then maps failure
 * codes to causes and words. execute decides whether an action may run at all and hands those that
 * may to perform, which makes the calls on the injected operations object. perform folds errno
 * values, SQLite codes and exceptions into an ActionFailure, so one failed action does not stop
 * the run. causeOf and failureWords later read that failure's kind and code together, since the
 * same number means different things for a move to the Trash and for a database.
 */
#include "DaziruPrivacy/PrivacyExecutor.h"

#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Volumes.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <sqlite3.h>

namespace daziru::privacy {

FailureCause causeOf(const ActionFailure& failure) {
    switch (failure.kind) {
    case ActionFailure::Kind::trashFailed:
        switch (failure.code) {
        case ESTALE:
            return FailureCause::changed;
        case EBUSY:
        case ETXTBSY:
            return FailureCause::inUse;
        case EROFS:
            return FailureCause::readOnly;
        default:
            return FailureCause::other;
        }
    case ActionFailure::Kind::databaseFailed:
        // A negative code is the mark perform sets when there is no SQLite code to tell more, so
        // it is sorted out before the masking.
        if (failure.code < 0) return FailureCause::other;
        // An extended code carries its primary code in the low byte.
        switch (failure.code & 0xFF) {
        // For example, SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF is 5, which is SQLITE_BUSY, so
        // it counts as in use.
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return FailureCause::inUse;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return FailureCause::damaged;
        case SQLITE_READONLY:
            return FailureCause::readOnly;
        case SQLITE_CANTOPEN: // what the cleaner reports for a file that is no longer the scanned one
            return FailureCause::changed;
        default:
            return FailureCause::other;
        }
    case ActionFailure::Kind::launchJobStillLoaded:
        return FailureCause::stillRunning;
    case ActionFailure::Kind::commandFailed:
        return FailureCause::commandFailed;
    }
    // Reached only by a kind outside the enumeration, as both inner switches return in every
    // branch.
    return FailureCause::other;
}

std::string failureWords(const ActionFailure& failure) {
    switch (causeOf(failure)) {
    case FailureCause::inUse:
        return "in use by another program";
    case FailureCause::damaged:
        return "damaged";
    case FailureCause::readOnly:
        return "read-only";
    case FailureCause::changed:
        return "changed since the scan";
    case FailureCause::stillRunning:
        return "still running";
    case FailureCause::commandFailed:
        return "the command failed";
    case FailureCause::other:
        break;
    }
    // Only causes without words of their own get here. A full disk during a clear, SQLITE_FULL,
    // takes SQLite's text, while a negative code has none to look up.
    if (failure.kind == ActionFailure::Kind::databaseFailed)
        return failure.code < 0 ? std::string("could not be read") : std::string(::sqlite3_errstr(failure.code));
    // What remains is a failed move to the Trash, whose code is an errno; the launch job and
    // command kinds have returned above.
    return platform::errnoText(failure.code);
}

std::int64_t PrivacyExecutionReport::freedBytes() const {
    std::int64_t total = 0;
    for (const ActionResult& result : results) {
        if (result.outcome.isSuccess()) total += result.action.estimatedBytes;
    }
    return total;
}

PrivacyExecutionReport PrivacyExecutor::execute(const PrivacyCleanupPlan& plan) const {
    // Read once before the loop, so all actions of a run are judged against the same set of
    // running applications.
    std::set<std::string> running = operations->runningBundleIdentifiers();
    std::vector<ActionOrigin> failedOrigins;
    const platform::HeldMountTable mounts; // one read of the mount table per run
    PrivacyExecutionReport report;
    for (const PrivacyAction& action : plan.actions) {
        ActionOutcome outcome;
        auto runningIdentifier =
            std::find_if(action.requiresQuitting.begin(), action.requiresQuitting.end(),
                         [&](const std::string& identifier) { return running.count(identifier) > 0; });
        // Tested before the running applications, so the later steps of a failed finding are
        // reported as skipped whatever else stands in their way.
        if (std::find(failedOrigins.begin(), failedOrigins.end(), action.origin) != failedOrigins.end()) {
            outcome = ActionOutcome::of(ActionOutcome::Kind::skippedAfterFailure);
        } else if (runningIdentifier != action.requiresQuitting.end()) {
            outcome = ActionOutcome::browserRunning(*runningIdentifier);
        } else {
            outcome = perform(action.operation);
        }
        // Anything short of success blocks the finding, a needed authorization included: if the
        // boot-out needs administrator rights, the steps after it are skipped. Actions of other
        // origins do not depend on each other and are never recorded here.
        if (action.origin.kind == ActionOrigin::Kind::persistence && !outcome.isSuccess()) {
            failedOrigins.push_back(action.origin);
        }
        report.results.push_back({action, std::move(outcome)});
    }
    return report;
}

ActionOutcome PrivacyExecutor::perform(const PrivacyOperation& operation) const {
    switch (operation.kind) {
    case PrivacyOperation::Kind::moveToTrash: {
        // Existence comes first, so an item that has gone counts as success and does not ask for
        // administrator rights.
        if (!operations->itemExists(operation.url)) return ActionOutcome::of(ActionOutcome::Kind::alreadyGone);
        if (operations->requiresAuthorization(operation.url))
            return ActionOutcome::of(ActionOutcome::Kind::needsAuthorization);
        auto moved = operations->moveToTrash(operation.url, operation.scanned);
        if (!moved) return ActionOutcome::failed({ActionFailure::Kind::trashFailed, moved.error().code});
        return ActionOutcome::movedToTrash(*moved);
    }
    case PrivacyOperation::Kind::clearDatabaseRows: {
        if (!operations->itemExists(operation.url)) return ActionOutcome::of(ActionOutcome::Kind::alreadyGone);
        try {
            // The operation must carry its recipe, which is dereferenced here without a test. The
            // scanned item goes along so that the clear can be tied to the file the scan saw.
            return ActionOutcome::rowsDeleted(
                operations->clearRows(operation.url, *operation.recipe, operation.scanned));
        } catch (const DatabaseError& error) {
            // A failed snapshot is given -1 whatever code it holds, which failureWords renders as
            // "could not be read".
            std::int32_t code = error.kind == DatabaseError::Kind::snapshotFailed ? -1 : error.code;
            return ActionOutcome::failed({ActionFailure::Kind::databaseFailed, code});
        } catch (const std::exception&) {
            // Turning other exceptions into an outcome too lets execute go on with the next
            // action.
            return ActionOutcome::failed({ActionFailure::Kind::databaseFailed, -1});
        }
    }
    case PrivacyOperation::Kind::bootOut:
        // Jobs in the system domain are not attempted, only reported.
        if (operation.domain.kind == LaunchDomain::Kind::system)
            return ActionOutcome::of(ActionOutcome::Kind::needsAuthorization);
        if (operations->bootOut(operation.label, operation.domain))
            return ActionOutcome::of(ActionOutcome::Kind::bootedOut);
        return ActionOutcome::failed({ActionFailure::Kind::launchJobStillLoaded, 0});
    case PrivacyOperation::Kind::resetQuickLookCache:
        if (operations->resetQuickLookCache()) return ActionOutcome::of(ActionOutcome::Kind::cacheReset);
        return ActionOutcome::failed({ActionFailure::Kind::commandFailed, 0});
    }
    return ActionOutcome::failed({ActionFailure::Kind::commandFailed, 0});
}

} // namespace daziru::privacy
