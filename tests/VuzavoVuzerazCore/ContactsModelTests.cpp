/*
 * Drives the contacts model through reads, choices, merges and backups on a test scheduler, and
 * checks its phase, selection, log lines and voice. A test takes a model from `ContactsRig`,
 * changes the rig's status, store or hooks between calls, and settles the scheduler before it
 * looks, since results arrive as posted work. `GatedStore` holds fetches back on worker threads to
 * fix the order in which reads complete. The last tests run the posts one by one to look at the
 * model between the slices of a hand-over, with `shownState` as the picture they compare.
 */
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/UserDefaults.h"
#include "tests/VuzavoVuzerazCore/ContactsRig.h"

#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>

using namespace vuzavo;
using namespace vuzavo::test;
using daziru::contacts::ContactSnapshot;
using ContactGroup = daziru::contacts::DuplicateGroup;
using daziru::contacts::DuplicateGroupKind;
using daziru::contacts::MergeChoice;
namespace fs = std::filesystem;

namespace {

// The result points into the model's own list and is null when no group holds the card. Copy the
// id or the group before a step that rebuilds the list.
const ContactGroup* groupWith(const ContactsModel& model, const std::string& card) {
    for (const auto& group : model.groups())
        if (std::count(group.memberIdentifiers.begin(), group.memberIdentifiers.end(), card)) return &group;
    return nullptr;
}

// Gives false both when the model reports not ready and when the callback has not run by the time
// the scheduler settles.
bool read(ContactsRig& rig, ContactsModel& model) {
    std::optional<bool> answer;
    model.analyzeIfAllowed([&](bool ready) { answer = ready; });
    rig.scheduler.settle();
    return answer.value_or(false);
}

} // namespace

TEST(ContactsModel, ChecksAccessReadsAndSpeaks) {
    ContactsRig rig;
    auto model = rig.ready();
    EXPECT_EQ(model->phase().kind, ContactsPhase::Kind::ready);
    EXPECT_EQ(model->contactCount(), 48);
    auto lines = rig.contactsLines();
    // Stops the test here if lines are missing, since the next checks index into the list.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "contacts: access authorized");
    EXPECT_EQ(lines[1], "contacts: 48 contacts, " + std::to_string(model->groups().size()) + " groups, " +
                            std::to_string(model->issues().size()) + " issues");
    // Each entry is group, trigger and, where given, the preferred variant, as the rig joins them;
    // the second line therefore ends in 2.
    EXPECT_EQ(rig.spoken, (std::vector<std::string>{"contacts_scan | contacts: reading",
                                                    "contacts_found | contacts: analyzed | 2"}));
    // The state after a first read: no issue is chosen, while c01's group is already selected.
    EXPECT_TRUE(model->selection().issues().empty());
    EXPECT_TRUE(model->selection().groups().count(groupWith(*model, "c01")->id));

    struct Case {
        ContactsAuthorizationStatus status;
        ContactsPhase phase;
        bool limited;
    } cases[] = {
        {ContactsAuthorizationStatus::limited, {ContactsPhase::Kind::ready}, true},
        {ContactsAuthorizationStatus::denied, ContactsPhase::permission(ContactsAuthorizationStatus::denied), false},
        {ContactsAuthorizationStatus::notDetermined,
         ContactsPhase::permission(ContactsAuthorizationStatus::notDetermined), false},
    };
    // The same model is checked again for each status, so a state left from the case before would
    // show up. Limited access still ends in a finished read, with the limited flag set.
    for (const auto& c : cases) {
        rig.status = c.status;
        model->checkAccess();
        rig.scheduler.settle();
        EXPECT_EQ(model->phase(), c.phase) << rawValue(c.status);
        EXPECT_EQ(model->isLimited(), c.limited);
    }
    // The rig still reports notDetermined from the last case, so reaching ready is the work of
    // `grantAccess` and not of a changed status.
    model->grantAccess(); // the fixture reads at once
    rig.scheduler.settle();
    EXPECT_EQ(model->phase().kind, ContactsPhase::Kind::ready);

    LaunchHooks hooks;
    hooks.variables["DAZIRU_CONTACTS_FIXTURE"] = "";
    for (auto [value, expected] : {std::pair{"", ContactsAuthorizationStatus::authorized},
                                   {"bogus", ContactsAuthorizationStatus::authorized},
                                   {"limited", ContactsAuthorizationStatus::limited},
                                   {"denied", ContactsAuthorizationStatus::denied}}) {
        // An empty or unknown value falls back to authorized; a known name is taken as it is.
        hooks.variables["DAZIRU_CONTACTS_STATUS"] = value;
        EXPECT_EQ(ContactsEnvironment::make(ContactsHooks::parse(hooks)).status(), expected) << value;
    }
}

