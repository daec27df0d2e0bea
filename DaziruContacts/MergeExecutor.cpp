/*
 * Writes a backup of the address book, carries out planned merges against it and prepares the
 * deletion of faulty cards. The backup comes first: execute takes the ContactBackup and refuses to
 * start unless its file exists and is not empty. execute then fetches the cards once into a map,
 * checks suggestions against that map and updates it after saves, so that later suggestions are
 * judged by the effects of earlier ones. Its report in turn tells checkedDeletion which cards
 * survived a merge. Maps are keyed by the composed form of an identifier, so lookups must compose
 * theirs too.
 */
#include "DaziruContacts/MergeExecutor.h"

#include "DaziruContacts/CanonicalText.h"
#include "DaziruContacts/ReportText.h"
#include "DaziruPlatform/EnumNames.h"
#include "DaziruPlatform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <set>
#include <unordered_map>
#include <variant>

namespace daziru::contacts {

namespace {

// These stand in the order of the MergeSkipReason enumerators; both conversions below share the
// table, so a new reason needs its name at the same position.
constexpr std::array<std::string_view, 3> kSkipNames = {"contactMissing", "contactChanged", "nothingToMerge"};

// Local time to the second, such as "2024-03-05_14-07-09". Two backups within one second get the
// same stamp, and writeNewFile tells them apart by its counter.
std::string stamp(std::chrono::system_clock::time_point now) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm parts{};
    ::localtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &parts);
    return text;
}

// write may take only part of the data, so the loop goes on from what is done. An interrupted call
// is repeated; a result of zero counts as failure, since repeating it might never end.
bool writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t wrote = ::write(fd, data.data() + done, data.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += std::size_t(wrote);
    }
    return true;
}

// Writes a synced temporary file and links it to the first free name, so that no existing file
// is ever replaced.
std::string writeNewFile(const std::string& folder, const std::string& base, const std::string& data) {
    // The temporary file lies in the target folder because a hard link cannot cross file systems.
    // O_EXCL refuses a leftover of the same name, and mode 0600 keeps the contacts readable by
    // their owner only.
    std::string temporary = folder + "/." + base + ".tmp-" + std::to_string(::getpid());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw ContactCleanupError(ContactCleanupError::Code::backupNotWritable);
    // The data is synced before the file gets its final name, so a backup name does not appear for
    // content that is only half written.
    bool written = writeAll(fd, data) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        ::unlink(temporary.c_str());
        throw ContactCleanupError(ContactCleanupError::Code::backupNotWritable);
    }
    // link fails with EEXIST on a taken name, where rename would replace the file. With base "X"
    // the names tried are "X.vcf", "X-2.vcf", "X-3.vcf" and so on.
    for (int counter = 1; counter < 100000; ++counter) {
        std::string name = folder + "/" + base + (counter == 1 ? "" : "-" + std::to_string(counter)) + ".vcf";
        if (::link(temporary.c_str(), name.c_str()) == 0) {
            ::unlink(temporary.c_str());
            // The new name is an entry of the folder, so the folder is synced as well. This is
            // best effort: the backup counts as written whatever comes of it.
            int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folderFd >= 0) {
                ::fsync(folderFd);
                ::close(folderFd);
            }
            return name;
        }
        // Only a taken name is worth another try; a different error would most likely meet the
        // next name too.
        if (errno != EEXIST) break;
    }
    ::unlink(temporary.c_str());
    throw ContactCleanupError(ContactCleanupError::Code::backupNotWritable);
}

const char* cleanupErrorText(ContactCleanupError::Code code) {
    switch (code) {
    case ContactCleanupError::Code::backupEmpty:
        return "backupEmpty";
    case ContactCleanupError::Code::backupMissing:
        return "backupMissing";
    default:
        return "backupNotWritable";
    }
}

} // namespace

// Zero stands for an error that did not come from a contact store and so carries no code.
int errorCode(const std::exception& error) {
    if (auto* store = dynamic_cast<const ContactStoreError*>(&error)) return store->code();
    return 0;
}

std::string errorDescription(const std::exception& error) {
    // Our own errors say in words what happened; a library's text is not shown as it stands.
    if (dynamic_cast<const ContactStoreError*>(&error) || dynamic_cast<const ContactCleanupError*>(&error))
        return error.what();
    return "an unexpected error in the program";
}

ContactCleanupError::ContactCleanupError(Code code)
    : std::runtime_error(std::string("ContactCleanupError.") + cleanupErrorText(code)), code_(code) {}

