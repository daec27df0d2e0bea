#pragma once

// Why this header is wide: access, the address book's read, the analysis per tab, merges with
// their backup and the ignore list are the module's own operations; choices live in
// ContactsSelection.

#include "DaziruContacts/ContactCleanupAnalyzer.h"
#include "DaziruContacts/ContactStore.h"
#include "VuzavoVuzeraz/Contacts/CardMatchKeys.h"
#include "VuzavoVuzeraz/Contacts/ContactsEnvironment.h"
#include "VuzavoVuzeraz/Contacts/ContactsHooks.h"
#include "VuzavoVuzeraz/Contacts/ContactsSelection.h"
#include "VuzavoVuzeraz/Contacts/ContactsTypes.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Shell/FullCareContributor.h"
#include "VuzavoVuzeraz/Shell/ModelChanges.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <QObject>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vuzavo {

// What the Contacts model does besides the engine, chosen once when it is made; entries left
// empty take the live ones. Tests replace the scheduler, the voice and the sounds.
struct ContactsServices {
    using Speak = std::function<void(const std::string& group, const std::string& trigger, bool interrupt,
                                     std::optional<int> prefer)>;

    Scheduler* scheduler = nullptr;
    Speak speak;
    std::function<void()> tick;              // the interface tick
    std::function<void()> whoosh;            // the run starts
    std::function<void()> impact;            // the run ends
    std::function<void()> finishFeedback;    // the end-of-run haptics
    std::function<void()> alignmentFeedback; // a selection or decision changed
    std::function<bool()> reducedMotion;
    std::function<std::chrono::system_clock::time_point()> now; // the date a backup is named after
    // Shows a file in the file manager and tells `done` (later, on the main thread) whether
    // anything could show it; set by the views, where the desktop's reveal lives.
    std::function<void(const std::string& path, std::function<void(bool shown)> done)> reveal;
    // Main-thread seconds an analysis is handed over in per event-loop turn, so that a long book
    // never holds a frame back; 0 hands over one small batch per turn.
    double handoverSlice = 0.008;

    static ContactsServices live();
};

// The screen model of the Contacts module: it checks access to the address book, reads all cards
// and has the contacts engine group duplicates, plan merges and find faulty cards, keeps the
// user's choices across re-reads and runs the backup-first cleanup. One per process, used on the
// main thread; reading, analysing and the run's engine steps work on worker threads and publish
// on the main thread. Of two reads the last to complete wins.
class ContactsModel : public QObject, public FullCareContributor {
    Q_OBJECT
public:
    // The contacts fixture's hooks come from `hooks` (none by default).
    ContactsModel();
    explicit ContactsModel(const ContactsHooks& hooks);
    ContactsModel(ContactsEnvironment environment, ContactsServices services, ContactsHooks hooks,
                  QObject* parent = nullptr);
    ~ContactsModel() override;

    // Full Care: the confident duplicates of a silent re-read, reviewed on the duplicates tab.
    AppModule fullCareModule() const override { return AppModule::contacts; }
    RGB fullCareTint() const override { return {1.0, 0.32, 0.8}; }
    std::string fullCareCaption() const override { return "fullcare.captionContacts"; }
    void fullCareScan(std::function<void(FullCareFinding)> done) override;
    void fullCareReview() override { setTab(ContactsTab::duplicates); }
    // No address book is not a question of access: the tile says what the screen says.
    FullCareUnavailable fullCareUnavailable() const override {
        if (hasNoAddressBook()) return {"contacts.noBookShort", false};
        return {};
    }
    bool isFixture() const { return environment_.fixture; }
    void setRevealer(decltype(ContactsServices::reveal) reveal) { services_.reveal = std::move(reveal); }

    // Set the first time the Contacts screen is shown, and by analyzeIfAllowed.
    bool started() const { return started_; }
    void markStarted() { started_ = true; }

