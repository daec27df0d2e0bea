/*
 * Checks that the cleanup scan and the contacts model behave as contributors to Full Care: what
 * they offer, what a run removes and what they answer when they cannot take part. ScanStage
 * supplies a fake disk and a scheduler. A test fills the disk, scans until the phase is done, and
 * only then asks for safe items or starts a run, whose result arrives later through a callback.
 * One test puts the scan model into a real FullCareModel on the same scheduler to cover the path
 * between the two.
 */
#include "VuzavoVuzeraz/Cleanup/ScanModel.h"
#include "VuzavoVuzeraz/FullCare/FullCareModel.h"
#include "tests/VuzavoVuzerazCore/ContactsRig.h"
#include "tests/VuzavoVuzerazCore/FullCareRig.h"
#include "tests/VuzavoVuzerazCore/ScanModelStage.h"

#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::test;

namespace {

// Keeps the order of the items, since the order is part of what is compared.
std::vector<std::string> ids(const std::vector<FullCareRunItem>& items) {
    std::vector<std::string> result;
    for (const auto& item : items) result.push_back(item.id);
    return result;
}

// Starts a run with nothing left out and turns the scheduler until the callback has come. If it
// never comes, the empty optional equals no result and the caller's comparison fails.
std::optional<FullCareRunResult> runSafe(ScanStage& stage, ScanModel& scan) {
    std::optional<FullCareRunResult> result;
    scan.fullCareRunSafe({}, [&](FullCareRunResult answer) { result = answer; });
    stage.runUntil([&] { return result.has_value(); });
    return result;
}

} // namespace

TEST(ScanModelFullCare, SafeItemsOnlyWhenDoneLargestFirstInCatalogueOrderOnTies) {
    ScanStage stage;
    // logs and npm tie; huggingface is not preselected, so never safe.
    stage.disk.add("logs", {item("l1", 300)});
    stage.disk.add("npm", {item("n1", 300)});
    stage.disk.add("caches", {item("c1", 900)});
    // The largest of the four, so it would head the list if items that are not preselected were
    // offered.
    stage.disk.add("huggingface", {item("h1", 5000)});
    auto& scan = stage.makeFake();
    EXPECT_TRUE(scan.fullCareSafeItems().empty()); // ready
    scan.startScan();
    EXPECT_TRUE(scan.fullCareSafeItems().empty()); // scanning
    ASSERT_TRUE(stage.runUntilPhase(ScanPhase::done));

    auto items = scan.fullCareSafeItems();
    // 900 comes first. The two categories of 300 keep the catalogue's order, logs before npm, so
    // the list does not change from one read to the next.
    EXPECT_EQ(ids(items), (std::vector<std::string>{"caches", "logs", "npm"}));
    EXPECT_EQ(items[0].symbol, "square.stack.3d.up.fill");
    EXPECT_EQ(items[0].title, "User Caches");
    EXPECT_EQ(items[0].count, 1);
    EXPECT_EQ(items[0].bytes, 900);
    EXPECT_EQ(scan.fullCareLiveBytes(), scan.total());

    std::optional<FullCareRunResult> result;
    scan.fullCareRunSafe({}, [&](FullCareRunResult answer) { result = answer; });
    // The phase changes within the call itself, before the scheduler turns, so the items are
    // withdrawn at once and cannot be offered twice.
    EXPECT_EQ(scan.phase(), ScanPhase::cleaning);
    EXPECT_TRUE(scan.fullCareSafeItems().empty()); // cleaning
    ASSERT_TRUE(stage.runUntil([&] { return result.has_value(); }));
    // The fields are bytes removed, failures, and how many of those bytes went to the Trash: 900 +
    // 300 + 300 = 1500, with none failed.
    EXPECT_EQ(result, (FullCareRunResult{1500, 0, 1500})); // all of it in the Trash
    EXPECT_EQ(scan.phase(), ScanPhase::clean);
    EXPECT_TRUE(scan.fullCareSafeItems().empty()); // clean
}

