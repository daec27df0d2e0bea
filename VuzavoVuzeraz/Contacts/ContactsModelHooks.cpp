// ContactsModel: the diagnostic DAZIRU_CONTACTS_ hooks, run after every successful read of a vCard
// folder. They report on the merge machinery against the folder and change cards, so they only
// act under a fixture home.
#include "DaziruContacts/SystemContactStore.h"
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/Contacts/FolderContactStore.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <cstdio>
#include <unistd.h>

namespace vuzavo {

using daziru::contacts::DuplicateGroupKind;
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

void ContactsModel::applyLiveHooks() {
    const auto& diagnose = hooks_.diagnose;
    const bool selfTest = hooks_.selfTest;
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
