/*
 * Finds groups of address book cards that may stand for one person. For one call a Run gives each
 * card a position and indexes the cards by phone, e-mail and name key; from then on the work is
 * done on positions and key numbers. Keys that look like a shared line are set apart, and the
 * others join cards in a ConstrainedUnionFind. The order matters: phones, then e-mails, then
 * confirmed names, since a never-merge pair blocks whichever join comes later. Ties left over
 * afterwards become the weaker kinds of group. The JSON functions store and restore finished
 * groups.
 */
#include "DaziruContacts/DuplicateFinder.h"

#include "DaziruContacts/CanonicalText.h"
#include "DaziruContacts/JsonFields.h"
#include "DaziruContacts/TextNormalization.h"
#include "DaziruPlatform/EnumNames.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

namespace daziru::contacts {

using nlohmann::json;

namespace {

// The table holds no enumerators, so a name's place must match the order of DuplicateGroupKind.
// The names go into stored JSON and into group ids, so changing one makes stored groups unreadable
// and alters ids.
constexpr std::array<std::string_view, 4> kKindNames = {"duplicate", "possiblySharedNumber", "possiblySharedEmail",
                                                        "sameNameOnly"};

// Same rule as above, in the order of DuplicateReason.
constexpr std::array<std::string_view, 4> kReasonNames = {"sharedPhone", "sharedEmail", "sameName",
                                                          "differentNamesSameNumber"};

using Positions = std::vector<int>;

// One kind of key over the cards. Keys are numbered in order of first appearance, so the
// numbers of the keys held by two or more cards, ascending, are the index's key order.
struct KeyIndex {
    std::vector<std::string> names;              // by key number
    std::vector<Positions> members;              // by key number: card positions, ascending
    std::vector<std::vector<int>> keysByContact; // by position: distinct key numbers
    std::vector<int> keys;                       // key numbers with two or more members, ascending

    // keysOf gives the keys of the card at a position, repeats allowed. Cards are visited in
    // ascending order, which is what keeps each holder list ascending.
    template <typename KeysOf>
    KeyIndex(std::size_t count, KeysOf keysOf) : keysByContact(count) {
        std::unordered_map<std::string, int> numbers;
        for (std::size_t position = 0; position < count; ++position) {
            for (std::string& key : keysOf(int(position))) {
                // try_emplace copies the key, so it is still whole when it is moved into names
                // below. The number offered is the next free one and is used only for a new key.
                auto [it, added] = numbers.try_emplace(key, int(names.size()));
                if (added) {
                    names.push_back(std::move(key));
                    members.emplace_back();
                }
                Positions& holders = members[std::size_t(it->second)];
                // Positions only grow, so a repeat within one card can only be the last holder.
                // Skipping it makes the size of a holder list a count of cards: a card listing one
                // number twice does not share it with itself.
                if (!holders.empty() && holders.back() == int(position)) continue; // repeated in this card
                holders.push_back(int(position));
                keysByContact[position].push_back(it->second);
            }
        }
        for (std::size_t key = 0; key < members.size(); ++key)
            if (members[key].size() > 1) keys.push_back(int(key));
    }
};

// Disjoint sets that refuse to join never-merge partners.
class ConstrainedUnionFind {
public:
    // Each element starts as its own root. The partner table needs one entry per element and must
    // outlive this object, as only its address is kept.
    ConstrainedUnionFind(std::size_t count, const std::vector<Positions>* partners)
        : parent_(count), members_(count), partnered_(count), partners_(partners) {
        for (std::size_t i = 0; i < count; ++i) {
            parent_[i] = int(i);
            members_[i] = {int(i)};
            if (!(*partners_)[i].empty()) partnered_[i] = {int(i)};
        }
    }

    // Returns the root of the element's set and shortens the path on the way. It changes parent
    // links but never which set an element is in, so it may run in the middle of unite.
    int find(int position) {
        int root = position;
        while (parent_[std::size_t(root)] != root) root = parent_[std::size_t(root)];
        // Points each element passed directly at the root. For the root itself the loop ends at
        // once, its parent being itself.
        while (parent_[std::size_t(position)] != root) {
            int next = parent_[std::size_t(position)];
            parent_[std::size_t(position)] = root;
            position = next;
        }
        return root;
    }