TEST(ContactsModel, ARereadKeepsChoicesWhileTheirCardsStayTheSame) {
    ContactsRig rig;
    auto model = rig.ready();
    // Ids are copied out because the reads below rebuild the groups.
    const std::string jurgen = groupWith(*model, "c05")->id, leopold = groupWith(*model, "c01")->id;
    const auto& offered = model->suggestions().at(jurgen).nameCandidates;
    // Looks for a name that differs from the one already chosen, as picking the same one would not
    // show whether the choice survives a read.
    auto other = std::find_if(offered.begin(), offered.end(), [&](const auto& candidate) {
        return !(candidate == model->suggestions().at(jurgen).chosenName);
    });
    ASSERT_NE(other, offered.end());
    // A copy, since the candidates belong to a suggestion that `resolve` and the next read may
    // replace.
    auto chosen = *other;
    model->resolve(MergeChoice::ofName(chosen), jurgen);
    // The group was selected by the first read, so this toggle deselects it; the two issues below
    // were not, so theirs select them.
    model->toggleGroup(leopold);
    model->toggleIssue("empty:c33");
    model->toggleIssue("noPhoneOrEmail:c37");

    ASSERT_TRUE(read(rig, *model));
    EXPECT_EQ(model->suggestions().at(jurgen).chosenName, chosen);
    EXPECT_FALSE(model->selection().groups().count(leopold)) << "a deselected group stays deselected";
    EXPECT_EQ(model->selection().issues(), (std::set<std::string>{"empty:c33", "noPhoneOrEmail:c37"}));

    // c07 is a member of the group with the changed name, so its edit makes that choice stale.
    // Deleting c33 takes its issue away, while the choice for the untouched c37 has to stay.
    rig.edit("c07", [](ContactSnapshot& card) { card.nickname = "Jogi"; });
    rig.store->apply({{}, {"c33"}});
    ASSERT_TRUE(read(rig, *model));
    EXPECT_FALSE(model->suggestions().at(jurgen).chosenName == chosen) << "a changed card brings a fresh plan";
    EXPECT_EQ(model->selection().issues(), std::set<std::string>{"noPhoneOrEmail:c37"});

    model->checkAccess(); // a read without keeping choices
    rig.scheduler.settle();
    // Back to the defaults of a first read: no issues chosen, and the group deselected above
    // selected again.
    EXPECT_TRUE(model->selection().issues().empty());
    EXPECT_TRUE(model->selection().groups().count(leopold));
}

TEST(ContactsModel, SelectsAllPerTabAndKeepsOtherTabs) {
    ContactsRig rig;
    auto model = rig.ready();
    for (ContactsTab tab : kAllContactsTabs) {
        // A copy from before this tab is touched, to compare the groups and issues that it does
        // not show.
        auto before = model->selection();
        model->setTab(tab);
        model->setAll(true);
        EXPECT_EQ(model->tabSelection(), SelectionState::all) << rawValue(tab);
        model->setAll(false);
        EXPECT_EQ(model->tabSelection(), SelectionState::none) << rawValue(tab);
        for (const auto& group : model->groups()) {
            // Groups shown on this tab are meant to change; the check below is for those that
            // `setAll` had no business with.
            if (tabShows(tab, group.kind)) continue;
            EXPECT_EQ(model->selection().groups().count(group.id), before.groups().count(group.id))
                << rawValue(tab) << " " << group.id;
        }
        if (tab != ContactsTab::issues) {
            EXPECT_EQ(model->selection().issues(), before.issues());
        }
    }
    // Each tab was left with `setAll(false)`, so nothing may remain chosen once the loop has been
    // through all tabs.
    EXPECT_FALSE(model->hasSelection());
    rig.store = std::make_shared<daziru::contacts::MemoryContactStore>();
    ContactsRig empty;
    empty.store = std::make_shared<daziru::contacts::MemoryContactStore>();
    auto none = empty.ready();
    // With nothing to choose, "all of zero" would be true as well; the state must be none.
    EXPECT_EQ(none->tabSelection(), SelectionState::none) << "an empty tab";
}

