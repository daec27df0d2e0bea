/*
 * Checks access to the address book, reads and analyses it in a detached task, and keeps the
 * user's choices over the resulting groups and issues. checkAccess(), grantAccess() and
 * analyzeIfAllowed() lead to load(), whose task posts its result to readFinished(), which
 * publishes it or marks the read as failed. Reads may overlap: runningReads_ holds those under
 * way, and readWaiters_ holds what has to wait until none is left. While phase_ is working, the
 * groups belong to the run and no new analysis replaces them. Edits of the choices go through
 * changeChoice(), which keeps the counts in step with them.
 */
#include "VuzavoVuzeraz/Contacts/ContactsModel.h"

#include "VuzavoVuzeraz/Contacts/ContactsModelHandover.h"

#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <sys/stat.h>

#include <QCollator>
#include <QPointer>
#include <QString>

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace vuzavo {

using daziru::contacts::ContactCleanupAnalyzer;
using daziru::contacts::ContactsAuthorizationStatus;
using daziru::contacts::ContactSnapshot;
using daziru::contacts::DuplicateGroup;
using daziru::contacts::DuplicateGroupKind;
using daziru::contacts::IgnoreList;
using daziru::contacts::MergeChoice;
using daziru::contacts::MergeSuggestion;
using daziru::platform::logLine;

namespace {

constexpr Animation kSelectionAnimation = Animation::spring(0.2, 0.85);
constexpr Animation kPhaseAnimation = Animation::easeInOut(0.3);
constexpr Animation kReadyAnimation = Animation::spring(0.6, 0.85);

// Fills each listed service the caller left unset with the live one, so a caller can replace a few
// and the model can call these without testing them. `reveal` is not filled in, which is why
// revealBackup() tests it first.
ContactsServices completed(ContactsServices services) {
    ContactsServices live = ContactsServices::live();
    if (!services.scheduler) services.scheduler = live.scheduler;
    if (!services.speak) services.speak = live.speak;
    if (!services.tick) services.tick = live.tick;
    if (!services.whoosh) services.whoosh = live.whoosh;
    if (!services.impact) services.impact = live.impact;
    if (!services.finishFeedback) services.finishFeedback = live.finishFeedback;
    if (!services.alignmentFeedback) services.alignmentFeedback = live.alignmentFeedback;
    if (!services.reducedMotion) services.reducedMotion = live.reducedMotion;
    if (!services.now) services.now = live.now;
    return services;
}

// Display names in the order of a localised, case-insensitive comparison.
void sortLocalized(std::vector<DeletedName>& names) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable, so names that differ only in case keep the order they came in.
    std::stable_sort(names.begin(), names.end(), [&](const DeletedName& a, const DeletedName& b) {
        return collator.compare(QString::fromStdString(a.name), QString::fromStdString(b.name)) < 0;
    });
}

} // namespace

ContactsModel::ContactsModel() : ContactsModel(ContactsHooks()) {}

ContactsModel::~ContactsModel() = default;

ContactsModel::ContactsModel(const ContactsHooks& hooks)
    : ContactsModel(ContactsEnvironment::make(hooks), ContactsServices{}, hooks) {}

// services_ has to be completed before scheduler_ dereferences its scheduler, and tasks_ is built
// on scheduler_. Members are initialised in the order of their declaration, so that order must
// stay services_, scheduler_, tasks_.
ContactsModel::ContactsModel(ContactsEnvironment environment, ContactsServices services, ContactsHooks hooks,
                             QObject* parent)
    : QObject(parent), environment_(std::move(environment)), services_(completed(std::move(services))),
      hooks_(std::move(hooks)), scheduler_(*services_.scheduler), tasks_(scheduler_) {
    lastBackup_ = environment_.loadLastBackup ? environment_.loadLastBackup() : std::nullopt;
}

