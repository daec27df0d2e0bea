#pragma once

#include "DaziruContacts/ContactsAuthorization.h"
#include "VuzavoVuzeraz/Shell/FullCareContributor.h"

#include <QObject>

#include <optional>
#include <string>

namespace vuzavo {

struct LaunchHooks;

// The address book authorisation, as the contacts store reports it.
using daziru::contacts::ContactsAuthorizationStatus;
using daziru::contacts::contactsAuthorizationStatusFromString;
using daziru::contacts::toString;

// Where the Contacts screen stands: waiting for permission (with the status that says why),
// loading, ready, working on a cleanup, or failed.
struct ContactsPhase {
    enum class Kind { permission, loading, ready, working, failed };
    Kind kind = Kind::loading;
    ContactsAuthorizationStatus status = ContactsAuthorizationStatus::notDetermined; // permission only

    static ContactsPhase permission(ContactsAuthorizationStatus status) { return {Kind::permission, status}; }
    bool operator==(const ContactsPhase& other) const {
        return kind == other.kind && (kind != Kind::permission || status == other.status);
    }
};

// The screen model of the Contacts module. The module is not built yet: there is no contact
// store, so the model only answers the access check the main view makes.
class ContactsModel : public QObject, public FullCareContributor {
    Q_OBJECT
public:
    // The contacts fixture's hooks come from `hooks` (none by default); they are copied.
    ContactsModel();
    explicit ContactsModel(const LaunchHooks& hooks);

    AppModule fullCareModule() const override { return AppModule::contacts; }

    // DAZIRU_CONTACTS_FIXTURE is among the launch hooks.
    bool isFixture() const { return fixture_; }

    // Set the first time the Contacts screen is shown.
    bool started() const { return started_; }
    void markStarted() { started_ = true; }
    const ContactsPhase& phase() const { return phase_; }

    // Reads the authorisation and logs "contacts: access <status>". Reading allowed: the model is
    // ready (there are no cards to read yet); otherwise it waits for permission with that status.
    // In the contacts fixture the status comes from DAZIRU_CONTACTS_STATUS (authorized when unset
    // or unknown); without a contact store it is notDetermined.
    void checkAccess();

signals:
    void changed();

private:
    bool fixture_ = false;
    std::optional<std::string> fixtureStatus_; // DAZIRU_CONTACTS_STATUS
    bool started_ = false;
    ContactsPhase phase_;
};

} // namespace vuzavo