// The base class is built before files_, so the list is still whole when its first entry goes into
// the text; only then is it moved.
UnreadableCardsError::UnreadableCardsError(std::vector<UnreadableCardFile> files)
    : ContactStoreError(EIO, files.empty()
                                 ? std::string("no card could be read")
                                 : "no card could be read: " + files.front().path + ": " + files.front().reason),
      files_(std::move(files)) {}

ContactBackup ContactBackupWriter::writeBackup(ContactStore& store, const std::string& folder,
                                               std::chrono::system_clock::time_point now) const {
    ContactVCardExport exported = store.exportAllContactsAsVCard();
    // Empty data has two causes. Unreadable files are tested first, since otherwise they would be
    // reported as an empty book. When some cards could be read, the backup goes ahead and the
    // unreadable files end up in leftOut. Both tests come before the folder is made, so a failed
    // export leaves no folder behind.
    if (exported.data.empty() && !exported.unreadable.empty()) throw UnreadableCardsError(exported.unreadable);
    if (exported.data.empty()) throw ContactCleanupError(ContactCleanupError::Code::backupEmpty);
    if (platform::makeFolders(folder, 0700)) throw ContactCleanupError(ContactCleanupError::Code::backupNotWritable);
    std::string url = writeNewFile(folder, "Contacts-Backup-" + stamp(now), exported.data);
    return ContactBackup{url, exported.contactCount, now, std::move(exported.unreadable)};
}

std::string_view rawValue(MergeSkipReason reason) { return platform::enumName(kSkipNames, reason); }
std::optional<MergeSkipReason> mergeSkipReasonFromRawValue(std::string_view name) {
    return platform::enumFromName<MergeSkipReason>(kSkipNames, name);
}

// The three makers fill only the fields of their own case and leave the others at their defaults,
// so that the defaulted comparison finds two equal outcomes equal.
MergeOutcome MergeOutcome::mergedInto(std::string survivor, std::vector<std::string> removed) {
    MergeOutcome outcome;
    outcome.which = Case::merged;
    outcome.survivor = std::move(survivor);
    outcome.removed = std::move(removed);
    return outcome;
}

MergeOutcome MergeOutcome::skippedFor(MergeSkipReason reason) {
    MergeOutcome outcome;
    outcome.which = Case::skipped;
    outcome.reason = reason;
    return outcome;
}

MergeOutcome MergeOutcome::failedWith(std::string diagnostic) {
    MergeOutcome outcome;
    outcome.which = Case::failed;
    outcome.diagnostic = std::move(diagnostic);
    return outcome;
}

std::string MergeOutcome::description() const {
    switch (which) {
    case Case::merged:
        return "merged(survivor: " + report::quoted(survivor) + ", removed: " + report::quotedList(removed) + ")";
    case Case::skipped:
        return "skipped(MergeSkipReason." + std::string(rawValue(reason)) + ")";
    default:
        return "failed(diagnostic: " + report::quoted(diagnostic) + ")";
    }
}

std::int64_t MergeExecutionReport::mergedCount() const {
    std::int64_t count = 0;
    for (const auto& entry : entries)
        if (entry.outcome.which == MergeOutcome::Case::merged) ++count;
    return count;
}

