// ContactsModel: handing an analysis over to the screen. For a book of a hundred thousand cards,
// renewing the choices and counting what they remove took a quarter of a second of the main
// thread, and putting the old analysis away as long again: no frame could be drawn meanwhile. So
// the work is done a slice per event-loop turn, aside from what the screen shows; a turn of its own
// after the last slice moves the results in at once, and the old analysis is freed on a worker.
#include "VuzavoVuzeraz/Contacts/ContactsModelHandover.h"

#include <limits>

namespace vuzavo {

using daziru::contacts::MergeSuggestion;

// What the model showed before a hand-over, freed on a worker: for a large book, taking the maps
// and strings apart cost as much as building them.
struct ContactsModel::Retired {
    std::vector<daziru::contacts::ContactSnapshot> ordered;
    std::map<std::string, daziru::contacts::ContactSnapshot> contacts;
    MatchKeyCache keys;
    std::vector<daziru::contacts::DuplicateGroup> groups;
    std::vector<daziru::contacts::ContactIssue> issues;
    std::map<std::string, MergeSuggestion> suggestions;
    std::array<std::vector<std::size_t>, kAllContactsTabs.size()> listed;
    ContactsSelection selection;
    std::unique_ptr<Handover> handover;
};

void ContactsModel::publish(Analysis analysis, bool keepChoices, Animation animation, std::function<void()> within,
                            std::function<void(bool)> after) {
    if (handover_) completeHandover(); // hand-overs are published in the order they begin
    handover_ = std::make_unique<Handover>();
    Handover& handover = *handover_;
    handover.analysis = std::move(analysis);
    handover.keepChoices = keepChoices;
    handover.animation = animation;
    handover.within = std::move(within);
    handover.after = std::move(after);
    handover.previous.reserve(groups_.size());
    continueHandover();
}

void ContactsModel::continueHandover() {
    Handover* handover = handover_.get();
    const bool done = workOnHandover(*handover, scheduler_.now() + services_.handoverSlice);
    // The next slice in the next turn, after the frames and input that wait. The move and its
    // announcement, which the views answer, take a turn of their own too: after a whole slice
    // they held a frame back twice as long as a slice.
    tasks_.post([this, handover, done] {
        if (handover_.get() != handover) return;
        if (done) completeHandover();
        else continueHandover();
    });
}

bool ContactsModel::workOnHandover(Handover& handover, double deadline) {
    // The clock is read every few dozen items: reading it costs more than one of them.
    std::size_t items = 0;
    const auto timeUp = [&] { return ++items % 64 == 0 && scheduler_.now() >= deadline; };
    auto& report = handover.analysis.report;
    using Stage = Handover::Stage;
    if (handover.stage == Stage::previous) {
        while (handover.next < groups_.size()) {
            handover.previous.insert(groups_[handover.next++].id);
            if (timeUp()) return false;
        }
        handover.readChoicesAgain(choiceEdits_);
    }
    if (handover.stage == Stage::plans) {
        // A group whose cards did not change keeps the user's decisions.
        for (auto& plan = handover.plan; plan != report.suggestions.end();) {
            auto earlier = suggestions_.find(plan->first);
            if (earlier != suggestions_.end() && handover.previous.count(plan->first) &&
                earlier->second.sourceContacts == plan->second.sourceContacts)
                plan->second = earlier->second;
            ++plan;
            if (timeUp()) return false;
        }
        handover.stage = Stage::groups;
        handover.next = 0;
    }
    if (handover.stage == Stage::groups) {
        while (handover.next < report.groups.size()) {
            const daziru::contacts::DuplicateGroup& group = report.groups[handover.next++];
            const bool existed = handover.previous.count(group.id) > 0;
            if (selection_.keepsGroup(group, existed, handover.keepChoices)) {
                handover.chosenGroups.insert(group.id);
                for (ContactsTab tab : kAllContactsTabs) handover.chosen[std::size_t(tab)] += tabShows(tab, group.kind);
                if (auto plan = report.suggestions.find(group.id); plan != report.suggestions.end())
                    handover.removed.insert(plan->second.removedIdentifiers.begin(),
                                            plan->second.removedIdentifiers.end());
            }
            if (timeUp()) return false;
        }
        handover.stage = Stage::issues;
        handover.next = 0;
    }
    if (handover.stage == Stage::issues) {
        while (handover.next < report.issues.size()) {
            const auto& issue = report.issues[handover.next++];
            if (selection_.keepsIssue(issue, handover.keepChoices)) {
                handover.chosenIssues.insert(issue.id());
                handover.removed.insert(issue.contactIdentifier);
            }
            if (timeUp()) return false;
        }
        handover.stage = Stage::done;
    }
    return true;
}

void ContactsModel::completeHandover() {
    std::unique_ptr<Handover> taken = std::move(handover_);
    Handover& handover = *taken;
    constexpr double never = std::numeric_limits<double>::infinity();
    workOnHandover(handover, never);
    // Choices made while the slices came were read in part: they are read again, whole.
    if (handover.choiceEdits != choiceEdits_) {
        handover.readChoicesAgain(choiceEdits_);
        workOnHandover(handover, never);
    }
    auto retired = std::make_shared<Retired>();
    Analysis& analysis = handover.analysis;
    {
        Transaction change(changes_, handover.animation);
        // Moved in, not compared: the change is announced whatever it holds.
        retired->ordered = std::exchange(ordered_, std::move(analysis.cards));
        retired->contacts = std::exchange(contacts_, std::move(analysis.byIdentifier));
        retired->keys = std::exchange(keys_, std::move(analysis.keys));
        retired->groups = std::exchange(groups_, std::move(analysis.report.groups));
        retired->issues = std::exchange(issues_, std::move(analysis.report.issues));
        retired->suggestions = std::exchange(suggestions_, std::move(analysis.report.suggestions));
        retired->listed = std::exchange(listed_, std::move(analysis.listed));
        retired->selection = std::exchange(
            selection_, ContactsSelection::of(std::move(handover.chosenGroups), std::move(handover.chosenIssues)));
        announced_ = &handover; // until the announcement ends
        changes_.touch();
        write(contactCount_, analysis.report.contactCount);
        write(groupCounts_, analysis.groupCounts);
        write(removedCount_, handover.removed.size());
        write(chosenCounts_, handover.chosen);
        if (handover.within) handover.within();
    }
    announced_ = nullptr; // the old groups it tells arrivals by are freed below
    auto after = std::move(handover.after);
    retired->handover = std::move(taken);
    scheduler_.runDetached([retired = std::move(retired)]() mutable { retired.reset(); });
    if (after) after(true);
}

bool ContactsModel::hasArrived(const std::string& group) const {
    return announced_ && !announced_->previous.count(group);
}

void ContactsModel::dropHandover() {
    if (!handover_) return;
    auto retired = std::make_shared<Retired>();
    retired->handover = std::move(handover_);
    auto after = std::move(retired->handover->after);
    scheduler_.runDetached([retired = std::move(retired)]() mutable { retired.reset(); });
    if (after) after(false);
}

} // namespace vuzavo
