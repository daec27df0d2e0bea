/*
 * Provides a slow reference for duplicate finding, used to check the real finder's output group by
 * group. Cards are first reduced to one per identifier; from then on they are known by their
 * position in that list. Phone, e-mail and name keys are indexed, keys that look like shared lines
 * are set aside, and the remaining evidence is joined into confident groups. The set-aside keys
 * and bare name matches then yield weaker groups, unless the confident result already covers them.
 * The order of these steps decides the outcome, because pairs that must never merge can block a
 * later union.
 */
#pragma once

// The duplicate finder's steps written out one by one, as plainly as they are described, with
// their quadratic costs: the finder itself must give exactly these groups.

#include "DaziruContacts/CanonicalText.h"
#include "DaziruContacts/DuplicateFinder.h"
#include "DaziruContacts/TextNormalization.h"

#include <algorithm>
#include <map>
#include <set>

namespace daziru::contacts::oracle {

// One kind of key (phone, e-mail or name) over all cards, looked up from either side: which cards
// hold a key, and which keys a card holds.
struct KeyIndex {
    // Just the keys held by at least two cards, in the order they first appear. This order carries
    // through to the order of groups and of the shared values listed in them.
    std::vector<std::string> keys;
    std::map<std::string, std::vector<int>> members;
    // Holds keys of single cards too, which is how a group can tell a card without any name key
    // from one whose name nobody shares.
    std::vector<std::vector<std::string>> keysByContact;
};

// A card that lists the same number twice enters the key's member list once; otherwise it would
// count as two holders and make a key shared with itself.
template <typename KeysOf>
KeyIndex keyIndex(const std::vector<ContactSnapshot>& cards, KeysOf keysOf) {
    KeyIndex index;
    std::vector<std::string> firstAppearance;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        std::vector<std::string> distinct;
        for (const std::string& key : keysOf(cards[i]))
            if (std::find(distinct.begin(), distinct.end(), key) == distinct.end()) distinct.push_back(key);
        index.keysByContact.push_back(distinct);
        for (const std::string& key : distinct) {
            if (!index.members.count(key)) firstAppearance.push_back(key);
            index.members[key].push_back(int(i));
        }
    }
    // Filtering waits until all cards are read, because a key's second holder may be the last
    // card.
    for (const std::string& key : firstAppearance)
        if (index.members[key].size() > 1) index.keys.push_back(key);
    return index;
}

// Disjoint sets that refuse a union when it would bring a forbidden pair together, even indirectly
// through other members.
struct UnionFind {
    std::vector<int> parent;
    std::vector<std::vector<int>> members;
    // Forbidden partners by card position. Each pair has to be entered in both directions, since a
    // union looks up the absorbed side's members only.
    std::map<int, std::set<int>> partners;

