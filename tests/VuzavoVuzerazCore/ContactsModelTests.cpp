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

const ContactGroup* groupWith(const ContactsModel& model, const std::string& card) {
    for (const auto& group : model.groups())
        if (std::count(group.memberIdentifiers.begin(), group.memberIdentifiers.end(), card)) return &group;
    return nullptr;
}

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
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "contacts: access authorized");
    EXPECT_EQ(lines[1], "contacts: 48 contacts, " + std::to_string(model->groups().size()) + " groups, " +
                            std::to_string(model->issues().size()) + " issues");
    EXPECT_EQ(rig.spoken, (std::vector<std::string>{"contacts_scan | contacts: reading",
                                                    "contacts_found | contacts: analyzed | 2"}));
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
    for (const auto& c : cases) {
        rig.status = c.status;
        model->checkAccess();
        rig.scheduler.settle();
        EXPECT_EQ(model->phase(), c.phase) << rawValue(c.status);
        EXPECT_EQ(model->isLimited(), c.limited);
    }
    model->grantAccess(); // the fixture reads at once
    rig.scheduler.settle();
    EXPECT_EQ(model->phase().kind, ContactsPhase::Kind::ready);

    LaunchHooks hooks;
    hooks.variables["DAZIRU_CONTACTS_FIXTURE"] = "";
    for (auto [value, expected] : {std::pair{"", ContactsAuthorizationStatus::authorized},
                                   {"bogus", ContactsAuthorizationStatus::authorized},
                                   {"limited", ContactsAuthorizationStatus::limited},
                                   {"denied", ContactsAuthorizationStatus::denied}}) {
        hooks.variables["DAZIRU_CONTACTS_STATUS"] = value;
        EXPECT_EQ(ContactsEnvironment::make(ContactsHooks::parse(hooks)).status(), expected) << value;
    }
}

TEST(ContactsModel, ARereadKeepsChoicesWhileTheirCardsStayTheSame) {
    ContactsRig rig;
    auto model = rig.ready();
    const std::string jurgen = groupWith(*model, "c05")->id, leopold = groupWith(*model, "c01")->id;
    const auto& offered = model->suggestions().at(jurgen).nameCandidates;
    auto other = std::find_if(offered.begin(), offered.end(), [&](const auto& candidate) {
        return !(candidate == model->suggestions().at(jurgen).chosenName);
    });
    ASSERT_NE(other, offered.end());
    auto chosen = *other;
    model->resolve(MergeChoice::ofName(chosen), jurgen);
    model->toggleGroup(leopold);
    model->toggleIssue("empty:c33");
    model->toggleIssue("noPhoneOrEmail:c37");

    ASSERT_TRUE(read(rig, *model));
    EXPECT_EQ(model->suggestions().at(jurgen).chosenName, chosen);
    EXPECT_FALSE(model->selection().groups().count(leopold)) << "a deselected group stays deselected";
    EXPECT_EQ(model->selection().issues(), (std::set<std::string>{"empty:c33", "noPhoneOrEmail:c37"}));

    rig.edit("c07", [](ContactSnapshot& card) { card.nickname = "Jogi"; });
    rig.store->apply({{}, {"c33"}});
    ASSERT_TRUE(read(rig, *model));
    EXPECT_FALSE(model->suggestions().at(jurgen).chosenName == chosen) << "a changed card brings a fresh plan";
    EXPECT_EQ(model->selection().issues(), std::set<std::string>{"noPhoneOrEmail:c37"});

    model->checkAccess(); // a read without keeping choices
    rig.scheduler.settle();
    EXPECT_TRUE(model->selection().issues().empty());
    EXPECT_TRUE(model->selection().groups().count(leopold));
}

TEST(ContactsModel, SelectsAllPerTabAndKeepsOtherTabs) {
    ContactsRig rig;
    auto model = rig.ready();
    for (ContactsTab tab : kAllContactsTabs) {
        auto before = model->selection();
        model->setTab(tab);
        model->setAll(true);
        EXPECT_EQ(model->tabSelection(), SelectionState::all) << rawValue(tab);
        model->setAll(false);
        EXPECT_EQ(model->tabSelection(), SelectionState::none) << rawValue(tab);
        for (const auto& group : model->groups()) {
            if (tabShows(tab, group.kind)) continue;
            EXPECT_EQ(model->selection().groups().count(group.id), before.groups().count(group.id))
                << rawValue(tab) << " " << group.id;
        }
        if (tab != ContactsTab::issues) {
            EXPECT_EQ(model->selection().issues(), before.issues());
        }
    }
    EXPECT_FALSE(model->hasSelection());
    rig.store = std::make_shared<daziru::contacts::MemoryContactStore>();
    ContactsRig empty;
    empty.store = std::make_shared<daziru::contacts::MemoryContactStore>();
    auto none = empty.ready();
    EXPECT_EQ(none->tabSelection(), SelectionState::none) << "an empty tab";
}