    // Joins two sets unless a member of one is a never-merge partner of a member of the other. A
    // refusal is silent, so earlier joins win. With 1 and 2 as partners and 0 already joined to 1,
    // unite(0, 2) finds partner 1 under the other root and leaves 2 alone.
    void unite(int a, int b) {
        int rootA = find(a);
        int rootB = find(b);
        if (rootA == rootB) return;
        // The larger set takes in the smaller, which keeps the copying in append low; on equal
        // sizes b's root stays.
        bool aWins = members_[std::size_t(rootA)].size() > members_[std::size_t(rootB)].size();
        int root = aWins ? rootA : rootB;
        int absorbed = aWins ? rootB : rootA;
        // Partner lists are symmetric, so the absorbed set's partnered members suffice.
        for (int member : partnered_[std::size_t(absorbed)])
            for (int partner : (*partners_)[std::size_t(member)])
                if (find(partner) == root) return;
        parent_[std::size_t(absorbed)] = root;
        append(members_, root, absorbed);
        append(partnered_, root, absorbed);
    }

    // Every pair i before j, as if one by one. Without a partner in any of the sets involved no
    // join can be refused, and joining each to the first gives the same sets.
    void uniteAll(const Positions& positions) {
        bool constrained = false;
        for (int position : positions)
            if (!partnered_[std::size_t(find(position))].empty()) constrained = true;
        if (!constrained) {
            for (std::size_t j = 1; j < positions.size(); ++j) unite(positions[0], positions[j]);
            return;
        }
        // Trying only the first against the rest would miss joins here. If 0 is a partner of both
        // 1 and 2, then 0-1 and 0-2 are refused, but 1-2 is still joined, giving {0} and {1, 2}.
        for (std::size_t i = 0; i < positions.size(); ++i)
            for (std::size_t j = i + 1; j < positions.size(); ++j) unite(positions[i], positions[j]);
    }

    // All sets, positions ascending, ordered by their smallest position.
    std::vector<Positions> components() {
        std::vector<Positions> byRoot(parent_.size());
        std::vector<Positions> result;
        std::vector<int> order;
        for (std::size_t i = 0; i < parent_.size(); ++i) {
            int root = find(int(i));
            // An empty list means the root is met for the first time. As i ascends, that moment is
            // the set's smallest position, which gives the order of the result.
            if (byRoot[std::size_t(root)].empty()) order.push_back(root);
            byRoot[std::size_t(root)].push_back(int(i));
        }
        for (int root : order) result.push_back(std::move(byRoot[std::size_t(root)]));
        return result;
    }

private:
    static void append(std::vector<Positions>& lists, int root, int absorbed) {
        Positions& from = lists[std::size_t(absorbed)];
        Positions& to = lists[std::size_t(root)];
        to.insert(to.end(), from.begin(), from.end());
        // Swapping with a temporary also frees the memory. The absorbed index is no longer a root,
        // and only lists at roots are read.
        Positions().swap(from);
    }

    // A root is its own parent.
    std::vector<int> parent_;
    // Full member list at each root, empty at absorbed elements.
    std::vector<Positions> members_;
    // Like members_, but holding only elements that have partners, so unite can skip the rest.
    std::vector<Positions> partnered_;
    const std::vector<Positions>* partners_;
};

// What the pair tests read of a card, worked out once and only when asked.
struct CardFacts {
    const ContactSnapshot* card = nullptr;
    // An empty optional means not yet asked, which differs from a computed empty value. The
    // getters return references into these fields, so the facts must not move while one is in use.
    std::optional<std::string> familyKey;
    std::optional<bool> hasOrganization;
    std::optional<std::vector<std::string>> personTokens;
    std::optional<std::string> organizationKey;
    std::optional<bool> organizationOnly;
    std::optional<std::vector<std::string>> addressKeys;