MergeExecutionReport MergeExecutor::execute(const std::vector<MergeSuggestion>& suggestions,
                                            const ContactBackup& backup) const {
    struct stat info {};
    // Nothing is fetched or saved until the backup file is found with at least one byte and a
    // count of at least one card. The content of the file is not read.
    if (::stat(backup.url.c_str(), &info) != 0 || info.st_size < 1 || backup.contactCount < 1)
        throw ContactCleanupError(ContactCleanupError::Code::backupMissing);

    using Cards = std::unordered_map<std::string, ContactSnapshot>;
    // The executor's picture of the address book. It has to follow each save and each failure
    // below, because check relies on it and the cards are not fetched again after a successful
    // merge. Of two cards with the same composed identifier the first is kept.
    Cards current;
    for (ContactSnapshot& card : store_.fetchAllContacts())
        current.try_emplace(text::composed(card.identifier), std::move(card));
    auto lookupIn = [](const Cards& cards, const std::string& identifier) -> const ContactSnapshot* {
        auto it = cards.find(text::composed(identifier));
        return it == cards.end() ? nullptr : &it->second;
    };
    auto lookup = [&](const std::string& identifier) { return lookupIn(current, identifier); };

    // A suggestion checked against the cards as they are: the reason to skip it, or its save.
    struct Merge {
        ContactUpdate update;
        std::vector<std::string> removed;
    };
    // The survivor may be listed among the removed cards and is dropped there, or the merge would
    // delete its own result: survivor "a" with removed "a", "b" leaves "b", and with "a" alone
    // there is nothing to merge. Each source card must then equal its analysed snapshot, since the
    // merged card was built from those values and would overwrite a later edit.
    auto check = [&](const MergeSuggestion& suggestion, const Cards& cards) -> std::variant<MergeOutcome, Merge> {
        std::vector<std::string> removed;
        for (const std::string& identifier : suggestion.removedIdentifiers)
            if (!text::same(identifier, suggestion.survivorIdentifier)) removed.push_back(identifier);
        if (removed.empty()) return MergeOutcome::skippedFor(MergeSkipReason::nothingToMerge);
        for (const ContactSnapshot& source : suggestion.sourceContacts) {
            const ContactSnapshot* now = lookupIn(cards, source.identifier);
            if (!now) return MergeOutcome::skippedFor(MergeSkipReason::contactMissing);
            if (!(*now == source)) return MergeOutcome::skippedFor(MergeSkipReason::contactChanged);
        }
        // The survivor and the removed cards are looked up on their own because sourceContacts
        // need not contain them.
        if (!lookupIn(cards, suggestion.survivorIdentifier))
            return MergeOutcome::skippedFor(MergeSkipReason::contactMissing);
        for (const std::string& identifier : removed)
            if (!lookupIn(cards, identifier)) return MergeOutcome::skippedFor(MergeSkipReason::contactMissing);
        ContactUpdate update{suggestion.merged, suggestion.imageSourceIdentifier, removed};
        update.contact.identifier = suggestion.survivorIdentifier;
        return Merge{std::move(update), std::move(removed)};
    };
    // The cards after a saved merge: the survivor as saved, the removed cards gone.
    auto record = [&](Cards& cards, const Merge& merge, const std::map<std::string, std::string>& renamed) {
        // The order matters: the picture is read first, as its source may be one of the cards
        // erased next. The survivor is erased under its old identifier and inserted under the one
        // the store gave it. With survivor "a", removed "b" and a renaming of "a" to "c", the map
        // loses "a" and "b" and gains "c", and the outcome names "c".
        ContactSnapshot saved = merge.update.contact;
        if (auto it = renamed.find(saved.identifier); it != renamed.end()) saved.identifier = it->second;
        if (merge.update.imageSourceIdentifier) {
            if (const ContactSnapshot* source = lookupIn(cards, *merge.update.imageSourceIdentifier);
                source && source->image)
                saved.image = source->image;
        }
        cards.erase(text::composed(merge.update.contact.identifier));
        for (const std::string& identifier : merge.removed) cards.erase(text::composed(identifier));
        std::string survivor = saved.identifier;
        cards.insert_or_assign(text::composed(survivor), std::move(saved));
        return MergeOutcome::mergedInto(survivor, merge.removed);
    };

    MergeExecutionReport report;
    report.backup = backup;

    // First every merge that is still valid in one save, all or nothing, so that a file holding
    // many cards is written once per run and not once per merge. When that save is refused,
    // nothing changed, and the merges are saved one by one below.
    {
        // Suggestions are checked against a copy that already includes the earlier planned merges.
        // If the first removes "b" and the second has "b" as a source, the second is skipped as
        // contactMissing, just as when saving one by one. current stays untouched, so a refused
        // save needs no undoing.
        Cards planned = current;
        std::vector<std::variant<MergeOutcome, Merge>> checked;
        ContactChangeBatch together;
        together.allOrNothing = true;
        for (const MergeSuggestion& suggestion : suggestions) {
            checked.push_back(check(suggestion, planned));
            if (auto* merge = std::get_if<Merge>(&checked.back())) {
                record(planned, *merge, {});
                together.updates.push_back(merge->update);
                together.deletions.insert(together.deletions.end(), merge->removed.begin(), merge->removed.end());
            }
        }
        // A single merge gains nothing from a joint save and goes straight to the loop below.
        if (together.updates.size() >= 2) {
            // The optional tells a refused save, which leaves it empty, from a successful one that
            // renamed nothing and returned an empty map.
            std::optional<std::map<std::string, std::string>> renamed;
            try {
                renamed = store_.apply(together);
            } catch (const std::exception&) {}
            if (renamed) {
                // checked has one entry per suggestion, so the indexes match. The merges are
                // replayed on current in the planned order, this time with the identifiers the
                // store returned.
                for (std::size_t i = 0; i < suggestions.size(); ++i) {
                    MergeOutcome outcome = std::holds_alternative<Merge>(checked[i])
                                               ? record(current, std::get<Merge>(checked[i]), *renamed)
                                               : std::get<MergeOutcome>(checked[i]);
                    report.entries.push_back(MergeExecutionEntry{suggestions[i].groupID, std::move(outcome)});
                }
                return report;
            }
        }
    }

    // Each suggestion is checked afresh against current, and the planned results are not used:
    // when an earlier merge fails here, the later ones must be judged by the cards that are really
    // there. A failure becomes an entry in the report and does not end the run.
    for (const MergeSuggestion& suggestion : suggestions) {
        auto outcome = [&]() -> MergeOutcome {
            auto checked = check(suggestion, current);
            if (auto* skipped = std::get_if<MergeOutcome>(&checked)) return *skipped;
            const Merge& merge = std::get<Merge>(checked);
            try {
                auto renamed = store_.apply(ContactChangeBatch{{merge.update}, merge.removed});
                return record(current, merge, renamed);
            } catch (const std::exception& error) {
                // A failed save may still have changed cards (a fallback that got half way):
                // read the suggestion's cards again so that later suggestions see them as they are.
                std::string diagnostic = errorDescription(error);
                std::string now;
                try {
                    // The pointers refer to elements of cards, so that vector must stay alive and
                    // unchanged while fresh is in use.
                    std::unordered_map<std::string, const ContactSnapshot*> fresh;
                    auto cards = store_.fetchAllContacts();
                    for (const ContactSnapshot& card : cards) fresh.try_emplace(text::composed(card.identifier), &card);
                    for (const ContactSnapshot& source : suggestion.sourceContacts) {
                        std::string key = text::composed(source.identifier);
                        auto found = fresh.find(key);
                        const ContactSnapshot* before = lookup(source.identifier);
                        std::string state;
                        if (found == fresh.end()) {
                            current.erase(key);
                            state = "missing";
                        } else {
                            // before points into current, so the comparison has to come before
                            // insert_or_assign overwrites that card. The collected text reads like
                            // "a unchanged, b missing".
                            state = before && *before == *found->second ? "unchanged" : "changed";
                            current.insert_or_assign(key, *found->second);
                        }
                        now += (now.empty() ? "" : ", ") + source.identifier + " " + state;
                    }
                } catch (const std::exception& reread) {
                    // The state of these cards is now unknown, so they are forgotten. Later
                    // suggestions that need one of them are skipped as contactMissing instead of
                    // being saved on a guess.
                    for (const ContactSnapshot& source : suggestion.sourceContacts)
                        current.erase(text::composed(source.identifier));
                    now = "cards could not be read again: " + errorDescription(reread);
                }
                return MergeOutcome::failedWith(diagnostic + " [after the failure: " + now + "]");
            }
        }();
        report.entries.push_back(MergeExecutionEntry{suggestion.groupID, std::move(outcome)});
    }
    return report;
}