TEST(ContactsModel, NeverMergeDropsTheGroupAndKeepsOtherChoices) {
    ContactsRig rig;
    auto model = rig.ready();
    const std::string leopold = groupWith(*model, "c01")->id;
    model->toggleGroup(leopold);
    model->toggleIssue("empty:c33");
    // A copy and not the pointer, because `neverMerge` takes this very group out of the list.
    ContactGroup jurgen = *groupWith(*model, "c05");
    model->neverMerge(jurgen);
    rig.scheduler.settle();
    // The line names all three members, so the whole group is put on the list and not just c05.
    EXPECT_EQ(rig.log.linesStartingWith("contacts: never merge"),
              std::vector<std::string>{"contacts: never merge c05,c06,c07"});
    // c05 may not turn up in any other group either, alone with c06 or with c07.
    EXPECT_EQ(groupWith(*model, "c05"), nullptr);
    EXPECT_FALSE(model->selection().groups().count(leopold));
    EXPECT_EQ(model->selection().issues(), std::set<std::string>{"empty:c33"});
    ASSERT_TRUE(read(rig, *model));
    EXPECT_EQ(groupWith(*model, "c05"), nullptr) << "the pair list outlives the read";
}

TEST(ContactsModel, FullCareReadNeverAsksAndLeavesARunAlone) {
    ContactsRig rig;
    auto model = rig.ready();
    model->requestCleanup();
    model->confirmCleanup();
    ASSERT_EQ(model->phase().kind, ContactsPhase::Kind::working);
    std::optional<bool> answer;
    model->analyzeIfAllowed([&](bool ready) { answer = ready; });
    // There is no settling in between, so the answer has to come inside the call itself while a
    // run is under way.
    EXPECT_EQ(answer, true);
    EXPECT_EQ(model->phase().kind, ContactsPhase::Kind::working);
    // Advances the test clock in steps of 0.05, at most 200 of them, so that the open run can end
    // before access is taken away.
    rig.run(*model);

    rig.status = ContactsAuthorizationStatus::denied;
    rig.log.clear();
    // The model was ready before, so this also shows that access is looked up anew for each such
    // read.
    EXPECT_FALSE(read(rig, *model));
    EXPECT_EQ(rig.contactsLines(), std::vector<std::string>{"contacts: access denied, not asked from Full Care"});
    EXPECT_EQ(model->phase(), ContactsPhase::permission(ContactsAuthorizationStatus::denied));
}

// Each fetch waits until the test lets it go, and answers with its own cards.
class GatedStore final : public daziru::contacts::ContactStore {
public:
    // Calls are numbered in the order they arrive, and call n answers with n + 2 cards: call 0
    // gives 2, call 1 gives 3, call 2 gives 4. The contact count of the model thus tells which
    // read it shows.
    std::vector<ContactSnapshot> fetchAllContacts() override {
        std::unique_lock lock(mutex_);
        int call = calls_++;
        changed_.notify_all();
        // Waiting gives the mutex up, so several fetches can be held at once and `release` can
        // still get in. The set is looked at again after each wake-up, because one condition
        // serves both the fetches and `waitForCalls`.
        changed_.wait(lock, [&] { return released_.count(call) > 0; });
        std::vector<ContactSnapshot> cards(std::size_t(call + 2));
        for (std::size_t i = 0; i < cards.size(); ++i) cards[i].identifier = "r" + std::to_string(i);
        return cards;
    }
    daziru::contacts::ContactVCardExport exportAllContactsAsVCard() override { return {}; }
    std::map<std::string, std::string> apply(const daziru::contacts::ContactChangeBatch&) override { return {}; }
    void release(int call) {
        std::lock_guard lock(mutex_);
        // The number is kept in a set, so a release that comes before its fetch is not lost.
        released_.insert(call);
        changed_.notify_all();
    }
    // Returns once that many fetches have begun; it says nothing about their having finished.
    void waitForCalls(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return calls_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
    std::set<int> released_;
};

TEST(ContactsModel, OfTwoReadsTheLastToCompleteWins) {
    ContactsRig rig;
    // Fetches must run on threads of their own here: run inline, the first would wait on the
    // test's thread for a release that this thread could no longer give.
    rig.scheduler.setRunsDetachedInline(false);
    auto gated = std::make_shared<GatedStore>();
    rig.store = gated;
    auto model = rig.make();
    model->checkAccess();
    model->checkAccess();
    // Both fetches have to be waiting before the third request is made, otherwise the numbers 0
    // and 1 would not surely belong to the two access checks.
    gated->waitForCalls(2);
    std::optional<bool> answer;
    model->analyzeIfAllowed([&](bool ready) { answer = ready; });
    gated->release(1); // the second read completes first
    // A count of 3 is the answer of call 1.
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->contactCount() == 3; }));
    EXPECT_FALSE(answer.has_value()) << "Full Care waits for the read still running";
    gated->release(0);
    // The count falls from 3 to 2 because call 0, though started earlier, completes later and
    // replaces what was shown.
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->contactCount() == 2; })) << "the last to complete wins";
    // The read for Full Care is a fetch of its own, call number 2, and its answer brings the 4
    // cards expected below.
    gated->waitForCalls(3);
    gated->release(2);
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, true);
    EXPECT_EQ(model->contactCount(), 4);
    rig.scheduler.settle();
}

