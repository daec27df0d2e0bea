#pragma once

#include <optional>
#include <string_view>

namespace daziru::contacts {

// Whether the address book may be read, as the contact store reports it.
enum class ContactsAuthorizationStatus { notDetermined, restricted, denied, authorized, limited };
std::string_view rawValue(ContactsAuthorizationStatus status);
std::optional<ContactsAuthorizationStatus> contactsAuthorizationStatusFromRawValue(std::string_view text);
// authorized and limited.
bool allowsReading(ContactsAuthorizationStatus status);

} // namespace daziru::contacts
