#include "VuzavoVuzeraz/Contacts/ContactsModel.h"

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Log.h"

#include <array>
#include <string>
#include <utility>

namespace vuzavo {

namespace {

constexpr std::array<std::pair<ContactsAuthorizationStatus, std::string_view>, 5> statusNames{{
    {ContactsAuthorizationStatus::notDetermined, "notDetermined"},
    {ContactsAuthorizationStatus::restricted, "restricted"},
    {ContactsAuthorizationStatus::denied, "denied"},
    {ContactsAuthorizationStatus::authorized, "authorized"},
    {ContactsAuthorizationStatus::limited, "limited"},
}};

bool allowsReading(ContactsAuthorizationStatus status) {
    return status == ContactsAuthorizationStatus::authorized || status == ContactsAuthorizationStatus::limited;
}

} // namespace

std::string_view toString(ContactsAuthorizationStatus status) {
    for (const auto& [value, name] : statusNames) {
        if (value == status) return name;
    }
    return {};
}

std::optional<ContactsAuthorizationStatus> contactsAuthorizationStatusFromString(std::string_view text) {
    for (const auto& [value, name] : statusNames) {
        if (name == text) return value;
    }
    return std::nullopt;
}

bool ContactsModel::isFixture() {
    static const bool fixture = daziru::platform::envValue("DAZIRU_CONTACTS_FIXTURE").has_value();
    return fixture;
}

void ContactsModel::checkAccess() {
    ContactsAuthorizationStatus status = ContactsAuthorizationStatus::notDetermined;
    if (isFixture()) {
        auto named = daziru::platform::envValue("DAZIRU_CONTACTS_STATUS");
        status = contactsAuthorizationStatusFromString(named.value_or("")).value_or(ContactsAuthorizationStatus::authorized);
    }
    daziru::platform::logLine("contacts", "access " + std::string(toString(status)));
    ContactsPhase next = allowsReading(status) ? ContactsPhase{ContactsPhase::Kind::ready} : ContactsPhase::permission(status);
    if (next == phase_) return;
    phase_ = next;
    emit changed();
}

} // namespace vuzavo