    const std::string& family() {
        if (!familyKey) familyKey = ContactTextNormalizer::plainKey(card->familyName);
        return *familyKey;
    }
    bool organization() {
        if (!hasOrganization) hasOrganization = !text::isBlank(card->organizationName);
        return *hasOrganization;
    }
    const std::vector<std::string>& tokens() {
        if (!personTokens) personTokens = ContactTextNormalizer::nameTokens(card->personName());
        return *personTokens;
    }
    const std::string& organizationPlain() {
        if (!organizationKey) organizationKey = ContactTextNormalizer::plainKey(card->organizationName);
        return *organizationKey;
    }
    bool isOrganizationOnly() {
        if (!organizationOnly) organizationOnly = card->isOrganizationOnly();
        return *organizationOnly;
    }
    const std::vector<std::string>& addresses() {
        if (!addressKeys) {
            // Filled even when no address follows, so that a card without addresses is not worked
            // out again. Empty addresses are left out, or two of them would count as a match.
            addressKeys.emplace();
            for (const auto& entry : card->postalAddresses)
                if (!entry.value.isEmpty()) addressKeys->push_back(ContactTextNormalizer::addressKey(entry.value));
        }
        return *addressKeys;
    }
};

// Holds the state of one search. The constructor fixes the positions and translates the ignore
// list to them; groups then does the search. The cards are kept as pointers into the caller's
// vector, which has to outlive the run.
class Run {
public:
    Run(const std::vector<ContactSnapshot>& contacts, const IgnoreList& ignoring, const DuplicateFinder& finder)
        : finder_(finder) {
        std::unordered_map<std::string, int> positions;
        for (const ContactSnapshot& contact : contacts) {
            // Of several cards whose identifiers have the same composed form, the first is kept
            // and the later ones are dropped, so a card is not reported as a duplicate of itself.
            if (!positions.try_emplace(text::composed(contact.identifier), int(cards_.size())).second) continue;
            cards_.push_back(&contact);
        }
        facts_.resize(cards_.size());
        for (std::size_t i = 0; i < cards_.size(); ++i) facts_[i].card = cards_[i];
        partners_.resize(cards_.size());
        // The map names each pair from both sides, so partners_ comes out symmetric, as
        // ConstrainedUnionFind::unite requires. Identifiers that are not among the cards are
        // skipped.
        for (const auto& [identifier, others] : ignoring.partnersByIdentifier()) {
            auto it = positions.find(text::composed(identifier));
            if (it == positions.end()) continue;
            for (const std::string& other : others)
                if (auto found = positions.find(text::composed(other)); found != positions.end())
                    partners_[std::size_t(it->second)].push_back(found->second);
        }
    }