// Only builds the batch; applying it is left to the caller. The cards are fetched anew, so edits
// made since the analysis count.
MergeExecutor::CheckedDeletion MergeExecutor::checkedDeletion(const std::vector<ContactSnapshot>& analysedCards,
                                                              const MergeExecutionReport* run) const {
    // Survivors are kept out by identifier even if they still equal the analysed card, because
    // they now stand for the cards merged into them. Without a run the set stays empty.
    std::set<std::string> survivors;
    if (run)
        for (const auto& entry : run->entries)
            if (entry.outcome.which == MergeOutcome::Case::merged)
                survivors.insert(text::composed(entry.outcome.survivor));
    std::unordered_map<std::string, ContactSnapshot> current;
    for (ContactSnapshot& card : store_.fetchAllContacts())
        current.try_emplace(text::composed(card.identifier), std::move(card));
    CheckedDeletion result;
    for (const ContactSnapshot& card : analysedCards) {
        std::string key = text::composed(card.identifier);
        auto found = current.find(key);
        // A card that is gone or differs in any compared field is not deleted but listed in
        // keptIdentifiers, so each analysed card ends up in exactly one of the two lists.
        bool unchanged = found != current.end() && found->second == card;
        if (unchanged && !survivors.count(key))
            result.batch.deletions.push_back(card.identifier);
        else
            result.keptIdentifiers.push_back(card.identifier);
    }
    return result;
}

} // namespace daziru::contacts