    // Observed state.
    const ContactsPhase& phase() const { return phase_; }
    bool isLimited() const { return isLimited_; }
    const std::map<std::string, daziru::contacts::ContactSnapshot>& contacts() const { return contacts_; }
    std::int64_t contactCount() const { return contactCount_; }
    const std::vector<daziru::contacts::DuplicateGroup>& groups() const { return groups_; }
    const std::map<std::string, daziru::contacts::MergeSuggestion>& suggestions() const { return suggestions_; }
    const std::vector<daziru::contacts::ContactIssue>& issues() const { return issues_; }
    // The groups a tab lists (those with a merge plan), as indices into groups(), and how many
    // groups each tab holds: worked out with the analysis, so that a screen of a long list reads
    // nothing of the groups it does not draw.
    const std::vector<std::size_t>& listed(ContactsTab tab) const { return listed_[std::size_t(tab)]; }
    std::size_t groupCount(ContactsTab tab) const { return groupCounts_[std::size_t(tab)]; }
    const ContactsSelection& selection() const { return selection_; }
    ContactsTab tab() const { return tab_; }
    // An analysis is on its way in: everything above still shows the one before, until the last
    // slice puts the new one in place at once.
    bool isHandingOver() const { return handover_ != nullptr; }
    bool isConfirming() const { return isConfirming_; }
    const std::set<std::string>& fused() const { return fused_; }
    // Whether the change being announced brought this group in (it was not there before the
    // analysis it publishes); false while any other change is announced. Views fade these in
    // without keeping a listing of their own.
    bool hasArrived(const std::string& group) const;
    const std::optional<ContactsResult>& result() const { return result_; }
    const std::optional<std::string>& lastBackup() const { return lastBackup_; }
    // The backup that "Show Backup" found nothing to show in (no file manager): the result sheet
    // then gives its path to copy. Goes with the result.
    const std::optional<std::string>& unshownBackup() const { return unshownBackup_; }
    // How the latest published change animates; none when it does not.
    std::optional<Animation> animation() const { return changes_.animation(); }

    // Access and reading.
    void checkAccess();
    void grantAccess();
    // There is no privacy pane on Linux: the address book is a folder whose permissions the user
    // changes with the file manager or a shell, so this reads the folder again.
    void openSettings() { checkAccess(); }
    // The vCard folder; empty in the contacts fixture.
    const std::string& folder() const { return environment_.folder; }
    // No address book folder where one is looked for (the screen offers to look again).
    bool hasNoAddressBook() const {
        return phase_.kind == ContactsPhase::Kind::permission &&
               phase_.status == ContactsAuthorizationStatus::notDetermined && !environment_.folder.empty();
    }
    // The folder setting names no usable folder (a relative path): nothing is read or made.
    bool folderRefused() const { return environment_.folderRefused; }
    // Full Care's silent re-read, never asking for access; `done` gets whether the phase ends ready.
    void analyzeIfAllowed(std::function<void(bool)> done);

    // Choices.
    void setTab(ContactsTab tab) { write(tab_, tab); }
    void toggleGroup(const std::string& id);
    void toggleIssue(const std::string& id);
    void setAll(bool selected);
    void resolve(const daziru::contacts::MergeChoice& choice, const std::string& groupID);
    void neverMerge(const daziru::contacts::DuplicateGroup& group);
    // Shows the backup in the file manager: the result's, else the last one; only a regular file
    // named "Contacts-Backup-*.vcf", never opened itself.
    void revealBackup();

    // The cleanup run.
    void requestCleanup();
    void cancelCleanup();
    void confirmCleanup();
    void dismissResult();

    // Derived values.
    std::vector<daziru::contacts::DuplicateGroup> groups(ContactsTab tab) const { return groupsIn(groups_, tab); }
    std::vector<daziru::contacts::MergeSuggestion> selectedSuggestions() const;
    // How many cards the chosen merges and deletions remove (counted at every change of them).
    std::size_t removedCount() const { return removedCount_; }
    std::vector<DeletedName> deletedIssueNames() const;
    // The chosen merges that remove a card from another account (a subfolder of the vCard folder)
    // than the merged card's: a sync tool then deletes it from that account too. Each with the
    // merged card's name and those accounts; "" names the folder's own cards.
    struct AccountCrossing {
        std::string name;
        std::vector<std::string> accounts;
        bool operator==(const AccountCrossing&) const = default;
    };
    std::vector<AccountCrossing> crossAccountMerges() const;
    bool hasSelection() const { return !selection_.isEmpty(); }
    SelectionState tabSelection() const;
    std::string backupFolder() const { return environment_.backupFolder(); }

    // The phone reading the analysis uses, and the match keys it worked out for a card of the
    // latest analysis or a group's merged card (none for another card).
    const daziru::contacts::PhoneNumberNormalizer& normalizer() const { return environment_.normalizer; }
    const CardMatchKeys* matchKeys(const daziru::contacts::ContactSnapshot& card) const { return keys_.find(card); }
    // DAZIRU_CONTACTS_SCROLL in the contacts fixture: the card whose group the list scrolls to.
    std::optional<std::string> scrollTarget() const;

signals:
    void changed();
    // A read's analysis is published (after its "contacts:" line).
    void analyzed();

private:
    struct Analysis {
        std::vector<daziru::contacts::ContactSnapshot> cards;
        // The cards by identifier, made on the worker too: for a large book, building it was most
        // of the main thread's time while the screen waited for the groups.
        std::map<std::string, daziru::contacts::ContactSnapshot> byIdentifier;
        daziru::contacts::ContactCleanupReport report;
        MatchKeyCache keys; // of the cards and of every suggestion's merged card
        std::array<std::vector<std::size_t>, kAllContactsTabs.size()> listed;
        std::array<std::size_t, kAllContactsTabs.size()> groupCounts{};
    };
    // Analyses the cards (on a worker thread): groups, suggestions, issues and match keys.
    static Analysis analyse(std::vector<daziru::contacts::ContactSnapshot> cards,
                            const daziru::contacts::PhoneNumberNormalizer& normalizer,
                            const daziru::contacts::IgnoreList& ignoring);
    struct Run;
    template <typename T>
    bool write(T& field, std::type_identity_t<T> value) {
        return changes_.write(field, std::move(value));
    }
    using Transaction = ModelChanges<Animation>::Transaction;

