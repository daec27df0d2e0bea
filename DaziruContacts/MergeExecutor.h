#pragma once

#include "DaziruContacts/ContactStore.h"
#include "DaziruContacts/MergePlanner.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::contacts {

struct ContactBackup {
    std::string url; // the backup file
    std::int64_t contactCount = 0;
    std::chrono::system_clock::time_point createdAt;
    // Files that could not be read and so are not in the backup; nothing may change them.
    std::vector<UnreadableCardFile> leftOut;

    bool operator==(const ContactBackup&) const = default;
};

class ContactCleanupError : public std::runtime_error {
public:
    enum class Code { backupEmpty, backupMissing, backupNotWritable };
    explicit ContactCleanupError(Code code);
    Code code() const { return code_; }

private:
    Code code_;
};

// No card could be read at all: the backup would be empty because of these files, not because
// the book is.
class UnreadableCardsError : public ContactStoreError {
public:
    explicit UnreadableCardsError(std::vector<UnreadableCardFile> files);
    const std::vector<UnreadableCardFile>& files() const { return files_; }

private:
    std::vector<UnreadableCardFile> files_;
};

// Saves every card of the address book into one new ".vcf" file before anything is changed.
// Files that cannot be read are left out and listed (the store never changes them).
class ContactBackupWriter {
public:
    // "Contacts-Backup-<yyyy-MM-dd_HH-mm-ss>.vcf" in the folder (made when missing), "-2", "-3"
    // and so on before ".vcf" when taken; an existing file is never overwritten.
    ContactBackup writeBackup(ContactStore& store, const std::string& folder,
                              std::chrono::system_clock::time_point now) const;
};

enum class MergeSkipReason { contactMissing, contactChanged, nothingToMerge };
std::string_view rawValue(MergeSkipReason reason);
std::optional<MergeSkipReason> mergeSkipReasonFromRawValue(std::string_view name);

struct MergeOutcome {
    enum class Case { merged, skipped, failed };
    Case which = Case::merged;
    std::string survivor;                                     // merged
    std::vector<std::string> removed;                         // merged
    MergeSkipReason reason = MergeSkipReason::contactMissing; // skipped
    std::string diagnostic;                                   // failed

    static MergeOutcome mergedInto(std::string survivor, std::vector<std::string> removed);
    static MergeOutcome skippedFor(MergeSkipReason reason);
    static MergeOutcome failedWith(std::string diagnostic);
    // merged(survivor: "a", removed: ["b"]), skipped(MergeSkipReason.contactMissing),
    // failed(diagnostic: "...")
    std::string description() const;
    bool operator==(const MergeOutcome&) const = default;
};

struct MergeExecutionEntry {
    std::string groupID;
    MergeOutcome outcome;
    bool operator==(const MergeExecutionEntry&) const = default;
};

struct MergeExecutionReport {
    ContactBackup backup;
    std::vector<MergeExecutionEntry> entries; // one per suggestion, in order

    std::int64_t mergedCount() const;
    bool operator==(const MergeExecutionReport&) const = default;
};

// Carries out planned merges one after another against the address book as it is now.
class MergeExecutor {
public:
    explicit MergeExecutor(ContactStore& store) : store_(store) {}

    MergeExecutionReport execute(const std::vector<MergeSuggestion>& suggestions, const ContactBackup& backup) const;

    // The deletion of faulty cards after a cleanup run: only cards still exactly as they were
    // analysed, and no card that survived a merge of the run. The cards left out are listed.
    struct CheckedDeletion {
        ContactChangeBatch batch;
        std::vector<std::string> keptIdentifiers;
    };
    CheckedDeletion checkedDeletion(const std::vector<ContactSnapshot>& analysedCards,
                                    const MergeExecutionReport* run) const;

private:
    ContactStore& store_;
};

} // namespace daziru::contacts
