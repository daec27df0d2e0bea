#pragma once

#include "DaziruContacts/ContactSnapshot.h"
#include "DaziruContacts/DuplicateFinder.h"
#include "DaziruContacts/PhoneNumberNormalizer.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace daziru::contacts {

// A name the merged card may carry, taken from one member card.
struct NameCandidate {
    std::string sourceIdentifier;
    std::string namePrefix;
    std::string givenName;
    std::string middleName;
    std::string familyName;
    std::string nameSuffix;
    std::string organizationName;
    bool isOrganizationOnly = false;

    static NameCandidate from(const ContactSnapshot& card);
    const std::string& id() const { return sourceIdentifier; }
    // The organisation for an organisation-only candidate, else given, middle and family name.
    std::string displayName() const;
    bool operator==(const NameCandidate& other) const;
};

// How good a card's name is; the greater score wins, component by component.
struct NameScore {
    std::array<std::int64_t, 7> components{};

    explicit NameScore(const ContactSnapshot& card);
    auto operator<=>(const NameScore&) const = default;
};

// An open decision of a merge, with its options; the first option is what the merged card
// carries until the user decides (for names: the candidates, best first).
struct MergeConflict {
    enum class Case { name, birthday, organization, department, jobTitle, nickname, kind };
    Case which = Case::name;
    std::vector<NameCandidate> names;
    std::vector<ContactDate> birthdays;
    std::vector<std::string> texts; // organization, department, jobTitle, nickname
    std::vector<ContactKind> kinds;

    bool operator==(const MergeConflict&) const = default;
};

// The user's answer to one decision.
struct MergeChoice {
    using Case = MergeConflict::Case;
    Case which = Case::name;
    NameCandidate name;
    std::optional<ContactDate> birthday; // absent: no birthday
    std::string text;
    ContactKind kind = ContactKind::person;

    static MergeChoice ofName(NameCandidate name);
    static MergeChoice ofBirthday(std::optional<ContactDate> birthday);
    static MergeChoice ofText(Case which, std::string text);
    static MergeChoice ofKind(ContactKind kind);
    bool operator==(const MergeChoice&) const = default;
};

class MergeChoiceError : public std::runtime_error {
public:
    enum class Code { nameNotFromGroup };
    explicit MergeChoiceError(Code code);
    Code code() const { return code_; }

private:
    Code code_;
};

struct MergeSuggestion {
    std::string groupID;
    std::string survivorIdentifier;
    std::vector<std::string> removedIdentifiers; // group member order
    std::vector<ContactSnapshot> sourceContacts; // as they were when planned
    std::vector<NameCandidate> nameCandidates;
    NameCandidate chosenName;
    ContactSnapshot merged; // carries the survivor's identifier
    std::vector<MergeConflict> conflicts;
    std::optional<std::string> imageSourceIdentifier; // absent: the survivor keeps its picture

    const std::string& id() const { return groupID; }
    // A copy with the decision applied; a name from outside the group throws MergeChoiceError.
    MergeSuggestion resolving(const MergeChoice& choice) const;
    bool operator==(const MergeSuggestion&) const = default;
};

void to_json(nlohmann::json& json, const NameCandidate& value);
void from_json(const nlohmann::json& json, NameCandidate& value);
void to_json(nlohmann::json& json, const MergeConflict& value);
void from_json(const nlohmann::json& json, MergeConflict& value);
void to_json(nlohmann::json& json, const MergeChoice& value);
void from_json(const nlohmann::json& json, MergeChoice& value);
void to_json(nlohmann::json& json, const MergeSuggestion& value);
void from_json(const nlohmann::json& json, MergeSuggestion& value);

// Plans how the cards of one duplicate group become one card.
class MergePlanner {
public:
    // The cards of one address book by identifier (the first of a repeated identifier); it
    // points into the list it was made from, which must outlive it.
    class CardIndex {
    public:
        explicit CardIndex(const std::vector<ContactSnapshot>& contacts);
        const ContactSnapshot* find(const std::string& identifier) const;

    private:
        std::unordered_map<std::string, const ContactSnapshot*> cards_;
    };

    explicit MergePlanner(PhoneNumberNormalizer normalizer);
    const PhoneNumberNormalizer& normalizer() const { return normalizer_; }

    // None when fewer than two of the group's cards are among the contacts.
    std::optional<MergeSuggestion> suggestion(const DuplicateGroup& group,
                                              const std::vector<ContactSnapshot>& contacts) const;
    // The same with an index built once for many groups.
    std::optional<MergeSuggestion> suggestion(const DuplicateGroup& group, const CardIndex& contacts) const;
    // The planning itself; members holds at least two cards.
    MergeSuggestion suggestion(const std::string& groupID, const std::vector<ContactSnapshot>& members) const;

    // The merged card's phone list from the given entries, one per number.
    std::vector<LabeledValue<std::string>> mergePhones(const std::vector<LabeledValue<std::string>>& phones) const;

private:
    PhoneNumberNormalizer normalizer_;
};

} // namespace daziru::contacts