void ContactsModel::checkAccess() {
    ContactsAuthorizationStatus status = currentStatus();
    logLine("contacts", "access " + std::string(rawValue(status)));
    if (status == ContactsAuthorizationStatus::notDetermined && !environment_.folder.empty())
        logLine("contacts", "no address book at " + environment_.folder);
    write(isLimited_, status == ContactsAuthorizationStatus::limited);
    // A read started from here speaks and drops earlier choices; without access the phase turns to
    // permission and nothing is read.
    if (daziru::contacts::allowsReading(status)) {
        load(true, false);
        return;
    }
    Transaction change(changes_, kPhaseAnimation);
    write(phase_, ContactsPhase::permission(status));
}

void ContactsModel::grantAccess() {
    // The face of a failed read offers this button too: it tries the read again.
    if (phase_.kind == ContactsPhase::Kind::failed) {
        checkAccess();
        return;
    }
    // In other phases no access is being asked for, so the call does nothing.
    if (phase_.kind != ContactsPhase::Kind::permission) return;
    // Once access has been decided, asking again changes nothing here: the user has to go through
    // the settings.
    if (phase_.status != ContactsAuthorizationStatus::notDetermined) {
        openSettings();
        return;
    }
    // The fixture's status is a fixed value, so another check would give notDetermined again; the
    // read starts directly instead.
    if (environment_.fixture) {
        load(true, false);
        return;
    }
    // The address book is a folder: one that is missing is looked for again, never made by
    // looking (an empty folder of ours would read as an address book with nothing to clean).
    checkAccess();
}

// The way in for Full Care: it neither speaks nor opens anything. It waits for running reads
// first, so that the phase it tests is not that of a read half done. `done` gets true when the
// model holds groups to look at, false when access is missing or the read failed.
void ContactsModel::analyzeIfAllowed(std::function<void(bool)> done) {
    afterReads([this, done = std::move(done)] {
        // During a run no read is started; the caller gets true and looks at the groups held now.
        if (phase_.kind == ContactsPhase::Kind::working) {
            if (done) done(true);
            return;
        }
        started_ = true;
        ContactsAuthorizationStatus status = currentStatus();
        write(isLimited_, status == ContactsAuthorizationStatus::limited);
        if (!daziru::contacts::allowsReading(status)) {
            logLine("contacts", "access " + std::string(rawValue(status)) + ", not asked from Full Care");
            write(phase_, ContactsPhase::permission(status));
            if (done) done(false);
            return;
        }
        // Choices survive only if the model was ready before. That is tested here, as an argument,
        // because load() itself turns the phase to loading. The callback then looks at the phase
        // the finished read left behind.
        load(false, phase_.kind == ContactsPhase::Kind::ready,
             [this, done] { if (done) done(phase_.kind == ContactsPhase::Kind::ready); });
    });
}

// `done` must be set, as it is called without a test. Three groups of kind duplicate and two of
// possiblySharedNumber give a finding of 3, since the latter may well be different people.
void ContactsModel::fullCareScan(std::function<void(FullCareFinding)> done) {
    analyzeIfAllowed([this, done = std::move(done)](bool allowed) {
        if (!allowed) {
            done(FullCareFinding::unavailable());
            return;
        }
        auto confident = std::count_if(groups_.begin(), groups_.end(), [](const daziru::contacts::DuplicateGroup& group) {
            return group.kind == daziru::contacts::DuplicateGroupKind::duplicate;
        });
        done(FullCareFinding::count(confident));
    });
}

// Runs `next` at once when no read is under way, otherwise after the last one has ended. It may
// therefore run before this call returns.
void ContactsModel::afterReads(std::function<void()> next) {
    if (runningReads_.empty())
        next();
    else
        readWaiters_.push_back(std::move(next));
}

