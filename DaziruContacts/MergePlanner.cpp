/*
 * Turns the cards of one duplicate group into a single merged card plus a list of open decisions,
 * and converts these results to and from JSON. Members are looked up through CardIndex and ranked
 * by NameScore; the best becomes the survivor and heads a list of cards that the field rules walk,
 * so its values come first. Each rule writes into a copy of the survivor, and some also record a
 * conflict when the cards disagree. Answers are applied afterwards by resolving, which returns a
 * changed copy, so the suggestion it is called on stays as planned.
 */
#include "DaziruContacts/MergePlanner.h"

#include "DaziruContacts/CanonicalText.h"
#include "DaziruContacts/JsonFields.h"
#include "DaziruContacts/TextNormalization.h"
#include "DaziruPlatform/EnumNames.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <functional>
#include <unordered_map>

namespace daziru::contacts {

using nlohmann::json;
using namespace jsonfields;

namespace {

// The JSON key of each case, in MergeConflict::Case's order (a choice uses the same cases).
constexpr std::array<std::string_view, 7> kCaseNames = {"name",     "birthday", "organization", "department",
                                                        "jobTitle", "nickname", "kind"};

// An empty name from the lookup falls back to the first key, "name", so the encoded object never
// gets an empty key.
std::string caseName(MergeConflict::Case which) {
    std::string_view name = platform::enumName(kCaseNames, which);
    return std::string(name.empty() ? kCaseNames.front() : name);
}

// The single case key of an encoded conflict or choice and its "_0" payload.
std::pair<MergeConflict::Case, const json*> readCase(const json& j) {
    requireObject(j, "merge decision");
    // The size is checked before begin() is used, since an empty object has no first key to read.
    // Wrong shapes are reported with the JSON library's own exception types, so callers can catch
    // them like other decoding errors.
    if (j.size() != 1) throw json::type_error::create(302, "Invalid number of keys found, expected one.", nullptr);
    const std::string& key = j.begin().key();
    auto which = platform::enumFromName<MergeConflict::Case>(kCaseNames, key);
    if (!which) throw json::out_of_range::create(403, "key '" + key + "' is no merge decision", nullptr);
    requireObject(j.begin().value(), key.c_str());
    return {*which, &j.begin().value()};
}

std::string lower(std::string_view value) { return text::lowercased(value); }

// Builds "label|year-month-day" with 0 for a part that has no value: an unlabelled 12 May without
// a year ends in "|0-5-12". The label belongs to the key, so the same day under two different
// labels gives two keys.
std::string dateKey(const LabeledValue<ContactDate>& entry) {
    auto number = [](const std::optional<std::int64_t>& part) { return std::to_string(part.value_or(0)); };
    return ContactTextNormalizer::plainKey(entry.label.value_or("")) + "|" + number(entry.value.year) + "-" +
           number(entry.value.month) + "-" + number(entry.value.day);
}

// One entry per key in first-seen order; a kept entry without a label takes a later one's.
template <typename Value>
std::vector<LabeledValue<Value>> mergeLabeled(const std::vector<LabeledValue<Value>>& entries,
                                              const std::function<std::string(const Value&)>& keyOf) {
    // The map holds each key's position in result, not a pointer, because push_back may move the
    // elements. try_emplace leaves an existing position alone, and its flag tells a new key from a
    // repeated one.
    std::vector<LabeledValue<Value>> result;
    std::unordered_map<std::string, std::size_t> places;
    for (const auto& entry : entries) {
        auto [it, added] = places.try_emplace(keyOf(entry.value), result.size());
        if (added) {
            result.push_back(entry);
            continue;
        }
        auto& kept = result[it->second];
        if (!kept.label && entry.label) kept.label = entry.label;
    }
    return result;
}

// Joins one list field of the cards in the order given. With the survivor first, its entries lead,
// and the merging helpers then keep its wording when a key repeats.
template <typename Value>
std::vector<LabeledValue<Value>> allOf(const std::vector<const ContactSnapshot*>& ordered,
                                       std::vector<LabeledValue<Value>> ContactSnapshot::*field) {
    std::vector<LabeledValue<Value>> all;
    for (const ContactSnapshot* card : ordered) all.insert(all.end(), (card->*field).begin(), (card->*field).end());
    return all;
}

// Rates how well a stored number is written, from 0 to 7: 4 for a leading plus, 2 for a space, 1
// for having neither slash nor opening bracket. "+43 660 1234567" gets 7, "0660 1234567" gets 3
// and "0660/1234567" gets 0. The plus outweighs the other two together.
int phoneScore(std::string_view stored) {
    std::string value = text::trimmedSpacesAndTabs(stored);
    int score = 0;
    if (!value.empty() && value.front() == '+') score += 4;
    if (value.find(' ') != std::string::npos) score += 2;
    if (value.find('/') == std::string::npos && value.find('(') == std::string::npos) score += 1;
    return score;
}

// Years count only when both dates have one. The relation is therefore not transitive: a 12 May
// without a year agrees with both 12 May 1980 and 12 May 1981, which disagree with each other.
bool birthdaysDisagree(const ContactDate& a, const ContactDate& b) {
    return a.month != b.month || a.day != b.day || (a.year && b.year && *a.year != *b.year);
}

} // namespace

// Given, middle and family name are trimmed, while prefix, suffix and organisation are carried as
// stored. The braces fill the fields in declaration order, so reordering the struct's strings
// would mix them up without a compile error.
NameCandidate NameCandidate::from(const ContactSnapshot& card) {
    return NameCandidate{card.identifier,
                         card.namePrefix,
                         text::trimmed(card.givenName),
                         text::trimmed(card.middleName),
                         text::trimmed(card.familyName),
                         card.nameSuffix,
                         card.organizationName,
                         card.isOrganizationOnly()};
}

std::string NameCandidate::displayName() const {
    if (isOrganizationOnly) return organizationName;
    return writtenPersonName(givenName, middleName, familyName);
}

bool NameCandidate::operator==(const NameCandidate& o) const {
    return text::same(sourceIdentifier, o.sourceIdentifier) && text::same(namePrefix, o.namePrefix) &&
           text::same(givenName, o.givenName) && text::same(middleName, o.middleName) &&
           text::same(familyName, o.familyName) && text::same(nameSuffix, o.nameSuffix) &&
           text::same(organizationName, o.organizationName) && isOrganizationOnly == o.isOrganizationOnly;
}

// Fills the components from most to least important. The comparison is lexicographic, so a later
// component matters only when all earlier ones are equal: a name with three tokens beats one with
// two, however long the latter is, if the first three components match.
NameScore::NameScore(const ContactSnapshot& card) {
    // Built once, on the first call, and shared by all scores. It is separate from the planner's
    // own normalizer, so the planner's region does not influence the ranking.
    static const PhoneNumberNormalizer austrian(PhoneRegion::austria());
    std::string display = card.displayName();
    std::string person = card.personName();
    std::vector<std::string> tokens = ContactTextNormalizer::nameTokens(person);
    std::string joinedTokens;
    for (const std::string& token : tokens) joinedTokens += token;
    // A card whose display name is really an e-mail address or a phone number ranks below any card
    // with a proper one, because this component is compared first.
    components[0] = !display.empty() && !ContactTextNormalizer::looksLikeEmail(display) && !austrian.normalize(display);
    components[1] = !person.empty();
    components[2] =
        !text::trimmedSpacesAndTabs(card.givenName).empty() && !text::trimmedSpacesAndTabs(card.familyName).empty();
    components[3] = std::int64_t(tokens.size());
    components[4] = std::int64_t(text::characterCount(joinedTokens));
    // Diacritics are compared before the full length, so among names with equal token and letter
    // counts the one that has them wins even if the other is longer.
    components[5] = ContactTextNormalizer::hasDiacritics(person);
    components[6] = std::int64_t(text::characterCount(person));
}

MergeChoice MergeChoice::ofName(NameCandidate name) {
    MergeChoice choice;
    choice.which = Case::name;
    choice.name = std::move(name);
    return choice;
}

// An empty optional is a real answer: resolving assigns it as it is and so clears the merged
// birthday.
MergeChoice MergeChoice::ofBirthday(std::optional<ContactDate> birthday) {
    MergeChoice choice;
    choice.which = Case::birthday;
    choice.birthday = birthday;
    return choice;
}

// The case must be organization, department, jobTitle or nickname, because resolving and the JSON
// writer read the text only for these.
MergeChoice MergeChoice::ofText(Case which, std::string value) {
    MergeChoice choice;
    choice.which = which;
    choice.text = std::move(value);
    return choice;
}

MergeChoice MergeChoice::ofKind(ContactKind kind) {
    MergeChoice choice;
    choice.which = Case::kind;
    choice.kind = kind;
    return choice;
}

MergeChoiceError::MergeChoiceError(Code code)
    : std::runtime_error("the chosen name is not from a card of this group"), code_(code) {}

// Applies one answer to a copy, so calls can be chained, one per decision. The conflicts list is
// carried over unchanged, and a later answer to the same decision replaces the earlier one.
MergeSuggestion MergeSuggestion::resolving(const MergeChoice& choice) const {
    MergeSuggestion copy = *this;
    switch (choice.which) {
    case MergeChoice::Case::name: {
        // The candidate's source identifier must belong to one of the source cards. The test comes
        // before the name is written, and on a throw the local copy is simply dropped.
        bool member = std::any_of(sourceContacts.begin(), sourceContacts.end(), [&](const ContactSnapshot& card) {
            return text::same(card.identifier, choice.name.sourceIdentifier);
        });
        if (!member) throw MergeChoiceError(MergeChoiceError::Code::nameNotFromGroup);
        copy.chosenName = choice.name;
        // All five parts are overwritten, even with empty values, so that no part of the
        // previously chosen name is left beside the new one.
        copy.merged.namePrefix = choice.name.namePrefix;
        copy.merged.givenName = choice.name.givenName;
        copy.merged.middleName = choice.name.middleName;
        copy.merged.familyName = choice.name.familyName;
        copy.merged.nameSuffix = choice.name.nameSuffix;
        // Only an organisation-only candidate brings its organisation along; a person's name
        // leaves the organisation as it stands. An organisation choice applied after such a name
        // replaces it again.
        if (choice.name.isOrganizationOnly) copy.merged.organizationName = choice.name.organizationName;
        break;
    }
    case MergeChoice::Case::birthday:
        copy.merged.birthday = choice.birthday;
        break;
    case MergeChoice::Case::organization:
        copy.merged.organizationName = choice.text;
        break;
    case MergeChoice::Case::department:
        copy.merged.departmentName = choice.text;
        break;
    case MergeChoice::Case::jobTitle:
        copy.merged.jobTitle = choice.text;
        break;
    case MergeChoice::Case::nickname:
        copy.merged.nickname = choice.text;
        break;
    case MergeChoice::Case::kind:
        copy.merged.kind = choice.kind;
        break;
    }
    return copy;
}

MergePlanner::CardIndex::CardIndex(const std::vector<ContactSnapshot>& contacts) {
    cards_.reserve(contacts.size());
    // try_emplace ignores a repeated key, which is what keeps the first card. The key goes through
    // text::composed here and in find; both sides must use the same form or lookups would miss.
    for (const ContactSnapshot& card : contacts) cards_.try_emplace(text::composed(card.identifier), &card);
}

const ContactSnapshot* MergePlanner::CardIndex::find(const std::string& identifier) const {
    auto it = cards_.find(text::composed(identifier));
    return it == cards_.end() ? nullptr : it->second;
}

MergePlanner::MergePlanner(PhoneNumberNormalizer normalizer) : normalizer_(std::move(normalizer)) {}

std::optional<MergeSuggestion> MergePlanner::suggestion(const DuplicateGroup& group,
                                                        const std::vector<ContactSnapshot>& contacts) const {
    // The temporary index lives until the call returns. That is long enough, since the called
    // overload copies the cards it finds and the result holds no pointers into the index.
    return suggestion(group, CardIndex(contacts));
}

std::optional<MergeSuggestion> MergePlanner::suggestion(const DuplicateGroup& group, const CardIndex& contacts) const {
    std::vector<ContactSnapshot> members;
    // Members take the order of the group's identifiers, not of the address book, and this order
    // later breaks ties. Identifiers without a card are skipped, so a group of three with one
    // missing card is still planned with two.
    for (const std::string& identifier : group.memberIdentifiers)
        if (const ContactSnapshot* card = contacts.find(identifier)) members.push_back(*card);
    if (members.size() < 2) return std::nullopt;
    return suggestion(group.id, members);
}

std::vector<LabeledValue<std::string>>
MergePlanner::mergePhones(const std::vector<LabeledValue<std::string>>& phones) const {
    // One distinct number: the index of its best-written entry, that entry's score, and the
    // indices of all its entries in input order.
    struct Group {
        std::size_t best = 0;
        int bestScore = 0;
        std::vector<std::size_t> entries;
    };
    std::vector<Group> groups;
    std::unordered_map<std::string, std::size_t> byKey;
    for (std::size_t i = 0; i < phones.size(); ++i) {
        // A number that is too short to match keeps its extension, and text that is no number
        // keeps its own wording: neither may swallow a different entry.
        std::string key;
        if (auto number = normalizer_.normalize(phones[i].value)) {
            // The prefixes "n" and "t" keep numbers and plain text apart, so a text can never
            // equal the key of a normalized number. With an extension 12 the key ends in
            // ";ext=12", which keeps it separate from the same number without one.
            key = "n" + number->e164();
            if (number->extensionDigits) key += ";ext=" + *number->extensionDigits;
        } else {
            key = "t" + text::trimmed(phones[i].value);
        }
        auto [it, added] = byKey.try_emplace(key, groups.size());
        int score = phoneScore(phones[i].value);
        if (added) {
            groups.push_back(Group{i, score, {i}});
            continue;
        }
        Group& group = groups[it->second];
        group.entries.push_back(i);
        // Only a strictly better score replaces the entry, so on a tie the earlier one stays. The
        // group's position in the output does not change: it is where the number first appeared.
        if (score > group.bestScore) {
            group.best = i;
            group.bestScore = score;
        }
    }
    std::vector<LabeledValue<std::string>> merged;
    for (const Group& group : groups) {
        LabeledValue<std::string> entry = phones[group.best];
        // The best-written entry may lack a label that another spelling has. The first label in
        // input order is then taken, while a label of its own always stays.
        if (!entry.label)
            for (std::size_t i : group.entries)
                if (phones[i].label) {
                    entry.label = phones[i].label;
                    break;
                }
        merged.push_back(std::move(entry));
    }
    return merged;
}

// Expects at least two members; with none, ranked.front() below would have no element to read.
MergeSuggestion MergePlanner::suggestion(const std::string& groupID,
                                         const std::vector<ContactSnapshot>& members) const {
    MergeSuggestion result;
    result.groupID = groupID;
    result.sourceContacts = members;

    // Survivor: best name, then most filled fields, then the earlier card.
    struct Ranked {
        std::size_t position;
        NameScore score;
        std::int64_t filled;
    };
    std::vector<Ranked> ranked;
    for (std::size_t i = 0; i < members.size(); ++i)
        ranked.push_back(Ranked{i, NameScore(members[i]), members[i].filledFieldCount()});
    // The position makes the order total, so the result is the same on every run although
    // std::sort is not stable. With equal name scores, a card with 7 filled fields goes before one
    // with 5.
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.score != b.score) return a.score > b.score;
        if (a.filled != b.filled) return a.filled > b.filled;
        return a.position < b.position;
    });
    const ContactSnapshot& survivor = members[ranked.front().position];
    // The survivor comes first and the others follow in member order, not by rank. Every "first
    // value" rule below relies on this to prefer the survivor.
    std::vector<const ContactSnapshot*> ordered{&survivor};
    for (const ContactSnapshot& card : members)
        if (!text::same(card.identifier, survivor.identifier)) ordered.push_back(&card);

    // Walks the ranking, so the candidates come out best first. Cards without a display name offer
    // none, and equal display names are listed twice only if their prefixes differ.
    for (const Ranked& entry : ranked) {
        const ContactSnapshot& card = members[entry.position];
        if (card.displayName().empty()) continue;
        NameCandidate candidate = NameCandidate::from(card);
        std::string display = candidate.displayName();
        bool known =
            std::any_of(result.nameCandidates.begin(), result.nameCandidates.end(), [&](const NameCandidate& other) {
                return text::same(other.displayName(), display) && text::same(other.namePrefix, candidate.namePrefix);
            });
        if (!known) result.nameCandidates.push_back(std::move(candidate));
    }
    result.chosenName = NameCandidate::from(survivor);
    // Refers into result, so chosenName must not be reassigned before the name rules below are
    // done.
    const NameCandidate& chosen = result.chosenName;

    {
        std::vector<std::string> keys;
        for (const ContactSnapshot& card : members)
            if (auto key = ContactTextNormalizer::nameKey(card.displayName());
                key && std::find(keys.begin(), keys.end(), *key) == keys.end())
                keys.push_back(*key);
        // Several candidates alone do not make a conflict; at least two different name keys are
        // needed. Names that share a key remain available as candidates without a question being
        // raised.
        if (keys.size() >= 2) {
            MergeConflict conflict;
            conflict.which = MergeConflict::Case::name;
            conflict.names = result.nameCandidates;
            result.conflicts.push_back(std::move(conflict));
        }
    }

    // Starting from a full copy keeps the survivor's identifier and its value for every field that
    // no rule below touches.
    ContactSnapshot merged = survivor;
    merged.namePrefix = chosen.namePrefix;
    merged.givenName = chosen.givenName;
    merged.middleName = chosen.middleName;
    merged.familyName = chosen.familyName;
    merged.nameSuffix = chosen.nameSuffix;

    // Takes the first non-empty trimmed value and keeps one spelling per plainKey. If the survivor
    // has no job title and the others say "Engineer" and "Chef", the merged card gets "Engineer"
    // and a conflict lists both, in that order.
    auto textRule = [&](std::string ContactSnapshot::*field, MergeConflict::Case which) {
        std::vector<std::string> kept;
        std::vector<std::string> keys;
        for (const ContactSnapshot* card : ordered) {
            std::string value = text::trimmed(card->*field);
            if (value.empty()) continue;
            std::string key = ContactTextNormalizer::plainKey(value);
            if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
            keys.push_back(std::move(key));
            kept.push_back(std::move(value));
        }
        // Must run before kept is moved into the conflict, as it still reads the first value.
        merged.*field = kept.empty() ? std::string() : kept.front();
        if (kept.size() >= 2) {
            MergeConflict conflict;
            conflict.which = which;
            conflict.texts = std::move(kept);
            result.conflicts.push_back(std::move(conflict));
        }
    };
    // For prefix and suffix: a missing value is filled from the first card that has one, with no
    // conflict recorded when cards differ.
    auto firstStored = [&](const std::string& chosenValue, std::string ContactSnapshot::*field) {
        if (!chosenValue.empty()) return chosenValue;
        for (const ContactSnapshot* card : ordered)
            if (!(card->*field).empty()) return card->*field;
        return std::string();
    };

    textRule(&ContactSnapshot::nickname, MergeConflict::Case::nickname);
    textRule(&ContactSnapshot::organizationName, MergeConflict::Case::organization);
    textRule(&ContactSnapshot::departmentName, MergeConflict::Case::department);
    textRule(&ContactSnapshot::jobTitle, MergeConflict::Case::jobTitle);
    merged.namePrefix = firstStored(chosen.namePrefix, &ContactSnapshot::namePrefix);
    merged.nameSuffix = firstStored(chosen.nameSuffix, &ContactSnapshot::nameSuffix);
    merged.middleName = chosen.middleName;
    // A middle name is borrowed only from a card whose given and family names match the chosen
    // ones. For "Anna Huber", a card with Anna, Maria, Huber supplies "Maria", but one for Eva
    // Huber supplies nothing. Organisation-only names are left out, since they have no person to
    // match.
    if (chosen.middleName.empty() && !chosen.isOrganizationOnly) {
        std::string given = ContactTextNormalizer::plainKey(chosen.givenName);
        std::string family = ContactTextNormalizer::plainKey(chosen.familyName);
        for (const ContactSnapshot* card : ordered)
            if (!card->middleName.empty() && ContactTextNormalizer::plainKey(card->givenName) == given &&
                ContactTextNormalizer::plainKey(card->familyName) == family) {
                merged.middleName = card->middleName;
                break;
            }
    }

    merged.kind = survivor.kind;
    {
        std::vector<ContactKind> kinds;
        // The survivor is visited first, so its kind, already set on the merged card, is also the
        // first option of the conflict.
        for (const ContactSnapshot* card : ordered)
            if (std::find(kinds.begin(), kinds.end(), card->kind) == kinds.end()) kinds.push_back(card->kind);
        if (kinds.size() >= 2) {
            MergeConflict conflict;
            conflict.which = MergeConflict::Case::kind;
            conflict.kinds = std::move(kinds);
            result.conflicts.push_back(std::move(conflict));
        }
    }

    {
        std::vector<ContactDate> candidates;
        for (const ContactSnapshot* card : ordered)
            if (card->birthday) candidates.push_back(*card->birthday);
        merged.birthday.reset();
        bool disagree = false;
        // Every pair has to be compared, because a date without a year can agree with two dates
        // that contradict each other. Checking against the first date alone would miss that.
        for (std::size_t i = 0; i < candidates.size() && !disagree; ++i)
            for (std::size_t j = i + 1; j < candidates.size() && !disagree; ++j)
                disagree = birthdaysDisagree(candidates[i], candidates[j]);
        if (disagree) {
            MergeConflict conflict;
            conflict.which = MergeConflict::Case::birthday;
            // Repeated dates are dropped but the first stays in front, so the first option is the
            // same date the merged card gets below.
            for (const ContactDate& date : candidates)
                if (std::find(conflict.birthdays.begin(), conflict.birthdays.end(), date) == conflict.birthdays.end())
                    conflict.birthdays.push_back(date);
            result.conflicts.push_back(std::move(conflict));
            merged.birthday = candidates.front();
        } else if (!candidates.empty()) {
            // The dates agree here, so one with a year only adds information: 12 May on the
            // survivor and 12 May 1980 on another card give 12 May 1980.
            auto dated = std::find_if(candidates.begin(), candidates.end(),
                                      [](const ContactDate& d) { return d.year.has_value(); });
            merged.birthday = dated != candidates.end() ? *dated : candidates.front();
        }
    }

    merged.phoneNumbers = mergePhones(allOf(ordered, &ContactSnapshot::phoneNumbers));
    // An address for which emailKey gives nothing is compared by its trimmed, lowercased text, so
    // it is kept rather than lost. The value type is spelled out because it cannot be deduced from
    // a lambda passed as std::function.
    merged.emailAddresses =
        mergeLabeled<std::string>(allOf(ordered, &ContactSnapshot::emailAddresses), [](const std::string& value) {
            if (auto key = ContactTextNormalizer::emailKey(value)) return *key;
            return lower(text::trimmedSpacesAndTabs(value));
        });
    {
        auto addresses = allOf(ordered, &ContactSnapshot::postalAddresses);
        // Empty addresses go first; otherwise they would end up as a blank entry on the merged
        // card.
        std::erase_if(addresses, [](const auto& entry) { return entry.value.isEmpty(); });
        // Only the same address in every field is one entry; street, code and city alone would
        // fold addresses in different countries or states together.
        merged.postalAddresses = mergeLabeled<PostalAddressValue>(addresses, ContactTextNormalizer::fullAddressKey);
    }
    merged.urlAddresses =
        mergeLabeled<std::string>(allOf(ordered, &ContactSnapshot::urlAddresses), ContactTextNormalizer::urlKey);
    // A profile is identified by service and username, ignoring case. Without a username the URL's
    // key takes its place, so that different profiles of one service do not collapse into one.
    merged.socialProfiles = mergeLabeled<SocialProfileValue>(
        allOf(ordered, &ContactSnapshot::socialProfiles), [](const SocialProfileValue& value) {
            std::string user = lower(value.username);
            return lower(value.service) + "|" + (user.empty() ? ContactTextNormalizer::urlKey(value.urlString) : user);
        });
    merged.instantMessages = mergeLabeled<InstantMessageValue>(
        allOf(ordered, &ContactSnapshot::instantMessages),
        [](const InstantMessageValue& value) { return lower(value.service) + "|" + lower(value.username); });
    {
        // The copied survivor dates are cleared because allOf delivers them again. mergeLabeled
        // does not fit here: its key function sees only the value, while dateKey needs the label
        // too.
        merged.dates.clear();
        std::vector<std::string> keys;
        for (const auto& entry : allOf(ordered, &ContactSnapshot::dates)) {
            std::string key = dateKey(entry);
            if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
            keys.push_back(std::move(key));
            merged.dates.push_back(entry);
        }
    }

    {
        const ContactSnapshot* largest = nullptr;
        for (const ContactSnapshot* card : ordered)
            if (card->image && (!largest || card->image->byteCount > largest->image->byteCount)) largest = card;
        // A survivor without a picture counts as 0 bytes. Another card's picture is taken only if
        // strictly larger, so 90,000 bytes replace 40,000 but equal sizes leave the survivor's,
        // and the source identifier is set only when the picture really changes cards.
        std::int64_t own = survivor.image ? survivor.image->byteCount : 0;
        if (largest && largest->image->byteCount > own) {
            merged.image = largest->image;
            result.imageSourceIdentifier = largest->identifier;
        } else {
            merged.image = survivor.image;
        }
    }

    result.survivorIdentifier = survivor.identifier;
    for (std::size_t i = 1; i < ordered.size(); ++i) result.removedIdentifiers.push_back(ordered[i]->identifier);
    // Comes last because the rules above write to merged. The survivor reference points into
    // members, so the move does not affect it.
    result.merged = std::move(merged);
    return result;
}

