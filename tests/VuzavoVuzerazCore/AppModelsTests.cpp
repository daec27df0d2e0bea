/*
 * Checks the state the application's models start in. Building the whole set must hand the full
 * care model its contributors and the shared navigation without starting any work. The contacts
 * model must turn the access status it finds, or the one its hooks name, into a phase once
 * checkAccess runs. The set-up order matters: homes, test scheduler and scheduler override are in
 * place before the models that depend on them.
 */
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Cleanup/ScanModel.h"
#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Frame/AppModels.h"
#include "VuzavoVuzeraz/Frame/AppNavigation.h"
#include "VuzavoVuzeraz/FullCare/FullCareModel.h"
#include "VuzavoVuzeraz/Shell/FullCareContributor.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <gtest/gtest.h>

using namespace vuzavo;

TEST(AppModels, FullCareGetsItsContributorsInOrderAndNothingStarts) {
    test::KeepStandardDefaults keep;
    test::FixtureHome home;
    TestScheduler scheduler;
    MainSchedulerOverride main(scheduler);
    daziru::platform::LogCapture log;
    daziru::platform::MemoryDefaults defaults;
    SoundEngine sound{scheduler, {}};
    const LaunchHooks hooks = LaunchHooks::read();
    AppNavigation navigation(defaults, sound, hooks);

    AppModels models(navigation, hooks);
    std::vector<AppModule> order;
    for (const FullCareContributor* contributor : models.fullCare().contributors())
        order.push_back(contributor->fullCareModule());
    // The order differs from the AppModule values: protection comes second here, before clutter,
    // but follows performance there. Disk lens and drives contribute nothing.
    EXPECT_EQ(order, (std::vector<AppModule>{AppModule::cleanup, AppModule::protection, AppModule::clutter,
                                             AppModule::applications, AppModule::performance, AppModule::contacts}));
    // Addresses are compared because full care must switch modules on this very navigation object,
    // not on an equal one.
    EXPECT_EQ(&models.fullCare().navigation(), &navigation);
    EXPECT_FALSE(models.director);
    EXPECT_EQ(models.scan().phase(), ScanPhase::ready);
    EXPECT_FALSE(models.fullCare().isDriving());
    EXPECT_FALSE(models.contacts().started());
    // Making the models runs nothing: no timer is pending and nothing was measured.
    EXPECT_FALSE(scheduler.advanceToNextTimer());
    EXPECT_TRUE(log.linesStartingWith("phase: ").empty());
}

TEST(ContactsModel, AccessCheckLogsTheStatusAndWaitsForPermissionUnlessReadingIsAllowed) {
    // Outside the contacts fixture the address book is ~/.contacts: missing, access is not determined.
    test::LiveHome home;
    daziru::platform::LogCapture log;
    ContactsModel model;
    EXPECT_EQ(model.phase().kind, ContactsPhase::Kind::loading);
    model.checkAccess();
    // The whole log is compared, so an extra line or a swapped order fails as well.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"contacts: access notDetermined",
                                                     "contacts: no address book at " + model.folder()}));
    EXPECT_EQ(model.phase(), ContactsPhase::permission(ContactsAuthorizationStatus::notDetermined));
    // Raw values match case exactly: "limited" is a status, "Limited" gives no value.
    EXPECT_EQ(contactsAuthorizationStatusFromRawValue("limited"), ContactsAuthorizationStatus::limited);
    EXPECT_EQ(contactsAuthorizationStatusFromRawValue("Limited"), std::nullopt);
}

TEST(ContactsModel, TheFixtureStatusComesFromTheLaunchHooks) {
    using Status = ContactsAuthorizationStatus;
    struct Case {
        std::map<std::string, std::string, std::less<>> variables;
        bool fixture;
        ContactsPhase phase;
    };
    // The fixture variable counts by its presence, so an empty value still turns the fixture on.
    // The status counts only together with it: "denied" alone in the second row decides the phase,
    // "Denied" in the third is not understood and leaves the fixture ready, and "authorized" in
    // the last has no fixture to act on.
    const Case cases[] = {
        {{{"DAZIRU_CONTACTS_FIXTURE", "1"}}, true, {ContactsPhase::Kind::ready}},
        {{{"DAZIRU_CONTACTS_FIXTURE", ""}, {"DAZIRU_CONTACTS_STATUS", "denied"}},
         true,
         ContactsPhase::permission(Status::denied)},
        {{{"DAZIRU_CONTACTS_FIXTURE", "1"}, {"DAZIRU_CONTACTS_STATUS", "Denied"}}, true, {ContactsPhase::Kind::ready}},
        {{{"DAZIRU_CONTACTS_STATUS", "authorized"}}, false, ContactsPhase::permission(Status::notDetermined)},
    };
    // The environment says otherwise: only the hooks handed in count.
    test::LiveHome home({{"DAZIRU_CONTACTS_FIXTURE", "1"}, {"DAZIRU_CONTACTS_STATUS", "denied"}});
    TestScheduler scheduler;
    MainSchedulerOverride main(scheduler);
    for (const auto& c : cases) {
        LaunchHooks hooks;
        hooks.variables = c.variables;
        ContactsModel model(ContactsHooks::parse(hooks));
        EXPECT_EQ(model.isFixture(), c.fixture);
        model.checkAccess();
        scheduler.settle(); // the fixture's cards are read
        // The label is the value of the last variable in key order. An empty map has no last
        // element, hence the check before rbegin.
        EXPECT_EQ(model.phase(), c.phase) << (c.variables.empty() ? "" : c.variables.rbegin()->second);
    }
}