    std::vector<DuplicateGroup> groups() {
        const std::size_t count = cards_.size();
        KeyIndex phones(count, [&](int i) { return finder_.phoneKeys(*cards_[std::size_t(i)]); });
        KeyIndex emails(count, [&](int i) { return DuplicateFinder::emailKeys(*cards_[std::size_t(i)]); });
        KeyIndex names(count, [&](int i) {
            std::vector<std::string> keys;
            if (auto key = DuplicateFinder::nameKeyOf(*cards_[std::size_t(i)])) keys.push_back(std::move(*key));
            return keys;
        });

        // Flags by key number. Keys held by a single card stay 0 and are not looked at, since the
        // loops run over keys with two or more holders.
        std::vector<char> sharedPhone(phones.names.size()), sharedEmail(emails.names.size());
        for (int key : phones.keys) sharedPhone[std::size_t(key)] = isShared(phones.members[std::size_t(key)]);
        for (int key : emails.keys) sharedEmail[std::size_t(key)] = isShared(emails.members[std::size_t(key)]);

        // Shared lines join nothing here, so a household's common number does not merge the family
        // into one person. They come back below as possible groups.
        ConstrainedUnionFind confident(count, &partners_);
        for (int key : phones.keys)
            if (!sharedPhone[std::size_t(key)]) confident.uniteAll(phones.members[std::size_t(key)]);
        for (int key : emails.keys)
            if (!sharedEmail[std::size_t(key)]) confident.uniteAll(emails.members[std::size_t(key)]);
        // A common name alone joins no cards; each pair needs its own confirmation. Running this
        // after phones and e-mails spares the test for pairs already in one set.
        for (int key : names.keys) {
            const Positions& holders = names.members[std::size_t(key)];
            for (std::size_t i = 0; i < holders.size(); ++i)
                for (std::size_t j = i + 1; j < holders.size(); ++j) {
                    if (confident.find(holders[i]) == confident.find(holders[j])) continue;
                    if (confirmsSameName(holders[i], holders[j])) confident.unite(holders[i], holders[j]);
                }
        }

        std::vector<DuplicateGroup> result;
        // Member sets already reported, by ascending positions. With it a set appears once, under
        // the first source that yields it.
        std::set<Positions> seen;
        for (Positions& set : confident.components()) {
            if (set.size() < 2) continue;
            result.push_back(
                makeGroup(DuplicateGroupKind::duplicate, set, phones, emails, names, &sharedPhone, &sharedEmail));
            seen.insert(std::move(set));
        }

        // Names have no shared-line test, so each name key is selected.
        std::vector<char> allNames(names.names.size(), 1);
        struct Source {
            DuplicateGroupKind kind;
            const KeyIndex* index;
            const std::vector<char>* selected;
        };
        // The order decides the kind when the same cards are tied in several ways: cards sharing
        // both a household number and a household e-mail are reported as possiblySharedNumber
        // only.
        for (const Source& source : {Source{DuplicateGroupKind::possiblySharedNumber, &phones, &sharedPhone},
                                     Source{DuplicateGroupKind::possiblySharedEmail, &emails, &sharedEmail},
                                     Source{DuplicateGroupKind::sameNameOnly, &names, &allNames}}) {
            for (int key : source.index->keys) {
                if (!(*source.selected)[std::size_t(key)]) continue;
                const Positions& holders = source.index->members[std::size_t(key)];
                // Holders already joined into one confident set need no weaker group. If even one
                // is outside, the whole holder list is looked at again, including those that were
                // joined.
                int root = confident.find(holders[0]);
                bool oneSet =
                    std::all_of(holders.begin(), holders.end(), [&](int p) { return confident.find(p) == root; });
                if (oneSet) continue;
                // Never-merge pairs hold for the weaker kinds too and can split the holders into
                // several sets. No keys are excluded in makeGroup here, because the shared line is
                // itself what ties these cards.
                for (Positions& set : possibleSets(holders)) {
                    if (set.size() < 2 || seen.count(set)) continue;
                    result.push_back(makeGroup(source.kind, set, phones, emails, names, nullptr, nullptr));
                    seen.insert(std::move(set));
                }
            }
        }
        return result;
    }

private:
    // A fresh structure over the key's holders alone: cards outside them stay single in a
    // structure over all cards, so the sets of two or more are the same.
    std::vector<Positions> possibleSets(const Positions& holders) {
        // Maps card positions to indexes within holders. Partners that do not hold the key are
        // dropped, as they cannot be joined here.
        std::unordered_map<int, int> local;
        for (std::size_t i = 0; i < holders.size(); ++i) local.emplace(holders[i], int(i));
        std::vector<Positions> partners(holders.size());
        for (std::size_t i = 0; i < holders.size(); ++i)
            for (int partner : partners_[std::size_t(holders[i])])
                if (auto it = local.find(partner); it != local.end()) partners[i].push_back(it->second);
        ConstrainedUnionFind sets(holders.size(), &partners);
        Positions all(holders.size());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = int(i);
        sets.uniteAll(all);
        std::vector<Positions> result;
        for (Positions& set : sets.components()) {
            // Back to card positions. Holders are ascending, so the sets stay ascending and can be
            // compared with those in seen. For holders {4, 7, 9} with 4 and 7 as partners, the
            // local sets {0, 2} and {1} become {4, 9} and {7}.
            for (int& position : set) position = holders[std::size_t(position)];
            result.push_back(std::move(set));
        }
        return result;
    }

    // Tells a line used by several people from one person's own. With minimums of 3 cards and 2
    // family names, a number held by Lee, Lee and Park is shared; held by Lee and Park alone it
    // goes on to the organization test.
    bool isShared(const Positions& holders) {
        const auto& options = finder_.options();
        if (std::int64_t(holders.size()) >= options.sharedNumberMinimumContacts) {
            // A card without a family name counts as a holder but adds no family.
            std::unordered_set<std::string> families;
            for (int position : holders)
                if (const std::string& family = facts_[std::size_t(position)].family(); !family.empty())
                    families.insert(family);
            if (std::int64_t(families.size()) >= options.sharedNumberMinimumFamilyNames) return true;
        }
        // Below the limits, a line is still shared if at least two holders name an organization
        // and some two holders have names that do not fit together. That pair need not be the
        // cards with the organization.
        int withOrganization = 0;
        for (int position : holders)
            if (facts_[std::size_t(position)].organization()) ++withOrganization;
        if (withOrganization < 2) return false;
        for (std::size_t i = 0; i < holders.size(); ++i)
            for (std::size_t j = i + 1; j < holders.size(); ++j)
                if (!ContactTextNormalizer::tokensAreCompatible(facts_[std::size_t(holders[i])].tokens(),
                                                                facts_[std::size_t(holders[j])].tokens()))
                    return true;
        return false;
    }