// Starts one more read, even if others are still running. `done` is called when no read is left,
// not merely when this one ends, and also after a failure.
void ContactsModel::load(bool speak, bool keepChoices, std::function<void()> done) {
    if (!store_) store_ = environment_.makeStore();
    {
        Transaction change(changes_, kPhaseAnimation);
        write(phase_, ContactsPhase{ContactsPhase::Kind::loading});
    }
    if (speak) services_.speak("contacts_scan", "contacts: reading", true, std::nullopt);
    // A never-merge list that cannot be loaded counts as empty, so the read still goes ahead.
    try {
        ignoreList_ = environment_.storage->load();
    } catch (const std::exception&) {
        ignoreList_ = IgnoreList();
    }
    // The read is registered and its waiter queued before the task starts, so even a scheduler
    // that finished it at once would find both.
    std::uint64_t read = ++latestRead_;
    runningReads_.insert(read);
    if (done) readWaiters_.push_back(std::move(done));
    // The task works on its own copies of the store pointer, the normalizer and the never-merge
    // list, and `this` is used only in the posted part. An exception from reading or analysing
    // leaves `analysis` empty, which readFinished() takes as a failure.
    scheduler_.runDetached(
        [post = tasks_.poster(), store = store_, normalizer = environment_.normalizer,
         ignoring = ignoreList_, read, speak, keepChoices, this] {
            std::optional<Analysis> analysis;
            std::string error;
            try {
                analysis = analyse(store->fetchAllContacts(), normalizer, ignoring);
            } catch (const std::exception& failure) {
                error = daziru::contacts::errorDescription(failure);
            }
            post([this, read, speak, keepChoices, analysis = std::move(analysis), error]() mutable {
                readFinished(read, speak, keepChoices, std::move(analysis), error);
            });
        },
        TaskPriority::userInitiated);
}

void ContactsModel::readFinished(std::uint64_t read, bool speak, bool keepChoices, std::optional<Analysis> analysis,
                                 const std::string& error) {
    // The read counts as running until its analysis is in place, so that who waits for the reads
    // never sees one half handed over.
    auto ended = [this, read] {
        // The waiters are moved out before they are called, because one of them may call load(),
        // which appends to readWaiters_ and would upset a loop over it. While another read is
        // running they stay queued.
        runningReads_.erase(read);
        if (!runningReads_.empty()) return;
        auto waiters = std::move(readWaiters_);
        readWaiters_.clear();
        for (auto& waiter : waiters) waiter();
    };
    if (phase_.kind == ContactsPhase::Kind::working) {
        // A read that outlived the start of a run never replaces the run's groups.
    } else if (analysis) {
        // Counted now, as the analysis is moved away in the next call.
        const std::size_t cards = analysis->cards.size();
        publish(
            std::move(*analysis), keepChoices, kReadyAnimation,
            [this] { write(phase_, ContactsPhase{ContactsPhase::Kind::ready}); },
            [this, cards, speak, ended](bool published) {
                if (published) {
                    logLine("contacts", std::to_string(cards) + " contacts, " + std::to_string(groups_.size()) +
                                            " groups, " + std::to_string(issues_.size()) + " issues");
                    if (speak) speakOutcome();
                    if (!environment_.fixture) applyLiveHooks();
                    emit analyzed();
                }
                // Called whether or not the analysis was published; otherwise the read would count
                // as running for good and its waiters would never be called.
                ended();
            });
        // The callback above ends the read, so falling through to ended() would release the
        // waiters too early.
        return;
    } else {
        logLine("contacts", "reading failed: " + error);
        Transaction change(changes_, kPhaseAnimation);
        write(phase_, ContactsPhase{ContactsPhase::Kind::failed});
    }
    ended();
}

void ContactsModel::speakOutcome() {
    if (groups_.empty() && issues_.empty()) {
        services_.speak("nothing", "contacts: analyzed", true, std::nullopt);
        return;
    }
    // The user has something to decide if a group is possiblySharedNumber or a plan offers more
    // than one name. One plan with two name candidates is enough to pass 2; without either case it
    // is 1.
    bool decision = std::any_of(groups_.begin(), groups_.end(), [](const DuplicateGroup& group) {
        return group.kind == DuplicateGroupKind::possiblySharedNumber;
    }) || std::any_of(suggestions_.begin(), suggestions_.end(), [](const auto& entry) {
        return entry.second.nameCandidates.size() > 1;
    });
    services_.speak("contacts_found", "contacts: analyzed", true, decision ? 2 : 1);
}

