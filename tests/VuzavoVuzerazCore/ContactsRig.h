#pragma once

#include "DaziruContacts/MemoryContactStore.h"
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/Contacts/FixtureContactStore.h"
#include "VuzavoVuzeraz/Contacts/FixtureContacts.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/Support/TempDir.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vuzavo::test {

// A Contacts model over a store of the test's choosing, with a test clock (workers inline), a
// recorded voice and sounds, a log capture and a backup folder in a temporary folder.
struct ContactsRig {
    daziru::test::TempDir tmp;
    TestScheduler scheduler;
    daziru::platform::LogCapture log;
    std::vector<std::string> spoken; // "group | trigger | prefer"
    std::vector<std::string> revealed;
    bool fileManager = true; // whether a reveal finds something to show the file in
    std::vector<double> ticks; // on the test clock
    bool reduced = false;
    ContactsAuthorizationStatus status = ContactsAuthorizationStatus::authorized;
    std::shared_ptr<daziru::contacts::ContactStore> store =
        std::make_shared<FixtureContactStore>(FixtureContacts::all());
    LaunchHooks hooks;

    ContactsRig() {
        scheduler.setRunsDetachedInline(true);
        hooks.variables["DAZIRU_CONTACTS_FIXTURE"] = "";
    }

    ContactsEnvironment environment() {
        ContactsEnvironment environment = ContactsEnvironment::make(ContactsHooks::parse(hooks));
        environment.makeStore = [this] { return store; };
        environment.status = [this] { return status; };
        environment.backupFolder = [this] { return (tmp / "backups").string(); };
        return environment;
    }
    ContactsServices services() {
        ContactsServices services;
        services.scheduler = &scheduler;
        services.speak = [this](const std::string& group, const std::string& trigger, bool,
                                std::optional<int> prefer) {
            spoken.push_back(group + " | " + trigger + (prefer ? " | " + std::to_string(*prefer) : ""));
        };
        services.tick = [this] { ticks.push_back(scheduler.now()); };
        services.whoosh = [] {};
        services.impact = [] {};
        services.finishFeedback = [] {};
        services.alignmentFeedback = [] {};
        services.reducedMotion = [this] { return reduced; };
        services.reveal = [this](const std::string& path, std::function<void(bool)> done) {
            revealed.push_back(path);
            done(fileManager);
        };
        return services;
    }
    std::unique_ptr<ContactsModel> make() {
        return std::make_unique<ContactsModel>(environment(), services(), ContactsHooks::parse(hooks));
    }
    // Reads with access, as the screen's first appearance does, and lets the read finish.
    std::unique_ptr<ContactsModel> ready() {
        auto model = make();
        model->markStarted();
        model->checkAccess();
        scheduler.settle();
        return model;
    }
    // Confirms a cleanup of the current choices and runs it to its end on the test clock.
    void run(ContactsModel& model) {
        model.requestCleanup();
        model.confirmCleanup();
        for (int i = 0; i < 200 && model.phase().kind == ContactsPhase::Kind::working; ++i) {
            scheduler.settle();
            scheduler.advance(0.05);
        }
        scheduler.settle();
    }
    // Changes one card in the store, as another program would.
    void edit(const std::string& id, const std::function<void(daziru::contacts::ContactSnapshot&)>& change) {
        for (auto card : store->fetchAllContacts())
            if (card.identifier == id) {
                change(card);
                store->apply({{{card, std::nullopt, {}}}, {}});
            }
    }
    std::vector<std::string> contactsLines() const {
        std::vector<std::string> lines;
        for (const auto& line : log.lines())
            if (line.rfind("contacts: ", 0) == 0 || line.rfind("phase: ", 0) == 0 || line.rfind("ui: ", 0) == 0)
                lines.push_back(line);
        return lines;
    }
};

// A long address book: G groups of two or three cards (one mobile in three notations, names
// written differently, some with organisation and birthday conflicts) and N cards with a name only.
inline std::vector<daziru::contacts::ContactSnapshot> longAddressBook(int groups, int issues) {
    using daziru::contacts::ContactSnapshot;
    std::vector<ContactSnapshot> cards;
    const char* given[] = {"Anna", "Bernd", "Clara", "David", "Elena", "Franz", "Greta", "Hugo"};
    for (int g = 0; g < groups; ++g) {
        const std::string digits = std::to_string(1000000 + g);
        const std::string notations[] = {"+43 664 " + digits, "0664 " + digits, "0043664/" + digits};
        const int members = g % 3 == 0 ? 3 : 2;
        for (int m = 0; m < members; ++m) {
            ContactSnapshot card;
            card.identifier = "g" + std::to_string(g) + "-" + std::to_string(m);
            card.givenName = m == 2 ? std::string(1, given[g % 8][0]) + "." : given[g % 8];
            card.familyName = "Family" + std::to_string(g);
            card.phoneNumbers = {{"_$!<Mobile>!$_", notations[m]}};
            if (g % 4 == 0) card.organizationName = m == 0 ? "Studio " + std::to_string(g) : "Studio " + std::to_string(g) + " GmbH";
            if (g % 5 == 0) card.birthday = daziru::contacts::ContactDate{1980 + m, 3, 14};
            if (m == 1) card.emailAddresses = {{"_$!<Home>!$_", "family" + std::to_string(g) + "@example.org"}};
            cards.push_back(std::move(card));
        }
    }
    for (int i = 0; i < issues; ++i) {
        ContactSnapshot card;
        card.identifier = "i" + std::to_string(i);
        card.givenName = "Lonely";
        card.familyName = "Card" + std::to_string(i);
        cards.push_back(std::move(card));
    }
    return cards;
}

} // namespace vuzavo::test
