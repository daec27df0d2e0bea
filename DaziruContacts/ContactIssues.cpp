/*
 * Finds cards that are faulty on their own and converts the findings to and from JSON. The finder
 * takes each card's display name and its phone, e-mail, address and note data, settles first
 * whether the card is empty, and only then looks at reachability and the name. The names of the
 * kinds serve both the issue ids and the JSON.
 */
#include "DaziruContacts/ContactIssues.h"

#include "DaziruContacts/CanonicalText.h"
#include "DaziruContacts/JsonFields.h"
#include "DaziruContacts/PhoneNumberNormalizer.h"
#include "DaziruContacts/TextNormalization.h"
#include "DaziruPlatform/EnumNames.h"

#include <algorithm>

namespace daziru::contacts {

using nlohmann::json;

namespace {

// In the order of the enumerators of ContactIssueKind. Changing a name changes ids and written
// JSON.
constexpr std::array<std::string_view, 4> kIssueNames = {"empty", "noPhoneOrEmail", "nameIsPhoneNumber", "nameIsEmail"};

// Newlines are not trimmed here: a value of one line feed counts as present.
bool hasValue(const std::vector<LabeledValue<std::string>>& list) {
    return std::any_of(list.begin(), list.end(),
                       [](const auto& entry) { return !text::trimmedSpacesAndTabs(entry.value).empty(); });
}

} // namespace

std::string_view rawValue(ContactIssueKind kind) { return platform::enumName(kIssueNames, kind); }

std::optional<ContactIssueKind> contactIssueKindFromRawValue(std::string_view name) {
    return platform::enumFromName<ContactIssueKind>(kIssueNames, name);
}

std::string ContactIssue::id() const { return std::string(rawValue(kind)) + ":" + contactIdentifier; }

void to_json(json& j, const ContactIssue& issue) {
    j = json::object();
    jsonfields::putName(j, "contactIdentifier", issue.contactIdentifier);
    j["kind"] = std::string(rawValue(issue.kind));
}

void from_json(const json& j, ContactIssue& issue) {
    jsonfields::requireObject(j, "issue");
    auto kind = contactIssueKindFromRawValue(jsonfields::requiredText(j, "kind"));
    if (!kind) jsonfields::wrongType("kind", "an issue kind");
    issue = ContactIssue{jsonfields::requiredName(j, "contactIdentifier"), *kind};
}

std::vector<ContactIssue> ContactIssueFinder::findIssues(const std::vector<ContactSnapshot>& contacts) const {
    // Phone-like names are read the Austrian way whatever the user's region.
    const PhoneNumberNormalizer austrian(PhoneRegion::austria());
    std::vector<ContactIssue> issues;
    for (const ContactSnapshot& card : contacts) {
        // Falls back to the organization and then the nickname, so a number or an address in those
        // fields is reported too when the person name is blank.
        std::string name = card.displayName();
        bool reachable = hasValue(card.phoneNumbers) || hasValue(card.emailAddresses);
        // A card with an address or a note holds something: unreachable, not empty.
        bool holdsSomething = card.hasNote || std::any_of(card.postalAddresses.begin(), card.postalAddresses.end(),
                                                          [](const auto& entry) { return !entry.value.isEmpty(); });
        if (name.empty() && !reachable && !holdsSomething) {
            issues.push_back({card.identifier, ContactIssueKind::empty});
            // An empty card gets this one issue, not "noPhoneOrEmail" as well.
            continue;
        }
        if (!reachable) issues.push_back({card.identifier, ContactIssueKind::noPhoneOrEmail});
        // The e-mail test goes first and excludes the number test, so a name yields one issue at
        // most.
        if (ContactTextNormalizer::looksLikeEmail(name)) {
            issues.push_back({card.identifier, ContactIssueKind::nameIsEmail});
        } else if (auto number = austrian.normalize(name); number && number->nationalNumber.size() >= 3) {
            issues.push_back({card.identifier, ContactIssueKind::nameIsPhoneNumber});
        }
    }
    return issues;
}

} // namespace daziru::contacts
