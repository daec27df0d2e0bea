#include "VuzavoVuzeraz/Contacts/ContactsModel.h"

#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"

#include <string>

namespace vuzavo {

ContactsModel::ContactsModel() : ContactsModel(LaunchHooks::none()) {}

ContactsModel::ContactsModel(const LaunchHooks& hooks)
    : fixture_(hooks.value("DAZIRU_CONTACTS_FIXTURE").has_value()),
      fixtureStatus_(hooks.value("DAZIRU_CONTACTS_STATUS")) {}

void ContactsModel::checkAccess() {
    ContactsAuthorizationStatus status = ContactsAuthorizationStatus::notDetermined;
    if (fixture_) {
        status = contactsAuthorizationStatusFromString(fixtureStatus_.value_or(""))
                     .value_or(ContactsAuthorizationStatus::authorized);
    }
    daziru::platform::logLine("contacts", "access " + std::string(toString(status)));
    ContactsPhase next = daziru::contacts::allowsReading(status) ? ContactsPhase{ContactsPhase::Kind::ready}
                                                                 : ContactsPhase::permission(status);
    if (next == phase_) return;
    phase_ = next;
    emit changed();
}

} // namespace vuzavo