TEST(ContactsModel, RevealsOnlyOurOwnBackupFiles) {
    ContactsRig rig;
    rig.tmp.writeFile("b/Contacts-Backup-2026-01-02_03-04-05.vcf", "BEGIN:VCARD\r\nEND:VCARD\r\n");
    rig.tmp.writeFile("b/notes.txt", "x");
    // The link has a fitting name and a target that exists, so it is refused for being a link.
    fs::create_symlink(rig.tmp / "b/notes.txt", rig.tmp / "b/Contacts-Backup-link.vcf");
    // A folder with a fitting name: the name alone is not enough, it must be a regular file.
    fs::create_directories(rig.tmp / "b/Contacts-Backup-folder.vcf");
    struct Case {
        std::string path;
        bool shown;
    } cases[] = {
        {(rig.tmp / "b/Contacts-Backup-2026-01-02_03-04-05.vcf").string(), true},
        {(rig.tmp / "b/notes.txt").string(), false},
        {(rig.tmp / "b/Contacts-Backup-link.vcf").string(), false},
        {(rig.tmp / "b/Contacts-Backup-folder.vcf").string(), false},
        {(rig.tmp / "b/Contacts-Backup-missing.vcf").string(), false},
        {"/etc/passwd", false},
    };
    // A new model for each case, as the path of the last backup comes from the environment handed
    // to it. The list of revealed paths belongs to the rig and is emptied each time.
    for (const auto& c : cases) {
        auto environment = rig.environment();
        environment.loadLastBackup = [&] { return c.path; };
        ContactsModel model(environment, rig.services(), ContactsHooks::parse(rig.hooks));
        rig.revealed.clear();
        model.revealBackup();
        EXPECT_EQ(rig.revealed, c.shown ? std::vector<std::string>{c.path} : std::vector<std::string>{}) << c.path;
    }
}

TEST(ContactsModel, TheButtonOfAFailedReadTriesTheReadAgain) {
    ContactsRig rig;
    auto store = std::make_shared<daziru::contacts::MemoryContactStore>(FixtureContacts::all());
    bool failing = true;
    // The flag is captured by reference, so the same store can fail first and answer later without
    // being replaced.
    store->beforeFetch = [&] {
        if (failing) throw daziru::contacts::ContactStoreError(1, "the folder went away");
    };
    rig.store = store;
    // `ready` does not check how the read ended, so it also returns a model whose read failed.
    auto model = rig.ready();
    ASSERT_EQ(model->phase().kind, ContactsPhase::Kind::failed);
    failing = false;
    model->grantAccess();
    rig.scheduler.settle();
    EXPECT_EQ(model->phase().kind, ContactsPhase::Kind::ready);
    EXPECT_EQ(model->contactCount(), 48);
    const auto lines = rig.contactsLines();
    // One line for each attempt: the button goes through the access check again and does not just
    // repeat the fetch.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "contacts: access authorized"), 2);
}