void to_json(json& j, const NameCandidate& v) {
    j = json{{"sourceIdentifier", v.sourceIdentifier},
             {"namePrefix", v.namePrefix},
             {"givenName", v.givenName},
             {"middleName", v.middleName},
             {"familyName", v.familyName},
             {"nameSuffix", v.nameSuffix},
             {"organizationName", v.organizationName},
             {"isOrganizationOnly", v.isOrganizationOnly}};
}

// The candidate is built completely before it is assigned, so a missing or mistyped field throws
// and leaves v as it was.
void from_json(const json& j, NameCandidate& v) {
    requireObject(j, "name candidate");
    v = NameCandidate{requiredText(j, "sourceIdentifier"), requiredText(j, "namePrefix"),
                      requiredText(j, "givenName"),        requiredText(j, "middleName"),
                      requiredText(j, "familyName"),       requiredText(j, "nameSuffix"),
                      requiredText(j, "organizationName"), requiredBool(j, "isOrganizationOnly")};
}

// Only the list that belongs to the case is written, under "_0"; the default branch covers the
// four text cases. A new case with its own kind of option needs a branch here and in from_json.
void to_json(json& j, const MergeConflict& v) {
    json options;
    switch (v.which) {
    case MergeConflict::Case::name:
        options = v.names;
        break;
    case MergeConflict::Case::birthday:
        options = v.birthdays;
        break;
    case MergeConflict::Case::kind:
        options = v.kinds;
        break;
    default:
        options = v.texts;
        break;
    }
    j = json{{caseName(v.which), json{{"_0", std::move(options)}}}};
}

