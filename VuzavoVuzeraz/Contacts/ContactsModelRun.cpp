// ContactsModel: the confirmed cleanup run. A backup of the whole address book comes first;
// then the chosen groups are merged, the chosen faulty cards deleted, and the cards read and
// analysed afresh. The engine's steps work on a worker thread; the merge drawing paces the
// screen on the main thread meanwhile.
#include "DaziruContacts/MergeExecutor.h"
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <algorithm>

namespace vuzavo {

using daziru::contacts::ContactBackup;
using daziru::contacts::ContactBackupWriter;
using daziru::contacts::ContactChangeBatch;
using daziru::contacts::ContactCleanupError;
using daziru::contacts::ContactSnapshot;
using daziru::contacts::MergeExecutor;
using daziru::contacts::MergeOutcome;
using daziru::contacts::MergeSuggestion;
using daziru::platform::logLine;

namespace {

constexpr Animation kSheetAnimation = Animation::easeOut(0.25);

// The engine's own errors by their case name, the others as the store describes them.
std::string describe(const std::exception& error) {
    // Only an engine error loses its type prefix, and only when the text starts with it:
    // "ContactCleanupError.x" becomes "x". Everything else passes through unchanged.
    std::string text = daziru::contacts::errorDescription(error);
    if (dynamic_cast<const ContactCleanupError*>(&error)) {
        std::string_view prefix = "ContactCleanupError.";
        if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
    }
    return text;
}

std::string joined(const std::vector<std::string>& identifiers) {
    std::string text;
    for (const std::string& id : identifiers) text += (text.empty() ? "" : ",") + id;
    return text;
}

} // namespace

// What one run works on, fixed when it is confirmed, and how far it got.
struct ContactsModel::Run {
    // Shortened by leaveOutUnread before the drawing and the merges start; both go by the same
    // list from then on, so what is drawn is what is attempted.
    std::vector<MergeSuggestion> suggestions;
    // Card identifiers, not issue ids: a card chosen for two issues appears once, so it is deleted
    // and counted once.
    std::set<std::string> issueCards;
    std::map<std::string, ContactSnapshot> analysed; // the cards as analysed, for the deletion check
    std::string folder;
    std::shared_ptr<daziru::contacts::ContactStore> store;
    // Written by the main thread up to runMerges, then by the worker alone until it posts its end.
    // The main thread must not touch it while working is true.
    ContactsResult result;
    // Empty until the backup is written. leaveOutUnread and runMerges dereference it unchecked, so
    // they may only be called after that.
    std::optional<ContactBackup> backup;
    bool drawing = false; // the drawing started and has not finished
    bool working = false; // the engine's merge and deletion step runs
};

// Opens the confirmation only when the model is ready, something is chosen and no confirmation is
// open yet; any other request is dropped silently.
void ContactsModel::requestCleanup() {
    if (phase_.kind != ContactsPhase::Kind::ready || !hasSelection() || isConfirming_) return;
    logLine("ui", "contacts confirm");
    Transaction change(changes_, Animation::spring(0.4, 0.85));
    write(isConfirming_, true);
}

void ContactsModel::cancelCleanup() {
    Transaction change(changes_, kSheetAnimation);
    write(isConfirming_, false);
}

void ContactsModel::dismissResult() {
    Transaction change(changes_, kSheetAnimation);
    changes_.clear(result_);
    changes_.clear(unshownBackup_);
}

// Takes the choices over into a Run, moves the phase to working and starts the backup. A second
// confirmation does nothing, since the first has already closed the sheet and left the ready
// phase.
void ContactsModel::confirmCleanup() {
    if (phase_.kind != ContactsPhase::Kind::ready || !isConfirming_ || !store_) return;
    // The run acts on what the sheet showed; an analysis still being handed over (a never-merge's)
    // is dropped, as a read that ends during the run is.
    dropHandover();
    // Shared, because the worker's steps and the drawing's timers each hold the run and either may
    // be the last to need it.
    auto run = std::make_shared<Run>();
    run->suggestions = selectedSuggestions();
    for (const auto& issue : issues_)
        if (selection_.issues().count(issue.id())) run->issueCards.insert(issue.contactIdentifier);
    // A chosen card that contacts_ lacks gets no entry here; runMerges then has nothing to compare
    // it with and skips it instead of deleting it.
    for (const std::string& id : run->issueCards)
        if (auto card = contacts_.find(id); card != contacts_.end()) run->analysed.emplace(id, card->second);
    run->folder = backupFolder();
    run->store = store_;
    {
        Transaction change(changes_, kSheetAnimation);
        write(isConfirming_, false);
        write(phase_, ContactsPhase{ContactsPhase::Kind::working});
        auto shown = groups(tab_);
        // When no group on the current tab is chosen, the duplicates tab is opened for the
        // drawing. On the issues tab the group list is empty, so any chosen merge leads to the
        // switch; a run with deletions alone stays on its tab.
        bool shownSelected = std::any_of(shown.begin(), shown.end(),
                                         [&](const auto& group) { return selection_.groups().count(group.id) > 0; });
        if (!run->suggestions.empty() && !shownSelected) write(tab_, ContactsTab::duplicates);
    }
    logLine("phase", "contacts working");
    services_.whoosh();
    runBackup(run);
}

// Writes the backup on a worker and goes on in the posted callback: either straight to finish,
// with nothing changed, or to the drawing and the merges. The time is read here, before the worker
// starts, so the backup bears the moment of confirmation.
void ContactsModel::runBackup(std::shared_ptr<Run> run) {
    Sandbox::guardCreate(run->folder);
    scheduler_.runDetached(
        [post = tasks_.poster(), run, now = services_.now(), this] {
            std::optional<ContactBackup> backup;
            std::string error;
            std::vector<daziru::contacts::UnreadableCardFile> unreadable;
            try {
                backup = ContactBackupWriter().writeBackup(*run->store, run->folder, now);
            } catch (const daziru::contacts::UnreadableCardsError& failure) {
                // This handler has to stand before the one for std::exception, which would also
                // catch the error and lose the list of files.
                error = describe(failure);
                unreadable = failure.files();
            } catch (const std::exception& failure) {
                error = describe(failure);
            }
            post([this, run, backup, error, unreadable] {
                if (!backup) {
                    // Nothing is merged or deleted without a backup of this run.
                    logLine("contacts", "cleanup stopped: " + error);
                    for (const auto& file : unreadable) run->result.unreadableFiles.push_back(file.identifier);
                    // The result reports one cause or the other: with two unreadable files named,
                    // backupFailed stays false; with none named, it is true.
                    run->result.backupFailed = unreadable.empty();
                    finish(run->result);
                    return;
                }
                run->backup = backup;
                run->result.backup = backup->url;
                logLine("contacts",
                        "backup " + backup->url + " (" + std::to_string(backup->contactCount) + " contacts)");
                // Has to come before the next two calls: the drawing takes its count and ids from
                // the suggestions, and the worker reads them without a lock.
                leaveOutUnread(*run);
                services_.speak("contacts_backup", "contacts: backup written", true, std::nullopt);
                // Both parts raise their flag within this one callback, so neither can end and
                // find the other not yet started, which would finish the run too early.
                startDrawing(run);
                runMerges(run);
            });
        },
        TaskPriority::userInitiated);
}

// A file the backup could not read is named and never changed: the merges and deletions that
// touch one of its cards are left out of the run.
void ContactsModel::leaveOutUnread(Run& run) {
    // With nothing left out, the run keeps all its merges and deletions. Otherwise each one
    // dropped counts as skipped in the result.
    if (run.backup->leftOut.empty()) return;
    std::set<std::string> files;
    for (const auto& file : run.backup->leftOut) {
        files.insert(file.identifier);
        run.result.unreadableFiles.push_back(file.identifier);
        logLine("contacts",
                "could not read " + file.path + " (" + file.reason + "): left out of the backup and unchanged");
    }
    auto inUnread = [&](const std::string& identifier) {
        // Reduces a card's identifier to that of its file, since one file can hold several cards:
        // in "a.vcf#2" the match is at 1, and the first 1 + 4 characters give "a.vcf". An
        // identifier without ".vcf#" is compared whole.
        std::size_t key = identifier.find(".vcf#");
        return files.count(key == std::string::npos ? identifier : identifier.substr(0, key + 4)) > 0;
    };
    // One unread card is enough to drop the whole group, be it the survivor or a source, because
    // the merge would change a card that the backup does not hold.
    std::erase_if(run.suggestions, [&](const MergeSuggestion& suggestion) {
        bool touches = inUnread(suggestion.survivorIdentifier) ||
                       std::any_of(suggestion.sourceContacts.begin(), suggestion.sourceContacts.end(),
                                   [&](const ContactSnapshot& card) { return inUnread(card.identifier); });
        if (touches) {
            ++run.result.skippedGroups;
            logLine("contacts", "skipped group (a card file could not be read)");
        }
        return touches;
    });
    std::erase_if(run.issueCards, [&](const std::string& identifier) {
        if (!inUnread(identifier)) return false;
        ++run.result.skippedGroups;
        logLine("contacts", "skipped deletion " + identifier + " (its file could not be read)");
        return true;
    });
}

// Draws every chosen group as merged in turn, whatever its merge's outcome: the plan, paced.
void ContactsModel::startDrawing(std::shared_ptr<Run> run) {
    run->drawing = true;
    const std::size_t count = run->suggestions.size();
    // Long runs are drawn faster. Twelve groups start 0.22 apart and end at 12 * 0.22 + 0.9 =
    // 3.54; thirteen start 0.09 apart and end at 13 * 0.09 + 0.9 = 2.07.
    const double pause = count < 13 ? 0.22 : 0.09;
    for (std::size_t index = 0; index < count; ++index) {
        // The id is copied when the step is planned, so a step needs nothing from the run later.
        // The delays grow with the index, which keeps the groups in the order of the list.
        tasks_.after(pause * double(index), [this, id = run->suggestions[index].groupID] {
            // Asked anew at each step, so a change of the setting during the run applies from the
            // next group on.
            bool reduced = services_.reducedMotion();
            {
                Transaction change(changes_, reduced ? Animation::easeInOut(0.2) : Animation::spring(0.6, 0.72));
                auto fused = fused_;
                fused.insert(id);
                write(fused_, std::move(fused));
            }
            services_.tick();
        });
    }
    // Planned even when there is no group to draw: a run with deletions alone still lasts at least
    // 0.9 before its result can appear.
    tasks_.after(pause * double(count) + 0.9, [this, run] {
        run->drawing = false;
        partDone(run);
    });
}

// Merges first, then deletes from a fresh read of the store, so the deletions are checked against
// the cards as the merges left them.
void ContactsModel::runMerges(std::shared_ptr<Run> run) {
    run->working = true;
    scheduler_.runDetached(
        [post = tasks_.poster(), run, this] {
            ContactsResult& result = run->result;
            try {
                auto report = MergeExecutor(*run->store).execute(run->suggestions, *run->backup);
                std::set<std::string> survivors;
                for (const auto& entry : report.entries) {
                    const MergeOutcome& outcome = entry.outcome;
                    if (outcome.which == MergeOutcome::Case::merged) {
                        ++result.mergedGroups;
                        result.removedContacts += int(outcome.removed.size());
                        survivors.insert(outcome.survivor);
                        std::string name;
                        // The report's entries carry only the group's id, so the merged name is
                        // looked up in the plan; it serves the log alone.
                        for (const auto& suggestion : run->suggestions)
                            if (suggestion.groupID == entry.groupID) name = suggestion.merged.displayName();
                        logLine("contacts", "merged " + joined(outcome.removed) + " into " + outcome.survivor +
                                                " as \"" + name + "\"");
                    } else if (outcome.which == MergeOutcome::Case::skipped) {
                        ++result.skippedGroups;
                        logLine("contacts",
                                "skipped group (" + std::string(daziru::contacts::rawValue(outcome.reason)) + ")");
                    } else {
                        // Failed groups share the counter with skipped ones; only the log tells
                        // them apart.
                        ++result.skippedGroups;
                        logLine("contacts", "FAILED group: " + outcome.diagnostic);
                    }
                }
                // The faulty cards still there; a card that now holds a merged person, or that
                // was edited since the analysis, is kept.
                std::map<std::string, ContactSnapshot> current;
                // Should an identifier come twice, the first card is kept: try_emplace leaves the
                // later one alone.
                for (ContactSnapshot& card : run->store->fetchAllContacts())
                    current.try_emplace(card.identifier, std::move(card));
                std::vector<std::string> deletions;
                for (const std::string& id : run->issueCards) {
                    auto now = current.find(id);
                    // A card that is already gone, for example merged into another, needs no
                    // deletion and does not count as skipped.
                    if (now == current.end()) continue;
                    // Tested before the comparison, so a survivor is kept even when the merge left
                    // its content as it was analysed.
                    if (survivors.count(id)) {
                        ++result.skippedGroups;
                        logLine("contacts", "skipped deletion " + id + " (merged into it)");
                    } else if (auto analysed = run->analysed.find(id);
                               analysed == run->analysed.end() || !(analysed->second == now->second)) {
                        ++result.skippedGroups;
                        logLine("contacts", "skipped deletion " + id + " (contactChanged)");
                    } else {
                        deletions.push_back(id);
                    }
                }
                if (!deletions.empty()) {
                    // All deletions go to the store as one batch, and they are counted only after
                    // it returns: if it throws, none of them appears in the result.
                    run->store->apply(ContactChangeBatch{{}, deletions});
                    result.removedContacts += int(deletions.size());
                    logLine("contacts", "deleted " + joined(deletions));
                }
            } catch (const std::exception& failure) {
                // What was merged and deleted before stays counted; the result says it stopped.
                result.stopReason = describe(failure);
                logLine("contacts", "cleanup stopped: " + result.stopReason);
            }
            // Posted after a failure too; without it working would stay true and the run would
            // never finish.
            post([this, run] {
                run->working = false;
                partDone(run);
            });
        },
        TaskPriority::userInitiated);
}

// Called at the end of the drawing and at the end of the engine's work, in either order; the first
// call returns here and the second one finishes the run.
void ContactsModel::partDone(std::shared_ptr<Run> run) {
    if (run->drawing || run->working) return;
    finish(run->result);
}

// Also reached when the backup failed. The result then holds no backup, and the last one
// remembered stays as it is.
void ContactsModel::finish(ContactsResult result) {
    if (result.backup) {
        lastBackup_ = result.backup;
        environment_.storeLastBackup(*result.backup);
    }
    // The worker gets copies of what it needs from the model, among them ordered_, which stands in
    // for the cards if the store cannot be read again.
    scheduler_.runDetached(
        [post = tasks_.poster(), store = store_, fallback = ordered_, normalizer = environment_.normalizer,
         ignoring = ignoreList_, result, this]() mutable {
            std::vector<ContactSnapshot> cards;
            try {
                cards = store->fetchAllContacts();
            } catch (const std::exception&) {
                cards = std::move(fallback);
            }
            // The analysis runs while this capture is built, so still on the worker; only its
            // finished value travels to the main thread.
            post([this, result, analysis = analyse(std::move(cards), normalizer, ignoring)]() mutable {
                // Counted before the analysis is moved into publish, for the log line written at
                // the end.
                const std::size_t count = analysis.cards.size();
                publish(
                    std::move(analysis), false, Animation::spring(0.6, 0.85),
                    [this, result] {
                        services_.impact();
                        services_.finishFeedback();
                        // The next drawing adds to this set, so ids left in it would show groups
                        // as merged from the start.
                        write(fused_, {});
                        write(result_, result);
                        changes_.clear(unshownBackup_);
                        write(phase_, ContactsPhase{ContactsPhase::Kind::ready});
                    },
                    [this, result, count](bool) {
                        logLine("contacts", std::to_string(result.mergedGroups) + " groups merged, " +
                                                std::to_string(result.removedContacts) + " contacts removed, " +
                                                std::to_string(result.skippedGroups) + " skipped, now " +
                                                std::to_string(count) + " contacts");
                        logLine("phase", "contacts result");
                        services_.speak("contacts_done", "contacts: merged", true, std::nullopt);
                    });
            });
        },
        TaskPriority::userInitiated);
}

} // namespace vuzavo