TEST(ScanModelFullCare, ARunThatCleansNothingReportsNothingOfAnEarlierClean) {
    ScanStage stage;
    stage.disk.add("caches", {item("c1", 900)});
    auto& scan = stage.makeFake();
    scan.startScan();
    ASSERT_TRUE(stage.runUntilPhase(ScanPhase::done));
    // A clean from the Cleanup screen leaves its freed bytes in the model.
    scan.requestCleaning();
    scan.confirmCleaning();
    ASSERT_TRUE(stage.runUntilPhase(ScanPhase::clean));
    // Makes sure that there is an old figure to confuse with a new one; otherwise the next check
    // would prove nothing.
    ASSERT_EQ(scan.freedTotal(), 900);
    EXPECT_EQ(runSafe(stage, scan), (FullCareRunResult{0, 0})) << "phase clean: nothing cleaned";

    // Done again, but with nothing safe selected.
    scan.reset();
    scan.startScan();
    ASSERT_TRUE(stage.runUntilPhase(ScanPhase::done));
    // The scan has found 900 bytes again, but deselecting everything leaves the run without work.
    // It must still answer, or a Full Care pass would wait for it.
    scan.setAll(false);
    EXPECT_EQ(runSafe(stage, scan), (FullCareRunResult{0, 0})) << "nothing safe selected";
    EXPECT_EQ(scan.phase(), ScanPhase::done);
}

// A contributor names the path and size of each item so that overlaps with other modules can be
// found. The run then receives the paths to leave out.
TEST(ScanModelFullCare, SafeItemsNameTheirPathsAndARunLeavesOutWhatAnotherModuleRemoves) {
    ScanStage stage;
    stage.disk.add("caches", {item("c1", 900), item("c2", 300)});
    stage.disk.add("logs", {item("l1", 50)});
    auto& scan = stage.makeFake();
    scan.startScan();
    ASSERT_TRUE(stage.runUntilPhase(ScanPhase::done));
    auto items = scan.fullCareSafeItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].paths, (std::vector<FullCarePath>{{"/fake/caches/c1", 900}, {"/fake/caches/c2", 300}}));

    std::optional<FullCareRunResult> result;
    // Of 900, 300 and 50 bytes the 300 are held back, so 950 are removed. The category keeps c2 as
    // its one remaining item.
    scan.fullCareRunSafe({"/fake/caches/c2"}, [&](FullCareRunResult answer) { result = answer; });
    ASSERT_TRUE(stage.runUntil([&] { return result.has_value(); }));
    // Everything went to the Trash; the item left out is neither removed nor failed.
    EXPECT_EQ(result, (FullCareRunResult{950, 0, 950}));
    EXPECT_EQ(scan.trashedTotal(), 950);
    ASSERT_NE(scan.category("caches"), nullptr);
    ASSERT_EQ(scan.category("caches")->items.size(), 1u);
    EXPECT_EQ(scan.category("caches")->items[0].id, "c2");
}

// Both conditions are needed: a tool is running and a developer category was found. Either one
// alone gives no warning.
TEST(ScanModelFullCare, TheWarningNamesTheRunningToolsOnlyForADeveloperCategory) {
    struct Case {
        std::vector<std::string> running;
        bool developer;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {{"Xcode", "Simulator"}, true, {"Quit these tools first, or they may recreate what is removed: Xcode and Simulator"}},
        {{}, true, {}},
        {{"Xcode"}, false, {}},
    };
    for (const Case& c : cases) {
        ScanStage stage;
        stage.disk.add("caches", {item("c1", 900)});
        // The category that makes the difference: without it the running Xcode in the last row is
        // not mentioned.
        if (c.developer) stage.disk.add("derivedData", {item("d1", 100)});
        ScanServices services = stage.fakeEnvironment();
        // The service has to be replaced before the stage builds the model from the services.
        services.runningTools = [running = c.running] { return running; };
        auto& scan = stage.make(std::move(services));
        scan.startScan();
        ASSERT_TRUE(stage.runUntilPhase(ScanPhase::done));
        EXPECT_EQ(scan.fullCareWarnings(), c.warnings);
    }
}