    UnionFind(int count, std::map<int, std::set<int>> partnerTable) : partners(std::move(partnerTable)) {
        for (int i = 0; i < count; ++i) {
            parent.push_back(i);
            members.push_back({i});
        }
    }
    int find(int i) {
        int root = i;
        while (parent[root] != root) root = parent[root];
        // Points each card on the path straight at the root, so later lookups are short; the sets
        // themselves stay the same.
        while (parent[i] != root) {
            int next = parent[i];
            parent[i] = root;
            i = next;
        }
        return root;
    }
    // A union is all or nothing: one forbidden pair across the two sets leaves both as they were.
    // With a and b forbidden and all of a, b, c on one number, a-b is refused, a-c succeeds, and
    // b-c is then refused because a is already in c's set.
    void unite(int a, int b) {
        int ra = find(a), rb = find(b);
        if (ra == rb) return;
        // The larger set keeps its root; on equal sizes the second argument's does.
        int root = members[ra].size() > members[rb].size() ? ra : rb;
        int absorbed = root == ra ? rb : ra;
        for (int member : members[absorbed]) {
            auto it = partners.find(member);
            if (it == partners.end()) continue;
            for (int other : members[root])
                if (it->second.count(other)) return;
        }
        parent[absorbed] = root;
        members[root].insert(members[root].end(), members[absorbed].begin(), members[absorbed].end());
        members[absorbed].clear();
    }
    // Tries each pair in list order instead of chaining neighbours, because a refused pair must
    // not keep later cards from joining. With forbidden pairs, this order decides who ends up
    // together.
    void uniteAll(const std::vector<int>& list) {
        for (std::size_t i = 0; i < list.size(); ++i)
            for (std::size_t j = i + 1; j < list.size(); ++j) unite(list[i], list[j]);
    }
    // Includes sets of one card. Members come out ascending and sets are ordered by their smallest
    // member, so the result does not depend on which card became the root.
    std::vector<std::vector<int>> components() {
        std::map<int, std::vector<int>> byRoot;
        for (int i = 0; i < int(parent.size()); ++i) byRoot[find(i)].push_back(i);
        std::vector<std::vector<int>> result;
        for (auto& [root, list] : byRoot) result.push_back(list);
        std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.front() < b.front(); });
        return result;
    }
};

