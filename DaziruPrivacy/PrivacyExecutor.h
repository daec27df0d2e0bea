#pragma once

#include "DaziruPrivacy/CleanupPlan.h"
#include "DaziruPrivacy/Operations.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace daziru::privacy {

struct ActionFailure {
    enum class Kind { trashFailed, databaseFailed, launchJobStillLoaded, commandFailed };
    Kind kind = Kind::commandFailed;
    std::int32_t code = 0; // errno of a failed move to the Trash, SQLite's code (or -1) of a failed clear
    bool operator==(const ActionFailure&) const = default;
};

// What stood in a failed action's way, as far as its code tells.
enum class FailureCause {
    inUse,         // a database held by another program (SQLite busy or locked), a busy file
    damaged,       // a database that is corrupt or no database at all
    readOnly,      // a database or file system that may not be written
    changed,       // the item is not the one the scan saw
    stillRunning,  // a launch job still loaded after the boot-out
    commandFailed, // the thumbnail cache reset did not succeed
    other,         // any other code
};
FailureCause causeOf(const ActionFailure& failure);
// The failure in words, for log lines and for what no other text names: the cause's words
// ("in use by another program", "damaged", "read-only", ...), else the system's or SQLite's
// own words for the code.
std::string failureWords(const ActionFailure& failure);

struct ActionOutcome {
    enum class Kind {
        movedToTrash,
        rowsDeleted,
        bootedOut,
        cacheReset,
        alreadyGone,
        browserRunning,
        needsAuthorization,
        skippedAfterFailure,
        failed,
    };
    Kind kind = Kind::alreadyGone;
    std::optional<std::string> location; // movedToTrash: where the item now lies
    std::int64_t rows = 0;               // rowsDeleted
    std::string bundleIdentifier;        // browserRunning
    ActionFailure failure;               // failed

    static ActionOutcome of(Kind kind) { return {kind, std::nullopt, 0, {}, {}}; }
    static ActionOutcome movedToTrash(std::optional<std::string> location) {
        return {Kind::movedToTrash, std::move(location), 0, {}, {}};
    }
    static ActionOutcome rowsDeleted(std::int64_t rows) { return {Kind::rowsDeleted, std::nullopt, rows, {}, {}}; }
    static ActionOutcome browserRunning(std::string identifier) {
        return {Kind::browserRunning, std::nullopt, 0, std::move(identifier), {}};
    }
    static ActionOutcome failed(ActionFailure failure) { return {Kind::failed, std::nullopt, 0, {}, failure}; }
    bool operator==(const ActionOutcome&) const = default;

    bool isSuccess() const {
        return kind == Kind::movedToTrash || kind == Kind::rowsDeleted || kind == Kind::bootedOut ||
               kind == Kind::cacheReset || kind == Kind::alreadyGone;
    }
};

struct ActionResult {
    PrivacyAction action;
    ActionOutcome outcome;
    bool operator==(const ActionResult&) const = default;
};

struct PrivacyExecutionReport {
    std::vector<ActionResult> results; // one per plan action, in plan order
    bool operator==(const PrivacyExecutionReport&) const = default;
    // The estimates of the actions that succeeded (an item already gone included).
    std::int64_t freedBytes() const;
};

// Carries out a plan action by action: data of a running application is left alone, an item
// already gone counts as done, one that needs administrator rights stays and is reported, and
// after a step of a finding's removal fails, the rest of that finding is skipped. Never throws.
class PrivacyExecutor {
public:
    explicit PrivacyExecutor(const PrivacyOperations& operations) : operations(&operations) {}
    PrivacyExecutionReport execute(const PrivacyCleanupPlan& plan) const;

    const PrivacyOperations* operations;

private:
    ActionOutcome perform(const PrivacyOperation& operation) const;
};

} // namespace daziru::privacy