// Analyses cards already held, without touching the store. It is not entered in runningReads_, so
// afterReads() does not wait for it, and `done` has to check the phase itself because a run may
// have begun meanwhile.
void ContactsModel::analyzeInBackground(std::vector<ContactSnapshot> cards, std::function<void(Analysis)> done) {
    scheduler_.runDetached(
        [post = tasks_.poster(), normalizer = environment_.normalizer, ignoring = ignoreList_,
         cards = std::move(cards), done = std::move(done)]() mutable {
            post([done = std::move(done), analysis = analyse(std::move(cards), normalizer, ignoring)]() mutable {
                done(std::move(analysis));
            });
        },
        TaskPriority::userInitiated);
}

// Works from its arguments alone, which lets it run in a detached task.
ContactsModel::Analysis ContactsModel::analyse(std::vector<ContactSnapshot> cards,
                                               const daziru::contacts::PhoneNumberNormalizer& normalizer,
                                               const IgnoreList& ignoring) {
    Analysis analysis;
    analysis.report = ContactCleanupAnalyzer(normalizer, {4, 3}).analyze(cards, ignoring);
    for (const ContactSnapshot& card : cards) analysis.keys.add(card, normalizer);
    // Merged cards get keys too. One whose values equal those of a card already added under its
    // identifier makes no second entry.
    for (const auto& [id, suggestion] : analysis.report.suggestions) analysis.keys.add(suggestion.merged, normalizer);
    const auto& groups = analysis.report.groups;
    for (std::size_t i = 0; i < groups.size(); ++i)
        for (ContactsTab tab : kAllContactsTabs) {
            if (!tabShows(tab, groups[i].kind)) continue;
            // The count includes groups without a plan, the list does not: three groups of which
            // one has no plan give a count of 3 and two indices. The indices refer to
            // report.groups and hold only while its order stays the same.
            ++analysis.groupCounts[std::size_t(tab)];
            // A group without a plan is not listed.
            if (analysis.report.suggestions.count(groups[i].id)) analysis.listed[std::size_t(tab)].push_back(i);
        }
    // If an identifier occurs twice, the first card wins. This has to come before `cards` is moved
    // away below.
    for (const ContactSnapshot& card : cards) analysis.byIdentifier.try_emplace(card.identifier, card);
    analysis.cards = std::move(cards);
    return analysis;
}

std::optional<std::string> ContactsModel::scrollTarget() const {
    // The scroll hook names a card of the fixture, so it is ignored for a real address book.
    if (!environment_.fixture) return std::nullopt;
    return hooks_.scroll;
}

// The one path for edits of the choices. Edit and recount share a transaction, so the counts
// change together with the choice and under the same animation; the inner block closes it before
// the feedback is given.
void ContactsModel::changeChoice(Animation animation, const std::function<void()>& edit) {
    {
        Transaction change(changes_, animation);
        edit();
        recount();
        ++choiceEdits_;
    }
    services_.alignmentFeedback();
}

void ContactsModel::toggleGroup(const std::string& id) {
    changeChoice(kSelectionAnimation, [&] {
        // Edited as a copy, so that the change goes in through write().
        ContactsSelection selection = selection_;
        selection.toggleGroup(id);
        write(selection_, std::move(selection));
    });
}

void ContactsModel::toggleIssue(const std::string& id) {
    changeChoice(kSelectionAnimation, [&] {
        ContactsSelection selection = selection_;
        selection.toggleIssue(id);
        write(selection_, std::move(selection));
    });
}