void from_json(const json& j, MergeConflict& v) {
    // The payload points into j, which outlives this call. Reading into a fresh conflict leaves
    // the other lists empty and v untouched if an entry fails to decode.
    auto [which, payload] = readCase(j);
    MergeConflict read;
    read.which = which;
    switch (which) {
    case MergeConflict::Case::name:
        read.names = requiredList<NameCandidate>(*payload, "_0");
        break;
    case MergeConflict::Case::birthday:
        read.birthdays = requiredList<ContactDate>(*payload, "_0");
        break;
    case MergeConflict::Case::kind:
        read.kinds = requiredList<ContactKind>(*payload, "_0");
        break;
    default:
        read.texts = requiredList<std::string>(*payload, "_0");
        break;
    }
    v = std::move(read);
}

void to_json(json& j, const MergeChoice& v) {
    // Starts as an object, not as the default null, because a choice of no birthday writes no "_0"
    // and must still give {"birthday":{}}, which readCase accepts.
    json inner = json::object();
    switch (v.which) {
    case MergeChoice::Case::name:
        inner["_0"] = v.name;
        break;
    case MergeChoice::Case::birthday:
        if (v.birthday) inner["_0"] = *v.birthday;
        break;
    case MergeChoice::Case::kind:
        inner["_0"] = v.kind;
        break;
    default:
        inner["_0"] = v.text;
        break;
    }
    j = json{{caseName(v.which), std::move(inner)}};
}