TEST(ContactsModel, TheAnalysisKeepsTheMatchKeysOfEveryCardAndMergedCard) {
    ContactsRig rig;
    auto model = rig.ready();
    // The kept keys must equal keys computed afresh with the model's own normalizer, or matching
    // would work on outdated numbers and names.
    for (const auto& [id, card] : model->contacts()) {
        const CardMatchKeys* keys = model->matchKeys(card);
        ASSERT_NE(keys, nullptr) << id;
        EXPECT_EQ(*keys, CardMatchKeys::of(card, model->normalizer())) << id;
    }
    // Merged cards are results of the analysis and not entries of the address book, so they need a
    // check of their own.
    for (const auto& [id, suggestion] : model->suggestions()) {
        const CardMatchKeys* keys = model->matchKeys(suggestion.merged);
        ASSERT_NE(keys, nullptr) << id;
        EXPECT_EQ(*keys, CardMatchKeys::of(suggestion.merged, model->normalizer())) << id;
    }
    // A card whose numbers differ from the analysed one has no keys there.
    ContactSnapshot changed = model->contacts().at("c01");
    changed.phoneNumbers.front().value = "+43 1 000000";
    EXPECT_EQ(model->matchKeys(changed), nullptr);
    // The shared keys of c01's group are among its members' keys.
    const ContactGroup* group = groupWith(*model, "c01");
    ASSERT_NE(group, nullptr);
    const auto& phones = model->matchKeys(model->contacts().at("c01"))->phones;
    ASSERT_EQ(phones.size(), 1u);
    // The group holds its shared number in the same normalized form as the card's keys, so the two
    // can be compared directly.
    EXPECT_EQ(phones.front(), group->sharedPhoneNumbers.front());
}

// A merge that takes a card out of another account folder is named, with that account: a sync
// tool would delete the card there too.
TEST(ContactsModel, NamesMergesThatRemoveACardFromAnotherAccount) {
    // The part of the identifier before the slash is the account, and no slash means the account
    // with the empty name. The family name is the same throughout, so given name and number make
    // the groups.
    auto card = [](std::string id, std::string given, std::string phone) {
        ContactSnapshot snapshot;
        snapshot.identifier = std::move(id);
        snapshot.givenName = std::move(given);
        snapshot.familyName = "Zell";
        snapshot.phoneNumbers.push_back({std::nullopt, std::move(phone)});
        return snapshot;
    };
    ContactsRig rig;
    rig.store = std::make_shared<daziru::contacts::MemoryContactStore>(std::vector<ContactSnapshot>{
        card("a.vcf", "Anna", "0664 1111111"), card("work/a.vcf", "Anna", "+43 664 1111111"),
        card("work/b.vcf", "Bert", "0664 2222222"), card("work/b2.vcf", "Bert", "+43 664 2222222"),
        card("home/c.vcf", "Carl", "0664 3333333"), card("work/c.vcf", "Carl", "+43 664 3333333"),
        card("home/c2.vcf", "Carl", "0043 664 3333333")});
    ContactsEnvironment environment = rig.environment();
    // The rig's hooks ask for the fixture, which is switched off here so that the cards count as
    // coming from account folders. The path is never read from, since the cards come from the
    // memory store.
    environment.fixture = false;
    environment.folder = "/home/u/.contacts";
    ContactsModel model(std::move(environment), rig.services(), {});
    model.checkAccess();
    rig.scheduler.settle();
    // 0664 1111111 and +43 664 1111111 are one number, and likewise for the others, which makes
    // one group each for Anna, Bert and Carl.
    ASSERT_EQ(model.groups().size(), 3u);
    model.setAll(true);
    auto crossings = model.crossAccountMerges();
    ASSERT_EQ(crossings.size(), 2u) << "Bert's cards share one account";
    for (const auto& crossing : crossings) {
        // One card of each merge survives, so one of the two accounts loses cards. Carl has two
        // cards in home, yet home would be named once.
        ASSERT_EQ(crossing.accounts.size(), 1u);
        // The test leaves open which card survives, so either of the accounts involved is
        // accepted.
        if (crossing.name == "Anna Zell")
            EXPECT_TRUE(crossing.accounts[0] == "" || crossing.accounts[0] == "work");
        else
            EXPECT_TRUE(crossing.name == "Carl Zell" &&
                        (crossing.accounts[0] == "home" || crossing.accounts[0] == "work"));
    }
    // Crossings are counted for selected merges alone, so without a selection there is nothing to
    // name.
    model.setAll(false);
    EXPECT_TRUE(model.crossAccountMerges().empty());
}