void ContactsModel::setAll(bool selected) {
    changeChoice(kSelectionAnimation, [&] {
        ContactsSelection selection = selection_;
        // Affects the current tab's entries; choices of issues and of groups are kept apart.
        if (tab_ == ContactsTab::issues)
            selection.setIssues(issues_, selected);
        else
            selection.setGroups(groups(tab_), selected);
        write(selection_, std::move(selection));
    });
}

// The new plan is worked out before changeChoice(), so a decision that throws leaves plans, counts
// and feedback untouched. The recount matters here because another plan may remove other cards.
void ContactsModel::resolve(const MergeChoice& choice, const std::string& groupID) {
    auto found = suggestions_.find(groupID);
    if (found == suggestions_.end()) return;
    MergeSuggestion resolved;
    try {
        resolved = found->second.resolving(choice);
    } catch (const std::exception&) {
        return; // a decision that does not fit its group is dropped
    }
    changeChoice(kSelectionAnimation, [&] {
        auto suggestions = suggestions_;
        suggestions[groupID] = std::move(resolved);
        write(suggestions_, std::move(suggestions));
    });
}

void ContactsModel::neverMerge(const DuplicateGroup& group) {
    ignoreList_.insertGroup(group.memberIdentifiers);
    // If saving fails, the entry still holds in memory until load() reads the stored list again.
    try {
        environment_.storage->save(ignoreList_);
    } catch (const std::exception&) {
    }
    std::string joined;
    for (const std::string& id : group.memberIdentifiers) joined += (joined.empty() ? "" : ",") + id;
    logLine("contacts", "never merge " + joined);
    // Analysed again with the new pair; the group goes while every other choice stays.
    analyzeInBackground(ordered_, [this](Analysis analysis) {
        // A run started meanwhile reads the address book afresh when it ends.
        if (phase_.kind == ContactsPhase::Kind::working) return;
        publish(std::move(analysis), true, Animation::spring(0.45, 0.85));
    });
    services_.tick();
}

void ContactsModel::revealBackup() {
    // The backup of the result on screen comes before the remembered one.
    std::optional<std::string> path = result_ && result_->backup ? result_->backup : lastBackup_;
    if (!path || !services_.reveal) return;
    // The path may come from the settings file: only one of our backups is ever shown.
    std::string name = path->substr(path->rfind('/') + 1);
    struct stat info {};
    // Prefix and ending take 16 and 4 characters, so more than 20 means at least one in between:
    // "Contacts-Backup-.vcf" is refused. The length test also keeps size() - 4 from wrapping.
    // lstat() does not follow a symbolic link, so a link with a fitting name is refused as well.
    bool backup = name.rfind("Contacts-Backup-", 0) == 0 && name.size() > 20 &&
                  name.compare(name.size() - 4, 4, ".vcf") == 0 && ::lstat(path->c_str(), &info) == 0 &&
                  S_ISREG(info.st_mode);
    if (!backup) return;
    services_.reveal(*path, [self = QPointer<ContactsModel>(this), path = *path](bool shown) {
        // The answer may arrive after the model is gone, hence the QPointer, or after the result
        // was closed, when there is nowhere left to show the path.
        if (self && !shown && self->result_) self->changes_.write(self->unshownBackup_, path);
    });
}

std::vector<MergeSuggestion> ContactsModel::selectedSuggestions() const {
    std::vector<MergeSuggestion> chosen;
    // Walks the groups rather than the selection, so the plans come in list order and a chosen id
    // without a group or plan is skipped.
    for (const DuplicateGroup& group : groups_) {
        if (!selection_.groups().count(group.id)) continue;
        if (auto found = suggestions_.find(group.id); found != suggestions_.end()) chosen.push_back(found->second);
    }
    return chosen;
}