TEST(ScanModelFullCare, TheScanModelDrivesARealFullCarePass) {
    ScanStage stage;
    stage.disk.add("caches", {item("c1", 900)});
    auto& scan = stage.makeFake();
    FakeNavigator navigation;
    FullCareServices services;
    // Both models share one scheduler, so turning the stage moves the scan and the Full Care pass
    // together.
    services.scheduler = &stage.scheduler;
    // Returns no clip length, as if nothing had been spoken.
    services.speak = [](const std::string&, const std::string&, bool) { return std::optional<double>(); };
    services.tick = [] {};
    FullCareModel model({&scan}, navigation, services);
    int relayed = 0;
    QObject::connect(&model, &FullCareModel::contributorChanged, [&] { ++relayed; });

    model.startScan();
    ASSERT_TRUE(stage.runUntil([&] { return model.phase() == FullCarePhase::result; }));
    EXPECT_GT(relayed, 0) << "the scan model's changes reach the Full Care screen";
    EXPECT_EQ(model.state(AppModule::cleanup), FullCareState::finished(FullCareFinding::bytes(900)));
    EXPECT_EQ(model.safeBytes(), 900);
    // The shares are kept between reads and dropped by the scan model's change signal.
    scan.setAll(false);
    // A cached share would still say 900 here. The change signal from setAll has to drop it, in
    // both directions.
    EXPECT_EQ(model.safeBytes(), 0);
    scan.setAll(true);
    EXPECT_EQ(model.safeBytes(), 900);
    model.requestRun();
    model.confirmRun();
    ASSERT_TRUE(stage.runUntil([&] { return model.phase() == FullCarePhase::done; }));
    // The removed bytes come back through the real run of the scan model: 900 removed, none
    // failed, all 900 in the Trash.
    EXPECT_EQ(model.results().at(AppModule::cleanup), (FullCareRunResult{900, 0, 900}));
}

// A scan answers with the number of groups of the duplicate kind, not of all groups, and without
// permission it answers at once instead of prompting.
TEST(ContactsModelFullCare, CountsConfidentDuplicatesAndNeverAsksForAccess) {
    ContactsRig rig;
    auto model = rig.make();
    std::optional<FullCareFinding> finding;
    model->fullCareScan([&](FullCareFinding found) { finding = found; });
    rig.scheduler.settle();
    ASSERT_TRUE(finding);
    ASSERT_EQ(finding->kind, FullCareFinding::Kind::count);
    long confident = 0;
    // The comparison adds 1 for each group of the duplicate kind and 0 for the others.
    for (const auto& group : model->groups()) confident += group.kind == daziru::contacts::DuplicateGroupKind::duplicate;
    EXPECT_EQ(finding->value, confident);
    // Without a group of another kind, a model that counted every group would pass as well.
    EXPECT_LT(confident, long(model->groups().size())) << "the fixture also has groups of the other kinds";
    EXPECT_GT(confident, 0);

    // Reviewing on the duplicates tab changes nothing; from another tab it goes there.
    int changes = 0;
    QObject::connect(model.get(), &ContactsModel::changed, [&] { ++changes; });
    // The model is already on the duplicates tab, so a change signal here would cause needless
    // redraws.
    model->fullCareReview();
    EXPECT_EQ(changes, 0);
    model->setTab(ContactsTab::issues);
    model->fullCareReview();
    EXPECT_EQ(model->tab(), ContactsTab::duplicates);

    // Each status gets a rig of its own, with the status set before the model is made. Besides
    // answering unavailable, the model has to stay in the permission phase for that very status,
    // which shows that the Full Care scan did not ask.
    for (auto status : {ContactsAuthorizationStatus::notDetermined, ContactsAuthorizationStatus::denied}) {
        ContactsRig denied;
        denied.status = status;
        auto other = denied.make();
        std::optional<FullCareFinding> answer;
        other->fullCareScan([&](FullCareFinding found) { answer = found; });
        denied.scheduler.settle();
        EXPECT_EQ(answer, FullCareFinding::unavailable());
        EXPECT_EQ(other->phase(), ContactsPhase::permission(status)) << "waits for permission, asks nothing";
    }
}