// The folder setting: "~" is the home, a relative path is refused and nothing is made for it.
TEST(ContactsModel, TheFolderSettingExpandsTheHomeAndRefusesARelativePath) {
    daziru::test::TempDir tmp;
    daziru::platform::EnvironmentOverride variables({{"HOME", (tmp / "home").string()}});
    auto defaults = std::make_shared<daziru::platform::MemoryDefaults>();
    // Puts back the process-wide defaults and working folder even when an assertion leaves the
    // test early. It is declared after the temporary folder and so destroyed before it, which
    // takes the process out of that folder before it goes away.
    struct Restore {
        std::shared_ptr<daziru::platform::UserDefaults> defaults;
        fs::path folder = fs::current_path();
        ~Restore() {
            daziru::platform::setStandardDefaults(defaults);
            fs::current_path(folder);
        }
    } restore{daziru::platform::setStandardDefaults(defaults)};
    // The working folder is empty, so a folder wrongly made for a relative path would be seen by
    // the count at the end.
    fs::current_path(tmp.path());
    struct Case {
        std::string setting;
        std::string folder;
    };
    for (const Case& c : std::vector<Case>{{"", (tmp / "home/.contacts").string()},
                                           {"~", (tmp / "home").string()},
                                           {"~/Kontakte", (tmp / "home/Kontakte").string()},
                                           {"/srv/book", "/srv/book"}}) {
        defaults->setString("contactsFolder", c.setting);
        auto environment = ContactsEnvironment::make({});
        EXPECT_EQ(environment.folder, c.folder) << c.setting;
        EXPECT_FALSE(environment.folderRefused) << c.setting;
    }
    // "~other/book" is among the refused: a tilde stands for the home just when it is alone or
    // followed by a slash.
    for (std::string relative : {"contacts", "~other/book", "./x"}) {
        defaults->setString("contactsFolder", relative);
        auto environment = ContactsEnvironment::make({});
        EXPECT_TRUE(environment.folderRefused) << relative;
        EXPECT_EQ(environment.status(), ContactsAuthorizationStatus::denied);
        // Refusal also reaches the store, so code that skips the status check gets an error and
        // not an empty address book.
        EXPECT_THROW(environment.makeStore()->fetchAllContacts(), daziru::contacts::ContactStoreError);
    }
    // The home folder is also below this one and was not made either, so expanding a path creates
    // nothing.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 0)
        << "no folder made in the working folder";
}

// Without a vCard folder the model waits on the access face and, asked again, only looks again:
// no folder is made, so no empty address book stands in for the missing one.
TEST(ContactsModel, AMissingAddressBookIsLookedForAndNeverMade) {
    daziru::test::TempDir tmp;
    auto defaults = std::make_shared<daziru::platform::MemoryDefaults>();
    // The defaults are shared by the whole process, so the destructor hands the previous ones back
    // however the test ends.
    struct Restore {
        std::shared_ptr<daziru::platform::UserDefaults> defaults;
        ~Restore() { daziru::platform::setStandardDefaults(defaults); }
    } restore{daziru::platform::setStandardDefaults(defaults)};
    const fs::path folder = tmp / "book";
    defaults->setString("contactsFolder", folder.string());
    ContactsRig rig;
    ContactsModel model(ContactsEnvironment::make({}), rig.services(), {});
    const auto missing = ContactsPhase::permission(ContactsAuthorizationStatus::notDetermined);
    model.markStarted();
    model.checkAccess();
    rig.scheduler.settle();
    EXPECT_EQ(model.phase(), missing);
    model.grantAccess();
    rig.scheduler.settle();
    EXPECT_EQ(model.phase(), missing);
    EXPECT_FALSE(fs::exists(folder));
    const auto lines = rig.contactsLines();
    // One line from `checkAccess` and one from `grantAccess`, which shows that the second looked
    // at the disk again.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "contacts: no address book at " + folder.string()), 2);

    // Once the folder is there, looking again reads it.
    fs::create_directory(folder);
    model.grantAccess();
    rig.scheduler.settle();
    // An existing folder without cards is a valid address book: the model becomes ready with 0
    // contacts, unlike the missing folder before.
    EXPECT_EQ(model.phase().kind, ContactsPhase::Kind::ready);
    EXPECT_EQ(model.contactCount(), 0);
}