    // Looks for a second sign that two cards with one name key are one person: birthday,
    // organization or postal address. One match is enough. A birthday year counts only when both
    // cards have it, so 14 May without a year matches 14 May 1990, but 1990 does not match 1991.
    bool confirmsSameName(int first, int second) {
        const ContactSnapshot& a = *cards_[std::size_t(first)];
        const ContactSnapshot& b = *cards_[std::size_t(second)];
        if (a.birthday && b.birthday && a.birthday->month == b.birthday->month && a.birthday->day == b.birthday->day &&
            (!a.birthday->year || !b.birthday->year || *a.birthday->year == *b.birthday->year))
            return true;
        CardFacts& factsA = facts_[std::size_t(first)];
        CardFacts& factsB = facts_[std::size_t(second)];
        // A card without a person's name can take its name key from the organization, so there an
        // equal organization would only repeat the name match.
        if (!factsA.organizationPlain().empty() && !factsA.isOrganizationOnly() &&
            factsB.organizationPlain() == factsA.organizationPlain())
            return true;
        for (const std::string& keyB : factsB.addresses())
            for (const std::string& keyA : factsA.addresses())
                if (keyA == keyB) return true;
        return false;
    }

    // Keys of the index held by more than one card of the set, in index order.
    static std::vector<int> sharedKeys(const KeyIndex& index, const Positions& set, const std::vector<char>* excluded) {
        // A card's key numbers are distinct, so each count is a number of cards.
        std::unordered_map<int, int> counts;
        for (int position : set)
            for (int key : index.keysByContact[std::size_t(position)]) ++counts[key];
        std::vector<int> shared;
        for (auto [key, holders] : counts)
            if (holders > 1 && !(excluded && (*excluded)[std::size_t(key)])) shared.push_back(key);
        // The map's order is unspecified; sorting the numbers restores the order of first
        // appearance.
        std::sort(shared.begin(), shared.end());
        return shared;
    }

    // Describes a set without changing it. Excluded keys are left out of the lists and thus out of
    // the reasons: a duplicate group confirmed by name that also has a household number shows
    // sameName, not sharedPhone.
    DuplicateGroup makeGroup(DuplicateGroupKind kind, const Positions& set, const KeyIndex& phones,
                             const KeyIndex& emails, const KeyIndex& names, const std::vector<char>* excludedPhones,
                             const std::vector<char>* excludedEmails) {
        DuplicateGroup group;
        group.kind = kind;
        for (int key : sharedKeys(phones, set, excludedPhones))
            group.sharedPhoneNumbers.push_back(phones.names[std::size_t(key)]);
        for (int key : sharedKeys(emails, set, excludedEmails))
            group.sharedEmails.push_back(emails.names[std::size_t(key)]);
        bool sameName = !sharedKeys(names, set, nullptr).empty();
        if (!group.sharedPhoneNumbers.empty()) group.reasons.insert(DuplicateReason::sharedPhone);
        if (!group.sharedEmails.empty()) group.reasons.insert(DuplicateReason::sharedEmail);
        if (sameName) group.reasons.insert(DuplicateReason::sameName);
        if (!group.sharedPhoneNumbers.empty()) {
            // Differing names are noted only beside a listed phone number. Two different name keys
            // qualify, and so does one name next to an unnamed card; a set in which nobody has a
            // name does not.
            std::set<int> nameKeys;
            bool someoneUnnamed = false;
            for (int position : set) {
                const auto& keys = names.keysByContact[std::size_t(position)];
                if (keys.empty()) someoneUnnamed = true;
                nameKeys.insert(keys.begin(), keys.end());
            }
            if (nameKeys.size() >= 2 || (nameKeys.size() == 1 && someoneUnnamed))
                group.reasons.insert(DuplicateReason::differentNamesSameNumber);
        }
        for (int position : set) group.memberIdentifiers.push_back(cards_[std::size_t(position)]->identifier);
        // Only the copy is sorted, so the id does not depend on input order while
        // memberIdentifiers keeps it. Members b and a of a duplicate group give "duplicate:a|b".
        std::vector<std::string> sorted = group.memberIdentifiers;
        std::sort(sorted.begin(), sorted.end());
        group.id = std::string(rawValue(kind)) + ":";
        for (std::size_t i = 0; i < sorted.size(); ++i) group.id += (i ? "|" : "") + sorted[i];
        // Groups resting on a name alone, and all of the weaker kinds, start unselected.
        group.isPreselected =
            kind == DuplicateGroupKind::duplicate &&
            (group.reasons.count(DuplicateReason::sharedPhone) || group.reasons.count(DuplicateReason::sharedEmail));
        return group;
    }