TEST(ContactsModel, NeverMergeDropsTheGroupAndKeepsOtherChoices) {
    ContactsRig rig;
    auto model = rig.ready();
    const std::string leopold = groupWith(*model, "c01")->id;
    model->toggleGroup(leopold);
    model->toggleIssue("empty:c33");
    ContactGroup jurgen = *groupWith(*model, "c05");
    model->neverMerge(jurgen);
    rig.scheduler.settle();
    EXPECT_EQ(rig.log.linesStartingWith("contacts: never merge"),
              std::vector<std::string>{"contacts: never merge c05,c06,c07"});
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
    EXPECT_EQ(answer, true);
    EXPECT_EQ(model->phase().kind, ContactsPhase::Kind::working);
    rig.run(*model);

    rig.status = ContactsAuthorizationStatus::denied;
    rig.log.clear();
    EXPECT_FALSE(read(rig, *model));
    EXPECT_EQ(rig.contactsLines(), std::vector<std::string>{"contacts: access denied, not asked from Full Care"});
    EXPECT_EQ(model->phase(), ContactsPhase::permission(ContactsAuthorizationStatus::denied));
}

// Each fetch waits until the test lets it go, and answers with its own cards.
class GatedStore final : public daziru::contacts::ContactStore {
public:
    std::vector<ContactSnapshot> fetchAllContacts() override {
        std::unique_lock lock(mutex_);
        int call = calls_++;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_.count(call) > 0; });
        std::vector<ContactSnapshot> cards(std::size_t(call + 2));
        for (std::size_t i = 0; i < cards.size(); ++i) cards[i].identifier = "r" + std::to_string(i);
        return cards;
    }
    daziru::contacts::ContactVCardExport exportAllContactsAsVCard() override { return {}; }
    std::map<std::string, std::string> apply(const daziru::contacts::ContactChangeBatch&) override { return {}; }
    void release(int call) {
        std::lock_guard lock(mutex_);
        released_.insert(call);
        changed_.notify_all();
    }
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
    rig.scheduler.setRunsDetachedInline(false);
    auto gated = std::make_shared<GatedStore>();
    rig.store = gated;
    auto model = rig.make();
    model->checkAccess();
    model->checkAccess();
    gated->waitForCalls(2);
    std::optional<bool> answer;
    model->analyzeIfAllowed([&](bool ready) { answer = ready; });
    gated->release(1); // the second read completes first
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->contactCount() == 3; }));
    EXPECT_FALSE(answer.has_value()) << "Full Care waits for the read still running";
    gated->release(0);
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->contactCount() == 2; })) << "the last to complete wins";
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
    fs::create_symlink(rig.tmp / "b/notes.txt", rig.tmp / "b/Contacts-Backup-link.vcf");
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
    store->beforeFetch = [&] {
        if (failing) throw daziru::contacts::ContactStoreError(1, "the folder went away");
    };
    rig.store = store;
    auto model = rig.ready();
    ASSERT_EQ(model->phase().kind, ContactsPhase::Kind::failed);
    failing = false;
    model->grantAccess();
    rig.scheduler.settle();
    EXPECT_EQ(model->phase().kind, ContactsPhase::Kind::ready);
    EXPECT_EQ(model->contactCount(), 48);
    const auto lines = rig.contactsLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "contacts: access authorized"), 2);
}

TEST(ContactsModel, TheAnalysisKeepsTheMatchKeysOfEveryCardAndMergedCard) {
    ContactsRig rig;
    auto model = rig.ready();
    for (const auto& [id, card] : model->contacts()) {
        const CardMatchKeys* keys = model->matchKeys(card);
        ASSERT_NE(keys, nullptr) << id;
        EXPECT_EQ(*keys, CardMatchKeys::of(card, model->normalizer())) << id;
    }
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
    EXPECT_EQ(phones.front(), group->sharedPhoneNumbers.front());
}
