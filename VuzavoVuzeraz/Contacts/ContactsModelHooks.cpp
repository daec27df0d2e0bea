// ContactsModel: the DAZIRU_CONTACTS_ hooks that script the screen after every successful read.
// The choosing hooks pick and run a cleanup, on the fixture address book or on the vCard folder of
// a fixture home; the diagnostic hooks report on the merge machinery against a vCard folder. Both
// change cards, so on a vCard folder they only act under a fixture home.
#include "DaziruContacts/SystemContactStore.h"
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/Contacts/FolderContactStore.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <cstdio>
#include <unistd.h>

namespace vuzavo {

using daziru::contacts::DuplicateGroupKind;
using daziru::contacts::MergeChoice;
using daziru::contacts::MergeSuggestion;
using daziru::contacts::SystemContactStore;

namespace {

// A report as the store wrote it, without a line break added.
void writeReport(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (wrote <= 0) break;
        done += std::size_t(wrote);
    }
}

} // namespace

void ContactsModel::applyTestHooks() {
    if (!environment_.fixture) applyLiveHooks();
    // The choosing hooks script the fixture address book, or a vCard folder in a fixture home.
    if (!environment_.fixture && !Sandbox::isFixture()) return;
    if (auto name = hooks_.value("DAZIRU_CONTACTS_TAB"))
        if (auto tab = contactsTabFromName(*name)) write(tab_, *tab);
    if (auto card = hooks_.value("DAZIRU_CONTACTS_NAME")) {
        for (const auto& [id, suggestion] : suggestions_) {
            auto candidate = std::find_if(suggestion.nameCandidates.begin(), suggestion.nameCandidates.end(),
                                          [&](const auto& name) { return name.sourceIdentifier == *card; });
            if (candidate == suggestion.nameCandidates.end()) continue;
            resolve(MergeChoice::ofName(*candidate), std::string(id));
            break;
        }
    }
    if (hooks_.value("DAZIRU_CONTACTS_ISSUES") == "all") {
        ContactsSelection selection = selection_;
        selection.setIssues(issues_, true);
        write(selection_, std::move(selection));
    }
    if (auto card = hooks_.value("DAZIRU_CONTACTS_NEVER")) {
        for (const auto& group : groups_) {
            const auto& members = group.memberIdentifiers;
            if (std::find(members.begin(), members.end(), *card) == members.end()) continue;
            neverMerge(daziru::contacts::DuplicateGroup(group));
            break;
        }
    }
    if (auto action = hooks_.value("DAZIRU_CONTACTS_ACTION")) {
        tasks_.after(1.5, [this, run = *action == "run"] {
            requestCleanup();
            if (run) tasks_.after(2.0, [this] { confirmCleanup(); });
        });
    }
}

void ContactsModel::applyLiveHooks() {
    auto diagnose = hooks_.value("DAZIRU_CONTACTS_DIAGNOSE");
    bool selfTest = hooks_.value("DAZIRU_CONTACTS_SELFTEST").has_value();
    if (!diagnose && !selfTest) return;
    // They rewrite and copy cards: never on the user's own address book.
    if (!Sandbox::isFixture()) {
        if (!refusedLiveHooks_) {
            if (diagnose) Sandbox::allowsTestHook("DAZIRU_CONTACTS_DIAGNOSE");
            if (selfTest) Sandbox::allowsTestHook("DAZIRU_CONTACTS_SELFTEST");
        }
        refusedLiveHooks_ = true;
        return;
    }
    auto folder = std::dynamic_pointer_cast<FolderContactStore>(store_);
    if (!folder) return;
    std::vector<MergeSuggestion> all, duplicates;
    for (const auto& group : groups_) {
        auto found = suggestions_.find(group.id);
        if (found == suggestions_.end()) continue;
        all.push_back(found->second);
        if (group.kind == DuplicateGroupKind::duplicate) duplicates.push_back(found->second);
    }
    if (diagnose) {
        scheduler_.runDetached([folder, all, duplicates, mode = *diagnose] {
            folder->with([&](SystemContactStore& store) {
                if (mode == "flow") {
                    // A private folder inside the address book's own, hidden from the store.
                    std::string backups = ContactsEnvironment::makePrivateFolder(store.root(), ".daziru-flow-test-");
                    writeReport(store.selfTestFullFlow(duplicates, backups));
                } else if (mode == "noop") {
                    writeReport(store.noOpSaves(all));
                } else {
                    writeReport(store.diagnose(all));
                    writeReport(store.diagnoseLinks(all));
                }
            });
        });
    }
    if (selfTest) {
        scheduler_.runDetached([folder, duplicates] {
            folder->with([&](SystemContactStore& store) { writeReport(store.selfTestRealMerges(duplicates)); });
        });
    }
}

} // namespace vuzavo
