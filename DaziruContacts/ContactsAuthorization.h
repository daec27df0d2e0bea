#pragma once

#include <optional>
#include <string_view>

namespace daziru::contacts {

// Whether the address book may be read, as the contact store reports it.
enum class ContactsAuthorizationStatus { notDetermined, restricted, denied, authorized, limited };
std::string_view toString(ContactsAuthorizationStatus status);
std::optional<ContactsAuthorizationStatus> contactsAuthorizationStatusFromString(std::string_view text);
// authorized and limited.
bool allowsReading(ContactsAuthorizationStatus status);

} // namespace daziru::contacts
