#include "VuzavoVuzeraz/Contacts/ContactsModel.h"

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Log.h"

#include <string>

namespace vuzavo {

bool ContactsModel::isFixture() {
    static const bool fixture = daziru::platform::envValue("DAZIRU_CONTACTS_FIXTURE").has_value();
    return fixture;
}

void ContactsModel::checkAccess() {
    ContactsAuthorizationStatus status = ContactsAuthorizationStatus::notDetermined;
    if (isFixture()) {
        auto named = daziru::platform::envValue("DAZIRU_CONTACTS_STATUS");
        status =
            contactsAuthorizationStatusFromString(named.value_or("")).value_or(ContactsAuthorizationStatus::authorized);
    }
    daziru::platform::logLine("contacts", "access " + std::string(toString(status)));
    ContactsPhase next = daziru::contacts::allowsReading(status) ? ContactsPhase{ContactsPhase::Kind::ready}
                                                                 : ContactsPhase::permission(status);
    if (next == phase_) return;
    phase_ = next;
    emit changed();
}

} // namespace vuzavo