void from_json(const json& j, MergeChoice& v) {
    auto [which, payload] = readCase(j);
    MergeChoice read;
    read.which = which;
    switch (which) {
    case MergeChoice::Case::name:
        read.name = payload->at("_0").get<NameCandidate>();
        break;
    case MergeChoice::Case::birthday:
        // A missing "_0" and an explicit null both mean no birthday. The other cases require the
        // value and throw without it.
        if (auto it = payload->find("_0"); it != payload->end() && !it->is_null())
            read.birthday = it->get<ContactDate>();
        break;
    case MergeChoice::Case::kind:
        read.kind = payload->at("_0").get<ContactKind>();
        break;
    default:
        read.text = requiredText(*payload, "_0");
        break;
    }
    v = std::move(read);
}

void to_json(json& j, const MergeSuggestion& v) {
    j = json{{"groupID", v.groupID},
             {"survivorIdentifier", v.survivorIdentifier},
             {"removedIdentifiers", v.removedIdentifiers},
             {"sourceContacts", v.sourceContacts},
             {"nameCandidates", v.nameCandidates},
             {"chosenName", v.chosenName},
             {"merged", v.merged},
             {"conflicts", v.conflicts}};
    // The key is left out when the survivor keeps its picture; from_json reads it as optional, so
    // the absence survives a round trip.
    if (v.imageSourceIdentifier) j["imageSourceIdentifier"] = *v.imageSourceIdentifier;
}

void from_json(const json& j, MergeSuggestion& v) {
    requireObject(j, "merge suggestion");
    // Filled field by field and moved into v only at the end, so a failure halfway never leaves a
    // half-read suggestion.
    MergeSuggestion read;
    read.groupID = requiredText(j, "groupID");
    read.survivorIdentifier = requiredText(j, "survivorIdentifier");
    read.removedIdentifiers = requiredList<std::string>(j, "removedIdentifiers");
    read.sourceContacts = requiredList<ContactSnapshot>(j, "sourceContacts");
    read.nameCandidates = requiredList<NameCandidate>(j, "nameCandidates");
    read.chosenName = j.at("chosenName").get<NameCandidate>();
    read.merged = j.at("merged").get<ContactSnapshot>();
    read.conflicts = requiredList<MergeConflict>(j, "conflicts");
    read.imageSourceIdentifier = optionalText(j, "imageSourceIdentifier");
    v = std::move(read);
}

} // namespace daziru::contacts
