#pragma once

#include "DaziruContacts/ContactSnapshot.h"
#include "DaziruContacts/IgnoreList.h"
#include "DaziruContacts/PhoneNumberNormalizer.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::contacts {

struct DuplicateFinderOptions {
    // A phone or e-mail key held by at least this many cards with at least this many different
    // family names is a shared line (household, company), not a sign of one person.
    std::int64_t sharedNumberMinimumContacts = 0;
    std::int64_t sharedNumberMinimumFamilyNames = 0;

    bool operator==(const DuplicateFinderOptions&) const = default;
};

enum class DuplicateGroupKind { duplicate, possiblySharedNumber, possiblySharedEmail, sameNameOnly };
std::string_view rawValue(DuplicateGroupKind kind);
std::optional<DuplicateGroupKind> duplicateGroupKindFromRawValue(std::string_view name);

enum class DuplicateReason { sharedPhone, sharedEmail, sameName, differentNamesSameNumber };
std::string_view rawValue(DuplicateReason reason);
std::optional<DuplicateReason> duplicateReasonFromRawValue(std::string_view name);

struct DuplicateGroup {
    std::string id; // kind, ":", the member identifiers sorted and joined by "|"
    DuplicateGroupKind kind = DuplicateGroupKind::duplicate;
    std::vector<std::string> memberIdentifiers; // input order
    std::set<DuplicateReason> reasons;
    std::vector<std::string> sharedPhoneNumbers; // match keys, in order of first appearance
    std::vector<std::string> sharedEmails;       // e-mail keys, likewise
    bool isPreselected = false;

    bool operator==(const DuplicateGroup&) const = default;
};

void to_json(nlohmann::json& json, const DuplicateGroup& group);
void from_json(const nlohmann::json& json, DuplicateGroup& group);

// Groups the cards of an address book that stand for one person: confident duplicates first
// (kind duplicate), then the cards tied only by a shared line or an unconfirmed name.
class DuplicateFinder {
public:
    DuplicateFinder(PhoneNumberNormalizer normalizer, DuplicateFinderOptions options);

    const PhoneNumberNormalizer& normalizer() const { return normalizer_; }
    const DuplicateFinderOptions& options() const { return options_; }

    std::vector<DuplicateGroup> findGroups(const std::vector<ContactSnapshot>& contacts,
                                           const IgnoreList& ignoring) const;

    // The per-card keys the finder compares; exposed for the merge planner and for checks.
    std::vector<std::string> phoneKeys(const ContactSnapshot& contact) const;
    static std::vector<std::string> emailKeys(const ContactSnapshot& contact);
    static std::optional<std::string> nameKeyOf(const ContactSnapshot& contact);

private:
    PhoneNumberNormalizer normalizer_;
    DuplicateFinderOptions options_;
};

} // namespace daziru::contacts