namespace {

// Everything the screen reads of an analysis and the choices.
auto shownState(const ContactsModel& model) {
    // The tuple holds copies, so a picture taken earlier stays as it was while the model moves on.
    // A value the screen newly depends on belongs in here, or the tests below will not notice when
    // it changes too early.
    return std::make_tuple(model.phase().kind, model.contactCount(), model.contacts(), model.groups(),
                           model.suggestions(), model.issues(), model.selection(), model.removedCount(),
                           model.listed(ContactsTab::duplicates), model.groupCount(ContactsTab::duplicates),
                           model.tabSelection());
}

} // namespace

// A long book reaches the screen a slice per turn of the event loop; until the last slice the
// model shows what it showed before, and it ends as one handed over in one go, also when the
// choices change, a run starts or another analysis comes while the slices come.
TEST(ContactsModel, ALongBookIsHandedOverInSlicesAndEndsTheSame) {
    using Step = std::function<void(ContactsRig&, ContactsModel&)>;
    // Reads through `analyzeIfAllowed`, which keeps the choices, where `checkAccess` would reset
    // them.
    const auto reread = [](ContactsRig&, ContactsModel& model) { model.analyzeIfAllowed([](bool) {}); };
    const auto neverMerge = [](ContactsRig&, ContactsModel& model) { model.neverMerge(model.groups()[1]); };
    struct Case {
        const char* name;
        Step before;  // on the ready model
        Step start;   // starts the hand-over that is sliced
        Step between; // once it has begun, on the sliced model alone
        Step after;   // on the reference, where the sliced model took `between`
    };
    const auto toggleThird = [](ContactsRig&, ContactsModel& model) { model.toggleGroup(model.groups()[3].id); };
    const auto none = [](ContactsRig&, ContactsModel&) {};
    const Case cases[] = {
        {"the first read", none, none, none, none},
        {"a re-read keeping choices", toggleThird, reread, none, none},
        {"a choice while a re-read comes", none, reread, toggleThird, toggleThird},
        {"a never-merge", toggleThird, neverMerge, none, none},
        {"a second read while one comes", none, reread,
         [](ContactsRig& rig, ContactsModel& model) {
             // Group 5 has two cards, as 5 is not divisible by 3. Without g5-0 one card is left,
             // so the second analysis has one group fewer and cannot be mistaken for the first.
             rig.store->apply({{}, {"g5-0"}});
             model.analyzeIfAllowed([](bool) {});
         },
         [](ContactsRig& rig, ContactsModel& model) {
             rig.store->apply({{}, {"g5-0"}});
             model.analyzeIfAllowed([](bool) {});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool first = std::string(c.name) == "the first read";
        const auto book = longAddressBook(200, 40);
        ContactsRig whole, sliced;
        whole.store = std::make_shared<daziru::contacts::MemoryContactStore>(book);
        sliced.store = std::make_shared<daziru::contacts::MemoryContactStore>(book);
        // The reference goes through the same steps but settles after each, so its later step
        // meets a finished hand-over.
        auto reference = whole.ready();
        c.before(whole, *reference);
        c.start(whole, *reference);
        whole.scheduler.settle();
        c.after(whole, *reference);
        whole.scheduler.settle();

        ContactsServices services = sliced.services();
        // With no time for a slice, each turn does as little as it can, which spreads the
        // hand-over over as many turns as possible.
        services.handoverSlice = 0;
        ContactsModel model(sliced.environment(), services, ContactsHooks::parse(sliced.hooks));
        model.markStarted();
        model.checkAccess();
        // In the first case the read to be sliced is the one just started, so it must not be
        // settled here.
        if (!first) {
            sliced.scheduler.settle();
            c.before(sliced, model);
        }
        c.start(sliced, model);
        // Taken before any post has run, so it holds what the model must go on showing until the
        // last slice.
        auto shownBefore = shownState(model);
        int turns = 0;
        bool between = false;
        while (sliced.scheduler.runNextPost()) {
            ++turns;
            // Turns before the hand-over begins, and the one that ends it, are not compared: there
            // the model may change.
            if (!model.isHandingOver()) continue;
            EXPECT_TRUE(shownState(model) == shownBefore) << "turn " << turns;
            // Runs once, in the first turn that finds the hand-over open. A toggle shows at once,
            // so the picture is taken again afterwards and later turns are held to the new one.
            if (!between) c.between(sliced, model);
            if (!between) shownBefore = shownState(model);
            between = true;
        }
        sliced.scheduler.settle();
        EXPECT_GE(turns, 3) << "a slice per turn";
        EXPECT_FALSE(model.isHandingOver());
        EXPECT_EQ(model.phase().kind, ContactsPhase::Kind::ready);
        // Guards the comparison below against two models that agree because both are nearly empty;
        // of 200 groups a case loses one at most.
        EXPECT_GT(model.groups().size(), 150u);
        EXPECT_TRUE(shownState(model) == shownState(*reference));
    }
}

// The move of a hand-over, announced at once, takes a turn of its own after the last slice, so
// that a frame can come between the two; a first read and a re-read alike.
TEST(ContactsModel, AHandOverMovesInATurnAfterItsLastSlice) {
    ContactsRig rig;
    rig.store = std::make_shared<daziru::contacts::MemoryContactStore>(longAddressBook(60, 10));
    ContactsServices services = rig.services();
    services.handoverSlice = 1000; // every slice's work in the first one
    ContactsModel model(rig.environment(), services, ContactsHooks::parse(rig.hooks));
    int announced = 0;
    // Counts the announcements, so that the move can be tied to exactly one of them.
    QObject::connect(&model, &ContactsModel::changed, [&] { ++announced; });
    model.markStarted();
    for (const char* read : {"the first read", "a re-read"}) {
        SCOPED_TRACE(read);
        model.checkAccess();
        // Stops at the first turn after which the hand-over is open; with this slice length, that
        // turn has also done the work of the slices.
        while (!model.isHandingOver() && rig.scheduler.runNextPost()) {
        }
        ASSERT_TRUE(model.isHandingOver());
        const auto shown = shownState(model);
        const int before = announced;
        // Had the move been made along with the last slice, no post would be left and no frame
        // could come in between.
        EXPECT_EQ(rig.scheduler.queuedPosts(), 1u) << "the move alone is left";
        ASSERT_TRUE(rig.scheduler.runNextPost());
        EXPECT_FALSE(model.isHandingOver());
        EXPECT_EQ(announced, before + 1);
        EXPECT_EQ(model.phase().kind, ContactsPhase::Kind::ready);
        EXPECT_EQ(model.groups().size(), 60u);
        // A re-read of the unchanged book ends in the same state, so a difference can be expected
        // of the first read alone.
        if (std::string(read) == "the first read") {
            EXPECT_FALSE(shownState(model) == shown);
        }
        rig.scheduler.settle();
    }
}

// A run confirmed while a never-merge is handed over acts on what the sheet showed and is not
// overtaken by it.
TEST(ContactsModel, ARunDropsAHandOverStillComing) {
    ContactsRig rig;
    rig.store = std::make_shared<daziru::contacts::MemoryContactStore>(longAddressBook(60, 0));
    ContactsServices services = rig.services();
    services.handoverSlice = 0;
    ContactsModel model(rig.environment(), services, ContactsHooks::parse(rig.hooks));
    model.markStarted();
    model.checkAccess();
    rig.scheduler.settle();
    // Taken before the never-merge, so the group that is about to go is still counted if it was
    // chosen.
    const auto chosen = model.selectedSuggestions();
    model.neverMerge(model.groups()[0]);
    // One turn opens the hand-over and, with slices of no length, leaves it unfinished when the
    // run is confirmed.
    ASSERT_TRUE(rig.scheduler.runNextPost());
    ASSERT_TRUE(model.isHandingOver());
    rig.run(model);
    EXPECT_FALSE(model.isHandingOver());
    ASSERT_TRUE(model.result());
    // Equality with the earlier choice shows that the run took the groups as displayed. Had the
    // pending result come first, a chosen group 0 would be missing from the count.
    EXPECT_EQ(model.result()->mergedGroups, int(chosen.size()));
    EXPECT_EQ(model.phase().kind, ContactsPhase::Kind::ready);
}