// Takes the normalizer and the thresholds from the finder under test, so both sides work from the
// same settings. The groups come back as confident ones first, then shared numbers, shared e-mails
// and equal names.
inline std::vector<DuplicateGroup> findGroups(const DuplicateFinder& finder, const std::vector<ContactSnapshot>& input,
                                              const IgnoreList& ignoring) {
    using T = ContactTextNormalizer;
    // The first card with an identifier wins and later ones are dropped whole, so their numbers
    // and names count nowhere.
    std::vector<ContactSnapshot> cards;
    std::vector<std::string> seenIds;
    for (const ContactSnapshot& card : input) {
        if (std::find(seenIds.begin(), seenIds.end(), card.identifier) != seenIds.end()) continue;
        seenIds.push_back(card.identifier);
        cards.push_back(card);
    }
    std::map<std::string, int> position;
    for (std::size_t i = 0; i < cards.size(); ++i) position[cards[i].identifier] = int(i);
    std::map<int, std::set<int>> partners;
    // Pairs naming a card that is not in this input are skipped, as they have no position to stand
    // for.
    for (const auto& [identifier, others] : ignoring.partnersByIdentifier()) {
        if (!position.count(identifier)) continue;
        auto& entry = partners[position[identifier]];
        for (const std::string& other : others)
            if (position.count(other)) entry.insert(position[other]);
    }

    // Numbers that cannot be normalized or are not matchable give no key and so tie no cards
    // together.
    KeyIndex phones = keyIndex(cards, [&](const ContactSnapshot& c) {
        std::vector<std::string> keys;
        for (const auto& entry : c.phoneNumbers)
            if (auto number = finder.normalizer().normalize(entry.value); number && number->isMatchable)
                keys.push_back(*number->matchKey());
        return keys;
    });
    KeyIndex emails = keyIndex(cards, [](const ContactSnapshot& c) {
        std::vector<std::string> keys;
        for (const auto& entry : c.emailAddresses)
            if (auto key = T::emailKey(entry.value)) keys.push_back(*key);
        return keys;
    });
    // A card without a personal name is matched by its organisation, and failing that by its
    // nickname. At most one name key results.
    KeyIndex names = keyIndex(cards, [](const ContactSnapshot& c) {
        std::string name = c.personName();
        if (name.empty()) name = text::trimmed(c.organizationName);
        if (name.empty()) name = text::trimmed(c.nickname);
        std::vector<std::string> keys;
        if (auto key = T::nameKey(name)) keys.push_back(*key);
        return keys;
    });

    // Tells whether a key looks like a common line, not one person's. Either enough cards with
    // enough different family names hold it, or two holders name an organisation and some two
    // holders have names that cannot be the same person's. With thresholds 4 and 3, four cards
    // named Brückl, Brückl, Zell and Pfeil qualify. Blank family names are not counted.
    auto isShared = [&](const std::vector<int>& holders) {
        std::set<std::string> families;
        for (int i : holders)
            if (auto key = T::plainKey(cards[i].familyName); !key.empty()) families.insert(key);
        if (std::int64_t(holders.size()) >= finder.options().sharedNumberMinimumContacts &&
            std::int64_t(families.size()) >= finder.options().sharedNumberMinimumFamilyNames)
            return true;
        int organizations = 0;
        for (int i : holders)
            if (!text::trimmed(cards[i].organizationName).empty()) ++organizations;
        if (organizations >= 2)
            for (std::size_t i = 0; i < holders.size(); ++i)
                for (std::size_t j = i + 1; j < holders.size(); ++j)
                    if (!T::namesAreCompatible(cards[holders[i]].personName(), cards[holders[j]].personName()))
                        return true;
        return false;
    };
    std::set<std::string> sharedPhones, sharedEmails;
    for (const auto& key : phones.keys)
        if (isShared(phones.members[key])) sharedPhones.insert(key);
    for (const auto& key : emails.keys)
        if (isShared(emails.members[key])) sharedEmails.insert(key);

    // The second fact that turns an equal name into a confident match: birthday, organisation or a
    // postal address in common. Argument order matters, because only a is checked for being
    // organisation-only; callers pass the earlier card as a.
    auto confirms = [&](const ContactSnapshot& a, const ContactSnapshot& b) {
        // A year missing on either side does not count against the match, but two different years
        // do.
        if (a.birthday && b.birthday && a.birthday->month == b.birthday->month && a.birthday->day == b.birthday->day &&
            (a.birthday->year == b.birthday->year || !a.birthday->year || !b.birthday->year))
            return true;
        // For a card named by its organisation the equal name already is the organisation, so it
        // cannot serve as a second fact.
        std::string organization = T::plainKey(a.organizationName);
        if (!organization.empty() && !a.isOrganizationOnly() && T::plainKey(b.organizationName) == organization)
            return true;
        for (const auto& x : b.postalAddresses) {
            if (x.value.isEmpty()) continue;
            for (const auto& y : a.postalAddresses)
                if (!y.value.isEmpty() && T::addressKey(x.value) == T::addressKey(y.value)) return true;
        }
        return false;
    };

    // Phones, then e-mails, then confirmed names. Changing this order could change which union a
    // forbidden pair blocks.
    UnionFind confident(int(cards.size()), partners);
    for (const auto& key : phones.keys)
        if (!sharedPhones.count(key)) confident.uniteAll(phones.members[key]);
    for (const auto& key : emails.keys)
        if (!sharedEmails.count(key)) confident.uniteAll(emails.members[key]);
    for (const auto& key : names.keys) {
        const auto& list = names.members[key];
        for (std::size_t i = 0; i < list.size(); ++i)
            for (std::size_t j = i + 1; j < list.size(); ++j)
                if (confirms(cards[list[i]], cards[list[j]])) confident.unite(list[i], list[j]);
    }

    // Lists the keys that at least two cards of the set hold, leaving out the excluded ones, in
    // the index's own order.
    auto sharedKeys = [](const KeyIndex& index, const std::vector<int>& set, const std::set<std::string>& excluded) {
        std::vector<std::string> result;
        for (const auto& key : index.keys) {
            if (excluded.count(key)) continue;
            int inside = 0;
            for (int member : index.members.at(key))
                if (std::find(set.begin(), set.end(), member) != set.end()) ++inside;
            if (inside > 1) result.push_back(key);
        }
        return result;
    };
    // The excluded keys keep a confident group from citing a common line as evidence; the weaker
    // groups pass none, since such a line may be their very cause.
    auto makeGroup = [&](DuplicateGroupKind kind, const std::vector<int>& set, const std::set<std::string>& exPhones,
                         const std::set<std::string>& exEmails) {
        DuplicateGroup group;
        group.kind = kind;
        group.sharedPhoneNumbers = sharedKeys(phones, set, exPhones);
        group.sharedEmails = sharedKeys(emails, set, exEmails);
        bool sameName = !sharedKeys(names, set, {}).empty();
        if (!group.sharedPhoneNumbers.empty()) group.reasons.insert(DuplicateReason::sharedPhone);
        if (!group.sharedEmails.empty()) group.reasons.insert(DuplicateReason::sharedEmail);
        if (sameName) group.reasons.insert(DuplicateReason::sameName);
        std::set<std::string> nameKeys;
        bool unnamed = false;
        for (int i : set) {
            if (names.keysByContact[i].empty()) unnamed = true;
            nameKeys.insert(names.keysByContact[i].begin(), names.keysByContact[i].end());
        }
        // A nameless card counts as a different name beside a named one, but a set with no names
        // at all does not get this reason.
        if (!group.sharedPhoneNumbers.empty() && (nameKeys.size() >= 2 || (nameKeys.size() == 1 && unnamed)))
            group.reasons.insert(DuplicateReason::differentNamesSameNumber);
        for (int i : set) group.memberIdentifiers.push_back(cards[i].identifier);
        // The id is built from sorted identifiers, so it does not depend on input order, while the
        // member list keeps the order of the cards.
        auto sorted = group.memberIdentifiers;
        std::sort(sorted.begin(), sorted.end());
        group.id = std::string(rawValue(kind)) + ":";
        for (std::size_t i = 0; i < sorted.size(); ++i) group.id += (i ? "|" : "") + sorted[i];
        // A group resting on names alone is not preselected, even when a birthday or address
        // confirmed it.
        group.isPreselected =
            kind == DuplicateGroupKind::duplicate &&
            (group.reasons.count(DuplicateReason::sharedPhone) || group.reasons.count(DuplicateReason::sharedEmail));
        return group;
    };

    std::vector<DuplicateGroup> result;
    // Ascending position lists, as components() returns them, so equal sets compare equal and are
    // reported once, under the first kind that finds them.
    std::set<std::vector<int>> seen;
    for (const auto& set : confident.components()) {
        if (set.size() < 2) continue;
        seen.insert(set);
        result.push_back(makeGroup(DuplicateGroupKind::duplicate, set, sharedPhones, sharedEmails));
    }
    // Phones and e-mails come back only if set aside as shared; names come back without such a
    // test, as an equal name alone joined nothing.
    std::set<std::string> allNames(names.keys.begin(), names.keys.end());
    struct Source {
        DuplicateGroupKind kind;
        KeyIndex* index;
        std::set<std::string>* keys;
    };
    for (Source source : {Source{DuplicateGroupKind::possiblySharedNumber, &phones, &sharedPhones},
                          Source{DuplicateGroupKind::possiblySharedEmail, &emails, &sharedEmails},
                          Source{DuplicateGroupKind::sameNameOnly, &names, &allNames}}) {
        for (const auto& key : source.index->keys) {
            if (!source.keys->count(key)) continue;
            const auto& list = source.index->members[key];
            if (list.size() < 2) continue;
            std::set<int> roots;
            for (int i : list) roots.insert(confident.find(i));
            // All holders already sit in one confident group, so this key has nothing to add.
            if (roots.size() == 1) continue;
            // Starts afresh for each key, so earlier unions do not leak in, yet the forbidden
            // pairs still apply and can split the holders.
            UnionFind fresh(int(cards.size()), partners);
            fresh.uniteAll(list);
            for (const auto& set : fresh.components()) {
                if (set.size() < 2 || seen.count(set)) continue;
                seen.insert(set);
                result.push_back(makeGroup(source.kind, set, {}, {}));
            }
        }
    }
    return result;
}

} // namespace daziru::contacts::oracle