    daziru::contacts::ContactsAuthorizationStatus currentStatus() const { return environment_.status(); }
    void load(bool speak, bool keepChoices, std::function<void()> done = {});
    void readFinished(std::uint64_t read, bool speak, bool keepChoices, std::optional<Analysis> analysis,
                      const std::string& error);
    // Analyses on a worker thread and hands the outcome to `done` on the main thread.
    void analyzeInBackground(std::vector<daziru::contacts::ContactSnapshot> cards,
                             std::function<void(Analysis)> done);
    // Hands the analysis over in slices, one per event-loop turn (ContactsModelHandover.cpp): what
    // it works out from the state shown stays aside, and the last slice moves it in at once, in
    // one step with `within`'s writes and with `animation`, then calls `after(true)`. A hand-over
    // still under way when the next begins is completed at once first; one that a cleanup run
    // overtakes is dropped (`after(false)`).
    struct Handover;
    struct Retired;
    void publish(Analysis analysis, bool keepChoices, Animation animation, std::function<void()> within = {},
                 std::function<void(bool published)> after = {});
    void continueHandover();
    // Works on the hand-over until `deadline` (scheduler seconds) passes; true when it is done.
    bool workOnHandover(Handover& handover, double deadline);
    void completeHandover();
    void dropHandover();
    void speakOutcome();
    void afterReads(std::function<void()> next);
    void changeChoice(Animation animation, const std::function<void()>& edit);
    // Counts again what the overview and the select-all control show of the choices.
    void recount();
    void applyLiveHooks();
    void runBackup(std::shared_ptr<Run> run);
    void leaveOutUnread(Run& run);
    void startDrawing(std::shared_ptr<Run> run);
    void runMerges(std::shared_ptr<Run> run);
    void partDone(std::shared_ptr<Run> run);
    void finish(ContactsResult result);

    ContactsEnvironment environment_;
    ContactsServices services_;
    ContactsHooks hooks_;
    Scheduler& scheduler_;
    TaskScope tasks_;

    std::shared_ptr<daziru::contacts::ContactStore> store_;
    daziru::contacts::IgnoreList ignoreList_;
    bool started_ = false;
    // Reads by number: the latest started, those still running and who waits for them.
    std::uint64_t latestRead_ = 0;
    std::set<std::uint64_t> runningReads_;
    std::vector<std::function<void()>> readWaiters_;
    bool refusedLiveHooks_ = false;
    std::vector<daziru::contacts::ContactSnapshot> ordered_;

    ContactsPhase phase_;
    bool isLimited_ = false;
    std::map<std::string, daziru::contacts::ContactSnapshot> contacts_;
    std::int64_t contactCount_ = 0;
    std::vector<daziru::contacts::DuplicateGroup> groups_;
    std::map<std::string, daziru::contacts::MergeSuggestion> suggestions_;
    std::vector<daziru::contacts::ContactIssue> issues_;
    std::array<std::vector<std::size_t>, kAllContactsTabs.size()> listed_;
    std::array<std::size_t, kAllContactsTabs.size()> groupCounts_{};
    ContactsSelection selection_;
    std::size_t removedCount_ = 0;
    std::array<std::size_t, kAllContactsTabs.size()> chosenCounts_{}; // chosen groups per tab
    ContactsTab tab_ = ContactsTab::duplicates;
    bool isConfirming_ = false;
    std::set<std::string> fused_;
    std::optional<ContactsResult> result_;
    std::optional<std::string> lastBackup_;
    std::optional<std::string> unshownBackup_;
    MatchKeyCache keys_;
    std::unique_ptr<Handover> handover_;
    std::uint64_t choiceEdits_ = 0; // changes of the choices, which a hand-over keeps

    const Handover* announced_ = nullptr; // the hand-over whose move is being announced

    ModelChanges<Animation> changes_{[this] {
        emit changed();
        announced_ = nullptr; // its arrivals belong to the change just announced
    }};
};

} // namespace vuzavo
