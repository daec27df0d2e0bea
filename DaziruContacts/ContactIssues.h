#pragma once

#include "DaziruContacts/ContactSnapshot.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::contacts {

// A card that is faulty on its own.
enum class ContactIssueKind { empty, noPhoneOrEmail, nameIsPhoneNumber, nameIsEmail };
inline constexpr std::array<ContactIssueKind, 4> kAllContactIssueKinds = {
    ContactIssueKind::empty, ContactIssueKind::noPhoneOrEmail, ContactIssueKind::nameIsPhoneNumber,
    ContactIssueKind::nameIsEmail};
std::string_view rawValue(ContactIssueKind kind);
std::optional<ContactIssueKind> contactIssueKindFromRawValue(std::string_view name);

struct ContactIssue {
    std::string contactIdentifier;
    ContactIssueKind kind = ContactIssueKind::empty;

    // "<kind>:<identifier>"
    std::string id() const;
    bool operator==(const ContactIssue&) const = default;
};

void to_json(nlohmann::json& json, const ContactIssue& issue);
void from_json(const nlohmann::json& json, ContactIssue& issue);

// Empty and unreachable cards, and cards named with an e-mail address or a phone number.
class ContactIssueFinder {
public:
    // In input order; a card's issues are adjacent, at most two of them.
    std::vector<ContactIssue> findIssues(const std::vector<ContactSnapshot>& contacts) const;
};

} // namespace daziru::contacts