    const DuplicateFinder& finder_;
    std::vector<const ContactSnapshot*> cards_;
    std::vector<CardFacts> facts_;
    std::vector<Positions> partners_;
};

} // namespace

std::string_view rawValue(DuplicateGroupKind kind) { return platform::enumName(kKindNames, kind); }

std::optional<DuplicateGroupKind> duplicateGroupKindFromRawValue(std::string_view name) {
    return platform::enumFromName<DuplicateGroupKind>(kKindNames, name);
}

std::string_view rawValue(DuplicateReason reason) { return platform::enumName(kReasonNames, reason); }

std::optional<DuplicateReason> duplicateReasonFromRawValue(std::string_view name) {
    return platform::enumFromName<DuplicateReason>(kReasonNames, name);
}

// The reasons come from a set and are therefore written in enumerator order.
void to_json(json& j, const DuplicateGroup& group) {
    json reasons = json::array();
    for (DuplicateReason reason : group.reasons) reasons.push_back(std::string(rawValue(reason)));
    j = json{{"id", group.id},
             {"kind", std::string(rawValue(group.kind))},
             {"memberIdentifiers", group.memberIdentifiers},
             {"reasons", std::move(reasons)},
             {"sharedPhoneNumbers", group.sharedPhoneNumbers},
             {"sharedEmails", group.sharedEmails},
             {"isPreselected", group.isPreselected}};
}

// Reads into a local value and assigns it last, so a failed read leaves the target as it was. The
// id is taken as stored, not rebuilt from the kind and members.
void from_json(const json& j, DuplicateGroup& group) {
    using namespace jsonfields;
    requireObject(j, "duplicate group");
    DuplicateGroup read;
    read.id = requiredText(j, "id");
    auto kind = duplicateGroupKindFromRawValue(requiredText(j, "kind"));
    // wrongType must not return, since the empty optional would be dereferenced next.
    if (!kind) wrongType("kind", "a duplicate group kind");
    read.kind = *kind;
    read.memberIdentifiers = requiredList<std::string>(j, "memberIdentifiers");
    for (const std::string& name : requiredList<std::string>(j, "reasons")) {
        auto reason = duplicateReasonFromRawValue(name);
        if (!reason) wrongType("reasons", "duplicate reasons");
        read.reasons.insert(*reason);
    }
    read.sharedPhoneNumbers = requiredList<std::string>(j, "sharedPhoneNumbers");
    read.sharedEmails = requiredList<std::string>(j, "sharedEmails");
    read.isPreselected = requiredBool(j, "isPreselected");
    group = std::move(read);
}

DuplicateFinder::DuplicateFinder(PhoneNumberNormalizer normalizer, DuplicateFinderOptions options)
    : normalizer_(std::move(normalizer)), options_(options) {}

// Numbers that cannot be normalized or have no match key are left out. Repeats may remain;
// KeyIndex drops them.
std::vector<std::string> DuplicateFinder::phoneKeys(const ContactSnapshot& contact) const {
    std::vector<std::string> keys;
    for (const auto& entry : contact.phoneNumbers)
        if (auto number = normalizer_.normalize(entry.value))
            if (auto key = number->matchKey()) keys.push_back(std::move(*key));
    return keys;
}

std::vector<std::string> DuplicateFinder::emailKeys(const ContactSnapshot& contact) {
    std::vector<std::string> keys;
    for (const auto& entry : contact.emailAddresses)
        if (auto key = ContactTextNormalizer::emailKey(entry.value)) keys.push_back(std::move(*key));
    return keys;
}

// The first non-empty of person name, organization and nickname decides. Without a key the card is
// missing from the name index and counts as unnamed in makeGroup.
std::optional<std::string> DuplicateFinder::nameKeyOf(const ContactSnapshot& contact) {
    std::string name = contact.personName();
    if (name.empty()) name = text::trimmed(contact.organizationName);
    if (name.empty()) name = text::trimmed(contact.nickname);
    return ContactTextNormalizer::nameKey(name);
}

// The caches live in the Run, so the finder itself stays unchanged between calls.
std::vector<DuplicateGroup> DuplicateFinder::findGroups(const std::vector<ContactSnapshot>& contacts,
                                                        const IgnoreList& ignoring) const {
    return Run(contacts, ignoring, *this).groups();
}

} // namespace daziru::contacts