void ContactsModel::recount() {
    // Once per change of the choices, not per look at them: the chosen groups are found in step
    // with the plans (both ordered by id) rather than looked up one by one, and each card is
    // counted once through a hashed set of views of the identifiers rather than a set of copies.
    std::unordered_set<std::string_view> removed;
    removed.reserve(selection_.groups().size() * 2 + selection_.issues().size());
    auto plan = suggestions_.begin();
    // Chosen a and c against plans a, b and d: a matches, c moves past b and stops at d without a
    // match, and d stays in place for the next id.
    for (const std::string& id : selection_.groups()) {
        while (plan != suggestions_.end() && plan->first < id) ++plan;
        if (plan == suggestions_.end()) break;
        if (plan->first != id) continue;
        // The views borrow the strings of suggestions_ and issues_, so neither may change before
        // the size is taken below.
        removed.insert(plan->second.removedIdentifiers.begin(), plan->second.removedIdentifiers.end());
    }
    // A card that a merge already removes is not counted again: a plan removing B and C plus a
    // chosen issue on C gives 2.
    for (const auto& issue : issues_)
        if (selection_.issues().count(issue.id())) removed.insert(issue.contactIdentifier);
    std::array<std::size_t, kAllContactsTabs.size()> chosen{};
    for (const DuplicateGroup& group : groups_) {
        if (!selection_.groups().count(group.id)) continue;
        // Chosen groups count here even without a plan, matching groupCounts_, which
        // tabSelection() compares them with.
        for (ContactsTab tab : kAllContactsTabs) chosen[std::size_t(tab)] += tabShows(tab, group.kind);
    }
    write(removedCount_, removed.size());
    write(chosenCounts_, chosen);
}

std::vector<DeletedName> ContactsModel::deletedIssueNames() const {
    std::set<std::string> cards;
    std::set<std::string> phoneNamed;
    for (const auto& issue : issues_) {
        if (selection_.issues().count(issue.id())) cards.insert(issue.contactIdentifier);
        // Noted for unchosen issues too, since it describes the card's name: a card chosen for
        // another issue is still marked.
        if (issue.kind == daziru::contacts::ContactIssueKind::nameIsPhoneNumber) phoneNamed.insert(issue.contactIdentifier);
    }
    std::vector<DeletedName> names;
    std::set<std::string> seen;
    for (const ContactSnapshot& card : ordered_)
        if (cards.count(card.identifier) && seen.insert(card.identifier).second)
            names.push_back({card.displayName(), phoneNamed.count(card.identifier) > 0});
    sortLocalized(names);
    return names;
}

// Lists the chosen merges that would remove cards from an account other than the survivor's, with
// each such account once.
std::vector<ContactsModel::AccountCrossing> ContactsModel::crossAccountMerges() const {
    std::vector<AccountCrossing> crossings;
    if (environment_.fixture) return crossings; // the fixture's cards belong to no account
    // The account is the part before the first slash. With survivor "home/a" and removed "work/b",
    // "work/c" and "d", the others are "work" and "", the empty one standing for an identifier
    // without a slash.
    auto accountOf = [](const std::string& identifier) {
        std::size_t slash = identifier.find('/');
        return slash == std::string::npos ? std::string() : identifier.substr(0, slash);
    };
    for (const MergeSuggestion& suggestion : selectedSuggestions()) {
        std::string home = accountOf(suggestion.survivorIdentifier);
        std::vector<std::string> others;
        for (const std::string& removed : suggestion.removedIdentifiers)
            if (std::string account = accountOf(removed);
                account != home && std::find(others.begin(), others.end(), account) == others.end())
                others.push_back(account);
        if (!others.empty()) crossings.push_back({suggestion.merged.displayName(), std::move(others)});
    }
    return crossings;
}

SelectionState ContactsModel::tabSelection() const {
    // Compares plain sizes, so the state is right only while the selection holds no ids of issues
    // that have gone.
    if (tab_ == ContactsTab::issues) return ContactsSelection::state(selection_.issues().size(), issues_.size());
    return ContactsSelection::state(chosenCounts_[std::size_t(tab_)], groupCounts_[std::size_t(tab_)]);
}

} // namespace vuzavo
